// What loaded bytes are taken for, and the one-frame movies made of whole pictures and
// sounds: read back through the movie parser and a walk over their tags.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "movie/Movie.h"
#include "movie/TagTable.h"
#include "movie/TagWriter.h"
#include "player/LoaderContent.h"
#include "support/BitmapWriter.h"
#include "support/ImageFileWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The terminating NUL is left out, so Text("XV") is exactly two bytes.
Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One MPEG audio frame: the header and a zero body of the size the header gives.
struct FrameKind {
    // The sizes follow from the header's bit rate and sample rate: 144 * 128000 / 44100 gives 417
    // for MPEG-1, and 72 * 64000 / 22050 gives 208 for the lower versions, rounded down. A wrong
    // size would break the chain, because the next header is looked for that many bytes on.
    uint8_t header[4];
    int32_t bytes;
    int32_t samples;
};
constexpr FrameKind kMpeg1Stereo = {{0xFF, 0xFB, 0x90, 0x00}, 417, 1152};     // 128 kbit/s, 44100 Hz
// Differs from the stereo header only in the last byte, whose top two bits mark a single channel;
// size and sample count stay the same.
constexpr FrameKind kMpeg1Mono = {{0xFF, 0xFB, 0x90, 0xC0}, 417, 1152};
constexpr FrameKind kMpeg2At22050 = {{0xFF, 0xF3, 0x80, 0xC0}, 208, 576};    // 64 kbit/s, mono
constexpr FrameKind kMpeg2At24000 = {{0xFF, 0xF3, 0x84, 0x00}, 192, 576};
constexpr FrameKind kMpeg25At11025 = {{0xFF, 0xE3, 0x80, 0x00}, 417, 576};
constexpr FrameKind kMpeg25At12000 = {{0xFF, 0xE3, 0x84, 0x00}, 384, 576};
constexpr FrameKind kMpeg25At8000 = {{0xFF, 0xE3, 0x88, 0x00}, 576, 576};

