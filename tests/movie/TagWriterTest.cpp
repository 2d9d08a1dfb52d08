/*
 * Encodes records and tags into a TagWriter, either directly or through MovieWriter's static
 * helpers, and reads the bytes back with a TagReader. The round-trip tests wrap the writer in a
 * WrittenReader, which adds a marker byte, so a reader that consumes too little or too much misses
 * the marker even when the values agree. The layout tests check lengths and raw header bits
 * instead, because a writer and a reader that share a mistake would still round-trip. Fields
 * written as bits need FlushBits before the marker goes in.
 */
#include <gtest/gtest.h>

#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/TagReader.h"
#include "movie/TagWriter.h"

namespace {

// A reader over what the writer holds, followed by a marker byte.
struct WrittenReader {
    // Writes into the caller's writer, so w.Length() is one greater afterwards; check lengths
    // before building this. The marker has to go in before the copy, which the reader then runs
    // over.
    explicit WrittenReader(TagWriter& w) {
        w.WriteU8(0xA5);
        bytes.assign(w.Data(), w.Data() + w.Length());
        r.Init(bytes.data(), 0, int32_t(bytes.size()));
    }
    std::vector<uint8_t> bytes;
    TagReader r;
    // Consumes the marker, so it can succeed once per reader, and only after all the records have
    // been read.
    bool AtMarker() { return r.ReadU8() == 0xA5 && !r.HasError() && r.position == int32_t(bytes.size()); }
};

}  // namespace

TEST(RecordEncoding, RectRoundTrips) {
    // The last case holds both ends of the signed 30-bit range, and a pair whose first value is
    // the larger, which has to survive unsorted.
    const Rect cases[] = {Rect::Of(0, 0, 0, 0), Rect::Of(0, 11000, 0, 8000), Rect::Of(-1, 1, -1, 1), Rect::Of(-20000, -10, 5, 300000),
                          Rect::Of(-(1 << 29), (1 << 29) - 1, 7, -7)};
    for (const Rect& rc : cases) {
        for (bool minimal : {true, false}) {
            TagWriter w;
            if (minimal)
                MovieWriter::WriteRect(w, rc);
            else
                w.WriteRect(rc);
            WrittenReader wr(w);
            Rect back;
            wr.r.ReadRect(&back);
            EXPECT_EQ(back, rc) << rc.xmin << " " << rc.xmax << " " << minimal;
            EXPECT_TRUE(wr.AtMarker());
        }
    }
}

TEST(RecordEncoding, MinimalRectUsesTheFewestBits) {
    // The record is a 5-bit width and four signed values of that width. All zeros need width 0: 5
    // bits, 1 byte. A 1 needs 2 bits with its sign: 5 + 4 x 2 = 13 bits, 2 bytes. 11000 needs 14
    // bits and a sign: 5 + 4 x 15 = 65 bits, 9 bytes.
    struct Case {
        Rect r;
        int bytes;
    } cases[] = {{Rect::Of(0, 0, 0, 0), 1}, {Rect::Of(0, 1, 0, 1), 2}, {Rect::Of(0, 11000, 0, 8000), 9}};
    for (const Case& c : cases) {
        TagWriter w;
        MovieWriter::WriteRect(w, c.r);
        EXPECT_EQ(w.Length(), c.bytes);
    }
}

TEST(RecordEncoding, TagWriterRectUsesAtLeastFifteenBits) {
    TagWriter w;
    w.WriteRect(Rect::Of(0, 1, 0, 1));
    ASSERT_EQ(w.Length(), 9);  // 5 + 4 x 15 bits
    // The width sits in the top five bits of the first byte. A value of 1 would fit in 2 bits, so
    // 15 here shows the lower limit at work.
    EXPECT_EQ(w.Data()[0] >> 3, 15);
}

TEST(RecordEncoding, MatrixRoundTrips) {
    // The terms are 16.16 fixed point, so 0x10000 is 1. The identity and the all-zero matrix must
    // each come back as themselves: a zero scale may not be dropped as if it were the default.
    const Matrix cases[] = {Matrix::Fixed(0x10000, 0, 0, 0x10000, 0, 0),     Matrix::Fixed(0x20000, 0, 0, 0x8000, 0, 0),
                            Matrix::Fixed(0x10000, 0x4000, -0x4000, 0x10000, 0, 0), Matrix::Fixed(-0x10000, 1, -1, 0x3fffffff, -200, 300),
                            Matrix::Fixed(0x10000, 0, 0, 0x10000, -1, 123456), Matrix::Fixed(0, 0, 0, 0, 0, 0)};
    for (const Matrix& m : cases) {
        TagWriter w;
        MovieWriter::WriteMatrix(w, m);
        WrittenReader wr(w);
        Matrix back;
        wr.r.ReadMatrix(&back);
        EXPECT_EQ(back.a, m.a);
        EXPECT_EQ(back.b, m.b);
        EXPECT_EQ(back.c, m.c);
        EXPECT_EQ(back.d, m.d);
        EXPECT_EQ(back.tx, m.tx);
        EXPECT_EQ(back.ty, m.ty);
        EXPECT_TRUE(wr.AtMarker());
    }
}

