/*
 * Calls the Math functions and the global number tests from assembled scripts and compares the
 * traced text, then looks at the Math object directly for what a trace cannot show: exact double
 * values and member attributes. The random tests keep a second copy of the generator's arithmetic
 * and step it in the same order as the script, so one extra or missing draw on either side makes
 * the two differ. The generator's state is reached through MoviePlayer itself and not through one
 * player, so it outlives a test. It therefore has to be cleared, and the clock set, before the
 * script's first draw.
 */
#include <cmath>
#include <string>

#include "builtins1/TracedCalls.h"
#include "foundation/NumberText.h"
#include "player/NativeFixture.h"
#include "player/PropertyEntry.h"
#include "player/ValueStack.h"
#include "support/ScriptCases.h"

namespace {

// Math.PI from the script, pushed as an operand.
#define QVX_PUSH_PI "PushValues \"Math\"\nGetVariable\nPushValues \"PI\"\nGetMember\n"

// Results are compared as text with at most 15 significant digits, so asin(-0.5), which is -pi/6,
// is expected as -0.523598775598299. The two-operand macro takes its operands in call order: pow
// with 2 and 10 is 1024. The sources written out by hand push the first argument last and then the
// count: -1 1 2 before atan2 means atan2(1, -1) = 3pi/4, and times 4 over pi that is 3. Rounding
// is floor(a + 0.5): -2.5 gives floor(-2) = -2, and -2.6 gives floor(-2.1) = -3.
const TraceCase kMathCases[] = {
    {"RoundingIsFloorOfHalfMore",
     QVX_TRACE_MATH1("round", "-2.5") QVX_TRACE_MATH1("round", "2.5") QVX_TRACE_MATH1("round", "-2.6")
         QVX_TRACE_MATH1("round", "1.49") QVX_TRACE_MATH1("round", "\"7.5\"") QVX_TRACE_MATH1("round", "nan"),
     {"-2", "3", "-3", "1", "8", "NaN"}},
    // A missing second operand is NaN; no operand at all gives the identities.
    {"SmallerAndLarger",
     QVX_TRACE_MATH1("min", "3") QVX_TRACE_MATH1("max", "3") QVX_TRACE_MATH0("min") QVX_TRACE_MATH0("max")
         QVX_TRACE_MATH2("min", "1", "2") QVX_TRACE_MATH2("max", "1", "2") QVX_TRACE_MATH2("min", "\"10\"", "\"9\"")
             QVX_TRACE_MATH2("max", "nan", "1") QVX_TRACE_MATH2("min", "1", "\"x\""),
     {"NaN", "NaN", "Infinity", "-Infinity", "1", "2", "9", "NaN", "NaN"}},
    {"PowerRulesInOrder",
     QVX_TRACE_MATH2("pow", "2", "nan") QVX_TRACE_MATH2("pow", "nan", "0") QVX_TRACE_MATH2("pow", "2", "10")
         QVX_TRACE_MATH2("pow", "2", "-2") QVX_TRACE_MATH2("pow", "-2", "3") QVX_TRACE_MATH2("pow", "nan", "2")
             QVX_TRACE_MATH2("pow", "1", "inf") QVX_TRACE_MATH2("pow", "-1", "-inf")
                 QVX_TRACE_MATH2("pow", "2", "inf") QVX_TRACE_MATH2("pow", "0.5", "-inf")
                     QVX_TRACE_MATH2("pow", "0.5", "inf") QVX_TRACE_MATH2("pow", "-2", "-inf")
                         QVX_TRACE_MATH2("pow", "nan", "inf") QVX_TRACE_MATH2("pow", "-8", "0.5")
                             QVX_TRACE_MATH2("pow", "0", "0.5") QVX_TRACE_MATH2("pow", "0", "-0.5")
                                 QVX_TRACE_MATH2("pow", "0", "-1") QVX_TRACE_MATH2("pow", "inf", "-0.5"),
     {"NaN", "1", "1024", "0.25", "-8", "NaN", "NaN", "NaN", "Infinity", "Infinity", "0", "0", "NaN", "NaN", "0",
      "Infinity", "Infinity", "0"}},
    // An integral exponent of any size takes as many steps as it has bits.
    {"HugeIntegralExponents",
     QVX_TRACE_MATH2("pow", "1", "1e300") QVX_TRACE_MATH2("pow", "-1", "1e300") QVX_TRACE_MATH2("pow", "2", "1e300")
         QVX_TRACE_MATH2("pow", "2", "-1e300") QVX_TRACE_MATH2("pow", "-1", "2147483647"),
     {"1", "1", "Infinity", "0", "-1"}},
    {"ExponentialAndLogarithm",
     QVX_TRACE_MATH1("exp", "inf") QVX_TRACE_MATH1("exp", "-inf") QVX_TRACE_MATH1("exp", "0")
         QVX_TRACE_MATH1("log", "1") QVX_TRACE_MATH1("log", "0") QVX_TRACE_MATH1("log", "-1")
             QVX_TRACE_MATH1("sqrt", "2.25") QVX_TRACE_MATH1("sqrt", "-1"),
     {"Infinity", "0", "1", "0", "-Infinity", "NaN", "1.5", "NaN"}},
    {"RoundingToIntegers",
     QVX_TRACE_MATH1("floor", "-1.5") QVX_TRACE_MATH1("ceil", "-1.5") QVX_TRACE_MATH1("ceil", "1.2")
         QVX_TRACE_MATH1("floor", "1.8") QVX_TRACE_MATH1("abs", "-3") QVX_TRACE_MATH1("abs", "\"-inf\"")
             QVX_TRACE_MATH0("abs"),
     {"-2", "-1", "2", "1", "3", "NaN", "NaN"}},
    // The results compared with pi: 4 atan(1) = pi, and the quadrants of the two-operand
    // arc tangent (a is y).
    {"ArcTangentsByQuadrant",
     "PushValues 1 1 \"Math\"\nGetVariable\nPushValues \"atan\"\nCallMethod\nPushValues 4\nMultiply\n" QVX_PUSH_PI
     "Equals\nTrace\n"
     "PushValues -1 1 2 \"Math\"\nGetVariable\nPushValues \"atan2\"\nCallMethod\nPushValues 4\nMultiply\n" QVX_PUSH_PI
     "Divide\nTrace\n"
     "PushValues -1 -1 2 \"Math\"\nGetVariable\nPushValues \"atan2\"\nCallMethod\nPushValues 4\nMultiply\n" QVX_PUSH_PI
     "Divide\nTrace\n",
     {"true", "3", "-3"}},
    // The arc sine and cosine come from the arc tangent of the square root of 1 - a^2.
    {"ArcSineAndCosine",
     "PushValues 1 1 \"Math\"\nGetVariable\nPushValues \"asin\"\nCallMethod\nPushValues 2\nMultiply\n" QVX_PUSH_PI
     "Equals\nTrace\n"
     "PushValues -1 1 \"Math\"\nGetVariable\nPushValues \"acos\"\nCallMethod\n" QVX_PUSH_PI "Equals\nTrace\n"
     "PushValues 0 1 \"Math\"\nGetVariable\nPushValues \"acos\"\nCallMethod\nPushValues 2\nMultiply\n" QVX_PUSH_PI
     "Equals\nTrace\n" QVX_TRACE_MATH1("acos", "1") QVX_TRACE_MATH1("asin", "0") QVX_TRACE_MATH1("asin", "-0.5")
         QVX_TRACE_MATH1("asin", "2") QVX_TRACE_MATH1("acos", "-1.5"),
     {"true", "true", "true", "0", "0", "-0.523598775598299", "NaN", "NaN"}},
    {"SineCosineTangent",
     QVX_TRACE_MATH1("sin", "0") QVX_TRACE_MATH1("cos", "0") QVX_TRACE_MATH1("tan", "0") QVX_TRACE_MATH1("sin", "inf")
         QVX_TRACE_MATH1("cos", "0.5"),
     {"0", "1", "0", "NaN", "0.877582561890373"}},
    {"GlobalNumberTests",
     QVX_TRACE_GLOBAL1("isNaN", "\"abc\"") QVX_TRACE_GLOBAL1("isNaN", "\"12\"") QVX_TRACE_GLOBAL0("isNaN")
         QVX_TRACE_GLOBAL1("isFinite", "inf") QVX_TRACE_GLOBAL1("isFinite", "\"1e3\"")
             QVX_TRACE_GLOBAL1("isFinite", "nan") QVX_TRACE_GLOBAL1("isFinite", "-1.5"),
     {"true", "false", "true", "false", "true", "false", "true"}},
    // The constants cannot be changed or deleted; for-in lists no member.
    {"ConstantsStay",
     "PushValues \"Math\"\nGetVariable\nPushValues \"PI\" 3\nSetMember\n"
     "PushValues \"Math\"\nGetVariable\nPushValues \"PI\"\nDeleteMember\nTrace\n"
     "PushValues \"Math\"\nGetVariable\nPushValues \"PI\"\nGetMember\nTrace\n"
     "PushValues \"Math\"\nGetVariable\nEnumerateValue\nPushValues null\nEquals\nTrace\n",
     {"false", "3.14159265358979", "true"}},
};
QVX_SCRIPT_CASES(MathFunctions, kMathCases);

class MathObject : public NativeTest {
protected:
    ActionObject* Math() { return OwnObject(player.globals.GetGlobalObject(true), "Math"); }
};

TEST_F(MathObject, ConstantsAreTheNearestDoubles) {
    struct Constant {
        const char* name;
        double value;
    };
    const Constant constants[] = {
        {"E", M_E},       {"LN10", M_LN10}, {"LN2", M_LN2},         {"LOG10E", M_LOG10E},
        {"LOG2E", M_LOG2E}, {"PI", M_PI},     {"SQRT1_2", M_SQRT1_2}, {"SQRT2", M_SQRT2},
    };
    ActionObject* math = Math();
    ASSERT_NE(math, nullptr);
    for (const Constant& c : constants) {
        // Compared without a tolerance: a constant off by its last bit would still trace the same
        // 15 digits, but fails here.
        EXPECT_EQ(Own(math, c.name).GetNumber(), c.value) << c.name;
        // The mask keeps the low three attribute bits, so the check says nothing about higher
        // ones.
        EXPECT_EQ(AttributesOf(math, c.name) & 7u, uint32_t(kAttrDontEnum | kAttrDontDelete | kAttrReadOnly)) << c.name;
    }
}

TEST_F(MathObject, FunctionsAreHiddenAndTheGlobalTestsArePublished) {
    ActionObject* math = Math();
    ASSERT_NE(math, nullptr);
    for (const char* name : {"abs", "min", "max", "sin", "cos", "atan2", "tan", "exp", "log", "sqrt", "round", "random",
                             "floor", "ceil", "atan", "asin", "acos", "pow"}) {
        ActionObject* function = OwnObject(math, name);
        ASSERT_NE(function, nullptr) << name;
        EXPECT_TRUE(function->IsFunction()) << name;
        // DontEnum alone, in contrast to the constants: neither the read-only nor the no-delete
        // bit may be set on a function.
        EXPECT_EQ(AttributesOf(math, name) & 7u, uint32_t(kAttrDontEnum)) << name;
    }
    ValueStack names(&player.collector, &player.outOfMemory);
    math->Enumerate(names);
    // Enumerate pushes the names a for-in loop would visit, so a single member without DontEnum
    // would raise the count above 0.
    EXPECT_EQ(names.Count(), 0u);
    ActionObject* global = player.globals.GetGlobalObject(true);
    for (const char* name : {"escape", "unescape", "parseInt", "parseFloat", "isNaN", "isFinite"})
        EXPECT_NE(OwnObject(global, name), nullptr) << name;
}

// Math.random and the random action step the one generator, which is seeded from the
// clock on first use. The expected values follow the generator's definition: a Galois
// shift register, then the integer hash of seed x 71.
class SharedRandom : public ScriptCaseTest {
protected:
    // Cleared on both sides of a test: before it, so that the first draw seeds from this test's
    // clock, and after it, so that later tests do not continue this sequence.
    SharedRandom() { *MoviePlayer::RandomGenerator() = RandomState{}; }
    ~SharedRandom() override { *MoviePlayer::RandomGenerator() = RandomState{}; }

