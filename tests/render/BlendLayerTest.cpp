/*
 * Draws small scenes through stacks of blend layers and compares pixels with values worked out by
 * calling the pixel arithmetic directly. A scene goes through Begin, one or more Fill calls with
 * the stack, then End, and its pixels are read after that. Shapes filled with one stack form a
 * group, which is blended onto the background as a unit. Further tests check how a stack copies
 * its records, compare two span routines on random pixels, and hash whole images.
 */
#include <gtest/gtest.h>

#include <string>

#include "Golden.h"
#include "render/ColorLookup.h"
#include "render/PixelArithmetic.h"
#include "render/RasterLayerStack.h"
#include "render/RenderTables.h"
#include "support/RenderHarness.h"

namespace {

// The row offset is counted in bytes and added before the cast, so x then steps whole 32-bit
// pixels. This holds only for 32-bit surfaces, and x and y must lie inside the surface.
uint32_t PixelAt(const RenderScene& s, int32_t x, int32_t y) {
    return reinterpret_cast<const uint32_t*>(s.surface->bits + size_t(y) * size_t(s.surface->rowBytes))[x];
}

Color16 Premultiplied(uint32_t argb) {
    RasterPaint p(nullptr);
    p.SetSolidColor(argb);
    return p.colour;
}

uint32_t Blended(uint32_t source, uint32_t destination, int32_t mode) {
    Color16 d = Premultiplied(destination);
    BlendPixel(Premultiplied(source), &d, mode);
    return ArgbFromColor16(d);
}

class BlendLayers : public ::testing::Test {
protected:
    // The switch is a free function, not part of a scene, so TearDown has to put it back or later
    // tests outside this fixture would run with it on.
    void SetUp() override { ForcePlainForms(true); }
    void TearDown() override { ForcePlainForms(false); }
};

// The rectangles overlap from x 16 to 24. Blue is opaque and drawn last, so inside the group it
// replaces orange there, and the pixel at 20 must show blue multiplied once, with no trace of
// orange.
TEST_F(BlendLayers, MultiplyGroupMultipliesTheUnionOnce) {
    RenderScene s(40, 20, DibSurface::kArgb32, 1);
    s.Begin(0x80C0E0);
    RasterLayerStack layers;
    layers.Push(kBlendMultiply, 0);
    s.Fill(PathBuilder().Rect(2, 2, 24, 18), s.Solid(0xFFFF8040), EdgeRecord::kRuleOnePaint, nullptr, &layers);
    s.Fill(PathBuilder().Rect(16, 2, 38, 18), s.Solid(0xFF4080FF), EdgeRecord::kRuleOnePaint, nullptr, &layers);
    s.End();
    EXPECT_EQ(layers.count, 2);  // the normal layer pushed above the group
    EXPECT_EQ(PixelAt(s, 5, 5), Blended(0xFFFF8040, 0xFF80C0E0, kBlendMultiply));
    EXPECT_EQ(PixelAt(s, 20, 5), Blended(0xFF4080FF, 0xFF80C0E0, kBlendMultiply));  // the overlap, once
    EXPECT_EQ(PixelAt(s, 35, 5), Blended(0xFF4080FF, 0xFF80C0E0, kBlendMultiply));
    EXPECT_EQ(PixelAt(s, 1, 1), 0xFF80C0E0u);
}

TEST_F(BlendLayers, LoneShapeIsScreenedDirectlyOntoTheBackground) {
    for (int32_t scale : {1, 4}) {
        RenderScene s(20, 20, DibSurface::kArgb32, scale);
        s.Begin(0x204060);
        RasterLayerStack layers;
        layers.Push(kBlendScreen, 0);
        s.Fill(PathBuilder().Rect(2, 2, 18, 18), s.Solid(0xFF806040), EdgeRecord::kRuleOnePaint, nullptr, &layers);
        s.End();
        EXPECT_EQ(PixelAt(s, 10, 10), Blended(0xFF806040, 0xFF204060, kBlendScreen)) << scale;
    }
}

TEST_F(BlendLayers, AlphaAndEraseApplyOnlyOnTransparentTargets) {
    for (int32_t mode : {kBlendAlpha, kBlendErase}) {
        for (uint8_t transparent : {0, 1}) {
            RenderScene s(20, 20, DibSurface::kArgb32, 1);
            s.rasterizer->SetTransparentTarget(transparent);
            s.Begin(0x336699);
            RasterLayerStack layers;
            layers.Push(uint8_t(mode), 0);
            s.Fill(PathBuilder().Rect(2, 2, 18, 18), s.Solid(0x80000000), EdgeRecord::kRuleOnePaint, nullptr, &layers);
            s.End();
            // An opaque target must come out as if nothing had been drawn; only the transparent
            // one takes the blend.
            uint32_t expected = transparent ? Blended(0x80000000, 0xFF336699, mode) : 0xFF336699u;
            EXPECT_EQ(PixelAt(s, 10, 10), expected) << mode << " " << int(transparent);
        }
    }
}

TEST_F(BlendLayers, LayerAlphaMakesTheWholeGroupHalfTransparent) {
    RenderScene s(40, 20, DibSurface::kArgb32, 1);
    s.Begin(0xFFFFFF);
    RasterLayerStack layers;
    layers.Push(kBlendLayer, 0);
    ColorTransform half;
    half.alphaMultiplier = 128;
    half.UpdateFlags();
    layers.SetSlotTransform(0, &half);
    s.Fill(PathBuilder().Rect(2, 2, 24, 18), s.Solid(0xFFFF0000), EdgeRecord::kRuleOnePaint, nullptr, &layers);
    s.Fill(PathBuilder().Rect(16, 2, 38, 18), s.Solid(0xFF0000FF), EdgeRecord::kRuleOnePaint, nullptr, &layers);
    s.End();
    // The expected value follows the group's own order: blue is faded first, its 255 becoming 255
    // x 128 >> 8 = 127, and only then laid over white. Fading each shape by itself would let red
    // through at x 20.
    Color16 blue = Premultiplied(0xFF0000FF), white = Premultiplied(0xFFFFFFFF);
    ColorLookup lookup;
    lookup.Build(half);
    ColorLookup::Apply(lookup, &blue, 1);
    CompositeOver(blue, &white);
    EXPECT_EQ(PixelAt(s, 20, 5), ArgbFromColor16(white));  // no red shows through the overlap
}

TEST_F(BlendLayers, NoLayersArePushedBeyondTwentyFour) {
    RenderScene s(10, 10, DibSurface::kArgb32, 1);
    s.Begin(0xFFFFFF);
    RasterLayerStack layers;
    for (int i = 0; i < RasterLayerStack::kMaxLayers; i++) ASSERT_TRUE(layers.Push(kBlendMultiply, 0));
    EXPECT_FALSE(layers.Push(kBlendMultiply, 0));
    RasterPaint* p = s.Solid(0xFF808080);
    // The stack is full, so the normal layer that a fill otherwise adds finds no room; the count
    // stays at the limit and the shape is still drawn.
    s.Fill(PathBuilder().Rect(1, 1, 9, 9), p, EdgeRecord::kRuleOnePaint, nullptr, &layers);
    EXPECT_EQ(layers.count, RasterLayerStack::kMaxLayers);
    ASSERT_NE(p->layerCopy, nullptr);
    EXPECT_EQ(p->layerCopy->count, RasterLayerStack::kMaxLayers);
    s.End();
    EXPECT_EQ(PixelAt(s, 5, 5), Blended(0xFF808080, 0xFFFFFFFF, kBlendMultiply));
}

TEST_F(BlendLayers, BitmapWithoutImageKeepsItsLayerAsASolidColour) {
    RenderScene s(20, 20, DibSurface::kArgb32, 1);
    s.Begin(0x204060);
    RasterLayerStack layers;
    layers.Push(kBlendScreen, 0);
    RasterPaint* p = s.NewPaint(RasterPaint::kBitmap);
    p->colour = Premultiplied(0xFF806040);
    s.Fill(PathBuilder().Rect(2, 2, 18, 18), p, EdgeRecord::kRuleOnePaint, nullptr, &layers);
    s.End();
    EXPECT_EQ(p->kind, RasterPaint::kSolid);
    ASSERT_NE(p->layerCopy, nullptr);
    EXPECT_EQ(PixelAt(s, 10, 10), Blended(0xFF806040, 0xFF204060, kBlendScreen));
}

TEST(RasterLayerStackRecords, CopiesOwnTheirTransformsAndBuildLookupsOnDemand) {
    RasterLayerStack a;
    a.Push(kBlendScreen, 7);
    ColorTransform t;
    t.redOffset = 40;
    t.UpdateFlags();
    a.SetSlotTransform(0, &t);
    a.Push(kBlendNormal, 9);
    RasterLayerStack b;
    b.CopyFrom(a);
    ASSERT_NE(b.records[0], nullptr);
    // The copy has a record of its own, so clearing a slot in b leaves a untouched.
    EXPECT_NE(b.records[0], a.records[0]);
    EXPECT_EQ(b.records[0]->lookup.get(), nullptr);
    EXPECT_EQ(b.records[1].get(), nullptr);
    EXPECT_EQ(b.depth[1], 9);
    EXPECT_TRUE(b.EnsureLookup(0));
    EXPECT_FALSE(b.EnsureLookup(1));
    // Without kFromLevelUp just the named level counts, and no iterator is needed.
    b.currentLevel = 0;
    EXPECT_EQ(RasterLayerStack::NextLookup(&b, nullptr), b.records[0]->lookup.get());
    // With the flag, the walk starts at the level in the low bits and goes upwards, keeping its
    // position in the iterator between calls. Slot 0 yields its lookup and slot 1 has no record,
    // so the second call ends with null.
    b.currentLevel = RasterLayerStack::kFromLevelUp;
    int32_t it = 0;
    EXPECT_EQ(RasterLayerStack::NextLookup(&b, &it), b.records[0]->lookup.get());
    EXPECT_EQ(RasterLayerStack::NextLookup(&b, &it), nullptr);
    // Starting from level 1 must skip slot 0, although that one has a lookup.
    b.currentLevel = 1 | RasterLayerStack::kFromLevelUp;
    it = 0;
    EXPECT_EQ(RasterLayerStack::NextLookup(&b, &it), nullptr);
    b.SetSlotTransform(0, nullptr);
    EXPECT_EQ(b.records[0], nullptr);
    b.FreeSlot(0);  // freeing an empty slot is harmless
}

TEST(BlendSpanForms, ProcessorFormMatchesPlainExceptAlphaAndErase) {
    Color16 src[64], plainDst[64], fastDst[64];
    uint32_t seed = 99;
    // A fixed seed makes a failure repeatable. The upper bits are taken because the low bits of
    // such a generator repeat after short periods.
    auto rnd = [&]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int32_t mode = kBlendMultiply; mode <= kBlendHardlight; mode++) {
        for (int i = 0; i < 64; i++) {
            uint32_t sa = rnd() & 0xFF, da = rnd() & 0xFF;
            // Taking the remainder by alpha + 1 keeps each colour at or below its alpha, as
            // premultiplied pixels require, and cannot divide by zero when alpha is 0.
            src[i].Set(rnd() % (sa + 1), rnd() % (sa + 1), rnd() % (sa + 1), sa);
            plainDst[i].Set(rnd() % (da + 1), rnd() % (da + 1), rnd() % (da + 1), da);
            fastDst[i] = plainDst[i];
        }
        Color16 before[64];
        std::copy(plainDst, plainDst + 64, before);
        BlendSpan(src, plainDst, 64, mode, false);
        BlendSpanSse(src, fastDst, 64, mode, false);
        if (mode == kBlendAlpha || mode == kBlendErase) {
            for (int i = 0; i < 64; i++) {
                // Alpha mode scales the destination by the source alpha, erase by what is left of
                // 255. With source alpha 128, erase has k = 127 and a channel of 255 becomes 127.
                int32_t k = mode == kBlendAlpha ? int32_t(src[i].Alpha()) : 255 - int32_t(src[i].Alpha());
                EXPECT_EQ(fastDst[i].Red(), uint32_t(Div255(int32_t(before[i].Red()) * k)));
                EXPECT_EQ(fastDst[i].Alpha(), uint32_t(Div255(int32_t(before[i].Alpha()) * k)));
            }
        } else {
            for (int i = 0; i < 64; i++) EXPECT_EQ(fastDst[i], plainDst[i]) << mode << " " << i;
        }
    }
}

