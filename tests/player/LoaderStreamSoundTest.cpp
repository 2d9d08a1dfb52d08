// Streaming MPEG audio turned into movie tags chunk by chunk: the same frames whatever
// the chunks, junk and oversized frames dropped, the rate set after the first batch
// that has frames.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "movie/Movie.h"
#include "movie/TagTable.h"
#include "player/LoaderStreamSound.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(LoaderRingBuffer, WritesAndReadsWrapAtTheEnd) {
    RingBuffer ring;
    ASSERT_TRUE(ring.Create(8));
    const uint8_t in[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(ring.Write(in, 6), 6);
    uint8_t out[10] = {};
    EXPECT_EQ(ring.Read(out, 4, true), 4);
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(ring.Write(in, 10), 6);  // only what fits, wrapping
    EXPECT_EQ(ring.Count(), 8);
    EXPECT_EQ(ring.Peek(out, 10), 8);
    EXPECT_EQ(ring.Count(), 8);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{5, 6, 1, 2, 3, 4, 5, 6}));
    ring.Drop(3);
    EXPECT_EQ(ring.Read(out, 10, true), 5);
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{2, 3, 4, 5, 6}));
    EXPECT_EQ(ring.Count(), 0);
}

// MPEG-1 layer III frames of 417 bytes (128 kbit/s, 44100 Hz, stereo) with a marker byte.
Bytes Frames(int count) {
    Bytes out;
    for (int i = 0; i < count; i++) {
        Bytes frame(417, uint8_t(i + 1));
        const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x00};
        std::memcpy(frame.data(), header, 4);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

struct Walked {
    std::vector<int> codes;
    std::vector<Bytes> bodies;
};

Walked Walk(const Bytes& movie) {
    Walked w;
    const int bits = movie[8] >> 3;
    size_t at = 8 + size_t((5 + 4 * bits + 7) / 8) + 4;
    while (at + 2 <= movie.size()) {
        const uint32_t word = uint32_t(movie[at]) | uint32_t(movie[at + 1]) << 8;
        at += 2;
        uint32_t length = word & 0x3F;
        if (length == 0x3F) {
            length = uint32_t(movie[at]) | uint32_t(movie[at + 1]) << 8 | uint32_t(movie[at + 2]) << 16 |
                     uint32_t(movie[at + 3]) << 24;
            at += 4;
        }
        if (at + length > movie.size()) break;
        w.codes.push_back(int(word >> 6));
        w.bodies.emplace_back(movie.begin() + ptrdiff_t(at), movie.begin() + ptrdiff_t(at + length));
        at += length;
    }
    return w;
}

Bytes Convert(const Bytes& mp3, size_t chunk, StreamSoundConverter* converter) {
    Bytes movie;
    for (size_t at = 0; at < mp3.size(); at += chunk)
        EXPECT_TRUE(converter->Convert(mp3.data() + at, int32_t(std::min(chunk, mp3.size() - at)), &movie));
    converter->Finish(&movie);
    return movie;
}

TEST(LoaderStreamSound, TheFramesAreTheSameWhateverTheChunks) {
    const Bytes mp3 = Frames(12);
    for (size_t chunk : {size_t(1), size_t(100), size_t(417), size_t(5000), mp3.size()}) {
        SCOPED_TRACE(chunk);
        StreamSoundConverter converter(9, int32_t(mp3.size()));
        const Bytes movie = Convert(mp3, chunk, &converter);
        EXPECT_EQ(converter.FramesWritten(), 12);
        EXPECT_EQ(converter.HeaderFrameRate(), 38);  // 44100 / 1152
        EXPECT_NEAR(converter.FrameIntervalMs(), 1152 * 1000.0 / 44100, 1e-9);
        EXPECT_NEAR(converter.TotalDurationMs(), 12 * 1152 * 1000.0 / 44100, 1e-6);
        const Walked w = Walk(movie);
        ASSERT_GE(w.codes.size(), 4u);
        std::vector<int> expected = {kTagCodeStreamSoundHead, kTagCodeStreamSoundBlock};
        for (int i = 0; i < 12; i++) {
            expected.push_back(kTagCodeShowFrame);
            expected.push_back(kTagCodeStreamSoundBlock);
        }
        expected.push_back(kTagCodeShowFrame);
        expected.push_back(kTagCodeEnd);
        EXPECT_EQ(w.codes, expected);
        // The head: reserved bits, the rate index 3, 16-bit, stereo; then codec 2 the same way.
        EXPECT_EQ(w.bodies[0], (Bytes{0x0F, 0x2F, 0x80, 0x04, 0, 0}));
        // A silent block first, then each frame after its two sample counts.
        EXPECT_EQ(w.bodies[1], Bytes(421, 0));
        for (int i = 0; i < 12; i++) {
            const Bytes& block = w.bodies[size_t(3 + 2 * i)];
            ASSERT_EQ(block.size(), 421u);
            EXPECT_EQ(Bytes(block.begin(), block.begin() + 4), (Bytes{0x80, 0x04, 0x80, 0x04}));
            EXPECT_EQ(block[10], uint8_t(i + 1));
        }
        // The header announces 1000 frames at the rate of the first batch.
        Movie parsed;
        parsed.ReceiveData(movie.data(), int32_t(movie.size()));
        EXPECT_EQ(parsed.GetStatus(), Movie::kStatusOk);
        EXPECT_EQ(parsed.GetFrameCount(), 1000);
        EXPECT_EQ(parsed.GetFrameRate(), 38.0);
        EXPECT_EQ(parsed.GetFrameRect().xmax, 200);
    }
}

TEST(LoaderStreamSound, JunkAndOversizedFramesAreDropped) {
    // MPEG-1 at 320 kbit/s and 32000 Hz: frames of 1440 bytes, longer than any taken.
    Bytes big(1440, 0);
    const uint8_t bigHeader[4] = {0xFF, 0xFB, 0xE8, 0x00};
    std::memcpy(big.data(), bigHeader, 4);
    Bytes mp3 = {'j', 'u', 'n', 'k', 0xFF, 0x00};
    const Bytes two = Frames(2);
    mp3.insert(mp3.end(), big.begin(), big.end());
    mp3.insert(mp3.end(), two.begin(), two.end());
    StreamSoundConverter converter(8, -1);
    const Bytes movie = Convert(mp3, 700, &converter);
    EXPECT_EQ(converter.FramesWritten(), 2);
    const Walked w = Walk(movie);
    EXPECT_EQ(w.codes.size(), 2u + 2 * 2 + 2);
}

TEST(LoaderStreamSound, ABatchWithoutFramesLeavesTheRateAlone) {
    const Bytes mp3 = Frames(3);
    StreamSoundConverter converter(9, -1);
    Bytes movie;
    // Part of a frame: nothing to write, nothing divided by zero frames.
    ASSERT_TRUE(converter.Convert(mp3.data(), 100, &movie));
    EXPECT_TRUE(movie.empty());
    EXPECT_EQ(converter.HeaderFrameRate(), 12);
    EXPECT_EQ(converter.FrameIntervalMs(), 0);
    ASSERT_TRUE(converter.Convert(mp3.data() + 100, int32_t(mp3.size() - 100), &movie));
    EXPECT_EQ(converter.HeaderFrameRate(), 38);
    // The last frame waits for the header after it until the load ends.
    EXPECT_EQ(converter.FramesWritten(), 2);
    converter.Finish(&movie);
    EXPECT_EQ(converter.FramesWritten(), 3);
    // Nothing converted ends without a movie.
    StreamSoundConverter empty(9, -1);
    Bytes none;
    empty.Finish(&none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
