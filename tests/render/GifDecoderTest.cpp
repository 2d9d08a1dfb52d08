/*
 * Builds GIF files in memory, decodes them with GifDecoder and checks the pixels. Pictures from
 * the writer go through ExpectMatchesReference, which compares with a second reader; hand-made
 * streams go from FileParts through Assemble to DecodeOurs and are compared with Opaque, which
 * looks the indices up directly. Colours and noise come from a seeded generator, so a failure
 * repeats exactly. The tests treat the header result, the image result and the presence of pixels
 * as three separate facts, since a decode may fail and still leave a partial picture, or succeed
 * and leave none.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/GifDecoder.h"
#include "render/ImageOracle.h"
#include "render/PixelBuffer.h"
#include "support/ImageFileWriter.h"

namespace {

using qvx::test::GifFrame;
using qvx::test::GifImage;

// The outcome of one decode, copied out of the buffer. The size and pixels keep their zero and
// empty defaults when the header fails or the buffer has no bits, so an empty vector means that no
// picture was made.
struct Decoded {
    bool header = false;
    bool image = false;
    int32_t width = 0, height = 0;
    int32_t hasAlpha = 0;
    std::vector<uint32_t> pixels;
};

// Runs the decoder in its required order, header first, and stops there if the header fails. The
// pixels are copied even when ReadImage returns false, because the tests for damaged files look at
// what was drawn before the fault. The lock count must be back at 0 on success and on failure
// alike.
Decoded DecodeOurs(const std::vector<uint8_t>& file) {
    Decoded d;
    PixelBuffer buffer;
    GifDecoder decoder(file.data(), uint32_t(file.size()), &buffer);
    d.header = decoder.ReadHeader();
    if (!d.header) return d;
    d.image = decoder.ReadImage();
    EXPECT_EQ(buffer.lockCount, 0);
    if (!buffer.bits) return d;
    d.width = buffer.width;
    d.height = buffer.height;
    d.hasAlpha = buffer.hasAlpha;
    d.pixels = qvx::test::BufferPixels(buffer);
    return d;
}

// One step of a xorshift generator. The state must not start at 0, since shifts and exclusive-ors
// of 0 give 0 for ever; the seeds used here are all positive.
uint32_t Next(uint32_t* state) {
    *state ^= *state << 13;
    *state ^= *state >> 17;
    *state ^= *state << 5;
    return *state;
}

// The seed is taken by value, so the caller's copy does not advance and the same seed gives the
// same table. The mask leaves 0xRRGGBB with a zero top byte, which Opaque relies on when it adds
// the alpha.
std::vector<uint32_t> Colours(int count, uint32_t seed) {
    std::vector<uint32_t> c;
    for (int i = 0; i < count; i++) c.push_back(Next(&seed) & 0xFFFFFF);
    return c;
}

// Indices of a frame: runs of one index, so that long strings enter the table.
std::vector<uint8_t> Indices(int32_t w, int32_t h, int colours, uint32_t seed, int runs) {
    std::vector<uint8_t> out;
    uint32_t value = 0;
    for (int32_t i = 0; i < w * h; i++) {
        // A new index is drawn once per `runs` pixels, counted over the whole frame, so a run may
        // cross a row end. With runs 7 and width 300, the run that starts at pixel 294 has six
        // pixels in row 0 and one in row 1. Both `runs` and `colours` must be above 0.
        if (i % runs == 0) value = Next(&seed) % uint32_t(colours);
        out.push_back(uint8_t(value));
    }
    return out;
}

// An ASSERT leaves only this helper, so the caller goes on with its next picture; the trace label
// tells which one failed. The two sizes are asserted before the pixel loop because that loop
// indexes our pixels by the reference's count.
void ExpectMatchesReference(const GifImage& image, const std::string& label) {
    SCOPED_TRACE(label);
    const std::vector<uint8_t> file = qvx::test::WriteGifReference(image);
    ASSERT_FALSE(file.empty());
    int32_t w = 0, h = 0;
    std::vector<uint32_t> expect;
    ASSERT_TRUE(qvx::test::ReadGifReference(file, &w, &h, &expect));
    const Decoded ours = DecodeOurs(file);
    ASSERT_TRUE(ours.header);
    EXPECT_TRUE(ours.image);
    ASSERT_EQ(ours.width, w);
    ASSERT_EQ(ours.height, h);
    // Alpha is expected from the first frame alone. A transparent index there sets it to 1 even if
    // no pixel uses that index, and a second frame has no say.
    EXPECT_EQ(ours.hasAlpha, image.frames[0].transparent >= 0 ? 1 : 0);
    for (size_t i = 0; i < expect.size(); i++)
        ASSERT_EQ(ours.pixels[i], expect[i]) << "pixel " << i % size_t(w) << "," << i / size_t(w);
}

TEST(GifDecoder, FramesMatchTheReference) {
    struct Case {
        const char* name;
        int32_t screenW, screenH;
        int32_t left, top, w, h;
        int colours;        // global table size
        int localColours;   // 0: none
        bool interlaced;
        int transparent;
        int background;
        int runs;
    };
    // The clipped case puts columns 4 to 15 and rows 6 to 14 on a 10 by 10 screen, so 6 x 4 of its
    // 12 x 9 pixels are visible. Interlaced passes start at rows 0, 4, 2 and 1: three rows leave
    // the second pass empty, and one row leaves only the first.
    const Case cases[] = {
        {"one pixel", 1, 1, 0, 0, 1, 1, 2, 0, false, -1, 0, 1},
        {"two colours", 31, 7, 0, 0, 31, 7, 2, 0, false, -1, 0, 3},
        {"sixteen colours noise", 40, 30, 0, 0, 40, 30, 16, 0, false, -1, 0, 1},
        {"every code width", 120, 100, 0, 0, 120, 100, 256, 0, false, -1, 0, 1},
        {"long runs fill the table", 300, 200, 0, 0, 300, 200, 256, 0, false, -1, 0, 7},
        {"interlaced", 23, 37, 0, 0, 23, 37, 8, 0, true, -1, 0, 2},
        {"interlaced short", 5, 3, 0, 0, 5, 3, 4, 0, true, -1, 0, 1},
        {"interlaced one row", 9, 1, 0, 0, 9, 1, 4, 0, true, -1, 0, 1},
        {"transparent", 20, 10, 0, 0, 20, 10, 4, 0, false, 2, 0, 1},
        {"placed inside the screen", 30, 20, 5, 3, 10, 8, 4, 0, false, -1, 1, 1},
        {"transparent background", 30, 20, 5, 3, 10, 8, 4, 0, false, 1, 1, 1},
        {"opaque background with transparency", 30, 20, 5, 3, 10, 8, 4, 0, false, 2, 1, 1},
        {"clipped by the screen", 10, 10, 4, 6, 12, 9, 4, 0, false, -1, 0, 1},
        {"local table", 16, 16, 0, 0, 16, 16, 4, 32, false, -1, 3, 1},
        {"local table interlaced", 16, 16, 2, 2, 14, 14, 0, 64, true, 5, 5, 2},
    };
    uint32_t seed = 11;
    for (const Case& c : cases) {
        GifImage image;
        image.screenWidth = c.screenW;
        image.screenHeight = c.screenH;
        image.background = c.background;
        if (c.colours) image.globalColours = Colours(c.colours, seed++);
        GifFrame frame;
        frame.left = c.left;
        frame.top = c.top;
        frame.width = c.w;
        frame.height = c.h;
        frame.interlaced = c.interlaced;
        frame.transparent = c.transparent;
        if (c.localColours) frame.localColours = Colours(c.localColours, seed++);
        // The indices must stay inside the table that the frame really uses, so the local count
        // wins over the global one when both are present.
        frame.indices = Indices(c.w, c.h, c.localColours ? c.localColours : c.colours, seed++, c.runs);
        image.frames.push_back(frame);
        ExpectMatchesReference(image, c.name);
        // A second frame changes nothing.
        GifFrame second = frame;
        second.transparent = -1;
        // Flipping the low bit swaps neighbours, 0 with 1 and 2 with 3, which stays in range
        // because the table sizes are even. Each pixel gets another index, and with no transparent
        // index none would be skipped, so drawing this frame would show.
        for (uint8_t& i : second.indices) i = uint8_t(i ^ 1);
        image.frames.push_back(second);
        ExpectMatchesReference(image, std::string(c.name) + " with a second frame");
    }
}

// ---- Hand-made code streams -------------------------------------------------------------

std::vector<uint8_t> Encode(const std::vector<uint8_t>& indices, int minimum, int codesAfterFull, bool endCode = true) {
    return ImageFileWriter::GifCodes(indices, minimum, codesAfterFull, endCode);
}

// The parts of a one-frame file, by default a 1 by 1 picture. The frame sits at the top left
// corner without a local table. `data` must already be cut into sub-blocks and closed by its zero
// length, since Assemble puts the trailer straight after it.
struct FileParts {
    std::string signature = "GIF89a";
    int32_t screenW = 1, screenH = 1;
    int background = 0;
    std::vector<uint32_t> colours;  // global table (power of two)
    std::vector<uint8_t> extensions;
    int32_t w = 1, h = 1;
    bool interlaced = false;
    int minimum = 2;
    std::vector<uint8_t> data;  // sub-blocks
};

std::vector<uint8_t> Assemble(const FileParts& p) {
    std::vector<uint8_t> f(p.signature.begin(), p.signature.end());
    // GIF stores 16-bit numbers low byte first: 300 is 0x012C and becomes 0x2C, 0x01.
    auto put16 = [&f](int32_t v) {
        f.push_back(uint8_t(v));
        f.push_back(uint8_t(v >> 8));
    };
    put16(p.screenW);
    put16(p.screenH);
    // The header holds the table size as 2 << bits. Four colours give bits 1 and the flag byte
    // 0x81; three colours also give bits 1, and the padding loop below then adds one black entry
    // so that the table has its declared length.
    int bits = 0;
    while ((2u << bits) < p.colours.size()) bits++;
    f.push_back(uint8_t(p.colours.empty() ? 0 : 0x80 | bits));
    f.push_back(uint8_t(p.background));
    f.push_back(0);
    for (uint32_t c : p.colours) f.insert(f.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    for (size_t i = p.colours.size(); i > 0 && i < (2u << bits); i++) f.insert(f.end(), {0, 0, 0});
    f.insert(f.end(), p.extensions.begin(), p.extensions.end());
    f.push_back(0x2C);
    put16(0);
    put16(0);
    put16(p.w);
    put16(p.h);
    f.push_back(p.interlaced ? 0x40 : 0);
    f.push_back(uint8_t(p.minimum));
    f.insert(f.end(), p.data.begin(), p.data.end());
    f.push_back(0x3B);
    return f;
}

// The expected picture without any decoder: a table lookup with alpha 255. Each index must be
// below the table size.
std::vector<uint32_t> Opaque(const std::vector<uint8_t>& indices, const std::vector<uint32_t>& colours) {
    std::vector<uint32_t> out;
    for (uint8_t i : indices) out.push_back(0xFF000000u | colours[i]);
    return out;
}

// Screen and frame have the same size, so no background shows in a complete decode. The indices
// use seed + 1 to differ from the colours' sequence, and are handed back because the tests need
// them for the expected picture.
FileParts Noise(int32_t w, int32_t h, int colourCount, int minimum, int codesAfterFull, uint32_t seed,
                std::vector<uint8_t>* indices) {
    FileParts p;
    p.screenW = p.w = w;
    p.screenH = p.h = h;
    p.colours = Colours(colourCount, seed);
    p.minimum = minimum;
    *indices = Indices(w, h, colourCount, seed + 1, 1);
    p.data = Encode(*indices, minimum, codesAfterFull);
    return p;
}

TEST(GifDecoder, CodeSizesAndFullTables) {
    struct Case {
        const char* name;
        int colours, minimum, codesAfterFull;
    };
    // Codes start one bit wider than the minimum. A minimum of 11 thus starts at 12 bits, the
    // widest a GIF code can be, with clear code 2048, end code 2049 and 2050 as the first free
    // entry.
    const Case cases[] = {
        {"code size 3 for two colours", 2, 3, -1},
        {"code size 5", 32, 5, -1},         {"code size 11", 256, 11, -1},
        {"clear at a full table", 256, 8, -1}, {"one code at a full table, then a clear", 256, 8, 1},
        {"small codes at a full table", 4, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> indices;
        const FileParts p = Noise(200, 120, c.colours, c.minimum, c.codesAfterFull, 3, &indices);
        const Decoded d = DecodeOurs(Assemble(p));
        EXPECT_TRUE(d.image);
        EXPECT_EQ(d.pixels, Opaque(indices, p.colours));
        // The reference reads the same stream the same way.
        int32_t w = 0, h = 0;
        std::vector<uint32_t> reference;
        // The format's own range for the minimum is 2 to 8, so the case with 11 is checked against
        // the indices only.
        if (c.minimum >= 2 && c.minimum <= 8) {
            ASSERT_TRUE(qvx::test::ReadGifReference(Assemble(p), &w, &h, &reference));
            EXPECT_EQ(reference, d.pixels);
        }
    }
}

TEST(GifDecoder, AFullTableWithoutAClearFailsWhereTheReferenceDefersTheClear) {
    std::vector<uint8_t> indices;
    const FileParts p = Noise(200, 120, 256, 8, 50, 9, &indices);
    const std::vector<uint8_t> file = Assemble(p);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> reference;
    ASSERT_TRUE(qvx::test::ReadGifReference(file, &w, &h, &reference));
    EXPECT_EQ(reference, Opaque(indices, p.colours));
    const Decoded d = DecodeOurs(file);
    EXPECT_TRUE(d.header);
    EXPECT_FALSE(d.image);
    // The pixels before the fault stay; the rest is the background.
    ASSERT_EQ(d.pixels.size(), reference.size());
    size_t same = 0;
    while (same < reference.size() && d.pixels[same] == reference[same]) same++;
    // With a minimum of 8 the free entries are 258 to 4095, 3838 in all. Each is added along with
    // a code that yields at least one pixel, so a fault at the full table cannot come before pixel
    // 3000.
    EXPECT_GT(same, 3000u);
    EXPECT_LT(same, reference.size());
    // The pixel at `same` is known only to differ from the reference; the check for background
    // colour, index 0 here, begins after it.
    for (size_t i = same + 1; i < reference.size(); i++) ASSERT_EQ(d.pixels[i], 0xFF000000u | p.colours[0]) << i;
}

// A graphic control extension with a chosen length byte. Bit 0 of `flags` turns the transparent
// index on, and the two zeros after it are the delay. A size of 5 adds one zero byte before the
// terminator, so that the block stays well framed and only its length is unusual.
std::vector<uint8_t> ControlBlock(uint8_t size, uint8_t flags, uint8_t index) {
    std::vector<uint8_t> b = {0x21, 0xF9, size, flags, 0, 0, index};
    for (int i = 4; i < size; i++) b.push_back(0);
    b.push_back(0);
    return b;
}

TEST(GifDecoder, FileStructure) {
    const std::vector<uint32_t> colours = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    const std::vector<uint8_t> two = {1, 2};
    // Gives a fresh two-pixel file for a group of cases. push_back copies the parts, so later
    // changes to `p` do not reach the cases already stored.
    auto base = [&] {
        FileParts p;
        p.screenW = 2;
        p.w = 2;
        p.colours = colours;
        p.data = Encode(two, 2, -1);
        return p;
    };
    struct Case {
        const char* name;
        FileParts parts;
        bool header, image;
        std::vector<uint32_t> pixels;
    };
    std::vector<Case> cases;
    const std::vector<uint32_t> plain = {0xFF405060, 0xFF708090};
    cases.push_back({"plain", base(), true, true, plain});
    FileParts p = base();
    p.signature = "GIF87a";
    cases.push_back({"87a", p, true, true, plain});
    p.signature = "GIF88a";
    cases.push_back({"88a", p, false, false, {}});
    p = base();
    p.extensions = ControlBlock(4, 1, 2);
    cases.push_back({"transparent index", p, true, true, {0xFF405060, 0}});
    p.extensions = ControlBlock(4, 0, 2);
    cases.push_back({"transparency flag off", p, true, true, plain});
    p.extensions = ControlBlock(5, 1, 2);
    // No pixels are expected here, unlike in the code size case below: the decode must stop at
    // this block, before the picture is made.
    cases.push_back({"control block of 5 bytes", p, true, false, {}});
    // An application extension with sub-blocks of 3 and 2 bytes, then a comment extension with
    // none. Both must be skipped up to their zero length for the image to be found.
    p.extensions = {0x21, 0xFF, 3, 'a', 'b', 'c', 2, 'd', 'e', 0, 0x21, 0xFE, 0};
    cases.push_back({"other extensions", p, true, true, plain});
    p = base();
    p.colours.clear();
    cases.push_back({"no colour table", p, true, true, {0xFF000000, 0xFF000000}});
    p = base();
    p.data = Encode(two, 2, -1, false);
    // The two pixels are complete when the data runs out, so the end code is not needed for
    // success.
    cases.push_back({"no end code", p, true, true, plain});
    p = base();
    p.minimum = 12;
    // The buffer is already filled with the background, colour 0, when the code size is refused,
    // so both pixels read 0x102030 with full alpha.
    cases.push_back({"code size past the table", p, true, false, {0xFF102030, 0xFF102030}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = DecodeOurs(Assemble(c.parts));
        EXPECT_EQ(d.header, c.header);
        EXPECT_EQ(d.image, c.image);
        EXPECT_EQ(d.pixels, c.pixels);
    }
    const std::vector<uint8_t> noImage = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B};
    const Decoded d = DecodeOurs(noImage);
    EXPECT_TRUE(d.header);
    EXPECT_FALSE(d.image);
    EXPECT_TRUE(d.pixels.empty());
}

TEST(GifDecoder, BadCodeStreamsAndTruncationFailCleanly) {
    std::vector<uint8_t> indices;
    FileParts p = Noise(40, 30, 16, 4, -1, 21, &indices);
    const std::vector<uint8_t> file = Assemble(p);
    const std::vector<uint32_t> whole = Opaque(indices, p.colours);
    // 6 bytes of signature, 7 of screen description and 16 colours of 3 bytes make 61. A prefix of
    // 60 bytes must fail in ReadHeader, one of 61 must pass it.
    const size_t headerBytes = 13 + 16 * 3;
    for (size_t n = 0; n < file.size(); n++) {
        const Decoded d = DecodeOurs(std::vector<uint8_t>(file.begin(), file.begin() + ptrdiff_t(n)));
        EXPECT_EQ(d.header, n >= headerBytes) << n;
        // Only the trailer may be missing.
        EXPECT_EQ(d.image, n + 1 >= file.size()) << n;
        if (d.pixels.empty()) continue;
        size_t same = 0;
        while (same < whole.size() && d.pixels[same] == whole[same]) same++;
        for (size_t i = same; i < whole.size(); i++) ASSERT_EQ(d.pixels[i], 0xFF000000u | p.colours[0]) << n;
    }
    // Random bytes in place of the codes: no crash, and the screen keeps its size.
    uint32_t seed = 5;
    for (int trial = 0; trial < 200; trial++) {
        FileParts bad = p;
        // Positions 0, 256, 512 and so on keep their values: in a row of full sub-blocks, a length
        // byte and 255 data bytes each, the lengths stand there. The image result is not checked,
        // as random codes may happen to decode.
        for (size_t i = 1; i < bad.data.size(); i++)
            if (i % 256 != 0) bad.data[i] = uint8_t(Next(&seed));
        const Decoded d = DecodeOurs(Assemble(bad));
        EXPECT_EQ(d.pixels.size(), whole.size());
    }
}

// 65535 x 65535 is 4,294,836,225 pixels, about 17 GB at four bytes each. ReadImage is still
// expected to return true, so a caller must look at the buffer's bits and not at the result alone.
TEST(GifDecoder, HugeScreensAreRefusedWithoutPixels) {
    FileParts p;
    p.screenW = 65535;
    p.screenH = 65535;
    p.colours = {0, 0xFFFFFF};
    p.data = Encode({1}, 2, -1);
    const Decoded d = DecodeOurs(Assemble(p));
    EXPECT_TRUE(d.header);
    EXPECT_TRUE(d.image);
    EXPECT_TRUE(d.pixels.empty());
}

}  // namespace