// Every blend mode, each a group of two overlapping shapes over coloured stripes.
void DrawModes(RenderScene& s, bool opaqueTarget, bool groupAlpha) {
    s.Begin(opaqueTarget ? 0xF0E0C0 : -1);
    // Two opaque and two translucent stripes give the modes destinations of different alpha on a
    // clear target.
    const uint32_t stripes[4] = {0xFFE02020, 0xFF20C040, 0x802040E0, 0x40000000};
    for (int i = 0; i < 4; i++) s.Fill(PathBuilder().Rect(0, 4 + i * 25, 200, 16 + i * 25), s.Solid(stripes[i]));
    for (int32_t mode = kBlendLayer; mode <= kBlendHardlight; mode++) {
        // Each mode has a column 16 wide. The circle reaches x + 9 + 7.3 = x + 16.3, so it juts
        // out past its rectangle's right edge at x + 10.5 and slightly into the next column, which
        // is drawn later.
        double x = 2 + (mode - 2) * 16;
        RasterLayerStack layers;
        layers.Push(uint8_t(mode), 0);
        if (groupAlpha) {
            ColorTransform t;
            t.alphaMultiplier = 160;
            t.greenOffset = 30;
            t.UpdateFlags();
            layers.SetSlotTransform(0, &t);
        }
        s.Fill(PathBuilder().Rect(x, 0, x + 10.5, 90), s.Solid(0xFF8040C0), EdgeRecord::kRuleOnePaint, nullptr, &layers);
        s.Fill(PathBuilder().Circle(x + 9, 60, 7.3), s.Solid(0xC0F0F020), EdgeRecord::kRuleOnePaint, nullptr, &layers);
    }
    s.End();
}

TEST_F(BlendLayers, EveryModeOnOpaqueAndTransparentTargetsGolden) {
    for (bool opaque : {true, false}) {
        for (bool alpha : {false, true}) {
            for (int32_t scale : {1, 4}) {
                RenderScene s(200, 100, DibSurface::kArgb32, scale);
                s.rasterizer->SetTransparentTarget(!opaque);
                DrawModes(s, opaque, alpha);
                // The name is the key to the stored hash, for example blend-clear-alpha-s4, so
                // changing how it is put together loses the match.
                std::string name = std::string("blend-") + (opaque ? "opaque" : "clear") + (alpha ? "-alpha" : "") +
                                   "-s" + std::to_string(scale);
                if (std::getenv("QVX_WRITE_PNG")) s.WritePng(name, 3);
                EXPECT_SCENE_HASH(s, name, GoldenHash(name.c_str()));
            }
        }
    }
}

}  // namespace
