// Objects cached as bitmaps on the stage: what a frame redraws inside the cache, and
// that every incremental frame equals the same frame drawn whole.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/DisplayRender.h"
#include "movie/FilterStage.h"
#include "movie/PlacedObject.h"
#include "render/BitmapCache.h"
#include "render/FilterKinds.h"
#include "render/PixelArithmetic.h"
#include "render/RenderTables.h"
#include "render/StageUpdate.h"
#include "support/RenderHarness.h"
#include "support/ShapeScene.h"
#include "support/ShapeWriter.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFE02020;
constexpr uint32_t kBlue = 0xFF2040E0;
constexpr uint16_t kSprite = 10;
constexpr int32_t kWidth = 200, kHeight = 100;

// Offsets are in twips, twenty to a pixel, and scale is 16.16 fixed point, so 0x10000 leaves the
// size alone.
Matrix At(int32_t xTwips, int32_t yTwips, int32_t scale = 0x10000) {
    return Matrix::Fixed(scale, 0, 0, scale, xTwips, yTwips);
}
Matrix AtPixels(int32_t x, int32_t y) { return At(x * 20, y * 20); }

void DefineSquare(MovieWriter* w, uint16_t id, uint32_t colour, int32_t sideTwips) {
    ShapeWriter square(kTagCodeShape3);
    square.Fill1(square.AddFill(FillStyle::Solid(colour))).Rect(0, 0, sideTwips, sideTwips);
    w->Tag(kTagCodeShape3, square.ShapeTagBody(id, Rect::FromPoints(0, 0, sideTwips, sideTwips)));
}

void AddShadow(FilterList* list, double distance, double blur, int32_t quality) {
    ShadowFilter* f = new ShadowFilter(FilterKind::kDropShadow);
    f->params.distance = distance;
    // An angle of zero throws the shadow straight to the right, which lets a test work out where
    // it ends: the object's edge plus the distance.
    f->params.angle = 0;
    f->params.blurX = f->params.blurY = blur;
    f->params.quality = quality;
    list->Append(f);
}

// A cached sprite placed at depth 1 of the root, with filters when given.
void PlaceCachedSprite(MovieWriter* w, const Matrix& m, const FilterList* filters = nullptr, uint8_t blend = 1) {
    PlaceRecord p;
    p.third = true;
    // Each optional part of the record needs its bit here: 0x400 goes with cacheAsBitmap, and
    // filters and a blend mode add 0x100 and 0x200 below.
    p.flags = 0x02 | 0x04 | 0x400;
    p.depth = 1;
    p.id = kSprite;
    p.matrix = m;
    p.cacheAsBitmap = 1;
    if (filters) {
        p.flags |= 0x100;
        p.filters = MovieWriter::FilterListBytes(*filters);
    }
    if (blend != 1) {
        p.flags |= 0x200;
        p.blendMode = blend;
    }
    w->Place(p);
}

// Two red squares (1) 40 pixels apart and a blue square (2) between them in a sprite
// whose blue square moves right by `step` twips in each of its frames.
MovieWriter SpriteMovie(int32_t frames, int32_t step) {
    MovieWriter w;
    w.SetFrameRect(0, kWidth * 20, 0, kHeight * 20);
    DefineSquare(&w, 1, kRed, 200);
    DefineSquare(&w, 2, kBlue, 120);
    MovieWriter inner;
    inner.PlaceObject(1, 1, AtPixels(0, 0));
    inner.PlaceObject(2, 2, AtPixels(20, 2));
    inner.PlaceObject(1, 3, AtPixels(40, 0));
    inner.ShowFrame();
    for (int32_t f = 1; f < frames; f++) {
        // The blue square starts 400 twips from the left; with a step of 100 it stands at 500 in
        // frame 2, which is pixel 25 of the sprite. The red squares never move, so they show
        // whether a partial redraw leaves its surroundings alone.
        inner.MoveObject(2, At(400 + f * step, 40));
        inner.ShowFrame();
    }
    inner.End();
    w.DefineSprite(kSprite, inner, frames);
    return w;
}

PlacedObject* Clip(PlayedMovie& m) { return m.movie.GetOwnObject()->ChildAtDepth(1); }

