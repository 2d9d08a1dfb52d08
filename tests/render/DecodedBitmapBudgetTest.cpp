// The budget of decoded bitmaps: room comes from the least recently drawn that no paint
// holds locked, and what cannot fit frees nothing.
#include <gtest/gtest.h>

#include "render/DecodedBitmapBudget.h"
#include "render/PixelBuffer.h"

namespace {

// Bitmaps of 100 bytes each (25 pixels of 32 bits), counted as they are decoded.
struct Bitmaps {
    static constexpr int kCount = 4;
    PixelBuffer images[kCount];
    DecodedBitmapBudget::Entry entries[kCount];
    explicit Bitmaps(DecodedBitmapBudget& budget) {
        for (int i = 0; i < kCount; i++) {
            images[i].Init(PixelBuffer::kArgb32, 25, 1, nullptr, 0, false);
            entries[i].image = &images[i];
            budget.Add(&entries[i]);
        }
    }
    ~Bitmaps() {
        for (DecodedBitmapBudget::Entry& e : entries) DecodedBitmapBudget::Remove(&e);
    }
    // Which still have their pixels, one bit each.
    int Kept() const {
        int bits = 0;
        for (int i = 0; i < kCount; i++) bits |= images[i].HasPixels() ? 1 << i : 0;
        return bits;
    }
};

TEST(DecodedBitmapBudget, RoomComesFromTheLeastRecentlyDrawnThatNothingHolds) {
    DecodedBitmapBudget budget(400);
    Bitmaps b(budget);
    EXPECT_EQ(budget.BytesInUse(), 400u);
    DecodedBitmapBudget::Touch(&b.entries[0]);  // drawn order now 1, 2, 3, 0
    b.images[1].LockBits();
    ASSERT_TRUE(budget.MakeRoom(200));
    EXPECT_EQ(b.Kept(), 0b0011);  // 2 and 3 went; 1 is held, 0 was drawn last
    EXPECT_EQ(budget.BytesInUse(), 200u);

    // What cannot fit frees nothing: more than the whole budget, or more than the
    // pixels nothing holds could give.
    EXPECT_FALSE(budget.MakeRoom(401));
    b.images[0].LockBits();
    EXPECT_FALSE(budget.MakeRoom(300));
    EXPECT_EQ(b.Kept(), 0b0011);
    EXPECT_TRUE(budget.MakeRoom(200));  // fits beside them
    EXPECT_EQ(b.Kept(), 0b0011);

    // A lower limit frees down to it, the least recently drawn first.
    b.images[0].UnlockBits();
    b.images[1].UnlockBits();
    budget.SetLimit(100);
    EXPECT_EQ(b.Kept(), 0b0001);
    EXPECT_EQ(budget.BytesInUse(), 100u);
    EXPECT_EQ(budget.PeakBytes(), 400u);
}

}  // namespace
