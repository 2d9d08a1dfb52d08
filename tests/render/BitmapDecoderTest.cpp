/*
 * Builds tag bodies in memory with BitmapWriter, runs them through DecodeBitmapTag and compares
 * pixels, result codes and calls for memory. Tags 20 and 36 carry zlib-packed pixels in several
 * formats; tags 6, 21 and 35 carry JPEG data, with tables from outside for 6 and an alpha plane
 * for 35. Decode drops the id that the writer puts first, and ReadPixel fetches through the
 * buffer's own lookup, so indexed and 15-bit images are compared as ARGB too. The room tests pass
 * callbacks that count requests or refuse them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/BitmapDecoder.h"
#include "render/JpegContext.h"
#include "render/PixelBuffer.h"
#include "support/AllocationWatch.h"
#include "support/BitmapWriter.h"

namespace {

// The premultiplied 0xAARRGGBB the renderer reads at (x, y), 8 bits a channel.
uint32_t ReadPixel(PixelBuffer& b, int32_t x, int32_t y) {
    Color16 c;
    b.LockBits();
    b.FetchNearest(x, y, &c);
    b.UnlockBits();
    return c.Alpha() << 24 | c.Red() << 16 | c.Green() << 8 | c.Blue();
}

BitmapDecodeResult Decode(int code, const std::vector<uint8_t>& bodyWithId, PixelBuffer* out,
                          const std::vector<uint8_t>* tables = nullptr,
                          const BitmapDecodeRoom& room = BitmapDecodeRoom()) {
    // The body starts with a two-byte id that the decoder is not given, hence + 2 and - 2. Without
    // tables it gets null and length 0, as for a movie that has no shared ones.
    return DecodeBitmapTag(code, bodyWithId.data() + 2, int32_t(bodyWithId.size()) - 2,
                           tables ? tables->data() : nullptr, tables ? int32_t(tables->size()) : 0, out, room);
}

// ---- Lossless tags -------------------------------------------------------------------

struct LosslessCase {
    const char* name;
    int tag;
    int format;
    int32_t width, height;
    std::vector<uint32_t> table;
    std::vector<uint32_t> pixels;  // as BitmapWriter takes them
    std::vector<uint32_t> expect;  // read back, premultiplied ARGB
    bool hasAlpha;
};

uint32_t Expand555(uint32_t w) {
    auto e = [](uint32_t v) { return uint32_t(kExpand5[v & 31]); };
    // Red is in bits 10 to 14, green in 5 to 9, blue in 0 to 4, and the mask in e drops the rest:
    // 0x7C00 gives entry 31 for red and entry 0 for the others.
    return 0xFF000000u | e(w >> 10) << 16 | e(w >> 5) << 8 | e(w);
}

std::vector<LosslessCase> LosslessCases() {
    const std::vector<uint32_t> four = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    // Widths that leave padding at the end of every row.
    std::vector<uint32_t> idx5x3 = {0, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1};
    std::vector<uint32_t> bw5x3;
    for (uint32_t i : idx5x3) bw5x3.push_back(four[i]);
    // With 2 bits a pixel a row uses 10 bits, with 4 bits 20, so a decoder that ignored the
    // padding would start the second row in the wrong place.
    std::vector<uint32_t> idx4 = {0, 1, 2, 3, 3, 2, 1, 0, 1, 3};  // 5 x 2
    std::vector<uint32_t> col4;
    for (uint32_t i : idx4) col4.push_back(four[i]);
    // Full red, green and blue come first, so swapped channels show; then 16 in each channel,
    // black and white.
    std::vector<uint32_t> words = {0x7C00, 0x03E0, 0x001F, 0x4210, 0x0000, 0x7FFF};  // 3 x 2
    std::vector<uint32_t> words8;
    for (uint32_t w : words) words8.push_back(Expand555(w));
    // The colours are already premultiplied, none above its alpha, so the same list serves as
    // input and as expectation.
    const std::vector<uint32_t> argb = {0xFF102030, 0x80402000, 0x00000000, 0xFFFFFFFF};  // 2 x 2
    return {
        {"1-bit", 20, 0, 5, 3, {four[0], four[1]}, idx5x3, bw5x3, false},
        {"2-bit", 20, 1, 5, 2, four, idx4, col4, false},
        {"4-bit", 20, 2, 5, 2, four, idx4, col4, false},
        {"8-bit", 20, 3, 5, 2, four, idx4, col4, false},
        // Tag 36 says it has alpha whatever the table holds.
        {"8-bit table all opaque, tag 36", 36, 3, 5, 2, four, idx4, col4, true},
        {"8-bit table alpha kept", 36, 3, 2, 1, {0x80400000, 0x00000000}, {0, 1}, {0x80400000, 0x00000000}, true},
        {"15-bit", 20, 4, 3, 2, {}, words, words8, false},
        {"32-bit with alpha", 36, 5, 2, 2, {}, argb, argb, true},
        // The first byte of a pixel of tag 20 is reserved: the pixels stay opaque.
        {"32-bit reserved byte", 20, 5, 2, 1, {}, {0x00102030, 0x7F405060}, {0xFF102030, 0xFF405060}, false},
    };
}

TEST(LosslessBitmap, EveryFormatDecodesToItsPixels) {
    for (const LosslessCase& c : LosslessCases()) {
        SCOPED_TRACE(c.name);
        PixelBuffer image;
        std::vector<uint8_t> body = BitmapWriter::Lossless(c.tag, 1, c.format, c.width, c.height, c.table, c.pixels);
        ASSERT_EQ(Decode(c.tag, body, &image), BitmapDecodeResult::kDecoded);
        ASSERT_NE(image.bits, nullptr);
        // Formats keep the tag's number and the pixels are not widened: an indexed image stays
        // indexed.
        EXPECT_EQ(int32_t(image.format), c.format);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.hasAlpha != 0, c.hasAlpha);
        EXPECT_EQ(image.lockCount, 0);
        for (int32_t y = 0; y < c.height; y++)
            for (int32_t x = 0; x < c.width; x++)
                EXPECT_EQ(ReadPixel(image, x, y), c.expect[size_t(y * c.width + x)]) << x << "," << y;
    }
}

TEST(LosslessBitmap, StreamEndingInsideTheRowsLeavesTheRestZero) {
    // 4 x 4 opaque white, cut after the first row of the compressed stream's output.
    std::vector<uint8_t> rows(16, 0xFF);  // one row of four 32-bit pixels
    std::vector<uint8_t> body = BitmapWriter::LosslessHeader(1, 5, 4, 4, 0);
    std::vector<uint8_t> z = BitmapWriter::Deflate(rows);
    body.insert(body.end(), z.begin(), z.end());
    PixelBuffer image;
    // Rows that run short still make a decoded image, unlike a table that runs short, which fails
    // in the next test. The 16 bytes fill row 0 of four; the others read as 0.
    ASSERT_EQ(Decode(36, body, &image), BitmapDecodeResult::kDecoded);
    EXPECT_EQ(ReadPixel(image, 3, 0), 0xFFFFFFFFu);
    EXPECT_EQ(ReadPixel(image, 0, 1), 0u);
    EXPECT_EQ(ReadPixel(image, 3, 3), 0u);
}

TEST(LosslessBitmap, DamagedDataGivesNoPixels) {
    struct Case {
        const char* name;
        std::vector<uint8_t> body;
        BitmapDecodeResult expect = BitmapDecodeResult::kNoPixels;
    };
    // Tag 20 takes three bytes an entry, so 200 entries need 600 bytes and the stream gives 30.
    std::vector<uint8_t> shortTable = BitmapWriter::LosslessHeader(1, 3, 2, 2, 200);
    std::vector<uint8_t> z = BitmapWriter::Deflate(std::vector<uint8_t>(30, 7));  // 10 of 200 entries
    shortTable.insert(shortTable.end(), z.begin(), z.end());
    std::vector<uint8_t> garbageTable = BitmapWriter::LosslessHeader(1, 3, 2, 2, 4);
    garbageTable.insert(garbageTable.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    // 65535 * 65535 * 4 is about 17 G bytes, more than 32 bits can hold, so the size has to be
    // judged in wider arithmetic.
    std::vector<uint8_t> huge = BitmapWriter::LosslessHeader(1, 5, 65535, 65535, 0);
    z = BitmapWriter::Deflate(std::vector<uint8_t>(64, 0xFF));
    huge.insert(huge.end(), z.begin(), z.end());
    std::vector<uint8_t> empty = BitmapWriter::Lossless(20, 1, 5, 0, 4, {}, {});
    std::vector<Case> cases = {
        {"table cut short", shortTable},
        {"table not a zlib stream", garbageTable},
        {"size beyond the cap", huge, BitmapDecodeResult::kTooLarge},
        {"zero width", empty},
        {"unknown format", BitmapWriter::LosslessHeader(1, 6, 2, 2, 0)},
        {"header cut", {1, 0, 5, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBuffer image;
        EXPECT_EQ(Decode(20, c.body, &image), c.expect);
        EXPECT_FALSE(image.HasPixels());
    }
}

// ---- JPEG ------------------------------------------------------------------------------

std::vector<uint8_t> Uniform(int32_t w, int32_t h, std::vector<uint8_t> sample) {
    std::vector<uint8_t> out;
    // One sample has a byte per component, and samples follow each other without row padding.
    for (int32_t i = 0; i < w * h; i++) out.insert(out.end(), sample.begin(), sample.end());
    return out;
}

// Smooth enough that the coder keeps it close: a diagonal ramp per channel.
std::vector<uint8_t> Ramp(int32_t w, int32_t h) {
    std::vector<uint8_t> out;
    // Red runs from 0 to 255 across and green down, while blue stays 128. Both sides must be at
    // least 2, since w - 1 and h - 1 are divisors.
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            out.insert(out.end(), {uint8_t(x * 255 / (w - 1)), uint8_t(y * 255 / (h - 1)), uint8_t(128)});
    return out;
}

TEST(JpegBitmap, ColourSpacesGiveOpaquePixels) {
    struct Case {
        const char* name;
        int components;
        std::vector<uint8_t> sample;
        uint32_t expect;
        uint32_t tolerance;  // per channel: colour goes through the coder's YCbCr
    };
    // Full black gives 255 - 255 / 2 = 128 = 0x80 in each channel, and full cyan on top of it
    // takes red to 128 - 255, which becomes 0. The RGB case alone gets a tolerance.
    const std::vector<Case> cases = {
        {"grey 0x80", 1, {0x80}, 0xFF808080, 0},
        {"rgb", 3, {0xC0, 0x40, 0x20}, 0xFFC04020, 2},
        {"cmyk nothing", 4, {0, 0, 0, 0}, 0xFFFFFFFF, 0},
        {"cmyk full black", 4, {0, 0, 0, 255}, 0xFF808080, 0},
        // (255 - K / 2) - C below 0 clamps.
        {"cmyk below zero", 4, {255, 0, 0, 255}, 0xFF008080, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> jpeg = BitmapWriter::Jpeg(16, 8, c.components, Uniform(16, 8, c.sample), 100);
        PixelBuffer image;
        ASSERT_EQ(Decode(21, BitmapWriter::JpegBody(1, jpeg), &image), BitmapDecodeResult::kDecoded);
        EXPECT_EQ(image.format, PixelBuffer::kArgb32);
        EXPECT_EQ(image.width, 16);
        EXPECT_EQ(image.height, 8);
        EXPECT_EQ(image.hasAlpha, 0);
        for (int32_t y : {0, 7}) {
            for (int32_t x : {0, 9, 15}) {
                uint32_t got = ReadPixel(image, x, y);
                for (int shift : {0, 8, 16, 24}) {
                    int32_t d = int32_t(got >> shift & 0xFF) - int32_t(c.expect >> shift & 0xFF);
                    EXPECT_LE(uint32_t(d < 0 ? -d : d), c.tolerance) << x << "," << y << " " << std::hex << got;
                }
            }
        }
    }
}

TEST(JpegBitmap, SharedTablesDecodeLikeTheWholeFile) {
    std::vector<uint8_t> samples = Ramp(24, 16);
    std::vector<uint8_t> whole = BitmapWriter::Jpeg(24, 16, 3, samples, 80);
    BitmapWriter::SplitJpeg split = BitmapWriter::JpegSplit(24, 16, 3, samples, 80);
    PixelBuffer a, b, none;
    ASSERT_EQ(Decode(21, BitmapWriter::JpegBody(1, whole), &a), BitmapDecodeResult::kDecoded);
    // The same samples at the same quality, with the tables passed apart, must give identical
    // bytes rather than close ones.
    ASSERT_EQ(Decode(6, BitmapWriter::JpegBody(1, split.image), &b, &split.tables), BitmapDecodeResult::kDecoded);
    // The comparison below spans rowBytes * 16 bytes of both buffers, so their strides have to
    // agree first.
    ASSERT_EQ(a.rowBytes, b.rowBytes);
    EXPECT_EQ(std::memcmp(a.bits, b.bits, size_t(a.rowBytes) * 16), 0);
    // The image alone lacks its tables.
    EXPECT_NE(Decode(21, BitmapWriter::JpegBody(1, split.image), &none), BitmapDecodeResult::kDecoded);
    EXPECT_FALSE(none.HasPixels());
    // Tag 6 in a movie without shared tables stays empty.
    EXPECT_EQ(Decode(6, BitmapWriter::JpegBody(1, split.image), &none), BitmapDecodeResult::kNoPixels);
    EXPECT_FALSE(none.HasPixels());
    // Tables and image in one stream, as tag 21 may hold them.
    std::vector<uint8_t> both = split.tables;
    both.insert(both.end(), split.image.begin(), split.image.end());
    PixelBuffer c;
    ASSERT_EQ(Decode(21, BitmapWriter::JpegBody(1, both), &c), BitmapDecodeResult::kDecoded);
    EXPECT_EQ(std::memcmp(a.bits, c.bits, size_t(a.rowBytes) * 16), 0);
}

TEST(JpegBitmap, TablesOnlyStreamOpensAndGarbageDoesNot) {
    BitmapWriter::SplitJpeg split = BitmapWriter::JpegSplit(8, 8, 1, Uniform(8, 8, {9}));
    // A stream without an image is acceptable here, since the image comes from the tag that uses
    // the tables.
    EXPECT_TRUE(JpegTablesUsable(split.tables.data(), int32_t(split.tables.size())));
    const std::vector<uint8_t> junk = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(JpegTablesUsable(junk.data(), int32_t(junk.size())));
    EXPECT_FALSE(JpegTablesUsable(nullptr, 0));
}

TEST(JpegBitmap, CutInTheScanDataStillGivesTheWholeSize) {
    std::vector<uint8_t> jpeg = BitmapWriter::Jpeg(64, 64, 3, Ramp(64, 64), 90);
    // FF DA starts the scan. Compressed data writes a byte FF as FF 00, so it cannot look like
    // this marker; the loop keeps the last match.
    size_t scan = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); i++)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) scan = i;
    ASSERT_GT(scan, 0u);
    // Headers and tables stay whole and half of what follows the marker is kept, so the size is
    // known while part of the pixel data is missing.
    jpeg.resize(scan + (jpeg.size() - scan) / 2);
    PixelBuffer image;
    ASSERT_EQ(Decode(21, BitmapWriter::JpegBody(1, jpeg), &image), BitmapDecodeResult::kDecoded);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 64);
    EXPECT_EQ(ReadPixel(image, 0, 0) >> 24, 0xFFu);
}

TEST(JpegBitmap, BadHuffmanTableStopsTheMovieAndOtherDamageDoesNot) {
    std::vector<uint8_t> jpeg = BitmapWriter::Jpeg(8, 8, 3, Uniform(8, 8, {1, 2, 3}));
    size_t dht = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); i++) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4) {
            dht = i;
            break;
        }
    }
    ASSERT_NE(dht, 0u);
    std::vector<uint8_t> badTable = jpeg;
    // Two marker bytes, two of length and one of class and number come before the 16 counts of
    // codes per length. Sixteen counts of 255 make 4080 codes.
    for (size_t k = 0; k < 16; k++) badTable[dht + 5 + k] = 0xFF;  // counts far above 256 codes
    PixelBuffer image;
    int rooms = 0;
    // Sets just makeRoom and the context, so the counter tells how often the decoder asked for
    // memory to be freed.
    BitmapDecodeRoom room{[](void* n) { ++*static_cast<int*>(n); }, &rooms};
    std::vector<uint8_t> body = BitmapWriter::JpegBody(1, badTable);
    // A bad table ends in kAbort without a request for room, so the count is still 0 afterwards.
    EXPECT_EQ(DecodeBitmapTag(21, body.data() + 2, int32_t(body.size()) - 2, nullptr, 0, &image, room),
              BitmapDecodeResult::kAbort);
    EXPECT_EQ(rooms, 0);
    EXPECT_FALSE(image.HasPixels());
    // Not a JPEG at all: room is made once, then it stays empty.
    std::vector<uint8_t> junk = BitmapWriter::JpegBody(1, {0x12, 0x34, 0x56, 0x78, 0x9A});
    EXPECT_EQ(DecodeBitmapTag(21, junk.data() + 2, int32_t(junk.size()) - 2, nullptr, 0, &image, room),
              BitmapDecodeResult::kNoPixels);
    EXPECT_EQ(rooms, 1);
    EXPECT_FALSE(image.HasPixels());
}

TEST(JpegBitmap, OtherImageFormatsAreNotReadAsJpeg) {
    // The signatures of PNG and of GIF 89a and 87a, each with a few bytes after it. Unlike the
    // junk in the test before, they are recognised by these first bytes, so the count of room
    // requests stays 0.
    const std::vector<std::vector<uint8_t>> heads = {
        {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13},
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0},
        {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0},
    };
    for (const auto& h : heads) {
        PixelBuffer image;
        int rooms = 0;
        BitmapDecodeRoom room{[](void* n) { ++*static_cast<int*>(n); }, &rooms};
        std::vector<uint8_t> body = BitmapWriter::JpegBody(1, h);
        EXPECT_EQ(DecodeBitmapTag(21, body.data() + 2, int32_t(body.size()) - 2, nullptr, 0, &image, room),
                  BitmapDecodeResult::kNoPixels);
        EXPECT_EQ(rooms, 0);  // never handed to the JPEG library
    }
}

TEST(JpegBitmap, AlphaPlaneLowersChannelsAndSetsAlpha) {
    // White 4 x 2; alpha bytes per pixel.
    std::vector<uint8_t> jpeg = BitmapWriter::Jpeg(4, 2, 3, Uniform(4, 2, {255, 255, 255}), 100);
    const std::vector<uint8_t> alpha = {0, 0x80, 0xFF, 0x40, 0x10, 0x20, 0x30, 0xFF};
    PixelBuffer image;
    ASSERT_EQ(Decode(35, BitmapWriter::JpegWithAlphaBody(1, jpeg, alpha), &image), BitmapDecodeResult::kDecoded);
    EXPECT_EQ(image.hasAlpha, 1);
    // On white, a channel lowered by alpha equals alpha, so 0x40 gives 0x40404040. The plane has
    // one byte per pixel, row after row: i = 5 is (1, 1).
    for (int32_t i = 0; i < 8; i++) {
        uint32_t a = alpha[size_t(i)];
        EXPECT_EQ(ReadPixel(image, i % 4, i / 4), a << 24 | a << 16 | a << 8 | a) << i;
    }
    // A short alpha plane leaves the rest of the pixels as decoded.
    PixelBuffer shortPlane;
    // Two bytes for eight pixels: pixel 1 is lowered, pixel 2 is still opaque white.
    ASSERT_EQ(Decode(35, BitmapWriter::JpegWithAlphaBody(1, jpeg, {0x20, 0x20}), &shortPlane),
              BitmapDecodeResult::kDecoded);
    EXPECT_EQ(ReadPixel(shortPlane, 1, 0), 0x20202020u);
    EXPECT_EQ(ReadPixel(shortPlane, 2, 0), 0xFFFFFFFFu);
}

TEST(JpegBitmap, AlphaOffsetBeyondTheTagIsClampedToIt) {
    std::vector<uint8_t> jpeg = BitmapWriter::Jpeg(4, 4, 1, Uniform(4, 4, {0x50}), 100);
    std::vector<uint8_t> body = BitmapWriter::JpegWithAlphaBody(1, jpeg, {});
    // Two bytes of id, four of offset, then the JPEG; the cut removes what the writer put after
    // it.
    body.resize(2 + 4 + jpeg.size());  // no alpha stream at all
    // The offset is little-endian and becomes 0x7FFFFFFF, the largest positive value of 32 signed
    // bits.
    body[2] = body[3] = body[4] = 0xFF;
    body[5] = 0x7F;  // offset far past the end
    // The body is copied to a buffer of its exact size, so any read past it is caught.
    std::vector<uint8_t> exact(body.begin() + 2, body.end());
    PixelBuffer image;
    EXPECT_EQ(DecodeBitmapTag(35, exact.data(), int32_t(exact.size()), nullptr, 0, &image, BitmapDecodeRoom()),
              BitmapDecodeResult::kDecoded);
    // With the offset clamped, the whole rest is read as JPEG and the alpha plane is empty, so the
    // pixels keep alpha 0xFF.
    EXPECT_EQ(ReadPixel(image, 2, 2), 0xFF505050u);
}

// ---- Sizes and room ----------------------------------------------------------------------

// A 16 x 16 image whose frame header claims another size; the library keeps every
// coefficient of a progressive image, sized from the header.
std::vector<uint8_t> ClaimingSize(int components, int32_t width, int32_t height, bool progressive = true) {
    const std::vector<uint8_t> samples = Uniform(16, 16, std::vector<uint8_t>(size_t(components), 0x60));
    // The header is changed after coding, so the data stays as small as for 16 x 16 whatever size
    // is claimed.
    return BitmapWriter::WithJpegSize(progressive ? BitmapWriter::ProgressiveJpeg(16, 16, components, samples)
                                                  : BitmapWriter::Jpeg(16, 16, components, samples),
                                      width, height);
}

// A room that records what it is asked for and grants up to a number of bytes.
struct RecordingRoom {
    // The largest request still granted; the default refuses none.
    uint64_t grants = UINT64_MAX;
    std::vector<uint64_t> asked;
    int freed = 0;
    // The callbacks get this object as their context, so it has to stay in place until the decode
    // is over.
    BitmapDecodeRoom Room() {
        BitmapDecodeRoom room;
        room.makeRoom = [](void* self) { static_cast<RecordingRoom*>(self)->freed++; };
        room.makeRoomFor = [](void* self, uint64_t bytes) {
            auto* r = static_cast<RecordingRoom*>(self);
            r->asked.push_back(bytes);
            return bytes <= r->grants;
        };
        room.context = this;
        return room;
    }
};

TEST(JpegBitmap, ClaimedSizesBeyondTheLimitsAreRefusedBeforeTheLibraryAllocates) {
    struct Case {
        const char* name;
        int components;
        int32_t width, height;
        bool progressive;
    };
    // At 4 bytes a pixel, 16384 * 16384 is 1 G. Coefficients take 2 bytes per component: 6000 *
    // 6000 * 4 * 2 = 288 M.
    const Case cases[] = {
        // 1 G of pixels; the library would take 1.5 G of coefficients first.
        {"16384 x 16384 progressive, beyond the pixel cap", 3, 16384, 16384, true},
        // The library needs little for it, the pixels are still too many.
        {"16384 x 16384 sequential, beyond the pixel cap", 3, 16384, 16384, false},
        // 144 M of pixels fit the cap; 288 M of coefficients do not fit the library's limit.
        {"6000 x 6000 CMYK progressive, beyond the library's memory", 4, 6000, 6000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> jpeg = ClaimingSize(c.components, c.width, c.height, c.progressive);
        EXPECT_LT(jpeg.size(), 1000u);
        std::vector<uint8_t> body = BitmapWriter::JpegBody(1, jpeg);
        PixelBuffer image;
        RecordingRoom room;
        AllocationWatch watch;
        EXPECT_EQ(Decode(21, body, &image, nullptr, room.Room()), BitmapDecodeResult::kTooLarge);
        EXPECT_EQ(room.freed, 0);  // a size is no shortage: nothing else is freed for it
        EXPECT_FALSE(image.HasPixels());
        if (AllocationWatch::Available()) {
            // 1 MiB is far below what the pixels or the coefficients would need, so neither was
            // reserved before the refusal.
            EXPECT_LT(watch.Largest(), size_t(1) << 20);
        }
    }
}

TEST(JpegBitmap, ProgressiveImagesInsideTheLimitsDecode) {
    const std::vector<uint8_t> samples = Ramp(40, 24);
    PixelBuffer image;
    ASSERT_EQ(Decode(21, BitmapWriter::JpegBody(1, BitmapWriter::ProgressiveJpeg(40, 24, 3, samples, 95)), &image),
              BitmapDecodeResult::kDecoded);
    for (int32_t y = 0; y < 24; y += 5) {
        for (int32_t x = 0; x < 40; x += 7) {
            const uint32_t got = ReadPixel(image, x, y);
            const uint8_t* want = &samples[size_t(y * 40 + x) * 3];
            // k = 0, 1, 2 picks red, green, blue by shifts of 16, 8 and 0. The coder loses detail
            // even at quality 95, hence a margin of 6.
            for (int k = 0; k < 3; k++) EXPECT_NEAR(int(got >> (16 - 8 * k) & 0xFF), int(want[k]), 6) << x << "," << y;
        }
    }
    // A size claimed within the limits is decoded at that size, as far as the data goes.
    PixelBuffer claimed;
    // The data covers 16 x 16 of the claimed area; running out of it is no failure, as with the
    // cut scan above.
    ASSERT_EQ(Decode(21, BitmapWriter::JpegBody(1, ClaimingSize(3, 1024, 768)), &claimed),
              BitmapDecodeResult::kDecoded);
    EXPECT_EQ(claimed.width, 1024);
    EXPECT_EQ(claimed.height, 768);
}

// The room is asked for the pixel bytes before any are made; a refusal leaves the
// bitmap undecoded as too large, without freeing others for a retry.
TEST(BitmapRoom, AskedForThePixelsFirstAndARefusalLeavesThemUnmade) {
    struct Case {
        const char* name;
        int code;
        std::vector<uint8_t> body;
        uint64_t bytes;
    };
    // The expected bytes are stride times height: 30 one-byte pixels are padded to 32 a row, 3
    // pixels of 4 bytes make 12, and a grey JPEG still becomes 4 bytes a pixel, 512 in total.
    const std::vector<Case> cases = {
        {"lossless 8-bit", 20, BitmapWriter::LosslessOneColour(20, 1, 3, 30, 7, 0xFF336699), 32 * 7},
        {"lossless 32-bit", 36, BitmapWriter::Lossless(36, 1, 5, 3, 2, {}, std::vector<uint32_t>(6, 0xFF000000)), 24},
        {"jpeg", 21, BitmapWriter::JpegBody(1, BitmapWriter::Jpeg(16, 8, 1, Uniform(16, 8, {9}))), 16 * 8 * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRoom granting;
        PixelBuffer made;
        EXPECT_EQ(Decode(c.code, c.body, &made, nullptr, granting.Room()), BitmapDecodeResult::kDecoded);
        // One entry: the whole image is asked for once, by its exact size.
        EXPECT_EQ(granting.asked, std::vector<uint64_t>{c.bytes});
        RecordingRoom refusing;
        // One byte less than needed, the closest limit that still refuses.
        refusing.grants = c.bytes - 1;
        PixelBuffer refused;
        EXPECT_EQ(Decode(c.code, c.body, &refused, nullptr, refusing.Room()), BitmapDecodeResult::kTooLarge);
        EXPECT_EQ(refusing.asked, std::vector<uint64_t>{c.bytes});
        EXPECT_EQ(refusing.freed, 0);
        EXPECT_FALSE(refused.HasPixels());
    }
}

TEST(JpegScanline, CmykAndGreyConversion) {
    const uint8_t grey[] = {0x80, 0};
    uint32_t out[2];
    JpegScanlineToPixels(grey, 1, JCS_GRAYSCALE, 2, out);
    EXPECT_EQ(out[0], 0xFF808080u);
    EXPECT_EQ(out[1], 0xFF000000u);
    // K = 100 gives 255 - 50 = 205, from which each ink is taken: 195, 185, 175.
    const uint8_t cmyk[] = {10, 20, 30, 100};
    JpegScanlineToPixels(cmyk, 4, JCS_CMYK, 1, out);
    EXPECT_EQ(out[0], 0xFF000000u | uint32_t(205 - 10) << 16 | uint32_t(205 - 20) << 8 | uint32_t(205 - 30));
}

}  // namespace
