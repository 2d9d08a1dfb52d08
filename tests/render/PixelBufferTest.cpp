/*
 * Pins down the memory layout and sampling arithmetic of pixel buffers with small images whose
 * results can be worked out by hand. The usual path is Init, raw bytes written into bits,
 * LockBits, then a fetch or sample into a Color16 that ArgbFromColor16 packs for comparison.
 * lockedBits is null before the first LockBits, except in a surface view, which has it set from
 * the start. The second group passes a SmoothFillSource over a plain vector to the static
 * SampleSmooth, so it needs no buffer and no locking.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/DibSurface.h"
#include "render/PixelBuffer.h"
#include "render/RenderTables.h"

namespace {

TEST(PixelBuffer, RowBytesByFormat) {
    struct Case {
        // Rows are padded to a multiple of four bytes: 33 one-bit pixels need 5 bytes and take 8.
        // The format numbers 7 and -1 are outside the known range and give 0.
        int32_t format, width, expected;
    } cases[] = {
        {0, 33, 8}, {0, 1, 4}, {1, 1, 4}, {1, 17, 8}, {2, 1, 4}, {2, 9, 8}, {3, 5, 8},
        {4, 3, 8},  {4, 2, 4}, {5, 3, 12}, {6, 7, 28}, {7, 10, 0}, {-1, 10, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PixelBuffer::RowBytes(PixelFormat(c.format), c.width), c.expected) << c.format << " " << c.width;
    }
}

TEST(PixelBuffer, InitAlignsRowsAndZeroesPixels) {
    PixelBuffer b;
    ASSERT_TRUE(b.Init(PixelBuffer::kArgb32, 5, 3, nullptr, 0, true));
    // Twenty bytes of pixels per row become 32, so this Init call, with its last argument true,
    // rounds further than the four-byte padding of RowBytes. The loop below runs over 96 bytes and
    // so checks the row padding too.
    EXPECT_EQ(b.rowBytes, 32);
    for (int i = 0; i < 32 * 3; i++) ASSERT_EQ(b.bits[i], 0) << i;
}

TEST(PixelBuffer, InitRefusesEmptyAndHugeSizes) {
    PixelBuffer a;
    EXPECT_FALSE(a.Init(PixelBuffer::kArgb32, 0, 10, nullptr, 0, false));
    EXPECT_EQ(a.bits, nullptr);
    PixelBuffer b;
    // 65535 x 65535 x 4 wraps in 32 bits; it is refused rather than under-allocated.
    EXPECT_FALSE(b.Init(PixelBuffer::kArgb32, 65535, 65535, nullptr, 0, false));
    EXPECT_EQ(b.bits, nullptr);
    PixelBuffer c;
    EXPECT_FALSE(c.Init(PixelFormat(9), 10, 10, nullptr, 0, false));
    PixelBuffer d;
    // kSourced is accepted although it gets no pixels, so a true result from Init does not prove
    // that there are any; HasPixels tells.
    EXPECT_TRUE(d.Init(PixelBuffer::kSourced, 10, 10, nullptr, 0, false));
    EXPECT_FALSE(d.HasPixels());
}

TEST(PixelBuffer, HasAlphaLooksOnlyAtCountedEntries) {
    ColorTable t;
    t.count = 2;
    t.entries[0] = 0xFF000000;
    t.entries[1] = 0xFFFFFFFF;
    t.entries[2] = 0x00000000;  // beyond the count
    PixelBuffer a;
    ASSERT_TRUE(a.Init(PixelBuffer::kIndexed8, 4, 4, &t, 0, false));
    EXPECT_FALSE(a.hasAlpha);
    EXPECT_EQ(a.colourTable->count, 2u);
    t.entries[1] = 0xFE000000;
    PixelBuffer b;
    ASSERT_TRUE(b.Init(PixelBuffer::kIndexed8, 4, 4, &t, 0, false));
    EXPECT_TRUE(b.hasAlpha);
}

// Locks are counted: after two LockBits calls the first UnlockBits must leave the pointer in
// place, and the second clears it.
TEST(PixelBuffer, LockPublishesBitsUntilLastUnlock) {
    PixelBuffer b;
    ASSERT_TRUE(b.Init(PixelBuffer::kArgb32, 2, 2, nullptr, 0, false));
    EXPECT_EQ(b.lockedBits, nullptr);
    b.LockBits();
    b.LockBits();
    EXPECT_EQ(b.lockedBits, b.bits);
    b.UnlockBits();
    EXPECT_EQ(b.lockedBits, b.bits);
    b.UnlockBits();
    EXPECT_EQ(b.lockedBits, nullptr);
}

TEST(PixelBuffer, SurfaceViewOfBottomUpSurfaceStartsAtLastStoredRow) {
    DibSurface s(nullptr, 3, 4, DibSurface::kArgb32, nullptr, DibSurface::kBottomUpFlag);
    ASSERT_NE(s.bits, nullptr);
    PixelBuffer v;
    v.InitAsSurfaceView(&s, 3, 4);
    // A row is 3 x 4 = 12 bytes, so the fourth stored row starts at 3 x 12 = 36. The view starts
    // there and steps by -12, which makes its row 0 the top of the picture.
    EXPECT_EQ(v.rowBytes, -12);
    EXPECT_EQ(v.lockedBits, s.bits + 36);
    EXPECT_TRUE(v.hasAlpha);
    v.LockBits();
    v.LockBits();
    v.UnlockBits();
    EXPECT_EQ(v.lockedBits, s.bits + 36);
    // Top row of the image is the last stored row.
    uint32_t px = 0xFF112233;
    std::memcpy(s.bits + 36, &px, 4);
    Color16 c;
    v.FetchNearest(-5, -5, &c);
    EXPECT_EQ(ArgbFromColor16(c), px);
    PixelBuffer none;
    none.InitAsSurfaceView(nullptr, 3, 4);
    EXPECT_EQ(none.lockedBits, nullptr);
    EXPECT_EQ(none.width, 0);
}

TEST(PixelBuffer, FetchNearestClampsAndReadsEveryFormat) {
    ColorTable t;
    t.count = 16;
    // Entry i repeats the hex digit i in its six colour digits, such as 0xFFAAAAAA for 10, so the
    // colour read back tells which index was decoded.
    for (uint32_t i = 0; i < 16; i++) t.entries[i] = 0xFF000000 | i * 0x111111;
    {
        PixelBuffer b;
        ASSERT_TRUE(b.Init(PixelBuffer::kIndexed1, 9, 1, &t, 0, false));
        // The leftmost pixel sits in the highest bit, so 0x80 in the second byte sets pixel 8
        // alone. Pixel 7 stays index 0, and x = 100 is clamped to 8, the last column.
        b.bits[1] = 0x80;  // pixel 8
        b.LockBits();
        Color16 c;
        b.FetchNearest(8, 0, &c);
        EXPECT_EQ(ArgbFromColor16(c), 0xFF111111u);
        b.FetchNearest(100, 0, &c);
        EXPECT_EQ(ArgbFromColor16(c), 0xFF111111u);
        b.FetchNearest(7, 0, &c);
        EXPECT_EQ(ArgbFromColor16(c), 0xFF000000u);
    }
    {
        PixelBuffer b;
        ASSERT_TRUE(b.Init(PixelBuffer::kIndexed2, 4, 1, &t, 0, false));
        b.bits[0] = 0x1B;  // 0, 1, 2, 3
        b.LockBits();
        Color16 c;
        for (uint32_t x = 0; x < 4; x++) {
            b.FetchNearest(int32_t(x), 0, &c);
            EXPECT_EQ(ArgbFromColor16(c), 0xFF000000u | x * 0x111111);
        }
    }
    {
        PixelBuffer b;
        ASSERT_TRUE(b.Init(PixelBuffer::kIndexed4, 2, 1, &t, 0, false));
        b.bits[0] = 0xA5;
        b.LockBits();
        Color16 c;
        b.FetchNearest(0, 0, &c);
        EXPECT_EQ(ArgbFromColor16(c), 0xFFAAAAAAu);
        b.FetchNearest(1, 0, &c);
        EXPECT_EQ(ArgbFromColor16(c), 0xFF555555u);
    }
    {
        PixelBuffer b;
        ASSERT_TRUE(b.Init(PixelBuffer::kRgb555, 1, 1, nullptr, 0, false));
        // The two bytes form the little-endian word 0x7F8C: blue 12 in the low five bits, then
        // green 28, which straddles the bytes, then red 31.
        b.bits[0] = 0x0C | (28 << 5 & 0xFF);
        b.bits[1] = uint8_t((28 >> 3) | 31 << 2);
        b.LockBits();
        Color16 c;
        b.FetchNearest(0, 0, &c);
        EXPECT_EQ(c.Blue(), 95u);   // 12 expands to 95, not 103
        EXPECT_EQ(c.Green(), 223u); // 28 expands to 223
        EXPECT_EQ(c.Red(), 255u);
        EXPECT_EQ(c.Alpha(), 255u);
    }
}

TEST(PixelBuffer, BilinearOnWidthOneReadsOnlyColumnZero) {
    PixelBuffer b;
    ASSERT_TRUE(b.Init(PixelBuffer::kArgb32, 1, 2, nullptr, 0, false));
    uint32_t top = 0xFF000080, bottom = 0xFF0000FF;
    std::memcpy(b.bits, &top, 4);
    std::memcpy(b.bits + 4, &bottom, 4);
    b.LockBits();
    const RenderTables& t = GetRenderTables();
    // Positions are 16.16 fixed point: -3, 0, 0.5 and 5. They must all give column 0, as a read to
    // its right would land in the next row or past the end.
    for (int32_t x : {-0x30000, 0, 0x8000, 0x50000}) {
        Color16 c;
        b.SampleBilinear(x, 0, &c, t.bilinear);
        EXPECT_EQ(ArgbFromColor16(c), top) << x;
        b.SampleBilinear(x, 0x8000, &c, t.bilinear);  // halfway down
        // Halfway down, both rows weigh 4 of 8: (128 x 4 + 255 x 4) >> 3 = 191.
        EXPECT_EQ(c.Blue(), (0x80u * 4 + 0xFFu * 4) >> 3) << x;
    }
}

TEST(PixelBuffer, BilinearWeightsSumToEight) {
    const RenderTables& t = GetRenderTables();
    for (int fx = 0; fx < 8; fx++) {
        for (int fy = 0; fy < 8; fy++) {
            const uint8_t* w = t.bilinear[fx][fy];
            // Weighted sums are shifted down by 3, so weights that summed to anything but 8 would
            // lighten or darken a flat area.
            EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 8) << fx << "," << fy;
        }
    }
    EXPECT_EQ(t.bilinear[0][0][0], 8);
    EXPECT_EQ(t.bilinear[4][4][0], 2);
    EXPECT_EQ(t.bilinear[4][4][3], 2);
}

TEST(PixelBuffer, SwapByteOrderByFormat) {
    // Sixteen-bit formats swap in pairs, and the ninth byte, which has no partner, stays.
    uint8_t d[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    PixelBuffer::SwapByteOrder(d, 9, PixelBuffer::kRgb555);
    const uint8_t e16[9] = {2, 1, 4, 3, 6, 5, 8, 7, 9};
    EXPECT_EQ(std::memcmp(d, e16, 9), 0);
    uint8_t q[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    PixelBuffer::SwapByteOrder(q, 8, PixelBuffer::kArgb32);
    const uint8_t e32[8] = {4, 3, 2, 1, 8, 7, 6, 5};
    EXPECT_EQ(std::memcmp(q, e32, 8), 0);
    PixelBuffer::SwapByteOrder(q, 8, PixelBuffer::kIndexed8);
    EXPECT_EQ(std::memcmp(q, e32, 8), 0);
}

TEST(Color16, ConversionsRoundTrip) {
    Color16 c = Color16FromArgb(0x80402010);
    EXPECT_EQ(c.Alpha(), 0x80u);
    EXPECT_EQ(c.Red(), 0x40u);
    EXPECT_EQ(c.Green(), 0x20u);
    EXPECT_EQ(c.Blue(), 0x10u);
    EXPECT_EQ(ArgbFromColor16(c), 0x80402010u);
    Color16 w;
    w.Set(255, 255, 255, 255);
    EXPECT_EQ(PackColor16To555(w), 0x7FFFu);
    EXPECT_EQ(PackColor16To565(w), 0xFFFFu);
    EXPECT_EQ(ArgbFromColor16(Color16From565(0xFFFF)), 0xFFFFFFFFu);
    EXPECT_EQ(ArgbFromColor16(Color16From565(0x0000)), 0xFF000000u);
    EXPECT_EQ(Color16From565(1 << 5).Green(), 7u);
}

}  // namespace

namespace {

// Owns the pixels and keeps a fill description pointing at them, with packed rows of w x 4 bytes.
// A copy would still point at the pixels of the object it was copied from.
struct SmoothImage {
    SmoothImage(int32_t w, int32_t h) : pixels(size_t(w * h)) {
        fill.rows = reinterpret_cast<const uint8_t*>(pixels.data());
        fill.rowBytes = w * 4;
        fill.width = w;
        fill.height = h;
    }
    Color16 At(int32_t x, int32_t y) {
        Color16 c;
        PixelBuffer::SampleSmooth(fill, x, y, &c);
        return c;
    }
    std::vector<uint32_t> pixels;
    SmoothFillSource fill;
};

TEST(PixelBufferSmooth, BilinearWithEightBitFractions) {
    SmoothImage img(2, 2);
    img.pixels = {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    // Assigning to a vector may give it new storage, so the row pointer has to be taken again.
    img.fill.rows = reinterpret_cast<const uint8_t*>(img.pixels.data());
    EXPECT_EQ(ArgbFromColor16(img.At(0, 0)), 0xFF000000u);
    EXPECT_EQ(ArgbFromColor16(img.At(0x8000, 0)), 0xFF00007Fu);  // half way to blue: 255 x 128 >> 8
    // The last column has no right neighbour: it is read alone.
    EXPECT_EQ(ArgbFromColor16(img.At(0x18000, 0)), 0xFF0000FFu);
    // A negative position is clamped and not blended.
    EXPECT_EQ(ArgbFromColor16(img.At(-0x8000, -0x8000)), 0xFF000000u);
    Color16 centre = img.At(0x8000, 0x8000);
    EXPECT_EQ(centre.Alpha(), 255u);
    EXPECT_EQ(centre.Red(), 63u);  // bottom-right weight 256 - 192 = 64: 255 x 64 >> 8
    EXPECT_EQ(centre.Green(), 63u);  // bottom-left weight 64 too
}

TEST(PixelBufferSmooth, ShrunkBitmapsAverageTheCoveredBox) {
    SmoothImage img(4, 2);
    img.pixels = {0xFF000000, 0xFF0000FF, 0xFF000000, 0xFF000000, 0xFF00FF00, 0xFFFF0000, 0, 0};
    img.fill.rows = reinterpret_cast<const uint8_t*>(img.pixels.data());
    // A step of two source pixels in both directions makes the covered box 2 x 2. Each colour
    // channel is full in one of the four pixels: 255 x 256 / 1024 gives 63, or 0x3F.
    img.fill.dxdx = 0x20000;
    img.fill.dydy = 0x20000;
    Color16 c = img.At(0, 0);  // the four pixels of the left half, weight 256 each
    EXPECT_EQ(ArgbFromColor16(c), 0xFF3F3F3Fu);
    // Alpha-0 pixels are skipped unless the fill has alpha.
    Color16 right = img.At(0x20000, 0);
    EXPECT_EQ(right.Alpha(), 255u);
    img.fill.hasAlpha = true;
    Color16 mixed = img.At(0x20000, 0);
    // Two opaque and two empty pixels now all count: 510 / 4 = 127. Without hasAlpha the empty
    // ones dropped out, which left 255.
    EXPECT_EQ(mixed.Alpha(), 127u);
    // All covered pixels transparent with a fill that has alpha: transparent black.
    Color16 clear = img.At(0x20000, 0x10000);
    EXPECT_EQ(ArgbFromColor16(clear), 0u);
    // Nothing covered (outside the image): the nearest pixel.
    img.fill.hasAlpha = false;
    EXPECT_EQ(ArgbFromColor16(img.At(0x100000, -0x100000)), 0xFF000000u);
}

}  // namespace