// Puts whole frames end to end with no padding, so the frame at index i starts at i * kind.bytes.
Bytes Frames(const FrameKind& kind, int count) {
    Bytes out;
    for (int i = 0; i < count; i++) {
        Bytes frame(size_t(kind.bytes), 0);
        std::memcpy(frame.data(), kind.header, 4);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

Bytes Grey(int32_t width, int32_t height) { return Bytes(size_t(width) * size_t(height), 0x80); }

Bytes Png(int32_t width, int32_t height) {
    return ImageFileWriter::Png(width, height, std::vector<uint32_t>(size_t(width * height), 0xFF336699));
}

Bytes Gif(int32_t width, int32_t height) {
    return ImageFileWriter::Gif(width, height, {0x000000, 0xFFFFFF}, Bytes(size_t(width * height), 1));
}

TEST(LoaderSniff, BytesAreTakenForTheirKindInTheLoadersOrder) {
    SniffRules v8;
    v8.loadingVersion = 8;
    SniffRules v7;
    v7.loadingVersion = 7;
    SniffRules raw = v8;
    raw.rawData = true;
    SniffRules sound = v8;
    sound.soundLoad = true;
    // Copied from the sound rules, so both flags are set: soundStreams then turns the same bytes
    // from an event sound into a streaming one.
    SniffRules streaming = sound;
    streaming.soundStreams = true;
    const Bytes png = Png(2, 2);
    const Bytes gif = Gif(2, 2);
    const Bytes jpeg = BitmapWriter::Jpeg(8, 8, 1, Grey(8, 8));
    // 834 bytes, with the second header at 417. Cutting 200 leaves 634, which still holds that
    // header and passes; cutting to 400 ends inside the first frame and fails. A single whole
    // frame passes because it ends exactly with the data, while junk after it does not.
    const Bytes twoFrames = Frames(kMpeg1Stereo, 2);
    struct Case {
        const char* name;
        Bytes bytes;
        SniffRules rules;
        uint32_t kind;
    } cases[] = {
        {"movie", Text("XVQ\x09"), v8, kContentMovie},
        {"movie in lower case", Text("xvq"), v8, kContentMovie},
        {"compressed movie", Text("cVq\x0A"), v8, kContentMovie},
        {"markup", Text("<?xml"), v8, kContentMovie},
        {"two bytes of a movie", Text("XV"), v8, kContentUnknown},
        {"JPEG", jpeg, v8, kContentJpeg},
        {"JPEG for an old movie", jpeg, v7, kContentJpeg},
        {"PNG", png, v8, kContentPng},
        {"PNG of seven bytes", Bytes(png.begin(), png.begin() + 7), v8, kContentUnknown},
        {"PNG signature alone", Bytes(png.begin(), png.begin() + 8), v8, kContentPng},
        {"PNG for a version 7 movie", png, v7, kContentUnknown},
        {"GIF89a", gif, v8, kContentGif},
        {"GIF87a", Text("GIF87a"), v8, kContentGif},
        {"GIF88a", Text("GIF88a"), v8, kContentUnknown},
        {"GIF for a version 7 movie", gif, v7, kContentUnknown},
        {"unknown data", Text("hello there"), v8, kContentUnknown},
        {"unknown raw data", Text("hello there"), raw, kContentRaw},
        {"a movie for a raw receiver", Text("XVQ"), raw, kContentMovie},
        {"two frames, not a sound load", twoFrames, v8, kContentUnknown},
        {"two frames", twoFrames, sound, kContentEventSound},
        {"two frames streaming", twoFrames, streaming, kContentStreamSound},
        {"one whole frame", Frames(kMpeg1Stereo, 1), sound, kContentEventSound},
        {"junk before two frames", Concat({Text("ID3junk"), twoFrames}), sound, kContentEventSound},
        {"a frame and the next header", Bytes(twoFrames.begin(), twoFrames.end() - 200), sound, kContentEventSound},
        {"a frame cut short", Bytes(twoFrames.begin(), twoFrames.begin() + 400), sound, kContentUnknown},
        {"a frame and junk", Concat({Frames(kMpeg1Stereo, 1), Text("junk junk")}), sound, kContentUnknown},
        {"a wave file", Concat({Text("riff"), twoFrames}), sound, kContentUnknown},
        {"three bytes", Bytes{0xFF, 0xFB, 0x90}, sound, kContentUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SniffContentKind(c.bytes.data(), int32_t(c.bytes.size()), c.rules), c.kind) << c.name;
}

TEST(LoaderSniff, MpegFramesAreFoundWhereTheirChainStarts) {
    // The frames start at offset 3. The bytes before them are false starts: 0xFF followed by 0x00
    // is no header, and the 0xFF at offset 2 runs into the first frame's own 0xFF without a chain
    // of frames following from it.
    const Bytes data = Concat({Bytes{0xFF, 0x00, 0xFF}, Frames(kMpeg2At22050, 3)});
    EXPECT_EQ(FindFirstMpegFrame(data.data(), int32_t(data.size())), 3);
    EXPECT_EQ(FindFirstMpegFrame(nullptr, 10), -1);
    // The RIFF mark rules the data out at once, although three good frames follow it.
    const Bytes riff = Concat({Text("RIFF"), Frames(kMpeg2At22050, 3)});
    EXPECT_EQ(FindFirstMpegFrame(riff.data(), int32_t(riff.size())), -1);
}

// The tags of a movie in memory after its header: code, body.
struct WalkedTag {
    int code;
    Bytes body;
};

// Reads the tags independently of the movie parser, so a mistake shared by writer and parser would
// still show. Expects an uncompressed movie with a complete header.
std::vector<WalkedTag> WalkTags(const TagWriter& w) {
    const uint8_t* p = w.Data();
    const int32_t n = w.Length();
    const int bits = p[8] >> 3;
    // Skips 8 fixed bytes, then the frame rectangle, then 4 bytes of rate and frame count. The
    // rectangle is a 5-bit width and four fields of that width, rounded up to bytes: with 11-bit
    // fields that is 49 bits, or 7 bytes, and the first tag is at 19.
    int32_t at = 8 + (5 + 4 * bits + 7) / 8 + 4;
    std::vector<WalkedTag> tags;
    while (at + 2 <= n) {
        const uint32_t word = uint32_t(p[at]) | uint32_t(p[at + 1]) << 8;
        at += 2;
        // The low six bits are the length and the upper ten the code. A length of 0x3F means that
        // the real one follows as 32 bits, lowest byte first.
        uint32_t length = word & 0x3F;
        if (length == 0x3F) {
            length = uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
            at += 4;
        }
        // Added in 64 bits, as a large length would overflow the 32-bit position. A tag that runs
        // past the end stops the walk and is left out, so it shows as a missing code.
        if (at + int64_t(length) > n) break;
        tags.push_back({int(word >> 6), Bytes(p + at, p + at + length)});
        at += int32_t(length);
    }
    return tags;
}

std::vector<int> Codes(const std::vector<WalkedTag>& tags) {
    std::vector<int> codes;
    for (const WalkedTag& t : tags) codes.push_back(t.code);
    return codes;
}

// The movie parser's reading of the synthetic movie's header.
struct ParsedHeader {
    int32_t version = 0;
    Rect frame;
    double rate = 0;
    int32_t frames = 0;
    int16_t status = 0;
};

ParsedHeader Parse(const TagWriter& w) {
    Movie movie;
    // The whole movie is handed over in one piece and has to be there before ProcessLoadedData
    // reads the header from it.
    movie.ReceiveData(w.Data(), w.Length());
    movie.ProcessLoadedData();
    return {movie.GetFileVersion(), movie.GetFrameRect(), movie.GetFrameRate(), movie.GetFrameCount(),
            movie.GetStatus()};
}

// The header's own statement of the file length, lowest byte first. It must match the finished
// size, so the wrapper can fill it in only once the tags are written.
uint32_t LengthField(const TagWriter& w) {
    const uint8_t* p = w.Data();
    return uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
}

TEST(LoaderWrap, PicturesBecomeOneFrameMoviesOfTheirSizeInTwips) {
    struct Case {
        const char* name;
        uint32_t kind;
        Bytes bytes;
        int32_t loadingVersion;
        int32_t version;
        int32_t width, height;  // twips
        uint8_t fillType;
    } cases[] = {
        {"JPEG", kContentJpeg, BitmapWriter::Jpeg(40, 10, 1, Grey(40, 10)), 9, 8, 800, 200, 0x43},
        {"JPEG wider than 2880 pixels", kContentJpeg, BitmapWriter::Jpeg(4000, 100, 1, Grey(4000, 100)), 8, 8, 57600,
         2000, 0x43},
        {"progressive JPEG", kContentJpeg, BitmapWriter::ProgressiveJpeg(64, 32, 1, Grey(64, 32)), 7, 7, 1280, 640,
         0x41},
        {"JPEG for a version 5 movie", kContentJpeg, BitmapWriter::Jpeg(8, 8, 1, Grey(8, 8)), 5, 6, 160, 160, 0x41},
        {"JPEG without a loading movie", kContentJpeg, BitmapWriter::Jpeg(8, 8, 1, Grey(8, 8)), 0, 8, 160, 160, 0x41},
        {"PNG", kContentPng, Png(30, 20), 8, 8, 600, 400, 0x43},
        {"GIF", kContentGif, Gif(12, 7), 10, 8, 240, 140, 0x43},
        {"GIF wider than any edge record", kContentGif, Gif(4000, 3), 8, 8, 80000, 60, 0x43},
    };
    // A pixel is 20 twips: 40 by 10 becomes 800 by 200. Only the JPEG is capped, at 2880 * 20 =
    // 57600, while the GIF of 4000 pixels keeps its 80000. The version follows the loading movie
    // within 6 to 8: 5 gives 6, 10 gives 8, and 0, for no loading movie, also gives 8.
    for (const Case& c : cases) {
        TagWriter w;
        ASSERT_TRUE(WrapContent(c.kind, c.bytes.data(), int32_t(c.bytes.size()), c.loadingVersion, false, &w))
            << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.Data()), 3), "XVQ") << c.name;
        EXPECT_EQ(LengthField(w), uint32_t(w.Length())) << c.name;
        const ParsedHeader h = Parse(w);
        EXPECT_EQ(h.status, Movie::kStatusOk) << c.name;
        EXPECT_EQ(h.version, c.version) << c.name;
        EXPECT_EQ(h.frame.xmin, 0) << c.name;
        EXPECT_EQ(h.frame.xmax, c.width) << c.name;
        EXPECT_EQ(h.frame.ymax, c.height) << c.name;
        EXPECT_EQ(h.rate, 12.0) << c.name;
        EXPECT_EQ(h.frames, 1) << c.name;
        const std::vector<WalkedTag> tags = WalkTags(w);
        ASSERT_EQ(Codes(tags), (std::vector<int>{kTagCodeBitmap2, kTagCodeShape, kTagCodePlace2, kTagCodeShowFrame,
                                                 kTagCodeEnd}))
            << c.name;
        // The picture's tag: character 1, the JPEG's four extra marker bytes, the file.
        const Bytes& bitmap = tags[0].body;
        // The four bytes are an end marker and a new start marker, put before the file's own data.
        // PNG and GIF files go in unchanged.
        const Bytes extra = c.kind == kContentJpeg ? Bytes{0xFF, 0xD9, 0xFF, 0xD8} : Bytes{};
        EXPECT_EQ(bitmap, Concat({Bytes{1, 0}, extra, c.bytes})) << c.name;
        // The shape: character 2, its bounds, two bitmap fills (no bitmap, then the picture).
        const Bytes& shape = tags[1].body;
        const int bits = shape[2] >> 3;
        // The bounds begin after the two bytes of the character number and are packed like the
        // frame rectangle, so the fill list starts at the next whole byte.
        const size_t fills = 2 + size_t((5 + 4 * bits + 7) / 8);
        ASSERT_GT(shape.size(), fills + 7) << c.name;
        EXPECT_EQ(shape[0], 2) << c.name;
        EXPECT_EQ(shape[fills], 2) << c.name;
        // Expected as 0x43 when the loading movie is version 8 or later and 0x41 below that.
        // Without a loading movie it is 0x41 too, although the wrapped movie then says version 8.
        EXPECT_EQ(shape[fills + 1], c.fillType) << c.name;
        EXPECT_EQ(shape[fills + 2] | shape[fills + 3] << 8, 65535) << c.name;
        // The first fill starts at offset 1 and takes ten bytes: its type, a two-byte bitmap
        // number and seven bytes of matrix. The second one, with the picture, therefore starts at
        // 11.
        EXPECT_EQ(shape[fills + 11], c.fillType) << c.name;
        EXPECT_EQ(shape[fills + 12] | shape[fills + 13] << 8, 1) << c.name;
        // After the leading byte come depth 1 and character 2, the shape, each as two bytes with
        // the lower first.
        EXPECT_EQ(tags[2].body, (Bytes{0x02, 1, 0, 2, 0})) << c.name;
    }
}