// A movie drawn frame after frame through the stage update.
struct IncrementalMovie {
    IncrementalMovie(const MovieWriter& w, int32_t quality) : movie(w, kWidth, kHeight, quality) {
        // The view maps one pixel, 20 twips, to as many units of the surface as the quality says,
        // hence quality / 20 in 16.16 fixed point: 3277 for quality 1, 13107 for quality 4.
        const int32_t k = int32_t(std::lround(65536.0 * quality / 20));
        view = Matrix::Fixed(k, 0, 0, k, 0, 0);
    }
    // Each call works from the records that the call before left in previous and collects the
    // changed area in region, so one object must be rendered frame by frame in order.
    bool Render() {
        return RenderChangedRects(&movie.root.root, 0xFFFFFF, view, movie.scene.rasterizer.get(), &movie.scene.host,
                                  &previous, &region);
    }
    PlayedMovie movie;
    Matrix view;
    std::vector<DisplayRecord> previous;
    DirtyRegion region;
};

using FrameSetup = std::function<void(PlayedMovie&, int32_t frame)>;

// Steps both ways to every frame: the incremental picture must equal a fresh whole one.
void ExpectIncrementalEqualsWhole(const MovieWriter& w, int32_t frames, int32_t quality, const std::string& name,
                                  const FrameSetup& setup = nullptr) {
    // One movie lives through all the frames, so its caches and records carry over and an error
    // left by a partial redraw can show up in a later frame.
    IncrementalMovie incremental(w, quality);
    for (int32_t frame = 1; frame <= frames; frame++) {
        SCOPED_TRACE(frame);
        incremental.movie.StepTo(frame);
        // Runs after StepTo, which puts the objects on the stage, and before the drawing that must
        // show the change.
        if (setup) setup(incremental.movie, frame);
        ASSERT_TRUE(incremental.Render());
        // Built anew for each frame and replayed from the start, but drawn just once, so nothing
        // in it can come from an earlier picture. The setup has to be replayed too, as a setup may
        // act in frame 1 only.
        PlayedMovie whole(w, kWidth, kHeight, quality);
        for (int32_t f = 1; f <= frame; f++) {
            whole.StepTo(f);
            if (setup) setup(whole, f);
        }
        ASSERT_TRUE(whole.Draw());
        EXPECT_TRUE(SurfacesEqual(*incremental.movie.scene.surface, *whole.scene.surface,
                                  name + "-q" + std::to_string(quality) + "-f" + std::to_string(frame)));
    }
}

TEST(BitmapCacheStage, ACachedSpriteShowsItsContent) {
    MovieWriter w = SpriteMovie(1, 0);
    PlaceCachedSprite(&w, AtPixels(40, 20));
    w.ShowFrame().End();
    for (int32_t quality : {1, 2, 4}) {
        SCOPED_TRACE(quality);
        PlayedMovie m(w, kWidth, kHeight, quality);
        m.StepTo(1);
        ASSERT_TRUE(m.Draw());
        // The sprite sits at x = 40, so the red squares cover 40 to 50 and 80 to 90 and the blue
        // one 60 to 66; 55 lies in the first gap.
        EXPECT_EQ(m.Pixel(45, 25), kRed);
        EXPECT_EQ(m.Pixel(63, 24), kBlue);
        EXPECT_EQ(m.Pixel(55, 25), kWhite);
        EXPECT_EQ(m.Pixel(85, 25), kRed);
        ASSERT_NE(Clip(m), nullptr);
        ASSERT_NE(Clip(m)->bitmapCache, nullptr);
        EXPECT_TRUE(Clip(m)->bitmapCache->HasSurface());
        // The last red square starts at 40 and is 10 wide. The width stays 50 at all three
        // qualities, so it counts stage pixels.
        EXPECT_EQ(Clip(m)->bitmapCache->layout.width, 50);
    }
}