TEST(RecordEncoding, TwipsScaleMatrixIsScaleTwenty) {
    TagWriter w;
    w.WriteTwipsScaleMatrix();
    // 20 in 16.16 is 0x140000, which takes 21 bits and a sign. Scale flag 1, width 5, two scales
    // of 22, a clear rotation flag 1 and an empty translation's width 5 make 56 bits, 7 bytes.
    EXPECT_EQ(w.Length(), 7);
    WrittenReader wr(w);
    Matrix m;
    wr.r.ReadMatrix(&m);
    EXPECT_EQ(m.a, 20 << 16);
    EXPECT_EQ(m.d, 20 << 16);
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.tx, 0);
    EXPECT_TRUE(wr.AtMarker());
}

TEST(RecordEncoding, ColorTransformRoundTripsWithAndWithoutAlpha) {
    struct Case {
        int16_t am, ao, rm, ro, gm, go, bm, bo;
    } cases[] = {
        {256, 0, 256, 0, 256, 0, 256, 0},     {256, 0, 128, 0, 256, 0, 512, 0},   {256, 0, 256, -255, 256, 10, 256, 0},
        {64, -20, 256, 0, 256, 0, 256, 0},    {-256, 255, 0, 1, 1, -1, 300, -300}, {256, 0, 256, 0, 256, 0, 256, 0},
    };
    for (const Case& c : cases) {
        for (bool withAlpha : {false, true}) {
            ColorTransform cx;
            cx.alphaMultiplier = c.am;
            cx.alphaOffset = c.ao;
            cx.redMultiplier = c.rm;
            cx.redOffset = c.ro;
            cx.greenMultiplier = c.gm;
            cx.greenOffset = c.go;
            cx.blueMultiplier = c.bm;
            cx.blueOffset = c.bo;
            TagWriter w;
            MovieWriter::WriteColorTransform(w, cx, withAlpha);
            WrittenReader wr(w);
            ColorTransform back;
            // A stale value, so that the reader has to overwrite the offset even when the record
            // carries no offsets.
            back.redOffset = 99;
            wr.r.ReadColorTransform(&back, withAlpha);
            EXPECT_EQ(back.redMultiplier, cx.redMultiplier);
            EXPECT_EQ(back.redOffset, cx.redOffset);
            EXPECT_EQ(back.greenMultiplier, cx.greenMultiplier);
            EXPECT_EQ(back.greenOffset, cx.greenOffset);
            EXPECT_EQ(back.blueMultiplier, cx.blueMultiplier);
            EXPECT_EQ(back.blueOffset, cx.blueOffset);
            // Without alpha the record has no alpha terms; the pair stays 256 and 0.
            EXPECT_EQ(back.alphaMultiplier, withAlpha ? cx.alphaMultiplier : 256);
            EXPECT_EQ(back.alphaOffset, withAlpha ? cx.alphaOffset : 0);
            // UpdateFlags on a copy derives the flags from the values just read; the reader must
            // already have left the same flags in place.
            ColorTransform expectedFlags = back;
            expectedFlags.UpdateFlags();
            EXPECT_EQ(back.flags, expectedFlags.flags);
            EXPECT_TRUE(wr.AtMarker());
        }
    }
}

TEST(RecordEncoding, EncodedU32AndStringsRoundTrip) {
    // Each byte carries seven bits of the value, so the pairs 127/128, 16383/16384 and so on lie
    // on either side of a step in length, from one byte up to five.
    const uint32_t values[] = {0, 1, 127, 128, 16383, 16384, 0x1fffff, 0x200000, 0x0fffffff, 0x10000000, 0xffffffffu};
    TagWriter w;
    for (uint32_t v : values) w.WriteEncodedU32(v);
    w.WriteString("");
    w.WriteString("name with spaces");
    WrittenReader wr(w);
    for (uint32_t v : values) EXPECT_EQ(wr.r.ReadEncodedU32(), v);
    EXPECT_STREQ(wr.r.ReadStringInPlace(), "");
    EXPECT_STREQ(wr.r.ReadStringInPlace(), "name with spaces");
    EXPECT_TRUE(wr.AtMarker());
}

