/*
 * Checks drop shadows, glows, bevels and gradient glows by filtering an opaque square on a clear
 * surface and reading back chosen pixels. SetShadow gives a filter its geometry and opaque black;
 * a test then changes colour, inner, knockout or strength, so those settings must come after it.
 * SquareScene holds the source and a destination for one run, and a second run takes a new scene.
 * The offset and the output rectangle are tested by themselves, without pixels. The last tests
 * cover surfaces for which Apply returns false.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "FilterTestSurface.h"
#include "render/FilterKinds.h"
#include "render/FilterParameters.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Angles are given in degrees and stored in radians. One blur value serves both axes, and a blur
// of 1 means none. Inner, knockout, strength and compositeSource stay as they were.
void SetShadow(ShadowFilter& f, double distance, double angleDegrees, double blur, int32_t quality) {
    f.params.distance = distance;
    f.params.angle = angleDegrees * kPi / 180;
    f.params.blurX = f.params.blurY = blur;
    f.params.quality = quality;
    f.params.color = 0xFF000000;
}

// An opaque square of 10 pixels at (10, 10) of a 30 x 30 surface, filtered in place of
// a fresh 30 x 30 destination.
struct SquareScene {
    // Rect::Of takes left, right, top, bottom with the far edges exclusive, so the square covers
    // 10 to 19 on each axis and has 10 clear pixels around it for a shadow or glow.
    SquareScene() : source(30, 30), destination(30, 30) { source.Fill(Rect::Of(10, 20, 10, 20), kObject); }
    bool Run(ShadowFilter& f) {
        return f.Apply(&source.surface, source.Bounds(), &destination.surface, Point{0, 0}, source.Bounds(),
                       FilterScale{});
    }
    static constexpr uint32_t kObject = 0xFF2040C0;
    FilterTestSurface source, destination;
};

TEST(ShadowFilter, OffsetOfFortyFiveDegreesHasAWholeAndASubPixelPart) {
    struct Case {
        double distance, angle, scale;
        int32_t ox, oy, fx, fy;
    };
    // Each offset is split into its floor and a fraction in 1/256: 2.828 gives 2 and 0.828 x 256 =
    // 212. Flooring keeps the fraction positive on the negative side: -300.5 is -301 + 128 / 256.
    const Case cases[] = {
        {4, 45, 1, 2, 2, 212, 212},  // 4 cos 45 = 2.83
        {4, 0, 1, 4, 0, 0, 0},
        {4, 90, 1, 0, 4, 0, 0},
        {4, 180, 1, -4, 0, 0, 0},
        {4, 45, 2, 5, 5, 168, 168},  // scale doubles the distance: 5.66
        {300, 180, 1, -300, 0, 0, 0},
        {300.5, 180, 1, -301, 0, 128, 0},  // beyond -256 pixels the fraction stays in 0..255
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        ShadowFilter f(FilterKind::kDropShadow);
    SetShadow(f, c.distance, c.angle, 4, 1);
        ShadowFilter::Offset o = f.ComputeOffset(FilterScale{c.scale, c.scale});
        EXPECT_EQ(o.ox, c.ox);
        EXPECT_EQ(o.oy, c.oy);
        EXPECT_EQ(o.fx, c.fx);
        EXPECT_EQ(o.fy, c.fy);
    }
}

TEST(ShadowFilter, OutputRectanglesOfOneSidedTwoSidedAndInnerKinds) {
    const Rect in = Rect::Of(0, 10, 0, 10);
    Rect out;
    ShadowFilter shadow(FilterKind::kDropShadow);
    SetShadow(shadow, 4, 0, 4, 1);
    // The left edge stays at 0 because the result also covers the object: the shadow itself starts
    // at 0 - 2 + 4 = 2.
    shadow.GetOutputRect(in, in, &out, 1, FilterScale{});
    // Blur reach round((4 + 1) / 2) = 2 (ties to even), the offset 4 to the right.
    EXPECT_EQ(out, Rect::Of(0, 16, -2, 12));
    ShadowFilter bevel(FilterKind::kBevel);
    SetShadow(bevel, 4, 0, 4, 1);
    // A bevel casts to both sides, so the same offset counts as -4 too: the left edge is 0 - 4 - 2
    // = -6, while the right stays 10 + 4 + 2 = 16.
    bevel.GetOutputRect(in, in, &out, 1, FilterScale{});
    EXPECT_EQ(out, Rect::Of(-6, 16, -2, 12));
    shadow.params.inner = 1;
    shadow.GetOutputRect(in, in, &out, 1, FilterScale{});
    EXPECT_EQ(out, in);
}

TEST(ShadowFilter, HiddenObjectWithoutBlurLeavesTheShadowExactlyUnderIt) {
    SquareScene s;
    ShadowFilter f(FilterKind::kDropShadow);
    // No distance and no blur, so the mask is the square itself and each pixel can be checked
    // exactly.
    SetShadow(f, 0, 45, 1, 1);
    f.params.color = 0xFF00FF00;
    f.params.compositeSource = 0;
    ASSERT_TRUE(s.Run(f));
    for (int32_t y = 0; y < 30; y++)
        for (int32_t x = 0; x < 30; x++) {
            const bool in = x >= 10 && x < 20 && y >= 10 && y < 20;
            EXPECT_EQ(s.destination.At(x, y), in ? 0xFF00FF00u : 0u) << x << "," << y;
        }
    // Shown, the object covers its shadow.
    SquareScene shown;
    f.params.compositeSource = 1;
    ASSERT_TRUE(shown.Run(f));
    EXPECT_EQ(shown.destination.At(15, 15), SquareScene::kObject);
}

TEST(ShadowFilter, ShadowFallsRightAndDownAtFortyFiveDegrees) {
    SquareScene s;
    ShadowFilter f(FilterKind::kDropShadow);
    // 4 cos 45 = 2.83, so the shadow covers 12.83 to 22.83 on both axes. Row 11 lies above it, row
    // 12 is partly covered and row 13 is the first full one.
    SetShadow(f, 4, 45, 1, 1);
    ASSERT_TRUE(s.Run(f));
    EXPECT_EQ(s.destination.At(15, 15), SquareScene::kObject);
    EXPECT_EQ(s.destination.At(21, 21) >> 24, 255u);  // shadow below-right, past the fraction
    EXPECT_EQ(s.destination.At(8, 8), 0u);
    EXPECT_EQ(s.destination.At(21, 11), 0u);  // not yet reached at the top
    EXPECT_EQ(s.destination.At(21, 13) >> 24, 255u);
}

TEST(ShadowFilter, InnerShadowStaysInsideTheShape) {
    SquareScene s;
    ShadowFilter f(FilterKind::kDropShadow);
    SetShadow(f, 3, 45, 4, 2);
    f.params.inner = 1;
    ASSERT_TRUE(s.Run(f));
    for (int32_t y = 0; y < 30; y++)
        for (int32_t x = 0; x < 30; x++) {
            const bool in = x >= 10 && x < 20 && y >= 10 && y < 20;
            if (!in) {
                EXPECT_EQ(s.destination.At(x, y), 0u) << x << "," << y;
            }
        }
    // Dark at the upper-left inner edge (the shadow of the outside), the object's own colour far from it.
    EXPECT_LT(s.destination.At(10, 10) & 0xFF, s.destination.At(18, 18) & 0xFF);
    // An inner shadow changes the colour inside the shape but not its alpha.
    EXPECT_EQ(s.destination.At(10, 10) >> 24, 255u);
}

TEST(ShadowFilter, KnockoutGlowLeavesTheOpaqueInsideTransparent) {
    SquareScene s;
    ShadowFilter f(FilterKind::kGlow);
    SetShadow(f, 0, 0, 6, 1);
    f.params.color = 0xFFFF0000;
    f.params.knockout = 1;
    ASSERT_TRUE(s.Run(f));
    for (int32_t y = 10; y < 20; y++)
        for (int32_t x = 10; x < 20; x++) EXPECT_EQ(s.destination.At(x, y), 0u) << x << "," << y;
    // Two pixels left of the square: the blur still reaches here, and knockout cuts only where the
    // object is.
    EXPECT_GT(s.destination.At(8, 15) >> 24, 0u);
    EXPECT_EQ(s.destination.At(8, 15) & 0xFFFF, 0u);  // red only
}

TEST(ShadowFilter, InnerBevelLightsTheUpperLeftEdgeAndShadesTheLowerRight) {
    SquareScene s;
    ShadowFilter f(FilterKind::kBevel);
    SetShadow(f, 2, 45, 2, 1);
    f.params.color = 0xFFFFFFFF;
    f.params.secondColor = 0xFF000000;
    filterparams::SetBevelType(&f.params, "inner");
    ASSERT_TRUE(s.Run(f));
    const uint32_t upperLeft = s.destination.At(10, 10), lowerRight = s.destination.At(19, 19);
    // Blue can rise from 0xC0 towards white, and red can fall from 0x20 towards black, so each
    // check reads one channel with room to move.
    EXPECT_GT(upperLeft & 0xFF, SquareScene::kObject & 0xFF);         // lighter
    EXPECT_LT(lowerRight >> 16 & 0xFF, SquareScene::kObject >> 16 & 0xFF);  // darker
    // Five pixels from the nearest edge, out of reach of a distance of 2 and a blur of 2.
    EXPECT_EQ(s.destination.At(15, 15), SquareScene::kObject);
    EXPECT_EQ(s.destination.At(5, 5), 0u);
}

TEST(ShadowFilter, StrengthZeroShowsNothingAndFullStrengthSaturates) {
    SquareScene s;
    ShadowFilter f(FilterKind::kGlow);
    SetShadow(f, 0, 0, 8, 2);
    // With the object hidden, only the glow can leave a pixel, so strength 0 must give an empty
    // surface.
    f.params.compositeSource = 0;
    f.params.strength = 0;
    ASSERT_TRUE(s.Run(f));
    for (int32_t y = 0; y < 30; y++)
        for (int32_t x = 0; x < 30; x++) EXPECT_EQ(s.destination.At(x, y), 0u);
    SquareScene full;
    f.params.strength = ShadowFilterBase::kMaxStrength;
    ASSERT_TRUE(full.Run(f));
    for (int32_t y = 0; y < 30; y++)
        for (int32_t x = 0; x < 30; x++) {
            // At the greatest strength even the faintest mask value is raised to 255, so the soft
            // edge disappears and no alpha lies between.
            const uint32_t a = full.destination.At(x, y) >> 24;
            EXPECT_TRUE(a == 0 || a == 255) << x << "," << y << ": " << a;
        }
}

TEST(ShadowFilter, GradientGlowShowsTheRampWhereTheMaskIsDense) {
    SquareScene s;
    ShadowFilter f(FilterKind::kGradientGlow);
    SetShadow(f, 0, 0, 6, 1);
    f.params.inner = 0;
    f.params.compositeSource = 0;
    const uint32_t red[] = {0xFF0000, 0xFF0000};
    // The mask value picks the place on the ramp: 0 gives clear, 255 opaque red, and values
    // between give partial alpha.
    const double alphas[] = {0, 1};
    const int32_t ratios[] = {0, 255};
    filterparams::SetGradientColors(&f, red, 2);
    filterparams::SetGradientAlphas(&f, alphas, 2);
    filterparams::SetGradientRatios(&f, ratios, 2);
    ASSERT_TRUE(s.Run(f));
    // Dense: the ramp's end (the mask's blur leaves 254 of 255).
    const uint32_t dense = s.destination.At(15, 15);
    EXPECT_GE(dense >> 24, 253u);
    // Pixels are premultiplied, so pure red carries the same value in red and alpha.
    EXPECT_EQ(dense >> 16 & 0xFF, dense >> 24);
    EXPECT_EQ(dense & 0xFFFF, 0u);
    const uint32_t edge = s.destination.At(8, 15);
    EXPECT_GT(edge >> 24, 0u);
    EXPECT_LT(edge >> 24, 255u);
    EXPECT_EQ(edge & 0xFFFF, 0u);
    EXPECT_EQ(s.destination.At(1, 1), 0u);
}

TEST(ShadowFilter, ObjectsTooWideForTheMaskAreRefused) {
    FilterTestSurface source(3000, 4), destination(3000, 4);
    source.Fill(source.Bounds(), 0xFFFFFFFF);
    ShadowFilter f(FilterKind::kGlow);
    SetShadow(f, 0, 0, 6, 1);
    // A width of 3000 is refused and 2800 below is accepted, so the limit lies between them. A
    // refusal must leave the destination untouched.
    EXPECT_FALSE(f.Apply(&source.surface, source.Bounds(), &destination.surface, Point{0, 0}, source.Bounds(),
                         FilterScale{}));
    EXPECT_EQ(destination.At(100, 2), 0u);
    FilterTestSurface narrow(2800, 4), narrowOut(2800, 4);
    narrow.Fill(narrow.Bounds(), 0xFFFFFFFF);
    EXPECT_TRUE(f.Apply(&narrow.surface, narrow.Bounds(), &narrowOut.surface, Point{0, 0}, narrow.Bounds(),
                        FilterScale{}));
}

TEST(ShadowFilter, DestinationsWithoutAlphaAreRefused) {
    FilterTestSurface source(8, 8), destination(8, 8, DibSurface::kRgb32);
    ShadowFilter f(FilterKind::kDropShadow);
    SetShadow(f, 4, 45, 4, 1);
    // The size and settings are ordinary, so it is the destination format, which has no alpha
    // channel, that makes Apply return false.
    EXPECT_FALSE(f.Apply(&source.surface, source.Bounds(), &destination.surface, Point{0, 0}, source.Bounds(),
                         FilterScale{}));
}

}  // namespace
