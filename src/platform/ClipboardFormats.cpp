#include "platform/ClipboardFormats.h"

#include <algorithm>

#include "foundation/Encodings.h"
#include "foundation/TextHelpers.h"
#include "system/CodePage.h"

namespace {

// A converted text; empty when the conversion fails.
std::string TakeText(char* text) {
    std::string out = text ? std::string(text) : std::string();
    if (text) FreeText(text);
    return out;
}

}  // namespace

bool ClipboardFormats::HasText() {
    return backend.Has(ClipboardBackend::kAnsiText) || backend.Has(ClipboardBackend::kUnicodeText) ||
           backend.Has(ClipboardBackend::kRichText);
}

const std::string& ClipboardFormats::GetPlainText(int scriptVersion) {
    lastPlainText.clear();
    std::string bytes;
    if (scriptVersion < 6) {
        backend.Get(ClipboardBackend::kAnsiText, &bytes);
        lastPlainText = bytes;
    } else if (backend.Get(ClipboardBackend::kUnicodeText, &bytes)) {
        lastPlainText = bytes;
    } else if (backend.Get(ClipboardBackend::kAnsiText, &bytes)) {
        lastPlainText = TakeText(NewUtf8FromCodePageN(bytes.data(), bytes.size(), SystemAnsiCodePage()));
    }
    lastPlainText.erase(std::remove(lastPlainText.begin(), lastPlainText.end(), '\r'), lastPlainText.end());
    return lastPlainText;
}

bool ClipboardFormats::GetRichText(std::string* out) { return backend.Get(ClipboardBackend::kRichText, out); }

void ClipboardFormats::SetPlainText(const std::string& text, int scriptVersion) {
    if (text.empty()) return;
    backend.Empty();
    if (scriptVersion < 6) {
        backend.Set(ClipboardBackend::kAnsiText, text);
        return;
    }
    backend.Set(ClipboardBackend::kUnicodeText, text);
    backend.Set(ClipboardBackend::kAnsiText, TakeText(NewCodePageTextFromUtf8(text.c_str(), SystemAnsiCodePage())));
}

void ClipboardFormats::SetPlainAndRichText(const std::string& plain, const std::string& rich) {
    SetPlainText(plain, 8);
    backend.Set(ClipboardBackend::kRichText, rich);
}
