/*
 * Does integer colour arithmetic on packed ARGB words and on Color16 values, which hold two
 * channels in each of two words. Working on a whole word handles two channels per multiplication,
 * and kLaneMask then removes the bits that cross between them. BlendPixel sends the modes with a
 * formula through BlendChannel one channel at a time, scales the destination for alpha and erase,
 * and leaves other modes to CompositeOver. The interpolators share InterpolateInt, so their
 * rounding agrees.
 */
#include "render/PixelArithmetic.h"

#include <algorithm>
#include <cmath>

#include "render/RenderTables.h"

// Alpha of 255 or more returns the colour unchanged. Otherwise a byte of 200 at alpha 128 gives t
// = 25727, and (100 + 25727 + 1) >> 8 = 100.
uint32_t ScaleArgb(uint32_t color, uint32_t alpha) {
    if (alpha >= 255) return color;
    if (alpha == 0) return 0;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t t = ((color >> shift) & 0xFF) * alpha + 127;
        out |= ((t / 256 + t + 1) >> 8) << shift;
    }
    return out;
}

namespace {

inline uint32_t Unpremultiply(uint32_t value, const uint32_t* reciprocals) {
    uint32_t a = value >> 24;
    if (value == 0 || a == 255) return value;
    uint32_t r = reciprocals[a];
    uint32_t out = a << 24;
    // Addition binds tighter than the shifts: add 127, drop 8 bits, move back into place. There is
    // no clamp, so a result over 255 would carry into the next channel; the input has to be
    // premultiplied.
    for (int shift = 0; shift < 24; shift += 8) out += (((value >> shift) & 0xFF) * r + 127) >> 8 << shift;
    return out;
}

}  // namespace

uint32_t UnpremultiplyArgb(uint32_t value) { return Unpremultiply(value, GetRenderTables().reciprocals); }

void UnpremultiplyRun(uint32_t* pixels, size_t count) {
    const uint32_t* reciprocals = GetRenderTables().reciprocals;
    for (size_t i = 0; i < count; i++) pixels[i] = Unpremultiply(pixels[i], reciprocals);
}

void CompositeRunOver(const Color16* source, Color16* destination, int32_t count) {
    for (int32_t i = 0; i < count; i++) CompositeOver(source[i], &destination[i]);
}

void CompositeSolidOver(const Color16& color, Color16* destination, int32_t count) {
    // k runs from 256 at alpha 0, which keeps the destination exactly, to 1 at alpha 255, where a
    // byte shifts down to 0 and the source replaces it.
    uint32_t k = 256 - color.Alpha();
    for (int32_t i = 0; i < count; i++) {
        destination[i].gb = ((destination[i].gb * k >> 8) & kLaneMask) + color.gb;
        destination[i].ar = ((destination[i].ar * k >> 8) & kLaneMask) + color.ar;
    }
}