TEST(LoaderWrap, ASecondEngineLoaderGetsItsAttributesAndAPlacedBitmap) {
    const Bytes jpeg = BitmapWriter::Jpeg(8, 4, 1, Grey(8, 4));
    TagWriter w;
    // The flag before the writer selects this form. An attributes tag comes first and the bitmap
    // is placed directly, so no shape is made to carry it.
    ASSERT_TRUE(WrapContent(kContentJpeg, jpeg.data(), int32_t(jpeg.size()), 9, true, &w));
    const std::vector<WalkedTag> tags = WalkTags(w);
    ASSERT_EQ(Codes(tags), (std::vector<int>{kTagCodeFileAttributes, kTagCodeBitmap2, kTagCodePlaceBitmap,
                                             kTagCodeShowFrame, kTagCodeEnd}));
    EXPECT_EQ(tags[0].body, (Bytes{8, 0, 0, 0}));
    EXPECT_EQ(tags[2].body[0], 1);
    EXPECT_EQ(tags[2].body[2], 1);
}

TEST(LoaderWrap, WhatHasNoReadableHeaderMakesNoMovie) {
    const Bytes jpeg = BitmapWriter::Jpeg(8, 8, 1, Grey(8, 8));
    const Bytes png = Png(4, 4);
    Bytes hugePng = png;
    // Byte 16 is the highest byte of the PNG's width, after 8 bytes of signature and 8 of chunk
    // length and type. The width becomes 0x7F000004, and 20 times that does not fit in 32 bits.
    hugePng[16] = 0x7F;  // a width of about two thousand million pixels
    struct Case {
        const char* name;
        uint32_t kind;
        Bytes bytes;
    } cases[] = {
        {"JPEG markers alone", kContentJpeg, Bytes{0xFF, 0xD8, 0xFF, 0xD9}},
        {"JPEG cut in its header", kContentJpeg, Bytes(jpeg.begin(), jpeg.begin() + 20)},
        {"PNG signature alone", kContentPng, Bytes(png.begin(), png.begin() + 8)},
        {"PNG too wide for twips", kContentPng, hugePng},
        {"GIF signature alone", kContentGif, Text("GIF89a")},
        {"a movie", kContentMovie, Text("XVQ\x08")},
        {"raw data", kContentRaw, Text("abc")},
        {"no MPEG frame", kContentEventSound, Text("no sound here at all")},
        {"empty", kContentJpeg, Bytes{}},
    };
    // Failing must be reported by the return value, also for empty data and for the kinds that
    // have no wrapped form, a movie and raw data. Each case gets its own writer, so nothing
    // carries over.
    for (const Case& c : cases) {
        TagWriter w;
        EXPECT_FALSE(WrapContent(c.kind, c.bytes.data(), int32_t(c.bytes.size()), 9, false, &w)) << c.name;
    }
}

