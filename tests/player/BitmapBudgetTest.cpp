// The decoded bitmaps of a player's movies share its budget: drawn in turn, the least
// recently drawn are freed and decoded again when drawn once more, and one larger than
// the whole budget is not decoded while the others still draw.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DibSurface.h"
#include "render/DecodedBitmapBudget.h"
#include "support/PlayerFixtures.h"
#include "support/ShapeWriter.h"

namespace {

constexpr int32_t kStage = 40;  // pixels a side
constexpr uint32_t kBackground = 0x808080;

struct BitmapSize {
    int32_t width, height;
    int format = 3;  // colour-mapped, 1 to 8 bits a pixel
};

// Opaque, distinct for the first fifty, none the background.
uint32_t ColourOf(int i) {
    return 0xFF000000u | uint32_t(i * 53 % 200) << 16 | uint32_t(250 - i * 5) << 8 | uint32_t(i * 97 % 256);
}

// A fill style that shows the bitmap stretched over width x height twips.
FillStyle Stretched(uint16_t bitmap, BitmapSize s, int32_t width, int32_t height) {
    return FillStyle::Bitmap(0x43, bitmap, Matrix::Fixed(int32_t(int64_t(width) * 65536 / s.width), 0, 0,
                                                         int32_t(int64_t(height) * 65536 / s.height), 0, 0));
}

// 0xRRGGBB of the stage pixel.
uint32_t PixelAt(const DibSurface& s, int32_t x, int32_t y) {
    const int32_t row = s.bottomUp ? s.height - 1 - y : y;
    const uint8_t* p = s.bits + size_t(row) * size_t(s.rowBytes) + 4 * size_t(x);
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Bitmap i (id 1 + i) of one colour, each in a shape (id 1001 + i) that fills the stage
// with it; frame k shows the shape of bitmap order[k] alone.
MovieWriter BitmapsInTurn(const std::vector<BitmapSize>& sizes, const std::vector<int>& order) {
    MovieWriter w;
    w.SetCompressed(true).SetFrameRect(0, kStage * 20, 0, kStage * 20).BackgroundColor(0x80, 0x80, 0x80);
    for (size_t i = 0; i < sizes.size(); i++) {
        const BitmapSize s = sizes[i];
        const uint16_t bitmap = uint16_t(1 + i), shape = uint16_t(1001 + i);
        w.Tag(kTagCodeLosslessBitmap, BitmapWriter::LosslessOneColour(kTagCodeLosslessBitmap, bitmap, s.format, s.width,
                                                                      s.height, ColourOf(int(i))));
        ShapeWriter fill(kTagCodeShape3);
        fill.Fill1(fill.AddFill(Stretched(bitmap, s, kStage * 20, kStage * 20))).Rect(0, 0, kStage * 20, kStage * 20);
        w.Tag(kTagCodeShape3, fill.ShapeTagBody(shape, Rect::FromPoints(0, 0, kStage * 20, kStage * 20)));
    }
    for (size_t k = 0; k < order.size(); k++) {
        if (k > 0) w.RemoveObject2(1);
        w.PlaceObject(uint16_t(1001 + order[k]), 1, Matrix());
        w.ShowFrame();
    }
    w.End();
    return w;
}

using BitmapBudgetTest = PlayerTest;

TEST_F(BitmapBudgetTest, BitmapsDrawnInTurnStayWithinTheBudgetAndDrawAgainWhenNeeded) {
    constexpr uint64_t kSmallBytes = 64 * 32;  // an 8-bit 64 x 32 bitmap
    struct Case {
        const char* name;
        std::vector<BitmapSize> sizes;
        uint64_t budget;  // 0: the player's default
        std::vector<int> tooLarge;
    };
    const std::vector<Case> cases = {
        // 640 M of pixels (16 M each at 4 bits a pixel) from a few kilobytes of movie.
        {"forty 8192 x 4096 at the default budget", std::vector<BitmapSize>(40, {8192, 4096, 2}), 0, {}},
        {"forty 64 x 32 in room for three", std::vector<BitmapSize>(40, {64, 32}), 3 * kSmallBytes + 100, {}},
        {"one larger than the whole budget",
         {{64, 32}, {64, 32}, {256, 256}, {64, 32}, {64, 32}},
         3 * kSmallBytes + 100,
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = int(c.sizes.size());
        // Each in turn, then some of the first ones, long freed, and the last again.
        std::vector<int> order;
        for (int i = 0; i < n; i++) order.push_back(i);
        for (int i : {0, 2, n - 1, 1, 2}) order.push_back(i);
        const std::string path = WriteMovie(BitmapsInTurn(c.sizes, order));

        HeadlessMoviePlayer player(kStage, kStage);
        if (c.budget) player.SetDecodedBitmapBudget(c.budget);
        const DecodedBitmapBudget& budget = *player.DecodedBitmaps();
        const uint64_t limit = budget.Limit();
        EXPECT_EQ(limit, c.budget ? c.budget : DecodedBitmapBudget::kDefaultLimit);
        player.drawsStage = true;
        player.Open(path.c_str(), true);
        ASSERT_TRUE(player.timing.IsTimingActive());
        for (size_t k = 0; k < order.size(); k++) {
            SCOPED_TRACE("frame " + std::to_string(k + 1) + ", bitmap " + std::to_string(order[k]));
            if (k == 0) player.view.UpdateScreen();
            else player.timing.Tick(false);
            ASSERT_EQ(player.levels.MainMovie()->GetCurrentFrame(), int32_t(k));
            const DibSurface* stage = player.view.StageBitmap();
            ASSERT_NE(stage, nullptr);
            bool refused = false;
            for (int i : c.tooLarge) refused = refused || i == order[k];
            EXPECT_EQ(PixelAt(*stage, kStage / 2, kStage / 2), refused ? kBackground : ColourOf(order[k]) & 0xFFFFFF);
            EXPECT_LE(budget.BytesInUse(), limit);
            EXPECT_GT(budget.BytesInUse(), 0u);
        }
        EXPECT_LE(budget.PeakBytes(), limit);
    }
}

// One shape of two bitmaps with room for one: the first, decoded, stays while the shape
// is built, and the second, refused, draws nothing (the first is never freed under its
// paint, which would then draw black).
TEST_F(BitmapBudgetTest, ShapeKeepsTheBitmapItShowsWhileItsNextOneFindsNoRoom) {
    const BitmapSize s{64, 32};
    const int32_t half = kStage * 10;
    MovieWriter w;
    w.SetFrameRect(0, kStage * 20, 0, kStage * 20).BackgroundColor(0x80, 0x80, 0x80);
    w.Tag(kTagCodeLosslessBitmap,
          BitmapWriter::LosslessOneColour(kTagCodeLosslessBitmap, 1, 3, s.width, s.height, ColourOf(0)));
    w.Tag(kTagCodeLosslessBitmap,
          BitmapWriter::LosslessOneColour(kTagCodeLosslessBitmap, 2, 3, s.width, s.height, ColourOf(1)));
    ShapeWriter halves(kTagCodeShape3);
    const int left = halves.AddFill(Stretched(1, s, half, kStage * 20));
    const int right = halves.AddFill(Stretched(2, s, half, kStage * 20));
    halves.Fill1(left).Rect(0, 0, half, kStage * 20).Fill1(right).Rect(half, 0, 2 * half, kStage * 20);
    w.Tag(kTagCodeShape3, halves.ShapeTagBody(10, Rect::FromPoints(0, 0, 2 * half, kStage * 20)));
    w.PlaceObject(10, 1, Matrix()).ShowFrame().End();

    HeadlessMoviePlayer player(kStage, kStage);
    player.SetDecodedBitmapBudget(64 * 32 + 100);
    player.drawsStage = true;
    player.Open(WriteMovie(w).c_str(), true);
    player.view.UpdateScreen();
    const DibSurface* stage = player.view.StageBitmap();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(PixelAt(*stage, kStage / 4, kStage / 2), ColourOf(0) & 0xFFFFFF);
    EXPECT_EQ(PixelAt(*stage, 3 * kStage / 4, kStage / 2), kBackground);
    EXPECT_EQ(player.DecodedBitmaps()->BytesInUse(), 64u * 32);
}

}  // namespace