TEST(BitmapCacheStage, MovesRedrawNothingInsideTheCacheAndScalingRedrawsItWhole) {
    MovieWriter w = SpriteMovie(1, 0);
    PlaceCachedSprite(&w, AtPixels(40, 20));
    w.ShowFrame();
    w.MoveObject(1, AtPixels(43, 20));  // three pixels
    w.ShowFrame();
    w.MoveObject(1, At(43 * 20 + 7, 20 * 20 + 13));  // a fraction of a pixel
    w.ShowFrame();
    w.MoveObject(1, At(43 * 20, 20 * 20, 0x10000 * 101 / 100));  // 1% larger
    w.ShowFrame().End();
    IncrementalMovie m(w, 1);
    // The first frame fills the cache. Moves, even by 7 and 13 twips, reuse it, while a scale 1%
    // larger needs new pixels and brings the second redraw.
    const int32_t expected[] = {1, 1, 1, 2};
    for (int32_t frame = 1; frame <= 4; frame++) {
        SCOPED_TRACE(frame);
        m.movie.StepTo(frame);
        ASSERT_TRUE(m.Render());
        ASSERT_NE(Clip(m.movie)->bitmapCache, nullptr);
        EXPECT_EQ(Clip(m.movie)->bitmapCache->redraws, expected[frame - 1]);
    }
    for (int32_t quality : {1, 4}) ExpectIncrementalEqualsWhole(w, 4, quality, "cache-move");
}

TEST(BitmapCacheStage, AChangeInsideTheCacheRedrawsOnlyItsArea) {
    MovieWriter w = SpriteMovie(3, 100);
    PlaceCachedSprite(&w, AtPixels(40, 20));
    w.ShowFrame().ShowFrame().ShowFrame().End();
    IncrementalMovie m(w, 1);
    m.movie.StepTo(1);
    ASSERT_TRUE(m.Render());
    BitmapCache* cache = Clip(m.movie)->bitmapCache;
    ASSERT_NE(cache, nullptr);
    const int64_t wholeCache = int64_t(cache->layout.width) * cache->layout.height;
    // redrawnPixels adds up from one redraw to the next, so the later check subtracts this first,
    // whole one.
    EXPECT_EQ(cache->redrawnPixels, wholeCache);
    m.movie.StepTo(2);
    ASSERT_TRUE(m.Render());
    // The limit below leaves room: the square went from 20-26 to 25-31 in the sprite, which grown
    // by two pixels on each side is 15 by 10, or 150 of the 500 pixels in the cache.
    EXPECT_EQ(cache->redraws, 2);
    // The blue square moved by 5 pixels: its old and new place, grown by two pixels.
    EXPECT_LT(cache->redrawnPixels - wholeCache, wholeCache / 2);
    EXPECT_LT(m.region.Area(), 24 * 16);
    EXPECT_EQ(m.movie.Pixel(45, 25), kRed);
    // The blue square now covers 65 to 71; 62, which it covered before, must be white again.
    EXPECT_EQ(m.movie.Pixel(68, 24), kBlue);
    EXPECT_EQ(m.movie.Pixel(62, 24), kWhite);
    for (int32_t quality : {1, 2}) ExpectIncrementalEqualsWhole(w, 3, quality, "cache-partial");
}

TEST(BitmapCacheStage, AMovingShadowedCachedSpriteRedrawsLikeAWholeFrame) {
    MovieWriter w = SpriteMovie(3, 60);
    FilterList shadow;
    AddShadow(&shadow, 5, 6, 2);
    PlaceCachedSprite(&w, AtPixels(40, 20), &shadow);
    w.ShowFrame();
    // Position and content change together here: the sprite moves by 7 and 11 pixels while the
    // blue square inside it moves by 3. The last frame adds offsets of 7 and 13 twips, so the
    // shadow is also drawn at a fraction of a pixel.
    w.MoveObject(1, AtPixels(47, 31));
    w.ShowFrame();
    w.MoveObject(1, At(47 * 20 + 7, 31 * 20 + 13));
    w.ShowFrame().End();
    for (int32_t quality : {1, 4}) ExpectIncrementalEqualsWhole(w, 3, quality, "cache-shadow");
}

void SetScroll(PlayedMovie& m, int32_t xPixels) {
    PlacedObject* clip = Clip(m);
    ASSERT_NE(clip, nullptr);
    // In twips. Only the left edge differs between calls, which scrolls the content under a window
    // that stays put on the stage.
    const int32_t rect[4] = {xPixels * 20, 0, 24 * 20, 8 * 20};
    clip->SetScrollRect(true, rect);
    clip->Invalidate(PlacedObject::kChanged);
}

