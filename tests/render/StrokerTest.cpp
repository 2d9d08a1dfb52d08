/*
 * Draws strokes and checks single pixels, or runs a Stroker against a counting host and inspects
 * the edges it leaves in a list. The pixel tests go through RenderScene in the order Begin,
 * Stroke, End and read the surface afterwards; the direct ones call BeginLine before adding arcs
 * or segments, then hand the list back to its EdgePool. Stroke widths are in raster units, so a
 * pixel is as many units as the scale. A last test hashes one crowded drawing at three scales.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Golden.h"
#include "render/RenderTables.h"
#include "render/Stroker.h"
#include "support/RenderHarness.h"

namespace {

// Valid for 32-bit surfaces only, since the row is indexed as uint32_t.
uint32_t PixelAt(const RenderScene& s, int32_t x, int32_t y) {
    return reinterpret_cast<const uint32_t*>(s.surface->bits + size_t(y) * size_t(s.surface->rowBytes))[x];
}

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kInk = 0xFF102080;

// The plain-forms switch belongs to no scene, so TearDown turns it off again; otherwise the
// setting would carry over into tests outside this fixture.
class StrokerScene : public ::testing::Test {
protected:
    void SetUp() override { ForcePlainForms(true); }
    void TearDown() override { ForcePlainForms(false); }
};

TEST_F(StrokerScene, HintedOnePixelLineCoversExactlyOneRow) {
    RenderScene s(50, 20, DibSurface::kArgb32, 4);
    s.Begin(0xFFFFFF);
    // At scale 4 a width of 4 is one pixel. Unhinted, a line centred on 10.3 would span 9.8 to
    // 10.8 and touch rows 9 and 10.
    s.Stroke(PathBuilder().MoveTo(5, 10.3).LineTo(45, 10.3), s.Solid(kInk), 4,
             Stroker::kPixelHinting | Stroker::kStartCapNone | Stroker::kEndCapNone);
    s.End();
    for (int32_t x = 7; x < 44; x++) {
        EXPECT_EQ(PixelAt(s, x, 10), kInk) << x;
        EXPECT_EQ(PixelAt(s, x, 9), kWhite) << x;
        EXPECT_EQ(PixelAt(s, x, 11), kWhite) << x;
    }
}

TEST(Stroker, HintingRoundsWidthsAndThinWidthsTakeTheThinPath) {
    CountingRasterHost host;
    EdgePool pool;
    EdgeRecord* list = nullptr;
    Stroker hinted(&host, &pool, &list, 4, Stroker::kPixelHinting, 0x300);
    hinted.BeginLine(6, nullptr);
    EXPECT_EQ(hinted.width, 4);
    hinted.BeginLine(3, nullptr);
    EXPECT_EQ(hinted.width, 4);  // rounded to 0, then at least the scale
    Stroker plain(&host, &pool, &list, 4, 0, 0x300);
    plain.BeginLine(3, nullptr);
    EXPECT_EQ(plain.width, 4);  // at least one pixel
    EXPECT_EQ(plain.thick, 1);  // widths below a pixel take the pixel
    // At scale 1 the bound between thin and thick falls between 3 and 4 units, so a line three
    // pixels wide still counts as thin.
    Stroker one(&host, &pool, &list, 1, 0, 0x300);
    one.BeginLine(3, nullptr);
    EXPECT_EQ(one.width, 3);
    EXPECT_EQ(one.thick, 0);
    one.BeginLine(4, nullptr);
    EXPECT_EQ(one.thick, 1);
    FreeEdgeList(&pool, list);
}

TEST(Stroker, HalfCircleArcIsFourQuadraticPieces) {
    CountingRasterHost host;
    EdgePool pool;
    EdgeRecord* list = nullptr;
    Stroker s(&host, &pool, &list, 4, 0, 0x300);
    RasterPaint paint(nullptr);
    s.BeginLine(40, &paint);
    // Radius 20 is half the width given to BeginLine. Both ends have x 100, so the order of the
    // points decides the side: from y 120 to y 80 the arc passes through +x.
    s.AddRoundArc(Point{100, 120}, Point{100, 80}, Point{100, 100});
    int32_t n = 0;
    for (EdgeRecord* e = list; e; e = e->next) {
        n++;
        EXPECT_GE(e->x1, 100);
        EXPECT_GE(e->x2, 100);  // the arc bulges to +x
        EXPECT_LE(std::max(e->x1, e->x2), 121);
    }
    EXPECT_EQ(n, 4);
    FreeEdgeList(&pool, list);
}

TEST_F(StrokerScene, CapsNoneSquareAndRound) {
    struct Case {
        uint16_t flags;
        // at57 is compared with pixel (63, 16), which lies in the square cap's corner and outside
        // the round cap; at62 and at66 are columns on the centre row.
        uint32_t at62, at57, at66;
    };
    // A 10-pixel line from x 20 to 60 at scale 1: square extends 5 pixels, round adds a
    // half circle (pixel 62 off the centre row by 0 is inside, 57 rows away is not).
    const Case cases[] = {
        {Stroker::kStartCapNone | Stroker::kEndCapNone, kWhite, kWhite, kWhite},
        {Stroker::kStartCapSquare | Stroker::kEndCapSquare, kInk, kInk, kWhite},
        {0, kInk, kWhite, kWhite},
    };
    for (const Case& c : cases) {
        RenderScene s(80, 40, DibSurface::kArgb32, 1);
        s.Begin(0xFFFFFF);
        s.Stroke(PathBuilder().MoveTo(20, 20).LineTo(60, 20), s.Solid(kInk), 10, c.flags);
        s.End();
        EXPECT_EQ(PixelAt(s, 62, 20), c.at62) << c.flags;
        EXPECT_EQ(PixelAt(s, 63, 16), c.at57) << c.flags;  // the square's corner
        EXPECT_EQ(PixelAt(s, 66, 20), c.at66) << c.flags;
        EXPECT_EQ(PixelAt(s, 58, 24), kInk);
        EXPECT_EQ(PixelAt(s, 40, 26), kWhite);
        // The start mirrors the end.
        EXPECT_EQ(PixelAt(s, 17, 20), c.at62) << c.flags;
    }
}

TEST_F(StrokerScene, RightAngleJoins) {
    struct Case {
        uint16_t join;
        uint32_t corner;
    };
    // Join 0 is the round join. With half width 5 the miter's tip is at (65, 65); the round join
    // ends 5 pixels from (60, 60) and the bevel cuts along x + y = 125, so both leave pixel (64,
    // 64) white.
    for (Case c : {Case{Stroker::kJoinMiter, kInk}, Case{Stroker::kJoinBevel, kWhite}, Case{0, kWhite}}) {
        RenderScene s(90, 90, DibSurface::kArgb32, 1);
        s.Begin(0xFFFFFF);
        s.Stroke(PathBuilder().MoveTo(20, 60).LineTo(60, 60).LineTo(60, 20), s.Solid(kInk), 10, c.join);
        s.End();
        EXPECT_EQ(PixelAt(s, 64, 64), c.corner) << c.join;  // 5.6 pixels from the join point
        EXPECT_EQ(PixelAt(s, 63, 61), kInk) << c.join;       // inside every join
        EXPECT_EQ(PixelAt(s, 56, 56), kInk) << c.join;       // the inner corner
    }
}

TEST_F(StrokerScene, SharpMiterIsCutAtTheLimit) {
    // Two lines meeting at 10 degrees at (80, 40): a full miter reaches 11.5 widths out.
    for (uint16_t limit : {uint16_t(0x300), uint16_t(0x1400)}) {
        RenderScene s(200, 80, DibSurface::kArgb32, 1);
        s.Begin(0xFFFFFF);
        double dy = 60 * std::tan(5 * 3.14159265358979 / 180);
        s.Stroke(PathBuilder().MoveTo(20, 40 - dy).LineTo(80, 40).LineTo(20, 40 + dy), s.Solid(kInk), 6,
                 Stroker::kJoinMiter, limit);
        s.End();
        EXPECT_EQ(PixelAt(s, 86, 40), kInk) << limit;  // one width beyond the join
        // The half width is 3, so the full tip lies 3 / sin 5 degrees = 34.4 pixels past the join,
        // near x 114. Pixel 100 is inside that and is lost once the limit cuts the miter.
        EXPECT_EQ(PixelAt(s, 100, 40), limit == 0x300 ? kWhite : kInk) << limit;
    }
}

TEST_F(StrokerScene, ClosedOutlineJoinsWhereNoCloseCaps) {
    for (bool noClose : {false, true}) {
        RenderScene s(60, 60, DibSurface::kArgb32, 1);
        s.Begin(0xFFFFFF);
        uint16_t flags = Stroker::kJoinMiter | Stroker::kStartCapNone | Stroker::kEndCapNone;
        if (noClose) flags |= Stroker::kNoClose;
        s.Stroke(PathBuilder().Rect(15, 15, 45, 45), s.Solid(kInk), 8, flags);
        s.End();
        // Without the closing join both ends stop flat at (15, 15), since caps are off, which
        // leaves the outer square from 11 to 15 empty.
        EXPECT_EQ(PixelAt(s, 12, 12), noClose ? kWhite : kInk);  // the first corner
        EXPECT_EQ(PixelAt(s, 47, 12), kInk);                      // a joined corner
        EXPECT_EQ(PixelAt(s, 30, 30), kWhite);                    // the hole
    }
}

TEST_F(StrokerScene, SinglePointWithRoundCapsIsADot) {
    RenderScene s(40, 40, DibSurface::kArgb32, 4);
    s.Begin(0xFFFFFF);
    // Width 40 at scale 4 is 10 pixels, so the round caps make a disc of radius 5. Pixel (24, 24)
    // would be filled by a square but is beyond the disc.
    s.Stroke(PathBuilder().MoveTo(20, 20).LineTo(20, 20), s.Solid(kInk), 40, 0);
    s.End();
    EXPECT_EQ(PixelAt(s, 20, 20), kInk);
    EXPECT_EQ(PixelAt(s, 23, 20), kInk);
    EXPECT_EQ(PixelAt(s, 20, 16), kInk);
    EXPECT_EQ(PixelAt(s, 26, 20), kWhite);
    EXPECT_EQ(PixelAt(s, 24, 24), kWhite);
    // With both caps none a point draws nothing.
    RenderScene none(40, 40, DibSurface::kArgb32, 4);
    none.Begin(0xFFFFFF);
    none.Stroke(PathBuilder().MoveTo(20, 20).LineTo(20, 20), none.Solid(kInk), 40,
                Stroker::kStartCapNone | Stroker::kEndCapNone);
    none.End();
    EXPECT_EQ(PixelAt(none, 20, 20), kWhite);
}

TEST(Stroker, VectorOutputAddsTheCentreLineWithTheWidth) {
    // A host that reports vector output makes the stroker emit the centre line itself as one edge,
    // with no outline and the width in tag.
    class VectorHost : public CountingRasterHost {
    public:
        bool VectorOutput() const override { return true; }
    };
    VectorHost host;
    EdgePool pool;
    EdgeRecord* list = nullptr;
    RasterPaint paint(nullptr);
    Stroker s(&host, &pool, &list, 1, 0, 0x300);
    s.BeginLine(7, &paint);
    s.AddSegment(Curve::FromLine(Point{10, 10}, Point{50, 30}));
    s.EndPath();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(list->tag, 7);
    EXPECT_EQ(list->x1, 10);
    EXPECT_EQ(list->y2, 30);
    FreeEdgeList(&pool, list);
}

// Every cap and join, thin and thick lines, curves, open and closed paths.
void DrawStrokes(RenderScene& s) {
    s.Begin(0xFFFFFF);
    // Widths multiplied by k keep their size in pixels at each scale: 7 * k is 7 pixels.
    int32_t k = s.rasterizer->Scale();
    const uint16_t caps[3] = {0, Stroker::kStartCapNone | Stroker::kEndCapNone,
                              Stroker::kStartCapSquare | Stroker::kEndCapSquare};
    const uint16_t joins[3] = {0, Stroker::kJoinBevel, Stroker::kJoinMiter};
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            double x = 10 + j * 62, y = 12 + i * 40;
            // The colour shifts with row and column, so the nine strokes differ; the largest sum,
            // 0xB060D0, stays clear of the alpha byte.
            s.Stroke(PathBuilder().MoveTo(x, y + 20).LineTo(x + 20, y).LineTo(x + 40, y + 22).CurveTo(x + 50, y, x + 30, y - 4),
                     s.Solid(0xFF000000 | (0x301070 + 0x402000 * uint32_t(i) + 0x000830 * uint32_t(j))), 7 * k,
                     uint16_t(caps[i] | joins[j]));
        }
    }
    // Thin lines of 1, 2 and 3 raster units, a hinted curve, a closed star, a dot.
    for (int w = 1; w <= 3; w++) {
        // These widths are not multiplied by k, so 1 to 3 units are whole pixels at scale 1 but
        // less than a pixel at scale 4.
        double y = 132 + w * 6;
        s.Stroke(PathBuilder().MoveTo(8, y).LineTo(60, y + 3).LineTo(70, y - 2), s.Solid(0xFF202020), w, 0);
        s.Stroke(PathBuilder().MoveTo(75, y).CurveTo(100, y - 12, 120, y + 2), s.Solid(0xFF802020), w, 0);
    }
    s.Stroke(PathBuilder().MoveTo(130, 150).CurveTo(150, 120, 180, 155), s.Solid(0xC020A020), 2 * k,
             Stroker::kPixelHinting);
    s.Stroke(PathBuilder().Star(160, 135, 22), s.Solid(0x80C02060), 3 * k, Stroker::kJoinMiter, 0x200);
    s.Stroke(PathBuilder().MoveTo(190, 120).LineTo(190, 120), s.Solid(0xFF0080FF), 9 * k, 0);
    s.Stroke(PathBuilder().MoveTo(190, 140).LineTo(190, 140), s.Solid(0xFF0080FF), 9 * k,
             Stroker::kStartCapSquare | Stroker::kEndCapSquare);
    s.End();
}

TEST_F(StrokerScene, CapsJoinsThinLinesAndDotsGolden) {
    // Each scale is compared under its own name, such as strokes-s4, because coverage along the
    // edges changes with the scale.
    for (int32_t scale : {1, 2, 4}) {
        RenderScene s(200, 160, DibSurface::kArgb32, scale);
        DrawStrokes(s);
        std::string name = "strokes-s" + std::to_string(scale);
        if (std::getenv("QVX_WRITE_PNG")) s.WritePng(name, 3);
        EXPECT_SCENE_HASH(s, name, GoldenHash(name.c_str()));
    }
}

}  // namespace
