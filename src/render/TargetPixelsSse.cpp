// The processor forms of the row writers (SSE2). The 32-bit and 24-bit forms give the
// plain results for channels within 0..255 and limit larger ones; the 16-bit form always
// dithers and adds the full dither value to every channel, green included.

#include <emmintrin.h>

#include <cstring>

#include "render/TargetPixels.h"

namespace {

// Four pixels of 16-bit channels as 16 bytes blue, green, red, alpha, each limited to 255.
inline __m128i PackFour(const Color16* in) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2));
    return _mm_packus_epi16(a, b);
}

inline uint32_t PackOne(const Color16& c) {
    __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&c));
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}

void Write32Sse2(Rasterizer* r, int32_t x0, int32_t x1, const Color16* in) {
    uint8_t* p = r->RowPointer() + 4 * (x0 + r->XOrigin());
    int32_t n = x1 - x0, i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i), PackFour(in + i));
    for (; i < n; i++) {
        uint32_t v = PackOne(in[i]);
        std::memcpy(p + 4 * i, &v, 4);
    }
}

void Write24Sse(Rasterizer* r, int32_t x0, int32_t x1, const Color16* in) {
    uint8_t* p = r->RowPointer() + 3 * (x0 + r->XOrigin());
    int32_t n = x1 - x0, i = 0;
    alignas(16) uint8_t bytes[16];
    for (; i + 4 <= n; i += 4) {
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes), PackFour(in + i));
        for (int k = 0; k < 4; k++) std::memcpy(p + 3 * (i + k), bytes + 4 * k, 3);
    }
    for (; i < n; i++) {
        uint32_t v = PackOne(in[i]);
        std::memcpy(p + 3 * i, &v, 3);
    }
}

// Dither bytes for four pixels from column x: the same value in blue, green and red.
inline __m128i DitherFour(const uint8_t* row, int32_t x) {
    uint32_t d[4];
    for (int k = 0; k < 4; k++) d[k] = row[(x + k) & 3] * 0x010101u;
    return _mm_setr_epi32(int(d[0]), int(d[1]), int(d[2]), int(d[3]));
}

template <bool k565>
void Write16Sse(Rasterizer* r, int32_t x0, int32_t x1, const Color16* in) {
    uint8_t* p = r->RowPointer() + 2 * (x0 + r->XOrigin());
    const uint8_t* dither = kDither4[r->PixelRow() & 3];
    int32_t n = x1 - x0;
    alignas(16) uint8_t bytes[16];
    for (int32_t i = 0; i < n; i += 4) {
        int32_t m = n - i < 4 ? n - i : 4;
        Color16 four[4];
        for (int32_t k = 0; k < 4; k++) four[k] = k < m ? in[i + k] : Color16();
        __m128i v = _mm_adds_epu8(PackFour(four), DitherFour(dither, x0 + r->XOrigin() + i));
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes), v);
        for (int32_t k = 0; k < m; k++) {
            uint32_t b = bytes[4 * k], g = bytes[4 * k + 1], red = bytes[4 * k + 2];
            uint32_t w = k565 ? (red >> 3) << 11 | (g >> 2) << 5 | b >> 3 : (red >> 3) << 10 | (g >> 3) << 5 | b >> 3;
            p[2 * (i + k)] = uint8_t(w), p[2 * (i + k) + 1] = uint8_t(w >> 8);
        }
    }
}

}  // namespace

RowWriter TargetRowWriterSse2(SurfaceFormat format) {
    switch (format) {
    case SurfaceFormat::kRgb555: return Write16Sse<false>;
    case SurfaceFormat::kRgb565: return Write16Sse<true>;
    case SurfaceFormat::kRgb24: return Write24Sse;
    case SurfaceFormat::kRgb32:
    case SurfaceFormat::kArgb32: return Write32Sse2;
    default: return TargetRowWriter(format);
    }
}
