/*
 * Converts the first argument to text once and passes it to the function that the method index
 * selects. The dispatcher owns that text and frees it after the switch, so the functions only
 * borrow it. Escaping, unescaping and markup escaping answer strings; the two parsers answer
 * numbers, with NaN for text that does not start with one. When the argument gives no text, the
 * result is left as it was.
 */
#include "builtins1/GlobalFunctions.h"

#include <cstring>

#include "builtins1/ConversionNatives.h"
#include "builtins1/StringNatives.h"
#include "foundation/Encodings.h"
#include "foundation/FileVersion.h"
#include "foundation/NumberText.h"
#include "foundation/StringBuffer.h"
#include "foundation/TextHelpers.h"
#include "foundation/XmlEntityTable.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptString.h"

namespace {

enum GlobalFunction : int32_t {
    kEscape = 0,
    kUnescape = 1,
    kParseInt = 2,
    kParseFloat = 3,
    kNothing = 4,
    kEscapeMarkup = 5,
};

constexpr int kHexRadix = 16;
constexpr int kOctalRadix = 8;

// A null text, as after a failed conversion, leaves the call's result untouched.
void SetStringResult(NativeCall& call, const char* text) {
    if (text) call.SetResultText(text);
}

bool UsesCodePage(const NativeCall& call) {
    return call.player->engine.useCodePage && HasUnicodeText(call.RunningVersion());
}

void Escape(NativeCall& call, const char* text) {
    StringBuffer out;
    out.AppendUrlEncoded(text, call.RunningVersion(), false, UsesCodePage(call));
    SetStringResult(call, out.Text());
}

// "%" and two hexadecimal digits become that byte; anything else stays, "+" too.
char* NewPercentDecoded(const char* text) {
    // Decoding never lengthens the text, so its own length plus the terminator is enough.
    char* decoded = AllocText(std::strlen(text) + 1);
    if (!decoded) return nullptr;
    size_t n = 0;
    for (const char* p = text; *p; ++p) {
        int high, low;
        // The tests run left to right, so p[2] is read only after p[1] proved to be a digit. "%41"
        // gives (4 << 4) | 1 = 65, the letter A, while "%4z" stays as written.
        if (*p == '%' && (high = HexDigitValue(p[1])) >= 0 && (low = HexDigitValue(p[2])) >= 0) {
            decoded[n++] = static_cast<char>((high << 4) | low);
            p += 2;
        } else {
            decoded[n++] = *p;
        }
    }
    decoded[n] = 0;
    return decoded;
}

void Unescape(NativeCall& call, const char* text) {
    char* decoded = NewPercentDecoded(text);
    if (!decoded) return;
    // Code-page bytes become UTF-8 only in the code-page mode of a version 6 movie.
    char* converted = NewUtf8ForMovie(decoded, call.RunningVersion(), UsesCodePage(call));
    SetStringResult(call, converted);
    FreeText(converted);
    FreeText(decoded);
}

// Digits of the radix after blanks and one sign, accumulated as a double; NaN without one.
double ParseInRadix(const char* text, int32_t radix) {
    if (radix < kMinRadix || radix > kMaxRadix) return MakeNaN();
    bool negative;
    const char* p = ParseSign(SkipSpaces(text), &negative);
    double value = 0;
    bool anyDigit = false;
    for (;; ++p) {
        int digit = DigitValueWide(static_cast<uint8_t>(*p));
        // The first character that is no digit of the radix ends the number without spoiling it:
        // "12z" in radix 10 gives 12.
        if (digit < 0 || digit >= radix) break;
        // "1F" in radix 16 gives 1 * 16 + 15 = 31. A double keeps long numbers from wrapping
        // around; they lose precision instead.
        value = value * radix + digit;
        anyDigit = true;
    }
    if (!anyDigit) return MakeNaN();
    return negative ? -value : value;
}

bool AllOctalDigits(const char* p) {
    for (; *p; ++p) {
        if (*p < '0' || *p > '7') return false;
    }
    return true;
}

void EscapeMarkup(NativeCall& call, const char* text) {
    ScriptStringHost& host = call.player->strings;
    int32_t version = call.RunningVersion();
    ScriptStringRef source = ScriptStringRef::FromText(host, text, version);
    const char16_t* units = source.Units(host);
    Utf16Builder out(source.Length());
    for (uint32_t i = 0; i < source.Length(); ++i) {
        // The table's name lacks the ampersand and semicolon, which are added around it, so a
        // two-letter name makes four units.
        const char* name = XmlEscapeName(units[i]);
        bool appended = out.AppendUnit(name ? u'&' : units[i]);
        // The flag carries the first failure past the remaining appends, so the single test below
        // covers them all.
        for (const char* c = name; appended && c && *c; ++c) appended = out.AppendUnit(char16_t(*c));
        if (appended && name) appended = out.AppendUnit(u';');
        if (!appended) {
            host.ReportOutOfMemory();
            return;
        }
    }
    call.result.SetStringObject(ScriptStringRef::FromUtf16N(host, out.Units(), out.Length(), version).Get());
}

// Without a radix the prefix chooses it; with one, a "0x" prefix is still dropped.
double ParseIntText(const char* text, bool withRadix, int32_t radix) {
    bool negative;
    const char* afterSign = ParseSign(text, &negative);
    bool hex = afterSign[0] == '0' && (afterSign[1] == 'x' || afterSign[1] == 'X');
    if (hex) {
        // Parsing restarts behind the prefix, so the sign read above has to be applied here:
        // "-0x1F" gives -31. With an explicit radix of 10, "0x1F" gives 1, because F is no decimal
        // digit.
        double value = ParseInRadix(afterSign + 2, withRadix ? radix : kHexRadix);
        return negative ? -value : value;
    }
    // The whole text is passed from here on, sign included, since ParseInRadix reads and applies
    // the sign itself.
    if (withRadix) return ParseInRadix(text, radix);
    // A single character outside 0 to 7 makes the text decimal: "017" is 15 but "019" is 19. A
    // lone "0" counts as octal and still gives 0.
    bool octal = afterSign[0] == '0' && AllOctalDigits(afterSign + 1);
    return ParseInRadix(text, octal ? kOctalRadix : kDecimalRadix);
}

}  // namespace

void GlobalFunctionsDispatcher(NativeCall& call) {
    // Index 4 does nothing: its argument is not even converted.
    if (call.methodIndex < kEscape || call.methodIndex > kEscapeMarkup || call.methodIndex == kNothing) return;
    char* text = call.NewArgText(0);
    if (!text) return;
    switch (call.methodIndex) {
        case kEscape: Escape(call, text); break;
        case kUnescape: Unescape(call, text); break;
        // The default of 0 never acts as a radix, because ParseIntText ignores it when the second
        // argument is missing.
        case kParseInt: call.SetResultNumber(ParseIntText(text, call.HasArg(1), call.ArgInt(1, 0))); break;
        case kParseFloat: {
            double value;
            call.SetResultNumber(ParseDouble(text, &value, false) ? value : MakeNaN());
            break;
        }
        case kEscapeMarkup: EscapeMarkup(call, text); break;
        default: break;
    }
    FreeText(text);
}