    // The model's own state; 0 means not yet seeded, so a test that clears the generator has to
    // set this back to 0 as well.
    uint32_t seed = 0;
    // Steps the model once and returns the 31-bit value the script should see. Each call changes
    // the state, so calls have to follow the order of the script's draws.
    int32_t Next() {
        if (!seed) seed = clock.Milliseconds() & 0x7FFFFFFF;
        // Starting from clock 1000 the state runs 500, 250, 125 and then, 125 being odd, 62 ^
        // 0x48000000. A nonzero 31-bit state stays nonzero and within 31 bits, so the clock is not
        // read again in mid-sequence.
        seed = (seed & 1) ? (seed >> 1) ^ 0x48000000u : seed >> 1;
        // The product is unsigned and may wrap. Masking the sign bit leaves 0 to 2^31 - 1, which
        // divided by 2^31 lies in [0, 1).
        return HashInt32(int32_t(seed * 71u)) & 0x7FFFFFFF;
    }
};

// Math.random() x 2^31 is the generator's value itself.
#define QVX_TRACE_RANDOM_STEP                                                         \
    "PushValues 0 \"Math\"\nGetVariable\nPushValues \"random\"\nCallMethod\n" \
    "PushValues 2147483648.0\nMultiply\nTrace\n"

TEST_F(SharedRandom, MathRandomAndTheRandomActionShareTheClockSeededState) {
    for (uint32_t start : {1000u, 0x7FFFFFF0u, 123457u}) {
        // The clock is set before anything draws, since the first draw reads it. The start values
        // cover an even one, an odd one and one close to the top of the 31-bit range.
        clock.Set(start);
        *MoviePlayer::RandomGenerator() = RandomState{};
        seed = 0;
        player.traces.clear();
        std::vector<std::string> expected;
        expected.push_back(std::to_string(Next()));
        // The random action with operand 1000 takes one step of the same generator and reduces it
        // modulo 1000. Placed second, it shows that the draws after it continue from the state it
        // left.
        expected.push_back(std::to_string(Next() % 1000));
        expected.push_back(std::to_string(Next()));
        expected.push_back(std::to_string(Next()));
        EXPECT_EQ(Run(QVX_TRACE_RANDOM_STEP "PushValues 1000\nRandom\nTrace\n" QVX_TRACE_RANDOM_STEP
                          QVX_TRACE_RANDOM_STEP),
                  expected)
            << "clock " << start;
    }
}

TEST_F(SharedRandom, ValuesLieInTheUnitInterval) {
    player.traces.clear();
    std::string source;
    for (int i = 0; i < 50; ++i) {
        // Traces r < 0 || !(r < 1), so "true" marks a value outside [0, 1). The register keeps one
        // draw for both comparisons; a second call to random would test a different number.
        source += "PushValues 0 \"Math\"\nGetVariable\nPushValues \"random\"\nCallMethod\nStoreRegister r1\n"
                  "PushValues 0\nLess\nPushValues r1 1\nLess\nLogicalNot\nLogicalOr\nTrace\n";
    }
    std::vector<std::string> traces = Run(source);
    // Without the count, a script that traced nothing would pass the loop below unnoticed.
    ASSERT_EQ(traces.size(), 50u);
    for (const std::string& t : traces) EXPECT_EQ(t, "false");
}

}  // namespace
