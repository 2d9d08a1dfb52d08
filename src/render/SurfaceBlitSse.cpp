// The premultiplied "over" row of 32-bit blits, four pixels a step in SSE2.
#include <emmintrin.h>

#include <cstring>

#include "render/SurfaceBlit.h"

void ArgbOverRowSse2(const uint8_t* source, uint8_t* destination, int32_t count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination + 4 * i));
        // Each pixel's 256 - alpha in the four 16-bit lanes of its channels.
        const __m128i alpha = _mm_srli_epi32(s, 24);
        // Alpha goes into both halves of its 32-bit lane, and the unpacks below double that lane,
        // giving all four channels of a pixel the same weight.
        const __m128i pair = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
        const __m128i keepLow = _mm_sub_epi16(full, _mm_unpacklo_epi32(pair, pair));
        const __m128i keepHigh = _mm_sub_epi16(full, _mm_unpackhi_epi32(pair, pair));
        // The product is at most 255 * 256 = 65280, which fits 16 unsigned bits, so the low half
        // is exact and the logical shift leaves 0..255.
        const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), keepLow), 8);
        const __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), keepHigh), 8);
        // The byte add wraps, so it relies on premultiplied sources: at alpha 128 the most is 128
        // + 127 = 255. Alpha 255 needs no special case, since its weight of 1 shifts the
        // destination to 0.
        const __m128i over = _mm_add_epi8(_mm_packus_epi16(low, high), s);
        // A fully transparent source pixel leaves the destination as it was.
        const __m128i clear = _mm_cmpeq_epi32(alpha, zero);
        const __m128i out = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, over));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i), out);
    }
    // The last one to three pixels, with the same arithmetic, so a pixel's result does not depend
    // on where it falls in the row.
    for (; i < count; i++) {
        uint32_t s, d;
        std::memcpy(&s, source + 4 * i, 4);
        if (s <= 0x00FFFFFFu) continue;
        std::memcpy(&d, destination + 4 * i, 4);
        const uint32_t k = 256 - (s >> 24);
        const uint32_t hi = (((d >> 8 & 0x00FF00FF) * k) & 0xFF00FF00) + (s & 0xFF00FF00);
        const uint32_t lo = (((d & 0x00FF00FF) * k >> 8) & 0x00FF00FF) + (s & 0x00FF00FF);
        const uint32_t v = hi | lo;
        std::memcpy(destination + 4 * i, &v, 4);
    }
}
