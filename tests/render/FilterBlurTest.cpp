/*
 * Checks the box blur from the bottom up: single passes over one line of colour or mask pixels
 * against worked values, then the blur filter on whole surfaces, and last the rectangle and number
 * helpers. The two line helpers run a pass on an image one line high, whose result comes back as a
 * column and so fits a plain vector. Most blur values are compared as exact integers, so a change
 * in weights or rounding shows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/DibSurface.h"
#include "render/FilterBlur.h"
#include "render/FilterKinds.h"
#include "FilterTestSurface.h"

namespace {

// One line through the colour pass, read back as the blue channel of each pixel.
std::vector<uint32_t> BlurLine(const std::vector<uint32_t>& line, double width, int32_t passes) {
    // The pass turns lines into columns, so an output step of 4 bytes puts one pixel in each row
    // and the column lies contiguous in the vector. With a single line the source step is never
    // needed and can be 0.
    std::vector<uint32_t> out(line.size());
    EXPECT_TRUE(BoxBlurPass(reinterpret_cast<const uint8_t*>(line.data()), 0, reinterpret_cast<uint8_t*>(out.data()),
                            4, int32_t(line.size()), 1, width, passes));
    return out;
}

std::vector<uint8_t> BlurMaskLine(const std::vector<uint8_t>& line, double width, int32_t passes) {
    std::vector<uint8_t> out(line.size());
    EXPECT_TRUE(BoxBlurPassAlpha(line.data(), 0, out.data(), 1, int32_t(line.size()), 1, width, passes));
    return out;
}

// Puts v in all four channels, so v must be at most 255 or its high bits would spill into the next
// channel. Alpha equals the colour, which keeps the pixel valid as premultiplied.
uint32_t Grey(uint32_t v) { return v << 24 | v << 16 | v << 8 | v; }

TEST(BoxBlur, ImpulseResponsesFollowTheFractionalBox) {
    struct Case {
        double width;
        int32_t passes;
        std::vector<uint32_t> colour;  // the impulse of 255 at index 3 of 7, each channel
        std::vector<uint8_t> mask;
    };
    // Worked for width 2: the weights are 16, 32 and 16 of 64, so 255 gives 255 * 32 / 64 = 127
    // and 255 * 16 / 64 = 63, both cut down. A second pass starts from the cut values: the centre
    // is (63 + 2 * 127 + 63) / 4 = 95 and its neighbour (2 * 63 + 127) / 4 = 63.
    const Case cases[] = {
        // Width 1.5: weights 64 and 16 of 96 (mask 128 and 32 of 192, floor of the factor).
        {1.5, 1, {0, 0, 42, 170, 42, 0, 0}, {0, 0, 42, 169, 42, 0, 0}},
        // Width 2: a total of 64 (mask 128) shifts instead of multiplying.
        {2.0, 1, {0, 0, 63, 127, 63, 0, 0}, {0, 0, 63, 127, 63, 0, 0}},
        // Two passes of width 2 spread the impulse over five pixels.
        {2.0, 2, {0, 15, 63, 95, 63, 15, 0}, {0, 15, 63, 95, 63, 15, 0}},
        // Width 1 and below: copied.
        {1.0, 3, {0, 0, 0, 255, 0, 0, 0}, {0, 0, 0, 255, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.passes);
        std::vector<uint32_t> line(7, 0);
        line[3] = Grey(255);
        std::vector<uint32_t> got = BlurLine(line, c.width, c.passes);
        std::vector<uint32_t> expected;
        for (uint32_t v : c.colour) expected.push_back(Grey(v));
        EXPECT_EQ(got, expected);
        std::vector<uint8_t> mask(7, 0);
        mask[3] = 255;
        EXPECT_EQ(BlurMaskLine(mask, c.width, c.passes), c.mask);
    }
}

TEST(BoxBlur, UniformAndEmptyLinesStayAsTheyAre) {
    for (double width : {1.5, 2.0, 3.7, 10.0, 60.0, 200.0}) {
        SCOPED_TRACE(width);
        std::vector<uint32_t> uniform(300, 0x80402010);
        // The ends must hold too: a window that reaches past the line may not darken the pixels
        // there. The four channels differ, so a mix-up between them would fail.
        EXPECT_EQ(BlurLine(uniform, width, 3), uniform);
        std::vector<uint32_t> empty(300, 0);
        EXPECT_EQ(BlurLine(empty, width, 2), empty);
        // The mask's factor is the floor: a solid 255 may come out one lower.
        std::vector<uint8_t> solid(300, 255);
        for (uint8_t v : BlurMaskLine(solid, width, 1)) EXPECT_GE(v, 254);
    }
}

TEST(BoxBlur, LinesBecomeColumns) {
    // Two lines of three: the result is three lines of two.
    const uint32_t source[6] = {1, 2, 3, 4, 5, 6};
    uint32_t out[6] = {};
    ASSERT_TRUE(BoxBlurPass(reinterpret_cast<const uint8_t*>(source), 12, reinterpret_cast<uint8_t*>(out), 8, 3, 2,
                            1.0, 1));
    const uint32_t expected[6] = {1, 4, 2, 5, 3, 6};
    for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], expected[i]);
}

TEST(BoxBlur, WidthIsLimitedToHalfTheLine) {
    std::vector<uint32_t> line(10, 0);
    line[0] = Grey(255);
    // Half of ten pixels is 5, so 100 must act like 5. The comparison with 4 shows that the limit
    // does not set in earlier.
    EXPECT_EQ(BlurLine(line, 100.0, 1), BlurLine(line, 5.0, 1));
    EXPECT_NE(BlurLine(line, 100.0, 1), BlurLine(line, 4.0, 1));
}

TEST(BlurFilter, OutputRectangleGrowsByTheExtentOfThePasses) {
    struct Case {
        double blur;
        int32_t quality;
        double scale;
        int32_t unit;
        int32_t grow;
    };
    // In the second row 11.3 rounds to 11, and integer halving gives 5. The row with 12 passes has
    // a factor of 6, so 10 * 6 + 0.5 = 60.5 rounds to the even 60 and gives 30.
    const Case cases[] = {
        {4, 1, 1, 1, 2},     // round(4.5) = 4 (ties to even), halved
        {4, 3, 1, 1, 5},     // 2.7 x 4 + 0.5 = 11.3
        {4, 1, 2, 1, 4},     // at scale 2 the blur is 7: round(7.5) = 8
        {4, 1, 1, 20, 40},   // in twips
        {10, 12, 1, 1, 30},  // above 10 passes the factor is q / 2
        {4, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grow);
        BlurFilter f;
        f.blurX = f.blurY = c.blur;
        f.quality = c.quality;
        Rect out;
        f.GetOutputRect(Rect(), Rect::Of(0, 100, 0, 50), &out, c.unit, FilterScale{c.scale, c.scale});
        EXPECT_EQ(out, Rect::Of(-c.grow, 100 + c.grow, -c.grow, 50 + c.grow));
    }
    EXPECT_FLOAT_EQ(BlurExtentFactor(2), 2.1f);
    EXPECT_EQ(BlurExtentFactor(15), 7.0f);
}

using Surface32 = FilterTestSurface;

TEST(BlurFilter, OpaqueSquareFadesWithinTheOutputRectangle) {
    Surface32 source(20, 20), destination(40, 40);
    source.Fill(Rect::Of(5, 15, 5, 15), 0xFF336699);
    BlurFilter f;
    f.blurX = f.blurY = 6;
    f.quality = 2;
    Rect reach;
    f.GetOutputRect(Rect(), Rect::Of(15, 25, 15, 25), &reach, 1, FilterScale{});
    // The square lands on 15 to 25 of 40 pixels, so its centre lies between pixels 19 and 20, and
    // x mirrors to 39 - x. The extent is 6 * 2.1 + 0.5 = 13.1, rounded and halved to 6, so the
    // reach runs from 9 to 31.
    ASSERT_TRUE(f.Apply(&source.surface, Rect::Of(5, 15, 5, 15), &destination.surface, Point{15, 15}, Rect(),
                        FilterScale{}));
    for (int32_t y = 0; y < 40; y++) {
        for (int32_t x = 0; x < 40; x++) {
            const uint32_t v = destination.At(x, y);
            const bool inside = x >= reach.xmin && x < reach.xmax && y >= reach.ymin && y < reach.ymax;
            if (!inside) {
                EXPECT_EQ(v, 0u) << x << "," << y;
            }
            // Premultiplied: no channel above alpha; symmetric about the square's centre.
            EXPECT_LE(v >> 16 & 0xFF, v >> 24);
            EXPECT_EQ(v, destination.At(39 - x, y)) << x << "," << y;
            EXPECT_EQ(v, destination.At(x, 39 - y)) << x << "," << y;
        }
    }
    // Densest at the centre, and opaque only where the square was.
    EXPECT_GT(destination.At(20, 20) >> 24, destination.At(17, 20) >> 24);
    // Column 17 is inside the square, 14 is the first one outside its edge, and 11 is four pixels
    // out but still within reach.
    EXPECT_GT(destination.At(17, 20) >> 24, destination.At(14, 20) >> 24);
    EXPECT_GT(destination.At(11, 20) >> 24, 0u);
    EXPECT_LT(destination.At(11, 20) >> 24, 128u);
}

TEST(BlurFilter, QualityZeroAndUnitBlursCopy) {
    for (int32_t variant = 0; variant < 3; variant++) {
        SCOPED_TRACE(variant);
        Surface32 source(8, 8), destination(8, 8);
        for (int32_t i = 0; i < 64; i++) source.At(i % 8, i / 8) = Grey(uint32_t(i * 4));
        BlurFilter f;
        f.quality = variant == 0 ? 0 : 1;
        // Each variant has its own reason to copy: no passes despite a blur of 20, a blur of
        // exactly 1, or a blur below 1.
        f.blurX = f.blurY = variant == 0 ? 20 : variant == 1 ? 1.0 : 0.2;
        ASSERT_TRUE(f.Apply(&source.surface, Rect::Of(0, 8, 0, 8), &destination.surface, Point{0, 0}, Rect(),
                            FilterScale{}));
        for (int32_t i = 0; i < 64; i++) EXPECT_EQ(destination.At(i % 8, i / 8), source.At(i % 8, i / 8));
    }
}

TEST(BlurFilter, RefusesSurfacesWithoutThirtyTwoBits) {
    Surface32 source(4, 4), indexed(4, 4, DibSurface::kRgb555);
    BlurFilter f;
    EXPECT_FALSE(
        f.Apply(&source.surface, Rect::Of(0, 4, 0, 4), &indexed.surface, Point{0, 0}, Rect(), FilterScale{}));
}

TEST(SubtractRect, StripsAroundTheOverlap) {
    Rect out[4];
    ASSERT_EQ(SubtractRect(Rect::Of(0, 10, 0, 10), Rect::Of(20, 30, 0, 10), out), 1);
    EXPECT_EQ(out[0], Rect::Of(20, 30, 0, 10));
    // The first rectangle is cut out of the second. The left and right strips take the full height
    // and the other two only the width of the hole, so the strips do not overlap.
    ASSERT_EQ(SubtractRect(Rect::Of(5, 10, 5, 10), Rect::Of(0, 20, 0, 20), out), 4);
    EXPECT_EQ(out[0], Rect::Of(0, 5, 0, 20));
    EXPECT_EQ(out[1], Rect::Of(10, 20, 0, 20));
    EXPECT_EQ(out[2], Rect::Of(5, 10, 0, 5));
    EXPECT_EQ(out[3], Rect::Of(5, 10, 10, 20));
    EXPECT_EQ(SubtractRect(Rect::Of(0, 20, 0, 20), Rect::Of(5, 10, 5, 10), out), 0);
}

TEST(FilterNumbers, ClampsLetNaNThrough) {
    EXPECT_EQ(ClampDouble(300, 0, 255), 255);
    EXPECT_EQ(ClampFloat(-1.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_TRUE(std::isnan(ClampDouble(std::nan(""), 0, 1)));
    // Argument order matters with NaN: a failed comparison yields the second argument, as in a > b
    // ? a : b.
    EXPECT_TRUE(std::isnan(MaxDouble(1.0, std::nan(""))));
    EXPECT_EQ(MaxDouble(std::nan(""), 1.0), 1.0);
}

}  // namespace
