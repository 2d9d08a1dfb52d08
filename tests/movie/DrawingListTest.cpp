/*
 * Checks the list that records drawing calls as commands and later turns them into edges and
 * paints. Some tests read the recorded commands, bounds and flags directly, which pins the meaning
 * of each word in a command. The others draw through Render, which opens and closes a small scene
 * around a callback, and AddDrawing, which builds the edges and gives them to the rasterizer.
 * Those compare whole surfaces with a blank scene, an equivalent list or an equivalent shape, so
 * they hold no stored hashes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "movie/Definition.h"
#include "movie/DrawingList.h"
#include "movie/PlacedObject.h"
#include "movie/ShapeParser.h"
#include "render/GradientFill.h"
#include "render/RasterPaint.h"
#include "render/RenderTables.h"
#include "support/RenderHarness.h"
#include "support/ShapeScene.h"
#include "support/ShapeWriter.h"

namespace {

// Draws the list at 1/20 (twips to pixels) into the scene.
void AddDrawing(RenderScene& s, const DrawingList& list, bool fillsOnly = false) {
    Matrix m = RasterMatrix(s, TwipsToPixels());
    ShapeTarget target;
    // The edges come from the scene's pool and not from this function, because the rasterizer is
    // handed pointers to them.
    target.pool = &s.edgePool;
    list.BuildEdges(m, ColorTransform(), &s.host, s.rasterizer.get(), &target, fillsOnly, false);
    s.edgeLists.push_back(target.edges);
    s.rasterizer->AddShape(target.edges, target.paints, nullptr, nullptr);
    // The target is local, so each paint in its chain is passed on to the scene, which has to keep
    // them until the drawing is finished.
    for (RasterPaint* p = target.paints; p; p = p->nextPaint) s.paints.emplace_back(p);
}

// The callback runs between Begin and End and should only add content; the surface is ready to
// compare once this returns. An empty callback gives the blank white reference.
std::unique_ptr<RenderScene> Render(const std::function<void(RenderScene&)>& draw, int32_t scale = 2) {
    auto s = std::make_unique<RenderScene>(60, 60, DibSurface::kArgb32, scale);
    s->Begin(0xFFFFFF);
    draw(*s);
    s->End();
    return s;
}

TEST(DrawingList, FillAlphaIsClampedToPercent) {
    DrawingList opaque(nullptr), clear(nullptr);
    // One value lies above the range and one below it: 150 must act as 100, and -5 as 0.
    opaque.BeginFill(0x2040C0, 150, false);
    clear.BeginFill(0x2040C0, -5, false);
    for (DrawingList* l : {&opaque, &clear}) {
        l->MoveTo(200, 200);
        l->LineTo(1000, 200);
        l->LineTo(1000, 1000);
        l->LineTo(200, 1000);
        l->EndFill();
    }
    // An end path goes in front of every fill.
    EXPECT_EQ(opaque.commands[0].kind, DrawingCommand::kEndPath);
    EXPECT_EQ(opaque.commands[1].kind, DrawingCommand::kSolidFill);
    // The alpha word is the percentage times 255, so full alpha is 100 x 255 = 25500. Without the
    // clamp, 150 would be stored as 38250.
    EXPECT_EQ(opaque.commands[1].words[2], 25500u);
    EXPECT_EQ(clear.commands[1].words[2], 0u);
    auto a = Render([&](RenderScene& s) { AddDrawing(s, opaque); });
    auto blank = Render([](RenderScene&) {});
    auto b = Render([&](RenderScene& s) { AddDrawing(s, clear); });
    // Row 30, column 30 of a surface 60 pixels wide. The square covers pixels 10 to 50, so this is
    // well inside it.
    uint32_t centre = reinterpret_cast<const uint32_t*>(a->surface->bits)[60 * 30 + 30];
    EXPECT_EQ(centre, 0xFF2040C0u);
    EXPECT_TRUE(SurfacesEqual(*b->surface, *blank->surface, "drawing-alpha-zero"));
}

TEST(DrawingList, GradientWithARatioOutOfRangeAddsNothing) {
    DrawingList l(nullptr);
    l.BeginFill(0xFF0000, 100, false);
    int32_t before = l.count;
    uint32_t colours[2] = {0xFF0000, 0x0000FF};
    double alphas[2] = {100, 50};
    // 256 is one past the largest ratio. The first ratio is valid, so this also shows that nothing
    // is recorded before the bad one is found.
    int32_t bad[2] = {0, 256};
    l.BeginGradientFill(true, 2, colours, alphas, bad, Matrix(), 0, 0);
    EXPECT_EQ(l.count, before);
    int32_t good[2] = {0, 255};
    l.BeginGradientFill(false, 2, colours, alphas, good, Matrix(), 0, 0);
    // Two commands are added: the end path that closes the fill begun above, then the gradient
    // itself.
    ASSERT_EQ(l.count, before + 2);
    const DrawingCommand& c = l.commands[l.count - 1];
    ASSERT_EQ(c.kind, DrawingCommand::kGradientFill);
    // The command stores a pointer to the gradient data in word 3, so the word has to be cast back
    // to read it.
    auto* g = reinterpret_cast<const DrawingGradient*>(c.words[3]);
    EXPECT_EQ(g->count, 2);
    EXPECT_EQ(g->rgba[1][2], 0xFF);
    EXPECT_EQ(g->rgba[1][3], 127);  // 50 x 0.01 x 255, truncated
}

// A fill the script leaves open is closed by a line back to its start, wherever it ends.
TEST(DrawingList, OpenFillsAreClosedToTheirStart) {
    // With close set, the third side is drawn explicitly. Without it the path stops at 400, 1100
    // and the list has to supply the side back to 100, 100.
    auto triangle = [](DrawingList& l, bool close) {
        l.BeginFill(0x30A050, 100, false);
        l.MoveTo(100, 100);
        l.LineTo(1000, 200);
        l.LineTo(400, 1100);
        if (close) l.LineTo(100, 100);
    };
    DrawingList closed(nullptr);
    triangle(closed, true);
    closed.EndFill();
    auto expected = Render([&](RenderScene& s) { AddDrawing(s, closed); });

    // The ways a path can end: an explicit end, a new fill, a move elsewhere, and nothing at all,
    // where the closing is left to the time of drawing. The new fill has zero alpha so that it
    // adds no pixels of its own.
    std::function<void(DrawingList&)> endings[] = {
        [](DrawingList& l) { l.EndFill(); },
        [](DrawingList& l) { l.BeginFill(0x000000, 0, false); },
        [](DrawingList& l) { l.MoveTo(0, 0); },
        [](DrawingList&) {},
    };
    int n = 0;
    for (auto& end : endings) {
        DrawingList open(nullptr);
        triangle(open, false);
        end(open);
        auto actual = Render([&](RenderScene& s) { AddDrawing(s, open); });
        EXPECT_TRUE(SurfacesEqual(*actual->surface, *expected->surface, "drawing-close-" + std::to_string(n++)));
    }
}

TEST(DrawingList, LineStyleLimits) {
    DrawingList l(nullptr);
    l.LineStyle(300, 0x000000, 100, false, 0x20, 100);
    const DrawingCommand& c = l.commands[l.count - 1];
    // The width is limited to 255 pixels before it is turned into twips: 255 x 20 = 5100, not 300
    // x 20 = 6000.
    EXPECT_EQ(c.words[0], 255u * 20);
    EXPECT_EQ(c.words[5], 256u);
    EXPECT_EQ(l.largestMiter, 256);
    l.LineStyle(2, 0x000000, 100, false, 0x00, 100);  // no miter join: the limit does not count
    EXPECT_EQ(l.commands[l.count - 1].words[5], 0u);
    l.LineStyle(2, 0, 100, false, 0x02, 0);
    // The flags gather over all the calls, so a list with both kinds of stroke has both bits set,
    // whatever the latest style was.
    EXPECT_EQ(l.flags, DrawingList::kSomeStrokeScales | DrawingList::kSomeStrokeUnscaled);
}

TEST(DrawingList, GrowsByFiftyThenByHalf) {
    DrawingList l(nullptr);
    l.invalidateOnAdd = 0;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 2300; i++) {
        l.LineTo(i, i);
        // A size is noted only when it changes, so each entry is one growth step.
        if (capacities.empty() || capacities.back() != l.capacity) capacities.push_back(l.capacity);
    }
    // Steps of 50 reach 1000 at index 19, and growth by half then gives 1500 and 2250. The 2,300
    // commands exceed 2250, so all of these steps occur. The check also guards the indexing below.
    ASSERT_GE(capacities.size(), 22u);
    EXPECT_EQ(capacities[0], 50);
    EXPECT_EQ(capacities[19], 1000);
    EXPECT_EQ(capacities[20], 1500);
    EXPECT_EQ(capacities[21], 2250);
    EXPECT_EQ(l.count, 2300);
}

TEST(DrawingList, BoundsWithAndWithoutStrokes) {
    DrawingList l(nullptr);
    l.LineStyle(2, 0, 100, false, 0, 0);  // 40 twips wide
    l.MoveTo(100, 100);
    // Halfway along the curve, y is 0.25 x 100 + 0.5 x 900 + 0.25 x 100 = 500, its lowest point on
    // the stage.
    l.CurveTo(500, 900, 900, 100);
    // The curve's extreme is at y 500; the control point (900) is not reached.
    EXPECT_EQ(l.edgeBounds, Rect::FromPoints(100, 100, 900, 500));
    // The stroke adds half its width, 20 twips, on every side of the edge bounds.
    EXPECT_EQ(l.bounds, Rect::FromPoints(80, 80, 920, 520));
}

TEST(DrawingList, ClearAndCloneOwnTheirData) {
    PlacedObject owner;
    DrawingList l(&owner);
    uint32_t colours[1] = {0xFF0000};
    double alphas[1] = {100};
    int32_t ratios[1] = {0};
    l.BeginGradientFill(true, 1, colours, alphas, ratios, Matrix::Fixed(0x20000, 0, 0, 0x20000, 5, 6), 0, 0);
    l.MoveTo(0, 0);
    l.LineTo(100, 0);
    EXPECT_TRUE(owner.flags & PlacedObject::kChanged);
    PlacedObject other;
    DrawingList* copy = l.Clone(&other);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->count, l.count);
    // The gradient is at index 1 because an end path is recorded in front of it.
    int32_t g = 1;
    ASSERT_EQ(l.commands[g].kind, DrawingCommand::kGradientFill);
    // Word 1 points to the fill's matrix. The pointers must differ while the contents agree: with
    // a shared matrix, clearing one list would pull the data from under the other.
    EXPECT_NE(copy->commands[g].words[1], l.commands[g].words[1]);
    EXPECT_EQ(reinterpret_cast<Matrix*>(copy->commands[g].words[1])->tx, 5);
    EXPECT_EQ(copy->owner, &other);
    EXPECT_EQ(copy->bounds, l.bounds);
    // Recording has already set the flag, so it is reset here to show that Clear sets it again by
    // itself.
    owner.flags = 0;
    l.Clear(true);
    EXPECT_EQ(l.count, 0);
    EXPECT_TRUE(l.bounds.IsEmpty());
    EXPECT_TRUE(owner.flags & PlacedObject::kChanged);
    // The caller owns the clone, which outlives the clearing of the list it was copied from.
    delete copy;
}

// The command keeps its own copy of the matrix, which a clone copies again.
TEST(DrawingList, BitmapFillRecordsItsBitmapMatrixAndModes) {
    DrawingList l(nullptr);
    Definition bitmap(nullptr, 5, kKindBitmap, 0);
    l.BeginBitmapFill(&bitmap, Matrix::Fixed(0x20000, 0, 0, 0x20000, 7, 8), true, false);
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(l.commands[0].kind, DrawingCommand::kEndPath);
    const DrawingCommand& c = l.commands[1];
    ASSERT_EQ(c.kind, DrawingCommand::kBitmapFill);
    // The bitmap is recorded by address and not copied, unlike the matrix.
    EXPECT_EQ(c.words[1], reinterpret_cast<uintptr_t>(&bitmap));
    EXPECT_EQ(c.words[2], 1u);  // repeat
    EXPECT_EQ(c.words[3], 0u);  // smoothing
    EXPECT_EQ(reinterpret_cast<const Matrix*>(c.words[0])->tx, 7);
    std::unique_ptr<DrawingList> copy(l.Clone(nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->commands[1].words[0], c.words[0]);
    EXPECT_EQ(reinterpret_cast<const Matrix*>(copy->commands[1].words[0])->ty, 8);
}

// A drawn rectangle is drawn exactly as a shape with the same outline and fill.
TEST(DrawingList, DrawnRectangleMatchesTheShape) {
    ForcePlainForms(true);
    DrawingList l(nullptr);
    l.BeginFill(0xC03020, 100, false);
    // The sides fall on half pixels (210 twips is 10.5, 190 is 9.5), so partly covered edge pixels
    // have to match as well as the inside.
    l.MoveTo(210, 190);
    l.LineTo(950, 190);
    l.LineTo(950, 1010);
    l.LineTo(210, 1010);
    l.LineTo(210, 190);
    l.EndFill();
    ShapeWriter s(kTagCodeShape3);
    // BeginFill takes the colour and a percentage separately, while the shape's colour carries its
    // alpha in the top byte; 100 percent corresponds to 0xFF.
    s.Fill1(s.AddFill(FillStyle::Solid(0xFFC03020))).Rect(210, 190, 950, 1010);
    std::vector<uint8_t> records = s.Records();
    for (int32_t scale : {1, 2, 4}) {
        auto a = Render([&](RenderScene& sc) { AddDrawing(sc, l); }, scale);
        auto b = Render([&](RenderScene& sc) { AddShapeToScene(sc, records, TwipsToPixels()); }, scale);
        EXPECT_TRUE(SurfacesEqual(*a->surface, *b->surface, "drawing-rect-s" + std::to_string(scale)));
    }
    ForcePlainForms(false);
}

TEST(DrawingList, FillsOnlyDrawsNoStrokes) {
    DrawingList l(nullptr);
    l.LineStyle(4, 0x000000, 100, false, 0, 0);
    l.MoveTo(200, 200);
    l.LineTo(1000, 1000);
    auto stroked = Render([&](RenderScene& s) { AddDrawing(s, l); });
    // The list holds a stroke and no fill, so with fillsOnly set nothing may remain. The stroked
    // version is drawn first to prove that the line would otherwise cross the centre pixel.
    auto masked = Render([&](RenderScene& s) { AddDrawing(s, l, true); });
    auto blank = Render([](RenderScene&) {});
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(stroked->surface->bits)[60 * 30 + 30], 0xFF000000u);
    EXPECT_TRUE(SurfacesEqual(*masked->surface, *blank->surface, "drawing-fills-only"));
}

}  // namespace
