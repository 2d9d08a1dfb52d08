/*
 * Draws bitmap fills through the rasterizer of a RenderScene and reads the surface back, comparing
 * it with the source image, with a second drawing made another way, or with a stored hash. A scene
 * gets its settings and SetTarget first, then is drawn between Begin and End. Tests on BitmapScene
 * run with the plain forms forced; BitmapProcessorForms switches them itself to compare both. The
 * last test calls the sampler directly, without a scene.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Golden.h"
#include "render/BitmapFill.h"
#include "render/ColorLookup.h"
#include "render/PixelBuffer.h"
#include "render/RenderTables.h"
#include "support/RenderHarness.h"

namespace {

uint32_t PixelAt(const RenderScene& s, int32_t x, int32_t y) {
    // Rows are rowBytes apart, so the step to the row is made in bytes before the cast; x and y
    // must lie on the surface.
    return reinterpret_cast<const uint32_t*>(s.surface->bits + size_t(y) * size_t(s.surface->rowBytes))[x];
}

// A 32-bit image of opaque pixels with a pattern that shows every row and column.
std::unique_ptr<PixelBuffer> TestImage(int32_t w, int32_t h, bool translucent = false) {
    auto image = std::make_unique<PixelBuffer>();
    EXPECT_TRUE(image->Init(PixelBuffer::kArgb32, w, h, nullptr, 0, false));
    for (int32_t y = 0; y < h; y++) {
        for (int32_t x = 0; x < w; x++) {
            // Translucent alpha runs from 80 to 249 and the colours are premultiplied by it; 255
            // leaves them unchanged.
            uint32_t a = translucent ? uint32_t(80 + (x * 13 + y * 7) % 170) : 255;
            uint32_t r = uint32_t((x * 37 + y * 11) & 0xFF) * a / 255, g = uint32_t((x * 5 + y * 29) & 0xFF) * a / 255,
                     b = uint32_t(((x ^ y) * 19) & 0xFF) * a / 255;
            uint32_t v = a << 24 | r << 16 | g << 8 | b;
            std::memcpy(image->bits + size_t(y) * size_t(image->rowBytes) + 4 * size_t(x), &v, 4);
        }
    }
    image->hasAlpha = translucent;
    return image;
}

uint32_t ImagePixel(const PixelBuffer& image, int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, image.bits + size_t(y) * size_t(image.rowBytes) + 4 * size_t(x), 4);
    return v;
}

class BitmapScene : public ::testing::Test {
protected:
    // The switch outlives a test, so TearDown sets it back for those that follow.
    void SetUp() override { ForcePlainForms(true); }
    void TearDown() override { ForcePlainForms(false); }

    static RasterPaint* Bitmap(RenderScene& s, PixelBuffer* image, const Matrix& m, uint8_t fillFlags,
                               bool opaque = true) {
        RasterPaint* p = s.NewPaint(RasterPaint::kBitmap);
        BitmapFill* f = static_cast<BitmapFill*>(p->kindData);
        // A bare pointer: the image has to live until the scene has been drawn.
        f->image = image;
        f->matrix = m;
        f->fillFlags = fillFlags;
        p->blend = opaque ? RasterPaint::kOpaque : RasterPaint::kTranslucent;
        p->colour.Set(0, 0, 0, 255);
        return p;
    }
};

// Image coordinates (16.16) of a pixel placed at (x, y) scaled by k and turned by angle.
Matrix Placement(double x, double y, double k, double angle) {
    const double kPi = 3.14159265358979323846;
    double co = std::cos(angle * kPi / 180), si = std::sin(angle * kPi / 180);
    // image = R^-1 (p - origin) / k
    double a = co / k, c = si / k, b = -si / k, d = co / k;
    // The offsets make (x, y) map to image (0, 0). At (10, 6) with k = 2 and no turn, a = 0.5 and
    // tx = -5 * 65536, so surface column 10 gives 5 - 5 = 0 and column 12 gives 1.
    double tx = -(a * x + c * y) * 65536, ty = -(b * x + d * y) * 65536;
    auto fx = [](double v) { return int32_t(std::lround(v * 65536)); };
    return Matrix::Fixed(fx(a), fx(b), fx(c), fx(d), int32_t(std::lround(tx)), int32_t(std::lround(ty)));
}

TEST_F(BitmapScene, OneToOnePlacementCopiesPixelsExactly) {
    auto image = TestImage(23, 17);
    for (int32_t version : {7, 8}) {
        for (uint8_t flags : {0, 1}) {
            RenderScene s(40, 30, DibSurface::kArgb32, 1);
            s.host.version = version;
            s.rasterizer->SetQualityFlags(1);  // smoothing allowed
            s.rasterizer->SetTarget(s.surface.get(), nullptr, 0);
            s.Begin(0xFFFFFF);
            s.Fill(PathBuilder().Rect(10, 6, 33, 23), Bitmap(s, image.get(), Placement(10, 6, 1, 0), flags));
            s.End();
            for (int32_t y = 0; y < 17; y++) {
                for (int32_t x = 0; x < 23; x++) {
                    // At scale 1 the samples fall on whole image pixels, so neither the version
                    // nor smoothing may change a value.
                    ASSERT_EQ(PixelAt(s, 10 + x, 6 + y), ImagePixel(*image, x, y)) << version << " " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(BitmapScene, RepeatAtMinusOneSamplesTheLastColumnAndClippedRepeatsTheBorder) {
    auto image = TestImage(8, 8);
    for (uint8_t flags : {uint8_t(0), BitmapFill::kClipped}) {
        RenderScene s(20, 10, DibSurface::kArgb32, 1);
        s.host.version = 7;
        s.rasterizer->SetTarget(s.surface.get(), nullptr, 0);
        s.Begin(0xFFFFFF);
        Matrix m = Matrix::Fixed(0x10000, 0, 0, 0x10000, -1, 0);  // pixel 0 at u = -1/65536
        s.Fill(PathBuilder().Rect(0, 0, 20, 8), Bitmap(s, image.get(), m, flags));
        s.End();
        // u = -1/65536 rounds down to column -1, which wraps to 7 when repeating and is held at 0
        // when clipped. The pixels after it lie just short of a whole column, so pixel 6 reads
        // column 5.
        EXPECT_EQ(PixelAt(s, 0, 3), ImagePixel(*image, flags ? 0 : 7, 3));
        EXPECT_EQ(PixelAt(s, 1, 3), ImagePixel(*image, 0, 3));
        EXPECT_EQ(PixelAt(s, 6, 3), ImagePixel(*image, 5, 3));
        if (flags) {
            EXPECT_EQ(PixelAt(s, 12, 3), ImagePixel(*image, 7, 3));  // the border pixel repeats
        }
    }
}

TEST_F(BitmapScene, VersionEightPointSamplingTakesPixelCentres) {
    auto image = TestImage(8, 8);
    for (int32_t version : {7, 8}) {
        RenderScene s(24, 24, DibSurface::kArgb32, 1);
        s.host.version = version;
        s.rasterizer->SetTarget(s.surface.get(), nullptr, 0);
        s.Begin(0xFFFFFF);
        s.Fill(PathBuilder().Rect(0, 0, 24, 24), Bitmap(s, image.get(), Matrix::Fixed(0x5555, 0, 0, 0x5555, 0, 0), 0));
        s.End();
        // Pixel 3 of a threefold enlargement is 0xFFFF in 16.16 from its left edge: the
        // centre rule moves it into column 1.
        EXPECT_EQ(PixelAt(s, 3, 0), ImagePixel(*image, version == 8 ? 1 : 0, 0)) << version;
        // Pixel 4 starts at 4 * 0x5555 = 0x15554 and has its centre at 0x17FFE, column 1 in both
        // versions.
        EXPECT_EQ(PixelAt(s, 4, 4), ImagePixel(*image, 1, 1)) << version;
    }
}

TEST_F(BitmapScene, AlphaOnlyTransformInVersionSevenScalesAllChannels) {
    auto image = TestImage(4, 4);
    RenderScene s(8, 8, DibSurface::kArgb32, 1);
    s.host.version = 7;
    s.rasterizer->SetTarget(s.surface.get(), nullptr, 0);
    // With -1 nothing shows through from below, so the drawn pixel can be compared with the scaled
    // source itself.
    s.Begin(-1);
    RasterPaint* p = Bitmap(s, image.get(), Matrix(), 0, false);
    BitmapFill* f = static_cast<BitmapFill*>(p->kindData);
    f->colourTransform.alphaMultiplier = 128;
    f->colourTransform.UpdateFlags();
    s.Fill(PathBuilder().Rect(0, 0, 4, 4), p);
    s.End();
    ASSERT_NE(f->colourLookup, nullptr);
    EXPECT_EQ(f->colourLookup->mode, ColorLookup::kAlphaScale);
    uint32_t src = ImagePixel(*image, 2, 1), got = PixelAt(s, 2, 1);
    // Premultiplied pixels fade by scaling colour along with alpha: opaque 255 gives 255 * 128 >>
    // 8 = 127.
    for (int shift = 0; shift < 32; shift += 8) EXPECT_EQ(got >> shift & 0xFF, (src >> shift & 0xFF) * 128 >> 8) << shift;
}

TEST_F(BitmapScene, ImageWithoutPixelsDrawsThePaintsColour) {
    PixelBuffer empty;
    RenderScene s(8, 8, DibSurface::kArgb32, 1);
    s.Begin(0xFFFFFF);
    RasterPaint* p = Bitmap(s, &empty, Matrix(), 0);
    // The order is blue, green, red, alpha, which makes 0xFF102030 below.
    p->colour.Set(0x30, 0x20, 0x10, 255);
    s.Fill(PathBuilder().Rect(0, 0, 8, 8), p);
    s.End();
    EXPECT_EQ(PixelAt(s, 3, 3), 0xFF102030u);
    // Drawing turns the paint itself into a solid one, so the caller's object is changed.
    EXPECT_EQ(p->kind, RasterPaint::kSolid);
}

// The blitters store what sampling and writing through the working colour stores.
TEST_F(BitmapScene, DirectBlittersMatchTheWorkingColourPath) {
    auto image = TestImage(16, 16);
    PixelBuffer small;
    ASSERT_TRUE(small.Init(PixelBuffer::kRgb555, 16, 16, nullptr, 0, false));
    for (int32_t i = 0; i < 16 * 16; i++) {
        // The factor spreads the values over the 16 bits; products beyond them are cut, so 68 *
        // 977 = 66436 becomes 900.
        uint16_t w = uint16_t(i * 977);
        std::memcpy(small.bits + size_t(i / 16) * size_t(small.rowBytes) + 2 * size_t(i % 16), &w, 2);
    }
    for (SurfaceFormat format : {DibSurface::kRgb555, DibSurface::kRgb565, DibSurface::kRgb32}) {
        for (PixelBuffer* img : {image.get(), &small}) {
            if (format == DibSurface::kRgb32 && img == &small) continue;  // stored with alpha 0
            RenderScene fast(40, 40, format, 1), slow(40, 40, format, 1);
            for (RenderScene* s : {&fast, &slow}) {
                s->host.version = 6;  // transforms without effect still make a lookup
                s->rasterizer->SetIndexDitherMode(0);
                s->rasterizer->SetTarget(s->surface.get(), nullptr, 0);
                s->Begin(0xFFFFFF);
                RasterPaint* p = Bitmap(*s, img, Placement(3, 5, 1.7, 25), 0);
                if (s == &slow) {
                    // An identity transform with its flag set: a lookup, so no blitter.
                    static_cast<BitmapFill*>(p->kindData)->colourTransform.flags = ColorTransform::kHasMultipliers;
                }
                s->Fill(PathBuilder().Rect(1, 1, 39, 39), p);
                s->End();
                BitmapFill* f = static_cast<BitmapFill*>(p->kindData);
                // Makes sure that the two scenes took different paths; otherwise their equality
                // would prove nothing.
                EXPECT_EQ(f->directBlitter != nullptr, s == &fast);
            }
            std::string what = "blit-" + std::to_string(SurfaceFormatIndex(format));
            EXPECT_TRUE(SurfacesEqual(*fast.surface, *slow.surface, what));
        }
    }
}

void DrawBitmaps(RenderScene& s, PixelBuffer* opaque, PixelBuffer* translucent) {
    s.Begin(0xE8F0FF);
    struct Cell {
        double k, angle;
        uint8_t flags;
        bool smooth;
    };
    // The loop below runs over exactly nine cells in three columns; another cell needs a new
    // bound, a larger surface and new hashes.
    const Cell cells[] = {
        {1, 0, 0, false},       {1, 0, 0, true},        {2.5, 0, 0, true},
        {1.7, 30, 0, false},    {1.7, 30, 0, true},     {0.4, 10, 0, true},
        {2.2, -20, BitmapFill::kClipped, false}, {2.2, -20, BitmapFill::kClipped, true}, {0.6, 45, BitmapFill::kClipped, true},
    };
    for (int i = 0; i < 9; i++) {
        const Cell& c = cells[i];
        // Cells are 64 apart and 60 wide, so the last ends at 4 + 128 + 60 = 192 of 196.
        double x = 4 + (i % 3) * 64, y = 4 + (i / 3) * 64;
        RasterPaint* p = s.NewPaint(RasterPaint::kBitmap);
        BitmapFill* f = static_cast<BitmapFill*>(p->kindData);
        f->image = (i & 1) ? translucent : opaque;
        // The image starts inside the cell at a fraction of a pixel, so coordinates below 0 and
        // past the image occur and both repeating and clipping show.
        f->matrix = Placement(x + 14.25, y + 9.5, c.k, c.angle);
        f->fillFlags = uint8_t(c.flags | (c.smooth ? 0 : BitmapFill::kNotSmoothed));
        p->blend = (i & 1) ? RasterPaint::kTranslucent : RasterPaint::kOpaque;
        // Odd cells are translucent circles, whose edges give partly covered pixels; even ones are
        // opaque rectangles.
        if (i & 1) s.Fill(PathBuilder().Circle(x + 30, y + 30, 29.6), p);
        else s.Fill(PathBuilder().Rect(x, y, x + 60, y + 60), p);
    }
    s.End();
}

TEST_F(BitmapScene, RepeatedClippedPointAndSmoothedGolden) {
    auto opaque = TestImage(13, 11), translucent = TestImage(13, 11, true);
    for (int32_t version : {7, 8}) {
        for (int32_t scale : {1, 4}) {
            RenderScene s(196, 196, DibSurface::kArgb32, scale);
            s.host.version = version;
            s.rasterizer->SetQualityFlags(1 | 4);
            s.rasterizer->SetTarget(s.surface.get(), nullptr, 0);
            DrawBitmaps(s, opaque.get(), translucent.get());
            // The name is the key of the stored hash, for instance bitmaps-v7-s1, so it must not
            // change without the stored entry.
            std::string name = "bitmaps-v" + std::to_string(version) + "-s" + std::to_string(scale);
            if (std::getenv("QVX_WRITE_PNG")) s.WritePng(name, 2);
            EXPECT_SCENE_HASH(s, name, GoldenHash(name.c_str()));
        }
    }
}

// Bitmap scenes come out the same with the processor forms (no blend modes involved).
TEST(BitmapProcessorForms, SceneMatchesPlainForms) {
    auto opaque = TestImage(13, 11), translucent = TestImage(13, 11, true);
    for (int32_t version : {7, 8}) {
        std::unique_ptr<RenderScene> scenes[2];
        for (int k = 0; k < 2; k++) {
            // Scene 0 is drawn with the plain forms, scene 1 with the processor's; the switch is
            // set before the scene is built.
            ForcePlainForms(k == 0);
            scenes[k] = std::make_unique<RenderScene>(196, 196, DibSurface::kArgb32, 4);
            scenes[k]->host.version = version;
            scenes[k]->rasterizer->SetQualityFlags(1 | 4);
            scenes[k]->rasterizer->SetTarget(scenes[k]->surface.get(), nullptr, 0);
            DrawBitmaps(*scenes[k], opaque.get(), translucent.get());
        }
        ForcePlainForms(false);
        EXPECT_TRUE(SurfacesEqual(*scenes[1]->surface, *scenes[0]->surface, "bitmap-forms-v" + std::to_string(version)));
    }
}

TEST(BitmapSamplers, BilinearWeightsBlendNeighboursAndWrapAtTheLastColumn) {
    auto image = TestImage(4, 4);
    BitmapSamplerState s;
    s.bits = image->bits;
    s.rowBytes = image->rowBytes;
    s.width = s.height = 4;
    s.format = PixelBuffer::kArgb32;
    Color16 out[2];
    // 0x18000 is 1.5: column 1 with a fraction of one half, or 4 of 8 parts; 0x10000 is row 1
    // exactly, so no second row enters.
    BilinearSampler(s, 0x18000, 0x10000, 1, out);  // halfway between columns 1 and 2
    Color16 l = Color16FromArgb(ImagePixel(*image, 1, 1)), r = Color16FromArgb(ImagePixel(*image, 2, 1));
    EXPECT_EQ(out[0].Red(), (l.Red() * 4 + r.Red() * 4) >> 3);
    // 0x38000 is 3.5, and column 4 of a four-column image is column 0 again.
    BilinearSampler(s, 0x38000, 0x10000, 1, out);  // the last column blends with column 0
    Color16 last = Color16FromArgb(ImagePixel(*image, 3, 1)), first = Color16FromArgb(ImagePixel(*image, 0, 1));
    EXPECT_EQ(out[0].Green(), (last.Green() * 4 + first.Green() * 4) >> 3);
}

}  // namespace
