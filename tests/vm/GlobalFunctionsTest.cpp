/*
 * Runs the URI, escape and number-parsing natives over tables of inputs and expected results. They
 * take UTF-16 text as a pointer and a length, so no runtime or heap is set up. URI coding can fail
 * and reports it by a bool, unescaping leaves malformed input as it is, and the parsers answer NaN
 * when no number can be read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "vm/GlobalFunctions.h"

namespace qvx {
namespace {

using Part = GlobalNatives::UriPart;

// Makes failure messages printable. Each unit outside ASCII becomes one question mark, so a
// surrogate pair shows as two.
std::string Ascii(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// The encoded or decoded text, or "fails".
std::u16string Uri(bool encode, Part part, const std::u16string& in) {
    std::u16string out;
    bool ok = encode ? GlobalNatives::EncodeUri(in.data(), in.size(), part, &out)
                     : GlobalNatives::DecodeUri(in.data(), in.size(), part, &out);
    // Text written before a failure is dropped, so a failed case compares equal only to the
    // marker.
    return ok ? out : u"fails";
}

TEST(GlobalFunctions, UriEncoding) {
    // A component escapes the reserved characters that a whole URI keeps. Other text goes out as
    // UTF-8 bytes, with a surrogate pair joined first: U+1F600 gives four escapes. A surrogate
    // without its partner fails. The literal before "a" is split because the hex escape would
    // otherwise swallow that letter as a digit.
    struct Case {
        Part part;
        const char16_t* in;
        const char16_t* expected;
    } cases[] = {
        {Part::kUriComponent, u"a b&c/\u00e9", u"a%20b%26c%2F%C3%A9"},
        {Part::kWholeUri, u"a b&c/\u00e9", u"a%20b&c/%C3%A9"},
        {Part::kWholeUri, u";/?:@&=+$,#", u";/?:@&=+$,#"},
        {Part::kUriComponent, u";/?:@&=+$,#", u"%3B%2F%3F%3A%40%26%3D%2B%24%2C%23"},
        {Part::kUriComponent, u"-_.!~*'()09AZaz", u"-_.!~*'()09AZaz"},
        {Part::kUriComponent, u"\u20ac\U0001F600", u"%E2%82%AC%F0%9F%98%80"},
        {Part::kUriComponent, u"\x7f", u"%7F"},
        {Part::kUriComponent, u"\xdc00", u"fails"},
        {Part::kWholeUri, u"a\xd800", u"fails"},
        {Part::kWholeUri, u"\xd800" u"a", u"fails"},
    };
    for (const Case& c : cases) EXPECT_EQ(Uri(true, c.part, c.in), c.expected) << Ascii(c.in);
}

TEST(GlobalFunctions, UriDecoding) {
    // Decoding a whole URI keeps escapes of reserved characters exactly as written, so "%26%2f%41"
    // becomes "%26%2fA". The failing rows cover cut-off escapes and bytes that are not valid
    // UTF-8: a stray continuation byte, the overlong C0 80, an encoded surrogate (ED A0 80) and a
    // value above U+10FFFF (F4 90 80 80).
    struct Case {
        Part part;
        const char16_t* in;
        const char16_t* expected;
    } cases[] = {
        {Part::kUriComponent, u"%C3%A9", u"\u00e9"},
        {Part::kWholeUri, u"%c3%a9", u"\u00e9"},
        {Part::kWholeUri, u"%26%2f%41", u"%26%2fA"},
        {Part::kUriComponent, u"%26%2f%41", u"&/A"},
        {Part::kWholeUri, u"%23", u"%23"},
        {Part::kUriComponent, u"%F0%9F%98%80", u"\U0001F600"},
        {Part::kUriComponent, u"%00", nullptr},  // one unit 0
        {Part::kUriComponent, u"%", u"fails"},
        {Part::kUriComponent, u"%4", u"fails"},
        {Part::kUriComponent, u"%G0", u"fails"},
        {Part::kUriComponent, u"%80", u"fails"},
        {Part::kUriComponent, u"%C3", u"fails"},
        {Part::kUriComponent, u"%C3%41", u"fails"},
        {Part::kUriComponent, u"%C3%A", u"fails"},
        {Part::kUriComponent, u"%F8%80%80%80%80", u"fails"},
        {Part::kUriComponent, u"%F4%90%80%80", u"fails"},
        {Part::kUriComponent, u"%C0%80", u"fails"},
        {Part::kUriComponent, u"%ED%A0%80", u"fails"},
    };
    for (const Case& c : cases) {
        // A null expectation stands for a string of one zero unit, which a zero-terminated literal
        // would turn into an empty string.
        std::u16string expected = c.expected ? std::u16string(c.expected) : std::u16string(1, u'\0');
        EXPECT_EQ(Uri(false, c.part, c.in), expected) << Ascii(c.in);
    }
}

TEST(GlobalFunctions, EncodedTextsDecodeBack) {
    // The last text checks that decoded output is not scanned again: "%25%" encodes to "%2525%25"
    // and must come back unchanged. U+07FF and U+0800 lie on either side of the step from two to
    // three UTF-8 bytes.
    const char16_t* texts[] = {u"", u"plain", u"a b&c/\u00e9?x=1#f", u"\U0001F600\u0800\u07ff\x7f%", u"%25%"};
    for (Part part : {Part::kWholeUri, Part::kUriComponent})
        for (const char16_t* text : texts) EXPECT_EQ(Uri(false, part, Uri(true, part, text)), text) << Ascii(text);
}

TEST(GlobalFunctions, EscapeAndUnescape) {
    // Escape writes a unit below 256 as two hex digits and a larger one as %u with four. Unescape
    // copies an incomplete or invalid escape and carries on after it, so "%zz%41" gives "%zzA".
    struct Case {
        bool escape;  // else unescape
        const char16_t* in;
        const char16_t* expected;
    } cases[] = {
        {true, u"a b+@*_-./\u00e9\u20ac", u"a%20b+@*_-./%E9%u20AC"},
        {true, u"#%~", u"%23%25%7E"},
        {false, u"%41%u0042%u20aC", u"AB\u20ac"},
        {false, u"abc%4", u"abc%4"},
        {false, u"abc%", u"abc%"},
        {false, u"%u004", u"%u004"},
        {false, u"%zz%41", u"%zzA"},
    };
    for (const Case& c : cases) {
        std::u16string in(c.in), out;
        if (c.escape) GlobalNatives::Escape(in.data(), in.size(), &out);
        else GlobalNatives::Unescape(in.data(), in.size(), &out);
        EXPECT_EQ(out, c.expected) << Ascii(in);
    }
    std::u16string in = u"\u00e9\xd800", out;
    GlobalNatives::EscapeBytes(in.data(), in.size(), &out);
    EXPECT_EQ(out, u"%C3%A9%EF%BF%BD");  // a final lone surrogate is U+FFFD
}

// A radix of 0 leaves the choice to the text: "0x1A" is read as hexadecimal, while "010" stays
// decimal.
double Int(const char16_t* text, int radix) {
    std::u16string s(text);
    return GlobalNatives::ParseInt(s.data(), s.size(), radix);
}
double Float(const char16_t* text) {
    std::u16string s(text);
    return GlobalNatives::ParseFloat(s.data(), s.size());
}

TEST(GlobalFunctions, ParseIntAndParseFloat) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Parsing stops at the first character that does not fit: "0x10" in radix 10 gives 0, and
    // "1e+" gives 1 because the exponent has no digits. A radix of 1 or 37 gives NaN.
    struct Case {
        double got;
        double expected;
    } cases[] = {
        {Int(u"0x1A", 0), 26},
        {Int(u"010", 0), 10},
        {Int(u"12px", 0), 12},
        {Int(u"px", 0), NAN},
        {Int(u"  -0x10", 16), -16},
        {Int(u"0x10", 10), 0},
        {Int(u"z", 36), 35},
        {Int(u"Z9", 36), 35 * 36 + 9},
        {Int(u"10", 37), NAN},
        {Int(u"10", 1), NAN},
        {Int(u"0x", 16), NAN},
        {Int(u"\u3000+7", 0), 7},
        {Int(u"20000000000001", 16), 9007199254740992.0},  // 2^53 + 1: the tie goes to even
        {Int(u"20000000000003", 16), 9007199254740996.0},  // 2^53 + 3: up
        {Int(u"100000000000000000000000000000000000000000000000000001", 2), 9007199254740992.0},
        {Int(u"fffffffffffffc00001", 16), 75557863725914323419136.0},  // above the tie: up to 2^76
        {Float(u"3.5e2x"), 350},
        {Float(u""), NAN},
        {Float(u"   "), NAN},
        {Float(u"  -Infinityx"), -kInf},
        {Float(u".5"), 0.5},
        {Float(u"5."), 5},
        {Float(u"1e"), 1},
        {Float(u"1e+"), 1},
        {Float(u"-.e1"), NAN},
        {Float(u"0x10"), 0},
        {Float(u"+1.5e-3z"), 0.0015},
        {Float(u"Infinit"), NAN},
    };
    // The results were computed while the table was built, so the row number is what identifies a
    // failing input.
    int row = 0;
    for (const Case& c : cases) {
        // NaN is unequal even to itself, so it needs its own check.
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(c.got)) << "row " << row;
        else EXPECT_EQ(c.got, c.expected) << "row " << row;
        ++row;
    }
}

}  // namespace
}  // namespace qvx
