/*
 * Checks colour transforms and the lookup tables built from them against numbers worked out by
 * hand. A transform takes each channel times its multiplier over 256, adds the offset and limits
 * the result to 0 to 255. ColorLookup carries a transform over to premultiplied pixels: Build
 * picks a mode by itself, while BuildTables takes the mode from its caller, and Apply then runs
 * over an array of pixels.
 */
#include <gtest/gtest.h>

#include "render/ColorLookup.h"

namespace {

// The parameters come as multiplier and offset pairs for alpha, red, green and blue. UpdateFlags
// runs last because the flags depend on the fields just written.
ColorTransform Make(int16_t am, int16_t ao, int16_t rm, int16_t ro, int16_t gm, int16_t go, int16_t bm, int16_t bo) {
    ColorTransform t;
    t.alphaMultiplier = am, t.alphaOffset = ao, t.redMultiplier = rm, t.redOffset = ro;
    t.greenMultiplier = gm, t.greenOffset = go, t.blueMultiplier = bm, t.blueOffset = bo;
    t.UpdateFlags();
    return t;
}

TEST(ColorTransformOps, ConcatAppliesInnerFirst) {
    ColorTransform outer = Make(128, 10, 128, 10, 128, 10, 128, 10);
    ColorTransform inner = Make(128, 20, 128, 20, 128, 20, 128, 20);
    outer.Concat(inner);
    // 128 x 128 >> 8 = 64. The inner offset passes through the outer multiplier before the outer
    // offset is added: 20 x 128 >> 8 = 10, plus 10 gives 20.
    EXPECT_EQ(outer.redMultiplier, 64);
    EXPECT_EQ(outer.redOffset, 20);
    EXPECT_EQ(outer.alphaOffset, 20);
    // Against applying the two in turn.
    ColorTransform a = Make(300, -40, 200, 30, 256, 0, 100, 5), b = Make(128, 16, 256, -10, 512, 3, 256, 0);
    ColorTransform ab = a;
    ab.Concat(b);
    for (uint32_t c : {0x10203040u, 0xFF807060u, 0x00FFFFFFu}) {
        uint32_t twice = a.ApplyToArgb(b.ApplyToArgb(c));
        uint32_t once = ab.ApplyToArgb(c);
        for (int shift = 0; shift < 32; shift += 8) {
            // Two passes round to whole channel values twice and the joined transform once, so the
            // results may differ by a step or two.
            EXPECT_NEAR(double(once >> shift & 0xFF), double(twice >> shift & 0xFF), 2.0) << std::hex << c;
        }
    }
    ColorTransform identity;
    ColorTransform copy = inner;
    copy.Concat(identity);
    EXPECT_TRUE(ColorTransform::Equals(copy, inner));
    identity.Concat(inner);
    EXPECT_TRUE(ColorTransform::Equals(identity, inner));
    ColorTransform big = Make(32000, 0, 256, 0, 256, 0, 256, 0);
    big.Concat(Make(32000, 0, 256, 0, 256, 0, 256, 0));
    EXPECT_EQ(big.alphaMultiplier, 32767);  // limited, not wrapped to a negative factor
}

TEST(ColorTransformOps, ApplyToArgbLimitsChannels) {
    ColorTransform t = Make(256, 0, 512, 0, 256, 0, 256, 0);
    EXPECT_EQ(t.ApplyToArgb(200) & 0xFF, 255u);  // red in the low byte
    ColorTransform n = Make(256, 0, 256, -300, 256, 0, 256, 0);
    EXPECT_EQ(n.ApplyToArgb(200) & 0xFF, 0u);
    ColorTransform none;
    EXPECT_EQ(none.ApplyToArgb(0x12345678), 0x12345678u);
}

TEST(ColorTransformOps, SetIdentityLeavesColoursAndFlagsAlone) {
    ColorTransform t = Make(128, 10, 512, -300, 0, 255, 256, 1);
    t.SetIdentity();
    // No UpdateFlags call follows, so SetIdentity has to clear the flags itself.
    EXPECT_EQ(t.flags, 0);
    EXPECT_EQ(t.ApplyToArgb(0x80C04020u), 0x80C04020u);
    EXPECT_TRUE(ColorTransform::Equals(t, ColorTransform()));
}

TEST(ColorTransformOps, ChannelTables) {
    uint8_t table[256];
    ColorTransform::BuildChannelTable(256, 0, table);
    for (int i = 0; i < 256; i++) ASSERT_EQ(table[i], i);
    // The offset is scaled by 256 and added before the shift. Entry 22 gives (2816 - 2560) >> 8 =
    // 1, while entry 0 would be negative and is limited to 0.
    ColorTransform::BuildChannelTable(128, -10, table);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[20], 0);
    EXPECT_EQ(table[21], 0);  // (-2560 + 2688) >> 8 = 0
    EXPECT_EQ(table[22], 1);
    EXPECT_EQ(table[255], 117);
    ColorTransform::BuildChannelTable(1024, 10, table);
    EXPECT_EQ(table[60], 250);
    EXPECT_EQ(table[62], 255);
}

