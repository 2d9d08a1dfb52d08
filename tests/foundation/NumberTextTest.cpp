/*
 * Checks the conversions between numbers and text, the numeric helpers, the random generator and
 * the version-dependent string functions against fixed tables. Most tests walk a table of inputs
 * and expected results, and failed parses are checked by their return value and by what they leave
 * in the output. Functions that return a new text hand it to the caller, who releases it with
 * FreeText. Two pieces of global state are replaced on the way, the installed clock and the system
 * code page, and both are put back so that later tests don't see them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "system/Clock.h"
#include "system/CodePage.h"

namespace {

// Copies the text before freeing it, so the comparison never touches released memory. A null
// result shows up as a readable mismatch.
std::string Text(double x) {
    char* t = NumberToText(x);
    std::string s = t ? t : "<null>";
    FreeText(t);
    return s;
}

// Comparing bits is stricter than ==: it tells 0.0 from -0.0 and lets a NaN be compared at all.
uint64_t Bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

}  // namespace

TEST(NumberText, NumberToTextExamples) {
    // At most fifteen significant digits are written, so 0.1 + 0.2 becomes 0.3 and
    // 9.999999999999999e20 carries over into 1e+21. Values of magnitude below 0.00001 or with more
    // than fifteen whole digits switch to an exponent: 0.00001 stays plain, 0.000001 is 1e-6, and
    // 1e15 with its sixteen digits is 1e+15. The exponent has its sign written out, and negative
    // zero loses its own.
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {1.5, "1.5"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {123456789012345.6, "123456789012346"},
        {1e15, "1e+15"},
        {1.0 / 3, "0.333333333333333"},
        {2147483648.0, "2147483648"},
        {-2147483648.0, "-2147483648"},
        {2147483647.0, "2147483647"},
        {9.999999999999999e20, "1e+21"},
        {-9.999999999999999e20, "-1e+21"},
        {0.1 + 0.2, "0.3"},
        {-0.0, "0"},
        {0.0, "0"},
        {-1.5, "-1.5"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        // The digits come from x / 10^308 step by step, so the last one is not the nearest.
        {1.7976931348623157e308, "1.79769313486231e+308"},
        {2.2250738585072014e-308, "2.2250738585072e-308"},
        {4.9406564584124654e-324, "4.94065645841247e-324"},
        {-4.9406564584124654e-324, "-4.94065645841247e-324"},
        {1e-300, "1e-300"},
        {123.456, "123.456"},
        {0.5, "0.5"},
        {4294967296.0, "4294967296"},
        {1e-5, "0.00001"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.x), c.text) << c.x;
}

// The steps grow by a factor of 1.37. At the smallest subnormal that product rounds back to the
// same value, so the maximum with nextafter is what makes the loop advance there.
TEST(NumberText, EveryFiniteValueGetsDigitsDownToTheSmallestSubnormal) {
    // Scaling by 10^323 in one step would overflow and lose the digits.
    for (double x = 4.9406564584124654e-324; x < 1e-290; x = std::fmax(x * 1.37, std::nextafter(x, 1.0))) {
        std::string t = Text(x);
        ASSERT_NE(t.find('e'), std::string::npos) << t;
        // A leading zero would mean that scaling lost the digits of a tiny value.
        ASSERT_NE(t[0], '0') << t;
        double back = 0;
        ASSERT_TRUE(ParseDouble(t.c_str(), &back, true)) << t;
        // Only being above zero is asked, as fifteen digits and the summing parser don't promise
        // the same bits back.
        ASSERT_GT(back, 0) << t;
    }
}

TEST(NumberText, WideFormUsesThePrecision) {
    char16_t out[kNumberTextUnits];
    // The last argument is the number of significant digits, and the result is the length without
    // the terminator.
    size_t n = NumberToTextWide(1.0 / 3, out, 0, 15);
    EXPECT_EQ(std::u16string(out, n), u"0.333333333333333");
    n = NumberToTextWide(-1.0 / 3 * 1e-10, out, 0, 15);
    // Building the string without n shows that the terminator is in place, which the n + 1 in the
    // next check counts.
    EXPECT_EQ(std::u16string(out), u"-3.33333333333333e-11");
    EXPECT_LE(n + 1, kNumberTextUnits);
    n = NumberToTextWide(2.0 / 3, out, 0, 4);
    EXPECT_EQ(std::u16string(out, n), u"0.6667");
    // Six whole digits don't fit a precision of 4, so the exponent form is used: 1.235e+5.
    n = NumberToTextWide(123456.7, out, 0, 4);
    EXPECT_EQ(std::u16string(out, n), u"1.235e+5");
}

TEST(NumberText, ParseDoubleCases) {
    // Strict refuses anything after the number, even a trailing space, while loose stops there and
    // keeps what it has. Leading white space and a plus sign pass in both modes, but at least one
    // digit is required, so ".", "-" and "e5" fail. An exponent out of range is not a failure: the
    // value becomes infinity or 0, and a zero mantissa stays 0 whatever the exponent.
    struct Case {
        const char* text;
        bool strict;
        bool ok;
        double value;
    } cases[] = {
        {"1.5e3", false, true, 1500},  {".5", false, true, 0.5},     {"e5", false, false, 0},
        {"1e", false, true, 1},        {"1.5x", true, false, 0},     {"1.5x", false, true, 1.5},
        {" \t\r\n-2.25", true, true, -2.25}, {"+7", true, true, 7},   {"", false, false, 0},
        {".", false, false, 0},        {"-", false, false, 0},       {"1E-2", true, true, 0.01},
        {"1e+2", true, true, 100},     {"12 ", true, false, 0},      {"0.1", true, true, 0.1},
        {"1e400", true, true, std::numeric_limits<double>::infinity()},
        {"10e400", true, true, std::numeric_limits<double>::infinity()},
        {"0e400", true, true, 0},      {"1e-400", true, true, 0},
        {"1e99999999999999999999", true, true, std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        // A value outside the table, so that a success that stores nothing is noticed.
        double v = -999;
        EXPECT_EQ(ParseDouble(c.text, &v, c.strict), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(NumberText, ParseDoubleSumsScaledDigits) {
    // Each digit is added as digit * 10^e from the first digit on.
    double v;
    ASSERT_TRUE(ParseDouble("123.45", &v, true));
    double expected = 0;
    // The exponent comes first and the digit second: the five terms are 100, 20, 3, 0.4 and 0.05.
    expected += ScaleByPowerOfTen(2, 1);
    expected += ScaleByPowerOfTen(1, 2);
    expected += ScaleByPowerOfTen(0, 3);
    expected += ScaleByPowerOfTen(-1, 4);
    expected += ScaleByPowerOfTen(-2, 5);
    // Floating-point addition depends on the order of the terms, so the last bit may differ from
    // the nearest double. Comparing bits pins the order itself.
    EXPECT_EQ(Bits(v), Bits(expected));
}

TEST(NumberText, ParseIntegerStrictAndLoose) {
    // Values wrap modulo 2^32, so 4294967297 reads as 1 and 2147483648 as INT32_MIN, without
    // failing. The radix has to lie in 2 to 36, with digits in either case: "zz" is 35 * 36 + 35 =
    // 1295. Loose stops at the first character that is no digit of the radix, so "102" in base 2
    // reads "10" and gives 2.
    struct Case {
        const char* text;
        int radix;
        bool strict;
        bool ok;
        int32_t value;
    } cases[] = {
        {" -ff", 16, true, true, -255},  {"12ab", 10, true, false, 0},   {"12ab", 10, false, true, 12},
        {"ab", 10, false, false, 0},     {"+", 10, false, false, 0},     {"", 10, false, false, 0},
        {"zz", 36, true, true, 1295},    {"ZZ", 36, true, true, 1295},   {"102", 2, false, true, 2},
        {"102", 2, true, false, 0},      {"7", 1, false, false, 0},      {"7", 37, false, false, 0},
        {"4294967297", 10, true, true, 1},  {"-2147483648", 10, true, true, INT32_MIN},
        {"2147483648", 10, true, true, INT32_MIN},  {"\t\n 42", 10, true, true, 42},
    };
    for (const Case& c : cases) {
        int32_t v = -7;
        EXPECT_EQ(ParseInteger(c.text, &v, c.radix, c.strict), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        } else {
            EXPECT_EQ(v, -7) << "a failed parse stores nothing: " << c.text;
        }
    }
    int32_t v;
    EXPECT_TRUE(ParseIntegerWide(u" -ff", &v, 16, true));
    EXPECT_EQ(v, -255);
    // A null text is a failed parse like any other.
    EXPECT_FALSE(ParseIntegerWide(nullptr, &v, 10, false));
}

TEST(NumberText, DoubleToInt32WrapsAround) {
    // The fraction is cut off towards zero first, then the whole part is taken modulo 2^32 into
    // the signed range: 4294967297.5 becomes 1, and -2147483649 plus 2^32 is 2147483647. NaN and
    // the infinities give 0. So does the largest double, because it is a multiple of 2^32.
    struct Case {
        double x;
        int32_t value;
    } cases[] = {
        {4294967297.5, 1},         {-1.5, -1},          {2147483648.0, INT32_MIN}, {-2147483649.0, 2147483647},
        {4294967295.0, -1},        {4294967296.0, 0},   {-4294967296.0, 0},        {1e20, 1661992960},
        {-0.5, 0},                 {std::nan(""), 0},   {HUGE_VAL, 0},             {-HUGE_VAL, 0},
        {3.99, 3},                 {-3.99, -3},         {std::numeric_limits<double>::max(), 0},              {-1e20, -1661992960},
    };
    for (const Case& c : cases) EXPECT_EQ(DoubleToInt32(c.x), c.value) << c.x;
}

TEST(NumberText, NumericHelpers) {
    // The exact pattern is fixed because NaN has many encodings and a comparison by value can't
    // tell them apart.
    EXPECT_EQ(Bits(MakeNaN()), 0x7FF8000000000000ull);
    EXPECT_EQ(Bits(MakeInfinity()), 0x7FF0000000000000ull);
    EXPECT_TRUE(IsNaNDouble(MakeNaN()));
    EXPECT_FALSE(IsNaNDouble(MakeInfinity()));
    EXPECT_EQ(GetInfinitySign(-MakeInfinity()), -1);
    EXPECT_FALSE(NumbersEqual(MakeNaN(), MakeNaN()));
    EXPECT_FALSE(NumbersEqual(MakeInfinity(), -MakeInfinity()));
    EXPECT_TRUE(NumbersEqual(MakeInfinity(), MakeInfinity()));
    EXPECT_TRUE(NumbersEqual(0.0, -0.0));
    EXPECT_TRUE(std::isnan(NumberModulo(5, 0)));
    // The remainder takes the sign of the dividend: -7 = 3 * -2 - 1.
    EXPECT_EQ(NumberModulo(-7, 3), -1);
    EXPECT_EQ(TruncateToInteger(-2.7), -2);
    // The two rules part only at negative halves: -2.5 goes up to -2 here and away from zero to -3
    // in the next line.
    EXPECT_EQ(RoundHalfUp(-2.5), -2);
    EXPECT_EQ(RoundHalfAwayFromZero(-2.5), -3);
    EXPECT_EQ(RoundHalfAwayFromZero(2.5), 3);
    // Zero gives 2, not 1. An exact power stays as it is, as 1024 shows.
    EXPECT_EQ(NextPowerOfTwo(0), 2u);
    EXPECT_EQ(NextPowerOfTwo(3), 4u);
    EXPECT_EQ(NextPowerOfTwo(1024), 1024u);
    EXPECT_EQ(NextPowerOfTwo(1025), 2048u);
    EXPECT_EQ(ScaleByPowerOfTen(3, 1.5), 1500);
    EXPECT_EQ(ScaleByPowerOfTen(-1, 1.0), 0.1);
}

TEST(NumberText, HashInt32FollowsTheFormula) {
    for (int32_t x : {0, 1, -1, 12345, INT32_MIN, INT32_MAX, 71 * 99}) {
        // The arithmetic is done unsigned, where overflow wraps; the same products in signed
        // integers would be undefined.
        uint32_t ux = static_cast<uint32_t>(x);
        // The shift is taken on the signed x, so it copies the sign: for -1 it yields -1, and
        // subtracting that adds 1. Shifting ux instead would give different hashes for negative
        // inputs.
        uint32_t y = ((ux << 13) ^ ux) - static_cast<uint32_t>(x >> 21);
        // Masking to 31 bits comes before y is added. For x = 0, y is 0 and t is 2^31 - 771171059
        // = 1376312589.
        uint32_t t = ((y * y * 15731u + 789221u) * y - 771171059u) & 0x7FFFFFFF;
        uint32_t z = t + y;
        uint32_t expected = ((z << 13) ^ z) - static_cast<uint32_t>(static_cast<int32_t>(z) >> 21);
        EXPECT_EQ(static_cast<uint32_t>(HashInt32(x)), expected) << x;
    }
}

TEST(NumberText, RandomGeneratorSeedsFromTheClockAndStepsTheRegister) {
    TestPlayerClock clock(0x12345);
    // Install returns the clock that was there before. It has to be put back at the end, because
    // this one is a local object.
    PlayerClock* previous = PlayerClock::Install(&clock);
    RandomState state;
    EXPECT_EQ(RandomBelow(0, &state), 0);
    EXPECT_EQ(state.seed, 0u) << "RandomBelow(0) must not step";
    // A seed of 0 marks a fresh state, so this first call takes the seed from the clock, fills in
    // mask and maximum, and then steps once.
    int32_t first = RandomNext(&state);
    EXPECT_EQ(state.mask, 0x48000000u);
    EXPECT_EQ(state.maximum, 0x7FFFFFFFu);
    uint32_t seed = 0x12345;
    // One step of a feedback shift register: shift right, and apply the mask if a 1 fell out.
    // 0x12345 is odd, so it becomes 0x91A2 ^ 0x48000000 = 0x480091A2.
    seed = (seed & 1) ? (seed >> 1) ^ 0x48000000u : seed >> 1;
    EXPECT_EQ(state.seed, seed);
    // The result is a hash of the register times 71, cut to 31 bits so that it can't be negative.
    // The register itself holds the unhashed value.
    EXPECT_EQ(first, HashInt32(static_cast<int32_t>(seed * 71)) & 0x7FFFFFFF);
    for (int i = 0; i < 1000; ++i) {
        int32_t r = RandomBelow(10, &state);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 10);
    }
    PlayerClock::Install(previous);
}

TEST(NumberText, IntegerTexts) {
    char* t = IntToNewText(-255, 16);
    EXPECT_STREQ(t, "-ff");
    FreeText(t);
    // A radix above 36 has no digits to write with, and the result is null instead of a text.
    EXPECT_EQ(IntToNewText(1, 40), nullptr);
    // INT32_MIN in base 2 needs a sign, 32 digits and a terminator, 34 units in all. Its magnitude
    // doesn't fit in int32_t, so simply negating it would overflow.
    char16_t w[40];
    ASSERT_TRUE(IntToWideText(INT32_MIN, w, 2));
    EXPECT_EQ(std::u16string(w), u"-10000000000000000000000000000000");
    // A text counts as true if it reads as a non-zero number or is "yes" or "true" in any case.
    EXPECT_TRUE(ParseBooleanText("  2"));
    EXPECT_FALSE(ParseBooleanText("0"));
    EXPECT_TRUE(ParseBooleanText("YES"));
    EXPECT_TRUE(ParseBooleanText("True"));
    EXPECT_FALSE(ParseBooleanText("no"));
    EXPECT_FALSE(ParseBooleanText("0x"));  // reads as the number 0
    char16_t wide[4];
    WidenAscii("a\xE9", wide);
    // The byte has to be widened as unsigned; from a signed char it would arrive as 0xFFE9.
    EXPECT_EQ(wide[1], 0xE9);
    EXPECT_EQ(wide[2], 0);
}

// The code page is global, so TearDown puts the Western one back, which also happens when an
// assertion ends a test early.
class VersionTexts : public ::testing::Test {
protected:
    void TearDown() override { SetSystemAnsiCodePage(kCodePageWestern); }
};

TEST_F(VersionTexts, LengthsByVersionAndCodePage) {
    SetSystemAnsiCodePage(kCodePageWestern);
    // Version 6 counts UTF-8 characters, giving 2, and version 5 counts bytes, giving 3. The
    // literal is split because "A" is a hex digit and would otherwise become part of the escape
    // before it.
    EXPECT_EQ(TextLengthInChars("\xC3\xA9" "A", 6, false), 2);
    EXPECT_EQ(TextLengthInChars("\xC3\xA9" "A", 5, false), 3);
    EXPECT_EQ(TextLengthInChars("\xC3\xA9" "A", 5, true), 3);  // single-byte code page
    EXPECT_EQ(TextLengthInChars("a\xE2", 6, false), 2);         // a cut sequence counts once
    SetSystemAnsiCodePage(kCodePageJapanese);
    EXPECT_TRUE(SystemCodePageIsMultiByte());
    EXPECT_TRUE(IsLeadByte(0x93));
    // Under the Japanese code page 0x93 0xFA is one character, but only when the last argument
    // asks for multi-byte counting. With false the three bytes are counted singly.
    EXPECT_EQ(TextLengthInChars("\x93\xFA" "a", 5, true), 2);
    EXPECT_EQ(TextLengthInChars("\x93\xFA" "a", 5, false), 3);
    EXPECT_EQ(TextLengthInChars("a\x93", 5, true), 2);  // a lead byte at the end counts alone
    const char* t = "\x93\xFA" "ab";
    EXPECT_EQ(AdvanceChars(t, 1, 5), t + 2);
    // Asking for more characters than there are stops at the terminator.
    EXPECT_EQ(AdvanceChars(t, 9, 5), t + 4);
    // The start counts characters from 0, and a length of -1 takes the rest.
    char* sub = SubstringByChars(t, 1, -1, 5, true);
    EXPECT_STREQ(sub, "ab");
    FreeText(sub);
    sub = SubstringByChars(t, 0, 1, 5, true);
    EXPECT_STREQ(sub, "\x93\xFA");
    FreeText(sub);
    EXPECT_LT(CompareScriptText("\x93\xFA", "\x96\x7B", 5), 0);
    // Bytes have to compare as unsigned: as a signed char 0x93 would be negative and sort before
    // 'a'.
    EXPECT_GT(CompareScriptText("\x93\xFA", "a", 5), 0);
}

TEST_F(VersionTexts, ComparisonAndSubstringsOfLaterVersions) {
    SetSystemAnsiCodePage(kCodePageWestern);
    EXPECT_FALSE(SystemCodePageIsMultiByte());
    EXPECT_EQ(CompareScriptText("b", "a", 5), 1);
    EXPECT_EQ(CompareScriptText("a", "\xE9", 5), -1);
    EXPECT_EQ(CompareScriptText("same", "same", 5), 0);
    // U+00E9 sorts after 'z' as a unit.
    EXPECT_GT(CompareScriptText("\xC3\xA9", "z", 6), 0);
    EXPECT_EQ(CompareScriptText("\xC3\xA9", "\xC3\xA9", 6), 0);
    char* sub = SubstringByChars("a\xC3\xA9z", 1, 1, 6, false);
    EXPECT_STREQ(sub, "\xC3\xA9");
    FreeText(sub);
    // A negative start moves to 0 and a length past the end is cut there.
    sub = SubstringByChars("abc", -3, 99, 6, false);
    EXPECT_STREQ(sub, "abc");
    FreeText(sub);
    // A start behind the end gives an empty text, not null, and it still has to be freed.
    sub = SubstringByChars("abc", 7, 1, 6, false);
    EXPECT_STREQ(sub, "");
    FreeText(sub);
    const char* path = "a/b\\c";
    // Whichever separator comes last wins, here the backslash at index 3, not the slash at index
    // 1.
    EXPECT_EQ(FindLastOfEither('/', '\\', path), path + 3);
    EXPECT_EQ(FindLastOfEither('x', 'y', path), nullptr);
    const char16_t* wpath = u"a/b\\c/";
    EXPECT_EQ(FindLastOfEitherWide(u'/', u'\\', wpath), wpath + 5);
}

TEST(NumberText, WideSpacesAndDigitsReadAsNarrowOnes) {
    const char16_t* text = u" \t\n7";
    EXPECT_EQ(SkipSpacesWide(text), text + 3);
    const struct {
        // Letters count in either case, up to 35 for 'Z'. U+0660 is a digit in Unicode but not in
        // ASCII, so it gives -1 like any other sign.
        char16_t unit;
        int value;
    } digits[] = {{u'0', 0}, {u'9', 9}, {u'a', 10}, {u'Z', 35}, {u'-', -1}, {u'\u0660', -1}};
    for (const auto& d : digits) EXPECT_EQ(DigitValueWide(d.unit), d.value) << int(d.unit);
}
