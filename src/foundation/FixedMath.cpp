/*
 * Does division, sine, cosine and arc tangent on fixed-point integers. Sine and cosine bring the
 * angle to 20 fraction bits within one turn, fold it into the first quadrant and interpolate in a
 * table that is built once, on first use, under a once flag. Arc tangent takes a ratio from the
 * division, evaluates a polynomial on 0..1 and restores the sign and quadrant afterwards.
 */
#include "foundation/FixedMath.h"

#include <cmath>
#include <mutex>

int32_t FixedDivBits(int32_t a, int32_t b, int bits) {
    bool negative = (a < 0) != (b < 0);
    if (b == 0) {
        // Division by zero saturates by the sign of the dividend.
        return a < 0 ? int32_t(0x80000000u) : 0x7FFFFFFF;
    }
    // Magnitudes are widened before negation, so the smallest int32 has a valid one, and a shift
    // of up to 31 bits still fits in 64.
    uint64_t n = uint64_t(a < 0 ? -int64_t(a) : int64_t(a)) << bits;
    uint64_t d = uint64_t(b < 0 ? -int64_t(b) : int64_t(b));
    // Adding half the divisor rounds to nearest: -1 / 2 with 0 bits gives (1 + 1) / 2 = 1, then
    // -1.
    uint64_t q = (n + d / 2) / d;
    if (negative) {
        if (q > 0x80000000ull) return int32_t(0x80000000u);
        return int32_t(-int64_t(q));
    }
    if (q > 0x7FFFFFFFull) return 0x7FFFFFFF;
    return int32_t(q);
}

namespace {

uint32_t gSineTable[513];
std::once_flag gSineOnce;

// Entries lie a quarter degree apart, so index 120 is 30 degrees and 360 is 90. The scale is 2^31.
void BuildSineTable() {
    for (int i = 0; i < 512; i++) {
        long double v = std::ldexp(std::sin((long double)i * 3.14159265358979323846264338327950288L / 720.0L), 31);
        long double r = std::nearbyint(v);
        // Exact values (sin 30 degrees is 1/2) must not fall one below through rounding.
        if (std::fabs(v - r) < 1e-4L) v = r;
        gSineTable[i] = uint32_t(std::floor(v));
    }
    gSineTable[360] = 0x80000000u;
    gSineTable[512] = 0;
}

// Turns an angle with `bits` fraction bits into 20 fraction bits, reduced to 0..360.
int32_t ReduceAngle(int32_t angle, int bits) {
    int64_t a = angle;
    if (bits < 20) a <<= (20 - bits);
    else a >>= (bits - 20);
    a %= kAngle360;
    // The remainder keeps the sign of the angle, so -90 degrees needs a full turn added to become
    // 270.
    if (a < 0) a += kAngle360;
    return int32_t(a);
}

// Folds by symmetry: 210 degrees becomes 30 with the sign flipped, and 150 is mirrored to 30.
int32_t SinOfReduced(int32_t a, int resultBits) {
    bool negative = false;
    if (a >= kAngle180) {
        negative = true;
        a -= kAngle180;
    }
    if (a > kAngle90) a = kAngle180 - a;
    int32_t v = SinQuadrant(a, 20, resultBits);
    return negative ? -v : v;
}

// A constant with 20 fraction bits rounded to `bits` fraction bits.
int32_t AngleConstant(int32_t c20, int bits) {
    if (bits >= 20) return int32_t(int64_t(c20) << (bits - 20));
    return int32_t((int64_t(c20) + (int64_t(1) << (19 - bits))) >> (20 - bits));
}

constexpr int32_t kAtanKnots[10] = {0, 3355, 16777, 33554, 335544, 3355443, 10066329, 16777216, 23488102, 30198988};
constexpr int32_t kAtanCoefficients[10] = {0,          1922527331, -384492,    -640841711, 4459892,
                                           381432251,  -104783335, -174281885, 172290461,  -51671014};
constexpr int32_t kAtanStart = -30088283;

// The arc-tangent polynomial of x (ratioBits fraction bits, 0..1) in degrees.
int32_t AtanPolynomial(int32_t x, int ratioBits, int resultBits) {
    int64_t x25 = ratioBits <= 25 ? int64_t(x) << (25 - ratioBits) : int64_t(x) >> (ratioBits - 25);
    int64_t d = kAtanStart;
    // Runs from the last knot to the first, multiplying by the distance to the knot and adding its
    // coefficient, so the two tables must stay paired. The first pair is zero, which makes the
    // result for x = 0 exactly 0.
    for (int j = 9; j >= 0; j--) {
        int64_t p = d * (x25 - kAtanKnots[j]);
        d = (p >> 25) + ((p >> 24) & 1) + kAtanCoefficients[j];
    }
    if (resultBits < 25) return int32_t((d + (int64_t(1) << (24 - resultBits))) >> (25 - resultBits));
    return int32_t(d << (resultBits - 25));
}

}  // namespace

