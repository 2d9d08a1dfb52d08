/*
 * Checks that a gradient pixel does not depend on where its span begins. One test asks
 * GradientIndices for a long row and again for shorter spans ending at the same pixel, then
 * compares index by index. The other draws a two-shape scene in full, redraws clip rectangles over
 * a different picture on a second surface, and compares the bytes inside the clips. Both go
 * through the plain form and the processor form; the drawing test picks the form with
 * ForcePlainForms, a switch the fixture puts back afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "render/GradientFill.h"
#include "render/RasterPaint.h"
#include "render/RenderTables.h"
#include "support/RenderHarness.h"

// A redraw of a changed rectangle is a full build clipped to it: every gradient pixel
// must come out as in the full render, wherever the clipped span happens to start.

namespace {

constexpr int32_t kTypes[3] = {GradientFill::kLinear, GradientFill::kRadial, GradientFill::kFocal};

std::string Describe(int32_t type, int32_t spread, bool plain) {
    return "type " + std::to_string(type) + " spread " + std::to_string(spread) + (plain ? " plain" : " processor");
}

// The matrix steps by a fraction of a 256th per pixel, so an index stepped from a
// span's first pixel drifts away from the pixel's own one.
GradientFill FillFor(int32_t type, int32_t spread) {
    GradientFill f;
    f.type = type;
    // The spread goes in from bit 2 upwards, so spread 3 gives flags of 12 and leaves the two low
    // bits clear.
    f.flags = uint8_t(spread << 2);
    f.focalPoint = -150;
    f.fixedMatrix = Matrix::Fixed(0x1F4A3B7, 0x0B3C5D1, -0x0A1B2C3, 0x2D3E4F5, -0x2345678, -0x1234567);
    return f;
}

TEST(GradientIncremental, IndicesDependOnlyOnThePixel) {
    constexpr int32_t kWidth = 600;  // longer than one block of positions
    for (bool plain : {true, false}) {
        for (int32_t type : kTypes) {
            for (int32_t spread : {0, 1, 2, 3}) {
                GradientFill f = FillFor(type, spread);
                for (int32_t row : {0, 7, 131}) {
                    int32_t whole[kWidth];
                    // The row starts at x = -40, so pixel x lies at whole[x + 40] and the last one
                    // is 559.
                    GradientIndices(f, -40, row, kWidth, whole, !plain);
                    for (int32_t start : {-39, -1, 1, 3, 17, 101, 223, 225, 257, 333, 559}) {
                        // Each shorter span ends at that same last pixel: a start of -39 leaves
                        // 599 pixels, a start of 559 leaves one.
                        int32_t n = kWidth - 40 - start;
                        int32_t part[kWidth];
                        GradientIndices(f, start, row, n, part, !plain);
                        for (int32_t i = 0; i < n; i++) {
                            ASSERT_EQ(part[i], whole[start + 40 + i])
                                << Describe(type, spread, plain) << " row " << row << " span from " << start
                                << " pixel " << start + i;
                        }
                    }
                }
            }
        }
    }
}

class GradientClippedRedraw : public ::testing::Test {
protected:
    // FAIL and a failed assertion return from the test body at once, possibly while the plain
    // forms are still forced. Undoing it here keeps the setting from reaching later tests.
    void TearDown() override { ForcePlainForms(false); }

    static RasterPaint* Gradient(RenderScene& s, int32_t type, int32_t spread, const Matrix& m, bool opaque,
                                 int16_t focal) {
        RasterPaint* p = s.NewPaint(RasterPaint::kGradient);
        GradientFill* f = static_cast<GradientFill*>(p->kindData);
        f->type = type;
        f->matrix = m;
        f->flags = uint8_t(spread << 2);
        f->focalPoint = focal;
        GradientRecord& g = f->gradient;
        g.count = 4;
        const uint8_t ratios[4] = {0, 90, 170, 255};
        const uint32_t colours[4] = {0xFF2020E0, 0xFFFFFFFF, 0xFF20C040, 0xFF000000};
        for (int32_t i = 0; i < 4; i++) {
            g.ratios[i] = ratios[i];
            // The translucent stops keep their colour and get the alphas 0x60, 0x90, 0xC0 and 0xF0
            // in turn.
            g.colours[i] = opaque ? colours[i] : (colours[i] & 0xFFFFFF) | uint32_t(0x60 + 0x30 * i) << 24;
        }
        p->blend = opaque ? RasterPaint::kOpaque : RasterPaint::kTranslucent;
        p->colour.Set(0, 0, 0, 255);
        return p;
    }

    // An opaque gradient over the whole target (the direct painter) and a translucent
    // one in an anti-aliased circle (the compositor and partial pixels).
    static void Draw(RenderScene& s, int32_t type, int32_t spread, const Rect* clip) {
        s.Begin(0xFFFFFF, clip);
        Matrix back = BoxToSquareMatrix(61, 47, 37, 29, 23, 256, 0x400000);
        s.Fill(PathBuilder().Rect(0, 0, 121, 95), Gradient(s, type, spread, back, true, -150));
        Matrix front = BoxToSquareMatrix(70, 50, 31, 43, -37, 256, 0x400000);
        // This has to follow the opaque rectangle, which replaces what an earlier drawing left in
        // the clip; redrawing overlapping clips therefore does not blend the circle twice.
        s.Fill(PathBuilder().Circle(70, 50, 33.7), Gradient(s, type, spread, front, false, 120));
        s.End();
    }
};

TEST_F(GradientClippedRedraw, ClippedRectanglesMatchTheFullRender) {
    // The fields run xmin, xmax, ymin, ymax. The first clip lies left of the circle, which begins
    // near x = 36.3, the third is a column one pixel wide, and the others cross the circle.
    const Rect clips[] = {Rect{1, 20, 3, 40}, Rect{13, 98, 27, 34}, Rect{37, 38, 0, 95}, Rect{59, 117, 41, 88},
                          Rect{101, 120, 5, 93}};
    for (SurfaceFormat format : {DibSurface::kArgb32, DibSurface::kRgb32, DibSurface::kRgb565}) {
        int32_t bytes = DibSurface::BytesPerPixel(format);
        for (bool plain : {true, false}) {
            ForcePlainForms(plain);
            for (int32_t scale : {1, 2, 4}) {
                for (int32_t type : kTypes) {
                    for (int32_t spread : {0, 1, 2}) {
                        std::string what = Describe(type, spread, plain) + " scale " + std::to_string(scale) +
                                           " format " + std::to_string(SurfaceFormatIndex(format));
                        RenderScene full(121, 95, format, scale), redrawn(121, 95, format, scale);
                        Draw(full, type, spread, nullptr);
                        // Start from another picture so that every clipped pixel is drawn.
                        Draw(redrawn, (type + 1) % 3 == 0 ? GradientFill::kLinear : GradientFill::kRadial,
                             (spread + 1) % 3, nullptr);
                        // The redraws are finished before comparing, so a clip spoiled by a later,
                        // overlapping one is caught too.
                        for (const Rect& clip : clips) Draw(redrawn, type, spread, &clip);
                        for (const Rect& clip : clips) {
                            for (int32_t y = clip.ymin; y < clip.ymax; y++) {
                                // The maxima are exclusive: the clip from 13 to 98 compares 85
                                // pixels, or 340 bytes when a pixel takes four.
                                const uint8_t* a = full.surface->TopDownRow(y) + clip.xmin * bytes;
                                const uint8_t* b = redrawn.surface->TopDownRow(y) + clip.xmin * bytes;
                                if (!std::equal(a, a + (clip.xmax - clip.xmin) * bytes, b)) {
                                    full.WritePng("gradient-clipped-full", 3);
                                    redrawn.WritePng("gradient-clipped-redrawn", 3);
                                    FAIL() << what << ": row " << y << " of the clip from x " << clip.xmin
                                           << " differs from the full render";
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
