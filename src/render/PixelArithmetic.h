#pragma once
// Premultiplying, compositing, blend-mode formulas and interpolation of colours.

#include <cstddef>
#include <cstdint>

#include "render/Color16.h"

// Blend modes as stored in display objects and movie files.
enum BlendMode : int32_t {
    kBlendNormal = 1,
    kBlendLayer = 2,
    kBlendMultiply = 3,
    kBlendScreen = 4,
    kBlendLighten = 5,
    kBlendDarken = 6,
    kBlendDifference = 7,
    kBlendAdd = 8,
    kBlendSubtract = 9,
    kBlendInvert = 10,
    kBlendAlpha = 11,
    kBlendErase = 12,
    kBlendOverlay = 13,
    kBlendHardlight = 14,
};

// The rounding division by 255.
inline int32_t Div255(int32_t x) { return (x + (x >> 8) + 1) >> 8; }

// Each of the four bytes times alpha / 255, rounded.
uint32_t ScaleArgb(uint32_t color, uint32_t alpha);
uint32_t UnpremultiplyArgb(uint32_t value);
// UnpremultiplyArgb on every pixel of a run, in place.
void UnpremultiplyRun(uint32_t* pixels, size_t count);

// d = s + d x (256 - sA) >> 8 per channel.
inline void CompositeOver(const Color16& s, Color16* d) {
    uint32_t k = 256 - s.Alpha();
    d->gb = ((d->gb * k >> 8) & kLaneMask) + s.gb;
    d->ar = ((d->ar * k >> 8) & kLaneMask) + s.ar;
}
void CompositeRunOver(const Color16* source, Color16* destination, int32_t count);
void CompositeSolidOver(const Color16& color, Color16* destination, int32_t count);

// Source blended onto destination in one of the blend modes (premultiplied).
void BlendPixel(const Color16& source, Color16* destination, int32_t mode);

// t is 16.16: 0 gives a, 0x10000 gives b.
void InterpolateColor16(const Color16& a, const Color16& b, int32_t t, Color16* out);
void InterpolateArgb(uint32_t a, uint32_t b, int32_t t, uint32_t* out);
// a + (b - a) t rounded to nearest, the product in 64 bits.
inline int32_t InterpolateInt(int32_t a, int32_t b, int32_t t) {
    int64_t p = (int64_t(b) - a) * t;
    return int32_t(a + (p >> 16) + ((p >> 15) & 1));
}

// The angle in degrees reduced modulo 360, in radians.
double DegreesToRadians(double angle);
