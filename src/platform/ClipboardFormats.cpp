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

// The rich form stays in this process: other programs see plain text only, and the rich
// form is offered back only while the system clipboard still holds the plain text that
// was put there with it.
struct RichTextStore {
    bool held = false;
    std::string plain;  // as reading gives it back: carriage returns dropped
    std::string rich;
};

RichTextStore& Store() {
    static RichTextStore store;
    return store;
}

std::string WithoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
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
    lastPlainText = WithoutCarriageReturns(lastPlainText);
    return lastPlainText;
}

bool ClipboardFormats::GetRichText(std::string* out) {
    const RichTextStore& store = Store();
    std::string plain;
    if (!store.held || !backend.Get(ClipboardBackend::kUnicodeText, &plain)) return false;
    if (WithoutCarriageReturns(plain) != store.plain) return false;
    *out = store.rich;
    return true;
}

void ClipboardFormats::SetPlainText(const std::string& text, int scriptVersion) {
    if (text.empty()) return;
    Store().held = false;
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
    if (plain.empty()) return;
    RichTextStore& store = Store();
    store.held = true;
    store.plain = WithoutCarriageReturns(plain);
    store.rich = rich;
}
