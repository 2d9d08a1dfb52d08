#pragma once
// The colour matrix's integer form and alpha-only scaling in SSE2, eight pixels a step;
// the same bytes as the plain loops of FilterColorMatrix.cpp.

#include <cstdint>

class ColorMatrixFilter;

// Whether every channel's sum of the integer form stays within 16 signed bits, so that
// the SSE2 form may sum in 16-bit lanes.
bool IntegerSumsFitSixteenBits(const ColorMatrixFilter& filter);
// The integer form over `count` pixels: `plain` holds them un-premultiplied, `pixels`
// as read (0 gives `clearPixel`) and receives the results. Answers how many it did, a
// multiple of eight; the caller does the rest.
int32_t ColorMatrixRunSse2(const ColorMatrixFilter& filter, const uint32_t* plain, uint32_t* pixels, int32_t count,
                           uint32_t clearPixel, bool premultiplied);
// Every channel (c x k) >> 8, k at most 256; answers how many pixels it did.
int32_t AlphaScaleRunSse2(uint32_t* pixels, int32_t count, uint32_t k);
