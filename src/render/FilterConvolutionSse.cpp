// The integer convolution of a 3 x 3 kernel in SSE2, two pixels a step: each kernel row
// pairs neighbouring pixels channel by channel so that one multiply-add takes two taps
// (exact 32-bit sums), and the rounding is the single-precision one of ChannelOf, lane
// by lane: the same bytes as the plain forms.
#include <emmintrin.h>

#include <cstdlib>

#include "render/FilterConvolutionPaths.h"

namespace convolution {

namespace {

constexpr int32_t kSide = 3;
constexpr int32_t kMaxCoefficient = 32767;  // a signed 16-bit factor

inline __m128i Zero() { return _mm_setzero_si128(); }

// ChannelOf on four sums: v = s x m + b; 0 unless v > 0 (NaN too), 255 from 255 up,
// else rounded to nearest, ties to even (the conversion's default rounding).
inline __m128i Channels(__m128i sums, __m128 m, __m128 b) {
    __m128 v = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(sums), m), b);
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(float(kMaxChannel)));
    return _mm_cvtps_epi32(v);
}

// Each pixel's alpha (lane 3 of its four) in all four of its 16-bit lanes.
inline __m128i SpreadAlpha(__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }

// StoreChannels on two pixels of 16-bit channels (blue, green, red, alpha) whose alpha
// lanes hold the alpha to use.
inline __m128i Store(__m128i channels, bool premultiplied) {
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i opaque = _mm_or_si128(_mm_andnot_si128(alphaLanes, channels), _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0));
    if (!premultiplied) return opaque;
    // ScaleArgb: t = c x a + 127, (t / 256 + t + 1) >> 8, all within 16 bits; alpha 255 keeps the pixel.
    const __m128i a = SpreadAlpha(channels);
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(opaque, a), _mm_set1_epi16(127));
    const __m128i scaled = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(1)), 8);
    const __m128i full = _mm_cmpeq_epi16(a, _mm_set1_epi16(255));
    return _mm_or_si128(_mm_and_si128(full, opaque), _mm_andnot_si128(full, scaled));
}

struct RowFactors {
    __m128i firstPair;  // (c0, c1) in each 32-bit lane
    __m128i thirdLow;   // (c2, 0)
    __m128i thirdHigh;  // (0, c2)
};

RowFactors FactorsOf(const int32_t c[kSide]) {
    RowFactors f;
    f.firstPair = _mm_set1_epi32(int32_t(uint32_t(c[1]) << 16 | (uint32_t(c[0]) & 0xFFFF)));
    f.thirdLow = _mm_set1_epi32(int32_t(uint32_t(c[2]) & 0xFFFF));
    f.thirdHigh = _mm_set1_epi32(int32_t(uint32_t(c[2]) << 16));
    return f;
}

// One kernel row's share of the sums of pixels x and x + 1; `p` points at pixel x - 1.
inline void AddRow(const uint8_t* p, const RowFactors& f, __m128i* first, __m128i* second) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));  // x - 1 .. x + 2
    const __m128i w = _mm_srli_si128(v, 4);                                     // x .. x + 2, 0
    const __m128i low = _mm_unpacklo_epi8(v, w), high = _mm_unpackhi_epi8(v, w);
    const __m128i p01 = _mm_unpacklo_epi8(low, Zero());   // (x - 1, x) channel by channel
    const __m128i p12 = _mm_unpackhi_epi8(low, Zero());   // (x, x + 1)
    const __m128i p23 = _mm_unpacklo_epi8(high, Zero());  // (x + 1, x + 2)
    *first = _mm_add_epi32(*first, _mm_add_epi32(_mm_madd_epi16(p01, f.firstPair), _mm_madd_epi16(p23, f.thirdLow)));
    *second =
        _mm_add_epi32(*second, _mm_add_epi32(_mm_madd_epi16(p12, f.firstPair), _mm_madd_epi16(p23, f.thirdHigh)));
}

struct Kernel3x3 {
    RowFactors factors[kSide];
    __m128 m, b;
    bool preserveAlpha, premultiplied;
};

// Pixels x0 and x0 + 1 of the input rows y0 - 1 .. y0 + 1, both inner, stored at `to`.
inline void PairAt(const Kernel3x3& k, const uint8_t* const rows[kSide], int32_t x0, uint32_t* to) {
    __m128i first = Zero(), second = Zero();
    for (int32_t j = 0; j < kSide; j++) AddRow(rows[j] + 4 * (x0 - 1), k.factors[j], &first, &second);
    __m128i channels = _mm_packs_epi32(Channels(first, k.m, k.b), Channels(second, k.m, k.b));
    if (k.preserveAlpha) {
        const __m128i centre =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[1] + 4 * x0)), Zero());
        const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
        channels = _mm_or_si128(_mm_andnot_si128(alphaLanes, channels), _mm_and_si128(alphaLanes, centre));
    }
    const __m128i pixels = Store(channels, k.premultiplied);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(pixels, pixels));
}

}  // namespace

bool ConvolveInteger3x3Sse2(const Job& job, const Rect& area, const Rect& inner, FilterImage* out) {
    using filterpixels::Width;
    if (job.columns != kSide || job.rows != kSide) return false;
    // Pairs of pixels: a single inner column has none.
    if (!filterpixels::IsEmpty(inner) && Width(inner) < 2) return false;
    int32_t c[kSide][kSide];
    for (int32_t i = 0; i < kSide * kSide; i++) {
        const float v = job.coefficients[i];
        if (!(v >= -kMaxCoefficient && v <= kMaxCoefficient) || float(int32_t(v)) != v) return false;
        c[i / kSide][i % kSide] = int32_t(v);
    }
    if (filterpixels::IsEmpty(inner)) return true;
    const Kernel3x3 k{{FactorsOf(c[0]), FactorsOf(c[1]), FactorsOf(c[2])},
                      _mm_set1_ps(job.m),
                      _mm_set1_ps(job.b),
                      job.preserveAlpha,
                      job.premultiplied};
    for (int32_t y = inner.ymin; y < inner.ymax; y++) {
        const int32_t y0 = y + job.dy;
        const uint8_t* rows[kSide];
        for (int32_t j = 0; j < kSide; j++) rows[j] = reinterpret_cast<const uint8_t*>(job.input->Row(y0 - 1 + j));
        uint32_t* to = out->Row(y - area.ymin) - area.xmin;
        int32_t x = inner.xmin;
        for (; x + 2 <= inner.xmax; x += 2) PairAt(k, rows, x + job.dx, to + x);
        // An odd last pixel: the pair ending at it, whose first pixel comes out alike again.
        if (x < inner.xmax) PairAt(k, rows, x - 1 + job.dx, to + x - 1);
    }
    return true;
}

}  // namespace convolution
