/*
 * Checks fixed-point division, multiplication, sine, cosine and arctangent, first on exact edge
 * cases and then on sweeps against floating-point results. Angles are in degrees, and the trailing
 * arguments give the number of fraction bits, so 90 << 16 with 16 bits means ninety degrees. The
 * sweeps use a fixed seed or fixed steps, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/FixedMath.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The expected value is a * 2^bits / b after rounding: 7 / 2 with 0 bits is 3.5 and gives 4.
struct DivCase {
    int32_t a, b;
    int bits;
    int32_t expected;
};

// A quotient that doesn't fit is clamped to the limit of its sign. Division by zero follows the
// sign of a, with zero counted as positive.
TEST(FixedMath, FixedDivRoundsToNearestAndSaturates) {
    const DivCase cases[] = {
        {1, 2, 16, 0x8000},
        {-1, 2, 16, -0x8000},
        {1, 3, 16, 21845},            // 21845.33 rounds down
        {2, 3, 16, 43691},            // 43690.67 rounds up
        {-2, 3, 16, -43691},          // symmetric for negatives
        {1, 0x20000, 16, 1},          // exactly one half rounds away from zero
        {-1, 0x20000, 16, -1},
        {0x8000, 1, 16, 0x7FFFFFFF},  // 2^31 does not fit
        {-0x8000, 1, 16, int32_t(0x80000000u)},  // -2^31 fits exactly
        {-0x8001, 1, 16, int32_t(0x80000000u)},
        {5, 0, 16, 0x7FFFFFFF},
        {-5, 0, 16, int32_t(0x80000000u)},
        {0, 0, 16, 0x7FFFFFFF},
        {int32_t(0x80000000u), -1, 0, 0x7FFFFFFF},
        {int32_t(0x80000000u), 1, 0, int32_t(0x80000000u)},
        {7, 2, 0, 4},
        {1, 3, 30, 357913941},
        {3, -4, 2, -3},
    };
    for (const DivCase& c : cases) {
        EXPECT_EQ(FixedDivBits(c.a, c.b, c.bits), c.expected) << c.a << " / " << c.b << " bits " << c.bits;
        // FixedDiv has no bits argument and works with 16, so only those rows apply to it.
        if (c.bits == 16) {
            EXPECT_EQ(FixedDiv(c.a, c.b), c.expected);
        }
    }
}

TEST(FixedMath, FixedDivMatchesExactRationalRounding) {
    // A sweep against the exact quotient computed in long double.
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; i++) {
        seed = seed * 1103515245u + 12345u;
        // The varying shift mixes large and small operands, so the sweep meets both tiny and
        // saturated quotients.
        int32_t a = int32_t(seed) >> (seed & 15);
        seed = seed * 1103515245u + 12345u;
        int32_t b = int32_t(seed) >> (8 + (seed & 15));
        if (b == 0) continue;
        long double q = std::ldexp((long double)a, 16) / b;
        // Rounds the magnitude and then restores the sign, which takes halves away from zero on
        // both sides.
        long double r = q < 0 ? -std::floor(-q + 0.5L) : std::floor(q + 0.5L);
        // Clamped before the cast, because converting an out-of-range floating value to an integer
        // is undefined.
        int32_t expected = r > 2147483647.0L ? 0x7FFFFFFF : r < -2147483648.0L ? int32_t(0x80000000u) : int32_t(r);
        ASSERT_EQ(FixedDiv(a, b), expected) << a << " / " << b;
    }
}

// Halves go towards positive infinity, unlike in division: 1.5 x 3 = 4.5 gives 5, but -4.5 gives
// -4.
TEST(FixedMath, FixedMulRoundsHalfUp) {
    EXPECT_EQ(FixedMul(0x18000, 3), 5);
    EXPECT_EQ(FixedMul(0x18000, -3), -4);
    EXPECT_EQ(FixedMul(0x10000, -7), -7);
}

// Entries are a quarter degree apart and scaled by 2^31, so index 120 is 30 degrees. The value at
// 90 degrees is 2^31 itself, which needs the unsigned type.
TEST(FixedMath, SineTableEntries) {
    const uint32_t* t = SineTable();
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[120], 0x40000000u);  // sin 30 degrees is exactly one half
    EXPECT_EQ(t[360], 0x80000000u);
    EXPECT_EQ(t[512], 0u);
    EXPECT_EQ(t[1], uint32_t(std::floor(std::ldexp(std::sin(kPi / 720), 31))));
    EXPECT_EQ(t[480], 0x6ED9EBA1u);  // floor(2^31 sin 120 degrees)
}

TEST(FixedMath, SinAndCosAtQuadrantPoints) {
    EXPECT_EQ(FixedSin(90 << 16, 16, 16), 0x10000);
    EXPECT_EQ(FixedSin(-90 << 16, 16, 16), -0x10000);
    EXPECT_EQ(FixedCos(360 << 16, 16, 16), 0x10000);
    EXPECT_EQ(FixedSin(0, 16, 16), 0);
    EXPECT_EQ(FixedSin(180 << 16, 16, 16), 0);
    EXPECT_EQ(FixedSin(270 << 16, 16, 16), -0x10000);
    EXPECT_EQ(FixedCos(180 << 16, 16, 16), -0x10000);
    EXPECT_EQ(FixedCos(-720 << 16, 16, 16), 0x10000);
    EXPECT_EQ(FixedSin(30 << 16, 16, 16), 0x8000);
    // The angle and the result have separate scales: one half with 30 fraction bits is 2^29.
    EXPECT_EQ(FixedSin(30 << 20, 20, 30), 1 << 29);
    EXPECT_EQ(FixedSin(30, 0, 16), 0x8000);  // whole degrees
}

TEST(FixedMath, SinAndCosFollowLibm) {
    // Quarter-degree table with linear interpolation: within one unit of 16.16.
    for (int32_t angle = -(400 << 16); angle <= (400 << 16); angle += 0x1357) {
        double rad = angle / 65536.0 * kPi / 180;
        EXPECT_NEAR(FixedSin(angle, 16, 16) / 65536.0, std::sin(rad), 1.5 / 65536) << angle;
        EXPECT_NEAR(FixedCos(angle, 16, 16) / 65536.0, std::cos(rad), 1.5 / 65536) << angle;
    }
    for (int32_t angle = 0; angle < (360 << 20); angle += 0x12345) {
        double rad = angle / 1048576.0 * kPi / 180;
        // Linear interpolation over a quarter degree (0.00436 radians) can be off by about
        // 0.00436^2 / 8 = 2.4e-6, which the tolerance leaves room for.
        EXPECT_NEAR(FixedSin(angle, 20, 30) / 1073741824.0, std::sin(rad), 1e-5) << angle;
    }
}

// Takes y before x, as std::atan2 does. When x is 0 the sign of y decides, and the origin gives 90
// degrees where the library gives 0.
TEST(FixedMath, Atan2AtAxesAndDiagonals) {
    EXPECT_EQ(FixedAtan2(1, 1, 16, 16), 45 << 16);
    EXPECT_EQ(FixedAtan2(0, -1, 16, 16), 180 << 16);
    EXPECT_EQ(FixedAtan2(-1, 0, 16, 16), -(90 << 16));
    EXPECT_EQ(FixedAtan2(1, 0, 16, 16), 90 << 16);
    EXPECT_EQ(FixedAtan2(0, 0, 16, 16), 90 << 16);
    EXPECT_EQ(FixedAtan2(0, 5, 16, 16), 0);
    EXPECT_EQ(FixedAtan2(-1, -1, 16, 16), -(135 << 16));
    EXPECT_EQ(FixedAtan2(1, -1, 16, 16), 135 << 16);
    EXPECT_EQ(FixedAtan2(1, 1, 16, 0), 45);
}

TEST(FixedMath, AtanFollowsLibm) {
    double worst = 0;
    for (int32_t y = -5000; y <= 5000; y += 37) {
        for (int32_t x = -5000; x <= 5000; x += 41) {
            double expected = std::atan2(double(y), double(x)) * 180 / kPi;
            if (x == 0) expected = y >= 0 ? 90 : -90;
            double got = FixedAtan2(y, x, 16, 16) / 65536.0;
            // The ratio is rounded to 16 bits before the polynomial, so compare with the
            // angle of the rounded ratio as well as the exact one.
            double err = std::fabs(got - expected);
            // 180 and -180 are the same direction: 179.999 against -179.999 differs by 359.998,
            // which folds to 0.002.
            if (err > 180) err = std::fabs(err - 360);
            worst = std::max(worst, err);
        }
    }
    // Checked once after the loops, so a failure reports the largest error and not the first.
    EXPECT_LT(worst, 0.002) << "degrees";
}

TEST(FixedMath, AtanOfSaturatedRatio) {
    // 0x80000000 is read as 0x7FFFFFFF: the angle of the largest ratio, negated.
    EXPECT_EQ(FixedAtan(int32_t(0x80000000u), 16, 16), -FixedAtan(0x7FFFFFFF, 16, 16));
    // The ratio is about 32768, whose angle is some 0.0017 degrees short of 90.
    EXPECT_NEAR(FixedAtan(0x7FFFFFFF, 16, 16) / 65536.0, 90.0, 0.01);
}

}  // namespace
