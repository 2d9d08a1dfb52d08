// The invalidation marks of display objects and the dirty rectangles the stage update
// collects from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/DisplayRender.h"
#include "movie/PlacedObject.h"
#include "render/RenderTables.h"
#include "render/RenderTarget.h"
#include "render/StageUpdate.h"
#include "support/ShapeScene.h"
#include "support/ShapeWriter.h"

namespace {

// The side is in twips, so 200 gives a 10-pixel square. The writer holds just fill and outline;
// the caller adds the shape id and must pass ShapeTagBody bounds that match the size.
ShapeWriter Square(uint32_t argb, int32_t size) {
    ShapeWriter s(kTagCodeShape3);
    s.Fill1(s.AddFill(FillStyle::Solid(argb))).Rect(0, 0, size, size);
    return s;
}

// Unscaled placement: 0x10000 is 1.0 in 16.16 fixed point, while x and y are twips, so At(400,
// 400) stands at pixel (20, 20).
Matrix At(int32_t x, int32_t y) { return Matrix::Fixed(0x10000, 0, 0, 0x10000, x, y); }

// Four 10-pixel squares on a 200 x 100 stage (1 twip = 1/20 pixel, quality 1): at depth 1
// (20, 20), depth 2 (60, 20) inside a sprite, depth 3 (100, 20) a clip layer masking
// depth 4 (100, 60).
MovieWriter FourSquares() {
    MovieWriter w;
    w.SetFrameRect(0, 4000, 0, 2000);
    // Shape 1 serves all four squares, so the tests tell them apart by place alone.
    w.Tag(kTagCodeShape3, Square(0xFF2040C0, 200).ShapeTagBody(1, Rect::FromPoints(0, 0, 200, 200)));
    MovieWriter inner;
    // The child has an identity matrix, so its place on the stage is decided by the sprite's
    // matrix alone.
    inner.PlaceObject(1, 1, Matrix()).ShowFrame().End();
    w.DefineSprite(2, inner);
    w.PlaceObject(1, 1, At(400, 400));
    w.PlaceObject(2, 2, At(1200, 400));
    PlaceRecord clip;
    // The three bits announce the fields filled in below: character id, matrix and clip depth. A
    // field whose bit is missing would not count as part of the placement.
    clip.flags = 0x02 | 0x04 | 0x40;
    clip.id = 1;
    clip.depth = 3;
    clip.clipDepth = 4;
    clip.matrix = At(2000, 400);
    w.Place(clip);
    w.PlaceObject(1, 4, At(2000, 1200));
    w.ShowFrame().End();
    return w;
}

// Every test starts from a stage that was already collected and drawn once, with an empty dirty
// list, so what the list holds afterwards comes from the test's own changes. At quality 1 a raster
// unit is a pixel, which lets the expected rectangles be written in pixels.
class DirtyPass : public ::testing::Test {
protected:
    void SetUp() override {
        // Stepping comes first because the objects must be on the display list before a pass can
        // visit them.
        movie.StepTo(1);
        target.SetTarget(movie.scene.surface.get());
        // The first pass and frame: every object learns its area and is drawn.
        Collect(PlacedObject::kChanged);
        // A fatal failure here also keeps the test body from running, so no test works on objects
        // that were never drawn.
        ASSERT_TRUE(movie.Draw());
        // Drops the rectangles of the first pass but not the areas the objects learned in it; the
        // tests about moves depend on those areas.
        target.ClearDirty();
    }
    // The result is used without a null check, so ask just for the depths 1 to 4 that FourSquares
    // fills.
    PlacedObject* AtDepth(int32_t depth) { return movie.movie.GetOwnObject()->ChildAtDepth(depth); }
    // The inherited flags act as if they came from a parent. With 0 the objects' own marks decide;
    // SetUp passes kChanged so that unmarked objects are collected too.
    void Collect(uint32_t inherited = 0) { movie.root.root.CollectDirtyRegions(movie.View(), inherited, &target); }
    // Whether some dirty rectangle holds the pixel rectangle.
    bool Covered(const Rect& pixels) const {
        // One rectangle has to hold the whole area. Two dirty rectangles that cover it only
        // together give false.
        for (int32_t i = 0; i < target.dirtyCount; i++)
            if (target.dirtyRects[i].ContainsRect(pixels)) return true;
        return false;
    }
    // The counterpart for negative checks: EXPECT_FALSE(Covered(...)) would still pass if half of
    // the area were dirty, while this one fails on a partial overlap.
    bool Touched(const Rect& pixels) const {
        for (int32_t i = 0; i < target.dirtyCount; i++)
            if (Rect::Overlaps(target.dirtyRects[i], pixels)) return true;
        return false;
    }