TEST(BitmapCacheStage, AScrollRectangleShowsItsPartAndAScrollRedrawsOnlyTheNewStrip) {
    MovieWriter w = SpriteMovie(1, 0);
    PlaceCachedSprite(&w, AtPixels(40, 20));
    w.ShowFrame().ShowFrame().End();
    IncrementalMovie m(w, 1);
    m.movie.StepTo(1);
    SetScroll(m.movie, 0);
    ASSERT_TRUE(m.Render());
    // 24 x 8 pixels of the content: the first red square and the left of the blue one.
    EXPECT_EQ(m.movie.Pixel(45, 25), kRed);
    EXPECT_EQ(m.movie.Pixel(55, 24), kWhite);
    // The blue square would cover 60 to 66, but the window of 24 pixels ends at 64.
    EXPECT_EQ(m.movie.Pixel(62, 24), kBlue);
    EXPECT_EQ(m.movie.Pixel(65, 24), kWhite);  // beyond the rectangle
    BitmapCache* cache = Clip(m.movie)->bitmapCache;
    ASSERT_NE(cache, nullptr);
    const int64_t first = cache->redrawnPixels;
    // The cache is as large as the window, 24 * 8 = 192 pixels, not as large as the whole content.
    EXPECT_EQ(first, 24 * 8);
    m.movie.StepTo(2);
    SetScroll(m.movie, 10);
    ASSERT_TRUE(m.Render());
    // The content moved ten pixels left: the first red square is gone.
    EXPECT_EQ(m.movie.Pixel(41, 25), kWhite);
    // Blue starts at 20 in the sprite, so it now starts at 40 + 20 - 10 = 50 on the stage.
    EXPECT_EQ(m.movie.Pixel(51, 24), kBlue);
    EXPECT_EQ(m.movie.Pixel(61, 24), kWhite);
    // A ten-pixel strip (grown by two pixels) was drawn, not the whole cache.
    EXPECT_LE(cache->redrawnPixels - first, 12 * 8);
    EXPECT_GT(cache->redrawnPixels - first, 0);
    const FrameSetup scroll = [](PlayedMovie& p, int32_t frame) { SetScroll(p, frame == 1 ? 0 : 10); };
    for (int32_t quality : {1, 4}) ExpectIncrementalEqualsWhole(w, 2, quality, "cache-scroll", scroll);
}

TEST(BitmapCacheStage, AnOpaqueBackgroundFillsTheCache) {
    MovieWriter w = SpriteMovie(1, 0);
    PlaceCachedSprite(&w, AtPixels(40, 20));
    w.ShowFrame().End();
    PlayedMovie m(w, kWidth, kHeight, 1);
    m.StepTo(1);
    // The colour carries no alpha; the background comes out fully opaque within the bounds of the
    // content, hence 0xFF30C040 in the gap.
    Clip(m)->SetOpaqueBackground(true, 0x30C040);
    ASSERT_TRUE(m.Draw());
    EXPECT_EQ(m.Pixel(45, 25), kRed);
    EXPECT_EQ(m.Pixel(55, 25), 0xFF30C040u);  // between the squares
    EXPECT_EQ(m.Pixel(39, 25), kWhite);       // outside the content
}

TEST(BitmapCacheStage, ContentTooLargeForASurfaceIsDrawnUncached) {
    // 2880 pixels is a side that still gets a surface, 2881 one that no longer does.
    for (int32_t side : {2880, 2881}) {
        SCOPED_TRACE(side);
        MovieWriter w;
        w.SetFrameRect(0, kWidth * 20, 0, kHeight * 20);
        ShapeWriter bar(kTagCodeShape3);
        bar.Fill1(bar.AddFill(FillStyle::Solid(kRed))).Rect(0, 0, side * 20, 100);
        w.Tag(kTagCodeShape3, bar.ShapeTagBody(1, Rect::FromPoints(0, 0, side * 20, 100)));
        MovieWriter inner;
        inner.PlaceObject(1, 1, AtPixels(0, 0));
        inner.ShowFrame().End();
        w.DefineSprite(kSprite, inner, 1);
        // Puts the right end of the bar at x = 100 for both lengths, -side + 100 + side, so one
        // pair of pixel checks serves the cached and the uncached case.
        PlaceCachedSprite(&w, AtPixels(-side + 100, 20));
        w.ShowFrame().End();
        PlayedMovie m(w, kWidth, kHeight, 1);
        m.StepTo(1);
        ASSERT_TRUE(m.Draw());
        EXPECT_EQ(m.Pixel(50, 22), kRed);
        EXPECT_EQ(m.Pixel(150, 22), kWhite);
        const BitmapCache* cache = Clip(m)->bitmapCache;
        EXPECT_EQ(cache != nullptr && cache->HasSurface(), side == 2880);
    }
}

