// PNG and GIF files inside the JPEG bitmap tags, drawn in movies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "render/RenderTables.h"
#include "support/ImageFileWriter.h"
#include "support/ShapeScene.h"
#include "support/ShapeWriter.h"

namespace {

constexpr int32_t kW = 8, kH = 6;

// Opaque in the left half, fading to transparent in the right half.
std::vector<uint32_t> FadingPixels() {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < kH; y++)
        for (int32_t x = 0; x < kW; x++) {
            // Columns 0 to 4 are opaque, since x = 4 gives 255 - 0; then come 170, 85 and, at x =
            // 7, exactly 0. A wider bitmap would go below zero here and wrap in the unsigned cast.
            const uint32_t alpha = x < kW / 2 ? 255 : uint32_t(255 - (x - kW / 2) * 85);
            // Red reaches 7 * 30 = 210, green 5 * 40 = 200, and blue stays between 130 and 200, so
            // no channel spills into its neighbour.
            out.push_back(alpha << 24 | uint32_t(x * 30) << 16 | uint32_t(y * 40) << 8 | uint32_t(200 - x * 10));
        }
    return out;
}

const std::vector<uint32_t> kGifColours = {0x000000, 0xE02020, 0x20E020, 0x2020E0};

// Each row is the one above moved one column to the left, 0 1 2 3 and then 1 2 3 0, so a shifted
// or swapped row shows up in the pixel checks.
std::vector<uint8_t> GifIndices() {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < kH; y++)
        for (int32_t x = 0; x < kW; x++) out.push_back(uint8_t((x + y) % 4));
    return out;
}

std::vector<uint8_t> BitmapRect(uint16_t id, uint16_t bitmapId, uint8_t fillType, const Matrix& fill, int32_t w,
                                int32_t h) {
    ShapeWriter s(kTagCodeShape3);
    s.Fill1(s.AddFill(FillStyle::Bitmap(fillType, bitmapId, fill))).Rect(0, 0, w, h);
    return s.ShapeTagBody(id, Rect::FromPoints(0, 0, w, h));
}

constexpr uint8_t kClippedHard = 0x43, kClippedSmooth = 0x41;
// The fill maps bitmap pixels to twips in 16.16 fixed point. 20 twips are one screen pixel at this
// frame size, so the bitmap is drawn one to one.
const Matrix kOnePixel = Matrix::Fixed(20 << 16, 0, 0, 20 << 16, 0, 0);

// The PNG in tag 21, the GIF with transparency in tag 35, the GIF without in tag 21,
// each pixel for pixel; then the PNG enlarged, smoothed and turned a little.
void WriteScene(MovieWriter& w) {
    w.SetFrameRect(0, 2000, 0, 1000);
    w.Tag(kTagCodeBitmap2, BitmapWriter::JpegBody(1, ImageFileWriter::Png(kW, kH, FadingPixels())));
    // The alpha plane has one byte for each pixel, all half transparent, so applying it to the GIF
    // would miss the opaque colours the test expects.
    w.Tag(kTagCodeBitmap3, BitmapWriter::JpegWithAlphaBody(2, ImageFileWriter::Gif(kW, kH, kGifColours, GifIndices(), 0),
                                                            std::vector<uint8_t>(kW * kH, 0x80)));
    w.Tag(kTagCodeBitmap2, BitmapWriter::JpegBody(3, ImageFileWriter::Gif(kW, kH, kGifColours, GifIndices())));
    for (uint16_t i = 0; i < 3; i++) {
        w.Tag(kTagCodeShape3, BitmapRect(uint16_t(10 + i), uint16_t(1 + i), kClippedHard, kOnePixel, kW * 20, kH * 20));
        // The offsets are in twips: x is 200, 600 and 1000, which are pixels 10, 30 and 50, and y
        // 100 is pixel 5. The pixel checks read from these corners.
        w.PlaceObject(uint16_t(10 + i), uint16_t(1 + i), Matrix::Fixed(0x10000, 0, 0, 0x10000, (10 + i * 20) * 20, 100));
    }
    const Matrix enlarged = Matrix::Fixed(5 * 20 << 16, 0, 0, 5 * 20 << 16, 0, 0);
    w.Tag(kTagCodeShape3, BitmapRect(13, 1, kClippedSmooth, enlarged, kW * 100, kH * 100));
    // 0xFC1C / 65536 is 0.985 and 0x2C74 / 65536 is 0.174, the cosine and sine of the angle.
    w.PlaceObject(13, 4, Matrix::Fixed(0xFC1C, 0x2C74, -0x2C74, 0xFC1C, 14 * 20, 14 * 20));  // 10 degrees
    w.ShowFrame().End();
}

const QualityGolden kImageFileGoldens[] = {
#include "ImageFileGoldens.inc"
};

TEST(ImageFileBitmaps, PngAndGifDataDrawPixelForPixel) {
    MovieWriter w;
    WriteScene(w);
    PlayedMovie m(w, 100, 50, 1);
    m.StepTo(1);
    ASSERT_TRUE(m.Draw());
    const std::vector<uint32_t> png = FadingPixels();
    const std::vector<uint8_t> indices = GifIndices();
    for (int32_t y = 0; y < kH; y++) {
        for (int32_t x = 0; x < kW; x++) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const uint32_t p = png[size_t(y * kW + x)];
            // Columns 5 and 6 are partly transparent and match neither branch; their blending is
            // left to the golden test. Column 7 must show the white background.
            if (p >> 24 == 255) {
                EXPECT_EQ(m.Pixel(10 + x, 5 + y), p);
            } else if (p >> 24 == 0) {
                EXPECT_EQ(m.Pixel(10 + x, 5 + y), 0xFFFFFFFFu);
            }
            const uint8_t index = indices[size_t(y * kW + x)];
            const uint32_t colour = 0xFF000000u | kGifColours[index];
            // Index 0 is transparent in the second; the alpha plane is for JPEG data only.
            EXPECT_EQ(m.Pixel(30 + x, 5 + y), index == 0 ? 0xFFFFFFFFu : colour);
            EXPECT_EQ(m.Pixel(50 + x, 5 + y), colour);
        }
    }
}

TEST(ImageFileBitmaps, SceneGolden) {
    ForcePlainForms(true);
    MovieWriter w;
    WriteScene(w);
    for (int32_t quality : {1, 2, 4}) {
        PlayedMovie m(w, 100, 50, quality);
        m.StepTo(1);
        ASSERT_TRUE(m.Draw());
        ExpectQualityGolden(m.scene, "image-file-bitmaps-q" + std::to_string(quality), kImageFileGoldens, quality);
    }
    ForcePlainForms(false);
}

}  // namespace