    // Declared before the target because members are destroyed in reverse order: the target was
    // handed this movie's surface and so goes away first.
    PlayedMovie movie{FourSquares(), 200, 100, 1};
    RenderTarget target;
};

// The order is xmin, xmax, ymin, ymax, so kClip spans x 100 to 110 and y 20 to 30.
const Rect kFirst{20, 30, 20, 30}, kSecond{60, 70, 20, 30}, kClip{100, 110, 20, 30}, kClipped{100, 110, 60, 70};

TEST_F(DirtyPass, NothingMarkedAddsNothingAndMarksAreCleared) {
    // The pass in SetUp has used up the marks of loading, so a plain pass finds no work.
    Collect();
    EXPECT_EQ(target.dirtyCount, 0);
    AtDepth(1)->Invalidate(PlacedObject::kChanged);
    // Invalidate also marks the parent, which is how a pass starting at the root learns that there
    // is something to visit below.
    EXPECT_TRUE(movie.movie.GetOwnObject()->flags & PlacedObject::kDescendantChanged);
    Collect();
    // The square was marked without being moved, so its old and new areas coincide and one
    // rectangle is enough.
    EXPECT_EQ(target.dirtyCount, 1);
    EXPECT_FALSE(AtDepth(1)->flags & PlacedObject::kChanged);
    EXPECT_FALSE(movie.movie.GetOwnObject()->flags & PlacedObject::kDescendantChanged);
    // With the list emptied, a rectangle after the next pass could come only from a mark that the
    // previous pass left behind.
    target.ClearDirty();
    Collect();
    EXPECT_EQ(target.dirtyCount, 0);
}

TEST_F(DirtyPass, MovingAShapeAddsItsOldAndNewPlaces) {
    PlacedObject* first = AtDepth(1);
    first->matrix = At(2400, 1400);  // to (120, 70)
    // Writing the matrix field sets no mark by itself, so the explicit Invalidate has to follow.
    first->Invalidate(PlacedObject::kChanged);
    Collect();
    // The old matrix is already overwritten here, so this place can come only from the area stored
    // during the pass in SetUp.
    EXPECT_TRUE(Covered(kFirst));
    EXPECT_TRUE(Covered(Rect{120, 130, 70, 80}));
    EXPECT_FALSE(Touched(kSecond));
    // An upper limit instead of an exact count leaves the pass free in how it groups the two
    // places.
    EXPECT_LE(target.dirtyCount, 3);
}

TEST_F(DirtyPass, AnInvisibleShapeAddsOnlyWhereItWasDrawn) {
    PlacedObject* first = AtDepth(1);
    // Hiding and moving happen before one pass. The old place must be repainted to erase the
    // square, but nothing will appear at the new one.
    first->flags &= ~PlacedObject::kVisible;
    first->matrix = At(2400, 1400);
    first->Invalidate(PlacedObject::kChanged);
    Collect();
    EXPECT_TRUE(Covered(kFirst));
    EXPECT_FALSE(Touched(Rect{120, 130, 70, 80}));
    // Hidden and not drawn since: moving it again adds nothing.
    ASSERT_TRUE(movie.Draw());
    target.ClearDirty();
    // This would be pixel (10, 10). Neither that place nor the earlier ones may be added, because
    // the square has left no pixels on the stage since it was hidden.
    first->matrix = At(200, 200);
    first->Invalidate(PlacedObject::kChanged);
    Collect();
    EXPECT_EQ(target.dirtyCount, 0);
}

TEST_F(DirtyPass, ClipLayerAddsItsNewPlaceEvenWhenInvisible) {
    PlacedObject* clip = AtDepth(3);
    // Unlike the hidden shape in the test above, a clip layer matters through what it masks:
    // moving it changes what depth 4 shows, so both of its places count whatever its visible flag
    // says.
    clip->flags &= ~PlacedObject::kVisible;
    clip->matrix = At(2000, 1400);  // to (100, 70)
    clip->Invalidate(PlacedObject::kChanged);
    Collect();
    EXPECT_TRUE(Covered(kClip));
    EXPECT_TRUE(Covered(Rect{100, 110, 70, 80}));
}

TEST_F(DirtyPass, ChangedSpriteRedrawsItsUnchangedChildren) {
    PlacedObject* sprite = AtDepth(2);
    PlacedObject* child = sprite->firstChild;
    ASSERT_NE(child, nullptr);
    // Only y changes, from 400 to 1200 twips, that is from pixel row 20 to 60.
    sprite->matrix = At(1200, 1200);  // the child to (60, 60)
    sprite->Invalidate(PlacedObject::kChanged);
    // The child carries no mark of its own, so its redraw has to come from the sprite's mark being
    // handed down during the pass.
    EXPECT_FALSE(child->flags & PlacedObject::kChanged);
    Collect();
    EXPECT_TRUE(Covered(kSecond));
    EXPECT_TRUE(Covered(Rect{60, 70, 60, 70}));
    // The child's stored area follows its parent's move.
    EXPECT_TRUE((Rect{59, 72, 59, 72}).ContainsRect(child->bounds)) << child->bounds.xmin << "," << child->bounds.ymin;
    // Together with the check above this brackets the stored area: at least the exact square, at
    // most one pixel more at the left and top and two more at the right and bottom.
    EXPECT_TRUE(child->bounds.ContainsRect(Rect{60, 70, 60, 70}));
}

TEST_F(DirtyPass, PropagationStopsAtTheFirstMarkedAncestor) {
    PlacedObject* sprite = AtDepth(2);
    PlacedObject* child = sprite->firstChild;
    PlacedObject* top = movie.movie.GetOwnObject();
    // The top is marked by hand, so the walk up from the child meets a marked ancestor after the
    // sprite. The sprite, which lies before it, must still get its own mark.
    top->flags |= PlacedObject::kDescendantChanged;
    child->Invalidate(PlacedObject::kChanged);
    EXPECT_TRUE(sprite->flags & PlacedObject::kDescendantChanged);
    EXPECT_FALSE(sprite->flags & PlacedObject::kChanged);
    EXPECT_TRUE(child->flags & PlacedObject::kChanged);
    // The object that is invalidated gets the mark it was given; the descendant mark is for those
    // above it.
    EXPECT_FALSE(child->flags & PlacedObject::kDescendantChanged);
    // The 7 is a value the call is not expected to store, so a 0 afterwards proves that Invalidate
    // wrote the result.
    int32_t result = 7;
    child->Invalidate(PlacedObject::kChanged, &result);
    EXPECT_EQ(result, 0);  // no text field
}

// A removed object can no longer be visited by a pass, so its area has to be recorded at the
// moment of removal. That happens in the scene's stage target, not in the fixture's own.
TEST_F(DirtyPass, RemovedObjectsLeaveTheirAreaToTheStage) {
    // The scene's own stage target collects what goes away between passes.
    RenderTarget* stage = movie.root.StageTarget();
    ASSERT_NE(stage, nullptr);
    stage->SetTarget(movie.scene.surface.get());
    // Emptied before the removal, so that a rectangle found below was added by it.
    stage->ClearDirty();
    movie.root.RemoveAtDepth(movie.movie.GetOwnObject(), 2);
    bool covered = false;
    for (int32_t i = 0; i < stage->dirtyCount; i++) covered = covered || stage->dirtyRects[i].ContainsRect(kSecond);
    EXPECT_TRUE(covered);
    // Detaches the stage target from the surface again before the fixture tears both down.
    stage->SetTarget(nullptr);
}

// A stroked shape's area includes its line: moving it redraws all of the old line.
TEST(StageUpdate, MovedStrokedShapeLeavesNothingBehind) {
    // The setting outlives this test's movies, so the end of the test switches it back.
    ForcePlainForms(true);
    // In SWF these are the DefineShape3 and DefineShape4 tag codes; the drawing and the moves are
    // the same for both.
    for (int code : {32, 83}) {
        MovieWriter w;
        w.SetFrameRect(0, 4000, 0, 2000);
        ShapeWriter s(code);
        LineStyle thick;
        thick.width = 200;  // ten pixels
        thick.argb = 0xFF208020;
        s.Fill1(s.AddFill(FillStyle::Solid(0xFFC02020))).Line(s.AddLine(thick)).Rect(0, 0, 400, 400);
        // The line is centred on the edge of the 400-twip square, so half its width, 100 twips,
        // lies outside: the bounds run from -100 to 500.
        w.Tag(code, s.ShapeTagBody(1, Rect::FromPoints(-100, -100, 500, 500)));
        w.PlaceObject(1, 1, At(400, 400));
        w.ShowFrame();
        // The first move, from pixel (20, 20) to (120, 40), leaves the old and new areas apart.
        // The second goes just 10 pixels right and 5 down, so there they overlap.
        w.MoveObject(1, At(2400, 800));
        w.ShowFrame();
        w.MoveObject(1, At(2600, 900));
        w.ShowFrame().End();
        for (int32_t quality : {1, 2, 4}) {
            // The first movie keeps one surface through all three frames, while the second draws
            // frame 3 alone. Line pixels left behind by a move would show as a difference between
            // them.
            PlayedMovie incremental(w, 200, 100, quality), full(w, 200, 100, quality);
            // Carries the display records from one frame to the next, so it must live outside the
            // frame loop.
            std::vector<DisplayRecord> previous;
            DirtyRegion region;
            for (int32_t frame = 1; frame <= 3; frame++) {
                incremental.StepTo(frame);
                ASSERT_TRUE(RenderChangedRects(&incremental.root.root, 0xFFFFFF, incremental.View(),
                                               incremental.scene.rasterizer.get(), &incremental.scene.host, &previous,
                                               &region));
                EXPECT_LE(region.count, DirtyRegion::kMaxRects);
                if (frame > 1) {
                    // Shape and line measure 30 x 30 pixels, so two places make 1800 pixels
                    // against the limit of 10000. Frame 1 is exempt because nothing has been drawn
                    // yet.
                    EXPECT_LT(region.Area(), 200 * 100 / 2) << frame;
                }
            }
            full.StepTo(3);
            ASSERT_TRUE(full.Draw());
            EXPECT_TRUE(SurfacesEqual(*incremental.scene.surface, *full.scene.surface,
                                      "stroked-move-" + std::to_string(code) + "-q" + std::to_string(quality)));
        }
    }
    ForcePlainForms(false);
}

}  // namespace

