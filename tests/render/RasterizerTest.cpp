/*
 * Draws small scenes and compares single pixels, or a hash of the whole surface, with expected
 * values. A scene runs from Begin, which lays down a background colour or none for -1, through
 * Fill, which adds one path with one paint above the earlier ones, to End, after which the pixels
 * can be read. Scale is the number of samples per pixel in each direction, so a pixel averages 1,
 * 4 or 16 samples. Tests that need two paints on an edge, equal depths or an edge without paint
 * build the edge list with EdgeBuilder and hand it to the rasterizer themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/CoverageRun.h"
#include "render/RenderTables.h"
#include "support/RenderHarness.h"

namespace {

// Holds only for formats of four bytes per pixel, and y counts rows in memory order, so on a
// bottom-up surface it would count from the bottom of the picture. The copy through memcpy avoids
// reading the bytes through a pointer of another type.
uint32_t Pixel32(const RenderScene& s, int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, s.surface->bits + y * s.surface->rowBytes + 4 * x, 4);
    return v;
}

// Edges on whole pixels fall on sample borders at each of the three scales, so no blending may
// appear. The right and bottom edges are exclusive: columns 5 to 30 and rows 7 to 21 are filled.
TEST(Rasterizer, WholePixelRectangleAtHighQualityHasNoPartialPixels) {
    for (int32_t scale : {1, 2, 4}) {
        RenderScene s(40, 30, DibSurface::kRgb32, scale);
        s.Begin(0xFFFFFF);
        s.Fill(PathBuilder().Rect(5, 7, 31, 22), s.Solid(0xFF204080));
        s.End();
        for (int32_t y = 0; y < 30; y++) {
            for (int32_t x = 0; x < 40; x++) {
                bool inside = x >= 5 && x < 31 && y >= 7 && y < 22;
                ASSERT_EQ(Pixel32(s, x, y), inside ? 0xFF204080u : 0xFFFFFFFFu) << x << "," << y << " scale " << scale;
            }
        }
    }
}

TEST(Rasterizer, EdgeAQuarterIntoAPixelGivesThreeQuartersCoverage) {
    RenderScene s(30, 10, DibSurface::kRgb32, 4);
    s.Begin(0xFFFFFF);
    // At scale 4 the left edge lies at 10.25 x 4 = sample column 41. Pixel 10 owns columns 40 to
    // 43, so three of its four columns are covered on each of its four sub-rows.
    s.Fill(PathBuilder().Rect(10.25, 2, 20, 8), s.Solid(0xFF000000));
    s.End();
    // 12 of 16 samples black, 4 white (the background is a shape too): 4 x 255 / 16.
    EXPECT_EQ(Pixel32(s, 10, 4), 0xFF3F3F3Fu);
    EXPECT_EQ(Pixel32(s, 11, 4), 0xFF000000u);
    EXPECT_EQ(Pixel32(s, 9, 4), 0xFFFFFFFFu);
}

TEST(Rasterizer, RunCoveringHalfTheSubRowsGivesHalfTheColour) {
    RenderScene s(30, 10, DibSurface::kRgb32, 4);
    s.Begin(0xFFFFFF);
    // The top edge lies at 2.5 x 4 = sub-row 10. Pixel row 2 owns sub-rows 8 to 11, so only 10 and
    // 11 are covered, and x = 10 is far enough from both sides for the vertical coverage alone to
    // count.
    s.Fill(PathBuilder().Rect(5, 2.5, 20, 8), s.Solid(0xFF000000));
    s.End();
    // Two of four sub-rows: half black over white, (255 x 128) >> 8 = 127.
    EXPECT_EQ(Pixel32(s, 10, 2), 0xFF7F7F7Fu);
    EXPECT_EQ(Pixel32(s, 10, 3), 0xFF000000u);
}

TEST(Rasterizer, ScaleTwoUsesFourSamples) {
    RenderScene s(30, 10, DibSurface::kRgb32, 2);
    s.Begin(0xFFFFFF);
    // At scale 2 the edge is at sample column 21 and pixel 10 owns columns 20 and 21, which leaves
    // one white column over two sub-rows: 510 >> 2 = 127, or 0x7F.
    s.Fill(PathBuilder().Rect(10.5, 2, 20, 8), s.Solid(0xFF000000));
    s.End();
    // Two of four samples white: 2 x 255 >> 2.
    EXPECT_EQ(Pixel32(s, 10, 4), 0xFF7F7F7Fu);
}

// The four pixels read take the layers apart: blue alone at (2, 2), red over blue at (7, 7), green
// over blue at (17, 17) and all three at (12, 12). Only the last depends on the order of the
// translucent pair: swapped, red would stay at 0x80 and green would drop to 0x40.
TEST(Rasterizer, TranslucentOverlapsCompositeInDepthOrder) {
    RenderScene s(20, 20, DibSurface::kRgb32, 1);
    s.Begin(0xFFFFFF);
    s.Fill(PathBuilder().Rect(0, 0, 20, 20), s.Solid(0xFF0000FF));
    s.Fill(PathBuilder().Rect(5, 5, 15, 15), s.Solid(0x80FF0000));
    s.Fill(PathBuilder().Rect(10, 10, 20, 20), s.Solid(0x8000FF00));
    s.End();
    // Red 0x80 premultiplied (0x80, 0, 0) over blue: blue 255 x 128 >> 8 = 127.
    EXPECT_EQ(Pixel32(s, 7, 7), 0xFF80007Fu);
    // Green over that: red 0x80 x 128 >> 8 = 64, blue 127 x 128 >> 8 = 63.
    EXPECT_EQ(Pixel32(s, 12, 12), 0xFF40803Fu);
    EXPECT_EQ(Pixel32(s, 17, 17), 0xFF00807Fu);
    EXPECT_EQ(Pixel32(s, 2, 2), 0xFF0000FFu);
}

TEST(Rasterizer, WindingRuleCountsDirections) {
    // Two rectangles drawn in the same direction overlap: winding keeps the overlap
    // filled, even-odd leaves it empty.
    for (uint8_t rule : {EdgeRecord::kRuleWinding, EdgeRecord::kRuleOnePaint}) {
        RenderScene s(30, 10, DibSurface::kRgb32, 1);
        s.Begin(0xFFFFFF);
        PathBuilder p;
        // The overlap is x 10 to 16. At x = 12 two left edges have been crossed, so the winding
        // count is 2 and not zero, while the even-odd state has toggled twice and is off again.
        p.Rect(2, 2, 16, 8).Rect(10, 2, 26, 8);
        s.Fill(p, s.Solid(0xFF000000), rule);
        s.End();
        EXPECT_EQ(Pixel32(s, 5, 5), 0xFF000000u);
        EXPECT_EQ(Pixel32(s, 20, 5), 0xFF000000u);
        EXPECT_EQ(Pixel32(s, 12, 5), rule == EdgeRecord::kRuleWinding ? 0xFF000000u : 0xFFFFFFFFu);
        EXPECT_EQ(Pixel32(s, 28, 5), 0xFFFFFFFFu);
    }
}

// Fill takes a single paint, so the edges are built by hand. An edge toggles each paint it names,
// whichever side the paint is named for: red is the left paint at x = 5 although its region lies
// to the right. At x = 15 red goes off and blue comes on in one step, and at x = 25 blue goes off,
// so neither region is drawn twice and no gap opens between them.
TEST(Rasterizer, TwoPaintEdgesToggleBothSides) {
    // A shared edge with a paint on each side: left and right regions each filled once.
    RenderScene s(30, 10, DibSurface::kRgb32, 1);
    s.Begin(0xFFFFFF);
    RasterPaint* red = s.Solid(0xFFFF0000);
    RasterPaint* blue = s.Solid(0xFF0000FF);
    blue->depthKey = 1;  // the second style of the shape
    // AddShape is given only the first paint, and blue is reached through this link.
    red->nextPaint = blue;
    EdgeRecord* list = nullptr;
    EdgeBuilder b(&s.host, &s.edgePool, &list);
    b.fillRule = EdgeRecord::kRuleTwoPaints;
    b.leftPaint = red;
    b.AddCurve(Curve::FromLine(Point{5, 2}, Point{5, 8}));
    b.leftPaint = red;
    b.rightPaint = blue;
    b.AddCurve(Curve::FromLine(Point{15, 2}, Point{15, 8}));
    b.leftPaint = blue;
    b.rightPaint = nullptr;
    b.AddCurve(Curve::FromLine(Point{25, 2}, Point{25, 8}));
    s.edgeLists.push_back(list);
    s.rasterizer->AddShape(list, red, nullptr, nullptr);
    s.End();
    EXPECT_EQ(Pixel32(s, 10, 5), 0xFFFF0000u);
    EXPECT_EQ(Pixel32(s, 20, 5), 0xFF0000FFu);
    EXPECT_EQ(Pixel32(s, 27, 5), 0xFFFFFFFFu);
    red->nextPaint = nullptr;
}

TEST(Rasterizer, ClipPaintGatesClippedPaintsAndIsNeverDrawn) {
    for (int32_t scale : {1, 4}) {
        RenderScene s(40, 40, DibSurface::kRgb32, scale);
        s.Begin(0xFFFFFF);
        RasterPaint* clip = s.ClipPaint();
        clip->clipChain = kClipChainEnd;
        PathBuilder mask;
        mask.Circle(20, 20, 12);
        // The mask is added before the shape it gates and ends the chain itself, so nothing clips
        // the clip. The green rectangle then names the clip as its chain, while the blue one names
        // none and is drawn outside the circle.
        s.Fill(mask, clip, EdgeRecord::kRuleOnePaint, kClipChainEnd);
        RasterPaint* chain = clip;
        s.Fill(PathBuilder().Rect(0, 0, 40, 20), s.Solid(0xFF00A000), EdgeRecord::kRuleOnePaint, chain);
        s.Fill(PathBuilder().Rect(30, 30, 38, 38), s.Solid(0xFF0000A0));
        s.End();
        EXPECT_EQ(Pixel32(s, 20, 12), 0xFF00A000u) << scale;  // inside the clip and the rect
        EXPECT_EQ(Pixel32(s, 2, 2), 0xFFFFFFFFu) << scale;    // in the rect, outside the clip
        EXPECT_EQ(Pixel32(s, 20, 28), 0xFFFFFFFFu) << scale;  // in the clip, outside the rect
        EXPECT_EQ(Pixel32(s, 34, 34), 0xFF0000A0u) << scale;  // unclipped shape
        if (scale == 4) EXPECT_SCENE_HASH(s, "clip-paint-s4", 0x5042bbf66e055fa5);
    }
}

TEST(Rasterizer, RowsWithOnlyWholePixelClipEdgesAreSkipped) {
    RenderScene s(40, 60, DibSurface::kRgb32, 4);
    // With Begin(-1) no background is painted, so a pixel that nothing draws keeps the 0x11
    // pattern. That is how the test tells an untouched row from one painted in some colour.
    std::memset(s.surface->bits, 0x11, size_t(s.surface->rowBytes) * 60);
    s.Begin(-1);
    RasterPaint* clip = s.ClipPaint();
    // The clip runs from row 2 to 57 and the circle only from 29.5 to 50.5, so the rows between
    // cross clip edges on whole pixels and no visible paint.
    s.Fill(PathBuilder().Rect(4, 2, 36, 58), clip, EdgeRecord::kRuleOnePaint, kClipChainEnd);
    s.Fill(PathBuilder().Circle(20, 40, 10.5), s.Solid(0xFF204060), EdgeRecord::kRuleOnePaint, clip);
    s.Fill(PathBuilder().Rect(0, 0, 40, 1), s.Solid(0xFFFFFFFF));
    s.End();
    EXPECT_EQ(Pixel32(s, 20, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel32(s, 20, 10), 0x11111111u);  // clip rows without paint: untouched
    EXPECT_EQ(Pixel32(s, 20, 40), 0xFF204060u);
    EXPECT_EQ(Pixel32(s, 2, 40), 0x11111111u);
    EXPECT_SCENE_HASH(s, "whole-row-clip", 0xa6aba131d65a606d);
}

TEST(Rasterizer, EdgesBeyondTheTargetAndTheRasterRange) {
    for (int32_t scale : {1, 4}) {
        RenderScene s(50, 40, DibSurface::kRgb32, scale);
        s.Begin(0xFFFFFF);
        // Far beyond the 16-bit raster range on the left and above: clamped to vertical
        // lines on the border, so the shape still covers the whole target.
        s.Fill(PathBuilder().Rect(-30000, -30000, 25, 60), s.Solid(0xFF804020));
        // Hanging over the right and bottom edges.
        s.Fill(PathBuilder().Circle(48, 38, 10), s.Solid(0xFF2080FF));
        s.End();
        EXPECT_EQ(Pixel32(s, 0, 0), 0xFF804020u) << scale;
        EXPECT_EQ(Pixel32(s, 24, 39), 0xFF804020u) << scale;
        EXPECT_EQ(Pixel32(s, 30, 5), 0xFFFFFFFFu) << scale;
        EXPECT_EQ(Pixel32(s, 49, 39), 0xFF2080FFu) << scale;
        EXPECT_SCENE_HASH(s, "beyond-" + std::to_string(scale), scale == 1 ? 0x7c69c0cab003ed37 : 0xd0270b3b6c7255d9);
    }
}

TEST(Rasterizer, CallerClipLeavesPixelsOutsideIt) {
    RenderScene s(40, 40, DibSurface::kRgb32, 4);
    s.Begin(0x000000);
    s.End();
    ::Rect clip{10, 30, 5, 25};
    // The first, empty scene makes the whole target black, so black left after the second one
    // marks pixels the clip protected. The integer Rect holds xmin, xmax, ymin, ymax with
    // exclusive maxima, unlike the path's Rect, which takes two corners. The circle reaches x 5 to
    // 35 and y 0 to 30, so it passes the clip on all four sides, and pixel (10, 5) is the first
    // one inside.
    s.Begin(0xFFFFFF, &clip);
    s.Fill(PathBuilder().Circle(20, 15, 15), s.Solid(0xFFFF0000));
    s.End();
    EXPECT_EQ(Pixel32(s, 9, 15), 0xFF000000u);
    EXPECT_EQ(Pixel32(s, 30, 15), 0xFF000000u);
    EXPECT_EQ(Pixel32(s, 20, 4), 0xFF000000u);
    EXPECT_EQ(Pixel32(s, 20, 25), 0xFF000000u);
    EXPECT_EQ(Pixel32(s, 20, 15), 0xFFFF0000u);
    EXPECT_EQ(Pixel32(s, 10, 5), 0xFFFF0000u);
}

// Draws a scene with one moving rectangle.
void DrawMoving(RenderScene& s, double rx, const ::Rect* clip) {
    s.Begin(0xF0F0F0, clip);
    s.Fill(PathBuilder().Circle(40, 30, 25), s.Solid(0xFF3060C0));
    // The rectangle is translucent, so painting it twice over the same pixels would darken them.
    // An incremental render must therefore start again from the background inside its clip.
    s.Fill(PathBuilder().Rect(rx, 12.3, rx + 17.6, 41.7), s.Solid(0xA0E02020));
    s.Fill(PathBuilder().Star(40, 30, 22), s.Solid(0x8020C040), EdgeRecord::kRuleWinding);
    s.Fill(PathBuilder().Circle(60, 45, 9.5), s.Solid(0xFF202020));
    s.End();
}

TEST(Rasterizer, IncrementalRenderOfChangedRectangleMatchesFullRender) {
    for (int32_t scale : {1, 2, 4}) {
        RenderScene full(80, 60, DibSurface::kRgb32, scale);
        DrawMoving(full, 30.4, nullptr);
        RenderScene incremental(80, 60, DibSurface::kRgb32, scale);
        DrawMoving(incremental, 8.2, nullptr);
        // The dirty rectangle covers the old and the new place of the rectangle.
        ::Rect dirty{8, 49, 12, 42};
        // The rectangle moves from x 8.2 to 25.8 over to x 30.4 to 48, between y 12.3 and 41.7.
        // The dirty area rounds these outwards to whole pixels. Too small an area would leave
        // parts of the old rectangle behind or cut the new one, and the surfaces would differ.
        DrawMoving(incremental, 30.4, &dirty);
        EXPECT_TRUE(SurfacesEqual(*incremental.surface, *full.surface, "incremental-" + std::to_string(scale)));
    }
}

TEST(Rasterizer, ShapeOfOnlyClearPaintsAddsNothing) {
    RenderScene s(10, 10, DibSurface::kRgb32, 1);
    s.Begin(0xFFFFFF);
    // Read after Begin, because the background is a shape too and may already have moved the
    // counter. A fill whose only paint has alpha 0 must not take a depth of its own.
    uint64_t before = s.rasterizer->DepthCounter();
    s.Fill(PathBuilder().Rect(0, 0, 10, 10), s.Solid(0x00FF0000));
    EXPECT_EQ(s.rasterizer->DepthCounter(), before);
    s.End();
    EXPECT_EQ(Pixel32(s, 5, 5), 0xFFFFFFFFu);
}

TEST(Rasterizer, DepthOrderHoldsPastSixtyFiveThousandShapes) {
    RenderScene s(10, 10, DibSurface::kRgb32, 1);
    s.Begin(0xFFFFFF);
    s.Fill(PathBuilder().Rect(0, 0, 10, 10), s.Solid(0xFFFF0000));
    // Pushes the two shapes more than 65536 depths apart without the cost of drawing anything, so
    // a depth kept in 16 bits could not tell how they lie.
    for (int i = 0; i < 70000; i++) s.rasterizer->SkipDepth(nullptr);
    s.Fill(PathBuilder().Rect(2, 2, 8, 8), s.Solid(0xFF00FF00));
    s.End();
    EXPECT_EQ(Pixel32(s, 5, 5), 0xFF00FF00u);
    EXPECT_EQ(Pixel32(s, 0, 0), 0xFFFF0000u);
}

// The first paint covers x 2 to 8 and the second 4 to 9. They share a depth key, so in the overlap
// from 4 to 8 only the order of arrival decides, and x = 8 shows that the second is drawn where
// the first has ended.
TEST(Rasterizer, EqualDepthKeysKeepArrivalOrderAndLaterLiesBelow) {
    RenderScene s(10, 10, DibSurface::kRgb32, 1);
    s.Begin(-1);
    RasterPaint* first = s.Solid(0xFFFF0000);
    RasterPaint* second = s.Solid(0xFF00FF00);
    EdgeRecord* list = nullptr;
    EdgeBuilder b(&s.host, &s.edgePool, &list);
    b.leftPaint = first;
    b.fillRule = EdgeRecord::kRuleOnePaint;
    // Paint and fill rule stay set on the builder from one curve to the next, so this pair of
    // lines opens and closes the first paint.
    b.AddCurve(Curve::FromLine(Point{2, 0}, Point{2, 10}));
    b.AddCurve(Curve::FromLine(Point{8, 0}, Point{8, 10}));
    b.leftPaint = second;
    b.AddCurve(Curve::FromLine(Point{4, 0}, Point{4, 10}));
    b.AddCurve(Curve::FromLine(Point{9, 0}, Point{9, 10}));
    s.edgeLists.push_back(list);
    first->nextPaint = second;
    s.rasterizer->AddShape(list, first, nullptr, nullptr);  // both get the same depth key
    s.End();
    EXPECT_EQ(Pixel32(s, 3, 5), 0xFFFF0000u);
    EXPECT_EQ(Pixel32(s, 6, 5), 0xFFFF0000u);  // second arrived later: below first
    EXPECT_EQ(Pixel32(s, 8, 5), 0xFF00FF00u);
    first->nextPaint = nullptr;
}

TEST(Rasterizer, NullPaintSetsAbortFlagAndStopsTheList) {
    RenderScene s(10, 10, DibSurface::kRgb32, 1);
    s.Begin(0xFFFFFF);
    EdgeRecord* list = nullptr;
    // Neither side is given a paint here. The list goes straight to AddEdgeList, and the abort
    // flag on the host is the only sign of failure the test looks at.
    EdgeBuilder b(&s.host, &s.edgePool, &list);
    b.AddCurve(Curve::FromLine(Point{2, 0}, Point{2, 10}));
    s.edgeLists.push_back(list);
    s.rasterizer->AddEdgeList(list);
    EXPECT_TRUE(s.host.aborted);
}

TEST(Rasterizer, MixerServiceEveryThirtyTwoRowsAndDrawingFlushed) {
    for (int32_t scale : {1, 2, 4}) {
        RenderScene s(20, 100, DibSurface::kRgb32, scale);
        s.Begin(0xFFFFFF);
        s.Fill(PathBuilder().Circle(10, 50, 9.7), s.Solid(0xFF000000));
        s.End();
        EXPECT_EQ(s.host.flushes, 1);
        // Every raster row that is a multiple of 32; at scale 4 the stretches of whole
        // pixel rows (above and below the circle) are painted without the service.
        int32_t rows = 100 * scale;
        // Rounding up counts row 0 as well: 100 rows give (100 + 31) / 32 = 4 calls, at rows 0,
        // 32, 64 and 96, and 200 rows give 7. At scale 4 the circle spans sub-rows 161.2 to 238.8,
        // so row 160 falls just above it.
        if (scale < 4) EXPECT_EQ(s.host.mixerCalls, (rows + 31) / 32) << scale;
        else EXPECT_EQ(s.host.mixerCalls, 2) << "rows 192 and 224 are in the circle";
    }
}

TEST(Rasterizer, ClearToColourFillsTheClip) {
    RenderScene s(12, 9, DibSurface::kArgb32, 4);
    // The colour carries no alpha of its own, yet the pixels come out opaque, and the target
    // counts as having content from then on.
    s.rasterizer->ClearToColour(0x336699);
    for (int32_t y = 0; y < 9; y++) {
        for (int32_t x = 0; x < 12; x++) ASSERT_EQ(Pixel32(s, x, y), 0xFF336699u);
    }
    EXPECT_EQ(s.rasterizer->TargetHasContent(), 1);
}

TEST(Rasterizer, TranslucentPaintOverTargetWithoutContentCountsWhite) {
    RenderScene s(10, 10, DibSurface::kArgb32, 1);
    // Begin would lay down a background, so the scene is started by Reset alone and the content
    // flag is cleared by hand before the fill.
    s.rasterizer->Reset();
    s.rasterizer->SetTargetHasContent(false);
    s.Fill(PathBuilder().Rect(0, 0, 10, 10), s.Solid(0x80000000));
    s.End();
    // Half black over opaque white.
    EXPECT_EQ(Pixel32(s, 5, 5), 0xFF7F7F7Fu);
}

TEST(Rasterizer, TransparentTargetKeepsPremultipliedAlpha) {
    RenderScene s(60, 40, DibSurface::kArgb32, 4);
    s.Begin(-1);
    s.Fill(PathBuilder().Circle(25, 20, 15), s.Solid(0x80FF8000));
    s.Fill(PathBuilder().Rect(20, 5, 55, 30), s.Solid(0x400040FF));
    s.End();
    // Both shapes cover this pixel. The rectangle's alpha 0x40 leaves 256 - 64 = 192 parts of what
    // lies below: 128 x 192 >> 8 = 96, and 64 + 96 = 160, or 0xA0.
    EXPECT_EQ(Pixel32(s, 25, 20) >> 24, 0xA0u);  // 0x80 + 0x40 x 0x80 >> 8 ... over
    EXPECT_EQ(Pixel32(s, 1, 1), 0u);
    // Only the rectangle is here. Its colour is stored multiplied by its alpha: green 0x40 becomes
    // 0x10 and blue 0xFF becomes 0x40.
    EXPECT_EQ(Pixel32(s, 50, 10), 0x40001040u);
    EXPECT_SCENE_HASH(s, "transparent-argb", 0xf67e2a9123246249);
}

TEST(Rasterizer, BottomUpTargetStoresRowsReversed) {
    RenderScene top(20, 10, DibSurface::kRgb24, 4);
    RenderScene bottom(20, 10, DibSurface::kRgb24, 4, DibSurface::kBottomUpFlag);
    for (RenderScene* s : {&top, &bottom}) {
        s->Begin(0xFFFFFF);
        // The circle covers rows 0 to 7 and leaves 8 and 9 white, so the picture is not its own
        // mirror image and a missing reversal would show.
        s->Fill(PathBuilder().Circle(8, 3, 5), s->Solid(0xFF102030));
        s->End();
    }
    for (int32_t y = 0; y < 10; y++) {
        EXPECT_EQ(std::memcmp(top.surface->bits + y * top.surface->rowBytes,
                              bottom.surface->bits + (9 - y) * bottom.surface->rowBytes, size_t(top.surface->rowBytes)),
                  0)
            << y;
    }
}

// Thirteen layers of alpha 16 black over white, composited one by one.
uint32_t Layers(int32_t n) {
    uint32_t c = 255;
    // 240 is 256 less the alpha of 16. Each layer drops its fraction, 255 to 239 to 224 and so on,
    // so the result has to be stepped through and cannot come from one power.
    for (int32_t i = 0; i < n; i++) c = c * 240 >> 8;
    return c;
}

TEST(Rasterizer, ThirteenTranslucentPaintsKeepTwelveBeforeVersionEight) {
    for (int32_t version : {7, 8}) {
        RenderScene s(8, 4, DibSurface::kRgb32, 4);
        s.host.version = version;
        // The target is set again after the version changes and before anything is drawn, so the
        // setup runs under the version being tested.
        s.rasterizer->SetTarget(s.surface.get(), nullptr, 0);
        s.Begin(0xFFFFFF);
        for (int i = 0; i < 13; i++) s.Fill(PathBuilder().Rect(1.5, 0, 7, 4), s.Solid(0x10000000));
        s.End();
        // Coverage runs record the paints: before version 8 a slot keeps 12, the last
        // one overwritten down to the background, so two layers are lost; from version
        // 8 all 13 are kept. Whole pixels and the half-covered one alike.
        uint32_t stack = version == 7 ? Layers(11) : Layers(13);
        EXPECT_EQ(Pixel32(s, 3, 2) & 0xFF, stack);
        // The left edge at 1.5 leaves 8 of the 16 samples of pixel 1 white. Layers(11) is 122 and
        // Layers(13) is 106, so this pixel is (2040 + 976) >> 4 = 188 before version 8 and (2040 +
        // 848) >> 4 = 180 from it on.
        EXPECT_EQ(Pixel32(s, 1, 2) & 0xFF, (8 * 255 + 8 * stack) >> 4) << version;
    }
}

TEST(Rasterizer, BeyondTwoHundredFiftyFivePaintsTheLastSlotIsOverwritten) {
    RenderScene s(4, 2, DibSurface::kRgb32, 1);
    s.Begin(0xFFFFFF);
    for (int i = 0; i < 260; i++) s.Fill(PathBuilder().Rect(0, 0, 4, 2), s.Solid(0x08000000));
    s.End();
    // 254 translucent paints are kept; the 255th slot ends holding the background.
    uint32_t c = 255;
    // Alpha 8 leaves 248 of 256 parts, truncated per layer as in Layers: 255, 247, 239.
    for (int i = 0; i < 254; i++) c = c * 248 >> 8;
    EXPECT_EQ(Pixel32(s, 1, 1) & 0xFF, c);
}

TEST(Rasterizer, BitmapPaintWithoutImageIsDrawnAsItsColour) {
    RenderScene s(6, 6, DibSurface::kRgb32, 4);
    s.Begin(0xFFFFFF);
    RasterPaint* p = s.Solid(0xFF336699);
    p->kind = RasterPaint::kBitmap;
    s.Fill(PathBuilder().Rect(1, 1, 5, 5), p);
    s.End();
    // Drawing changes the caller's paint: its kind is rewritten to solid, not just treated as such
    // for one scene.
    EXPECT_EQ(p->kind, RasterPaint::kSolid);
    EXPECT_EQ(Pixel32(s, 3, 3), 0xFF336699u);
}

TEST(Rasterizer, RandomOutlinesStayInsideTheClip) {
    // Random curves, huge coordinates included, in every format and quality: nothing
    // is written outside the clip (and the sanitizers see no stray access).
    uint32_t seed = 4242;
    auto next = [&](int32_t range) {
        // The fixed seed repeats the same sequence in each run. The shift drops the low bits, the
        // weakest of such a generator, and the remainder less range stays between -range and
        // range.
        seed = seed * 1664525u + 1013904223u;
        return int32_t((seed >> 4) % uint32_t(2 * range + 1)) - range;
    };
    for (int32_t index = 0; index < kDrawableSurfaceFormats; index++) {
        SurfaceFormat format = static_cast<SurfaceFormat>(index);
        for (int32_t scale : {1, 2, 4}) {
            RenderScene s(37, 29, format, scale);
            s.rasterizer->SetIndexDitherMode(index % 3);
            s.rasterizer->SetTarget(s.surface.get(), nullptr, 0);
            std::memset(s.surface->bits, 0x5A, size_t(s.surface->rowBytes) * size_t(s.surface->height));
            // Copied before any drawing, so the comparison below needs no knowledge of how a
            // format stores its pixels.
            std::vector<uint8_t> before(s.surface->bits, s.surface->bits + s.surface->rowBytes * s.surface->height);
            ::Rect clip{5, 30, 3, 21};
            s.Begin(-1, &clip);
            for (int shape = 0; shape < 12; shape++) {
                PathBuilder p;
                // Shapes 0 and 6 use huge coordinates, 4 and 8 use up to 60000, and the others
                // stay near the surface, where their edges cross the clip.
                int32_t range = shape % 6 == 0 ? (1 << 28) : shape % 4 == 0 ? 60000 : 60;
                p.MoveTo(next(range), next(range));
                for (int k = 0; k < 5; k++) {
                    if (next(1) > 0) p.LineTo(next(range), next(range));
                    else p.CurveTo(next(range), next(range), next(range), next(range));
                }
                p.Close();
                next(1);
                uint32_t colour = seed;
                // Odd shapes are forced opaque, and even ones keep whatever alpha the seed holds.
                // The fill rule cycles through the values 0, 1 and 2.
                s.Fill(p, s.Solid(colour | (shape % 2 ? 0xFF000000u : 0)), uint8_t(shape % 3));
            }
            s.End();
            int32_t bpp = DibSurface::BitsPerPixel(format);
            for (int32_t y = 0; y < 29; y++) {
                for (int32_t x = 0; x < 37; x++) {
                    if (x >= clip.xmin && x < clip.xmax && y >= clip.ymin && y < clip.ymax) continue;
                    // Pixels are compared bit by bit, highest bit first, because small formats
                    // share a byte between neighbours. At 4 bits per pixel, pixel 4 is the high
                    // half of byte 2 and must stay, while pixel 5, the first inside the clip, is
                    // the low half and may change.
                    for (int32_t bit = x * bpp; bit < (x + 1) * bpp; bit++) {
                        size_t at = size_t(y * s.surface->rowBytes + (bit >> 3));
                        uint8_t mask = uint8_t(0x80 >> (bit & 7));
                        ASSERT_EQ(s.surface->bits[at] & mask, before[at] & mask)
                            << "format " << index << " scale " << scale << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

}  // namespace