TEST(RecordEncoding, BitFieldsRoundTripAcrossWordBoundaries) {
    struct Field {
        uint32_t value;
        // The widths add up to 101 bits. The 32-bit field covers bits 16 to 47 and the 31-bit one
        // bits 51 to 81, so both cross a 32-bit boundary.
        int bits;
    } fields[] = {{1, 1}, {0x15, 5}, {0x3ff, 10}, {0xdeadbeef, 32}, {0, 3}, {0x7fffffff, 31}, {0x12345, 17}, {1, 2}};
    TagWriter w;
    for (const Field& f : fields) w.WriteBits(f.value, f.bits);
    w.FlushBits();
    WrittenReader wr(w);
    for (const Field& f : fields) EXPECT_EQ(wr.r.ReadBits(f.bits), f.value) << f.bits;
    // 101 bits leave three spare in the thirteenth byte. FlushBits pads them and this skips them,
    // so the marker is read from a byte edge.
    wr.r.AlignToByte();
    EXPECT_TRUE(wr.AtMarker());
}

TEST(TagWriter, EndTagFillsShortAndLongHeaders) {
    TagWriter w;
    w.BeginTag(9, false);
    w.WriteU8(1);
    w.WriteU8(2);
    w.EndTag();
    w.BeginTag(1023, true);
    w.WriteU8(3);
    w.EndTag();
    ASSERT_EQ(w.Length(), 2 + 2 + 6 + 1);
    const uint8_t* d = w.Data();
    // EndTag fills in the header once the body is known: the code above six length bits, low byte
    // first. In the second tag 0x3f in those bits says that a four-byte length follows, here at
    // d[6] to d[9].
    EXPECT_EQ(d[0] | d[1] << 8, 9 << 6 | 2);
    EXPECT_EQ(d[4] | d[5] << 8, 1023 << 6 | 0x3f);
    EXPECT_EQ(d[6], 1);
    EXPECT_EQ(d[7] | d[8] | d[9], 0);
    EXPECT_FALSE(w.InTag());
}

// A length of 63 is 0x3f, the mark of the long form, so 62 is the most a short header can state.
// The header grows from 2 to 6 bytes and the body has to move up by 4; the first body byte still
// reading 0 shows that it did.
TEST(TagWriter, ShortTagTooLongForItsFieldBecomesLong) {
    TagWriter w;
    w.BeginTag(2, false);
    for (int i = 0; i < 63; i++) w.WriteU8(uint32_t(i));
    w.EndTag();
    ASSERT_EQ(w.Length(), 6 + 63);
    TagReader r;
    r.Init(w.Data(), 0, w.Length());
    EXPECT_EQ(r.ReadTagHeader(w.Length()), 2);
    EXPECT_EQ(r.tagEnd - r.position, 63);
    EXPECT_EQ(r.ReadU8(), 0);
}

TEST(TagWriter, StraightEdgeRecordLayout) {
    struct Case {
        int32_t delta;
        bool vertical;
        // Width of the delta with its sign, stored less 2 in four bits. 5 takes 3 + 1 = 4 and 1000
        // takes 10 + 1 = 11; 0 still takes the minimum of 2, and -65535 takes 17, the most that
        // four bits can state.
        int n;
    } cases[] = {{5, false, 4}, {-5, true, 4}, {0, false, 2}, {1000, true, 11}, {-65535, false, 17}};
    for (const Case& c : cases) {
        TagWriter w;
        w.WriteStraightEdge(c.delta, c.vertical);
        w.FlushBits();
        WrittenReader wr(w);
        EXPECT_EQ(wr.r.ReadBits(2), 3u);  // edge, straight
        EXPECT_EQ(int(wr.r.ReadBits(4)) + 2, c.n);
        EXPECT_EQ(wr.r.ReadBit(), false);
        EXPECT_EQ(wr.r.ReadBit(), c.vertical);
        EXPECT_EQ(wr.r.ReadSignedBits(c.n), c.delta);
    }
}

// Enough single bytes to make the buffer grow well past a small start; the samples spread over the
// whole length would show a block lost or misplaced on the way.
TEST(TagWriter, LargeWritesKeepEveryByte) {
    TagWriter w;
    for (int i = 0; i < 300000; i++) w.WriteU8(uint32_t(i * 7));
    ASSERT_EQ(w.Length(), 300000);
    EXPECT_FALSE(w.Failed());
    for (int i = 0; i < 300000; i += 9973) EXPECT_EQ(w.Data()[i], uint8_t(i * 7));
}
