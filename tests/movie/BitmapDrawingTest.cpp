// The scaled copy of a script bitmap: resampled once per size, kept while the bitmap
// stays as it is, and made again after a change.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "movie/BitmapDrawing.h"
#include "render/BitmapData.h"
#include "render/RasterHost.h"

namespace {

std::vector<uint32_t> Stored(const BitmapData& b) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < b.Height(); y++)
        for (int32_t x = 0; x < b.Width(); x++) out.push_back(b.StoredAt(x, y));
    return out;
}

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// A new 2 x 2 opaque bitmap: red, green / blue, white.
BitmapData* NewQuad() {
    BitmapData* b = new BitmapData(nullptr, 2, 2, false, 0);
    b->SetPixel32(0, 0, kRed);
    b->SetPixel32(1, 0, kGreen);
    b->SetPixel32(0, 1, kBlue);
    b->SetPixel32(1, 1, kWhite);
    return b;
}

// Each pixel of the copy shows the source pixel under its centre, the source drawn at
// (side + 1) / own side. The sizes keep every centre off the source's pixel edges.
TEST(ScaledCopy, ResamplesToTheSizeAskedWithoutSmoothing) {
    const uint32_t quad[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
    const int32_t sizes[][2] = {{5, 3}, {1, 1}, {3, 1}, {7, 5}, {1, 3}};
    for (const auto& size : sizes) {
        const int32_t width = size[0], height = size[1];
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const HeldBitmap source(NewQuad());
        BitmapData* copy = GetScaledCopy(source.Get(), width, height, DefaultRasterHost());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Width(), width);
        EXPECT_EQ(copy->Height(), height);
        EXPECT_FALSE(copy->Transparent());
        std::vector<uint32_t> expected;
        for (int32_t y = 0; y < height; y++) {
            for (int32_t x = 0; x < width; x++) {
                const int32_t sx = int32_t((x + 0.5) * 2 / (width + 1)), sy = int32_t((y + 0.5) * 2 / (height + 1));
                expected.push_back(quad[sy][sx]);
            }
        }
        EXPECT_EQ(Stored(*copy), expected);
    }
}

TEST(ScaledCopy, IsKeptUntilTheBitmapChangesOrAnotherSizeIsAsked) {
    const HeldBitmap quad(NewQuad());
    BitmapData* first = GetScaledCopy(quad.Get(), 4, 4, DefaultRasterHost());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetScaledCopy(quad.Get(), 4, 4, DefaultRasterHost()), first) << "the same size again";
    EXPECT_EQ(quad->CurrentScaledCopy(4, 4), first);
    EXPECT_EQ(quad->CurrentScaledCopy(3, 4), nullptr);
    // A change: the next copy holds it.
    quad->SetPixel32(0, 0, kBlue);
    EXPECT_EQ(quad->CurrentScaledCopy(4, 4), nullptr);
    BitmapData* changed = GetScaledCopy(quad.Get(), 4, 4, DefaultRasterHost());
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->StoredAt(0, 0), kBlue);
    EXPECT_EQ(changed->StoredAt(3, 3), kWhite);
    // Updates locked still outdate the copy: only the users are not told.
    quad->LockUpdates(true);
    quad->SetPixel32(1, 1, kRed);
    quad->LockUpdates(false);
    BitmapData* locked = GetScaledCopy(quad.Get(), 4, 4, DefaultRasterHost());
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked->StoredAt(3, 3), kRed);
    BitmapData* other = GetScaledCopy(quad.Get(), 8, 2, DefaultRasterHost());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->Width(), 8);
    EXPECT_EQ(quad->CurrentScaledCopy(4, 4), nullptr) << "one copy at a time";
}

TEST(ScaledCopy, NoneForAnInvalidBitmapOrSize) {
    const HeldBitmap disposed(NewQuad());
    ASSERT_NE(GetScaledCopy(disposed.Get(), 4, 4, DefaultRasterHost()), nullptr);
    disposed->Dispose();
    EXPECT_EQ(GetScaledCopy(disposed.Get(), 4, 4, DefaultRasterHost()), nullptr);
    const HeldBitmap quad(NewQuad());
    for (int32_t side : {0, -3, BitmapData::kMaxSide + 1})
        EXPECT_EQ(GetScaledCopy(quad.Get(), side, 2, DefaultRasterHost()), nullptr) << side;
    EXPECT_EQ(GetScaledCopy(nullptr, 2, 2, DefaultRasterHost()), nullptr);
    // A transparent bitmap gives a transparent copy.
    const HeldBitmap clear(new BitmapData(nullptr, 3, 3, true, 0x80FF0000));
    BitmapData* copy = GetScaledCopy(clear.Get(), 2, 2, DefaultRasterHost());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Transparent());
    EXPECT_EQ(copy->GetPixel32(1, 1) >> 24, 0x80u);
}

}  // namespace