TEST(BitmapCacheStage, FiltersKeepTheirSizeWhenTheObjectIsScaledButFollowTheView) {
    MovieWriter w;
    w.SetFrameRect(0, kWidth * 20, 0, kHeight * 20);
    DefineSquare(&w, 1, kRed, 200);
    FilterList shadow;
    // A blur of one pixel keeps the edge of the shadow sharp, so exact colours can be expected.
    AddShadow(&shadow, 4, 1, 1);
    w.PlaceWithFilters(1, 1, At(40 * 20, 20 * 20, 0x20000), shadow);  // 20 pixels a side
    w.ShowFrame().End();
    PlayedMovie m(w, kWidth, kHeight, 1);
    m.StepTo(1);
    ASSERT_TRUE(m.Draw());
    EXPECT_EQ(m.Pixel(50, 30), kRed);
    EXPECT_EQ(m.Pixel(62, 30), 0xFF000000u);  // four pixels of shadow past the edge at 60
    // The square ends at 60 and the shadow at 64. Had the distance doubled with the object, the
    // shadow would end at 68 and this pixel would be dark.
    EXPECT_EQ(m.Pixel(66, 30), kWhite);
    // The stage shown twice as large: the shadow reaches twice as far.
    PlayedMovie zoomed(w, kWidth * 2, kHeight * 2, 1);
    zoomed.StepTo(1);
    ASSERT_TRUE(zoomed.Draw());
    EXPECT_EQ(zoomed.Pixel(100, 60), kRed);
    // The edge of the square is now at 120 and that of the shadow at 128, with 126 and 130 on
    // either side of it.
    EXPECT_EQ(zoomed.Pixel(126, 60), 0xFF000000u);
    EXPECT_EQ(zoomed.Pixel(130, 60), kWhite);
}

TEST(BitmapCacheStage, TheBlendModeAppliesToTheFilteredResult) {
    MovieWriter w;
    w.SetFrameRect(0, kWidth * 20, 0, kHeight * 20);
    DefineSquare(&w, 1, kRed, 200);
    DefineSquare(&w, 3, 0xFF808080, 2000);
    w.PlaceObject(3, 1, AtPixels(0, 0));
    FilterList shadow;
    AddShadow(&shadow, 4, 1, 1);
    PlaceRecord p;
    p.third = true;
    p.flags = 0x02 | 0x04 | 0x100 | 0x200;
    p.depth = 2;
    p.id = 1;
    p.matrix = AtPixels(40, 20);
    p.filters = MovieWriter::FilterListBytes(shadow);
    p.blendMode = kBlendMultiply;
    w.Place(p);
    w.ShowFrame().End();
    PlayedMovie m(w, kWidth, kHeight, 1);
    m.StepTo(1);
    ASSERT_TRUE(m.Draw());
    const uint32_t square = m.Pixel(45, 25);
    // Red multiplied over grey: about half of red, not red itself.
    EXPECT_NEAR(int32_t(square >> 16 & 0xFF), 0xE0 * 0x80 / 0xFF, 2);
    EXPECT_NEAR(int32_t(square & 0xFF), 0x20 * 0x80 / 0xFF, 2);
    EXPECT_EQ(m.Pixel(52, 25), 0xFF000000u);  // the shadow multiplied stays black
    EXPECT_EQ(m.Pixel(80, 25), 0xFF808080u);
}

}  // namespace

