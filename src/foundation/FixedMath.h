#pragma once
// Fixed-point division and trigonometry in integers.
//
// Angles are degrees in fixed point with a caller-chosen number of fraction bits;
// internally they carry 20 fraction bits (360 degrees = 0x16800000).

#include <cstdint>

constexpr int32_t kFixedOne = 0x10000;

constexpr int32_t kAngle360 = 0x16800000;  // 20 fraction bits
constexpr int32_t kAngle270 = 0x10E00000;
constexpr int32_t kAngle180 = 0xB400000;
constexpr int32_t kAngle90 = 0x5A00000;

// a / b with `bits` fraction bits (0..31), rounded to nearest (halves away from zero);
// 0x7FFFFFFF or 0x80000000 (by the sign of the quotient) when it does not fit or b is 0.
int32_t FixedDivBits(int32_t a, int32_t b, int bits);

// a / b in 16.16, rounded and saturating like FixedDivBits.
inline int32_t FixedDiv(int32_t a, int32_t b) { return FixedDivBits(a, b, 16); }

// The product of two 16.16 values, rounded half up (bit 15 of the 64-bit product).
inline int32_t FixedMul(int32_t a, int32_t b) {
    int64_t p = int64_t(a) * b;
    return int32_t((p >> 16) + ((p >> 15) & 1));
}

// The sine table: T[i] = floor(2^31 sin(i/4 degrees)), i = 0..511, T[512] = 0.
const uint32_t* SineTable();

// Sine of a first-quadrant angle x (angleBits fraction bits), result with resultBits.
int32_t SinQuadrant(int32_t x, int angleBits, int resultBits);

int32_t FixedSin(int32_t angle, int angleBits, int resultBits);
int32_t FixedCos(int32_t angle, int angleBits, int resultBits);

// Arc tangent of a ratio (ratioBits fraction bits) in degrees with resultBits.
int32_t FixedAtan(int32_t ratio, int ratioBits, int resultBits);

// Arc tangent of y / x over the whole circle, -180..180 degrees.
int32_t FixedAtan2(int32_t y, int32_t x, int ratioBits, int resultBits);
