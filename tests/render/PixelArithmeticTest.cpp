/*
 * Checks per-pixel colour arithmetic on premultiplied ARGB: scaling by alpha, undoing it,
 * compositing, blend modes and interpolation. Expected values are exact for chosen inputs, and
 * loops over many alphas and channels check rounding, error bounds and range. Where the function
 * under test works on Color16, pixels go in through Color16FromArgb and come out through
 * ArgbFromColor16. Scaling and interpolation round to nearest, while compositing drops the
 * fraction.
 */
#include <gtest/gtest.h>

#include "render/PixelArithmetic.h"
#include "render/RenderTables.h"

namespace {

Color16 Argb(uint32_t v) { return Color16FromArgb(v); }

TEST(PixelArithmetic, ScaleArgbRoundsEachByte) {
    EXPECT_EQ(ScaleArgb(0xFFFFFFFF, 128), 0x80808080u);
    EXPECT_EQ(ScaleArgb(0x12345678, 255), 0x12345678u);
    for (uint32_t x : {0u, 1u, 0xFFFFFFFFu, 0x80FF7F01u}) EXPECT_EQ(ScaleArgb(x, 0), 0u);
    // Exact rounding of c x a / 255 for every pair.
    for (uint32_t c = 0; c < 256; c++) {
        for (uint32_t a = 1; a < 255; a++) {
            // Adds one half before dividing: c x a / 255 + 1/2 equals (2 x c x a + 255) / 510. For
            // 3 and 128 this is 1023 / 510, so 2, where plain division gives 1. Alphas 0 and 255
            // are checked above.
            uint32_t expected = (c * a * 2 + 255) / 510;
            ASSERT_EQ(ScaleArgb(c, a) & 0xFF, expected) << c << " " << a;
        }
    }
}

TEST(PixelArithmetic, UnpremultiplyUsesReciprocalTable) {
    EXPECT_EQ(UnpremultiplyArgb(0x80404040), 0x807F7F7Fu);
    EXPECT_EQ(UnpremultiplyArgb(0x80808080), 0x80FFFFFFu);
    EXPECT_EQ(UnpremultiplyArgb(0), 0u);
    EXPECT_EQ(UnpremultiplyArgb(0xFF123456), 0xFF123456u);
    EXPECT_EQ(UnpremultiplyArgb(0x00000000), 0u);
    // 255 x 256 / 128 = 510; with it a channel of 64 at alpha 128 becomes 64 x 510 / 256 = 127.5,
    // cut to the 0x7F above. Alpha 0 has no reciprocal and gets 0.
    EXPECT_EQ(GetRenderTables().reciprocals[128], 510u);
    EXPECT_EQ(GetRenderTables().reciprocals[0], 0u);
    // Premultiply then unpremultiply comes back within one step of the colour.
    for (uint32_t a = 1; a < 256; a += 7) {
        for (uint32_t c = 0; c < 256; c += 5) {
            uint32_t p = ScaleArgb(0xFF000000 | c, a);
            uint32_t u = UnpremultiplyArgb(p) & 0xFF;
            // One step of a premultiplied channel is worth 255 / a steps of the colour, so the
            // bound narrows from 256 at alpha 1 to about 2 at alpha 253.
            ASSERT_NEAR(double(u), double(c), 255.0 / a + 1) << a << " " << c;
        }
    }
}

TEST(PixelArithmetic, CompositeRunOverPerChannel) {
    Color16 src[2] = {Argb(0x80400000), Argb(0x00000000)};
    Color16 dst[2] = {Argb(0xFF0000FF), Argb(0xFF102030)};
    CompositeRunOver(src, dst, 2);
    // 0xFF x 128 >> 8 = 127 (+ 0x80 alpha = 0xFF), blue 0xFF x 128 >> 8 = 0x7F.
    EXPECT_EQ(ArgbFromColor16(dst[0]), 0xFF40007Fu);
    EXPECT_EQ(ArgbFromColor16(dst[1]), 0xFF102030u);
    // An opaque source hides what lies below, be it clear, half covered or white.
    Color16 solid = Argb(0xFFABCDEF);
    Color16 run[3] = {Argb(0), Argb(0x80808080), Argb(0xFFFFFFFF)};
    CompositeSolidOver(solid, run, 3);
    for (const Color16& c : run) EXPECT_EQ(ArgbFromColor16(c), 0xFFABCDEFu);
}

struct BlendCase {
    const char* name;
    int32_t mode;
    uint32_t source, destination, expected;
};

TEST(PixelArithmetic, BlendModeFormulas) {
    // Multiply gives 0x80 x 0x80 / 256 = 0x40, subtract takes the source from the destination,
    // 0x64 - 0x10 = 0x54, and invert gives 255 - 0x40 = 0xBF. The last case has an alpha of 128 +
    // 128 x 127 / 255 = 191.7, cut to 0xBF.
    const BlendCase cases[] = {
        {"multiply white keeps", kBlendMultiply, 0xFFFFFFFF, 0xFF336699, 0xFF336699},
        {"multiply black gives black", kBlendMultiply, 0xFF000000, 0xFF336699, 0xFF000000},
        {"multiply halves", kBlendMultiply, 0xFF808080, 0xFF80FF00, 0xFF408000},
        {"screen black keeps", kBlendScreen, 0xFF000000, 0xFF336699, 0xFF336699},
        {"screen white gives white", kBlendScreen, 0xFFFFFFFF, 0xFF336699, 0xFFFFFFFF},
        {"lighten", kBlendLighten, 0xFF20F020, 0xFF808080, 0xFF80F080},
        {"darken", kBlendDarken, 0xFF20F020, 0xFF808080, 0xFF208020},
        {"difference", kBlendDifference, 0xFF20F020, 0xFF808080, 0xFF607060},
        {"add saturates", kBlendAdd, 0xFFC8C8C8, 0xFF646464, 0xFFFFFFFF},
        {"add sums alpha", kBlendAdd, 0x40102030, 0x40010203, 0x80112233},
        {"subtract floors at zero", kBlendSubtract, 0xFFC8C8C8, 0xFF646464, 0xFF000000},
        {"subtract", kBlendSubtract, 0xFF101010, 0xFF646464, 0xFF545454},
        {"invert opaque", kBlendInvert, 0xFF000000, 0xFF00FF40, 0xFFFF00BF},
        {"alpha opaque keeps", kBlendAlpha, 0xFF000000, 0xFF336699, 0xFF336699},
        {"alpha clear clears", kBlendAlpha, 0x00000000, 0xFF336699, 0x00000000},
        {"erase opaque clears", kBlendErase, 0xFF000000, 0xFF336699, 0x00000000},
        {"erase clear keeps", kBlendErase, 0x00000000, 0xFF336699, 0xFF336699},
        {"normal is over", kBlendNormal, 0x80400000, 0xFF0000FF, 0xFF40007F},
        {"unknown mode is over", 99, 0x80400000, 0xFF0000FF, 0xFF40007F},
        {"alpha of translucent destination", kBlendScreen, 0x80000000, 0x80000000, 0xBF000000},
    };
    for (const BlendCase& c : cases) {
        Color16 d = Argb(c.destination);
        BlendPixel(Argb(c.source), &d, c.mode);
        EXPECT_EQ(ArgbFromColor16(d), c.expected) << c.name << std::hex << " got " << ArgbFromColor16(d);
    }
}

TEST(PixelArithmetic, OverlayAndHardlightDifferWhenOneIsDark) {
    // Source dark (below half), destination light.
    Color16 s = Argb(0xFF202020), d1 = Argb(0xFFE0E0E0), d2 = d1;
    // Overlay chooses its formula by the destination, hardlight by the source. With 0x20 on 0xE0
    // overlay screens, to about 201, and hardlight multiplies, to about 56.
    BlendPixel(s, &d1, kBlendOverlay);
    BlendPixel(s, &d2, kBlendHardlight);
    EXPECT_NE(ArgbFromColor16(d1), ArgbFromColor16(d2));
    // Both light: the same formula.
    Color16 t = Argb(0xFFE0E0E0), e1 = Argb(0xFFD0D0D0), e2 = e1;
    BlendPixel(t, &e1, kBlendOverlay);
    BlendPixel(t, &e2, kBlendHardlight);
    EXPECT_EQ(ArgbFromColor16(e1), ArgbFromColor16(e2));
}

TEST(PixelArithmetic, BlendChannelsStayInByteRange) {
    for (int32_t mode = 3; mode <= 14; mode++) {
        for (uint32_t sa = 0; sa < 256; sa += 51) {
            for (uint32_t da = 0; da < 256; da += 51) {
                for (uint32_t k = 0; k <= 4; k++) {
                    // Premultiplied channels must not exceed their alpha; k moves the source from
                    // 0 up to sa while the destination falls from da to 0.
                    uint32_t sc = sa * k / 4, dc = da * (4 - k) / 4;
                    Color16 s, d;
                    s.Set(sc, sc, sc, sa);
                    d.Set(dc, dc, dc, da);
                    BlendPixel(s, &d, mode);
                    ASSERT_LE(d.Red(), 255u) << mode;
                    ASSERT_LE(d.Alpha(), 255u) << mode;
                }
            }
        }
    }
}

TEST(PixelArithmetic, InterpolationRoundsToNearest) {
    uint32_t out;
    InterpolateArgb(0x00000000, 0xFFFFFFFF, 0x8000, &out);
    EXPECT_EQ(out, 0x80808080u);  // 127.5 rounds up
    InterpolateArgb(0x11223344, 0x55667788, 0, &out);
    EXPECT_EQ(out, 0x11223344u);
    InterpolateArgb(0x11223344, 0x55667788, 0x10000, &out);
    EXPECT_EQ(out, 0x55667788u);
    // A fraction below zero counts as zero.
    InterpolateArgb(0x11223344, 0x55667788, -5, &out);
    EXPECT_EQ(out, 0x11223344u);
    EXPECT_EQ(InterpolateInt(0, 3, 0x8000), 2);
    EXPECT_EQ(InterpolateInt(3, 0, 0x8000), 2);  // -1.5 rounds half up
    Color16 c;
    InterpolateColor16(Argb(0xFF000000), Argb(0x00FF0000), 0x4000, &c);
    EXPECT_EQ(c.Alpha(), 191u);
    EXPECT_EQ(c.Red(), 64u);
}

TEST(PixelArithmetic, DegreesToRadiansReducesFirst) {
    EXPECT_DOUBLE_EQ(DegreesToRadians(180), 3.14159265358979323846);
    // 450 - 360 = 90; unreduced, the results would differ by a full turn.
    EXPECT_NEAR(DegreesToRadians(450), DegreesToRadians(90), 1e-12);
}

}  // namespace
