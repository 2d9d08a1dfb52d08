#pragma once
// The colour transform record shared by the movie model and the renderer: per channel
// an 8.8 multiplier (256 is 1.0) and an offset added after multiplying.

#include <cstdint>

struct Color16;         // render/Color16.h
struct GradientRecord;  // render/GradientFill.h

struct ColorTransform {
    static constexpr int32_t kHasMultipliers = 1;  // some multiplier is not 256
    static constexpr int32_t kHasOffsets = 2;      // some offset is not 0

    int32_t flags = 0;
    int16_t alphaMultiplier = 256;
    int16_t alphaOffset = 0;
    int16_t redMultiplier = 256;
    int16_t redOffset = 0;
    int16_t greenMultiplier = 256;
    int16_t greenOffset = 0;
    int16_t blueMultiplier = 256;
    int16_t blueOffset = 0;

    void SetIdentity() { *this = ColorTransform(); }

    void UpdateFlags() {
        flags = 0;
        if (alphaMultiplier != 256 || redMultiplier != 256 || greenMultiplier != 256 ||
            blueMultiplier != 256)
            flags |= kHasMultipliers;
        if (alphaOffset != 0 || redOffset != 0 || greenOffset != 0 || blueOffset != 0)
            flags |= kHasOffsets;
    }

    static bool Equals(const ColorTransform& a, const ColorTransform& b) {
        return a.flags == b.flags && a.alphaMultiplier == b.alphaMultiplier && a.alphaOffset == b.alphaOffset &&
               a.redMultiplier == b.redMultiplier && a.redOffset == b.redOffset &&
               a.greenMultiplier == b.greenMultiplier && a.greenOffset == b.greenOffset &&
               a.blueMultiplier == b.blueMultiplier && a.blueOffset == b.blueOffset;
    }

    // Makes this the transform that applies inner first and this second. Products stay
    // within the 16-bit fields (limited, not wrapped).
    void Concat(const ColorTransform& inner) {
        if (!inner.flags) return;
        if (!flags) {
            *this = inner;
            return;
        }
        ConcatPair(alphaMultiplier, alphaOffset, inner.alphaMultiplier, inner.alphaOffset);
        ConcatPair(redMultiplier, redOffset, inner.redMultiplier, inner.redOffset);
        ConcatPair(greenMultiplier, greenOffset, inner.greenMultiplier, inner.greenOffset);
        ConcatPair(blueMultiplier, blueOffset, inner.blueMultiplier, inner.blueOffset);
        UpdateFlags();
    }

    // A colour held as bytes red, green, blue, alpha (red in the low byte).
    uint32_t ApplyToArgb(uint32_t c) const {
        if (!flags) return c;
        return uint32_t(ApplyChannel(redMultiplier, redOffset, int32_t(c & 0xFF))) |
               uint32_t(ApplyChannel(greenMultiplier, greenOffset, int32_t(c >> 8 & 0xFF))) << 8 |
               uint32_t(ApplyChannel(blueMultiplier, blueOffset, int32_t(c >> 16 & 0xFF))) << 16 |
               uint32_t(ApplyChannel(alphaMultiplier, alphaOffset, int32_t(c >> 24))) << 24;
    }

    // Colours that are not premultiplied (style colours); defined by the renderer
    // (render/ColorLookup.cpp), which owns the working colour.
    void ApplyToPixels16(Color16* pixels, int32_t count) const;
    // Every stop colour of a gradient in place (the count limited to 16); defined by
    // the renderer (render/GradientFill.cpp).
    void ApplyToGradient(GradientRecord* gradient) const;

    // entry i = (offset x 256 + i x multiplier) >> 8, limited to 0..255.
    static void BuildChannelTable(int32_t multiplier, int32_t offset, uint8_t* table) {
        int32_t v = offset * 256;
        for (int32_t i = 0; i < 256; i++, v += multiplier) table[i] = uint8_t(v < 0 ? 0 : v > 0xFFFF ? 255 : v >> 8);
    }

    static bool CanReduceAlpha(const ColorTransform& t) {
        return t.flags && (t.alphaMultiplier < 256 || t.alphaOffset < 0);
    }

    static bool IsAlphaOnly(const ColorTransform& t) {
        return t.alphaMultiplier >= 0 && t.alphaMultiplier <= 256 && t.redMultiplier == 256 &&
               t.greenMultiplier == 256 && t.blueMultiplier == 256 && t.alphaOffset == 0 && t.redOffset == 0 &&
               t.greenOffset == 0 && t.blueOffset == 0;
    }

    // c' = offset + (multiplier x c >> 8), limited to 0..255.
    static int32_t ApplyChannel(int32_t multiplier, int32_t offset, int32_t c) {
        int32_t v = offset + (multiplier * c >> 8);
        return v < 0 ? 0 : v > 255 ? 255 : v;
    }

private:
    static void ConcatPair(int16_t& m, int16_t& o, int32_t im, int32_t io) {
        o = Limit16(o + (m * io >> 8));
        m = Limit16(m * im >> 8);
    }
    static int16_t Limit16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
};

static_assert(sizeof(ColorTransform) == 20, "flags word and four 16-bit pairs");
