#pragma once
// The convolution's three ways to a pixel, which give the same bytes: single-precision
// sums (any kernel), exact integer sums (kernels of whole numbers, whose single-precision
// sums are exact too) and their SSE2 form for 3 x 3 kernels. FilterConvolution.cpp picks.

#include <cstdint>
#include <vector>

#include "foundation/Rect.h"
#include "render/FilterSurface.h"

namespace convolution {

// Adding and taking away 2^23 leaves a float in 0..2^23 rounded to the nearest whole
// number, ties to even, as nearbyintf does under the default rounding mode.
constexpr float kRoundingBias = 8388608.0f;
// Integer sums stay below this in magnitude, so that a float holds every partial sum.
constexpr int32_t kExactSumLimit = 1 << 24;
constexpr int32_t kMaxChannel = 255;

// The rounding of the sums: nearest in single precision, within 0..255.
inline int32_t ChannelOf(float sum, float m, float b) {
    const float v = sum * m + b;
    if (!(v > 0)) return 0;
    if (v >= kMaxChannel) return kMaxChannel;
    return int32_t((v + kRoundingBias) - kRoundingBias);  // not folded: IEEE arithmetic
}

// One kernel tap that is not 0: its offset from the centre and its weight.
struct Tap {
    int32_t dx, dy;
    float c;
};
struct IntegerTap {
    int32_t dx, dy;
    int32_t c;
};

// Everything a pass over the area reads. `input` is the whole source, un-premultiplied;
// destination pixel (x, y) takes its kernel around input pixel (x + dx, y + dy).
struct Job {
    const FilterImage* input;
    int32_t dx, dy;
    int32_t columns, rows;
    const float* coefficients;  // columns x rows, row by row
    std::vector<Tap> taps;      // the ones not 0, in kernel order
    float m, b;                 // 1 / divisor, bias - 0.499
    bool premultiplied;         // the destination's pixels
    bool preserveAlpha;
    bool clamp;
    uint32_t defaultColor;

    // The input pixel at a position that may lie outside: clamped in, or the default colour.
    uint32_t PixelAt(int32_t x, int32_t y) const;
    // Whether every tap of the kernel around input (x0, y0) lies inside the input.
    bool KernelInside(int32_t x0, int32_t y0) const;
    // The part of `area` (destination pixels) whose kernels lie inside the input.
    Rect InnerArea(const Rect& area) const;
};

// A pixel from channels: premultiplied for a surface with alpha, else opaque.
uint32_t StoreChannels(int32_t a, int32_t r, int32_t g, int32_t b, bool premultiplied);

// One destination pixel from the kernel around input (x0, y0), its sums in the type of
// the taps' weights.
template <typename TapType>
uint32_t ConvolvePixel(const Job& job, const std::vector<TapType>& taps, int32_t x0, int32_t y0) {
    using Sum = decltype(TapType::c);
    Sum sa = 0, sr = 0, sg = 0, sb = 0;
    // Inside the source every tap is a plain read, in the same order as at the edges.
    const bool inside = job.KernelInside(x0, y0);
    for (const TapType& t : taps) {
        const uint32_t p = inside ? job.input->At(x0 + t.dx, y0 + t.dy) : job.PixelAt(x0 + t.dx, y0 + t.dy);
        sa += t.c * Sum(p >> 24);
        sr += t.c * Sum(p >> 16 & 0xFF);
        sg += t.c * Sum(p >> 8 & 0xFF);
        sb += t.c * Sum(p & 0xFF);
    }
    const int32_t alpha = job.preserveAlpha ? int32_t(job.PixelAt(x0, y0) >> 24) : ChannelOf(float(sa), job.m, job.b);
    return StoreChannels(alpha, ChannelOf(float(sr), job.m, job.b), ChannelOf(float(sg), job.m, job.b),
                         ChannelOf(float(sb), job.m, job.b), job.premultiplied);
}

// The part `part` of the area into `out` (the area's size), pixel by pixel.
template <typename TapType>
void ConvolveRect(const Job& job, const std::vector<TapType>& taps, const Rect& area, const Rect& part,
                  FilterImage* out) {
    for (int32_t y = part.ymin; y < part.ymax; y++) {
        uint32_t* row = out->Row(y - area.ymin);
        for (int32_t x = part.xmin; x < part.xmax; x++)
            row[x - area.xmin] = ConvolvePixel(job, taps, x + job.dx, y + job.dy);
    }
}

// Whether every tap is a whole number and the sums stay exact (integer and float alike).
bool HasIntegerTaps(const Job& job);

// The area into `out` (its size), each way. The integer ways need HasIntegerTaps.
void ConvolveFloat(const Job& job, const Rect& area, FilterImage* out);
void ConvolveInteger(const Job& job, const Rect& area, FilterImage* out);
// The SSE2 form of the integer way for a 3 x 3 kernel over `inner` (within the area and
// its InnerArea); false when the kernel does not suit it (then nothing is written).
bool ConvolveInteger3x3Sse2(const Job& job, const Rect& area, const Rect& inner, FilterImage* out);

}  // namespace convolution