const uint32_t* SineTable() {
    std::call_once(gSineOnce, BuildSineTable);
    return gSineTable;
}

// Keeping two fraction bits of the angle gives the table index; the bits below interpolate towards
// the next entry. 30 degrees hits index 120 exactly, 2^30, and with 16 result bits gives 32768.
// angleBits must be at least 2 and resultBits at most 30.
int32_t SinQuadrant(int32_t x, int angleBits, int resultBits) {
    const uint32_t* t = SineTable();
    int shift = angleBits - 2;
    int i = (x >> shift) & 511;
    int64_t f = t[i], g = t[i + 1];
    int64_t value = f + (((g - f) * (int64_t(x) - (int64_t(i) << shift))) >> shift);
    return int32_t((value + (int64_t(1) << (30 - resultBits))) >> (31 - resultBits));
}

int32_t FixedSin(int32_t angle, int angleBits, int resultBits) {
    return SinOfReduced(ReduceAngle(angle, angleBits), resultBits);
}

int32_t FixedCos(int32_t angle, int angleBits, int resultBits) {
    // The cosine is the sine a quarter turn ahead, and the sum may need one turn taken off again.
    int32_t a = ReduceAngle(angle, angleBits) + kAngle90;
    if (a >= kAngle360) a -= kAngle360;
    return SinOfReduced(a, resultBits);
}

int32_t FixedAtan(int32_t ratio, int ratioBits, int resultBits) {
    // The smallest int32 cannot be negated, so it takes the largest magnitude instead.
    uint32_t e = ratio == int32_t(0x80000000u) ? 0x7FFFFFFFu : uint32_t(ratio < 0 ? -ratio : ratio);
    int64_t one = int64_t(1) << ratioBits;
    int32_t r;
    // Above 1 the polynomial does not apply, so the angle is 90 degrees minus the arc tangent of
    // the inverse.
    if (int64_t(e) > one) {
        r = AngleConstant(kAngle90, resultBits) -
            AtanPolynomial(FixedDivBits(int32_t(one), int32_t(e), ratioBits), ratioBits, resultBits);
    } else {
        r = AtanPolynomial(int32_t(e), ratioBits, resultBits);
    }
    return ratio < 0 ? -r : r;
}

int32_t FixedAtan2(int32_t y, int32_t x, int ratioBits, int resultBits) {
    int32_t c90 = AngleConstant(kAngle90, resultBits);
    if (x == 0) return y >= 0 ? c90 : -c90;
    int32_t r = FixedAtan(FixedDivBits(y, x, ratioBits), ratioBits, resultBits);
    // The ratio loses which half-plane the point is in. For y = 1, x = -1 it gives -45, and adding
    // 180 makes 135; for y = -1 it gives 45, and subtracting makes -135.
    if (x < 0) {
        int32_t c180 = AngleConstant(kAngle180, resultBits);
        r = y >= 0 ? r + c180 : r - c180;
    }
    return r;
}