TEST(LoaderWrap, EventSoundsBecomeOneSoundDefinitionFromTheirFirstFrame) {
    struct Case {
        const char* name;
        FrameKind frame;
        int count;
        // Reading 0x2F from the top: codec 2 in four bits, rate index 3 in two, then one bit each
        // for 16-bit and stereo. Mono clears the last bit and gives 0x2E. Rates without an index
        // of their own borrow one: 24000 and 8000 Hz are written as 3, 12000 Hz as 2.
        uint8_t format;  // codec 2, the rate index, 16-bit, stereo
    } cases[] = {
        {"MPEG-1 stereo", kMpeg1Stereo, 3, 0x2F},
        {"MPEG-1 mono", kMpeg1Mono, 2, 0x2E},
        {"MPEG-2 at 22050 Hz", kMpeg2At22050, 4, 0x2A},
        {"MPEG-2 at 24000 Hz", kMpeg2At24000, 2, 0x2F},
        {"MPEG-2.5 at 11025 Hz", kMpeg25At11025, 2, 0x27},
        {"MPEG-2.5 at 12000 Hz", kMpeg25At12000, 2, 0x2B},
        {"MPEG-2.5 at 8000 Hz", kMpeg25At8000, 2, 0x2F},
    };
    for (const Case& c : cases) {
        const Bytes frames = Frames(c.frame, c.count);
        // The eight bytes of junk in front must not reach the sound: the data is expected to begin
        // at the first frame found.
        const Bytes data = Concat({Text("TAG junk"), frames});
        TagWriter w;
        ASSERT_TRUE(WrapContent(kContentEventSound, data.data(), int32_t(data.size()), 8, false, &w)) << c.name;
        const ParsedHeader h = Parse(w);
        // A sound has no size, so the movie gets a frame of one pixel, 20 twips. Its header says
        // one frame although no show-frame tag is written.
        EXPECT_EQ(h.frame.xmax, 20) << c.name;
        EXPECT_EQ(h.frame.ymax, 20) << c.name;
        EXPECT_EQ(h.frames, 1) << c.name;
        const std::vector<WalkedTag> tags = WalkTags(w);
        ASSERT_EQ(Codes(tags), (std::vector<int>{kTagCodeSound, kTagCodeEnd})) << c.name;
        const Bytes& sound = tags[0].body;
        // Nine bytes come before the frames: two for the character number, one for the format,
        // four for the sample count and two that are 0.
        ASSERT_EQ(sound.size(), 9 + frames.size()) << c.name;
        EXPECT_EQ(sound[0] | sound[1] << 8, 1) << c.name;
        EXPECT_EQ(sound[2], c.format) << c.name;
        const uint32_t samples = uint32_t(sound[3] | sound[4] << 8 | sound[5] << 16 | sound[6] << 24);
        // The count covers the whole file: three MPEG-1 frames give 3 * 1152 = 3456 samples. The
        // wrapper has to step through the frames to know it.
        EXPECT_EQ(samples, uint32_t(c.frame.samples * c.count)) << c.name;
        EXPECT_EQ(sound[7] | sound[8] << 8, 0) << c.name;
        EXPECT_EQ(Bytes(sound.begin() + 9, sound.end()), frames) << c.name;
    }
}

}  // namespace
