/*
 * Feeds hand-built byte sequences to a TagReader and checks the values it returns, the position it
 * stops at and its error state. Two limits matter throughout: the end of the buffer, given to
 * Init, and the end of the current tag, set by ReadTagHeader. Tests of tag bodies therefore read a
 * header first, and the field reads after it must stay within that tag. Longer bit-packed inputs
 * are produced with TagWriter, then copied into a ReaderOver.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "foundation/TextHelpers.h"
#include "movie/TagReader.h"

namespace {

// A reader over exactly these bytes, in a heap block of that size, so that any read
// outside them is a sanitizer fault.
class ReaderOver {
public:
    // The default end of -2 means the size of the bytes. It cannot be -1, since Init takes that as
    // a request for no bound.
    explicit ReaderOver(const std::vector<uint8_t>& bytes, int32_t end = -2)
        : block(new uint8_t[bytes.size() ? bytes.size() : 1]) {
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
        r.Init(block.get(), 0, end == -2 ? int32_t(bytes.size()) : end);
    }
    TagReader r;

private:
    std::unique_ptr<uint8_t[]> block;
};

}  // namespace

TEST(TagReader, InitSetsUnboundedEndForNegativeLengthAndNoTagEnd) {
    uint8_t b[1] = {0};
    TagReader r;
    r.Init(b, 0, -1);
    EXPECT_EQ(r.end, TagReader::kUnbounded);
    // Until a header has been read the tag limit is this large number, so the buffer's end is the
    // limit that counts.
    EXPECT_EQ(r.tagEnd, 0x20000000);
    EXPECT_EQ(r.error, 0);
}

TEST(TagReader, ReaderWithoutBufferReadsNothing) {
    TagReader r;
    EXPECT_EQ(r.ReadU8(), 0);
    EXPECT_TRUE(r.HasError());
    EXPECT_EQ(r.ReadBits(8), 0u);
    EXPECT_EQ(r.ReadStringInPlace(), nullptr);
    EXPECT_EQ(r.ReadTagHeader(100), kTagBad);
}

// The first two bytes form a little-endian word with the code above the low six bits and the
// length in them: 0x0243 is code 9 with length 3. A length of 63, as in 0x007f, means that a
// 32-bit length follows, which puts the body at 6.
TEST(TagReader, ReadTagHeaderShortAndLongForms) {
    struct Case {
        std::vector<uint8_t> bytes;
        int code;
        int32_t bodyStart, tagEnd;
    } cases[] = {
        {Bytes({0x40, 0x00}), 1, 2, 2},                                       // show frame, short
        {Bytes({0x43, 0x02, 1, 2, 3}), 9, 2, 5},                              // code 9, 3 bytes
        {Bytes({0x7f, 0x00, 3, 0, 0, 0, 9, 9, 9}), 1, 6, 9},                  // long form
        {Bytes({0xff, 0xff, 0, 0, 0, 0}), 1023, 6, 6},                        // largest code, long, empty
        {Bytes({0x3e, 0x00, 0}), 0, 2, 2 + 62},                               // not arrived
    };
    for (const Case& c : cases) {
        ReaderOver o(c.bytes);
        int code = o.r.ReadTagHeader(int32_t(c.bytes.size()));
        // The last case claims 62 bytes but has one. The reader must go back to the header's start
        // so that the same call can be repeated once more data is there.
        if (c.tagEnd > int32_t(c.bytes.size())) {
            EXPECT_EQ(code, kTagNotArrived);
            EXPECT_EQ(o.r.position, 0);
            continue;
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(o.r.tagStart, 0);
        EXPECT_EQ(o.r.position, c.bodyStart);
        EXPECT_EQ(o.r.tagEnd, c.tagEnd);
    }
}

TEST(TagReader, HeaderSplitAcrossBlocksIsReadWholeLater) {
    std::vector<uint8_t> file = Bytes({0x7f, 0x02, 4, 0, 0, 0, 1, 2, 3, 4});  // code 9, long, 4 bytes
    ReaderOver o(file);
    // These amounts cut the input within the short header (0, 1), within the long length (2, 5)
    // and within the body (6, 9). Only with all 10 bytes does the tag count as arrived.
    for (int32_t available : {0, 1, 2, 5, 6, 9}) {
        EXPECT_EQ(o.r.ReadTagHeader(available), kTagNotArrived) << available;
        EXPECT_EQ(o.r.position, 0);
    }
    EXPECT_EQ(o.r.ReadTagHeader(10), 9);
    EXPECT_EQ(o.r.tagEnd, 10);
    EXPECT_EQ(o.r.ReadU32(), 0x04030201u);
}

TEST(TagReader, NegativeLongLengthIsBad) {
    // The length 0x80000000 is negative as a signed number. Unlike a tag that has not arrived, a
    // bad one leaves the position after its header, so it is not a case for trying again.
    ReaderOver o(Bytes({0x7f, 0x00, 0x00, 0x00, 0x00, 0x80}));
    EXPECT_EQ(o.r.ReadTagHeader(6), kTagBad);
    EXPECT_EQ(o.r.position, 6);
}

TEST(TagReader, HeaderPastTheEndIsBadAndSetsError) {
    ReaderOver o(Bytes({0x40, 0x00}));
    o.r.position = 3;
    EXPECT_EQ(o.r.ReadTagHeader(2), kTagBad);
    EXPECT_TRUE(o.r.HasError());
    ReaderOver neg(Bytes({0x40, 0x00}));
    neg.r.position = -1;
    EXPECT_EQ(neg.r.ReadTagHeader(2), kTagBad);
}

TEST(TagReader, ReadPastTagEndGivesZeroAndSetsError) {
    // A tag of 3 bytes followed by another tag: its reads must not reach the next one.
    std::vector<uint8_t> bytes = Bytes({0x43, 0x02, 0x11, 0x22, 0x33, 0x40, 0x00});
    {
        ReaderOver o(bytes);
        ASSERT_EQ(o.r.ReadTagHeader(7), 9);
        EXPECT_EQ(o.r.ReadU16(), 0x2211);
        EXPECT_FALSE(o.r.HasError());
        // One byte of the body is left, 0x33. A read that fits only in part gives zero instead of
        // the half it could get.
        EXPECT_EQ(o.r.ReadU16(), 0);
        EXPECT_TRUE(o.r.HasError());
    }
    {
        ReaderOver o(bytes);
        ASSERT_EQ(o.r.ReadTagHeader(7), 9);
        EXPECT_EQ(o.r.ReadU32(), 0u);
        EXPECT_TRUE(o.r.HasError());
    }
    {
        ReaderOver o(bytes);
        ASSERT_EQ(o.r.ReadTagHeader(7), 9);
        // Bit fields take the highest bit first, so the bytes 11 22 33 come out in that order,
        // while ReadU16 above returned the first two as 0x2211.
        EXPECT_EQ(o.r.ReadBits(24), 0x112233u);
        EXPECT_FALSE(o.r.HasError());
        EXPECT_EQ(o.r.ReadBits(1), 0u);
        EXPECT_TRUE(o.r.HasError());
    }
}

TEST(TagReader, ReadsPastTheBufferEndFailWithoutTouchingIt) {
    ReaderOver o(Bytes({0xAB, 0xCD}));
    // Twelve bits take 0xAB and the upper half of 0xCD, which leaves 0xD for the next read. Taking
    // the very last bit is still no error; asking for one more is.
    EXPECT_EQ(o.r.ReadBits(12), 0xABCu);  // the look-ahead stops at the end
    EXPECT_FALSE(o.r.HasError());
    EXPECT_EQ(o.r.ReadBits(4), 0xDu);
    EXPECT_FALSE(o.r.HasError());
    EXPECT_EQ(o.r.ReadBits(1), 0u);
    EXPECT_TRUE(o.r.HasError());
    ReaderOver e(Bytes({}));
    EXPECT_EQ(e.r.ReadU8(), 0);
    EXPECT_TRUE(e.r.HasError());
    EXPECT_EQ(e.r.ReadEncodedU32(), 0u);
}

TEST(TagReader, ReadU32CheckedLeavesThePosition) {
    ReaderOver o(Bytes({1, 2, 3}));
    // Three bytes cannot fill the word, so none of them is consumed and the position remains 0.
    EXPECT_EQ(o.r.ReadU32Checked(), 0u);
    EXPECT_TRUE(o.r.HasError());
    EXPECT_EQ(o.r.position, 0);
    ReaderOver ok(Bytes({1, 2, 3, 4}));
    EXPECT_EQ(ok.r.ReadU32Checked(), 0x04030201u);
    EXPECT_EQ(ok.r.position, 4);
}

TEST(TagReader, LittleEndianFields) {
    ReaderOver o(Bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}));
    EXPECT_EQ(o.r.ReadU8(), 0x01);
    EXPECT_EQ(o.r.ReadU16(), 0x0302);
    EXPECT_EQ(o.r.ReadU32(), 0x07060504u);
    EXPECT_FALSE(o.r.HasError());
    ReaderOver f(Bytes({0x00, 0x80, 0xfe, 0xff, 0x80, 0xff}));
    EXPECT_EQ(f.r.ReadFixed(), int32_t(0xfffe8000));  // -1.5 in 16.16
    EXPECT_EQ(f.r.ReadFixed8(), -128);                // -0.5 in 8.8
}

TEST(TagReader, ReadRectOfZeroByteIsAllZeroAndConsumesOneByte) {
    ReaderOver o(Bytes({0x00, 0xff}));
    Rect r;
    // The top five bits give the width of the four edges. Zero width makes every edge zero, and
    // the three bits left over are dropped, so the 0xff stays unread.
    o.r.ReadRect(&r);
    EXPECT_EQ(r, Rect::FromPoints(0, 0, 0, 0));
    EXPECT_EQ(o.r.position, 1);
    EXPECT_FALSE(o.r.HasError());
}

TEST(TagReader, ReadMatrixWithoutScaleOrRotationIsIdentity) {
    ReaderOver o(Bytes({0x00}));
    Matrix m;
    // A value set beforehand shows that ReadMatrix writes the scale even when the input holds
    // none.
    m.a = 5;
    EXPECT_EQ(o.r.ReadMatrix(&m), 1);
    EXPECT_EQ(m.a, 0x10000);
    EXPECT_EQ(m.d, 0x10000);
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.c, 0);
    EXPECT_EQ(m.tx, 0);
    EXPECT_FALSE(m.IsFloat());
}

TEST(TagReader, ColorTransformWithOnlyOffsetsKeepsMultipliers) {
    // flags 2 (offsets), n = 4: red 1, green -1, blue 7.
    TagWriter w;
    w.WriteBits(2, 2);
    w.WriteBits(4, 4);
    // Four signed bits hold -8 to 7, so 7 is the largest offset that fits, and -1 is written as
    // 1111. With the flags and the width this makes 18 bits, which take up three bytes.
    for (int v : {1, -1, 7}) w.WriteBits(uint32_t(v), 4);
    w.FlushBits();
    ReaderOver o(std::vector<uint8_t>(w.Data(), w.Data() + w.Length()));
    ColorTransform cx;
    o.r.ReadColorTransform(&cx, false);
    EXPECT_EQ(cx.flags, 2);
    EXPECT_EQ(cx.redMultiplier, 256);
    EXPECT_EQ(cx.blueMultiplier, 256);
    EXPECT_EQ(cx.alphaMultiplier, 256);
    EXPECT_EQ(cx.alphaOffset, 0);
    EXPECT_EQ(cx.redOffset, 1);
    EXPECT_EQ(cx.greenOffset, -1);
    EXPECT_EQ(cx.blueOffset, 7);
    EXPECT_EQ(o.r.position, w.Length());
}

// Each byte adds seven bits, lowest first, and its top bit says that another follows: 0x80 0x01 is
// 0 + 1 * 128. Of a fifth byte only the low four bits fit, so 0xff there gives 0xf0000000.
TEST(TagReader, EncodedU32Cases) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t value;
        int32_t used;
    } cases[] = {
        {Bytes({0x00}), 0, 1},
        {Bytes({0x7f}), 127, 1},
        {Bytes({0x80, 0x01}), 128, 2},
        {Bytes({0xff, 0x7f, 0x55}), 0x3fff, 2},
        {Bytes({0xff, 0xff, 0xff, 0xff, 0x0f}), 0xffffffffu, 5},
        {Bytes({0x80, 0x80, 0x80, 0x80, 0xff, 0x01}), 0xf0000000u, 5},  // the fifth byte ends it
    };
    for (const Case& c : cases) {
        ReaderOver o(c.bytes);
        EXPECT_EQ(o.r.ReadEncodedU32(), c.value);
        EXPECT_EQ(o.r.position, c.used);
    }
}

TEST(TagReader, TenBitFieldThenAlignEndsTwoBytesOn) {
    ReaderOver o(Bytes({0xff, 0xc0, 0x12, 0x34, 0x56}));
    // The ten bits use up the first byte and two bits of the second; aligning drops the other six.
    EXPECT_EQ(o.r.ReadBits(10), 0x3ffu);
    o.r.AlignToByte();
    EXPECT_EQ(o.r.position, 2);
    EXPECT_EQ(o.r.ReadU8(), 0x12);
}

TEST(TagReader, SignedBitsExtendFromTheTopBit) {
    struct Case {
        uint32_t raw;
        int n;
        int32_t value;
    } cases[] = {{0x1, 1, -1}, {0x2, 2, -2}, {0x1, 2, 1}, {0x7fff, 15, -1}, {0x3fff, 15, 16383},
                 {0xffffffffu, 32, -1}, {0x80000000u, 32, INT32_MIN}, {0, 0, 0}};
    for (const Case& c : cases) {
        TagWriter w;
        w.WriteBits(c.raw, c.n);
        w.FlushBits();
        // Zero bytes after the field show that the sign comes from the field's own top bit, and
        // give the zero-width case a buffer that is not empty.
        w.WriteU32(0);
        ReaderOver o(std::vector<uint8_t>(w.Data(), w.Data() + w.Length()));
        EXPECT_EQ(o.r.ReadSignedBits(c.n), c.value) << c.raw << "/" << c.n;
    }
}

TEST(TagReader, StringsStopAtTheirNulOrFail) {
    ReaderOver o(Bytes({'a', 'b', 0, 'c', 0, 'x'}));
    EXPECT_STREQ(o.r.ReadStringInPlace(), "ab");
    // The copy belongs to the caller and goes back through FreeText, whereas the string read in
    // place points into the buffer.
    char* copy = o.r.ReadStringCopy();
    EXPECT_STREQ(copy, "c");
    FreeText(copy);
    EXPECT_FALSE(o.r.HasError());
    EXPECT_EQ(o.r.ReadStringInPlace(), nullptr);  // "x" has no NUL before the end
    EXPECT_TRUE(o.r.HasError());
    EXPECT_EQ(o.r.position, 6);
    ReaderOver s(Bytes({'q', 0, 'r', 0}));
    EXPECT_TRUE(s.r.SkipStringChecked());
    EXPECT_EQ(s.r.position, 2);
    s.r.position = 7;
    EXPECT_EQ(s.r.ReadStringChecked(), nullptr);
    EXPECT_TRUE(s.r.HasError());
}

TEST(TagReader, StringInsideATagCannotRunIntoTheNextTag) {
    ReaderOver o(Bytes({0x42, 0x02, 'h', 'i', 0x40, 0x00}));  // code 9, body "hi" without NUL
    ASSERT_EQ(o.r.ReadTagHeader(6), 9);
    EXPECT_EQ(o.r.ReadStringInPlace(), nullptr);
    // The failed search stops at the tag's end, 4, although the buffer runs on to 6 and has a zero
    // byte in the next header.
    EXPECT_EQ(o.r.position, 4);
}

TEST(TagReader, ReadBytesClipsToTheTagAndRefusesThePast) {
    std::vector<uint8_t> bytes = Bytes({0x43, 0x02, 7, 8, 9, 0x40, 0x00});
    ReaderOver o(bytes);
    ASSERT_EQ(o.r.ReadTagHeader(7), 9);
    uint8_t out[8] = {};
    // At a tag's end the request is cut down to what remains, 3 of 8 bytes, without an error. The
    // buffer's end, tested below with no tag read, refuses the whole request and sets the error.
    EXPECT_EQ(o.r.ReadBytes(out, 8), 3);
    EXPECT_EQ(out[2], 9);
    EXPECT_FALSE(o.r.HasError());
    EXPECT_EQ(o.r.ReadBytes(out, 1), 0);
    TagReader bounded;
    uint8_t small[4] = {1, 2, 3, 4};
    bounded.Init(small, 2, 3);
    EXPECT_EQ(bounded.ReadBytes(out, 2), 0);  // would pass the end
    EXPECT_TRUE(bounded.HasError());
}

TEST(TagReader, ColorWordsAndWideColors) {
    ReaderOver o(Bytes({0x10, 0x20, 0x30, 0x11, 0x22, 0x33, 0x44, 0x01, 0x02, 0x03}));
    // The first byte lands in the lowest place, and without an alpha byte the colour comes out
    // opaque. ReadColorWide stores the same three components in reverse order.
    EXPECT_EQ(o.r.ReadColor(false), 0xff302010u);
    EXPECT_EQ(o.r.ReadColor(true), 0x44332211u);
    uint16_t wide[4];
    o.r.ReadColorWide(false, wide);
    EXPECT_EQ(wide[0], 3);  // blue first
    EXPECT_EQ(wide[1], 2);
    EXPECT_EQ(wide[2], 1);
    EXPECT_EQ(wide[3], 255);
}

TEST(TagReader, SoundInfoKeepsEightEnvelopePointsAndSkipsTheRest) {
    TagWriter w;
    w.WriteU8(0x0f | 0x20);  // in, out, loops, envelope; stop
    w.WriteU32(100);
    w.WriteU32(200);
    w.WriteU16(3);
    w.WriteU8(10);
    // Ten points are written but only eight are kept. The last two must still be consumed, 16
    // bytes in all, or the 0x5a after them would not be the next byte read.
    for (int i = 0; i < 10; i++) {
        w.WriteU32(uint32_t(i * 1000));
        w.WriteU16(uint32_t(i));
        w.WriteU16(uint32_t(i + 100));
    }
    w.WriteU8(0x5a);
    std::vector<uint8_t> bytes(w.Data(), w.Data() + w.Length());
    ReaderOver o(bytes);
    SoundInfo info;
    o.r.ReadSoundInfo(&info);
    // The upper half of the flags byte is returned here, so 0x20 gives 2.
    EXPECT_EQ(info.SyncFlags(), 2);
    EXPECT_EQ(info.inPoint, 100u);
    EXPECT_EQ(info.outPoint, 200u);
    EXPECT_EQ(info.loopCount, 3);
    EXPECT_EQ(info.envelopeCount, 8);
    EXPECT_EQ(info.envelope[7].position, 7000u);
    EXPECT_EQ(info.envelope[7].rightLevel, 107);
    EXPECT_EQ(o.r.ReadU8(), 0x5a);
    ReaderOver skip(bytes);
    // With no target the record is skipped at full length: 1 + 4 + 4 + 2 + 1 + 10 * 8 = 92 bytes,
    // which leaves just the marker.
    skip.r.ReadSoundInfo(nullptr);
    EXPECT_EQ(skip.r.position, int32_t(bytes.size()) - 1);
}
