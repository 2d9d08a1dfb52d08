// Objects with filter lists from place tags, drawn on the stage.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/DisplayRender.h"
#include "render/FilterKinds.h"
#include "render/RenderTables.h"
#include "render/StageUpdate.h"
#include "support/RenderHarness.h"
#include "support/ShapeScene.h"
#include "support/ShapeWriter.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFE02020;

// A red square of 10 pixels (character 1) under a gradient background (character 2).
MovieWriter SquareMovie() {
    MovieWriter w;
    // The frame is 4000 by 2000 twips, so at 20 twips to the pixel it is the 200 by 100 pixels
    // that the tests pass to PlayedMovie.
    w.SetFrameRect(0, 4000, 0, 2000);
    ShapeWriter square(kTagCodeShape3);
    square.Fill1(square.AddFill(FillStyle::Solid(kRed))).Rect(0, 0, 200, 200);
    w.Tag(kTagCodeShape3, square.ShapeTagBody(1, Rect::FromPoints(0, 0, 200, 200)));
    return w;
}

void AddShadow(FilterList* list, double distance, double blur, int32_t quality) {
    ShadowFilter* f = new ShadowFilter(FilterKind::kDropShadow);
    f->params.distance = distance;
    f->params.angle = 0;  // to the right
    f->params.blurX = f->params.blurY = blur;
    f->params.quality = quality;
    list->Append(f);
}

// Builds an unscaled placement: 0x10000 is 1 in 16.16 fixed point, and the offsets go from pixels
// to twips, so At(40, 20) moves by 800 and 400.
Matrix At(int32_t xPixels, int32_t yPixels) { return Matrix::Fixed(0x10000, 0, 0, 0x10000, xPixels * 20, yPixels * 20); }

TEST(FilterStage, PlacedSquareCastsItsShadow) {
    MovieWriter w = SquareMovie();
    FilterList list;
    AddShadow(&list, 4, 1, 1);
    w.PlaceWithFilters(1, 1, At(40, 20), list);
    w.ShowFrame().End();
    for (int32_t quality : {1, 2}) {
        SCOPED_TRACE(quality);
        PlayedMovie m(w, 200, 100, quality);
        m.StepTo(1);
        ASSERT_TRUE(m.Draw());
        // The square covers x 40 to 50 and y 20 to 30, its shadow x 44 to 54. Pixel 45 lies in
        // both and must stay red, because the shadow is drawn beneath the square.
        EXPECT_EQ(m.Pixel(45, 25), kRed);
        EXPECT_EQ(m.Pixel(52, 25), 0xFF000000u);  // the shadow, four pixels right
        EXPECT_EQ(m.Pixel(52, 21), 0xFF000000u);
        EXPECT_EQ(m.Pixel(56, 25), kWhite);
        EXPECT_EQ(m.Pixel(38, 25), kWhite);
        EXPECT_EQ(m.Pixel(45, 31), kWhite);
    }
}

TEST(FilterStage, BlurredSquareSpreadsBeyondItsEdges) {
    MovieWriter w = SquareMovie();
    FilterList list;
    BlurFilter* blur = new BlurFilter;
    blur->blurX = blur->blurY = 8;
    blur->quality = 2;
    list.Append(blur);
    w.PlaceWithFilters(1, 1, At(40, 20), list);
    w.ShowFrame().End();
    PlayedMovie m(w, 200, 100, 1);
    m.StepTo(1);
    ASSERT_TRUE(m.Draw());
    const uint32_t outside = m.Pixel(38, 25), centre = m.Pixel(45, 25);
    EXPECT_NE(outside, kWhite);
    EXPECT_NE(centre, kRed);  // a 10-pixel square blurred by 8 is nowhere solid
    // Bits 16 to 23 hold red and the low byte blue. White adds equally to both, so a mix of the
    // square and the background still has more red than blue.
    EXPECT_GT(centre >> 16 & 0xFF, centre & 0xFF);
    EXPECT_EQ(m.Pixel(20, 25), kWhite);
}

TEST(FilterStage, ButtonRecordsDrawTheirFilters) {
    MovieWriter w = SquareMovie();
    FilterList list;
    AddShadow(&list, 4, 1, 1);
    // State bits 0x01 and 0x08 use the square both for the up picture and for the hit area.
    ButtonRecordEntry up = ButtonRecordEntry::Of(0x01 | 0x08, 1, 1);
    up.filters = MovieWriter::FilterListBytes(list);
    w.DefineButton2(10, false, {up}, {});
    w.PlaceObject(10, 1, At(40, 20));
    w.ShowFrame().End();
    PlayedMovie m(w, 200, 100, 1);
    m.StepTo(1);
    ASSERT_TRUE(m.Draw());
    EXPECT_EQ(m.Pixel(45, 25), kRed);
    EXPECT_EQ(m.Pixel(52, 25), 0xFF000000u);
    EXPECT_EQ(m.Pixel(56, 25), kWhite);
}

TEST(FilterStage, MovingShadowedSquareRedrawsLikeAWholeFrame) {
    MovieWriter w = SquareMovie();
    FilterList list;
    AddShadow(&list, 5, 6, 2);
    w.PlaceWithFilters(1, 1, At(40, 20), list);
    w.ShowFrame();
    w.MoveObject(1, At(47, 31));
    w.ShowFrame();
    w.MoveObject(1, Matrix::Fixed(0x10000, 0, 0, 0x10000, 47 * 20 + 7, 31 * 20 + 13));  // a fraction of a pixel
    w.ShowFrame().End();
    for (int32_t quality : {1, 4}) {
        SCOPED_TRACE(quality);
        PlayedMovie incremental(w, 200, 100, quality);
        // Both live outside the frame loop, so each call starts from what the one before left in
        // them. Declared inside, every frame would begin with no previous records to compare
        // against.
        std::vector<DisplayRecord> previous;
        DirtyRegion region;
        // Twips to raster units in 16.16: 3277 at quality 1 and 13107 at quality 4.
        const int32_t k = int32_t(std::lround(65536.0 * quality / 20));
        const Matrix view = Matrix::Fixed(k, 0, 0, k, 0, 0);
        for (int32_t frame = 1; frame <= 3; frame++) {
            incremental.StepTo(frame);
            ASSERT_TRUE(RenderChangedRects(&incremental.root.root, 0xFFFFFF, view, incremental.scene.rasterizer.get(),
                                           &incremental.scene.host, &previous, &region));
            // A fresh movie has no earlier picture to build on, so its drawing is the reference
            // for the incrementally updated surface.
            PlayedMovie full(w, 200, 100, quality);
            full.StepTo(frame);
            ASSERT_TRUE(full.Draw());
            EXPECT_TRUE(SurfacesEqual(*incremental.scene.surface, *full.scene.surface,
                                      "filter-stage-q" + std::to_string(quality) + "-f" + std::to_string(frame)));
        }
        // The last move redraws the old and the new shadow, not the stage.
        EXPECT_LT(region.Area(), 200 * 100 / 4);
    }
}

}  // namespace
