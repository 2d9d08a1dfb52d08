/*
 * Runs TruncateDoubleToInt64 over one table of inputs, comparing exactly: fractions are dropped
 * toward zero, and infinities, NaN and values too large for 64 bits come back as INT64_MIN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/TruncateDouble.h"

TEST(TruncateDouble, TowardZeroAndIndefiniteOutsideTheRange) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in;
        int64_t out;
    } cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {2.9, 2},
        {-2.9, -2},
        {4294967296.5, 4294967296LL},
        {-9007199254740993.0, -9007199254740992LL},
        {9223372036854774784.0, 9223372036854774784LL},  // the largest double below 2^63
        {9223372036854775808.0, INT64_MIN},              // 2^63
        {-9223372036854775808.0, INT64_MIN},             // -2^63 itself is in range
        {1e300, INT64_MIN},
        {inf, INT64_MIN},
        {-inf, INT64_MIN},
        {std::nan(""), INT64_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(TruncateDoubleToInt64(c.in), c.out) << c.in;
    // The display code keeps the low 32 bits.
    EXPECT_EQ(int32_t(uint32_t(TruncateDoubleToInt64(4294967301.7))), 5);
}