namespace {

// Null means that nothing was hit. A hit gives the square inside the sprite, not the sprite
// itself.
PlacedObject* HitAt(PlayedMovie& m, int32_t x, int32_t y) {
    PlacedObject* hit = nullptr;
    m.movie.GetOwnObject()->HitTestTree(&hit, m.View(), nullptr, Point{x, y}, false, false, nullptr);
    return hit;
}

TEST(BitmapCacheStage, AScrolledCacheIsHitOnlyInsideItsRectangleWhereItsContentShows) {
    MovieWriter w = SpriteMovie(1, 0);
    PlaceCachedSprite(&w, AtPixels(40, 20));
    w.ShowFrame().End();
    PlayedMovie m(w, kWidth, kHeight, 1);
    m.StepTo(1);
    PlacedObject* clip = Clip(m);
    ASSERT_NE(clip, nullptr);
    PlacedObject* first = clip->ChildAtDepth(1);
    PlacedObject* blue = clip->ChildAtDepth(2);
    PlacedObject* second = clip->ChildAtDepth(3);
    EXPECT_EQ(HitAt(m, 85, 25), second);
    SetScroll(m, 0);
    struct Case {
        int32_t scroll, x, y;
        PlacedObject* hit;
    } cases[] = {
        {0, 45, 25, first}, {0, 85, 25, nullptr}, {0, 62, 24, blue},     {0, 66, 24, nullptr},
        {10, 45, 25, nullptr}, {10, 51, 24, blue}, {10, 41, 25, nullptr}, {10, 39, 25, nullptr},
    };
    // The place in the sprite is x - 40 + scroll. With scroll 10, x = 51 is 21, inside blue, while
    // 45 and 41 fall in the gap. x = 39 would be 9, on the first red square, but it lies left of
    // the window and must miss.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scroll << ": " << c.x << "," << c.y);
        SetScroll(m, c.scroll);
        EXPECT_EQ(HitAt(m, c.x, c.y), c.hit);
    }
}

}  // namespace