namespace {

// Blend layers, a clip layer, a bitmap and gradients moving over frames: a scene whose
// frames redraw several rectangles each.
MovieWriter BusyScene() {
    MovieWriter w;
    w.SetFrameRect(0, 6000, 0, 3000);
    ShapeWriter bands(kTagCodeShape3);
    // Black, white and green bands, each 50 pixels high, give the blended sprites different
    // colours to mix with as they move down.
    const uint32_t colours[3] = {0xFF000000, 0xFFFFFFFF, 0xFF40C040};
    for (int i = 0; i < 3; i++) bands.Fill1(bands.AddFill(FillStyle::Solid(colours[i]))).Rect(0, i * 1000, 6000, i * 1000 + 1000);
    w.Tag(kTagCodeShape3, bands.ShapeTagBody(1, Rect::FromPoints(0, 0, 6000, 3000)));
    w.Tag(kTagCodeShape3, Square(0xFFE02020, 600).ShapeTagBody(2, Rect::FromPoints(0, 0, 600, 600)));
    // Alpha 0xA0 makes this square translucent, so its result depends on what lies below it being
    // repainted correctly.
    w.Tag(kTagCodeShape3, Square(0xA02040E0, 600).ShapeTagBody(3, Rect::FromPoints(0, 0, 600, 600)));
    std::vector<uint32_t> pixels;
    // Red climbs from 0 to 252 while green falls from 255 to 3, so no two of the 64 pixels are
    // equal and a shifted bitmap is noticed.
    for (uint32_t i = 0; i < 64; i++) pixels.push_back(0xFF000000u | (i * 4) << 16 | (255 - i * 4) << 8 | (i * 29 & 0xFF));
    w.Tag(kTagCodeLosslessBitmap2, BitmapWriter::Lossless(kTagCodeLosslessBitmap2, 4, 5, 8, 8, {}, pixels));
    ShapeWriter card(kTagCodeShape3);
    // The scale of 60 makes a bitmap pixel 60 twips, or 3 stage pixels, wide; eight of them fill
    // the 480-twip card exactly.
    card.Fill1(card.AddFill(FillStyle::Bitmap(0x40, 4, Matrix::Fixed(60 << 16, 0, 0, 60 << 16, 0, 0)))).Rect(0, 0, 480, 480);
    w.Tag(kTagCodeShape3, card.ShapeTagBody(5, Rect::FromPoints(0, 0, 480, 480)));
    ShapeWriter lens(kTagCodeShape3);
    lens.Fill1(lens.AddFill(FillStyle::Solid(0xFF000000))).Ellipse(0, 0, 400, 300);
    w.Tag(kTagCodeShape3, lens.ShapeTagBody(6, Rect::FromPoints(-400, -300, 400, 300)));
    MovieWriter pair;
    // The second square is shifted by half its size, so a quarter of it overlaps the first inside
    // the blended sprite.
    pair.PlaceObject(2, 1, Matrix()).PlaceObject(3, 2, At(300, 300)).ShowFrame().End();
    w.DefineSprite(10, pair);
    MovieWriter clipped;
    PlaceRecord clip;
    clip.flags = 0x02 | 0x04 | 0x40;
    clip.id = 6;
    clip.depth = 1;
    clip.clipDepth = 2;
    // Centred at (300, 300), the lens spans x -100 to 700 and y 0 to 600. It cuts the top corners
    // off the 480-twip card, so the masking is visible.
    clip.matrix = At(300, 300);
    clipped.Place(clip);
    clipped.PlaceObject(5, 2, Matrix()).ShowFrame().End();
    w.DefineSprite(11, clipped);
    w.PlaceObject(1, 1, Matrix());
    for (int f = 0; f < 6; f++) {
        const bool first = f == 0;
        for (int k = 0; k < 3; k++) {
            PlaceRecord p;
            p.third = true;
            // The first frame places the character with its blend mode; the later ones carry the
            // move bit and a matrix, so the sprite already at that depth is kept and shifted.
            p.flags = (first ? 0x02 | 0x200 : 0x01) | 0x04;
            p.id = 10;
            p.depth = uint16_t(2 + k);
            p.blendMode = uint8_t(k == 0 ? 3 : k == 1 ? 7 : 2);
            // A frame moves the sprites 7.5 pixels right and 11.5 down, so they also land on half
            // pixels. For k = 1 and f = 2 the place is (2500, 660) twips, or pixel (125, 33).
            p.matrix = At(400 + k * 1800 + f * 150, 200 + f * 230);
            w.Place(p);
        }
        PlaceRecord moving;
        moving.flags = (first ? 0x02 : 0x01) | 0x04;
        moving.id = 11;
        moving.depth = 6;
        // Runs against the blended sprites, 25 pixels left and 10 up a frame, and lies above them
        // at depth 6.
        moving.matrix = At(4800 - f * 500, 1800 - f * 200);
        w.Place(moving);
        w.ShowFrame();
    }
    w.End();
    return w;
}

// Every frame drawn by the stage update equals the same frame drawn whole, and the
// later frames redraw less than the stage.
TEST(StageUpdate, EveryFrameOfBusyScenesMatchesAFullRender) {
    struct Scene {
        const char* name;
        MovieWriter (*make)();
        // The frame count has to agree with what make writes, six for BusyScene, and the size is
        // in pixels: 6000 x 3000 twips give 300 x 150.
        int32_t frames, width, height;
    };
    const Scene scenes[] = {
        {"busy", BusyScene, 6, 300, 150},
        {"demo",
         [] {
             MovieWriter w;
             WriteShapesDemo(w, 12);
             return w;
         },
         12, 275, 200},
    };
    for (const Scene& scene : scenes) {
        const MovieWriter movie = scene.make();
        struct {
            const char* name;
            const MovieWriter& movie;
            int32_t frames, width, height;
        } s{scene.name, movie, scene.frames, scene.width, scene.height};
        for (int32_t quality : {1, 4}) {
            for (bool plain : {true, false}) {
                ForcePlainForms(plain);
                // Movie and records start afresh for each combination, since records of another
                // surface would describe pixels this one does not have.
                PlayedMovie incremental(s.movie, s.width, s.height, quality);
                std::vector<DisplayRecord> previous;
                for (int32_t frame = 1; frame <= s.frames; frame++) {
                    DirtyRegion region;
                    incremental.StepTo(frame);
                    ASSERT_TRUE(RenderChangedRects(&incremental.root.root, 0xFFFFFF, incremental.View(),
                                                   incremental.scene.rasterizer.get(), &incremental.scene.host,
                                                   &previous, &region));
                    ASSERT_LE(region.count, DirtyRegion::kMaxRects);
                    if (frame > 1) {
                        EXPECT_LT(region.Area(), int64_t(s.width) * s.height) << s.name << " frame " << frame;
                    }
                    // Built anew and stepped from the start for every frame, so its surface cannot
                    // carry pixels over from earlier frames.
                    PlayedMovie full(s.movie, s.width, s.height, quality);
                    full.StepTo(frame);
                    ASSERT_TRUE(full.Draw());
                    // Fatal on purpose in effect: a wrong pixel would stay on the incremental
                    // surface and make later frames differ too. The name passed along tells scene,
                    // frame, quality and drawing form apart.
                    ASSERT_TRUE(SurfacesEqual(*incremental.scene.surface, *full.scene.surface,
                                              std::string(s.name) + "-f" + std::to_string(frame) + "-q" +
                                                  std::to_string(quality) + (plain ? "" : "-sse")));
                }
            }
        }
    }
    ForcePlainForms(false);
}

}  // namespace

