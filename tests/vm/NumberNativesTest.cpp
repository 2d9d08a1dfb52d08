/*
 * Checks the number, Math and random natives against tables of exact results. The fixture owns a
 * core runtime for the functions that create strings or can throw, and its Format helper turns a
 * thrown error into text, so one table can list results and errors side by side. The Math
 * functions on plain doubles and the random generator are tested without a runtime. The
 * generator's seed source is shared by all its instances, so the test that replaces it also puts
 * it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "VmTestFiles.h"
#include "vm/MathNatives.h"
#include "vm/NumberNatives.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace {

using vmtest::Catch;

constexpr double kInf = std::numeric_limits<double>::infinity();

class NumberNativesTest : public ::testing::Test {
protected:
    // Ends the test before rt is used if the core could not be loaded.
    void SetUp() override { ASSERT_NE(core.core, nullptr); }
    std::string Utf8(VmString* s) {
        if (!s) return "<null>";
        char* text = s->ToUtf8();
        std::string result = text ? text : "";
        std::free(text);
        return result;
    }
    using Formatter = VmString* (*)(VmRuntime*, double, VmValue);
    // The text, or "error N" for what the formatter threw.
    std::string Format(Formatter f, double value, VmValue argument) {
        // The pointer itself is volatile, since it is assigned inside the lambda and read after
        // Catch returns. A result of 0 from Catch means that nothing was thrown.
        VmString* volatile text = nullptr;
        int error = Catch(rt, [&] { text = f(&rt, value, argument); });
        return error ? "error " + std::to_string(error) : Utf8(text);
    }
    VmValue Int(int32_t i) { return MakeIntegerWord(i); }

    vmtest::CoreRuntime core;
    // Bound to a member of core, so core has to be declared first: members are initialised in the
    // order of their declaration.
    VmRuntime& rt = core.host;
};

TEST_F(NumberNativesTest, FixedExponentialAndPrecisionForms) {
    // The digit counts sit on the edges of the allowed range: ToFixed accepts 20 and refuses 21
    // and -1, ToPrecision refuses 0 and 22. The row with 20 digits shows the exact binary value
    // behind 123.456 instead of padding with zeros.
    struct Case {
        Formatter f;
        double value;
        int digits;
        const char* expected;
    } cases[] = {
        {NumberNatives::ToFixed, 2.5, 0, "3"},
        {NumberNatives::ToFixed, -2.5, 0, "-3"},
        {NumberNatives::ToFixed, 1.005, 2, "1.00"},
        {NumberNatives::ToFixed, 0.000001, 7, "0.0000010"},
        {NumberNatives::ToFixed, 123.456, 20, "123.45600000000000306954"},
        {NumberNatives::ToFixed, 1, 21, "error 1002"},
        {NumberNatives::ToFixed, 1, -1, "error 1002"},
        {NumberNatives::ToExponential, 123.456, 2, "1.23e+2"},
        {NumberNatives::ToExponential, 0, 2, "0.00e+0"},
        {NumberNatives::ToExponential, -0.00015, 1, "-1.5e-4"},
        {NumberNatives::ToExponential, 1, 21, "error 1002"},
        {NumberNatives::ToPrecision, 123.456, 4, "123.5"},
        {NumberNatives::ToPrecision, 0.00001, 1, "0.00001"},
        // Small numbers keep the positional form at any exponent.
        {NumberNatives::ToPrecision, 0.0000001234, 2, "0.00000012"},
        {NumberNatives::ToPrecision, 123456, 2, "1.2e+5"},
        {NumberNatives::ToPrecision, 1e21, 3, "1.00e+21"},
        {NumberNatives::ToPrecision, 1, 0, "error 1002"},
        {NumberNatives::ToPrecision, 1, 22, "error 1002"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.f, c.value, Int(c.digits)), c.expected) << c.value << " " << c.digits;
}

TEST_F(NumberNativesTest, RadixTexts) {
    // Outside radix 10 the fraction is cut off, not rounded: -255.9 gives "-ff", and -0.5 gives
    // "0" without a sign. Radix 10 keeps it. NaN with radix 37 still gives "NaN", so the check for
    // special values comes before the range check that rejects 255 with the same radix.
    struct Case {
        double value;
        int radix;
        const char* expected;
    } cases[] = {
        {255, 16, "ff"},
        {-255.9, 16, "-ff"},
        {0.5, 2, "0"},
        {-0.5, 2, "0"},
        {255, 2, "11111111"},
        {-255, 36, "-73"},
        {35, 36, "z"},
        {4294967295.0, 16, "ffffffff"},
        {9007199254740993.0, 2, "100000000000000000000000000000000000000000000000000000"},
        {255.9, 10, "255.9"},
        {NAN, 2, "NaN"},
        {-kInf, 16, "-Infinity"},
        {NAN, 37, "NaN"},
        {255, 37, "error 1003"},
        {255, 1, "error 1003"},
        {255, 0, "error 1003"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(NumberNatives::ToStringRadix, c.value, Int(c.radix)), c.expected) << c.value << " " << c.radix;
    // An undefined radix counts as 10.
    EXPECT_EQ(Format(NumberNatives::ToStringRadix, 255, kVmUndefined), "255");
}

TEST_F(NumberNativesTest, RadixTextOfTheLargestNumberStaysInTheDigitRange) {
    char16_t text[kRadixTextMax];
    double max = std::numeric_limits<double>::max();
    size_t n = NumberNatives::RadixText(max, 2, text);
    // The largest double is 2^1024 - 2^971: in binary 53 ones followed by 971 zeros, 1024 digits
    // in all.
    EXPECT_EQ(n, 1024u);
    EXPECT_EQ(std::u16string(text, 53), std::u16string(53, u'1'));
    for (int radix = 2; radix <= 36; ++radix) {
        // The negative value adds the sign to the longest digit string, so radix 2 needs 1025
        // units of the buffer.
        n = NumberNatives::RadixText(-max, radix, text);
        ASSERT_GT(n, 1u);
        EXPECT_EQ(text[0], u'-');
        for (size_t i = 1; i < n; ++i) {
            char16_t c = text[i];
            // A unit that is neither a digit nor a lowercase letter falls outside the range
            // checked below: ':' gives 58 - 97 + 10 = -29.
            int digit = c <= u'9' ? c - u'0' : c - u'a' + 10;
            ASSERT_TRUE(digit >= 0 && digit < radix) << radix;
        }
    }
}

TEST_F(NumberNativesTest, ClassConversions) {
    VmValue one = rt.StringValue(rt.NewStringUtf8("-1.5"));
    EXPECT_EQ(NumberNatives::NumberOf(&rt, 0, nullptr), Int(0));
    // Goes through ToNumber because -1.5 is not an integer word that could be compared directly,
    // as the 0 above is.
    EXPECT_EQ(rt.ToNumber(NumberNatives::NumberOf(&rt, 1, &one)), -1.5);
    EXPECT_EQ(NumberNatives::BooleanOf(&rt, 0, nullptr), kVmFalse);
    EXPECT_EQ(NumberNatives::BooleanOf(&rt, 1, &one), kVmTrue);
    EXPECT_EQ(NumberNatives::IntOf(&rt, 1, &one), Int(-1));
    // The text is first cut to -1, which then wraps modulo 2^32 to 4294967295.
    EXPECT_EQ(rt.ToNumber(NumberNatives::UintOf(&rt, 1, &one)), 4294967295.0);
    EXPECT_EQ(NumberNatives::UintOf(&rt, 0, nullptr), Int(0));
}

TEST(MathNatives, RoundPowAndExp) {
    struct Case {
        // Functions of one argument are wrapped in lambdas that ignore y, so one table can hold
        // them all; their rows carry a 0 for y.
        double (*f)(double, double);
        double x, y;
        double expected;
    } cases[] = {
        {[](double x, double) { return MathNatives::Round(x); }, -0.5, 0, 0},
        {[](double x, double) { return MathNatives::Round(x); }, 2.5, 0, 3},
        {[](double x, double) { return MathNatives::Round(x); }, -2.5, 0, -2},
        {[](double x, double) { return MathNatives::Round(x); }, 0.49999999999999994, 0, 1},
        {MathNatives::Pow, 1, kInf, NAN},
        {MathNatives::Pow, -1, -kInf, NAN},
        {MathNatives::Pow, -8, 1.0 / 3, NAN},
        {MathNatives::Pow, 2, -2, 0.25},
        {MathNatives::Pow, 0, -1, kInf},
        {MathNatives::Pow, 0, -0.5, kInf},
        {MathNatives::Pow, 0, 0.5, 0},
        {MathNatives::Pow, NAN, 0, 1},
        {MathNatives::Pow, 2, NAN, NAN},
        {MathNatives::Pow, NAN, kInf, NAN},
        {MathNatives::Pow, 0.5, kInf, 0},
        {MathNatives::Pow, 0.5, -kInf, kInf},
        {MathNatives::Pow, 2, -kInf, 0},
        {MathNatives::Pow, -kInf, 0.5, kInf},
        {MathNatives::Pow, -kInf, 3, -kInf},
        {MathNatives::Pow, -kInf, -1, 0},
        {MathNatives::Pow, kInf, -0.5, 0},
        {MathNatives::Pow, -2, 1099511627776.0, kInf},
        {MathNatives::Pow, -2, 4294967297.0, -kInf},
        {MathNatives::Pow, 4, 0.5, 2},
        {MathNatives::Pow, 10, 15, 1e15},
        {[](double x, double) { return MathNatives::Exp(x); }, -kInf, 0, 0},
        {[](double x, double) { return MathNatives::Exp(x); }, kInf, 0, kInf},
        {[](double x, double) { return MathNatives::Exp(x); }, 0, 0, 1},
        {[](double x, double) { return MathNatives::Exp(x); }, 1000, 0, kInf},
        {[](double x, double) { return MathNatives::Exp(x); }, -1000, 0, 0},
        {[](double x, double) { return MathNatives::Exp(x); }, NAN, 0, NAN},
    };
    for (const Case& c : cases) {
        double got = c.f(c.x, c.y);
        // NaN is unequal to itself, so an expected NaN needs its own test.
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(got)) << c.x << " " << c.y;
        else EXPECT_EQ(got, c.expected) << c.x << " " << c.y;
    }
    // The powering by the machine's log and exp stays within a few units of the last place.
    EXPECT_DOUBLE_EQ(MathNatives::Exp(1), std::exp(1.0));
    // EXPECT_DOUBLE_EQ allows four units in the last place, where the table above asks for the
    // exact value.
    EXPECT_DOUBLE_EQ(MathNatives::Pow(2, 10.5), std::pow(2.0, 10.5));
    EXPECT_DOUBLE_EQ(MathNatives::Pow(7.25, -3.5), std::pow(7.25, -3.5));
    // The result underflows to zero, but an odd exponent has to keep the minus sign of the base,
    // even when it exceeds 32 bits.
    EXPECT_TRUE(std::signbit(MathNatives::Pow(-0.5, 4294967297.0)));
}

TEST(MathNatives, MinAndMaxOfTwo) {
    // NaN wins from either side, which a bare comparison would not give: it is false whenever NaN
    // takes part.
    EXPECT_TRUE(std::isnan(MathNatives::Min2(NAN, 1)));
    EXPECT_TRUE(std::isnan(MathNatives::Min2(1, NAN)));
    EXPECT_TRUE(std::isnan(MathNatives::Max2(1, NAN)));
    EXPECT_EQ(MathNatives::Min2(1, 2), 1);
    EXPECT_EQ(MathNatives::Max2(1, 2), 2);
    // Of equal numbers the second is the result.
    EXPECT_FALSE(std::signbit(MathNatives::Min2(-0.0, 0.0)));
    EXPECT_TRUE(std::signbit(MathNatives::Max2(0.0, -0.0)));
}

// An object whose conversion to a number throws, counting the attempts.
class FailingConversion : public VmObject {
public:
    VmValue NumberPrimitive(VmRuntime* rt) override {
        // Counted before the throw, so a failed attempt is counted too. ThrowError does not
        // return, which is why no value follows.
        ++conversions;
        rt->ThrowError(ErrorClass::Type, kErrCoerce);
    }
    // Static, so the count can be read without the object. It outlives a test and is reset before
    // use.
    static int conversions;
};
int FailingConversion::conversions = 0;

TEST_F(NumberNativesTest, MinAndMaxOfValuesStopAtTheFirstNaN) {
    void* memory = rt.Heap().Allocate(sizeof(FailingConversion), kVmBlockScanned | kVmBlockCounted);
    ASSERT_NE(memory, nullptr);
    // Built in place in memory of the VM heap, so that it can be passed around as a tagged object
    // like any other.
    VmValue failing = TagPointer(new (memory) FailingConversion(), kTagObject);
    FailingConversion::conversions = 0;
    // The NaN stands before the failing object: once it is seen the result is settled, and the
    // object's conversion must not run. The count of 0 below proves this for both Max and Min.
    VmValue values[] = {Int(1), rt.NaNValue(), failing};
    volatile double result = 0;
    EXPECT_EQ(Catch(rt, [&] { result = MathNatives::Max(&rt, 3, values); }), 0);
    EXPECT_TRUE(std::isnan(result));
    EXPECT_EQ(Catch(rt, [&] { result = MathNatives::Min(&rt, 3, values); }), 0);
    EXPECT_TRUE(std::isnan(result));
    EXPECT_EQ(FailingConversion::conversions, 0);
    // Without a NaN the object is reached, and its error passes out of Max after one attempt.
    VmValue noNaN[] = {Int(1), failing};
    EXPECT_EQ(Catch(rt, [&] { MathNatives::Max(&rt, 2, noNaN); }), kErrCoerce);
    EXPECT_EQ(FailingConversion::conversions, 1);
    VmValue numbers[] = {Int(3), Int(-7), rt.DoubleToValue(2.5)};
    EXPECT_EQ(MathNatives::Min(&rt, 3, numbers), -7);
    EXPECT_EQ(MathNatives::Max(&rt, 3, numbers), 3);
    // With no values the result is the neutral start of the search: any number is below plus
    // infinity and above minus infinity.
    EXPECT_EQ(MathNatives::Min(&rt, 0, nullptr), kInf);
    EXPECT_EQ(MathNatives::Max(&rt, 0, nullptr), -kInf);
}

TEST_F(NumberNativesTest, CallingAndConstructingMathFail) {
    EXPECT_EQ(Catch(rt, [&] { MathNatives::Call(&rt); }), 1075);
    EXPECT_EQ(Catch(rt, [&] { MathNatives::Construct(&rt); }), 1076);
}

// A plain function, because the seed source is set as a function pointer. The test also calls it
// directly to get the expected seed.
uint32_t FixedSeed() { return 12345; }

TEST(RandomState, SameSeedSameSequence) {
    // The first two share a seed and must agree on each draw. The third is one seed away and must
    // part from them at some point.
    RandomState a, b, c;
    a.Seed(777);
    b.Seed(777);
    c.Seed(778);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        uint32_t x = a.Draw();
        EXPECT_EQ(x, b.Draw());
        EXPECT_LE(x, RandomState::kMaximum);
        // A single equal draw may happen by chance, so only 1000 equal draws would fail the test.
        // The |= evaluates c.Draw() in each round, which keeps c in step.
        differs |= x != c.Draw();
        double r = MathNatives::Random(&a);
        EXPECT_TRUE(r >= 0 && r < 1);
        // Random took one draw from a, so b and c each take one as well. Otherwise the sequences
        // would be compared out of step in the next round.
        b.Draw();
        c.Draw();
        EXPECT_LT(a.DrawBelow(10), 10u);
        b.DrawBelow(10);
        c.DrawBelow(10);
    }
    EXPECT_TRUE(differs);
    // A limit of zero or below leaves no range to draw from and gives 0.
    EXPECT_EQ(a.DrawBelow(0), 0u);
    EXPECT_EQ(a.DrawBelow(-5), 0u);
}

TEST(RandomState, AnEmptyRegisterIsSeededFromTheClockAgain) {
    // Has to be in place before the first Draw, since an unseeded generator asks the source for
    // its seed at that moment.
    RandomState::SetSeedSourceForTesting(FixedSeed);
    RandomState fromClock, expected;
    expected.Seed(FixedSeed());
    // A register of 0 marks a generator without a seed. Constructing one does not seed it yet.
    EXPECT_EQ(fromClock.shiftRegister, 0u);
    EXPECT_EQ(fromClock.Draw(), expected.Draw());
    // The source is static, so leaving it set would give later tests the fixed seed. The checks
    // above do not end the test when they fail, so this line is still reached.
    RandomState::SetSeedSourceForTesting(nullptr);
}

}  // namespace
}  // namespace qvx