namespace {

constexpr uint16_t kMaskSprite = 11;

// The sprite movie with a second sprite at depth 2: a 30 x 10 pixel bar fading from
// transparent at its left to opaque at its right, moved by `maskStep` pixels in frame 2.
MovieWriter MaskedSpriteMovie(int32_t maskStep) {
    MovieWriter w = SpriteMovie(1, 0);
    ShapeWriter bar(kTagCodeShape3);
    bar.Fill1(bar.AddFill(FillStyle::Gradient(0x10, FillStyle::GradientBox(0, 0, 600, 200),
                                              {{0, 0x00000000}, {255, 0xFF000000}})))
        .Rect(0, 0, 600, 200);
    w.Tag(kTagCodeShape3, bar.ShapeTagBody(5, Rect::FromPoints(0, 0, 600, 200)));
    MovieWriter inner;
    inner.PlaceObject(5, 1, AtPixels(0, 0));
    inner.ShowFrame().End();
    w.DefineSprite(kMaskSprite, inner, 1);
    PlaceCachedSprite(&w, AtPixels(40, 20));
    // The bar covers 45 to 75: the first red square is half under it and the second, which starts
    // at 80, not at all.
    w.PlaceObject(kMaskSprite, 2, AtPixels(45, 20));
    w.ShowFrame();
    w.MoveObject(2, AtPixels(45 + maskStep, 20));
    w.ShowFrame().End();
    return w;
}

// Frame 1 makes the bar a cached mask of the sprite.
void MaskWithCachedBar(PlayedMovie& m, int32_t frame) {
    // The cache and mask settings outlast the frame, so setting them once is enough, and the move
    // in frame 2 then reaches a mask that already exists.
    if (frame != 1) return;
    PlacedObject* bar = m.movie.GetOwnObject()->ChildAtDepth(2);
    ASSERT_NE(bar, nullptr);
    // The bar gets a cache of its own beside the sprite's, so that its alpha scales the result
    // gradually.
    bar->SetCache(true, nullptr, 0, false);
    ASSERT_TRUE(Clip(m)->SetMask(bar));
}

TEST(BitmapCacheStage, ACachedMaskScalesTheCacheByItsAlpha) {
    MovieWriter w = MaskedSpriteMovie(3);
    PlayedMovie m(w, kWidth, kHeight, 1);
    m.StepTo(1);
    MaskWithCachedBar(m, 1);
    ASSERT_TRUE(m.Draw());
    EXPECT_EQ(m.Pixel(42, 25), kWhite);  // left of the mask
    EXPECT_EQ(m.Pixel(85, 25), kWhite);  // the second red square, beyond the mask's cache
    // Pixel 63 is 18 pixels into the 30 of the bar. Blue over white at 62% gives a red channel of
    // 32 * 0.62 + 255 * 0.38 = 117 and a blue one of 236, well within the bounds below.
    const uint32_t blue = m.Pixel(63, 24);  // under about 60% of the mask
    EXPECT_NE(blue, kBlue);
    EXPECT_NE(blue, kWhite);
    EXPECT_GT(blue & 0xFF, 0xE0u);
    EXPECT_LT(blue >> 16 & 0xFF, 0xC0u);
    EXPECT_GT(blue >> 16 & 0xFF, 0x40u);
    for (int32_t quality : {1, 4}) ExpectIncrementalEqualsWhole(w, 2, quality, "cache-mask", MaskWithCachedBar);
}

// One picture with its expected values for quality 1, 2 and 4. draw hands back, through shown, a
// movie that the test keeps alive; the caller must not delete it.
struct GoldenScene {
    const char* name;
    std::function<void(int32_t quality, PlayedMovie** shown)> draw;
    QualityGolden goldens[3];
};

TEST(BitmapCacheStage, GoldenPictures) {
    static const MovieWriter turned = [] {
        MovieWriter w = SpriteMovie(1, 0);
        FilterList glow;
        AddShadow(&glow, 3, 4, 2);
        Matrix m;
        // 0.866 and 0.5 are the cosine and sine of 30 degrees, times 1.5 for the size; the extra 7
        // and 3 twips put the sprite between pixels.
        m.SetFromDoubles(0.866 * 1.5, 0.5 * 1.5, -0.5 * 1.5, 0.866 * 1.5, 60 * 20 + 7, 10 * 20 + 3);
        PlaceCachedSprite(&w, m, &glow);
        w.ShowFrame().End();
        return w;
    }();
    static const MovieWriter partial = [] {
        MovieWriter w = SpriteMovie(3, 100);
        FilterList shadow;
        AddShadow(&shadow, 4, 3, 1);
        PlaceCachedSprite(&w, AtPixels(40, 20), &shadow);
        w.ShowFrame().ShowFrame().End();
        return w;
    }();
    static const MovieWriter scrolled = [] {
        MovieWriter w = SpriteMovie(1, 0);
        PlaceCachedSprite(&w, AtPixels(40, 20));
        w.ShowFrame().ShowFrame().End();
        return w;
    }();
    static const MovieWriter masked = MaskedSpriteMovie(7);
    // Owns the movies that play makes, since play returns a plain pointer into them. The vector
    // holds pointers, so growing it leaves the movies where they are.
    std::vector<std::unique_ptr<IncrementalMovie>> kept;
    // Each scene drawn through the stage update, frame after frame.
    auto play = [&](const MovieWriter& w, int32_t quality, int32_t frames, const FrameSetup& setup) {
        kept.emplace_back(new IncrementalMovie(w, quality));
        IncrementalMovie& m = *kept.back();
        // Renders the frames on the way too, so the last picture is one built up by stage updates.
        for (int32_t f = 1; f <= frames; f++) {
            m.movie.StepTo(f);
            if (setup) setup(m.movie, f);
            EXPECT_TRUE(m.Render());
        }
        return &m.movie;
    };
    const GoldenScene scenes[] = {
        {"cache-sizing-turned", [&](int32_t q, PlayedMovie** out) { *out = play(turned, q, 1, nullptr); },
         {{1, 0x23fdd40341b19861ull}, {2, 0x73603fdf1cb8ce91ull}, {4, 0xd696b9e56176d5c2ull}}},
        {"cache-partial-redraw", [&](int32_t q, PlayedMovie** out) { *out = play(partial, q, 2, nullptr); },
         {{1, 0x3f1fb787d8481bf5ull}, {2, 0x3f1fb787d8481bf5ull}, {4, 0x466b3f9d849ce345ull}}},
        {"cache-scroll-shift",
         [&](int32_t q, PlayedMovie** out) {
             *out = play(scrolled, q, 2, [](PlayedMovie& p, int32_t f) { SetScroll(p, f == 1 ? 0 : 7); });
         },
         {{1, 0x6f95cabd5f75ba65ull}, {2, 0x6f95cabd5f75ba65ull}, {4, 0x6f95cabd5f75ba65ull}}},
        {"cache-mask", [&](int32_t q, PlayedMovie** out) { *out = play(masked, q, 2, MaskWithCachedBar); },
         {{1, 0x3245d9cf8824f451ull}, {2, 0x3245d9cf8824f451ull}, {4, 0x3245d9cf8824f451ull}}},
    };
    for (const GoldenScene& scene : scenes) {
        for (int32_t quality : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << scene.name << " q" << quality);
            PlayedMovie* shown = nullptr;
            scene.draw(quality, &shown);
            ASSERT_NE(shown, nullptr);
            ExpectQualityGolden(shown->scene, std::string(scene.name) + "-q" + std::to_string(quality),
                                scene.goldens, quality);
        }
    }
}

}  // namespace
