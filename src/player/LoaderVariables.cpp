// URL-encoded variables: decoding and the split into pairs.

#include "player/LoaderVariables.h"

#include <cstring>

#include "foundation/Encodings.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "system/CodePage.h"

namespace {

constexpr const char* kUseCodePageKey = "useCodepage";
constexpr const char* kTrueText = "true";

// Escaped bytes of one run onto the output, converted from the code page when asked.
void FlushEscapedRun(std::string& run, bool codePage, std::string* out) {
    // A run is converted as a whole because one character of a multibyte code page may be spread
    // over several escapes. A run that cannot be converted adds nothing to the output.
    if (run.empty()) return;
    if (codePage) {
        if (char* converted = NewUtf8FromCodePageN(run.data(), run.size(), SystemAnsiCodePage())) {
            out->append(converted);
            FreeText(converted);
        }
    } else {
        out->append(run);
    }
    run.clear();
}

// The length of the UTF-8 sequence at p, never past end (at least 1).
size_t SequenceLength(const char* p, const char* end) {
    // A zero from the helper becomes 1, so the caller's loop always moves on. A three-byte lead
    // with only 2 bytes left gives 2.
    const size_t n = size_t(Utf8SequenceLength(static_cast<uint8_t>(*p)));
    return n == 0 ? 1 : std::min(n, size_t(end - p));
}

}  // namespace

bool UrlVariablesUseCodePage(const char* text, size_t length, bool insistUtf8) {
    if (!text) return false;
    const bool hasEscape = std::memchr(text, '%', length) != nullptr;
    if (insistUtf8 && !hasEscape) return false;
    const size_t keyLength = std::strlen(kUseCodePageKey);
    const size_t trueLength = std::strlen(kTrueText);
    // Key, one character and "true" take 11 + 1 + 4 = 16 bytes, so a shorter text never enters the
    // loop. The match may sit anywhere, not only at the start of a pair.
    for (size_t at = 0; at + keyLength + 1 + trueLength <= length; at++) {
        if (CompareNoCaseN(text + at, kUseCodePageKey, keyLength) == 0 &&
            CompareNoCaseN(text + at + keyLength + 1, kTrueText, trueLength) == 0)
            return true;
    }
    return false;
}

std::string UrlDecodeToUtf8(const char* text, size_t length, bool codePage) {
    std::string out;
    if (!text) return out;
    out.reserve(length);
    std::string run;  // escaped bytes not yet converted
    const char* end = text + length;
    for (const char* p = text; p < end;) {
        int high, low;
        // An escape needs both digits inside the text; "%4" at the end or "%zz" is copied as it
        // stands. "%41+b" collects byte 0x41, flushes it at the '+' and gives "A b".
        if (*p == '%' && end - p >= 3 && (high = HexDigitValue(p[1])) >= 0 && (low = HexDigitValue(p[2])) >= 0) {
            run += char(high << 4 | low);
            p += 3;
            continue;
        }
        // Flushed before any plain character is added, which keeps the output in the order of the
        // input.
        FlushEscapedRun(run, codePage, &out);
        if (*p == '+') {
            out += ' ';
            p++;
            continue;
        }
        const size_t n = SequenceLength(p, end);
        out.append(p, n);
        p += n;
    }
    FlushEscapedRun(run, codePage, &out);
    return out;
}

// The split comes before the decoding, so an escaped '&' or '=' stays part of its name or value.
// "a=1&b&=2" sets a to "1" and b to an empty text, and skips the last part for want of a name.
void DecodeUrlVariables(const char* text, size_t length, bool insistUtf8, const UrlVariableSink& set) {
    if (!text) return;
    const bool codePage = UrlVariablesUseCodePage(text, length, insistUtf8);
    const char* end = text + length;
    for (const char* part = text; part <= end;) {
        const char* amp = static_cast<const char*>(std::memchr(part, '&', size_t(end - part)));
        const char* partEnd = amp ? amp : end;
        const char* eq = static_cast<const char*>(std::memchr(part, '=', size_t(partEnd - part)));
        const char* nameEnd = eq ? eq : partEnd;
        std::string name = UrlDecodeToUtf8(part, size_t(nameEnd - part), codePage);
        if (!name.empty()) {
            const char* value = eq ? eq + 1 : partEnd;
            set(name, UrlDecodeToUtf8(value, size_t(partEnd - value), codePage));
        }
        if (!amp) break;
        part = amp + 1;
    }
}

void DecodeUrlVariablesInto(ActionObject* target, const char* text, bool insistUtf8) {
    // Null text leaves the object unchanged; other text must end in a zero byte.
    if (!target || !text) return;
    DecodeUrlVariables(text, std::strlen(text), insistUtf8, [&](const std::string& name, const std::string& value) {
        target->SetStringPropertyByText(name.c_str(), value.c_str(), 0);
    });
}
