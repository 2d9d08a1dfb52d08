#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/DibSurface.h"
#include "render/RenderTarget.h"
#include "support/RenderHarness.h"

namespace {

// A target over a 100 x 50 pixel surface at the scale, its first whole-bounds entry
// cleared.
class TrackedTarget : public ::testing::Test {
protected:
    void Attach(int32_t scale) {
        target.rasterizer.SetScale(scale);
        target.SetTarget(scene.surface.get());
        ASSERT_EQ(target.dirtyCount, 1);
        EXPECT_EQ(target.dirtyRects[0], (Rect{0, 100 * scale, 0, 50 * scale}));
        target.ClearDirty();
    }
    std::vector<Rect> List() const { return std::vector<Rect>(target.dirtyRects, target.dirtyRects + target.dirtyCount); }

    RenderScene scene{100, 50, DibSurface::kArgb32, 1};
    RenderTarget target;
};

TEST_F(TrackedTarget, NothingIsRecordedWithoutATargetOrWhileSuspended) {
    RenderTarget loose;
    EXPECT_EQ(loose.bounds, (Rect{0, 2000, 0, 2000}));
    loose.AddDirtyRect(Rect{1, 5, 1, 5}, false);
    EXPECT_EQ(loose.dirtyCount, 0);
    Attach(1);
    target.trackingSuspended = true;
    target.AddDirtyRect(Rect{1, 5, 1, 5}, false);
    EXPECT_EQ(target.dirtyCount, 0);
}

TEST_F(TrackedTarget, RectanglesAreGrownAndClippedToTheBounds) {
    Attach(4);
    struct Case {
        const char* name;
        Rect in;
        bool grow;
        std::vector<Rect> out;
    };
    const std::vector<Case> cases = {
        {"grown by two pixels of raster units", Rect{40, 48, 40, 48}, true, {Rect{32, 56, 32, 56}}},
        {"cut at the bounds", Rect{390, 420, -10, 10}, false, {Rect{390, 400, 0, 10}}},
        {"touching the edge stays as a strip", Rect{400, 410, 20, 30}, false, {Rect{400, 400, 20, 30}}},
        {"wholly outside is dropped", Rect{401, 410, 20, 30}, false, {}},
        {"outside until grown", Rect{402, 410, 20, 30}, true, {Rect{394, 400, 12, 38}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target.ClearDirty();
        target.AddDirtyRect(c.in, c.grow);
        EXPECT_EQ(List(), c.out);
        if (!c.out.empty()) {
            EXPECT_EQ(target.dirtyUnion, c.out[0]);
        }
    }
}

TEST_F(TrackedTarget, IdenticalRectanglesMergeAtOnceAndDistantOnesWaitForTheFourth) {
    Attach(1);
    target.AddDirtyRect(Rect{10, 20, 10, 20}, false);
    target.AddDirtyRect(Rect{10, 20, 10, 20}, false);
    EXPECT_EQ(List(), (std::vector<Rect>{Rect{10, 20, 10, 20}}));
    target.AddDirtyRect(Rect{60, 62, 0, 2}, false);
    target.AddDirtyRect(Rect{0, 2, 40, 42}, false);
    EXPECT_EQ(target.dirtyCount, 3);  // none overlaps: no merge saves area
    // The fourth forces the cheapest union: the two small corner pieces are far apart,
    // (10..20) with (0..2, 40..42) costs 20 x 32 - 104; with the new one next to it less.
    target.AddDirtyRect(Rect{21, 25, 10, 20}, false);
    ASSERT_EQ(target.dirtyCount, 3);
    EXPECT_EQ(List()[0], (Rect{10, 25, 10, 20}));
    EXPECT_EQ(target.dirtyUnion, (Rect{0, 62, 0, 42}));
}

TEST(DirtyMerge, ForcedMergeTakesTheFirstCheapestPairOnTies) {
    // Three equal squares in a row, evenly spaced: pairs (0,1) and (1,2) cost the same.
    std::vector<Rect> rects = {Rect{0, 10, 0, 10}, Rect{20, 30, 0, 10}, Rect{40, 50, 0, 10}};
    std::vector<int32_t> areas = {100, 100, 100};
    int32_t count = 3;
    EXPECT_EQ(RenderTarget::MergeDirtyRects(false, &count, rects.data(), areas.data()), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(RenderTarget::MergeDirtyRects(true, &count, rects.data(), areas.data()), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(rects[0], (Rect{0, 30, 0, 10}));
    EXPECT_EQ(areas[0], 300);
    EXPECT_EQ(rects[1], (Rect{40, 50, 0, 10}));
    EXPECT_EQ(areas[1], 100);
    int32_t one = 1;
    EXPECT_EQ(RenderTarget::MergeDirtyRects(true, &one, rects.data(), areas.data()), 0);
}

// Finishing covers every pixel that was covered; a pair that overlapped no longer does
// (one pass over the pairs: with three or more, a later split may overlap an earlier
// result, which costs only pixels drawn twice).
TEST(DirtyMerge, FinishingMakesOverlappingRectanglesDisjointAndKeepsTheirCover) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> coord(0, 40), size(1, 25);
    for (int trial = 0; trial < 400; trial++) {
        Rect rects[RenderTarget::kMaxDirty];
        int32_t areas[RenderTarget::kMaxDirty];
        int32_t count = 2 + trial % 3;  // two, three or four
        bool covered[80][80] = {};
        for (int32_t i = 0; i < count; i++) {
            int32_t x = coord(random), y = coord(random);
            rects[i] = Rect{x, x + size(random), y, y + size(random)};
            areas[i] = DirtyArea(rects[i]);
            for (int32_t py = rects[i].ymin; py < rects[i].ymax; py++)
                for (int32_t px = rects[i].xmin; px < rects[i].xmax; px++) covered[py][px] = true;
        }
        RenderTarget::FinishDirtyRects(count, rects, areas, &count);
        for (int32_t i = 0; i < count; i++) {
            EXPECT_EQ(areas[i], DirtyArea(rects[i]));
            for (int32_t j = i + 1; j < count && count == 2; j++) {
                const Rect& a = rects[i];
                const Rect& b = rects[j];
                EXPECT_FALSE(a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax)
                    << "trial " << trial << " " << i << "," << j;
            }
        }
        for (int32_t py = 0; py < 80; py++) {
            for (int32_t px = 0; px < 80; px++) {
                if (!covered[py][px]) continue;
                bool inside = false;
                for (int32_t i = 0; i < count; i++)
                    inside = inside || (px >= rects[i].xmin && px < rects[i].xmax && py >= rects[i].ymin && py < rects[i].ymax);
                ASSERT_TRUE(inside) << "trial " << trial << " pixel " << px << "," << py;
            }
        }
    }
}

TEST(DirtyMerge, SplitJoinsTheMiddleBandToTheStripThatWastesLess) {
    // A wide top rectangle over a narrow one that reaches further down: the band goes
    // with the top (its union with the wide top strip wastes nothing).
    Rect rects[2] = {Rect{0, 40, 0, 20}, Rect{10, 20, 10, 40}};
    int32_t areas[2] = {DirtyArea(rects[0]), DirtyArea(rects[1])};
    int32_t count = 2;
    RenderTarget::FinishDirtyRects(count, rects, areas, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(rects[0], (Rect{0, 40, 0, 20}));
    EXPECT_EQ(rects[1], (Rect{10, 20, 20, 40}));
}

TEST(RenderTargetPixels, RasterUnitsShiftToPixels) {
    RenderTarget t;
    for (int32_t scale : {1, 2, 4}) {
        t.rasterizer.SetScale(scale);
        EXPECT_EQ(t.ToPixels(Rect{-8, 16, 4, 12}), (Rect{-8 / scale, 16 / scale, 4 / scale, 12 / scale}));
    }
    t.rasterizer.SetScale(4);
    EXPECT_EQ(t.ToPixels(Rect{-3, 5, 0, 1}), (Rect{-1, 1, 0, 0}));  // arithmetic shift
    Rect empty;
    EXPECT_TRUE(t.ToPixels(empty).IsEmpty());
}

}  // namespace
