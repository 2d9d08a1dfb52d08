// Filter lists a script gives display objects: kinds without a file encoding (the
// displacement map) reach the drawing, and copies of an object keep the list alive.
#include <gtest/gtest.h>

#include <memory>

#include "asm-lib/MovieWriter.h"
#include "movie/ObjectFilters.h"
#include "movie/PlacedObject.h"
#include "render/BitmapData.h"
#include "render/FilterKinds.h"
#include "support/SceneFixtures.h"
#include "support/ShapeScene.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFE02020;

// A red square of 10 pixels (character 1) at (40, 20) on a 200 x 100 stage.
MovieWriter PlacedSquareMovie() {
    MovieWriter w;
    w.SetFrameRect(0, 4000, 0, 2000);
    w.RectangleShape(1, Rect::FromPoints(0, 0, 200, 200), kRed >> 16 & 0xFF, kRed >> 8 & 0xFF, kRed & 0xFF);
    w.PlaceObject(1, 1, Matrix::Fixed(0x10000, 0, 0, 0x10000, 40 * 20, 20 * 20)).ShowFrame().End();
    return w;
}

// A sprite of one empty frame (character 3) at depth 1, in a movie of version 9.
MovieWriter SpriteMovie() {
    MovieWriter inner(9);
    inner.ShowFrame();
    inner.End();
    MovieWriter w(9);
    w.DefineSprite(3, inner);
    w.PlaceObject(3, 1, Matrix());
    w.ShowFrame().End();
    return w;
}

BlurFilter* NewBlur(double blurX) {
    auto* blur = new BlurFilter;
    blur->blurX = blurX;
    return blur;
}

// The list of one blur whose horizontal amount is `blurX`.
void ExpectOneBlur(const PlacedObject& object, double blurX) {
    FilterList read;
    ASSERT_TRUE(ReadObjectFilters(object, &read));
    ASSERT_EQ(read.count, 1);
    ASSERT_EQ(read.first->FilterType(), FilterKind::kBlur);
    EXPECT_EQ(static_cast<BlurFilter*>(read.first)->blurX, blurX);
}

// A displacement filter reading x from the red channel of a map filled with `plain`.
DisplacementMapFilter* NewDisplacement(uint32_t plain, int32_t side, Point at, float scale) {
    auto* f = new DisplacementMapFilter;
    BitmapData* map = new BitmapData(nullptr, side, side, true, plain);
    f->SetMap(map);
    map->Release(nullptr);  // the filter's reference remains
    f->mapPointX = at.x;
    f->mapPointY = at.y;
    f->componentX = DisplacementMapFilter::kRed;
    f->scaleX = scale;
    f->mode = DisplacementMapFilter::kColor;
    return f;
}

std::shared_ptr<ScriptFilterSet> SetOf(FilterEffect* filter) {
    auto set = std::make_shared<ScriptFilterSet>();
    set->list.Append(filter);
    set->list.WriteToBytes(&set->encoded);
    return set;
}

TEST(ScriptFilterSet, DisplacementMapMovesTheSquareOnTheStage) {
    struct Case {
        const char* name;
        uint32_t mapColour;
        int32_t firstRed, lastRed;  // the square's columns on the stage
    };
    // Only the pixels of the object's drawn area (its bounds, 40 to 49, and perhaps a
    // pixel of margin each side, which is not checked) take displaced pixels; the rest of
    // the filter's reach is the colour.
    const Case cases[] = {
        // Red 192: (192 - 128) x 20 / 256 = 5 pixels: each pixel shows the one 5 to its right.
        {"five to the left", 0xFFC08080, 40, 44},
        // Red 128: no movement.
        {"still", 0xFF808080, 40, 49},
        // Red 64: five to the right.
        {"five to the right", 0xFF408080, 45, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MovieWriter w = PlacedSquareMovie();
        PlayedMovie m(w, 200, 100, 1);
        m.StepTo(1);
        PlacedObject* square = m.movie.GetOwnObject()->ChildAtDepth(1);
        ASSERT_NE(square, nullptr);
        // The map covers the square and 10 pixels around it.
        square->SetScriptFilters(SetOf(NewDisplacement(c.mapColour, 30, Point{-10, -10}, 20)));
        FilterList read;
        ASSERT_TRUE(ReadObjectFilters(*square, &read));
        ASSERT_EQ(read.count, 1);
        EXPECT_EQ(read.first->FilterType(), FilterKind::kDisplacementMap);
        ASSERT_TRUE(m.Draw());
        for (int32_t x = 30; x < 60; x++) {
            if (x == 39 || x == 50) continue;
            const bool red = x >= c.firstRed && x <= c.lastRed;
            EXPECT_EQ(m.Pixel(x, 25), red ? kRed : kWhite) << x;
        }
        // No movement up or down.
        EXPECT_EQ(m.Pixel(c.firstRed, 20), kRed);
        EXPECT_EQ(m.Pixel(c.firstRed, 19), kWhite);
        EXPECT_EQ(m.Pixel(c.firstRed, 29), kRed);
        EXPECT_EQ(m.Pixel(c.firstRed, 30), kWhite);
    }
}

TEST(ScriptFilterSet, EmptyListLeavesNoFiltersAndCopiesKeepTheSet) {
    const MovieWriter w = SpriteMovie();
    MovieStage s(w);
    PlacedObject* a = s.Root()->ChildAtDepth(1);
    ASSERT_NE(a, nullptr);
    a->SetScriptFilters(SetOf(NewBlur(7)));
    // A copy of the object takes its filter bytes, as duplicating does, and keeps the set.
    PlacedObject b;
    b.SetCache(false, a->Extra().filters, a->Extra().filtersLength, true);
    b.KeepScriptFilters(a->Extra().scriptFilters);
    a->SetScriptFilters(std::make_shared<ScriptFilterSet>());
    FilterList read;
    EXPECT_FALSE(ReadObjectFilters(*a, &read));
    EXPECT_EQ(a->Extra().filters, nullptr);
    ExpectOneBlur(b, 7);
    // Bytes that are not the set's (a tag's) are not given the set.
    PlacedObject c;
    const uint8_t none[] = {0};
    c.SetCache(false, none, 1, true);
    c.KeepScriptFilters(b.Extra().scriptFilters);
    EXPECT_EQ(c.Extra().scriptFilters, nullptr);
}

TEST(ScriptFilterSet, EmptyClipLeftByAnUnloadKeepsTheList) {
    const MovieWriter w = SpriteMovie();
    MovieStage s(w);
    PlacedObject* old = s.Root()->ChildAtDepth(1);
    ASSERT_NE(old, nullptr);
    old->SetScriptFilters(SetOf(NewBlur(12)));
    // The old clip goes with its record; the empty clip in its place has its filter bytes.
    s.movie.UnloadChildClip(old->OwnTimeline(), true);
    PlacedObject* empty = s.Root()->ChildAtDepth(1);
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(empty, old);
    ExpectOneBlur(*empty, 12);
}

}  // namespace
