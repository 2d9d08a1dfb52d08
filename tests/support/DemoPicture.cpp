#include "support/DemoPicture.h"

#include <cmath>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "support/ImageFileWriter.h"
#include "support/ShapeWriter.h"

namespace {

// Far from the ids and depths the rest of the demo uses.
constexpr uint16_t kPictureBitmapId = 300;
constexpr uint16_t kPictureShapeId = 301;
constexpr uint16_t kPictureDepth = 40;
constexpr int32_t kSide = 48;     // bitmap pixels
constexpr int32_t kTwips = 40;    // per bitmap pixel: two stage pixels

// A sunset disc whose edge and a ring inside it fade to nothing.
std::vector<uint32_t> PicturePixels() {
    std::vector<uint32_t> out;
    const double centre = (kSide - 1) / 2.0;
    for (int32_t y = 0; y < kSide; y++) {
        for (int32_t x = 0; x < kSide; x++) {
            const double r = std::hypot(x - centre, y - centre) / centre;
            double alpha = r < 0.8 ? 1.0 : r < 1.0 ? (1.0 - r) / 0.2 : 0.0;
            alpha *= 1.0 - 0.7 * std::exp(-std::pow((r - 0.5) / 0.06, 2));
            const uint32_t red = 255, green = uint32_t(60 + 160 * y / kSide), blue = uint32_t(40 + 120 * x / kSide);
            out.push_back(uint32_t(std::lround(alpha * 255)) << 24 | red << 16 | green << 8 | blue);
        }
    }
    return out;
}

}  // namespace

void WriteDemoPicture(MovieWriter& w) {
    w.Tag(kTagCodeBitmap2, BitmapWriter::JpegBody(kPictureBitmapId, ImageFileWriter::Png(kSide, kSide, PicturePixels())));
    ShapeWriter card(kTagCodeShape3);
    const int32_t side = kSide * kTwips;
    card.Fill1(card.AddFill(FillStyle::Bitmap(0x41, kPictureBitmapId, Matrix::Fixed(kTwips << 16, 0, 0, kTwips << 16, 0, 0))))
        .Rect(0, 0, side, side);
    w.Tag(kTagCodeShape3, card.ShapeTagBody(kPictureShapeId, Rect::FromPoints(0, 0, side, side)));
}

void PlaceDemoPicture(MovieWriter& w) {
    w.PlaceObject(kPictureShapeId, kPictureDepth, Matrix::Fixed(0x10000, 0, 0, 0x10000, 800, 1200));
}
