/*
 * Blits between small surfaces and compares pixels with values worked out by hand, covering
 * conversion with dither, premultiplied compositing, clipping, masks, bottom-up rows, fills and
 * colour transforms. A 24-bit source for a 32-bit target has no row converter, and the blit then
 * leaves the destination as it was. The tests count on new surfaces reading as zero, which lets an
 * untouched pixel be told from a written one. The optional last argument of Blit receives the
 * destination area after clipping.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/ColorTransform.h"
#include "platform/DibSurface.h"
#include "render/RenderTables.h"
#include "render/SurfaceBlit.h"

namespace {

// y counts rows in memory, so on a bottom-up surface row 0 is the bottom of the picture; memcpy
// makes the access independent of alignment.
uint32_t Get32(const DibSurface& s, int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, s.bits + y * s.rowBytes + 4 * x, 4);
    return v;
}
void Set32(DibSurface& s, int32_t x, int32_t y, uint32_t v) { std::memcpy(s.bits + y * s.rowBytes + 4 * x, &v, 4); }
uint32_t Get16(const DibSurface& s, int32_t x, int32_t y) {
    const uint8_t* p = s.bits + y * s.rowBytes + 2 * x;
    return uint32_t(p[0] | p[1] << 8);
}

void Fill32(DibSurface& s, uint32_t v) {
    for (int32_t y = 0; y < s.height; y++) {
        for (int32_t x = 0; x < s.width; x++) Set32(s, x, y, v);
    }
}

// Takes both x edges, then both y edges, in Rect's own order; the right and lower edges are
// exclusive.
Rect R(int32_t x0, int32_t x1, int32_t y0, int32_t y1) { return Rect{x0, x1, y0, y1}; }

TEST(SurfaceBlit, ConverterTableHasOnlyTheListedPairs) {
    int32_t present = 0;
    for (int32_t d = 0; d < kDrawableSurfaceFormats; d++) {
        for (int32_t s = 0; s < kDrawableSurfaceFormats; s++) {
            present += SurfaceRowConverter(static_cast<SurfaceFormat>(d), static_cast<SurfaceFormat>(s)) != nullptr;
        }
    }
    EXPECT_EQ(present, 16);
    // The destination format comes first: this asks for 24-bit to 32-bit.
    EXPECT_EQ(SurfaceRowConverter(DibSurface::kRgb32, DibSurface::kRgb24), nullptr);
    EXPECT_EQ(SurfaceRowConverter(DibSurface::kRgb32, DibSurface::kArgb32),
              SurfaceRowConverter(DibSurface::kArgb32, DibSurface::kArgb32));
    EXPECT_EQ(SurfaceRowConverter(DibSurface::kOther32, DibSurface::kArgb32), nullptr);
}

TEST(SurfaceBlit, TwentyFourBitSourceToThirtyTwoDoesNothing) {
    DibSurface src(nullptr, 4, 4, DibSurface::kRgb24, nullptr, 0), dst(nullptr, 4, 4, DibSurface::kRgb32, nullptr, 0);
    std::memset(src.bits, 0xAB, size_t(src.rowBytes) * 4);
    Rect changed;
    DibSurface::Blit(&src, &dst, R(0, 4, 0, 4), Point{0, 0}, nullptr, nullptr, false, &changed);
    EXPECT_EQ(Get32(dst, 1, 1), 0u);
}

TEST(SurfaceBlit, WhiteTo565ClampsWithAndWithoutDither) {
    DibSurface src(nullptr, 2, 1, DibSurface::kRgb32, nullptr, 0), dst(nullptr, 2, 1, DibSurface::kRgb565, nullptr, 0);
    Fill32(src, 0x00FFFFFF);
    // At x = 0, 255 + 7 = 262 and 262 >> 3 = 32, which does not fit five bits, so the sum has to
    // be limited to 255 before the shift.
    DibSurface::Blit(&src, &dst, R(0, 2, 0, 1), Point{0, 0}, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(Get16(dst, 0, 0), 0xFFFFu);  // dither 7 pushes every channel over
    EXPECT_EQ(Get16(dst, 1, 0), 0xFFFFu);  // dither 0: 255 >> 3, green 255 is not below 255
}

TEST(SurfaceBlit, PremultipliedOverSixteenBit) {
    DibSurface src(nullptr, 3, 1, DibSurface::kArgb32, nullptr, 0), dst(nullptr, 3, 1, DibSurface::kRgb555, nullptr, 0);
    std::memset(dst.bits, 0x55, 6);
    // The colour bits under alpha 0 are not zero, so adding them instead of skipping the pixel
    // would change 0x5555.
    Set32(src, 0, 0, 0x00123456);  // alpha 0 leaves the pixel
    Set32(src, 1, 0, 0xFF000000);  // opaque replaces it
    Set32(src, 2, 0, 0x80000000);  // half black over 0x5555
    DibSurface::Blit(&src, &dst, R(0, 3, 0, 1), Point{0, 0}, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(Get16(dst, 0, 0), 0x5555u);
    EXPECT_EQ(Get16(dst, 1, 0), 0u);  // (0 + dither 0) >> 3
    // 0x5555: red 21 (175), green 10 (87), blue 21 (175); d = 5 at x = 2.
    uint32_t r = (0 + (175 * 128 >> 8) + 5) >> 3, g = (0 + (87 * 128 >> 8) + 5) >> 3, b = r;
    // Red and blue give (87 + 5) >> 3 = 11, green (43 + 5) >> 3 = 6.
    EXPECT_EQ(Get16(dst, 2, 0), r << 10 | g << 5 | b);
}

TEST(SurfaceBlit, PremultipliedOverThirtyTwoBit) {
    DibSurface src(nullptr, 3, 1, DibSurface::kArgb32, nullptr, 0), dst(nullptr, 3, 1, DibSurface::kRgb32, nullptr, 0);
    Fill32(dst, 0xFF0000FF);
    Set32(src, 0, 0, 0x80800000);
    Set32(src, 1, 0, 0x00FFFFFF);
    Set32(src, 2, 0, 0xFF00FF00);
    DibSurface::Blit(&src, &dst, R(0, 3, 0, 1), Point{0, 0}, nullptr, nullptr, false, nullptr);
    // The destination is weighted by 256 - 128 = 128: blue 255 x 128 >> 8 = 127, and alpha 128 +
    // 127 = 255 stays opaque.
    EXPECT_EQ(Get32(dst, 0, 0), 0xFF80007Fu);
    EXPECT_EQ(Get32(dst, 1, 0), 0xFF0000FFu);
    EXPECT_EQ(Get32(dst, 2, 0), 0xFF00FF00u);
    // Copying premultiplied pixels replaces instead of compositing.
    DibSurface argb(nullptr, 3, 1, DibSurface::kArgb32, nullptr, 0);
    Fill32(argb, 0xFF0000FF);
    // The flag after the two mask arguments selects copying, so even the pixel with alpha 0 is
    // written.
    DibSurface::Blit(&src, &argb, R(0, 3, 0, 1), Point{0, 0}, nullptr, nullptr, true, nullptr);
    EXPECT_EQ(Get32(argb, 0, 0), 0x80800000u);
    EXPECT_EQ(Get32(argb, 1, 0), 0x00FFFFFFu);
}

// The four-pixel form composes exactly as the plain row, at every length (the tail past
// the last four included) and for transparent, opaque and translucent source pixels.
TEST(SurfaceBlit, FourPixelOverMatchesThePlainRow) {
    uint32_t seed = 20261228;
    // A fixed seed gives the same pixels on each run. The shift drops the low eight bits, the
    // weakest of such a generator, and leaves 24, so a full 32-bit pixel below needs a second draw
    // for its top byte.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int32_t count = 0; count <= 37; count++) {
        // The spare element gives data() a real element to point at when count is 0.
        std::vector<uint32_t> source(size_t(count) + 1), plain(size_t(count) + 1);
        for (int32_t i = 0; i < count; i++) {
            // Transparent and opaque pixels recur every five, so in the longer rows they pass
            // through each position of a group of four; the rest get a random alpha.
            const uint32_t a = i % 5 == 0 ? 0 : i % 5 == 1 ? 255 : next() & 0xFF;
            uint32_t pixel = a << 24;
            // The remainder by a + 1 keeps each channel at or below alpha, as premultiplied colour
            // requires.
            for (int shift = 0; shift < 24; shift += 8) pixel |= (next() % (a + 1)) << shift;  // premultiplied
            source[size_t(i)] = pixel;
            plain[size_t(i)] = next() | (next() & 0xFF) << 24;
        }
        // Copied before the plain converter runs, because that composes in place over plain.
        std::vector<uint32_t> fast = plain;
        // Covers both the lookup and the call, so the plain form runs wherever the choice is made.
        ForcePlainForms(true);
        const RowConvertJob job{reinterpret_cast<uint8_t*>(plain.data()), reinterpret_cast<const uint8_t*>(source.data()),
                                count, 0, 0, false};
        SurfaceRowConverter(DibSurface::kArgb32, DibSurface::kArgb32)(job);
        ForcePlainForms(false);
        ArgbOverRowSse2(reinterpret_cast<const uint8_t*>(source.data()), reinterpret_cast<uint8_t*>(fast.data()), count);
        EXPECT_EQ(fast, plain) << count << " pixels";
    }
}

TEST(SurfaceBlit, SixteenBitSourcesExpandToThirtyTwo) {
    DibSurface src(nullptr, 1, 1, DibSurface::kRgb565, nullptr, 0), dst(nullptr, 1, 1, DibSurface::kArgb32, nullptr, 0);
    src.bits[0] = 0x20, src.bits[1] = 0x60;  // red 12, green 1, blue 0
    DibSurface::Blit(&src, &dst, R(0, 1, 0, 1), Point{0, 0}, nullptr, nullptr, false, nullptr);
    // Expansion fills the low bits with ones for these non-zero values: 12 x 8 + 7 = 95 = 0x5F and
    // 1 x 4 + 3 = 7, while blue 0 stays 0. Alpha becomes 255 because the source has none.
    EXPECT_EQ(Get32(dst, 0, 0), 0xFF5F0700u);
    DibSurface rgb(nullptr, 1, 1, DibSurface::kRgb32, nullptr, 0), out(nullptr, 1, 1, DibSurface::kArgb32, nullptr, 0);
    Set32(rgb, 0, 0, 0x00102030);
    DibSurface::Blit(&rgb, &out, R(0, 1, 0, 1), Point{0, 0}, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(Get32(out, 0, 0), 0xFF102030u);
}

TEST(SurfaceBlit, RectangleOverTheLeftEdgeMovesTheSourceStart) {
    DibSurface src(nullptr, 4, 1, DibSurface::kRgb32, nullptr, 0), dst(nullptr, 4, 1, DibSurface::kRgb32, nullptr, 0);
    for (int32_t x = 0; x < 4; x++) Set32(src, x, 0, 0xFF000000u | uint32_t(x));
    Rect changed;
    // Two columns fall off the left, so copying starts at source column 2 and two columns remain.
    DibSurface::Blit(&src, &dst, R(0, 4, 0, 1), Point{-2, 0}, nullptr, nullptr, false, &changed);
    EXPECT_EQ(Get32(dst, 0, 0), 0xFF000002u);
    EXPECT_EQ(Get32(dst, 1, 0), 0xFF000003u);
    EXPECT_EQ(Get32(dst, 2, 0), 0u);
    EXPECT_EQ(changed, R(0, 2, 0, 1));
    // A source rectangle beyond its surface is clipped too.
    Rect changed2;
    DibSurface::Blit(&src, &dst, R(3, 9, 0, 5), Point{3, 0}, nullptr, nullptr, false, &changed2);
    EXPECT_EQ(changed2, R(3, 4, 0, 1));
    EXPECT_EQ(Get32(dst, 3, 0), 0xFF000003u);
}

TEST(SurfaceBlit, MaskScalesTheSource) {
    DibSurface src(nullptr, 2, 1, DibSurface::kArgb32, nullptr, 0), dst(nullptr, 2, 1, DibSurface::kArgb32, nullptr, 0),
        mask(nullptr, 3, 1, DibSurface::kArgb32, nullptr, 0);
    Fill32(src, 0xFFFFFFFF);
    Set32(mask, 1, 0, 0x80000000);
    Set32(mask, 2, 0, 0x00000000);
    // Mask column 1 lines up with source column 0, so the unset mask column 0 plays no part.
    Point maskAt{1, 0};
    DibSurface::Blit(&src, &dst, R(0, 2, 0, 1), Point{0, 0}, &mask, &maskAt, true, nullptr);
    EXPECT_EQ(Get32(dst, 0, 0), 0x7F7F7F7Fu);  // 255 x 128 >> 8
    EXPECT_EQ(Get32(dst, 1, 0), 0u);
    // A mask that is not 32-bit cannot be read as alpha: nothing happens.
    DibSurface narrow(nullptr, 3, 1, DibSurface::kRgb565, nullptr, 0);
    Fill32(dst, 0x11111111);
    DibSurface::Blit(&src, &dst, R(0, 2, 0, 1), Point{0, 0}, &narrow, &maskAt, true, nullptr);
    EXPECT_EQ(Get32(dst, 0, 0), 0x11111111u);
}

TEST(SurfaceBlit, BottomUpSurfacesAddressRowsFromTheEnd) {
    DibSurface src(nullptr, 2, 3, DibSurface::kRgb32, nullptr, DibSurface::kBottomUpFlag);
    DibSurface dst(nullptr, 2, 3, DibSurface::kRgb32, nullptr, 0);
    Set32(src, 0, 2, 0xFF00AA00);  // stored last: the top row
    int32_t step;
    // The first picture row is the last in memory, row 2, and the step is negative so that
    // advancing moves down the picture.
    EXPECT_EQ(DibSurface::RowPointer(&src, R(0, 2, 0, 3), &step), src.bits + 2 * src.rowBytes);
    EXPECT_EQ(step, -src.rowBytes);
    DibSurface::Blit(&src, &dst, R(0, 2, 0, 1), Point{0, 0}, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(Get32(dst, 0, 0), 0xFF00AA00u);
    // Any lock taken during the blit must be given back on both surfaces.
    EXPECT_EQ(src.lockCount, 0);
    EXPECT_EQ(dst.lockCount, 0);
}

TEST(SurfaceBlit, FillRectOnlyOnThirtyTwoBitSurfaces) {
    DibSurface s(nullptr, 4, 4, DibSurface::kArgb32, nullptr, 0);
    // Clipped to the 4 x 4 surface, this leaves columns 0 and 1 of row 3.
    DibSurface::FillRect(&s, R(-5, 2, 3, 10), 0x12345678);
    EXPECT_EQ(Get32(s, 0, 3), 0x12345678u);
    EXPECT_EQ(Get32(s, 1, 3), 0x12345678u);
    EXPECT_EQ(Get32(s, 2, 3), 0u);
    EXPECT_EQ(Get32(s, 0, 2), 0u);
    DibSurface w(nullptr, 4, 4, DibSurface::kRgb565, nullptr, 0);
    DibSurface::FillRect(&w, R(0, 4, 0, 4), 0xFFFFFFFF);
    EXPECT_EQ(Get16(w, 1, 1), 0u);
}

TEST(SurfaceBlit, ColorTransformOnSurface) {
    DibSurface s(nullptr, 2, 2, DibSurface::kArgb32, nullptr, 0);
    Fill32(s, 0xFF804020);
    ColorTransform half;
    half.alphaMultiplier = 128;
    // The transform keeps flags that depend on its fields, so this follows a direct change to
    // them.
    half.UpdateFlags();
    DibSurface::ApplyColorTransform(&s, R(0, 1, 0, 2), half);
    EXPECT_EQ(Get32(s, 0, 0), 0x7F402010u);  // alpha-only: every channel c x 128 >> 8
    EXPECT_EQ(Get32(s, 1, 0), 0xFF804020u);
    ColorTransform red;
    red.redOffset = 100;
    red.UpdateFlags();
    DibSurface::ApplyColorTransform(&s, R(1, 2, 0, 1), red);
    // Red is 0x80 + 100 = 228 = 0xE4; the other channels have no offset.
    EXPECT_EQ(Get32(s, 1, 0), 0xFFE44020u);
    ColorTransform none;
    DibSurface::ApplyColorTransform(&s, R(0, 2, 0, 2), none);
    EXPECT_EQ(Get32(s, 1, 1), 0xFF804020u);
}

}  // namespace
