/*
 * Checks gradients in three stages: the colour ramp built from the stops, the ramp index computed
 * for a pixel, and scenes painted with both. Stops are packed with red in the low byte, ramp
 * entries with blue there and with the colours multiplied by alpha. Cached ramps are shared by
 * reference count, so the cache tests pair each Get with a Release. The index tests hold the plain
 * formula against worked values, against its own stepped spans and against the processor forms.
 * The golden scenes run with the plain forms forced, so that one hash serves different processors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Golden.h"
#include "foundation/ColorTransform.h"
#include "render/GradientFill.h"
#include "render/RenderTables.h"
#include "support/RenderHarness.h"

namespace {

// Makes a record from pairs of ratio and colour, the colour as 0xAABBGGRR. The stops are stored in
// the order given, so callers list them by rising ratio, and the list must fit the record's
// arrays.
GradientRecord Stops(std::initializer_list<std::pair<int, uint32_t>> stops) {
    GradientRecord g;
    for (auto [ratio, abgr] : stops) {
        g.ratios[g.count] = uint8_t(ratio);
        g.colours[g.count] = abgr;
        g.count++;
    }
    return g;
}

TEST(GradientRamp, OneStopFillsEveryEntryPremultiplied) {
    uint32_t ramp[GradientRamp::kEntries];
    BuildGradientRamp(ramp, Stops({{100, 0x80FF4020}}), 0);  // red 0x20, green 0x40, blue 0xFF, alpha 0x80
    // Premultiplying uses alpha + 1, here 129, and a shift by 8, so that alpha 255 leaves a
    // channel unchanged. Red 0x20 gives 32 x 129 >> 8 = 16, green gives 32 and blue 128: the entry
    // is 0x80102080.
    uint32_t expected = 0x80u << 24 | (0x20 * 129 >> 8) << 16 | (0x40 * 129 >> 8) << 8 | (0xFF * 129 >> 8);
    for (uint32_t e : ramp) EXPECT_EQ(e, expected);
}

TEST(GradientRamp, BlackToWhiteEnds) {
    uint32_t ramp[GradientRamp::kEntries];
    BuildGradientRamp(ramp, Stops({{0, 0xFF000000}, {255, 0xFFFFFFFF}}), 0);
    EXPECT_EQ(ramp[0], 0xFF000000u);
    EXPECT_EQ(ramp[128], 0xFF808080u);  // 128/255 of white
    EXPECT_EQ(ramp[255], 0xFFFFFFFFu);
    // The ramp has an entry past 255 because a padded index may reach 256; it repeats the last
    // colour.
    EXPECT_EQ(ramp[256], 0xFFFFFFFFu);
    EXPECT_EQ(ramp[1], 0xFF010101u);
}

TEST(GradientRamp, LinearLightMidpointIsBrighter) {
    uint32_t normal[GradientRamp::kEntries], linear[GradientRamp::kEntries];
    GradientRecord g = Stops({{0, 0xFF000000}, {255, 0xFFFFFFFF}});
    // The last argument is the interpolation mode: 0 blends the stored values, 1 blends in linear
    // light and converts back.
    BuildGradientRamp(normal, g, 0);
    BuildGradientRamp(linear, g, 1);
    // 128 / 255 back from linear light: 1.055 x 0.50196^(1/2.4) - 0.055 = 0.7366, x 255 = 187.
    EXPECT_EQ(linear[128] & 0xFF, 187u);
    EXPECT_EQ(linear[0], 0xFF000000u);
    EXPECT_EQ(linear[256], 0xFFFEFEFEu);  // the way back truncates 254.99 to 254
    EXPECT_NE(normal[64], linear[64]);
}

TEST(GradientRamp, StopsBetweenRatiosInterpolateEachChannel) {
    uint32_t ramp[GradientRamp::kEntries];
    // Red to blue between 64 and 192; pads below and above.
    BuildGradientRamp(ramp, Stops({{64, 0xFF0000FF}, {192, 0xFFFF0000}}), 0);
    // Entries below the first ratio take the first stop. Red, 0xFF0000FF as a stop, reads
    // 0xFFFF0000 here because the ramp has red and blue the other way round.
    EXPECT_EQ(ramp[0], 0xFFFF0000u);
    EXPECT_EQ(ramp[64], 0xFFFF0000u);
    EXPECT_EQ(ramp[128], 0xFF7F007Fu);  // 255 x 64 / 128, truncated
    EXPECT_EQ(ramp[200], 0xFF0000FFu);
}

TEST(GradientRecordTransform, ApplyToGradientLimitsCountAndTransformsEveryStop) {
    GradientRecord g = Stops({{0, 0x80102030}, {255, 0xFFFFFFFF}});
    ColorTransform t;
    t.redMultiplier = 128;
    t.alphaOffset = -0x40;
    // The flags are brought up to date after the fields are set directly and before the transform
    // is used.
    t.UpdateFlags();
    t.ApplyToGradient(&g);
    EXPECT_EQ(g.colours[0], 0x40102018u);  // red 0x30 x 128 >> 8, alpha 0x80 - 0x40
    // Alpha 0xFF - 0x40 is 0xBF, and red 255 x 128 >> 8 is 0x7F; green and blue keep their
    // multiplier of one.
    EXPECT_EQ(g.colours[1], 0xBFFFFF7Fu);
    // The count must be cut to 16 even by a transform that changes no colour, so the limit cannot
    // hang on there being work to do.
    g.count = 40;
    ColorTransform none;
    none.ApplyToGradient(&g);
    EXPECT_EQ(g.count, 16);
    EXPECT_EQ(g.colours[1], 0xBFFFFF7Fu);
}

class GradientCache : public ::testing::Test {
protected:
    // Red to green with a chosen flag byte. `tx` changes only the matrix, which lets a test ask
    // for two fills that differ in position but not in colours.
    GradientFill Fill(uint8_t flags, int32_t tx) {
        GradientFill f;
        f.gradient = Stops({{0, 0xFF0000FF}, {255, 0xFF00FF00}});
        f.flags = flags;
        f.matrix.tx = tx;
        return f;
    }
    GradientRampCache cache;
};

TEST_F(GradientCache, EqualStopsShareOneRampWhateverTheMatrix) {
    GradientRamp* a = cache.Get(Fill(0, 0));
    GradientRamp* b = cache.Get(Fill(0, 12345));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refCount, 2);
    EXPECT_EQ(cache.Count(), 1u);
    // Two calls of Get left a count of 2, so the first Release must keep the ramp and the second
    // must drop it from the cache.
    cache.Release(a);
    EXPECT_EQ(cache.Count(), 1u);
    cache.Release(b);
    EXPECT_EQ(cache.Count(), 0u);
}

TEST_F(GradientCache, InterpolationModesKeepTheirOwnRamps) {
    GradientRamp* a = cache.Get(Fill(0, 0));
    GradientRamp* b = cache.Get(Fill(GradientFill::kLinearRgb, 0));
    EXPECT_NE(a, b);
    // Entry 128 is compared because the modes differ between the stops; at the ends both give the
    // stops' own colours.
    EXPECT_NE(a->entries[128], b->entries[128]);
    cache.Release(a);
    cache.Release(b);
    EXPECT_EQ(cache.Count(), 0u);
}

TEST_F(GradientCache, SpreadModesShareTheRampButNotTheIndices) {
    // The ramp depends only on stops and interpolation; the spread acts on the index.
    GradientRamp* pad = cache.Get(Fill(GradientFill::kPad << 2, 0));
    GradientRamp* repeat = cache.Get(Fill(GradientFill::kRepeat << 2, 0));
    EXPECT_EQ(pad, repeat);
    GradientFill a = Fill(GradientFill::kPad << 2, 0), b = Fill(GradientFill::kRepeat << 2, 0);
    // The position at pixel (0, 0) is the translation, 0x500000. Shifted right by 15 it is 160,
    // and adding 128 gives 288: pad limits that to 256, repeat keeps 288 & 0xFF = 32.
    a.fixedMatrix = b.fixedMatrix = Matrix::Fixed(0x10000, 0, 0, 0x10000, 0x500000, 0);
    int32_t ia = 0, ib = 0;
    GradientIndices(a, 0, 0, 1, &ia, false);
    GradientIndices(b, 0, 0, 1, &ib, false);
    EXPECT_EQ(ia, 256);
    EXPECT_EQ(ib, ((0x500000 >> 15) + 128) & 0xFF);
    cache.Release(pad);
    cache.Release(repeat);
}

TEST_F(GradientCache, DifferentColoursDoNotShare) {
    GradientFill f = Fill(0, 0), g = Fill(0, 0);
    // Only the red of the last stop differs, by one. The smallest change of a colour must be
    // enough to get a separate ramp.
    g.gradient.colours[1] = 0xFF00FF01;
    GradientRamp* a = cache.Get(f);
    GradientRamp* b = cache.Get(g);
    EXPECT_NE(a, b);
    cache.Release(a);
    cache.Release(b);
}

// Index of one pixel whose gradient position is (u, v).
int32_t IndexAt(int32_t type, uint8_t spread, int32_t u, int32_t v, int16_t focal = 0, bool sse = false) {
    GradientFill f;
    f.type = type;
    f.flags = uint8_t(spread << 2);
    f.focalPoint = focal;
    // The translation puts (u, v) under pixel (0, 0), the one pixel asked for, so the scale fields
    // do not affect the result.
    f.fixedMatrix = Matrix::Fixed(0x10000, 0, 0, 0x10000, u, v);
    // -1 is no valid index, so a call that writes nothing fails the comparison.
    int32_t out = -1;
    GradientIndices(f, 0, 0, 1, &out, sse);
    return out;
}

TEST(GradientIndex, LinearPadLimitsToTheEnds) {
    // The linear index is (u >> 15) + 128. The square runs from -0x400000 to 0x400000, which gives
    // 0 and 256, with 128 in the middle.
    EXPECT_EQ(IndexAt(GradientFill::kLinear, 0, 0x400000, 0), 256);
    EXPECT_EQ(IndexAt(GradientFill::kLinear, 0, 0x7000000, 0), 256);
    EXPECT_EQ(IndexAt(GradientFill::kLinear, 0, -0x400000, 0), 0);
    EXPECT_EQ(IndexAt(GradientFill::kLinear, 0, -0x7000000, 0), 0);
    EXPECT_EQ(IndexAt(GradientFill::kLinear, 0, 0, 0), 128);
    // Spread 3 has no meaning of its own; the plain form pads it, so raw 257 becomes 256.
    EXPECT_EQ(IndexAt(GradientFill::kLinear, 3, 0x400000 + (1 << 15), 0), 256);
}

TEST(GradientIndex, ReflectAndRepeat) {
    // Raw 257 reflects to 254; raw 256 to 255; repeat wraps.
    EXPECT_EQ(IndexAt(GradientFill::kLinear, 1, (129 << 15), 0), 254);
    EXPECT_EQ(IndexAt(GradientFill::kLinear, 1, (128 << 15), 0), 255);
    EXPECT_EQ(IndexAt(GradientFill::kLinear, 2, (129 << 15), 0), 1);
    // Below zero the reflection is -1 - raw: raw -1 gives 0 and raw -2 gives 1. Above 255 it is
    // 511 - raw.
    EXPECT_EQ(IndexAt(GradientFill::kLinear, 1, -(129 << 15), 0), 0);
    EXPECT_EQ(IndexAt(GradientFill::kLinear, 1, -(130 << 15), 0), 1);
}

TEST(GradientIndex, RadialByDistanceFromTheCentre) {
    EXPECT_EQ(IndexAt(GradientFill::kRadial, 0, 0, 0), 0);
    EXPECT_EQ(IndexAt(GradientFill::kRadial, 0, 0x200000, 0), 128);
    EXPECT_EQ(IndexAt(GradientFill::kRadial, 0, 0, -0x200000), 128);
    // A triangle of 3, 4 and 5: the distance is 0x500000, raw index 320, which pad limits to 256.
    EXPECT_EQ(IndexAt(GradientFill::kRadial, 0, 0x300000, 0x400000), 256);  // beyond the circle
    // Reflect and repeat go through the focal formula with focal point 0.
    EXPECT_EQ(IndexAt(GradientFill::kRadial, 2, 0x200000, 0), 128);
    // The same raw 320 reflects to 511 - 320 = 191.
    EXPECT_EQ(IndexAt(GradientFill::kRadial, 1, 0x500000, 0), 255 - (320 - 256));
}

TEST(GradientIndex, FocalPointOfOneIsTreatedAs250) {
    for (int32_t u : {-0x300000, -0x100000, 0, 0x200000}) {
        EXPECT_EQ(IndexAt(GradientFill::kFocal, 0, u, 0x100000, 256), IndexAt(GradientFill::kFocal, 0, u, 0x100000, 250));
    }
    // At the focal point the index is 0; on the circle it is 256.
    EXPECT_EQ(IndexAt(GradientFill::kFocal, 0, 0x200000, 0, 128), 0);
    // A focal value of 128 is half of 256 and so lies at half the radius, 0x200000. This point is
    // on the far side of the circle from it.
    EXPECT_EQ(IndexAt(GradientFill::kFocal, 0, -0x400000, 0, 128), 256);
    EXPECT_EQ(IndexAt(GradientFill::kFocal, 0, 0, 0x400000, 0), 256);
}

// A whole span through the stepped generators agrees with the pixel-by-pixel formula.
TEST(GradientIndex, SteppedSpansMatchSinglePixels) {
    for (int32_t type : {GradientFill::kLinear, GradientFill::kRadial, GradientFill::kFocal}) {
        for (uint8_t spread : {0, 1, 2}) {
            GradientFill f;
            f.type = type;
            f.flags = uint8_t(spread << 2);
            f.focalPoint = -100;
            f.fixedMatrix = Matrix::Fixed(0x3400000, 0x1100000, -0x1000000, 0x2C00000, -0x700000, -0x500000);
            int32_t span[200];
            // The whole row is made in one call, where the position is carried from pixel to
            // pixel. The loop below then starts a new call at each x, which leaves no steps for an
            // error to build up in.
            GradientIndices(f, 0, 7, 200, span, false);
            int32_t worst = 0;
            for (int32_t x = 0; x < 200; x++) {
                int32_t one = 0;
                GradientIndices(f, x, 7, 1, &one, false);
                int32_t d = std::abs(one - span[x]);
                // Indices 255 and 0 have a difference of 255, which folds to 1. Pad never wraps,
                // so a large difference there is a real error and is left as it is.
                if (spread != 0 && d > 128) d = 256 - d;  // wrapped neighbours
                worst = std::max(worst, d);
            }
            EXPECT_LE(worst, 1) << "type " << type << " spread " << int(spread);
        }
    }
}

TEST(GradientIndex, ProcessorLinearFormMatchesPlainButRepeatsSpreadThree) {
    GradientFill f;
    f.fixedMatrix = Matrix::Fixed(0x1234567, 0x200000, 0x333333, 0x10000, -0x900000, 0);
    for (uint8_t spread : {0, 1, 2, 3}) {
        f.flags = uint8_t(spread << 2);
        // 203 pixels from x = 3 leave three over when taken in fours, so the end of a span is
        // covered as well as its whole groups.
        int32_t plain[203], fast[203];
        GradientIndices(f, 3, 5, 203, plain, false);
        GradientIndices(f, 3, 5, 203, fast, true);
        if (spread == 3) {
            // The same fill with spread 2 serves as the expected result, since the processor form
            // treats spread 3 as repeat where the plain one pads.
            GradientFill r = f;
            r.flags = GradientFill::kRepeat << 2;
            int32_t repeat[203];
            GradientIndices(r, 3, 5, 203, repeat, false);
            EXPECT_TRUE(std::equal(fast, fast + 203, repeat));
            // This holds only while the span leaves the range 0 to 255, as pad and repeat agree
            // inside it. A change of the matrix has to keep that.
            EXPECT_FALSE(std::equal(fast, fast + 203, plain));
        } else {
            EXPECT_TRUE(std::equal(fast, fast + 203, plain)) << int(spread);
        }
    }
}

// The single-precision forms differ from the plain formula (an exact root per pixel)
// only in the last bits of the position: at most one ramp entry (wrapping for repeat).
TEST(GradientIndex, ProcessorRadialAndFocalFormsStayWithinOneEntryOfPlain) {
    for (int32_t type : {GradientFill::kRadial, GradientFill::kFocal}) {
        for (uint8_t spread : {0, 1, 2}) {
            for (int16_t focal : {int16_t(0), int16_t(-100), int16_t(200)}) {
                GradientFill f;
                f.type = type;
                f.flags = uint8_t(spread << 2);
                f.focalPoint = focal;
                f.fixedMatrix = Matrix::Fixed(0x2400000, 0x900000, -0x700000, 0x2C00000, -0x500000, -0x300000);
                for (int32_t row = 0; row < 40; row += 3) {
                    int32_t plain[161], fast[161];
                    // One call per pixel computes each position afresh, so the plain side carries
                    // no stepping error into the comparison.
                    for (int32_t x = 0; x < 161; x++) GradientIndices(f, x, row, 1, &plain[x], false);
                    GradientIndices(f, 0, row, 161, fast, true);
                    for (int32_t x = 0; x < 161; x++) {
                        int32_t d = std::abs(plain[x] - fast[x]);
                        // Only repeat jumps from 255 to 0. Reflection turns round at the ends, so
                        // its neighbours differ by one without folding.
                        if (spread == 2) d = std::min(d, 256 - d);
                        ASSERT_LE(d, 1) << type << " " << int(spread) << " " << focal << " at " << x << "," << row
                                        << ": " << plain[x] << " " << fast[x];
                    }
                }
            }
        }
    }
}

TEST(GradientIndex, NearlyVerticalLinearTakesTheFirstPixelsColour) {
    GradientFill f;
    // The first field is the change of position along a row. At 255 it is so small that all 50
    // pixels must share the index of the first, whatever the other fields are.
    f.fixedMatrix = Matrix::Fixed(255, 0x100000, 0, 0x10000, 0x12345, 0);
    int32_t idx[50];
    GradientIndices(f, 0, 3, 50, idx, false);
    for (int32_t i : idx) EXPECT_EQ(i, idx[0]);
}

// ---- Scenes ---------------------------------------------------------------------------

class GradientScene : public ::testing::Test {
protected:
    // The switch is global, so TearDown has to undo it or the tests that run later would also get
    // the plain forms.
    void SetUp() override { ForcePlainForms(true); }
    void TearDown() override { ForcePlainForms(false); }

    static RasterPaint* Gradient(RenderScene& s, int32_t type, uint8_t spread, uint8_t mode, const Matrix& m,
                                 const GradientRecord& g, int16_t focal = 0) {
        RasterPaint* p = s.NewPaint(RasterPaint::kGradient);
        // The cast is valid because the paint was created as kGradient; kindData holds a
        // GradientFill only for that kind.
        GradientFill* f = static_cast<GradientFill*>(p->kindData);
        f->type = type;
        f->matrix = m;
        f->gradient = g;
        f->flags = uint8_t(spread << 2 | mode);
        f->focalPoint = focal;
        // One stop with alpha below 255 makes the whole paint translucent. An opaque paint may
        // overwrite what is below it, which would lose the background where the ramp is not solid.
        bool opaque = true;
        for (int i = 0; i < g.count; i++) opaque = opaque && (g.colours[i] >> 24) == 255;
        p->blend = opaque ? RasterPaint::kOpaque : RasterPaint::kTranslucent;
        // The plain colour is opaque black, so a gradient painted without its ramp would stand out
        // in the picture.
        p->colour.Set(0, 0, 0, 255);
        return p;
    }

    // Nine cells: linear, radial, focal by pad, reflect, repeat; the gradient square
    // covers half of each cell so that the spread shows.
    static void DrawGrid(RenderScene& s, uint8_t mode) {
        s.Begin(0xFFFFFF);
        GradientRecord g = Stops({{0, 0xFF2020E0}, {120, 0xFFFFFFFF}, {200, 0xFF20C040}, {255, 0xFF000000}});
        GradientRecord clear = Stops({{0, 0xFF0000FF}, {255, 0x00FF0000}});
        const int32_t types[3] = {GradientFill::kLinear, GradientFill::kRadial, GradientFill::kFocal};
        for (int32_t t = 0; t < 3; t++) {
            for (uint8_t spread = 0; spread < 3; spread++) {
                // Cells are 48 wide and 52 apart. The last starts at 4 + 2 x 52 = 108 and ends at
                // 156, inside the 160 of the scene.
                double x0 = 4 + spread * 52, y0 = 4 + t * 52;
                Matrix m = BoxToSquareMatrix(x0 + 24, y0 + 24, 24, 20, t == 0 ? 30 : 15, 256, 0x400000);
                // Only the bottom row has a focal point off the centre, -180 / 256 or about -0.7
                // of the radius.
                s.Fill(PathBuilder().Rect(x0, y0, x0 + 48, y0 + 48),
                       Gradient(s, types[t], spread, mode, m, g, t == 2 ? int16_t(-180) : int16_t(0)));
            }
        }
        // Translucent stops over the cells, anti-aliased at the border of a circle.
        Matrix m = BoxToSquareMatrix(80, 80, 100, 100, 0, 256, 0x400000);
        s.Fill(PathBuilder().Circle(80, 80, 40.3), Gradient(s, GradientFill::kRadial, 0, mode, m, clear));
        s.End();
    }
};

TEST_F(GradientScene, TypesSpreadsAndModesGolden) {
    for (uint8_t mode : {0, 1}) {
        for (int32_t scale : {1, 4}) {
            RenderScene s(160, 160, DibSurface::kArgb32, scale);
            DrawGrid(s, mode);
            // The name is the key into the golden table, for example gradients-m0-s1. A changed
            // name finds no entry, and GoldenHash then returns 0.
            std::string name = "gradients-m" + std::to_string(mode) + "-s" + std::to_string(scale);
            if (std::getenv("QVX_WRITE_PNG")) s.WritePng(name, 3);
            EXPECT_SCENE_HASH(s, name, GoldenHash(name.c_str()));
        }
    }
}

TEST_F(GradientScene, IndexedAndSixteenBitTargetsGolden) {
    for (SurfaceFormat format : {DibSurface::kIndexed8, DibSurface::kRgb565}) {
        RenderScene s(160, 160, format, 4);
        DrawGrid(s, 0);
        std::string name = "gradients-f" + std::to_string(SurfaceFormatIndex(format));
        if (std::getenv("QVX_WRITE_PNG")) s.WritePng(name, 3);
        EXPECT_SCENE_HASH(s, name, GoldenHash(name.c_str()));
    }
}

// The 32-bit direct painter stores the ramp entries exactly as the widened colours
// through the row writer would.
TEST_F(GradientScene, DirectPainterMatchesCompositedSpans) {
    for (SurfaceFormat format : {DibSurface::kRgb32, DibSurface::kArgb32}) {
        RenderScene direct(160, 160, format, 1), composited(160, 160, format, 1);
        DrawGrid(direct, 0);
        // The first drawing creates the paints and edge lists that the second pass below uses
        // again; its pixels are replaced.
        DrawGrid(composited, 0);
        // Force the composited path: every gradient paint translucent.
        composited.Begin(0xFFFFFF);
        for (auto& p : composited.paints) {
            if (p->kind == RasterPaint::kGradient) p->blend = RasterPaint::kTranslucent;
        }
        for (size_t i = 0; i < composited.edgeLists.size(); i++) {
            // Paints and edge lists pair up by position, because DrawGrid makes one new paint for
            // each Fill. A paint shared by two shapes would break this pairing.
            composited.rasterizer->AddShape(composited.edgeLists[i], composited.paints[i + 0].get(), nullptr, nullptr);
        }
        composited.End();
        std::string what = "gradient-direct-" + std::to_string(SurfaceFormatIndex(format));
        EXPECT_TRUE(SurfacesEqual(*composited.surface, *direct.surface, what));
    }
}

TEST_F(GradientScene, WithoutARampThePaintDrawsItsColour) {
    class NoCacheHost : public CountingRasterHost {
    public:
        // With no cache the paint cannot get a ramp and has to fall back to its own colour.
        GradientRampCache* RampCache() override { return nullptr; }
    };
    NoCacheHost host;
    DibSurface surface(nullptr, 8, 4, DibSurface::kArgb32, nullptr, 0);
    Rasterizer r(&host);
    r.SetTarget(&surface, nullptr, 1);
    RasterPaint p(&r);
    p.SetKind(RasterPaint::kGradient);
    static_cast<GradientFill*>(p.kindData)->gradient = Stops({{0, 0xFF0000FF}});
    // The arguments are blue, green, red and alpha, so the pixel expected below is 0xFF102030. The
    // only stop is red, which could not be mistaken for it.
    p.colour.Set(0x30, 0x20, 0x10, 255);
    r.Reset();
    EdgePool pool;
    EdgeRecord* list = nullptr;
    EdgeBuilder b(&host, &pool, &list);
    b.leftPaint = &p;
    b.fillRule = EdgeRecord::kRuleOnePaint;
    // Two vertical edges, down at x = 0 and up at x = 8, bound the whole 8 by 4 surface; the level
    // sides add no crossings and are left out.
    b.AddCurve(Curve::FromLine(Point{0, 0}, Point{0, 4}));
    b.AddCurve(Curve::FromLine(Point{8, 4}, Point{8, 0}));
    r.AddShape(list, &p, nullptr, nullptr);
    r.PaintRows();
    // Eight pixels make a row, so entry 9 is the second pixel of the second row in memory, away
    // from the edges of the shape.
    EXPECT_EQ(reinterpret_cast<uint32_t*>(surface.bits)[9], 0xFF102030u);
    EXPECT_FALSE(p.prepared);
    FreeEdgeList(&pool, list);
}

}  // namespace
