// The colour matrix's integer form in SSE2: eight pixels a step with one 16-bit lane per
// pixel and channel. Each term is the high half of (value x 128) x factor, as the plain
// form's >> 16 of the 32-bit product; the sums are exact because the filter's factors
// keep them within 16 bits (checked before this form is chosen).
#include "render/FilterColorMatrixSse.h"

#include <emmintrin.h>

#include <cstdlib>

#include "render/FilterKinds.h"

namespace {

constexpr int32_t kStep = 8;
constexpr int32_t kValueScale = 128;
constexpr int32_t kLargestValue = 255 * kValueScale;

inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Channel `shift` of eight pixels as 16-bit lanes.
inline __m128i ChannelOf(__m128i a, __m128i b, int32_t shift) {
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128i count = _mm_cvtsi32_si128(shift);
    return _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(a, count), mask), _mm_and_si128(_mm_srl_epi32(b, count), mask));
}

// ScaleArgb's rounding of c x a / 255 in 16-bit lanes: t = c x a + 127, (t + t / 256 + 1) / 256.
inline __m128i ScaleChannel(__m128i c, __m128i a) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(c, a), _mm_set1_epi16(127));
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(1)), 8);
}

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

}  // namespace

bool IntegerSumsFitSixteenBits(const ColorMatrixFilter& f) {
    for (int32_t row = 0; row < 4; row++) {
        int32_t bound = std::abs(int32_t(f.offsets16[row]));
        for (int32_t col = 0; col < 4; col++) bound += (kLargestValue * std::abs(int32_t(f.factors16[row][col]))) >> 16;
        // One more for each term's rounding towards minus infinity.
        if (bound + 4 > INT16_MAX) return false;
    }
    return true;
}

int32_t ColorMatrixRunSse2(const ColorMatrixFilter& f, const uint32_t* plain, uint32_t* pixels, int32_t count,
                           uint32_t clearPixel, bool premultiplied) {
    __m128i factors[4][4], offsets[4];
    for (int32_t row = 0; row < 4; row++) {
        for (int32_t col = 0; col < 4; col++) factors[row][col] = _mm_set1_epi16(f.factors16[row][col]);
        offsets[row] = _mm_set1_epi16(f.offsets16[row]);
    }
    const __m128i clear = _mm_set1_epi32(int32_t(clearPixel));
    const __m128i full = _mm_set1_epi16(255);
    int32_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        const __m128i p0 = Load(plain + i), p1 = Load(plain + i + 4);
        // Input channels in the plain form's order: red, green, blue, alpha; times 128.
        const __m128i in[4] = {_mm_slli_epi16(ChannelOf(p0, p1, 16), 7), _mm_slli_epi16(ChannelOf(p0, p1, 8), 7),
                               _mm_slli_epi16(ChannelOf(p0, p1, 0), 7), _mm_slli_epi16(ChannelOf(p0, p1, 24), 7)};
        __m128i out[4];
        for (int32_t row = 0; row < 4; row++) {
            __m128i sum = offsets[row];
            for (int32_t col = 0; col < 4; col++) sum = _mm_add_epi16(sum, _mm_mulhi_epi16(in[col], factors[row][col]));
            // ClampChannel(sum >> 2).
            out[row] = _mm_max_epi16(_mm_min_epi16(_mm_srai_epi16(sum, 2), full), _mm_setzero_si128());
        }
        __m128i r = out[0], g = out[1], b = out[2], a = out[3];
        if (premultiplied) {
            const __m128i opaque = _mm_cmpeq_epi16(a, full);
            r = Select(opaque, r, ScaleChannel(r, a));
            g = Select(opaque, g, ScaleChannel(g, a));
            b = Select(opaque, b, ScaleChannel(b, a));
            a = Select(opaque, full, ScaleChannel(full, a));
        } else {
            a = full;
        }
        const __m128i bg = _mm_or_si128(b, _mm_slli_epi16(g, 8)), ra = _mm_or_si128(r, _mm_slli_epi16(a, 8));
        const __m128i w0 = _mm_unpacklo_epi16(bg, ra), w1 = _mm_unpackhi_epi16(bg, ra);
        const __m128i zero = _mm_setzero_si128();
        const __m128i o0 = Load(pixels + i), o1 = Load(pixels + i + 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), Select(_mm_cmpeq_epi32(o0, zero), clear, w0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i + 4), Select(_mm_cmpeq_epi32(o1, zero), clear, w1));
    }
    return i;
}

int32_t AlphaScaleRunSse2(uint32_t* pixels, int32_t count, uint32_t k) {
    const __m128i factor = _mm_set1_epi16(int16_t(k));
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i v = Load(pixels + i);
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), factor), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), factor), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), _mm_packus_epi16(lo, hi));
    }
    return i;
}
