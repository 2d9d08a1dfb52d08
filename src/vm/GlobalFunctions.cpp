/*
 * Converts UTF-16 text to and from percent escapes and reads numbers off the front of a text,
 * keeping no state between calls. The encoders copy the units held by a constant UnitSet and turn
 * the rest into escapes, by way of PutUtf8Escapes for URIs and PutByteEscape for single bytes. In
 * the other direction DecodeUri refuses malformed input, while Unescape lets a broken escape
 * through as plain text. ParseInt computes its value digit by digit, whereas ParseFloat finds
 * where the number ends and hands that stretch to StringToNumber.
 */
#include "vm/GlobalFunctions.h"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "vm/NumberFormat.h"
#include "vm/VmString.h"

namespace qvx {

namespace {

// A set of the units 0 to 127 as 128 bits.
struct UnitSet {
    uint32_t words[4] = {};
    // The scan stops at the terminating zero, so unit 0 cannot be made a member this way.
    constexpr UnitSet(const char* members, bool alphanumerics) {
        for (const char* p = members; *p; ++p) Add(static_cast<unsigned char>(*p));
        if (alphanumerics)
            for (int c = 0; c < 128; ++c)
                if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) Add(c);
    }
    // Unit c is bit c & 31 of word c >> 5: 'A' (65) is bit 1 of word 2.
    constexpr void Add(int c) { words[c >> 5] |= 1u << (c & 31); }
    // The range test must come first, because a unit of 128 or more would index past the four
    // words.
    constexpr bool Has(char16_t c) const { return c < 128 && (words[c >> 5] >> (c & 31) & 1) != 0; }
};

// '%' is in none of the three sets, so the encoders turn a literal percent into %25.
constexpr UnitSet kUnreserved("-_.!~*'()", true);
// Used in both directions: the whole-URI encoder copies these, and the whole-URI decoder leaves
// their escapes alone, so an escaped "/" does not turn into a separator.
constexpr UnitSet kReserved(";/?:@&=+$,#", false);
constexpr UnitSet kEscapeKept("@*_+-./", true);

const char kHexUpper[] = "0123456789ABCDEF";
// The wide escape: "%u" and four hexadecimal digits.
constexpr char16_t kWidePrefix = u'u';

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char16_t kHighFirst = 0xD800, kHighLast = 0xDBFF, kLowFirst = 0xDC00, kLowLast = 0xDFFF;

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

void PutByteEscape(uint32_t byte, std::u16string* out) {
    out->push_back(u'%');
    out->push_back(static_cast<char16_t>(kHexUpper[byte >> 4 & 15]));
    out->push_back(static_cast<char16_t>(kHexUpper[byte & 15]));
}

// Takes code points up to kMaxCodePoint; those from 0x10000 become a surrogate pair. After the
// subtraction 20 bits remain, ten for each half: 0x1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
void PutCodePoint(char32_t cp, std::u16string* out) {
    if (cp < 0x10000) {
        out->push_back(static_cast<char16_t>(cp));
        return;
    }
    cp -= 0x10000;
    out->push_back(static_cast<char16_t>(kHighFirst + (cp >> 10)));
    out->push_back(static_cast<char16_t>(kLowFirst + (cp & 0x3FF)));
}

// The lead byte's high bits tell the length and each later byte carries six bits: 0xE9 becomes
// %C3%A9. Surrogates are not checked here, so the caller must have joined or refused them.
void PutUtf8Escapes(char32_t cp, std::u16string* out) {
    if (cp < 0x80) {
        PutByteEscape(cp, out);
    } else if (cp < 0x800) {
        PutByteEscape(0xC0 | cp >> 6, out);
        PutByteEscape(0x80 | (cp & 0x3F), out);
    } else if (cp < 0x10000) {
        PutByteEscape(0xE0 | cp >> 12, out);
        PutByteEscape(0x80 | (cp >> 6 & 0x3F), out);
        PutByteEscape(0x80 | (cp & 0x3F), out);
    } else {
        PutByteEscape(0xF0 | cp >> 18, out);
        PutByteEscape(0x80 | (cp >> 12 & 0x3F), out);
        PutByteEscape(0x80 | (cp >> 6 & 0x3F), out);
        PutByteEscape(0x80 | (cp & 0x3F), out);
    }
}

// The byte of the escape at units[i] ("%" and two hexadecimal digits), or -1.
int EscapedByte(const char16_t* units, size_t count, size_t i) {
    // The bounds test guards the reads at i + 1 and i + 2, so an escape cut off by the end of the
    // text gives -1.
    if (i + 2 >= count || units[i] != u'%') return -1;
    int high = HexValue(units[i + 1]), low = HexValue(units[i + 2]);
    return high < 0 || low < 0 ? -1 : high << 4 | low;
}

// For a UTF-8 lead byte this is the sequence length: 0xE2 gives 3. A continuation byte gives 1 and
// 0xFF gives 8, both of which DecodeUri refuses.
int LeadingOnes(int byte) {
    int n = 0;
    while (n < 8 && (byte << n & 0x80)) ++n;
    return n;
}

// The smallest code point each sequence length may carry (longer forms are malformed).
constexpr char32_t kSmallestOfLength[5] = {0, 0, 0x80, 0x800, 0x10000};

// The digit value of a unit in radices up to 36, or 99.
int DigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 99;
}

