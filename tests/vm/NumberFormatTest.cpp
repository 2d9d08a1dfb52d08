/*
 * Checks the conversions between numbers and UTF-16 text in both directions, without a runtime.
 * Tables fix the edge cases: the switch to exponent form, ties in rounding, the ends of the double
 * range, radix limits and malformed input. Two loops over seeded random input take strtod as the
 * reference. Parsed doubles are mostly compared through their bits, which also tells -0 from 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "vm/NumberFormat.h"

namespace qvx {
namespace {

// The converter fills a caller's buffer and returns the length, so the string is built from that
// range and not from a terminator. Each unit is narrowed to a char, which loses nothing because
// number texts are ASCII.
std::string Text(double value, int mode = 0, int precision = 0) {
    char16_t out[kNumberTextMax];
    size_t n = NumberToString(value, mode, precision, out);
    return std::string(out, out + n);
}

double Parse(const std::u16string& text) { return StringToNumber(text.data(), text.size()); }

// An ordinary comparison treats -0 and 0 as equal; the copied bits keep the sign apart.
uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}

struct FormatCase {
    double value;
    // Mode 0 gives the shortest text, 1 fixed, 2 precision and 3 exponential. Precision counts
    // digits after the point in modes 1 and 3, but significant digits in mode 2.
    int mode, precision;
    const char* text;
};

TEST(NumberToString, AllFourModesGiveExactDigits) {
    const double inf = std::numeric_limits<double>::infinity();
    // In mode 0 the positional form reaches up to 1e20 and down to 0.000001; 1e21 and 1e-7 switch
    // to an exponent. Rounding in the other modes looks at the exact binary value: 1.005 is stored
    // slightly below its decimal text and gives "1.00", while 1.25 is an exact tie and gives
    // "1.3". Ties move away from zero, so -1.5 becomes "-2".
    const FormatCase cases[] = {
        {std::nan(""), 0, 0, "NaN"}, {inf, 0, 0, "Infinity"}, {-inf, 2, 3, "-Infinity"},
        {1e21, 0, 0, "1e+21"}, {1e-7, 0, 0, "1e-7"}, {0.000001, 0, 0, "0.000001"},
        {0.1 + 0.2, 0, 0, "0.30000000000000004"}, {1e20, 0, 0, "100000000000000000000"},
        {-0.0, 0, 0, "0"}, {123.456, 0, 0, "123.456"}, {-2147483648.0, 0, 0, "-2147483648"},
        {2147483648.0, 0, 0, "2147483648"}, {1e23, 0, 0, "1e+23"}, {5e-324, 0, 0, "5e-324"},
        {1.7976931348623157e308, 0, 0, "1.7976931348623157e+308"}, {1.5e300, 0, 0, "1.5e+300"},
        {9007199254740993.0, 0, 0, "9007199254740992"}, {1.0000000000000002, 0, 0, "1.0000000000000002"},
        {123456789012345680000.0, 0, 0, "123456789012345680000"}, {-0.5, 0, 0, "-0.5"},
        {2.2250738585072014e-308, 0, 0, "2.2250738585072014e-308"}, {0.00001234, 0, 0, "0.00001234"},
        // Fixed: the last digit rounds half up from the exact next digit.
        {1.005, 1, 2, "1.00"}, {1.45, 1, 1, "1.4"}, {1.25, 1, 1, "1.3"}, {0.5, 1, 0, "1"}, {2.5, 1, 0, "3"},
        {0, 1, 2, "0.00"}, {123.456, 1, 5, "123.45600"}, {0.000001, 1, 2, "0.00"},
        {0.005, 1, 2, "0.01"}, {0.004, 1, 2, "0.00"}, {-1.5, 1, 0, "-2"}, {99.99, 1, 1, "100.0"},
        {1e21, 1, 2, "1000000000000000000000.00"}, {0.0625, 1, 3, "0.063"}, {12, 1, 0, "12"},
        // Precision: significant digits.
        {123.456, 2, 4, "123.5"}, {0.000123, 2, 2, "0.00012"}, {123456, 2, 2, "1.2e+5"},
        {1, 2, 3, "1.00"}, {99.99, 2, 2, "1.0e+2"}, {0, 2, 3, "0.00"}, {5e-7, 2, 1, "0.0000005"},
        {123, 2, 3, "123"},
        // Exponential: one digit, the point and the further digits.
        {123.456, 3, 2, "1.23e+2"}, {0, 3, 2, "0.00e+0"}, {1.5, 3, 0, "2e+0"}, {0.00015, 3, 1, "1.5e-4"},
        {9.999, 3, 2, "1.00e+1"}, {-1e-10, 3, 3, "-1.000e-10"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Text(c.value, c.mode, c.precision), c.text) << c.value << " mode " << c.mode << " precision " << c.precision;
}

TEST(NumberToString, ShortestDigitsReadBackAndAreShortest) {
    // A fixed seed repeats the same doubles on each run, so a failure can be reproduced.
    std::mt19937_64 random(20261221);
    for (int i = 0; i < 20000; ++i) {
        // Random bits rather than random values spread the samples over the whole exponent range.
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, 8);
        // NaN, the infinities and zero have no shortest digits to look for. The sign is dropped
        // next, so that only the magnitude is tested.
        if (!std::isfinite(value) || value == 0) continue;
        value = std::fabs(value);
        char digits[kNumberTextMax];
        int exponent;
        // The exponent belongs to the first digit, but the digits are written without a point, so
        // it is lowered by n - 1. For 123.456 the digits are 123456 with exponent 2, which gives
        // "123456e-3".
        int n = ShortestDigits(value, digits, &exponent);
        // Reading the digits back gives the same double.
        std::string text = std::string(digits, n) + "e" + std::to_string(exponent - n + 1);
        // The mask clears the sign bit, because bits was drawn before fabs was applied.
        ASSERT_EQ(Bits(std::strtod(text.c_str(), nullptr)), bits & ~(uint64_t(1) << 63)) << text;
        // No shorter correctly rounded text reads back.
        if (n > 1) {
            // With n - 2 decimals, %e prints n - 1 significant digits, one fewer than were found:
            // six digits are tested against five. A single digit has nothing shorter, hence the
            // guard.
            char shorter[64];
            std::snprintf(shorter, sizeof shorter, "%.*e", n - 2, value);
            ASSERT_NE(std::strtod(shorter, nullptr), value) << shorter << " is shorter than " << text;
        }
        // The formatted text reads back through our own parser as well.
        char16_t out[kNumberTextMax];
        size_t length = NumberToString(value, 0, 0, out);
        ASSERT_EQ(Bits(StringToNumber(out, length)), Bits(value)) << text;
    }
}

TEST(StringToNumber, TableOfTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    // Blank text counts as 0. Exact ties go to the even neighbour, in hex too: 0x20000000000001 is
    // 2^53 + 1 and falls to 2^53, while 0x20000000000003 rises to 2^53 + 4. The text
    // 2.4703282292062328e-324 lies just above half of the smallest double and so rounds up to it
    // instead of to 0. In the last two rows, 17 digits and 292 zeros reach the largest double and
    // then pass it.
    const struct {
        std::u16string text;
        double value;
    } cases[] = {
        {u"", 0}, {u"   ", 0}, {u" 12 ", 12}, {u"\t\n\u000B\u000C\r\u2028\u3000 7 \u205F", 7},
        {u"0x1A", 26}, {u"-0x10", -16}, {u"0X1f", 31}, {u"-Infinity", -inf}, {u"+Infinity", inf},
        {u"1e3", 1000}, {u".5", 0.5}, {u"5.", 5}, {u"-2.5e-3", -0.0025}, {u"1E+2", 100},
        {u"0.1", 0.1}, {u"123456789012345678901234567890", 1.2345678901234568e29},
        {u"9007199254740993", 9007199254740992.0}, {u"9007199254740995", 9007199254740996.0},
        {u"0x1fffffffffffff", 9007199254740991.0}, {u"0x20000000000001", 9007199254740992.0},
        {u"0x20000000000003", 9007199254740996.0}, {u"1e400", inf}, {u"1e-400", 0},
        {u"4.9e-324", 5e-324}, {u"2.4703282292062328e-324", 5e-324},
        {u"2.2250738585072011e-308", 2.2250738585072011e-308},
        {u"1.7976931348623157e308", 1.7976931348623157e308},
        {u"0.000000000000000000000000000001234567890123456789", 1.234567890123456789e-30},
        {u"17976931348623157" + std::u16string(292, u'0'), 1.7976931348623157e308},
        {u"17976931348623159" + std::u16string(292, u'0'), inf},
    };
    for (const auto& c : cases) {
        double got = Parse(c.text);
        EXPECT_EQ(Bits(got), Bits(c.value)) << std::string(c.text.begin(), c.text.end()) << " gave " << got;
    }
    // Anything left over after the number makes the whole text NaN, and so does a prefix without
    // digits, such as "0x" or "1e". U+00A0 is not skipped as a space, unlike U+3000 and U+205F in
    // the table above.
    for (const std::u16string& text : {std::u16string(u"12px"), std::u16string(u"1e"), std::u16string(u"."),
                                       std::u16string(u"Infinityx"), std::u16string(u"0x"), std::u16string(u"0xg"),
                                       std::u16string(u"\u00A01"), std::u16string(u"1 2"), std::u16string(u"--1"),
                                       std::u16string(u"infinity"), std::u16string(u"e5")})
        EXPECT_TRUE(std::isnan(Parse(text))) << std::string(text.begin(), text.end());
    EXPECT_TRUE(std::signbit(Parse(u"-0")));
}

TEST(StringToNumber, LongDecimalTextsRoundCorrectly) {
    std::mt19937_64 random(42);
    for (int i = 0; i < 3000; ++i) {
        // Texts of 17 to 40 digits with exponents across the whole range.
        std::string digits;
        int n = 17 + static_cast<int>(random() % 24);
        // The first digit is drawn from 1 to 9, so a text really has n significant digits.
        for (int k = 0; k < n; ++k) digits += static_cast<char>('0' + (k == 0 ? 1 + random() % 9 : random() % 10));
        // Runs from -340 to 299. Together with up to 40 digits, this reaches past both ends of the
        // double range, so overflow to infinity and subnormal results are compared too.
        int exponent = static_cast<int>(random() % 640) - 340;
        std::string text = digits + "e" + std::to_string(exponent);
        std::u16string wide(text.begin(), text.end());
        ASSERT_EQ(Bits(Parse(wide)), Bits(std::strtod(text.c_str(), nullptr))) << text;
    }
}

TEST(IntToString, RadixTable) {
    // INT32_MIN has no positive counterpart in 32 bits, so its digits test that the magnitude is
    // taken without overflow. In radix 2 it needs 33 characters with the sign. Radix 1 and 37 give
    // a length of 0, hence the empty text.
    const struct {
        int32_t value;
        int radix;
        const char* text;
    } cases[] = {
        {255, 16, "ff"}, {-255, 2, "-11111111"}, {INT32_MIN, 10, "-2147483648"},
        {INT32_MIN, 2, "-10000000000000000000000000000000"}, {0, 36, "0"}, {35, 36, "z"},
        {INT32_MAX, 36, "zik0zj"}, {7, 1, ""}, {7, 37, ""}, {-1, 10, "-1"},
    };
    for (const auto& c : cases) {
        char16_t out[kIntTextMax];
        size_t n = IntToString(c.value, c.radix, out);
        EXPECT_EQ(std::string(out, out + n), c.text) << c.value << " radix " << c.radix;
    }
    char16_t out[kIntTextMax];
    // Read as a signed number, this value would be -1 and print as "-1".
    size_t n = UintToString(4294967295u, 16, out);
    EXPECT_EQ(std::string(out, out + n), "ffffffff");
}

TEST(NumberToInteger, TruncatesTowardZero) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(NumberToInteger(-2.7), -2);
    EXPECT_EQ(NumberToInteger(2.9), 2);
    EXPECT_EQ(NumberToInteger(std::nan("")), 0);
    EXPECT_EQ(NumberToInteger(-inf), -inf);
    // Needs signbit, since -0 equals 0 in a comparison. The next check on -0.5 accepts a zero of
    // either sign.
    EXPECT_TRUE(std::signbit(NumberToInteger(-0.0)));
    EXPECT_EQ(NumberToInteger(-0.5), 0);
    // The result carries the sign of the infinity, 1 or -1, and is 0 for NaN and for finite
    // numbers.
    EXPECT_EQ(IsInfinite(inf), 1);
    EXPECT_EQ(IsInfinite(-inf), -1);
    EXPECT_EQ(IsInfinite(std::nan("")), 0);
    EXPECT_EQ(IsInfinite(1e308), 0);
}

}  // namespace
}  // namespace qvx
