// The bitmap cache's sizing, surface reuse, scroll strips and mask scaling.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/DibSurface.h"
#include "render/BitmapCache.h"
#include "render/BitmapData.h"

namespace {

TEST(BitmapCache, BoundsSnapOutwardToWholePixels) {
    // With s = 4, the minimum -30 goes down to -32 and the maximum 17 up to 20, while 8 is a
    // multiple already and stays. With old set, both maxima come out s - 1 = 3 larger, at 23 and
    // 11. An empty rectangle becomes all zeros.
    struct Case {
        Rect in;
        int32_t s;
        bool old;
        Rect out;
    } cases[] = {
        {Rect::Of(-30, 17, 5, 8), 4, false, Rect::Of(-32, 20, 4, 8)},
        {Rect::Of(-30, 17, 5, 8), 4, true, Rect::Of(-32, 23, 4, 11)},
        {Rect::Of(3, 9, -1, 1), 1, false, Rect::Of(3, 9, -1, 1)},
        {Rect::Of(1, 3, 1, 3), 2, false, Rect::Of(0, 4, 0, 4)},
        {Rect(), 4, false, Rect::Of(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.xmin << "," << c.in.xmax << " s=" << c.s);
        EXPECT_EQ(BitmapCache::SnapOutward(c.in, c.s, c.old), c.out);
    }
}

TEST(BitmapCache, OriginTruncatesTowardZero) {
    // Translation plus bounds at -30 raster units with s = 4: -28, not -32.
    const CacheLayout l = BitmapCache::LayoutFor(Rect::Of(-32, 8, 0, 8), 2, 30, 4);
    EXPECT_EQ(l.origin.x, -28);
    // 30 also goes to 28. Truncation moves both origins toward zero, so on the negative side the
    // origin lies inside the bounds and not outside them.
    EXPECT_EQ(l.origin.y, 28);
    // Width and height count pixels: 40 / 4 and 8 / 4. The rectangle in the parent is in raster
    // units again, from -28 to -28 + 40.
    EXPECT_EQ(l.width, 10);
    EXPECT_EQ(l.height, 2);
    EXPECT_EQ(l.FilteredInParent(), Rect::Of(-28, 12, 28, 36));
}

TEST(BitmapCache, TheLargestSurfaceIs2880PixelsASide) {
    EXPECT_TRUE(BitmapCache::Fits(2880, 2880));
    EXPECT_FALSE(BitmapCache::Fits(2881, 10));
    EXPECT_FALSE(BitmapCache::Fits(10, 2881));
    BitmapCache cache(nullptr);
    // A size that does not fit is refused as a whole, and no surface is made.
    EXPECT_FALSE(cache.EnsureSurface(false, 2881, 4));
    EXPECT_FALSE(cache.HasSurface());
    EXPECT_TRUE(cache.EnsureSurface(false, 2880, 4));
    EXPECT_TRUE(cache.HasSurface());
}

// The rule compares areas, not sides: of 10000 pixels at least 7500 must be needed, so 87 x 87 =
// 7569 keeps the surface and 86 x 86 = 7396 does not.
TEST(BitmapCache, ASurfaceIsKeptUntilTheNeedFallsUnderThreeQuarters) {
    struct Case {
        int32_t have, need;
        bool anew;
    } cases[] = {
        {0, 10, true},     // none yet
        {100, 101, true},  // too small
        {100, 100, false},
        {100, 90, false},  // 81% of the area
        {100, 87, false},  // 75.7%
        {100, 86, true},   // 73.9%
        {100, 80, true},   // 64%
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.have << " for " << c.need);
        EXPECT_EQ(BitmapCache::MustReallocate(c.have, c.have, c.need, c.need), c.anew);
    }
    BitmapCache cache(nullptr);
    ASSERT_TRUE(cache.EnsureSurface(false, 100, 100));
    BitmapData* first = cache.surface;
    ASSERT_TRUE(cache.EnsureSurface(false, 90, 90));
    EXPECT_EQ(cache.surface, first);
    // The kept surface is larger than what was asked for, and allocatedWidth tells its real size,
    // not the 90 needed.
    EXPECT_EQ(cache.allocatedWidth, 100);
    ASSERT_TRUE(cache.EnsureSurface(false, 80, 80));
    EXPECT_EQ(cache.allocatedWidth, 80);
    EXPECT_EQ(cache.surface->Width(), 80);
}

// Content that moves right uncovers its left edge, and content that moves up uncovers its bottom
// edge. A shift beyond the width uncovers the whole area and no more. When both axes move, the
// column comes first, and the two strips overlap in the corner.
TEST(BitmapCache, AScrollUncoversOneStripPerAxis) {
    struct Case {
        int32_t dx, dy;
        std::vector<Rect> strips;
    } cases[] = {
        {10, 0, {Rect::Of(0, 10, 0, 50)}},
        {-10, 0, {Rect::Of(90, 100, 0, 50)}},
        {0, 3, {Rect::Of(0, 100, 0, 3)}},
        {0, -3, {Rect::Of(0, 100, 47, 50)}},
        {2, -3, {Rect::Of(0, 2, 0, 50), Rect::Of(0, 100, 47, 50)}},
        {500, 0, {Rect::Of(0, 100, 0, 50)}},
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        Rect out[2];
        const int32_t n = BitmapCache::UncoveredStrips(c.dx, c.dy, 100, 50, 1, out);
        // The count must be right before the loop, which would otherwise compare entries that were
        // not filled in.
        ASSERT_EQ(n, int32_t(c.strips.size()));
        for (int32_t i = 0; i < n; i++) EXPECT_EQ(out[i], c.strips[i]);
    }
}

uint32_t At(const BitmapData& b, int32_t x, int32_t y) { return b.StoredAt(x, y); }

TEST(BitmapCache, ScrollingMovesThePixelsAndMarksOnlyTheNewStrip) {
    BitmapCache cache(nullptr);
    cache.layout = BitmapCache::LayoutFor(Rect::Of(0, 8, 0, 4), 0, 0, 1);
    ASSERT_TRUE(cache.EnsureSurface(false, 8, 4));
    // Each pixel stores its own position, x in the second byte and y in the lowest, so a moved
    // pixel tells where it came from: 0x0403 at (7, 2) was at (4, 3).
    for (int32_t y = 0; y < 4; y++)
        for (int32_t x = 0; x < 8; x++) cache.surface->Store(x, y, 0xFF000000u | uint32_t(x << 8 | y));
    // Starts from an empty dirty list with tracking on, so that the rectangles read below come
    // from the scroll alone.
    cache.target.ClearDirty();
    cache.target.trackingOn = true;
    cache.target.bounds = Rect::Of(0, 8, 0, 4);
    cache.ScrollContent(3, -1);
    // What was at (0, 1) is now at (3, 0).
    EXPECT_EQ(At(*cache.surface, 3, 0), 0xFF000001u);
    EXPECT_EQ(At(*cache.surface, 7, 2), 0xFF000403u);
    Rect covered;
    for (int32_t i = 0; i < cache.target.dirtyCount; i++) Rect::Union(covered, cache.target.dirtyRects[i], &covered);
    // The left three columns and the bottom row, nothing else.
    EXPECT_EQ(covered, Rect::Of(0, 8, 0, 4));
    // The union is the whole surface even for two thin strips, so the area has to be checked as
    // well. The strips have 12 and 8 pixels, with the corner counted twice, whereas one rectangle
    // over everything would have 32.
    int64_t area = 0;
    for (int32_t i = 0; i < cache.target.dirtyCount; i++) area += DirtyArea(cache.target.dirtyRects[i]);
    EXPECT_LE(area, 3 * 4 + 8);
}

// Only the mask's alpha counts, as the second row shows with full colour and alpha 0. Half alpha,
// 0x80, turns 0xFF into 255 * 128 / 256 = 127 = 0x7F with the fraction dropped, while alpha 0xFF
// leaves the pixel unchanged.
TEST(BitmapCache, MaskAlphaScalesEachChannel) {
    struct Case {
        uint32_t pixel, mask, out;
    } cases[] = {
        {0xFF804020, 0xFF000000, 0xFF804020},
        {0xFF804020, 0x00FFFFFF, 0x00000000},
        {0xFF804020, 0x80000000, 0x7F402010},
        {0x40404040, 0x40000000, 0x10101010},
    };
    for (const Case& c : cases) {
        uint32_t row = c.pixel;
        BitmapCache::ScaleRowByMaskAlpha(&row, &c.mask, 1);
        EXPECT_EQ(row, c.out) << std::hex << c.pixel << " under " << c.mask;
    }
}

TEST(BitmapCache, ACachedMaskClearsWhatItDoesNotReach) {
    BitmapCache own(nullptr), mask(nullptr);
    own.layout = BitmapCache::LayoutFor(Rect::Of(0, 4, 0, 2), 0, 0, 1);
    // The translation of 2 puts the mask over columns 2 and 3 of the other cache, so its own
    // column 0 acts on column 2.
    mask.layout = BitmapCache::LayoutFor(Rect::Of(0, 2, 0, 2), 2, 0, 1);
    ASSERT_TRUE(own.EnsureSurface(false, 4, 2));
    ASSERT_TRUE(mask.EnsureSurface(false, 2, 2));
    for (int32_t y = 0; y < 2; y++) {
        for (int32_t x = 0; x < 4; x++) own.surface->Store(x, y, 0xFF808080);
        mask.surface->Store(0, y, 0x80000000);
        mask.surface->Store(1, y, 0xFF000000);
    }
    // Columns 0 and 1 lie outside the mask and are cleared as if its alpha were 0 there. Column 2
    // is halved, and column 3 is kept in full.
    own.ApplyCachedMask(mask);
    for (int32_t y = 0; y < 2; y++) {
        EXPECT_EQ(At(*own.surface, 0, y), 0u);
        EXPECT_EQ(At(*own.surface, 1, y), 0u);
        EXPECT_EQ(At(*own.surface, 2, y), 0x7F404040u);
        EXPECT_EQ(At(*own.surface, 3, y), 0xFF808080u);
    }
}

}  // namespace