// Zero means that a digit is not a whole number of bits, and ParseInt then keeps its running
// value.
int BitsPerDigit(int radix) {
    switch (radix) {
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        case 16: return 4;
        case 32: return 5;
        default: return 0;
    }
}

// The digits of a power-of-two radix, rounded to nearest (ties to even) from their first
// 53 significant bits, the first dropped bit and whether any later bit is set.
double RoundedBinaryDigits(const std::vector<int>& digits, int bitsPerDigit) {
    constexpr int kSignificandBits = 53;
    uint64_t significand = 0;
    int taken = 0;
    int dropped = 0;  // bits beyond the significand
    bool half = false, sticky = false;
    for (int digit : digits) {
        for (int b = bitsPerDigit - 1; b >= 0; --b) {
            int bit = digit >> b & 1;
            // Leading zeros are skipped so that they do not use up the 53 places.
            if (taken == 0 && bit == 0) continue;
            if (taken < kSignificandBits) {
                significand = significand << 1 | static_cast<uint64_t>(bit);
                ++taken;
            } else {
                // The first dropped bit is worth half a unit of the significand; the later ones
                // only decide whether the rest is above that half.
                if (dropped == 0) half = bit != 0;
                else sticky |= bit != 0;
                ++dropped;
            }
        }
    }
    // For 2^53 + 1 the dropped bit is a tie and the significand is even, so it stays and the
    // result is 2^53. For 2^53 + 3 the significand is odd and goes up, giving 2^53 + 4.
    if (half && (sticky || (significand & 1))) ++significand;
    // A carry up to 2^53 is still exact as a double, and ldexp gives infinity when the exponent is
    // too large.
    return std::ldexp(static_cast<double>(significand), dropped);
}

}  // namespace

bool GlobalNatives::IsUriUnreserved(char16_t unit) { return kUnreserved.Has(unit); }
bool GlobalNatives::IsUriReserved(char16_t unit) { return kReserved.Has(unit); }
bool GlobalNatives::IsEscapeKept(char16_t unit) { return kEscapeKept.Has(unit); }

