/*
 * Feeds small PNG and GIF files to the bitmap tag decoder in place of JPEG data and checks what
 * comes out. The files are built in memory by the reference writers, wrapped in a tag body by
 * BitmapWriter and passed through DecodeTag. The tests cover the choice of format by signature,
 * the premultiplied pixels and alpha flag, the size check before decoding, and the different
 * outcomes of damaged PNG and GIF data.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "render/BitmapDecoder.h"
#include "render/ImageFile.h"
#include "render/ImageOracle.h"
#include "render/PixelBuffer.h"
#include "support/BitmapWriter.h"

namespace {

using qvx::test::GifFrame;
using qvx::test::GifImage;
using qvx::test::PngImage;

// A 3 x 2 RGBA PNG: opaque, half and fully transparent pixels.
std::vector<uint8_t> SmallPng() {
    PngImage image;
    image.width = 3;
    image.height = 2;
    image.rows = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255, 200, 200, 200, 64, 1, 2, 3, 255};
    return qvx::test::WritePngReference(image);
}
// Colours are premultiplied: green 255 at alpha 128 becomes 0x7F, as 255 x 128 / 256 = 127.5 cut
// down, and the fully transparent blue loses its colour.
const std::vector<uint32_t> kSmallPngPixels = {0xFFFF0000, 0x80007F00, 0, 0xFF0A141E, 0x40323232, 0xFF010203};

std::vector<uint8_t> SmallGif(int transparent) {
    GifImage image;
    image.screenWidth = 3;
    image.screenHeight = 2;
    image.globalColours = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    GifFrame frame;
    frame.width = 3;
    frame.height = 2;
    frame.transparent = transparent;
    frame.indices = {0, 1, 2, 3, 2, 1};
    image.frames.push_back(frame);
    return qvx::test::WriteGifReference(image);
}

BitmapDecodeResult DecodeTag(int code, const std::vector<uint8_t>& body, PixelBuffer* out,
                             const BitmapDecodeRoom& room = BitmapDecodeRoom()) {
    // Decoding starts at the third byte of the body, so a body needs at least two bytes or the
    // length goes negative.
    return DecodeBitmapTag(code, body.data() + 2, int32_t(body.size()) - 2, nullptr, 0, out, room);
}

TEST(ImageFile, SignaturesPickTheDecoder) {
    const std::vector<uint8_t> png = SmallPng(), gif = SmallGif(-1);
    EXPECT_EQ(SniffImageFile(png.data(), int32_t(png.size())), ImageFileKind::kPng);
    EXPECT_EQ(SniffImageFile(gif.data(), int32_t(gif.size())), ImageFileKind::kGif);
    // A PNG signature has eight bytes, so seven are not enough to accept it.
    EXPECT_EQ(SniffImageFile(png.data(), 7), ImageFileKind::kOther);
    const uint8_t gif88[] = {'G', 'I', 'F', '8', '8', 'a'};
    EXPECT_EQ(SniffImageFile(gif88, 6), ImageFileKind::kOther);
    EXPECT_EQ(SniffImageFile(nullptr, 0), ImageFileKind::kOther);
}

TEST(ImageFile, PngAndGifInsideJpegTagsDecode) {
    struct Case {
        const char* name;
        int tag;
        std::vector<uint8_t> body;
        std::vector<uint32_t> pixels;
        int32_t hasAlpha;
    };
    const std::vector<uint32_t> gifPixels = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC, 0xFF778899, 0xFF445566};
    std::vector<uint32_t> gifTransparent = gifPixels;
    // Index 2 is the transparent one and appears at pixels 2 and 4.
    gifTransparent[2] = gifTransparent[4] = 0;
    // The alpha planes are six zeros, one per pixel; applied by mistake they would clear the
    // picture and fail the comparison.
    const Case cases[] = {
        {"png in 21", kTagJpeg, BitmapWriter::JpegBody(1, SmallPng()), kSmallPngPixels, 1},
        // The alpha plane belongs to JPEG data only.
        {"png in 35", kTagJpegWithAlpha, BitmapWriter::JpegWithAlphaBody(1, SmallPng(), {0, 0, 0, 0, 0, 0}),
         kSmallPngPixels, 1},
        {"gif in 21", kTagJpeg, BitmapWriter::JpegBody(1, SmallGif(-1)), gifPixels, 0},
        {"gif with transparency in 35", kTagJpegWithAlpha,
         BitmapWriter::JpegWithAlphaBody(1, SmallGif(2), {0, 0, 0, 0, 0, 0}), gifTransparent, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBuffer image;
        ASSERT_EQ(DecodeTag(c.tag, c.body, &image), BitmapDecodeResult::kDecoded);
        EXPECT_EQ(image.format, PixelBuffer::kArgb32);
        EXPECT_EQ(qvx::test::BufferPixels(image), c.pixels);
        EXPECT_EQ(image.hasAlpha, c.hasAlpha);
    }
}

TEST(ImageFile, RoomIsAskedFirstAndFailuresFollowEachFormat) {
    int asked = 0;
    BitmapDecodeRoom refuse;
    refuse.context = &asked;
    // Refuses the 24 bytes of a 3 x 2 picture at four bytes a pixel and grants other sizes, so a
    // kTooLarge result also shows which size was asked for. The lambda captures nothing; the count
    // goes through the context.
    refuse.makeRoomFor = [](void* n, uint64_t bytes) {
        ++*static_cast<int*>(n);
        return bytes != 3 * 2 * 4;
    };
    for (const std::vector<uint8_t>& file : {SmallPng(), SmallGif(-1)}) {
        PixelBuffer image;
        EXPECT_EQ(DecodeTag(kTagJpeg, BitmapWriter::JpegBody(1, file), &image, refuse), BitmapDecodeResult::kTooLarge);
        EXPECT_FALSE(image.HasPixels());
    }
    EXPECT_EQ(asked, 2);

    // A PNG whose image data is damaged keeps nothing.
    std::vector<uint8_t> png = SmallPng();
    // 33 bytes are the 8-byte signature and the 25-byte IHDR chunk.
    std::vector<uint8_t> broken(png.begin(), png.begin() + 33);
    const uint8_t badData[] = {0, 0, 0, 4, 'I', 'D', 'A', 'T', 0xFF, 0xFF, 0xFF, 0xFF};
    broken.insert(broken.end(), badData, badData + sizeof(badData));
    // The checksum covers the chunk type and data but not the length. It is correct here, so what
    // fails is the compressed data itself.
    const uint32_t sum = uint32_t(crc32(0, badData + 4, 8));
    for (int shift = 24; shift >= 0; shift -= 8) broken.push_back(uint8_t(sum >> shift));
    PixelBuffer none;
    EXPECT_EQ(DecodeTag(kTagJpeg, BitmapWriter::JpegBody(1, broken), &none), BitmapDecodeResult::kNoPixels);
    EXPECT_FALSE(none.HasPixels());

    // A GIF cut inside its codes keeps the screen it decoded so far.
    std::vector<uint8_t> gif = SmallGif(-1);
    // Drops the trailer, the block terminator and the last byte of compressed codes.
    gif.resize(gif.size() - 3);
    PixelBuffer partial;
    EXPECT_EQ(DecodeTag(kTagJpeg, BitmapWriter::JpegBody(1, gif), &partial), BitmapDecodeResult::kDecoded);
    EXPECT_EQ(partial.width, 3);
}

}  // namespace
