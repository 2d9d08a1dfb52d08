/*
 * Checks how DirtyRegion gathers changed rectangles: touching ones join, an empty one adds
 * nothing, a fifth separate one forces a merge, and clipping trims or removes. The tests feed a
 * region through Add and then read count and rects, so the limit and the covering of the input are
 * judged on the result alone.
 */
#include <gtest/gtest.h>

#include "render/StageUpdate.h"

namespace {

// The arguments are two corners, but Rect lists both x edges before both y edges, so the middle
// two are swapped here.
Rect R(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return Rect{x0, x1, y0, y1}; }

TEST(StageDirtyRegion, TouchingRectanglesJoin) {
    DirtyRegion d;
    d.Add(R(0, 0, 10, 10));
    d.Add(R(10, 0, 20, 10));
    ASSERT_EQ(d.count, 1);
    EXPECT_EQ(d.rects[0], R(0, 0, 20, 10));
    d.Add(R(100, 100, 110, 110));
    EXPECT_EQ(d.count, 2);
    d.Add(R(0, 0, 0, 0));  // empty: nothing
    EXPECT_EQ(d.count, 2);
}

TEST(StageDirtyRegion, AFifthRectangleMergesTheCheapestPair) {
    DirtyRegion d;
    d.Add(R(0, 0, 10, 10));
    d.Add(R(500, 0, 510, 10));
    d.Add(R(0, 500, 10, 510));
    d.Add(R(500, 500, 510, 510));
    ASSERT_EQ(d.count, 4);
    // The union is 30 x 10 = 300 against 200 for the two apart; a union across the gap to x 500
    // would be 5100.
    d.Add(R(20, 0, 30, 10));  // next to the first: joining those two costs least
    ASSERT_EQ(d.count, 4);
    bool found = false;
    for (int32_t i = 0; i < d.count; i++) found = found || d.rects[i] == R(0, 0, 30, 10);
    EXPECT_TRUE(found);
    EXPECT_EQ(d.Area(), 300 + 3 * 100);
}

TEST(StageDirtyRegion, ManySmallChangesStayWithinFourRects) {
    DirtyRegion d;
    for (int32_t i = 0; i < 40; i++) d.Add(R(i * 37 % 400, i * 53 % 300, i * 37 % 400 + 5, i * 53 % 300 + 5));
    EXPECT_LE(d.count, DirtyRegion::kMaxRects);
    // Every added rectangle is covered.
    for (int32_t i = 0; i < 40; i++) {
        Rect r = R(i * 37 % 400, i * 53 % 300, i * 37 % 400 + 5, i * 53 % 300 + 5);
        bool covered = false;
        for (int32_t k = 0; k < d.count; k++) covered = covered || d.rects[k].ContainsRect(r);
        EXPECT_TRUE(covered) << i;
    }
}

TEST(StageDirtyRegion, ClipDropsWhatLiesOutside) {
    DirtyRegion d;
    d.Add(R(-20, -20, 5, 5));
    d.Add(R(300, 300, 320, 320));
    d.ClipTo(R(0, 0, 100, 100));
    ASSERT_EQ(d.count, 1);
    EXPECT_EQ(d.rects[0], R(0, 0, 5, 5));
}

}  // namespace