bool GlobalNatives::EncodeUri(const char16_t* units, size_t count, UriPart part, std::u16string* out) {
    // The output is cleared before the input is read, so units must not point into *out. When
    // false is returned, *out holds the part encoded so far.
    out->clear();
    for (size_t i = 0; i < count; ++i) {
        char16_t c = units[i];
        if (kUnreserved.Has(c) || (part == kWholeUri && kReserved.Has(c))) {
            out->push_back(c);
            continue;
        }
        // A low surrogate met here has no high one before it, since a proper pair is consumed
        // whole below.
        if (c >= kLowFirst && c <= kLowLast) return false;
        char32_t cp = c;
        if (c >= kHighFirst && c <= kHighLast) {
            if (i + 1 >= count || units[i + 1] < kLowFirst || units[i + 1] > kLowLast) return false;
            // The increment steps over the low half, so the loop goes on after the pair.
            cp = 0x10000 + ((c - kHighFirst) << 10) + (units[++i] - kLowFirst);
        }
        PutUtf8Escapes(cp, out);
    }
    return true;
}

bool GlobalNatives::DecodeUri(const char16_t* units, size_t count, UriPart part, std::u16string* out) {
    out->clear();
    for (size_t i = 0; i < count; ++i) {
        if (units[i] != u'%') {
            out->push_back(units[i]);
            continue;
        }
        size_t start = i;
        int lead = EscapedByte(units, count, i);
        if (lead < 0) return false;
        // From here i rests on the last digit of the latest escape, so the next one must start at
        // i + 1 and the loop's own increment moves past the sequence.
        i += 2;
        char32_t cp = static_cast<char32_t>(lead);
        if (lead >= 0x80) {
            int length = LeadingOnes(lead);
            if (length < 2 || length > 4) return false;
            // The mask drops the length bits: 0x1F, 0x0F or 0x07 for two, three or four bytes.
            cp = static_cast<char32_t>(lead & (0x7F >> length));
            for (int k = 1; k < length; ++k) {
                int next = EscapedByte(units, count, i + 1);
                // A missing or malformed escape is -1 and fails the lower bound too.
                if (next < 0x80 || next > 0xBF) return false;
                cp = cp << 6 | static_cast<char32_t>(next & 0x3F);
                i += 3;
            }
            bool surrogate = cp >= kHighFirst && cp <= kLowLast;
            // %C0%AF would give 0x2F in two bytes, below the minimum of 0x80, and %F4%90%80%80
            // would give 0x110000, past the last code point.
            if (cp < kSmallestOfLength[length] || surrogate || cp > kMaxCodePoint) return false;
        }
        if (part == kWholeUri && cp < 128 && kReserved.Has(static_cast<char16_t>(cp)))
            out->append(units + start, i + 1 - start);
        else
            PutCodePoint(cp, out);
    }
    return true;
}

// Works on single units and so cannot fail: 0xE9 becomes %E9, 0x20AC becomes %u20AC, and a
// surrogate pair becomes two wide escapes.
void GlobalNatives::Escape(const char16_t* units, size_t count, std::u16string* out) {
    out->clear();
    for (size_t i = 0; i < count; ++i) {
        char16_t c = units[i];
        if (kEscapeKept.Has(c)) {
            out->push_back(c);
        } else if (c < 256) {
            PutByteEscape(c, out);
        } else {
            out->push_back(u'%');
            out->push_back(kWidePrefix);
            for (int shift = 12; shift >= 0; shift -= 4) out->push_back(static_cast<char16_t>(kHexUpper[c >> shift & 15]));
        }
    }
}

void GlobalNatives::EscapeBytes(const char16_t* units, size_t count, std::u16string* out) {
    out->clear();
    std::vector<char> bytes(Utf16ToUtf8Size(units, count) + 1);
    Utf16ToUtf8(units, count, bytes.data(), bytes.size());
    // The extra last byte of the buffer is not text and is left out.
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (kEscapeKept.Has(byte)) out->push_back(byte);
        else PutByteEscape(byte, out);
    }
}