TEST(ColorTransformOps, AlphaTests) {
    EXPECT_TRUE(ColorTransform::IsAlphaOnly(Make(100, 0, 256, 0, 256, 0, 256, 0)));
    EXPECT_FALSE(ColorTransform::IsAlphaOnly(Make(300, 0, 256, 0, 256, 0, 256, 0)));
    EXPECT_FALSE(ColorTransform::IsAlphaOnly(Make(100, 1, 256, 0, 256, 0, 256, 0)));
    EXPECT_TRUE(ColorTransform::CanReduceAlpha(Make(255, 0, 256, 0, 256, 0, 256, 0)));
    // Either a multiplier below 256 or a negative offset is enough; what happens to the colours
    // plays no part.
    EXPECT_TRUE(ColorTransform::CanReduceAlpha(Make(256, -1, 256, 0, 256, 0, 256, 0)));
    EXPECT_FALSE(ColorTransform::CanReduceAlpha(Make(256, 0, 10, 0, 256, 0, 256, 0)));
    EXPECT_FALSE(ColorTransform::CanReduceAlpha(ColorTransform()));
}

TEST(ColorTransformOps, ApplyToPixels16OffsetsOnlyOrFull) {
    Color16 p[1];
    p[0].Set(10, 20, 30, 40);
    Make(256, 5, 256, -50, 256, 0, 256, 250).ApplyToPixels16(p, 1);
    EXPECT_EQ(p[0].Blue(), 255u);
    EXPECT_EQ(p[0].Red(), 0u);
    EXPECT_EQ(p[0].Alpha(), 45u);
    p[0].Set(100, 100, 100, 100);
    Make(128, 0, 256, 0, 512, 0, 256, 1).ApplyToPixels16(p, 1);
    EXPECT_EQ(p[0].Alpha(), 50u);
    // The channels are taken as stored, without un-premultiplying, and colours are not held to the
    // new alpha: green ends at 200 over alpha 50.
    EXPECT_EQ(p[0].Green(), 200u);
    EXPECT_EQ(p[0].Blue(), 101u);
}

TEST(ColorLookup, AlphaOnlyTransformScalesAllChannels) {
    ColorLookup l;
    l.Build(Make(128, 0, 256, 0, 256, 0, 256, 0));
    EXPECT_EQ(l.mode, ColorLookup::kAlphaScale);
    Color16 p = Color16FromArgb(0xFF8040FF);
    ColorLookup::Apply(l, &p, 1);
    EXPECT_EQ(ArgbFromColor16(p), 0x7F40207Fu);
}

TEST(ColorLookup, UnpremultiplyModeKeepsTransparentPixelsClear) {
    ColorLookup l;
    l.Build(Make(256, 100, 256, 50, 256, 50, 256, 50));
    EXPECT_EQ(l.mode, ColorLookup::kUnpremultiply);
    // The offset of 100 would turn alpha 0 into 100 and make empty pixels visible, so the table
    // keeps this entry at 0.
    EXPECT_EQ(l.alpha[0], 0);
    Color16 p[3] = {Color16FromArgb(0), Color16FromArgb(0xFF000000), Color16FromArgb(0x80404040)};
    ColorLookup::Apply(l, p, 3);
    EXPECT_EQ(ArgbFromColor16(p[0]), 0u);
    // Opaque black: red 0 -> 50, k = 256: 256 x 50 >> 8.
    EXPECT_EQ(ArgbFromColor16(p[1]), 0xFF323232u);
    // Alpha 128 -> 228; colour 64 un-premultiplies to 127, +50 = 177, x 229 >> 8 = 158.
    EXPECT_EQ(ArgbFromColor16(p[2]), 0xE49E9E9Eu);
}

TEST(ColorLookup, DirectModeUsesTablesOnEveryChannel) {
    ColorLookup l;
    // Direct mode reads each stored channel through its table even at alpha 0. Green 128 halves to
    // 64, and blue 5 - 10 is limited to 0.
    l.BuildTables(Make(256, 0, 256, 0, 128, 0, 256, -10), ColorLookup::kDirect);
    Color16 p = Color16FromArgb(0x00FF8005);
    ColorLookup::Apply(l, &p, 1);
    EXPECT_EQ(ArgbFromColor16(p), 0x00FF4000u);
}

TEST(ColorLookup, IdentityTablesChangeNothing) {
    ColorLookup l;
    l.BuildTables(ColorTransform(), ColorLookup::kUnpremultiply);
    // Alpha starts at 1 because dividing colour by alpha has no meaning at 0, and c stays at or
    // below a as premultiplied pixels require.
    for (uint32_t a = 1; a < 256; a += 17) {
        for (uint32_t c = 0; c <= a; c += 13) {
            Color16 p;
            p.Set(c, c, c, a);
            ColorLookup::Apply(l, &p, 1);
            // Un-premultiplying and premultiplying again loses at most one step.
            EXPECT_NEAR(double(p.Red()), double(c), 1.0) << a << " " << c;
            EXPECT_EQ(p.Alpha(), a);
        }
    }
}

}  // namespace
