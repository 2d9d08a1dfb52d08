/*
 * Drives BitmapData through its public calls and compares the outcome with tables of cases or with
 * a model computed in the test. Pixels appear in two forms: StoredAt gives the premultiplied word
 * kept in memory, GetPixel32 the word with alpha divided out again. Bitmaps live in a Held, which
 * gives back the creation reference when it leaves scope. Change reports are collected by a
 * RecordingUser attached through a BitmapDataRef.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ColorTransform.h"
#include "platform/DibSurface.h"
#include "render/BitmapData.h"
#include "render/PixelBuffer.h"

namespace {

// Bitmaps are counted; the test's reference goes with the holder.
struct Held {
    explicit Held(BitmapData* b) : bitmap(b) {}
    ~Held() {
        if (bitmap) bitmap->Release(nullptr);
    }
    BitmapData* operator->() const { return bitmap; }
    BitmapData* get() const { return bitmap; }
    BitmapData* bitmap;
};

Held Make(int32_t w, int32_t h, bool transparent, uint32_t fill) {
    return Held(new BitmapData(nullptr, w, h, transparent, fill));
}

// Lists the pixels row by row, so pixel (x, y) is at index y * Width() + x; the scroll test relies
// on that order.
std::vector<uint32_t> Stored(const BitmapData& b) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < b.Height(); y++)
        for (int32_t x = 0; x < b.Width(); x++) out.push_back(b.StoredAt(x, y));
    return out;
}

// Distinct opaque-ish values, so that every move shows.
void Number(BitmapData* b) {
    // Column goes in the low byte and row in the next: (3, 2) gets 0xFF000203. Alpha 0xFF keeps
    // premultiplying from changing the value.
    for (int32_t y = 0; y < b->Height(); y++)
        for (int32_t x = 0; x < b->Width(); x++) b->SetPixel32(x, y, 0xFF000000u | uint32_t(y) << 8 | uint32_t(x));
}

struct RecordingUser : BitmapDataUser {
    void BitmapDataChanged(BitmapData*, const Rect& changed) override { rects.push_back(changed); }
    std::vector<Rect> rects;
};

bool SameRect(const Rect& a, const Rect& b) {
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

TEST(BitmapData, SizesAndFill) {
    struct Case {
        int32_t w, h;
        bool transparent;
        uint32_t fill;
        bool valid;
        uint32_t stored;
    };
    // A side of 2880 is accepted and 2881 refused, in either direction. With transparency the
    // colour is premultiplied: 0xFF * 0x80 / 0xFF = 0x80, and alpha 0 leaves nothing of white.
    // Without it the given alpha is replaced by 0xFF.
    const Case cases[] = {
        {2880, 2880, true, 0, true, 0},
        {2881, 1, true, 0, false, 0},
        {1, 2881, false, 0, false, 0},
        {0, 5, true, 0, false, 0},
        {5, -1, true, 0, false, 0},
        {1, 1, true, 0x80FF0000, true, 0x80800000},
        {3, 2, false, 0x12345678, true, 0xFF345678},
        {2, 2, true, 0x00FFFFFF, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Held b = Make(c.w, c.h, c.transparent, c.fill);
        ASSERT_EQ(b->IsValid(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(b->GetPixel32(0, 0), 0u);
            b->SetPixel32(0, 0, 1);  // nothing to write to
            continue;
        }
        EXPECT_EQ(b->Transparent(), c.transparent);
        EXPECT_EQ(b->StoredAt(0, 0), c.stored);
        EXPECT_EQ(b->StoredAt(c.w - 1, c.h - 1), c.stored);
    }
}

TEST(BitmapData, PixelReadsAndWrites) {
    struct Case {
        const char* name;
        bool transparent;
        uint32_t fill;
        bool setColourOnly;
        uint32_t written;
        uint32_t stored, read;
    };
    // SetPixel32 replaces alpha; SetPixel keeps the alpha already there and premultiplies the new
    // colour by it: blue 0xFF with alpha 0x80 is stored as 0x80 and read back as 0xFF. A pixel of
    // alpha 0 therefore loses its colour.
    const Case cases[] = {
        {"premultiplied round trip", true, 0, false, 0x80FF0000, 0x80800000, 0x80FF0000},
        {"opaque", false, 0, false, 0x00123456, 0xFF123456, 0xFF123456},
        {"fully transparent", true, 0xFFFFFFFF, false, 0x00FF00FF, 0, 0},
        {"colour keeps alpha 0", true, 0, true, 0xFFFFFF, 0, 0},
        {"colour keeps half alpha", true, 0x80000000, true, 0x0000FF, 0x80000080, 0x800000FF},
        {"colour ignores a given alpha", true, 0xFF000000, true, 0x10FF0000, 0xFFFF0000, 0xFFFF0000},
        {"opaque colour", false, 0, true, 0x7F00FF00, 0xFF00FF00, 0xFF00FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held b = Make(4, 3, c.transparent, c.fill);
        if (c.setColourOnly) b->SetPixel(2, 1, c.written);
        else b->SetPixel32(2, 1, c.written);
        EXPECT_EQ(b->StoredAt(2, 1), c.stored);
        EXPECT_EQ(b->GetPixel32(2, 1), c.read);
    }
    Held b = Make(4, 3, true, 0xFF0000FF);
    for (Point p : {Point{-1, 0}, Point{4, 0}, Point{0, 3}, Point{0, -1}}) {
        EXPECT_EQ(b->GetPixel32(p.x, p.y), 0u);
        b->SetPixel32(p.x, p.y, 0);
        b->SetPixel(p.x, p.y, 0);
    }
    EXPECT_EQ(Stored(*b.get()), std::vector<uint32_t>(12, 0xFF0000FF));
    b->Dispose();
    EXPECT_FALSE(b->IsValid());
    EXPECT_EQ(b->GetPixel32(0, 0), 0u);
}

TEST(BitmapData, ScrollMovesWhatStaysInside) {
    // Besides short moves both ways, (10, 0) and (0, -6) shift by the whole width or height, so
    // nothing lands inside and the bitmap must stay as it was.
    const Point moves[] = {{3, 0}, {-2, 0}, {0, 2}, {0, -1}, {2, -3}, {-4, 1}, {10, 0}, {0, -6}, {0, 0}};
    for (Point m : moves) {
        SCOPED_TRACE(std::to_string(m.x) + "," + std::to_string(m.y));
        Held b = Make(10, 6, false, 0);
        Number(b.get());
        const std::vector<uint32_t> before = Stored(*b.get());
        std::vector<uint32_t> expect = before;
        for (int32_t y = 0; y < 6; y++)
            for (int32_t x = 0; x < 10; x++) {
                // Model: a pixel takes the value that lay at its source, or keeps its own if the
                // source is outside. For (3, 0), column 3 gets column 0 while columns 0 to 2 stay.
                const int32_t sx = x - m.x, sy = y - m.y;
                if (sx >= 0 && sx < 10 && sy >= 0 && sy < 6) expect[size_t(y * 10 + x)] = before[size_t(sy * 10 + sx)];
            }
        b->Scroll(m.x, m.y);
        EXPECT_EQ(Stored(*b.get()), expect);
    }
}

TEST(BitmapData, UsersAreToldOfChangesAndRefsKeepTheirDirtyArea) {
    Held b = Make(8, 8, true, 0);
    RecordingUser user;
    {
        BitmapDataRef ref(b.get(), &user);
        EXPECT_EQ(b->ReferenceCount(), 2);
        b->SetPixel32(0, 7, 1);
        ASSERT_EQ(user.rects.size(), 1u);
        // The order is xmin, xmax, ymin, ymax, with the upper ends exclusive.
        EXPECT_TRUE(SameRect(user.rects[0], Rect::Of(0, 1, 7, 8)));
        ref.GrowDirty(user.rects[0]);
        EXPECT_TRUE(SameRect(ref.dirty, Rect::Of(0, 2, 6, 8)));  // 3 x 3 around it, clipped
        ref.GrowDirty(Rect::Of(4, 5, 4, 5));
        // 4..5 grows to 3..6 both ways and is joined with 0..2 by 6..8, which gives 0..6 by 3..8.
        EXPECT_TRUE(SameRect(ref.dirty, Rect::Of(0, 6, 3, 8)));
        b->FillRect(Rect::Of(-5, 3, 6, 20), 0xFF00FF00);
        ASSERT_EQ(user.rects.size(), 2u);
        EXPECT_TRUE(SameRect(user.rects[1], Rect::Of(0, 3, 6, 8)));
        b->LockUpdates(true);
        b->SetPixel32(1, 1, 2);
        b->LockUpdates(false);
        // Changes made under the lock are not reported later either.
        EXPECT_EQ(user.rects.size(), 2u);
    }
    // The end of the block destroyed ref, which drops its reference and detaches the user.
    EXPECT_EQ(b->ReferenceCount(), 1);
    b->SetPixel32(1, 1, 3);
    EXPECT_EQ(user.rects.size(), 2u);
}

TEST(BitmapData, CloneCopiesAndFromPixelBufferKeepsAlpha) {
    Held source = Make(5, 4, true, 0x40102030);
    source->SetPixel32(1, 2, 0xFFABCDEF);
    Held copy(BitmapData::Clone(nullptr, source.get()));
    ASSERT_TRUE(copy->IsValid());
    EXPECT_TRUE(copy->Transparent());
    EXPECT_EQ(Stored(*copy.get()), Stored(*source.get()));
    source->Dispose();
    // Cloning a disposed bitmap gives an object without pixels, not null, so it can be asked and
    // released as usual.
    Held none(BitmapData::Clone(nullptr, source.get()));
    EXPECT_FALSE(none->IsValid());

    for (bool alpha : {false, true}) {
        PixelBuffer pixels;
        ASSERT_TRUE(pixels.Init(PixelBuffer::kArgb32, 2, 1, nullptr, 0, false));
        const uint32_t values[2] = {0x80402010, 0xFF0000FF};
        std::memcpy(pixels.bits, values, 8);
        // The flag decides, not the pixel words: without it alpha becomes 0xFF and the colour
        // bytes stay as they are.
        pixels.hasAlpha = alpha ? 1 : 0;
        Held b(BitmapData::FromPixelBuffer(nullptr, &pixels));
        ASSERT_TRUE(b->IsValid());
        EXPECT_EQ(b->Transparent(), alpha);
        EXPECT_EQ(b->StoredAt(0, 0), alpha ? 0x80402010u : 0xFF402010u);
        EXPECT_EQ(b->StoredAt(1, 0), 0xFF0000FFu);
    }
}

TEST(BitmapData, CopyPixelsWithAndWithoutAlpha) {
    struct Case {
        const char* name;
        uint32_t source, destination, mask;
        bool useMask, merge;
        uint32_t expect;
    };
    // Merging 0x80402010 over opaque black keeps 0x7F of the destination's alpha, and 0x80 + 0x7F
    // = 0xFF; black adds nothing to the colour. The alpha bitmap scales by a shift: 255 * 128 >> 8
    // = 127, or 0x7F.
    const Case cases[] = {
        {"copy replaces", 0x80402010, 0xFFFFFFFF, 0, false, false, 0x80402010},
        {"merge composes over", 0x80402010, 0xFF000000, 0, false, true, 0xFF402010},
        {"merge of transparent keeps", 0, 0xFF123456, 0, false, true, 0xFF123456},
        {"alpha bitmap scales", 0xFFFFFFFF, 0, 0x80000000, true, false, 0x7F7F7F7F},
        {"alpha bitmap zero clears", 0xFFFFFFFF, 0xFF00FF00, 0, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held source = Make(4, 4, true, 0);
        Held destination = Make(4, 4, true, 0);
        Held mask = Make(4, 4, true, 0);
        DibSurface::FillRect(source->Surface(), source->Bounds(), c.source);
        DibSurface::FillRect(destination->Surface(), destination->Bounds(), c.destination);
        DibSurface::FillRect(mask->Surface(), mask->Bounds(), c.mask);
        // The 2 x 2 square lands on (1, 1) to (2, 2); the corners (0, 0) and (3, 3) lie just
        // outside and must keep their value.
        destination->CopyPixels(source.get(), Rect::Of(0, 2, 0, 2), Point{1, 1}, c.useMask ? mask.get() : nullptr,
                                Point{0, 0}, c.merge);
        EXPECT_EQ(destination->StoredAt(1, 1), c.expect);
        EXPECT_EQ(destination->StoredAt(2, 2), c.expect);
        EXPECT_EQ(destination->StoredAt(0, 0), c.destination);
        EXPECT_EQ(destination->StoredAt(3, 3), c.destination);
    }
}

TEST(BitmapData, ColourTransformAppliesInsideTheRect) {
    Held b = Make(3, 1, false, 0xFF808080);
    ColorTransform t;
    t.redMultiplier = 0;
    t.blueOffset = 100;
    t.UpdateFlags();
    // The rectangle runs past the right edge and is clipped there. Red becomes 0, green stays
    // 0x80, blue is 128 + 100 = 228 = 0xE4.
    b->ApplyColorTransform(Rect::Of(1, 9, 0, 1), t);
    EXPECT_EQ(b->StoredAt(0, 0), 0xFF808080u);
    EXPECT_EQ(b->StoredAt(1, 0) & 0xFFFFFF, 0x0080E4u);
    EXPECT_EQ(b->StoredAt(2, 0) & 0xFFFFFF, 0x0080E4u);
}

}  // namespace
