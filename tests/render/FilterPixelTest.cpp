// The per-pixel filters: convolution, colour matrix and displacement map.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "FilterTestSurface.h"
#include "render/BitmapData.h"
#include "render/FilterKinds.h"

namespace {

// Channels are shifted in unmasked, so each must be within 0..255; a larger value would spill into
// the next channel. Alpha 255 makes the premultiplied and plain forms of a colour the same, so
// expected values can be written directly.
uint32_t Opaque(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

// Filters the full source to the origin of the destination, so output pixel (x, y) belongs to
// source pixel (x, y) and the tests can compare at the same coordinates. Callers assert the result
// before they read pixels.
bool ApplyWhole(FilterEffect& f, FilterTestSurface& source, FilterTestSurface& destination) {
    return f.Apply(&source.surface, source.Bounds(), &destination.surface, Point{0, 0}, source.Bounds(),
                   FilterScale{});
}

// The size comes first because it makes room in coefficients, which the loop then fills by plain
// index. On a new filter the taps, given row by row, must not outnumber columns x rows. Bias,
// clamp and alpha handling keep the filter's defaults.
void SetKernel(ConvolutionFilter& f, int32_t columns, int32_t rows, const std::vector<float>& taps, float divisor) {
    f.SetMatrixSize(columns, rows);
    for (size_t i = 0; i < taps.size(); i++) f.coefficients[i] = taps[i];
    f.divisor = divisor;
}

TEST(ConvolutionFilter, KernelsOnOpaquePixels) {
    FilterTestSurface source(3, 3);
    // Pixel i holds red 10i and green 25i, so a kernel that reads from the wrong place changes the
    // result; the centre, i = 4, is (40, 100, 200).
    for (int32_t i = 0; i < 9; i++) source.At(i % 3, i / 3) = Opaque(uint32_t(i * 10), uint32_t(i * 25), 200);
    struct Case {
        const char* name;
        int32_t columns, rows;
        std::vector<float> taps;
        float divisor;
        uint32_t centre;
    };
    // Average: the reds 0 to 80 sum to 360, and 360 / 9 = 40. Double: blue 2 x 200 = 400 stops at
    // 255. Left neighbour: the first tap reads pixel 3, (30, 75, 200), so the kernel is applied
    // unmirrored.
    const Case cases[] = {
        {"average", 3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, Opaque(40, 100, 200)},
        {"double", 1, 1, {2}, 1, Opaque(80, 200, 255)},
        {"left neighbour", 3, 1, {1, 0, 0}, 1, Opaque(30, 75, 200)},
        {"divisor zero divides by one", 1, 1, {0.5f}, 0, Opaque(20, 50, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvolutionFilter f;
        SetKernel(f, c.columns, c.rows, c.taps, c.divisor);
        FilterTestSurface destination(3, 3);
        ASSERT_TRUE(ApplyWhole(f, source, destination));
        // Only the centre has its full 3 x 3 neighbourhood inside the source, so the edge rule
        // plays no part here.
        EXPECT_EQ(destination.At(1, 1), c.centre);
    }
}

TEST(ConvolutionFilter, EdgesRepeatWithClampAndTakeTheColourWithout) {
    FilterTestSurface source(2, 1);
    source.At(0, 0) = Opaque(100, 0, 0);
    source.At(1, 0) = Opaque(0, 100, 0);
    ConvolutionFilter f;
    // The one non-zero tap reads the pixel to the left, so x = 0 reads x = -1, outside the source,
    // while x = 1 reads a real pixel.
    SetKernel(f, 3, 1, {1, 0, 0}, 1);
    FilterTestSurface clamped(2, 1);
    ASSERT_TRUE(ApplyWhole(f, source, clamped));
    EXPECT_EQ(clamped.At(0, 0), Opaque(100, 0, 0));
    f.clamp = 0;
    f.defaultColor = 0xFF0000FF;
    FilterTestSurface open(2, 1);
    ASSERT_TRUE(ApplyWhole(f, source, open));
    EXPECT_EQ(open.At(0, 0), Opaque(0, 0, 255));
    // With clamp off, only reads outside the source take defaultColor; this pixel still reads its
    // neighbour at x = 0.
    EXPECT_EQ(open.At(1, 0), Opaque(100, 0, 0));
}

TEST(ConvolutionFilter, PreserveAlphaKeepsTheSourceAlpha) {
    FilterTestSurface source(3, 1);
    source.At(0, 0) = 0x80404040;
    source.At(1, 0) = 0x40202020;
    source.At(2, 0) = 0xFF808080;
    ConvolutionFilter f;
    SetKernel(f, 3, 1, {1, 1, 1}, 3);
    FilterTestSurface kept(3, 1), mixed(3, 1);
    ASSERT_TRUE(ApplyWhole(f, source, kept));
    // preserveAlpha is on by default, so only the colours are averaged in this run.
    for (int32_t x = 0; x < 3; x++) EXPECT_EQ(kept.At(x, 0) >> 24, source.At(x, 0) >> 24);
    f.preserveAlpha = 0;
    ASSERT_TRUE(ApplyWhole(f, source, mixed));
    // With alpha filtered too, 128 + 64 + 255 = 447 and 447 / 3 = 149; the added 1 makes the
    // integer division round to nearest.
    EXPECT_EQ(mixed.At(1, 0) >> 24, (0x80u + 0x40u + 0xFFu + 1) / 3);
}

TEST(ConvolutionFilter, NoKernelCopiesAndTheMatrixNeverShrinks) {
    FilterTestSurface source(2, 2), destination(2, 2);
    source.At(1, 1) = 0x80402010;
    ConvolutionFilter f;
    ASSERT_TRUE(ApplyWhole(f, source, destination));
    EXPECT_EQ(destination.At(1, 1), 0x80402010u);
    f.SetMatrixSize(3, 3);
    f.coefficients[8] = 5;
    // 2 x 3 needs 6 coefficients, but the 9 stay and the last keeps its 5.
    f.SetMatrixSize(2, 3);
    EXPECT_EQ(f.coefficients.size(), 9u);
    EXPECT_EQ(f.coefficients[8], 5.0f);
    // Each dimension is limited to 0..15 on its own: 40 becomes 15 and -2 becomes 0.
    f.SetMatrixSize(40, -2);
    EXPECT_EQ(f.columns, 15);
    EXPECT_EQ(f.rows, 0);
    Rect out;
    f.SetMatrixSize(5, 3);
    // A 5 x 3 kernel reaches 5 / 2 = 2 pixels sideways and 3 / 2 = 1 up and down; times 20 that is
    // 40 and 20, added on both sides of the 10 x 10 input.
    f.GetOutputRect(Rect(), Rect::Of(0, 10, 0, 10), &out, 20, FilterScale{});
    EXPECT_EQ(out, Rect::Of(-40, 50, -20, 30));
}

// Empty values leave the identity.
void SetMatrix(ColorMatrixFilter& f, const std::vector<float>& values) {
    // Values run in rows of five, four factors and an offset, for red, green, blue and alpha.
    // PrepareMatrix must follow a direct write to matrix, since alphaOnly, integerReady and
    // factors16 are derived from it.
    for (size_t i = 0; i < values.size(); i++) f.matrix[i] = values[i];
    f.PrepareMatrix();
}

TEST(ColorMatrixFilter, FormsChosenByTheMatrix) {
    ColorMatrixFilter identity;
    EXPECT_EQ(identity.alphaOnly, 1);
    ColorMatrixFilter half;
    SetMatrix(half, {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5f, 0});
    EXPECT_EQ(half.alphaOnly, 1);
    ColorMatrixFilter grey;
    SetMatrix(grey, {0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0, 0, 0, 0, 1, 0});
    EXPECT_EQ(grey.alphaOnly, 0);
    EXPECT_EQ(grey.integerReady, 1);
    EXPECT_EQ(grey.factors16[0][1], 1208);  // 0.59 x 2048
    ColorMatrixFilter strong;
    // A factor of 20 is 40960 in steps of 1/2048, more than a signed 16-bit number holds (32767);
    // such a matrix is left to the double form.
    SetMatrix(strong, {20, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
    EXPECT_EQ(strong.integerReady, 0);
}

TEST(ColorMatrixFilter, PixelsThroughEachForm) {
    FilterTestSurface source(3, 1);
    source.At(0, 0) = 0xFF804020;
    source.At(1, 0) = 0x80402010;
    source.At(2, 0) = 0;
    struct Case {
        const char* name;
        std::vector<float> matrix;
        uint32_t expected[3];
    };
    // Halved alpha scales the premultiplied colour with it: 255 x 0.5 = 127.5 gives 0x7F, and red
    // 0x80 gives 0x40. In the strong swap red becomes 20 x 64 = 1280 and stops at 255.
    const Case cases[] = {
        {"identity", {}, {0xFF804020, 0x80402010, 0}},
        {"alpha halved", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5f, 0}, {0x7F402010, 0x40201008, 0}},
        // Opaque from nothing: the offsets colour transparent pixels.
        {"offsets", {1, 0, 0, 0, 255, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 255}, {0xFFFF4020, 0, 0xFFFF0000}},
        // Red from green in double precision (a factor beyond the integer form).
        {"swap strong", {0, 20, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, {0xFFFF4020, 0, 0}},
    };
    // The opaque and the empty pixel (the translucent one is rounded through its
    // un-premultiplied form; the golden images cover it).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorMatrixFilter f;
        SetMatrix(f, c.matrix);
        FilterTestSurface destination(3, 1);
        ASSERT_TRUE(ApplyWhole(f, source, destination));
        EXPECT_EQ(destination.At(0, 0), c.expected[0]);
        EXPECT_EQ(destination.At(2, 0), c.expected[2]);
    }
}

TEST(ColorMatrixFilter, IntegerFormStaysWithinOneOfTheDoubleForm) {
    std::mt19937 random(7);
    FilterTestSurface source(64, 64);
    for (int32_t y = 0; y < 64; y++)
        for (int32_t x = 0; x < 64; x++) source.At(x, y) = Opaque(random() & 0xFF, random() & 0xFF, random() & 0xFF);
    // For bytes of 0..255 the green row can run from -147.5 to 413.5, so clamping at both ends is
    // exercised as well as rounding.
    const std::vector<float> values = {0.3f, 0.59f, 0.11f, 0, 10, -0.5f, 1.5f, 0.2f, 0, -20,
                                       0.1f, 0.1f,  0.8f,  0, 5,  0,     0,    0,    1, 0};
    ColorMatrixFilter fast, exact;
    SetMatrix(fast, values);
    SetMatrix(exact, values);
    ASSERT_EQ(fast.integerReady, 1);
    // Cleared after SetMatrix, because PrepareMatrix sets the flag; Apply then takes the double
    // form with the same matrix.
    exact.integerReady = 0;
    FilterTestSurface a(64, 64), b(64, 64);
    ASSERT_TRUE(ApplyWhole(fast, source, a));
    ASSERT_TRUE(ApplyWhole(exact, source, b));
    int32_t differing = 0;
    for (int32_t y = 0; y < 64; y++)
        for (int32_t x = 0; x < 64; x++) {
            for (int32_t shift = 0; shift < 32; shift += 8) {
                const int32_t d = int32_t(a.At(x, y) >> shift & 0xFF) - int32_t(b.At(x, y) >> shift & 0xFF);
                EXPECT_LE(d < 0 ? -d : d, 1);
                differing += d != 0;
            }
        }
    // Counts channels, not pixels: of 64 x 64 x 4 = 16384 compared, fewer than 4096 may be off by
    // one.
    EXPECT_LT(differing, 64 * 64);
}

// A map of one colour (plain ARGB) over the whole source.
BitmapData* SolidMap(int32_t w, int32_t h, uint32_t color) { return new BitmapData(nullptr, w, h, true, color); }

struct DisplacementCase {
    const char* name;
    uint32_t mapColor;
    int32_t componentX;
    float scaleX;
    int32_t mode;
    uint32_t expected[4];  // the four pixels of the row
};

TEST(DisplacementMapFilter, ModesAtTheRightEdge) {
    FilterTestSurface source(4, 1);
    for (int32_t x = 0; x < 4; x++) source.At(x, 0) = Opaque(uint32_t(x * 50), 0, 0);
    const uint32_t p0 = Opaque(0, 0, 0), p1 = Opaque(50, 0, 0), p2 = Opaque(100, 0, 0), p3 = Opaque(150, 0, 0);
    const uint32_t fill = 0xFF00FF00;
    // The shift is (channel - 128) x scale / 256 pixels: 0x81 with scale 256 gives +1, and the
    // output shows the source pixel one to the right. Only x = 3 then reads outside, at 4: wrap
    // gives p0, clamp p3, color the fill. Ignore keeps the pixel's own colour, here also p3.
    const DisplacementCase cases[] = {
        {"neutral map", 0xFF808080, DisplacementMapFilter::kRed, 256, DisplacementMapFilter::kWrap, {p0, p1, p2, p3}},
        {"one right, wrap", 0xFF818080, DisplacementMapFilter::kRed, 256, DisplacementMapFilter::kWrap,
         {p1, p2, p3, p0}},
        {"one right, clamp", 0xFF818080, DisplacementMapFilter::kRed, 256, DisplacementMapFilter::kClamp,
         {p1, p2, p3, p3}},
        {"one right, ignore", 0xFF818080, DisplacementMapFilter::kRed, 256, DisplacementMapFilter::kIgnore,
         {p1, p2, p3, p3}},
        {"one right, color", 0xFF818080, DisplacementMapFilter::kRed, 256, DisplacementMapFilter::kColor,
         {p1, p2, p3, fill}},
        {"two channels is none", 0xFF818080, 3, 256, DisplacementMapFilter::kWrap, {p0, p1, p2, p3}},
        {"one left, wrap", 0xFF7F8080, DisplacementMapFilter::kRed, 256, DisplacementMapFilter::kWrap,
         {p3, p0, p1, p2}},
    };
    for (const DisplacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        DisplacementMapFilter f;
        BitmapData* map = SolidMap(4, 1, c.mapColor);
        f.SetMap(map);
        // SetMap takes its own reference, so the creating one can go at once; released before
        // SetMap, the map would lose its last reference.
        map->Release(nullptr);
        f.componentX = c.componentX;
        f.scaleX = c.scaleX;
        f.mode = c.mode;
        f.color = fill;
        FilterTestSurface destination(4, 1);
        ASSERT_TRUE(ApplyWhole(f, source, destination));
        for (int32_t x = 0; x < 4; x++) EXPECT_EQ(destination.At(x, 0), c.expected[x]) << x;
    }
}

TEST(DisplacementMapFilter, HalfPixelsBlendAndNoMapCopies) {
    FilterTestSurface source(2, 1);
    source.At(0, 0) = Opaque(0, 0, 0);
    source.At(1, 0) = Opaque(200, 0, 0);
    DisplacementMapFilter f;
    FilterTestSurface copy(2, 1);
    ASSERT_TRUE(ApplyWhole(f, source, copy));
    EXPECT_EQ(copy.At(1, 0), Opaque(200, 0, 0));
    BitmapData* map = SolidMap(1, 1, 0xFF818080);  // covers the first pixel only
    f.SetMap(map);
    EXPECT_EQ(map->ReferenceCount(), 2);
    map->Release(nullptr);
    f.componentX = DisplacementMapFilter::kRed;
    f.scaleX = 128;  // half a pixel
    f.mode = DisplacementMapFilter::kClamp;
    FilterTestSurface half(2, 1);
    ASSERT_TRUE(ApplyWhole(f, source, half));
    // 0x81 is 1 above neutral and 1 x 128 / 256 = 0.5, so red is (0 + 200) / 2 = 100 = 0x64.
    EXPECT_EQ(half.At(0, 0), 0xFF640000u);  // halfway to the right neighbour
    EXPECT_EQ(half.At(1, 0), Opaque(200, 0, 0));  // not under the map: unchanged
    std::unique_ptr<FilterEffect> clone(f.Clone());
    EXPECT_TRUE(clone->Equals(f));
    // The clone shares the map and holds a reference; with the filter's own that makes 2, the test
    // having released its one.
    EXPECT_EQ(map->ReferenceCount(), 2);
}

}  // namespace