namespace {

TEST(SceneRedrawRegions, KeptUntilClearedAndMergedBeyondFour) {
    SceneRoot scene;
    Rect out[4];
    // Ten-unit squares with gaps of ten. Joining two neighbours wastes 100 units of area whichever
    // pair is taken, and the first pair wins the tie.
    for (int32_t i = 0; i < 5; i++) scene.AddRedrawRegion(Rect{i * 20, i * 20 + 10, 0, 10});
    // The fifth forced a merge of the cheapest pair: the first two.
    ASSERT_EQ(scene.redrawRegionCount, 4);
    EXPECT_EQ(scene.redrawRegionRects[0], (Rect{0, 30, 0, 10}));
    EXPECT_EQ(scene.CollectRedrawRegions(out), 4);
    EXPECT_EQ(scene.CollectRedrawRegions(out), 4);  // collecting does not empty the list
    scene.ClearRedrawRegions();
    EXPECT_EQ(scene.CollectRedrawRegions(out), 0);
    // Overlapping regions come out disjoint.
    scene.AddRedrawRegion(Rect{0, 40, 0, 20});
    scene.AddRedrawRegion(Rect{30, 60, 10, 30});
    // They stay two: one box around both would hold 1800 units, although the regions cover just
    // 1300.
    ASSERT_EQ(scene.CollectRedrawRegions(out), 2);
    // The comparisons are strict, so regions that merely share an edge count as disjoint.
    EXPECT_FALSE(out[0].xmin < out[1].xmax && out[1].xmin < out[0].xmax && out[0].ymin < out[1].ymax &&
                 out[1].ymin < out[0].ymax);
}

TEST(SceneRedrawRegions, PendingStageRectanglesAreIncludedInPixels) {
    RenderScene surface(100, 50, DibSurface::kArgb32, 1);
    SceneRoot scene;
    RenderTarget* stage = scene.StageTarget();
    ASSERT_NE(stage, nullptr);
    stage->rasterizer.SetScale(4);
    stage->SetTarget(surface.surface.get());
    stage->ClearDirty();
    scene.InvalidateRect(Rect{80, 120, 40, 80});  // raster units at scale 4, grown by 8
    Rect out[4];
    ASSERT_EQ(scene.CollectRedrawRegions(out), 1);
    // Grown by 8 the rectangle is 72 to 128 by 32 to 88; divided by the scale of 4 this gives 18
    // to 32 by 8 to 22.
    EXPECT_EQ(out[0], (Rect{18, 32, 8, 22}));
    stage->SetTarget(nullptr);
}

TEST(SceneFilterScale, FollowsTheViewUnlessTrackingIsSuspended) {
    SceneRoot scene;
    // 11000 twips are 550 pixels, shown 1100 pixels wide, hence the factor 2; the height gives the
    // same with 8000 twips on 800 pixels.
    scene.SetViewTransform(Rect{0, 11000, 0, 8000}, Rect{0, 1100, 0, 800}, 2, 0, true);
    double sx = 0, sy = 0;
    scene.GetFilterScale(&sx, &sy);
    EXPECT_NEAR(sx, 2.0, 1e-6);
    EXPECT_NEAR(sy, 2.0, 1e-6);
    scene.StageTarget()->trackingSuspended = true;
    scene.GetFilterScale(&sx, &sy);
    EXPECT_EQ(sx, 1.0);
    EXPECT_EQ(sy, 1.0);
    scene.SetViewTransform(Rect{0, 11000, 0, 8000}, Rect{0, 550, 0, 400}, 2, 0, true);
    scene.GetFilterScale(&sx, &sy);
    EXPECT_NEAR(sx, 1.0, 1e-4);
}

}  // namespace

