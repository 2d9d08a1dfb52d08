/*
 * Tests the PNG decoder in two ways. Generated images are encoded by the reference writer, and the
 * same bytes go through ReadPngReference and DecodeOurs; ToStage turns the plain reference samples
 * into the premultiplied pixels expected from the decoder, and the two are compared pixel by
 * pixel. Files put together from Header, Deflated and File cover bad headers, chunk rules and
 * broken data, while the truncation and checksum tests damage a file from the writer. DecodeOurs
 * calls Decode only after ReadHeader has succeeded.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/ImageOracle.h"
#include "render/PixelBuffer.h"
#include "render/PngDecoder.h"
#include "support/ImageFileWriter.h"

namespace {

using qvx::test::PngImage;

// The flags and the pixels are kept apart because one does not imply the other: a file with a good
// header and no image data decodes successfully and still has no pixels.
struct Decoded {
    bool header = false;
    bool decoded = false;
    int32_t width = 0, height = 0;
    int32_t hasAlpha = 0;
    std::vector<uint32_t> pixels;  // empty without pixels
};

Decoded DecodeOurs(const std::vector<uint8_t>& file) {
    Decoded d;
    PixelBuffer buffer;
    PngDecoder decoder(file.data(), uint32_t(file.size()), &buffer);
    d.header = decoder.ReadHeader();
    if (!d.header) return d;
    d.decoded = decoder.Decode();
    // The test is on the bits, not on the result of Decode, so pixels left by a failed decode
    // would be reported too. Width and height stay 0 when there are none.
    if (!buffer.bits) return d;
    EXPECT_EQ(buffer.format, PixelBuffer::kArgb32);
    d.width = buffer.width;
    d.height = buffer.height;
    d.hasAlpha = buffer.hasAlpha;
    d.pixels = qvx::test::BufferPixels(buffer);
    return d;
}

// The 8-bit value a grey sample of `depth` bits stands for.
uint32_t GreyOf(uint32_t sample, int depth) {
    // Sixteen-bit samples keep their high byte; smaller ones are stretched to the full range, so a
    // 2-bit 2 becomes 2 x 255 / 3 = 170. The divisors 1, 3, 15 and 255 divide 255 exactly, so
    // nothing is rounded.
    if (depth == 16) return sample >> 8;
    return sample * 255 / ((1u << depth) - 1);
}

// What the reference's plain samples become on the stage: the colour key (compared on
// 8-bit values), the gamma chunk's table, then premultiplication with a shift by 8.
std::vector<uint32_t> ToStage(const PngImage& image, const std::vector<uint32_t>& reference) {
    uint32_t key = 0;
    if (image.hasKey && image.colourType == 0) key = GreyOf(image.keyRed, image.bitDepth) * 0x010101u;
    if (image.hasKey && image.colourType == 2) {
        // For 16-bit images only the high byte of the key takes part, so samples that differ from
        // it in the low byte still match.
        auto lane = [&](uint16_t v) { return image.bitDepth == 16 ? uint32_t(v >> 8) : uint32_t(v & 0xFF); };
        key = lane(image.keyRed) << 16 | lane(image.keyGreen) << 8 | lane(image.keyBlue);
    }
    uint8_t table[256];
    for (int i = 0; i < 256; i++) {
        // A gamma field of 45455 gives an exponent of about 1. The base is i / 256, not i / 255,
        // so white does not map to itself: 255 x 255 / 256 = 254.004, cut to 254.
        const double e = image.gamma ? 1.0 / (double(image.gamma) * 0.00001 * 2.2) : 1.0;
        table[i] = uint8_t(int(std::trunc(255.0 * std::pow(i / 256.0, e))));
    }
    std::vector<uint32_t> out;
    for (uint32_t p : reference) {
        // The key is compared before the gamma table is applied, since it is given in the file's
        // own sample values. Alpha is masked off.
        if (image.hasKey && (p & 0xFFFFFF) == key) {
            out.push_back(0);
            continue;
        }
        uint32_t channel[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
        const uint32_t a = p >> 24;
        for (uint32_t& c : channel) {
            // Gamma comes before the multiplication by alpha, as the table applies to plain
            // values. Opaque pixels skip the multiplication, because 255 x 255 / 256 would turn
            // 255 into 254.
            if (image.gamma && table[255]) c = table[c];
            if (a != 255) c = c * a / 256;
        }
        out.push_back(a == 0 ? 0 : a << 24 | channel[0] << 16 | channel[1] << 8 | channel[2]);
    }
    return out;
}

// A failed ASSERT leaves only this helper, so the caller goes on with its next case, and the trace
// label tells which one failed. The size checks must stay ahead of the loop: a result without
// pixels has width 0 and stops there, before ours.pixels is indexed.
void ExpectMatchesReference(const PngImage& image, const std::string& label) {
    SCOPED_TRACE(label);
    const std::vector<uint8_t> file = qvx::test::WritePngReference(image);
    ASSERT_FALSE(file.empty());
    int32_t w = 0, h = 0;
    std::vector<uint32_t> reference;
    ASSERT_TRUE(qvx::test::ReadPngReference(file, &w, &h, &reference));
    const Decoded ours = DecodeOurs(file);
    ASSERT_TRUE(ours.header);
    ASSERT_TRUE(ours.decoded);
    ASSERT_EQ(ours.width, w);
    ASSERT_EQ(ours.height, h);
    const std::vector<uint32_t> expect = ToStage(image, reference);
    for (size_t i = 0; i < expect.size(); i++) {
        ASSERT_EQ(ours.pixels[i], expect[i]) << "pixel " << i % size_t(w) << "," << i / size_t(w);
    }
}

PngImage Make(int type, int depth, int32_t w, int32_t h, uint32_t seed) {
    PngImage image;
    image.colourType = type;
    image.bitDepth = depth;
    image.width = w;
    image.height = h;
    if (type == 3) {
        const int count = std::min(1 << depth, 200);  // not every index has an entry
        for (int i = 0; i < count * 3; i++) image.palette.push_back(uint8_t(i * 37 + seed));
    }
    image.FillRandom(seed);
    return image;
}

struct TypeDepth {
    int type, depth;
};
// The fifteen pairs of colour type and bit depth that PNG allows: 0 is grey, 2 RGB, 3 palette, 4
// grey with alpha and 6 RGB with alpha.
const TypeDepth kEveryForm[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
const int kFilters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH, -1};
struct Size {
    int32_t w, h;
};
// One pixel; sizes that leave Adam7 passes empty; odd widths that pad the last byte.
const Size kSizes[] = {{1, 1}, {3, 2}, {13, 9}, {37, 21}};

TEST(PngDecoder, EveryFormFilterAndInterlaceMatchesTheReference) {
    uint32_t seed = 1;
    for (const TypeDepth& form : kEveryForm)
        for (bool interlaced : {false, true})
            for (int filters : kFilters)
                for (const Size& size : kSizes) {
                    PngImage image = Make(form.type, form.depth, size.w, size.h, seed++);
                    image.interlaced = interlaced;
                    image.filters = filters;
                    ExpectMatchesReference(image, "type " + std::to_string(form.type) + " depth " +
                                                      std::to_string(form.depth) + " interlaced " +
                                                      std::to_string(interlaced) + " filters " +
                                                      std::to_string(filters) + " size " + std::to_string(size.w) +
                                                      "x" + std::to_string(size.h));
                }
}

TEST(PngDecoder, TransparencyAndGammaMatchTheReference) {
    struct Case {
        const char* name;
        int type, depth;
        bool key;
        bool paletteAlpha;
        uint32_t gamma;
    };
    // The gamma values go both ways: 100000 gives the exponent 1 / 2.2 = 0.45, which brightens,
    // 22000 gives about 2.07, which darkens, and 45455 is close to 1.
    const Case cases[] = {
        {"grey 1 key", 0, 1, true, false, 0},        {"grey 2 key", 0, 2, true, false, 0},
        {"grey 4 key", 0, 4, true, false, 0},        {"grey 8 key", 0, 8, true, false, 0},
        {"grey 16 key", 0, 16, true, false, 0},      {"rgb 8 key", 2, 8, true, false, 0},
        {"rgb 16 key", 2, 16, true, false, 0},       {"palette 2 alpha", 3, 2, false, true, 0},
        {"palette 8 alpha", 3, 8, false, true, 0},   {"rgba gamma 1.0", 6, 8, false, false, 45455},
        {"rgb gamma 2.2", 2, 8, false, false, 100000}, {"grey gamma low", 0, 4, false, false, 22000},
        {"palette gamma", 3, 8, false, true, 45455}, {"rgb key and gamma", 2, 8, true, false, 70000},
    };
    uint32_t seed = 500;
    for (const Case& c : cases) {
        for (bool interlaced : {false, true}) {
            PngImage image = Make(c.type, c.depth, 19, 11, seed++);
            image.interlaced = interlaced;
            image.gamma = c.gamma;
            if (c.paletteAlpha) {
                // At most the first 100 entries get an alpha value, so a 200-entry palette also
                // has entries without one. The values start 0, 23, 46 and wrap at 256.
                for (size_t i = 0; i < image.palette.size() / 3 && i < 100; i++)
                    image.paletteAlpha.push_back(uint8_t(i * 23));
            }
            if (c.key) {
                // The first pixel's samples, so that the key occurs.
                const uint8_t* s = image.rows.data();
                // Samples are packed from the high bits down, so the first one of a 2-bit image is
                // s[0] >> 6. Sixteen-bit samples are stored high byte first.
                if (c.type == 0 && c.depth < 8) image.keyRed = uint16_t(s[0] >> (8 - c.depth));
                else if (c.type == 0 && c.depth == 8) image.keyRed = s[0];
                else if (c.type == 0) image.keyRed = uint16_t(s[0] << 8 | s[1]);
                else if (c.depth == 8) image.keyRed = s[0], image.keyGreen = s[1], image.keyBlue = s[2];
                else
                    image.keyRed = uint16_t(s[0] << 8 | s[1]), image.keyGreen = uint16_t(s[2] << 8 | s[3]),
                    image.keyBlue = uint16_t(s[4] << 8 | s[5]);
                image.hasKey = true;
            }
            ExpectMatchesReference(image, std::string(c.name) + (interlaced ? " interlaced" : ""));
        }
    }
}

// ---- Hand-made files ------------------------------------------------------------------

void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

// Builds the 13-byte IHDR body. The two fixed zeros are the compression and filter methods; cases
// that need other values there spell out the bytes.
std::vector<uint8_t> Header(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace = 0) {
    std::vector<uint8_t> b;
    Put32(&b, w);
    Put32(&b, h);
    b.insert(b.end(), {depth, type, 0, 0, interlace});
    return b;
}

// compressBound gives the worst-case size for the allocation, compress puts the real size into n,
// and the vector is cut to that. For image data, raw has to include the filter byte in front of
// each row.
std::vector<uint8_t> Deflated(const std::vector<uint8_t>& raw) {
    uLongf n = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(n);
    compress(out.data(), &n, raw.data(), uLong(raw.size()));
    out.resize(n);
    return out;
}

struct Chunk {
    const char* type;
    std::vector<uint8_t> body;
};

// Writes the PNG signature and then the chunks in the order given. No chunk is added or reordered,
// so a test can leave out IEND or put something before IHDR.
std::vector<uint8_t> File(const std::vector<Chunk>& chunks) {
    std::vector<uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};
    for (const Chunk& c : chunks) ImageFileWriter::PngChunk(&out, c.type, c.body);
    return out;
}

// Filtered rows of a 2 x 1 RGB image: red, white.
const std::vector<uint8_t> kRedWhite = {0, 255, 0, 0, 255, 255, 255};

TEST(PngDecoder, HeaderLimitsAndForms) {
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        bool accepted;
    };
    // Width 2879 is the last one accepted, and 2880 fails in either direction. The depth cases
    // step outside the pairs of kEveryForm: RGB has no 4, palette no 16, grey no 3.
    const Case cases[] = {
        {"widest", Header(2879, 1, 8, 2), true},
        {"too wide", Header(2880, 1, 8, 2), false},
        {"too tall", Header(1, 2880, 8, 2), false},
        {"zero width", Header(0, 1, 8, 2), false},
        {"huge", Header(0xFFFFFFFF, 0xFFFFFFFF, 8, 6), false},
        {"rgb depth 4", Header(1, 1, 4, 2), false},
        {"palette depth 16", Header(1, 1, 16, 3), false},
        {"grey depth 3", Header(1, 1, 3, 0), false},
        {"type 5", Header(1, 1, 8, 5), false},
        {"interlace 2", Header(1, 1, 8, 2, 2), false},
        {"filter method 1", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 1, 0}, false},
        {"compression 1", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 1, 0, 0}, false},
        {"length 14", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = File({{"IHDR", c.header}, {"IEND", {}}});
        PixelBuffer buffer;
        PngDecoder decoder(file.data(), uint32_t(file.size()), &buffer);
        EXPECT_EQ(decoder.ReadHeader(), c.accepted);
    }
    std::vector<uint8_t> wrongSignature = File({{"IHDR", Header(1, 1, 8, 2)}, {"IEND", {}}});
    wrongSignature[1] = 'Q';
    EXPECT_FALSE(DecodeOurs(wrongSignature).header);
    std::vector<uint8_t> badHeaderSum = File({{"IHDR", Header(1, 1, 8, 2)}, {"IEND", {}}});
    // Offset 29, which is 8 for the signature, 8 for length and type and 13 for the data, is the
    // first checksum byte. The header fields stay valid and only the checksum disagrees.
    badHeaderSum[8 + 8 + 13] ^= 1;
    EXPECT_FALSE(DecodeOurs(badHeaderSum).header);
    EXPECT_FALSE(DecodeOurs(File({{"gAMA", {0, 0, 0, 1}}, {"IHDR", Header(1, 1, 8, 2)}})).header);
}

TEST(PngDecoder, ChunkRules) {
    const Chunk ihdr{"IHDR", Header(2, 1, 8, 2)};
    const Chunk idat{"IDAT", Deflated(kRedWhite)};
    const Chunk iend{"IEND", {}};
    struct Case {
        const char* name;
        std::vector<Chunk> chunks;
        bool decoded;
        std::vector<uint32_t> pixels;  // empty: no pixels
    };
    const std::vector<uint32_t> redWhite = {0xFFFF0000, 0xFFFFFFFF};
    // Some values worked out: gAMA 0xB18F is 45455, whose table turns 255 into 254, hence 0xFE.
    // The byte 0xA0 starts with the 1-bit samples 1, 0, 1, and key 1 makes the outer two
    // transparent. Key 0x8001 and sample 0x80FF share the high byte 0x80, so they match. Palette
    // alpha 128 gives 200 x 128 / 256 = 100, or 0x64.
    const Case cases[] = {
        {"plain", {ihdr, idat, iend}, true, redWhite},
        {"unknown chunk first", {ihdr, {"teXt", {'a', 0, 'b'}}, idat, iend}, true, redWhite},
        {"no image data", {ihdr, iend}, true, {}},
        {"empty data chunks", {ihdr, {"IDAT", {}}, idat, {"IDAT", {}}, iend}, true, redWhite},
        {"gamma 1.0 lowers white", {ihdr, {"gAMA", {0, 0, 0xB1, 0x8F}}, idat, iend}, true, {0xFFFE0000, 0xFFFEFEFE}},
        {"gamma length 3", {ihdr, {"gAMA", {0, 0xB1, 0x8F}}, idat, iend}, false, {}},
        {"rgb key", {ihdr, {"tRNS", {0, 255, 0, 255, 0, 255}}, idat, iend}, true, {0xFFFF0000, 0}},
        {"rgb key length 4", {ihdr, {"tRNS", {0, 255, 0, 255}}, idat, iend}, false, {}},
        {"palette length 4", {{"IHDR", Header(2, 1, 8, 3)}, {"PLTE", {1, 2, 3, 4}}, idat, iend}, false, {}},
        {"palette image without palette", {{"IHDR", Header(2, 1, 8, 3)}, {"IDAT", Deflated({0, 0, 1})}, iend},
         false, {}},
        {"palette entries past the count are zero",
         {{"IHDR", Header(2, 1, 8, 3)}, {"PLTE", {9, 8, 7}}, {"IDAT", Deflated({0, 0, 1})}, iend}, true,
         {0xFF090807, 0}},
        {"palette alpha",
         {{"IHDR", Header(2, 1, 8, 3)},
          {"PLTE", {200, 100, 50, 9, 8, 7}},
          {"tRNS", {128}},
          {"IDAT", Deflated({0, 0, 1})},
          iend},
         true,
         {0x80643219, 0xFF090807}},
        {"palette alpha too long",
         {{"IHDR", Header(2, 1, 8, 3)}, {"PLTE", {9, 8, 7}}, {"tRNS", std::vector<uint8_t>(257, 1)}, iend}, false, {}},
        {"grey 1-bit key makes white transparent",
         {{"IHDR", Header(3, 1, 1, 0)}, {"tRNS", {0, 1}}, {"IDAT", Deflated({0, 0xA0})}, iend}, true,
         {0, 0xFF000000, 0}},
        {"grey 16 key on the high byte",
         {{"IHDR", Header(2, 1, 16, 0)}, {"tRNS", {0x80, 0x01}}, {"IDAT", Deflated({0, 0x80, 0xFF, 0x7F, 0xFF})}, iend},
         true, {0, 0xFF7F7F7F}},
        {"rgb 16 key on the high bytes",
         {{"IHDR", Header(1, 1, 16, 2)},
          {"tRNS", {1, 0, 2, 0, 3, 0}},
          {"IDAT", Deflated({0, 1, 9, 2, 9, 3, 9})},
          iend},
         true,
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = DecodeOurs(File(c.chunks));
        ASSERT_TRUE(d.header);
        EXPECT_EQ(d.decoded, c.decoded);
        EXPECT_EQ(d.pixels, c.pixels);
    }
}

TEST(PngDecoder, GammaTableFollowsTheChunk) {
    // A grey ramp: every input value through the table.
    std::vector<uint8_t> raw = {0};
    for (int i = 0; i < 256; i++) raw.push_back(uint8_t(i));
    // With 1 the exponent is about 45455, and with 0 the division gives infinity: both make
    // table[255] zero, so the ramp comes back unchanged. 0xFFFFFFFF gives an exponent near zero,
    // which takes every input above 0 to 254.
    for (uint32_t g : {45455u, 100000u, 1u, 0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(g);
        std::vector<uint8_t> gama;
        Put32(&gama, g);
        const Decoded d = DecodeOurs(File({{"IHDR", Header(256, 1, 8, 0)}, {"gAMA", gama}, {"IDAT", Deflated(raw)}}));
        ASSERT_EQ(d.pixels.size(), 256u);
        const double exponent = 1.0 / (double(g) * 0.00001 * 2.2);
        uint8_t table[256];
        for (int i = 0; i < 256; i++) {
            const double v = 255.0 * std::pow(i / 256.0, exponent);
            table[i] = std::isfinite(v) ? uint8_t(int64_t(v)) : 0;
        }
        for (int i = 0; i < 256; i++) {
            // A table whose last entry is zero counts as absent.
            const uint32_t v = table[255] ? table[i] : uint32_t(i);
            EXPECT_EQ(d.pixels[size_t(i)], 0xFF000000u | v * 0x010101u) << i;
        }
    }
}

// A 24 x 16 opaque RGB image written by the reference in small data chunks.
PngImage SmallSplitImage(bool interlaced) {
    PngImage image = Make(2, 8, 24, 16, 77);
    image.interlaced = interlaced;
    image.chunkBytes = 100;
    return image;
}

TEST(PngDecoder, TruncationAtEveryLengthFailsCleanly) {
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        const std::vector<uint8_t> file = qvx::test::WritePngReference(SmallSplitImage(interlaced));
        const Decoded whole = DecodeOurs(file);
        ASSERT_EQ(whole.pixels.size(), 24u * 16u);
        bool sawPartial = false;
        for (size_t n = 0; n < file.size(); n++) {
            std::vector<uint8_t> cut(file.begin(), file.begin() + ptrdiff_t(n));
            const Decoded d = DecodeOurs(cut);
            // The signature and the complete IHDR chunk take 8 + 12 + 13 = 33 bytes, so a shorter
            // file cannot have a header.
            if (n < 8 + 12 + 13) {
                EXPECT_FALSE(d.header) << n;
            }
            if (!d.header || d.pixels.empty()) continue;
            EXPECT_TRUE(d.decoded);
            ASSERT_EQ(d.pixels.size(), whole.pixels.size());
            // What the data so far gives, and transparency where it gives nothing.
            size_t same = 0;
            for (size_t i = 0; i < d.pixels.size(); i++) {
                // The image is opaque, so none of its real pixels is 0. A zero means the data
                // ended before that pixel, and anything else must already be final; for interlaced
                // files this rules out filling neighbours from an early pass.
                if (d.pixels[i] != 0) {
                    ASSERT_EQ(d.pixels[i], whole.pixels[i]) << n << " pixel " << i;
                }
                same += d.pixels[i] == whole.pixels[i];
            }
            if (same < d.pixels.size()) {
                sawPartial = true;
                // Missing pixels are transparent, so hasAlpha must be set even though the image
                // itself is opaque.
                EXPECT_EQ(d.hasAlpha, 1);
            }
        }
        // Guards against a loop that passes without having met a half-filled image.
        EXPECT_TRUE(sawPartial);
    }
}

// Offsets of the chunks after the signature: type at +4.
std::vector<size_t> ChunkStarts(const std::vector<uint8_t>& file) {
    std::vector<size_t> starts;
    // Each step is 12 + length: four bytes each for length, type and checksum, plus the data.
    // Lengths are taken as they stand, so the input has to be well formed.
    for (size_t p = 8; p + 12 <= file.size();) {
        starts.push_back(p);
        const uint32_t length = uint32_t(file[p]) << 24 | file[p + 1] << 16 | file[p + 2] << 8 | file[p + 3];
        p += 12 + length;
    }
    return starts;
}

TEST(PngDecoder, ABadChecksumEndsTheChunksThere) {
    const std::vector<uint8_t> file = qvx::test::WritePngReference(SmallSplitImage(false));
    const Decoded whole = DecodeOurs(file);
    const std::vector<size_t> starts = ChunkStarts(file);
    ASSERT_GT(starts.size(), 4u);
    // Counts the data chunks met so far. The increment sits in a condition below that is evaluated
    // for later data chunks too, so the count is 2 while the second one is handled.
    size_t idats = 0;
    for (size_t k = 0; k < starts.size(); k++) {
        std::vector<uint8_t> bad = file;
        const size_t p = starts[k];
        const std::string type(reinterpret_cast<const char*>(&file[p + 4]), 4);
        SCOPED_TRACE(type + " " + std::to_string(k));
        bad[p + 8] ^= 0x40;  // the first data byte (or the checksum of an empty chunk)
        const Decoded d = DecodeOurs(bad);
        if (type == "IHDR") {
            EXPECT_FALSE(d.header);
        } else if (type == "IDAT" && idats++ == 0) {
            EXPECT_TRUE(d.decoded);
            EXPECT_TRUE(d.pixels.empty());
        } else if (type == "IDAT") {
            // The rows inflated from the chunks before it.
            ASSERT_FALSE(d.pixels.empty());
            if (idats == 2) {
                // A bad second chunk must cost pixels. This is not demanded of later ones, since
                // the last may hold no more than the end of the compressed stream.
                EXPECT_NE(d.pixels, whole.pixels);
            }
            for (size_t i = 0; i < d.pixels.size(); i++)
                if (d.pixels[i]) {
                    ASSERT_EQ(d.pixels[i], whole.pixels[i]);
                }
        } else {
            EXPECT_EQ(d.pixels, whole.pixels);
        }
    }
}

TEST(PngDecoder, ChunkLengthsThatWouldWrapEndTheChunks) {
    // The 12 bytes around the data make 0xFFFFFFF4 wrap to 0 in 32 bits and 0xFFFFFFFF to 11, so a
    // sum formed that way would seem to fit the file. The result must be the same as for a file
    // without image data: success and no pixels.
    for (uint32_t length : {0xFFFFFFFFu, 0xFFFFFFF4u, 0x80000000u, 0xFFFFFFC0u}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> file = File({{"IHDR", Header(2, 1, 8, 2)}, {"IDAT", Deflated(kRedWhite)}, {"IEND", {}}});
        const size_t idat = 8 + 25;
        file[idat] = uint8_t(length >> 24);
        file[idat + 1] = uint8_t(length >> 16);
        file[idat + 2] = uint8_t(length >> 8);
        file[idat + 3] = uint8_t(length);
        const Decoded d = DecodeOurs(file);
        EXPECT_TRUE(d.header);
        EXPECT_TRUE(d.decoded);
        EXPECT_TRUE(d.pixels.empty());
    }
}

TEST(PngDecoder, BadImageDataFailsAndAFilledTargetIsLeftAlone) {
    // 0x78 0x9C is a valid zlib header, but the 0xFF after it announces the reserved block type 3.
    // Corrupt data makes Decode fail, unlike data that merely ends early.
    const Decoded broken = DecodeOurs(File({{"IHDR", Header(2, 1, 8, 2)}, {"IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF}}}));
    EXPECT_TRUE(broken.header);
    EXPECT_FALSE(broken.decoded);

    const std::vector<uint8_t> file = File({{"IHDR", Header(2, 1, 8, 2)}, {"IDAT", Deflated(kRedWhite)}});
    PixelBuffer buffer;
    // The target already holds a 1 x 1 image. Decode reports success, yet must neither resize it
    // nor write to it.
    ASSERT_TRUE(buffer.Init(PixelBuffer::kArgb32, 1, 1, nullptr, 0, false));
    buffer.bits[0] = 0x42;
    PngDecoder decoder(file.data(), uint32_t(file.size()), &buffer);
    ASSERT_TRUE(decoder.ReadHeader());
    EXPECT_TRUE(decoder.Decode());
    EXPECT_EQ(buffer.width, 1);
    EXPECT_EQ(buffer.bits[0], 0x42);
}

TEST(PngDecoder, UnknownFilterTypesLeaveTheBytes) {
    // PNG defines no filter type 9, so 0x30 stays as stored. The second row uses type 2, which
    // adds the byte above: 0x05 + 0x30 = 0x35.
    const Decoded d = DecodeOurs(File({{"IHDR", Header(1, 2, 8, 0)}, {"IDAT", Deflated({9, 0x30, 2, 0x05})}}));
    EXPECT_EQ(d.pixels, (std::vector<uint32_t>{0xFF303030, 0xFF353535}));
}

}  // namespace
