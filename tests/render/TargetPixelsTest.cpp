/*
 * Writes and reads pixel rows through a rasteriser and compares the stored bytes with values
 * worked out from the dither matrix, the palette and the pixel layout. A Target sets the dither
 * mode, attaches the surface and, once Row has chosen a line, passes spans to WriteRow and
 * ReadRow. The solid paint tests look mainly at what ChoosePainters prepares for a target. The
 * last tests compare the processor forms with the plain ones, including the places where their
 * results differ.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "render/RenderTables.h"
#include "render/TargetPixels.h"
#include "support/RenderHarness.h"

namespace {

// A rasteriser attached to a surface, with pixel row 0 set up for the span functions.
struct Target {
    // Dither mode 0 takes the nearest value, 1 adds the 4 x 4 matrix and 2 spreads the error. r
    // points to the rasteriser that scene owns, so it must not outlive the Target.
    Target(SurfaceFormat format, int32_t width, int32_t ditherMode = 1) : scene(width, 8, format, 1) {
        scene.rasterizer->SetIndexDitherMode(ditherMode);
        scene.rasterizer->SetTarget(scene.surface.get(), nullptr, 0);
        r = scene.rasterizer.get();
    }
    // Must come before RowPointer, WriteRow and ReadRow, which work on the row set up here.
    void Row(int32_t y) { r->SetupPixelRow(y); }
    uint32_t Word16(int32_t x) const { return r->RowPointer()[2 * x] | r->RowPointer()[2 * x + 1] << 8; }
    RenderScene scene;
    Rasterizer* r;
};

Color16 C(uint32_t argb) { return Color16FromArgb(argb); }

// The plain forms are the reference; these tests pin them down.
class TargetPixels : public ::testing::Test {
protected:
    // Runs before the test body builds its Target, which matters because a rasteriser keeps the
    // row writer it took when it was set up.
    void SetUp() override { ForcePlainForms(true); }
    void TearDown() override { ForcePlainForms(false); }
};

TEST_F(TargetPixels, WhiteTo555WithDitherIsFullWhiteEverywhere) {
    Target t(DibSurface::kRgb555, 8);
    Color16 white[8];
    for (Color16& c : white) c = C(0xFFFFFFFF);
    for (int32_t y = 0; y < 4; y++) {
        t.Row(y);
        t.r->WriteRow(0, 8, white);
        // Each channel is limited before the shift: 255 + 7 would give 32, one more than five bits
        // hold.
        for (int32_t x = 0; x < 8; x++) EXPECT_EQ(t.Word16(x), 0x7FFFu) << x << "," << y;
    }
}

TEST_F(TargetPixels, BlackTo565WithDitherStaysBlack) {
    Target t(DibSurface::kRgb565, 8);
    Color16 black[8];
    for (Color16& c : black) c = C(0xFF000000);
    for (int32_t y = 0; y < 4; y++) {
        t.Row(y);
        t.r->WriteRow(0, 8, black);
        // The largest dither, 7, still vanishes: 7 >> 3 = 0 for red and blue, and green adds half
        // of it, 3 >> 2 = 0.
        for (int32_t x = 0; x < 8; x++) EXPECT_EQ(t.Word16(x), 0u);
    }
}

TEST_F(TargetPixels, SixteenBitDitherFollowsTheMatrix) {
    Target dithered(DibSurface::kRgb555, 4, 1), plain(DibSurface::kRgb555, 4, 0);
    Color16 grey[4];
    for (Color16& c : grey) c = C(0xFF050505);  // 5 + d reaches 8 where d >= 3
    for (int32_t y = 0; y < 4; y++) {
        dithered.Row(y);
        plain.Row(y);
        dithered.r->WriteRow(0, 4, grey);
        plain.r->WriteRow(0, 4, grey);
        for (int32_t x = 0; x < 4; x++) {
            uint32_t v = kDither4[y][x] >= 3 ? 1u : 0u;
            EXPECT_EQ(dithered.Word16(x), v << 10 | v << 5 | v) << x << "," << y;
            EXPECT_EQ(plain.Word16(x), 0u);
        }
    }
    // 565 green takes half the dither: 254 + 3 reaches the limit, 250 + 3 does not.
    Target g(DibSurface::kRgb565, 4, 1);
    g.Row(0);
    Color16 c[2] = {C(0xFF00FE00), C(0xFF00FA00)};
    g.r->WriteRow(0, 2, c);  // d = 7, 0
    EXPECT_EQ(g.Word16(0), 63u << 5);
    EXPECT_EQ(g.Word16(1), uint32_t(0xFA >> 2) << 5);
}

TEST_F(TargetPixels, ReadersExpandEachFormat) {
    Target t5(DibSurface::kRgb565, 2);
    t5.Row(0);
    t5.r->RowPointer()[0] = 0x20, t5.r->RowPointer()[1] = 0xF8;  // red 31, green 1
    Color16 c;
    t5.r->ReadRow(0, 1, &c);
    // Green 1 becomes 1 x 4 + 3 = 7, red 31 becomes 255, and alpha, which 565 lacks, reads as 255.
    EXPECT_EQ(ArgbFromColor16(c), 0xFFFF0700u);
    Target t7(DibSurface::kRgb32, 2);
    t7.Row(0);
    uint32_t v = 0x12345678;
    std::memcpy(t7.r->RowPointer(), &v, 4);
    t7.r->ReadRow(0, 1, &c);
    EXPECT_EQ(ArgbFromColor16(c), 0x12345678u);
    // After this call the reader gives alpha 255 in place of the stored 0x12, without the row
    // being set up again.
    t7.r->NeedDestinationAlpha();
    t7.r->ReadRow(0, 1, &c);
    EXPECT_EQ(ArgbFromColor16(c), 0xFF345678u);
    Target t24(DibSurface::kRgb24, 2);
    t24.Row(0);
    t24.r->RowPointer()[3] = 1, t24.r->RowPointer()[4] = 2, t24.r->RowPointer()[5] = 3;
    // The span is pixel 1 alone, as the end is exclusive, stored as blue, green, red in bytes 3 to
    // 5; the result goes to the first buffer element, not to c[1].
    t24.r->ReadRow(1, 2, &c);
    EXPECT_EQ(ArgbFromColor16(c), 0xFF030201u);
}

TEST_F(TargetPixels, NearestConverterUsesTheInverseMapCells) {
    Target t(DibSurface::kIndexed8, 4, 0);
    t.Row(0);
    Color16 c[3] = {C(0xFFFFFFFF), C(0xFF000000), C(0xFFFF0000)};
    t.r->WriteRow(0, 3, c);
    EXPECT_EQ(t.r->RowPointer()[0], t.r->TargetPalette()->inverseMap[0xFFF]);
    // Entry numbers follow red + 6 x green + 36 x blue with levels 0 to 5, so white is 5 + 30 +
    // 180 = 215 and pure red is 5.
    EXPECT_EQ(t.r->RowPointer()[0], 215);
    EXPECT_EQ(t.r->RowPointer()[1], t.r->TargetPalette()->inverseMap[0]);
    EXPECT_EQ(t.r->RowPointer()[2], 5);
}

TEST_F(TargetPixels, SubByteWritersKeepNeighbourPixels) {
    Target t(DibSurface::kIndexed4, 8, 0);
    t.Row(0);
    std::memset(t.r->RowPointer(), 0x77, 4);
    Color16 white = C(0xFFFFFFFF);
    // Pixel 3 shares byte 1 with pixel 2, whose nibble 7 must survive.
    t.r->WriteRow(3, 4, &white);  // low nibble of byte 1
    EXPECT_EQ(t.r->RowPointer()[0], 0x77);
    EXPECT_EQ(t.r->RowPointer()[1], 0x7F);
    EXPECT_EQ(t.r->RowPointer()[2], 0x77);
    Target m(DibSurface::kIndexed1, 16, 0);
    m.Row(0);
    Color16 w[3] = {white, white, white};
    // Pixels 6 and 7 are the two lowest bits of byte 0, and pixel 8 is the highest bit of byte 1.
    m.r->WriteRow(6, 9, w);
    EXPECT_EQ(m.r->RowPointer()[0], 0x03);
    EXPECT_EQ(m.r->RowPointer()[1], 0x80);
}

TEST_F(TargetPixels, ErrorDiffusionSpreadsErrorWithinTheRows) {
    // A mid grey on a black-and-white target: neither entry fits, so the error moves
    // right and down and the pixels alternate instead of all taking one entry.
    Target t(DibSurface::kIndexed1, 32, 2);
    Color16 grey[32];
    for (Color16& c : grey) c = C(0xFF808080);
    int32_t white = 0;
    // Rows go in order from the top, since error left by one row moves down into the next.
    for (int32_t y = 0; y < 4; y++) {
        t.Row(y);
        t.r->WriteRow(0, 32, grey);
        for (int32_t x = 0; x < 32; x++) white += (t.r->RowPointer()[x >> 3] >> (7 - (x & 7))) & 1;
    }
    EXPECT_GT(white, 32);
    EXPECT_LT(white, 96);
}

TEST(SolidPaint, OpaqueSolidOn32BitWritesThePackedColour) {
    RenderScene s(8, 4, DibSurface::kArgb32, 1);
    s.Begin(-1);
    s.Fill(PathBuilder().Rect(0, 0, 8, 4), s.Solid(0xFF123456));
    s.End();
    uint32_t v;
    std::memcpy(&v, s.surface->bits + 4 * 3, 4);
    EXPECT_EQ(v, 0xFF123456u);
}

TEST(SolidPaint, ExactPaletteColourFillsWithItsIndex) {
    RenderScene s(8, 4, DibSurface::kIndexed8, 1);
    RasterPaint* p = s.Solid(0xFF3399CC);  // a cube colour: 51, 153, 204
    p->ChoosePainters();
    // Levels 1, 3 and 4 of the cube give 144 + 18 + 1 = 163, and the product repeats that index in
    // all four bytes of the word.
    EXPECT_EQ(p->solidData[0], 0x01010101u * (36 * 4 + 6 * 3 + 1));
    s.Begin(-1);
    s.Fill(PathBuilder().Rect(0, 0, 8, 4), p);
    s.End();
    for (int32_t y = 0; y < 4; y++) {
        for (int32_t x = 0; x < 8; x++) EXPECT_EQ(s.surface->bits[y * s.surface->rowBytes + x], 36 * 4 + 6 * 3 + 1);
    }
}

TEST(SolidPaint, HalfwayColourGivesCheckerboardPattern) {
    RenderScene s(8, 4, DibSurface::kIndexed8, 1);
    RasterPaint* p = s.Solid(0xFF1A0000);
    p->ChoosePainters();
    // A = entry 0 (black, error 26), B = the reflection 52 -> entry 1 (red 51, error 25);
    // 16 x 26 / 51 = 8: pattern 0x5A5A, a checkerboard, rows 0101 and 1010 (1 takes A).
    const uint32_t a = 0, b = 1;
    // A word holds four 8-bit pixels with the leftmost in the low byte, so row 0101 reads B, A, B,
    // A.
    EXPECT_EQ(p->solidData[0], b | a << 8 | b << 16 | a << 24);
    EXPECT_EQ(p->solidData[1], a | b << 8 | a << 16 | b << 24);
    EXPECT_EQ(p->solidData[2], p->solidData[0]);
    EXPECT_EQ(p->solidData[3], p->solidData[1]);
}

TEST(SolidPaint, OneBitTargetsPickPatternsByBrightness) {
    RenderScene s(16, 4, DibSurface::kIndexed1, 1);
    RasterPaint* black = s.Solid(0xFF000000);
    RasterPaint* white = s.Solid(0xFFFFFFFF);
    RasterPaint* grey = s.Solid(0xFF808080);
    // The channel sum picks the pattern by the formula below: black gives (0 + 3) / 48 = 0 and
    // white (765 + 3) / 48 = 16, the two ends.
    black->ChoosePainters();
    white->ChoosePainters();
    grey->ChoosePainters();
    EXPECT_EQ(black->solidData[0], 0u);           // pattern 0xFFFF of black (index 0)
    EXPECT_EQ(white->solidData[0], 0xFFFFFFFFu);  // pattern 0x0000 of white (index 1)
    // Sum 384: entry (384 + 3) / 48 = 8, the checkerboard 0x5A5A: rows 0101, 1010.
    EXPECT_EQ(grey->solidData[0], 0xAAAAAAAAu);  // inverted bits of 0x55: white where 0
    EXPECT_EQ(grey->solidData[1], 0x55555555u);
}

TEST(SolidPaint, PatternModeTwoGoesThroughTheRowWriter) {
    RenderScene s(8, 4, DibSurface::kIndexed8, 1);
    s.rasterizer->SetSolidPatternMode(2);
    RasterPaint* p = s.Solid(0xFF1A0000);
    p->ChoosePainters();
    // No pattern is prepared in this mode, so prepared stays 0 and the colour passes through the
    // row writer when painted.
    EXPECT_EQ(p->directPainter, &SolidThroughWriter);
    EXPECT_EQ(p->prepared, 0);
}

TEST(SolidPaint, PreparingTwiceDoesNothingAndReleasePreparesAgain) {
    RenderScene s(8, 4, DibSurface::kRgb565, 1);
    RasterPaint* p = s.Solid(0xFFFFFFFF);
    p->ChoosePainters();
    EXPECT_EQ(p->solidData[0], 0xFFFFFFFFu);
    // Changing the field alone does not renew prepared data; ReleaseCaches must come before the
    // next ChoosePainters for the new colour to count.
    p->colour = C(0xFF000000);
    p->ChoosePainters();
    EXPECT_EQ(p->solidData[0], 0xFFFFFFFFu);
    p->ReleaseCaches();
    p->ChoosePainters();
    EXPECT_EQ(p->solidData[0], 0u);
}

TEST(SolidPaint, PaintWithoutTargetGetsPaintersThatDoNothing) {
    Rasterizer r;
    RasterPaint p(&r);
    p.SetSolidColor(0xFF00FF00);
    p.ChoosePainters();
    EXPECT_EQ(p.directPainter, &NoDirectPainter);
    EXPECT_EQ(p.prepared, 0);
    r.Reset();
    r.PaintRows();  // without a target nothing is painted
}

// The processor forms against the plain ones, on the same spans.
TEST(TargetPixelsSse, ProcessorFormsMatchThePlainFormulas) {
    if (!GetRenderTables().sse2) GTEST_SKIP() << "no SSE2";
    uint32_t seed = 7;
    Color16 in[37];
    for (Color16& c : in) {
        seed = seed * 1664525u + 1013904223u;
        uint32_t a = seed >> 24;
        c.Set((seed >> 2 & 0xFF) * a / 255, (seed >> 10 & 0xFF) * a / 255, (seed >> 16 & 0xFF) * a / 255, a);
    }
    in[5].Set(300, 0, 1000, 255);  // out of range: the processor forms limit it
    for (SurfaceFormat format :
         {DibSurface::kRgb555, DibSurface::kRgb565, DibSurface::kRgb24, DibSurface::kRgb32, DibSurface::kArgb32}) {
        for (int32_t y = 0; y < 4; y++) {
            ForcePlainForms(true);
            // The row writer is picked while a Target is built: this one keeps the plain writer
            // though the switch is off by the time it writes, as the check of the two writers
            // shows.
            Target plain(format, 40, 1);
            ForcePlainForms(false);
            Target fast(format, 40, 1);
            plain.Row(y);
            fast.Row(y);
            EXPECT_NE(plain.r->CurrentRowWriter(), fast.r->CurrentRowWriter());
            // Thirty-seven pixels from x = 1 give an odd start and, in groups of four, one left
            // over.
            plain.r->WriteRow(1, 38, in);
            fast.r->WriteRow(1, 38, in);
            int32_t bpp = DibSurface::BytesPerPixel(format);
            for (int32_t x = 1; x < 38; x++) {
                uint32_t p = 0, f = 0;
                std::memcpy(&p, plain.r->RowPointer() + bpp * x, size_t(bpp));
                std::memcpy(&f, fast.r->RowPointer() + bpp * x, size_t(bpp));
                const Color16& c = in[x - 1];
                // For this pixel the 24-bit and 32-bit formats are not compared with the plain
                // form; the check is that 300 and 1000 come out as 255.
                if (x - 1 == 5 && format >= DibSurface::kRgb24) {
                    EXPECT_EQ(f & 0xFFFFFF, 0xFF00FFu) << SurfaceFormatIndex(format);  // limited to 255
                    continue;
                }
                if (format == DibSurface::kRgb565) {
                    // Full dither on green: min(g + d, 255) >> 2.
                    uint32_t d = kDither4[y][x & 3];
                    // The plain form adds half the dither to green, so the two can differ: green 5
                    // with d = 7 gives 12 >> 2 = 3 here and 8 >> 2 = 2 there.
                    uint32_t g = std::min(std::min(c.Green(), 255u) + d, 255u) >> 2;
                    EXPECT_EQ(f >> 5 & 63, g) << x;
                    EXPECT_EQ(f & 0xF81F, p & 0xF81F) << x;  // red and blue as plain
                    continue;
                }
                if (x - 1 == 5) continue;
                EXPECT_EQ(f, p) << "format " << SurfaceFormatIndex(format) << " x " << x << " y " << y;
            }
        }
    }
}

TEST(TargetPixelsSse, SixteenBitProcessorFormAlwaysDithers) {
    if (!GetRenderTables().sse2) GTEST_SKIP() << "no SSE2";
    Target t(DibSurface::kRgb565, 4, 0);  // dither mode 0 still dithers here
    t.Row(0);
    Color16 black[4] = {C(0xFF000000), C(0xFF000000), C(0xFF000000), C(0xFF000000)};
    t.r->WriteRow(0, 4, black);
    EXPECT_EQ(t.Word16(0), 1u << 5);  // d = 7: green 7 >> 2 = 1, red and blue 7 >> 3 = 0
    EXPECT_EQ(t.Word16(1), 0u);       // d = 0
}

}  // namespace