namespace {

// A clip at (100, 40) twips scaled twice inside a sprite at (1000, 0) twips, on a stage
// viewed at raster scale 4 (4/20 raster units a twip).
struct StageTree {
    StageTree() {
        scene.SetViewTransform(Rect{0, 4000, 0, 2000}, Rect{0, 200, 0, 100}, 2, 0, false);
        sprite = new PlacedObject;
        // No timeline places these objects, so the scene, the parent and the parent's firstChild
        // are linked by hand; the walks up and down the tree need both directions.
        sprite->scene = &scene;
        sprite->parent = &scene.root;
        scene.root.firstChild = sprite;
        sprite->matrix = Matrix::Fixed(0x10000, 0, 0, 0x10000, 1000, 0);
        clip = new PlacedObject;
        clip->scene = &scene;
        clip->parent = sprite;
        sprite->firstChild = clip;
        clip->matrix = Matrix::Fixed(0x20000, 0, 0, 0x20000, 100, 40);
    }
    SceneRoot scene;
    PlacedObject* sprite;
    PlacedObject* clip;
};

TEST(StageTransforms, ConcatenatedMatrixIsInTwipsWhateverTheRasterScale) {
    StageTree t;
    // Makes sure the raster scale is not 1. In raster units the x below would be 220 instead of
    // 1100, so the test can tell the two apart.
    ASSERT_EQ(t.scene.viewScale, 4);
    Matrix m = t.clip->GetConcatenatedMatrix(false);
    EXPECT_NEAR(m.GetA(), 2.0, 1e-3);
    // 1000 of the sprite plus 100 of the clip. The clip's doubling applies to its content, not to
    // its own offset.
    EXPECT_EQ(m.tx, 1100);
    EXPECT_EQ(m.ty, 40);
    Matrix top = t.sprite->GetConcatenatedMatrix(false);
    EXPECT_EQ(top.tx, 1000);  // the root object's own matrix is not used
    EXPECT_NEAR(top.GetA(), 1.0, 1e-3);
}

TEST(StageTransforms, AncestorColourTransformsCombine) {
    StageTree t;
    ColorTransform half;
    half.alphaMultiplier = 128;
    // The flags are derived from the multipliers and offsets, so they must be refreshed after a
    // field is written directly.
    half.UpdateFlags();
    t.sprite->SetColorTransform(half);
    ColorTransform cx;
    t.clip->GetAncestorMatrix(&cx, false);
    EXPECT_EQ(cx.alphaMultiplier, 128);
    t.sprite->GetAncestorMatrix(&cx, false);
    // An object's own transform is not part of its ancestors' one. The same cx is passed again, so
    // the call must also replace what the previous one left in it.
    EXPECT_EQ(cx.flags, 0);
}

TEST(StageTransforms, PixelBoundsOfAnEmptyClipAreZero) {
    StageTree t;
    // Without a shape below it the clip has no extent; the answer is a plain zero rectangle, not
    // an inverted one.
    EXPECT_EQ(t.clip->GetPixelBounds(false), (Rect{0, 0, 0, 0}));
    Definition shape(nullptr, 1, kKindShape, 2);
    shape.bounds = Rect::FromPoints(0, 0, 200, 100);
    PlacedObject* child = new PlacedObject;
    child->scene = &t.scene;
    child->parent = t.clip;
    child->character = &shape;
    child->matrix = Matrix();
    t.clip->firstChild = child;
    // 200 x 100 twips doubled, at (1100, 40) twips: pixels 55..75 x 2..12.
    EXPECT_EQ(t.clip->GetPixelBounds(false), (Rect{55, 75, 2, 12}));
    // The definition is a local declared after the tree and is destroyed first, so the child must
    // let go of it before then.
    child->character = nullptr;
}

}  // namespace