void GlobalNatives::Unescape(const char16_t* units, size_t count, std::u16string* out) {
    out->clear();
    for (size_t i = 0; i < count; ++i) {
        char16_t c = units[i];
        if (c == u'%') {
            // The wide form needs five units after the percent sign. Otherwise the two-digit form
            // is tried, which fails on the "u" and leaves the percent as text.
            int wide = i + 5 < count && units[i + 1] == kWidePrefix ? 4 : 0;
            int digits = wide ? 4 : 2;
            size_t first = i + 1 + (wide ? 1 : 0);
            int value = 0;
            bool complete = first + digits <= count;
            for (int k = 0; complete && k < digits; ++k) {
                int h = HexValue(units[first + k]);
                if (h < 0) complete = false;
                value = value << 4 | h;
            }
            if (complete) {
                out->push_back(static_cast<char16_t>(value));
                // Leaves i on the last digit for the loop to step past; an incomplete escape moves
                // only past its percent sign.
                i = first + digits - 1;
                continue;
            }
        }
        out->push_back(c);
    }
}

double GlobalNatives::ParseInt(const char16_t* units, size_t count, int radix) {
    constexpr int kMinRadix = 2, kMaxRadix = 36, kHexRadix = 16, kDefaultRadix = 10;
    size_t i = 0;
    while (i < count && IsNumberWhiteSpace(units[i])) ++i;
    bool negative = false;
    if (i < count && (units[i] == u'+' || units[i] == u'-')) negative = units[i++] == u'-';
    // The prefix counts after a sign and for radix 0 or 16 alone, so "-0x1F" gives -31, while in
    // radix 10 "0x1F" stops at the "x" and gives 0.
    if (i + 1 < count && units[i] == u'0' && (units[i + 1] == u'x' || units[i + 1] == u'X') &&
        (radix == 0 || radix == kHexRadix)) {
        i += 2;
        radix = kHexRadix;
    } else if (radix == 0) {
        radix = kDefaultRadix;
    }
    if (radix < kMinRadix || radix > kMaxRadix) return NAN;
    std::vector<int> digits;
    double value = 0;
    // A unit that is no digit has the value 99, above every radix, and ends the number.
    for (; i < count && DigitValue(units[i]) < radix; ++i) {
        int digit = DigitValue(units[i]);
        value = value * radix + digit;
        digits.push_back(digit);
    }
    if (digits.empty()) return NAN;
    int bits = BitsPerDigit(radix);
    // From 2^53 on, the running value may have been rounded at several steps, so power-of-two
    // radices are rounded again, once, from the kept digits.
    if (bits && value >= 9007199254740992.0) value = RoundedBinaryDigits(digits, bits);
    return negative ? -value : value;
}

double GlobalNatives::ParseFloat(const char16_t* units, size_t count) {
    static const char16_t kInfinity[] = u"Infinity";
    constexpr size_t kInfinityLength = 8;
    size_t i = 0;
    while (i < count && IsNumberWhiteSpace(units[i])) ++i;
    size_t start = i;
    if (i < count && (units[i] == u'+' || units[i] == u'-')) ++i;
    auto isDigit = [&](size_t k) { return k < count && units[k] >= u'0' && units[k] <= u'9'; };
    // i never passes count, so the subtraction cannot wrap. Text after the word is ignored.
    if (count - i >= kInfinityLength && std::u16string_view(units + i, kInfinityLength) == kInfinity)
        return StringToNumber(units + start, i + kInfinityLength - start);
    size_t j = i;
    bool any = false;
    while (isDigit(j)) ++j, any = true;
    if (j < count && units[j] == u'.') {
        ++j;
        while (isDigit(j)) ++j, any = true;
    }
    // A lone sign or point has no digit and is not a number, while "5." and ".5" both pass.
    if (!any) return NAN;
    if (j < count && (units[j] == u'e' || units[j] == u'E')) {
        size_t k = j + 1;
        if (k < count && (units[k] == u'+' || units[k] == u'-')) ++k;
        // The exponent is taken only when it has a digit: "1e+" ends before the "e" and reads as
        // 1.
        if (isDigit(k)) {
            while (isDigit(k)) ++k;
            j = k;
        }
    }
    return StringToNumber(units + start, j - start);
}

}  // namespace qvx
