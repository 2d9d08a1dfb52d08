#pragma once
// The global functions: URI encoding and decoding, escape and unescape, integer and number
// parsing, over UTF-16 text. The text forms return false where the script sees error 1052.

#include <cstddef>
#include <string>

namespace qvx {

class GlobalNatives {
public:
    enum UriPart : bool { kWholeUri = false, kUriComponent = true };

    // Units outside the kept sets become %XX escapes of their UTF-8 bytes; false for a lone
    // surrogate.
    static bool EncodeUri(const char16_t* units, size_t count, UriPart part, std::u16string* out);
    // False for a malformed escape or UTF-8 sequence. The whole-URI form leaves the escape
    // of a reserved character as it stands.
    static bool DecodeUri(const char16_t* units, size_t count, UriPart part, std::u16string* out);
    static void Escape(const char16_t* units, size_t count, std::u16string* out);
    // The UTF-8 bytes of the text, each outside the kept set as %XX.
    static void EscapeBytes(const char16_t* units, size_t count, std::u16string* out);
    static void Unescape(const char16_t* units, size_t count, std::u16string* out);
    // Radix 0 means 10, or 16 after a 0x prefix; NaN without digits or for a radix outside
    // 2 to 36.
    static double ParseInt(const char16_t* units, size_t count, int radix);
    static double ParseFloat(const char16_t* units, size_t count);

    // Membership of the sets, for units 0 to 127 only.
    static bool IsUriUnreserved(char16_t unit);
    static bool IsUriReserved(char16_t unit);
    static bool IsEscapeKept(char16_t unit);
};

}  // namespace qvx