namespace {

// A sprite with a scaling grid, stretched: when one of its shapes moves, the grid's
// bounds change and every shape of the sprite is drawn elsewhere.
TEST(StageUpdate, MovingAShapeInsideAGriddedSpriteRedrawsTheSprite) {
    ForcePlainForms(true);
    MovieWriter w;
    w.SetFrameRect(0, 10000, 0, 3000);
    ShapeWriter s(kTagCodeShape3);
    const uint32_t colours[3] = {0xFFE02020, 0xFF20A020, 0xFF2020E0};
    for (int i = 0; i < 3; i++) s.Fill1(s.AddFill(FillStyle::Solid(colours[i]))).Rect(i * 1000, 0, i * 1000 + 1000, 3000);
    w.Tag(kTagCodeShape3, s.ShapeTagBody(1, Rect::FromPoints(0, 0, 3000, 3000)));
    w.Tag(kTagCodeShape3, Square(0xFF202020, 400).ShapeTagBody(2, Rect::FromPoints(0, 0, 400, 400)));
    MovieWriter inner;
    inner.PlaceObject(1, 1, Matrix()).PlaceObject(2, 2, At(1300, 1300)).ShowFrame();
    // The small square now ends at 2900 + 400 = 3300 twips, 300 beyond the bands, which widens the
    // sprite's bounds and so the stretched outer part of the grid.
    inner.MoveObject(2, At(2900, 1300)).ShowFrame().End();  // past the right edge: the bounds grow
    w.DefineSprite(3, inner);
    TagWriter grid;
    // The tag body is the sprite's id followed by the centre rectangle, whose edges fall on the
    // borders between the colour bands.
    grid.WriteU16(3);
    MovieWriter::WriteRect(grid, Rect::FromPoints(1000, 1000, 2000, 2000));
    w.Tag(kTagCodeScalingGrid, std::vector<uint8_t>(grid.Data(), grid.Data() + grid.Length()));
    // Stretched three times in x only. Even the grown sprite, 3300 x 3 = 9900 twips, still fits
    // the 10000-twip stage.
    w.PlaceObject(3, 1, Matrix::Fixed(3 << 16, 0, 0, 0x10000, 0, 0));
    // The main timeline changes nothing in its second frame; it is there to let the sprite reach
    // its own second frame.
    w.ShowFrame().ShowFrame().End();
    for (int32_t quality : {1, 4}) {
        PlayedMovie incremental(w, 500, 150, quality), full(w, 500, 150, quality);
        std::vector<DisplayRecord> previous;
        DirtyRegion region;
        for (int32_t frame = 1; frame <= 2; frame++) {
            incremental.StepTo(frame);
            ASSERT_TRUE(RenderChangedRects(&incremental.root.root, 0xFFFFFF, incremental.View(),
                                           incremental.scene.rasterizer.get(), &incremental.scene.host, &previous,
                                           &region));
        }
        full.StepTo(2);
        ASSERT_TRUE(full.Draw());
        // If just the small square's old and new places were redrawn, the bands would keep their
        // frame 1 positions and differ from the whole render.
        EXPECT_TRUE(SurfacesEqual(*incremental.scene.surface, *full.scene.surface,
                                  "grid-move-q" + std::to_string(quality)));
    }
    ForcePlainForms(false);
}

}  // namespace