namespace {

// Inputs are premultiplied, hence the terms with 255 - sA and 255 - dA: they let each colour show
// where the other does not cover. With both opaque, s 100 and d 200 multiply to 78 and screen to
// 222.
int32_t BlendChannel(int32_t s, int32_t d, int32_t sA, int32_t dA, int32_t mode) {
    switch (mode) {
    case kBlendMultiply: return Div255((d - dA + 255) * s + (255 - sA) * d);
    case kBlendScreen: return s + d - Div255(s * d);
    case kBlendLighten: return std::max(s + Div255((255 - sA) * d), d + Div255((255 - dA) * s));
    case kBlendDarken: return std::min(s + Div255((255 - sA) * d), d + Div255((255 - dA) * s));
    // For opaque inputs this is the absolute difference: 100 and 200 give 300 - 2 * 100 = 100.
    case kBlendDifference: return s + d - 2 * Div255(std::min(s * dA, d * sA));
    case kBlendAdd: return std::min(s + d, 255);
    case kBlendSubtract: return std::max(d - s, 0);
    // Only the source's alpha matters here; an opaque source turns d 200 into 255 + 200 - 400 =
    // 55.
    case kBlendInvert: return sA + d - 2 * Div255(d * sA);
    case kBlendOverlay:
    case kBlendHardlight: {
        // Overlay picks the branch by the destination, hardlight by the source; the formulas are
        // shared. Opaque 100 on 100 takes the low branch and gives 78, 200 on 200 the high one and
        // gives 231.
        bool low = mode == kBlendOverlay ? d <= dA / 2 : s <= sA / 2;
        if (low) return Div255((2 * d - dA + 255) * s + (255 - sA) * d);
        return s + d + Div255((sA - 2 * s) * d + (s - sA) * dA);
    }
    default: return d;
    }
}

// Channels stay within a byte so that the two-lane word arithmetic cannot spill.
uint32_t ClampByte(int32_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void BlendPixel(const Color16& s, Color16* d, int32_t mode) {
    int32_t sA = int32_t(s.Alpha()), dA = int32_t(d->Alpha());
    switch (mode) {
    case kBlendMultiply:
    case kBlendScreen:
    case kBlendLighten:
    case kBlendDarken:
    case kBlendDifference:
    case kBlendAdd:
    case kBlendSubtract:
    case kBlendInvert:
    case kBlendOverlay:
    case kBlendHardlight: {
        uint32_t b = ClampByte(BlendChannel(int32_t(s.Blue()), int32_t(d->Blue()), sA, dA, mode));
        uint32_t g = ClampByte(BlendChannel(int32_t(s.Green()), int32_t(d->Green()), sA, dA, mode));
        uint32_t r = ClampByte(BlendChannel(int32_t(s.Red()), int32_t(d->Red()), sA, dA, mode));
        uint32_t a;
        // Add and subtract both sum the alphas up to 255. The others use the usual coverage: 128
        // over 128 gives 128 + 63 = 191.
        if (mode == kBlendAdd || mode == kBlendSubtract) a = uint32_t(std::min(sA + dA, 255));
        else a = dA < 255 ? ClampByte(sA + Div255((255 - sA) * dA)) : 255;
        d->Set(b, g, r, a);
        return;
    }
    case kBlendAlpha:
    case kBlendErase: {
        // Converts the alpha to a 0 to 256 scale, so 255 becomes 256 and keeps the destination
        // exactly. The source's colour plays no part.
        uint32_t k = uint32_t(Div255((mode == kBlendAlpha ? sA : 255 - sA) << 8));
        d->gb = (d->gb * k >> 8) & kLaneMask;
        d->ar = (d->ar * k >> 8) & kLaneMask;
        return;
    }
    default: CompositeOver(s, d); return;
    }
}

// Unlike InterpolateArgb, this does not limit t; outside 0 to 0x10000 a channel can leave its
// range, and the masks only keep it within 16 bits.
void InterpolateColor16(const Color16& a, const Color16& b, int32_t t, Color16* out) {
    uint32_t alpha = uint32_t(InterpolateInt(int32_t(a.Alpha()), int32_t(b.Alpha()), t));
    uint32_t red = uint32_t(InterpolateInt(int32_t(a.Red()), int32_t(b.Red()), t));
    uint32_t green = uint32_t(InterpolateInt(int32_t(a.Green()), int32_t(b.Green()), t));
    uint32_t blue = uint32_t(InterpolateInt(int32_t(a.Blue()), int32_t(b.Blue()), t));
    out->Set(blue & 0xFFFF, green & 0xFFFF, red & 0xFFFF, alpha & 0xFFFF);
}

void InterpolateArgb(uint32_t a, uint32_t b, int32_t t, uint32_t* out) {
    if (t <= 0) {
        *out = a;
        return;
    }
    if (t >= 0x10000) {
        *out = b;
        return;
    }
    uint32_t v = 0;
    // With t inside its range each result lies between the two bytes, so the mask loses nothing.
    // From 10 to 21 at 0x8000 the exact 15.5 becomes 10 + 5 + 1 = 16.
    for (int shift = 0; shift < 32; shift += 8) {
        int32_t ca = int32_t((a >> shift) & 0xFF), cb = int32_t((b >> shift) & 0xFF);
        v |= (uint32_t(InterpolateInt(ca, cb, t)) & 0xFF) << shift;
    }
    *out = v;
}

// The remainder keeps the sign of the angle: -450 becomes -90, then minus half pi.
double DegreesToRadians(double angle) {
    return std::fmod(angle, 360.0) * (3.14159265358979323846 / 180.0);
}
