// The sound decoder over MPEG audio: buffering, skips, rate conversion, ends.
#include <gtest/gtest.h>

#include <vector>

#include "sound/Mp3SoundDecoder.h"
#include "sound/MpegAudioHeader.h"
#include "sound/SoundFixtures.h"

using namespace soundtest;

namespace {

// Checks the sound decoder sample by sample against a plain decode of the same bytes by the frame
// decoder. Make encodes a generated signal, stores that reference next to the MP3 bytes and
// describes the bytes in a SoundData; a test then adjusts the SoundData, opens a decoder on it and
// compares the output with the matching place in the reference. Open comes first, then Prime where
// a test uses it, then Decode, for which a null output pointer means a skip. The SoundData and its
// bytes have to stay alive and in place while the decoder works on them.
struct Fixture {
    std::vector<uint8_t> mp3;
    DecodeResult reference;  // our frame decoder, every frame
    SoundData sound;
};

// The sound's data pointer aims into f.mp3. It survives the return because moving a vector keeps
// its buffer; a copied Fixture would hold a sound that still points at the bytes of the first one.
Fixture Make(int rate, int channels, int bitrate, uint32_t rateIndex, double seconds = 1.0) {
    Fixture f;
    EncodeOptions o;
    o.rate = rate;
    o.channels = channels;
    o.bitrate = bitrate;
    f.mp3 = EncodeMp3(MakeSignal(Signal::Sweep, rate, channels, seconds), o);
    f.reference = DecodeWithFrameDecoder(f.mp3);
    // The rate index goes into bits 2 and 3 and bit 0 marks stereo: index 3 with two channels
    // gives 0x22 | 0x0C | 1 = 0x2F, index 2 with one channel gives 0x2A.
    f.sound.format = 0x22 | (rateIndex << 2) | (channels == 2 ? 1u : 0u);
    f.sound.data = f.mp3.data();
    f.sound.dataLength = static_cast<int32_t>(f.mp3.size());
    // The samples are interleaved, so the division turns values into frames; a stereo reference of
    // 2304 values counts as 1152.
    f.sound.sampleCount = static_cast<int32_t>(f.reference.samples.size() / static_cast<size_t>(channels));
    return f;
}

// Asks for at most piece frames at a time, with a shorter last request. A result of zero or less
// ends the loop, so the returned vector can be shorter than asked and callers have to compare its
// size or its whole content.
std::vector<int16_t> DecodeAll(Mp3SoundDecoder& d, int frames, int channels, int piece) {
    std::vector<int16_t> out;
    std::vector<int16_t> buf(static_cast<size_t>(piece) * channels);
    int done = 0;
    while (done < frames) {
        int n = frames - done < piece ? frames - done : piece;
        int got = d.Decode(buf.data(), n);
        if (got <= 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + got * channels);
        done += got;
    }
    return out;
}

TEST(Mp3SoundDecoder, SequentialDecodeGivesEveryFrameInAnyRequestSize) {
    Fixture f = Make(44100, 2, 128, 3);
    ASSERT_FALSE(f.reference.samples.empty());
    // A 44.1 kHz MPEG frame holds 1152 samples per channel. These sizes leave part of a frame over
    // for the next call (1 and 1000) or need several frames in one call (5000), and none may lose
    // or repeat a sample.
    for (int piece : {1, 1000, 5000}) {
        Mp3SoundDecoder d;
        d.Open(&f.sound, true);
        std::vector<int16_t> out = DecodeAll(d, f.sound.sampleCount, 2, piece);
        EXPECT_EQ(out, f.reference.samples) << piece;
    }
}

TEST(Mp3SoundDecoder, SeekSamplesAreSkippedAtTheStart) {
    Fixture f = Make(22050, 1, 32, 2);
    // At 22050 Hz a frame has 576 samples, so 1105 covers one whole frame and 529 samples of the
    // next. The skipped part must still be decoded, since the samples after it are compared
    // exactly.
    f.sound.seekSamples = 1105;
    Mp3SoundDecoder d;
    d.Open(&f.sound, true);
    std::vector<int16_t> out = DecodeAll(d, 3000, 1, 700);
    ASSERT_EQ(out.size(), 3000u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), f.reference.samples.begin() + 1105));
}

// The skip rule read as: a frame is stepped over by its header while its samples
// plus the sound's seekSamples are fewer than the frames still to skip; the rest
// is decoded and dropped.
TEST(Mp3SoundDecoder, SkipStepsByHeadersWhileFrameAndSeekSamplesStayShortOfTheTarget) {
    Fixture f = Make(44100, 2, 128, 3, 1.5);
    {
        Mp3SoundDecoder d;
        d.Open(&f.sound, true);
        // A skip reports the full count at once although no data has been touched; the work is
        // done by the next Decode that has an output.
        EXPECT_EQ(d.Decode(nullptr, 10000), 10000);
        EXPECT_EQ(d.FramesDecoded(), 0);  // skips are lazy
        std::vector<int16_t> out(200);
        EXPECT_EQ(d.Decode(out.data(), 100), 100);
        // 10000 - 8 x 1152 = 784 <= 1152: eight frames stepped, the ninth decoded.
        EXPECT_EQ(d.FramesStepped(), 8);
        // The ninth frame loses its first 784 samples to the skip and has 368 left, enough for the
        // 100 requested without decoding a tenth.
        EXPECT_EQ(d.FramesDecoded(), 1);
    }
    {
        f.sound.seekSamples = 1152;
        Mp3SoundDecoder d;
        d.Open(&f.sound, true);
        d.Decode(nullptr, 10000);
        std::vector<int16_t> out(200);
        EXPECT_EQ(d.Decode(out.data(), 100), 100);
        // 11152 frames to skip; stepping stops at 1936 <= 1152 + 1152.
        EXPECT_EQ(d.FramesStepped(), 8);
        // After eight steps 1936 frames remain to be dropped: all 1152 of the first decoded frame
        // and 784 of the second. That leaves 368 to serve the request.
        EXPECT_EQ(d.FramesDecoded(), 2);
    }
}

TEST(Mp3SoundDecoder, SkipWithRoomToRebuildTheReservoirLandsOnTheSequentialSamples) {
    Fixture f = Make(44100, 2, 128, 3, 1.5);
    // Three frames of margin rebuild the reservoir and the filter state.
    f.sound.seekSamples = 3 * 1152;
    // The target is 20000 + 3456 = 23456. Stepping goes on while more than 1152 + 3456 = 4608
    // remain, so 17 frames are stepped over and 3872 samples are decoded and dropped, which is
    // three whole frames and 416 samples of a fourth.
    Mp3SoundDecoder d;
    d.Open(&f.sound, true);
    d.Decode(nullptr, 20000);
    std::vector<int16_t> out(2 * 500);
    ASSERT_EQ(d.Decode(out.data(), 500), 500);
    EXPECT_GT(d.FramesStepped(), 10);
    // The reference starts at the first encoded sample, so seekSamples is added to the skip; the
    // factor 2 turns stereo frames into interleaved values.
    const size_t start = static_cast<size_t>(20000 + 3 * 1152) * 2;
    int maxDiff = 0;
    for (size_t i = 0; i < out.size(); ++i) maxDiff = std::max(maxDiff, std::abs(out[i] - f.reference.samples[start + i]));
    // One step of difference is allowed because the filter state is rebuilt from a few frames here
    // and not carried through from the start.
    EXPECT_LE(maxDiff, 1);
}

TEST(Mp3SoundDecoder, MismatchedRateDropsFramesWhenFlagged) {
    Fixture f = Make(24000, 1, 64, 2);  // 24 kHz data, the format says 22 kHz
    const std::vector<int16_t>& src = f.reference.samples;
    f.sound.sampleCount = 0;
    {
        f.sound.rateDiffers = 1;
        Mp3SoundDecoder d;
        d.Open(&f.sound, true);
        // The output is shorter than the source by the ratio of the rates. Ten frames fewer keep
        // the request clear of the end, where silence would replace source samples.
        const int want = static_cast<int>(src.size() * 22050 / 24000) - 10;
        std::vector<int16_t> out = DecodeAll(d, want, 1, 999);
        ASSERT_EQ(out.size(), static_cast<size_t>(want));
        // Each output frame takes the source frame the phase points at.
        long phase = 22050;
        // Each output frame lowers the phase by 1950 net: 22050, 20100, and so on down to 600 at
        // output 11. Subtracting 24000 there gives -23400, which needs two additions of 22050, so
        // output 12 takes source frame 13 and source frame 12 is dropped.
        size_t i = 0;
        for (int n = 0; n < want; ++n) {
            ASSERT_EQ(out[static_cast<size_t>(n)], src[i]) << n;
            phase -= 24000;
            while (phase < 1) {
                phase += 22050;
                ++i;
            }
        }
    }
    {
        // With the flag off the differing rate in the MPEG header is ignored and the source frames
        // come out one for one.
        f.sound.rateDiffers = 0;
        Mp3SoundDecoder d;
        d.Open(&f.sound, true);
        std::vector<int16_t> out = DecodeAll(d, static_cast<int>(src.size()), 1, 999);
        EXPECT_EQ(out, src);
    }
}

TEST(Mp3SoundDecoder, SlowerDataRepeatsFrames) {
    Fixture f = Make(11025, 1, 32, 2);  // 11 kHz data played as 22 kHz
    f.sound.rateDiffers = 1;
    Mp3SoundDecoder d;
    d.Open(&f.sound, true);
    std::vector<int16_t> out = DecodeAll(d, 4000, 1, 1234);
    ASSERT_EQ(out.size(), 4000u);
    // Half the rate means that each source frame is used twice: outputs 0 and 1 take source 0,
    // outputs 2 and 3 take source 1. The 4000 outputs therefore use 2000 source frames.
    for (size_t n = 0; n < out.size(); ++n) ASSERT_EQ(out[n], f.reference.samples[n / 2]) << n;
}

TEST(Mp3SoundDecoder, EndOfDataFillsTheRequestWithSilence) {
    Fixture f = Make(22050, 1, 32, 2, 0.3);
    Mp3SoundDecoder d;
    d.Open(&f.sound, true);
    const int total = static_cast<int>(f.reference.samples.size());
    // The fill value is not zero, so the zeros checked at the end must have been written by the
    // decoder.
    std::vector<int16_t> out(static_cast<size_t>(total) + 1000, 0x1234);
    // The silence counts as decoded frames. A caller cannot tell from the result that a complete
    // sound has run out.
    EXPECT_EQ(d.Decode(out.data(), total + 1000), total + 1000);
    EXPECT_TRUE(std::equal(f.reference.samples.begin(), f.reference.samples.end(), out.begin()));
    for (size_t i = static_cast<size_t>(total); i < out.size(); ++i) ASSERT_EQ(out[i], 0);
}

TEST(Mp3SoundDecoder, DataStillArrivingGivesFewerFramesThenContinues) {
    Fixture f = Make(22050, 2, 64, 2, 0.8);
    // While the sound is marked incomplete, running out of bytes must give a short count and no
    // silence, because silence would shift everything that arrives later.
    f.sound.complete = 0;
    f.sound.dataLength = static_cast<int32_t>(f.mp3.size() / 3);
    Mp3SoundDecoder d;
    d.Open(&f.sound, true);
    const int total = static_cast<int>(f.reference.samples.size() / 2);
    std::vector<int16_t> out(static_cast<size_t>(total) * 2);
    int first = d.Decode(out.data(), total);
    EXPECT_GT(first, 0);
    EXPECT_LT(first, total / 2);
    // The decoder was opened on this same SoundData, so the new length and flag have to be picked
    // up by the next Decode without another Open.
    f.sound.dataLength = static_cast<int32_t>(f.mp3.size());
    f.sound.complete = 1;
    int second = d.Decode(out.data() + first * 2, total - first);
    EXPECT_EQ(first + second, total);
    // Exact equality across the join shows that the frame cut off at one third of the bytes was
    // neither lost nor decoded twice.
    EXPECT_EQ(out, f.reference.samples);
}

TEST(Mp3SoundDecoder, StereoDataForAMonoFormatIsMixedDown) {
    Fixture f = Make(44100, 2, 128, 3, 0.3);
    // Clearing bit 0 turns 0x2F into 0x2E: the format now asks for mono while the MPEG headers
    // still say stereo.
    f.sound.format &= ~1u;
    Mp3SoundDecoder d;
    d.Open(&f.sound, true);
    std::vector<int16_t> out = DecodeAll(d, 3000, 1, 512);
    ASSERT_EQ(out.size(), 3000u);
    // The sum is formed in int, so two loud samples do not overflow, and the division rounds
    // toward zero: -3 / 2 is -1. A shift would give -2 and fail here.
    for (size_t n = 0; n < out.size(); ++n)
        ASSERT_EQ(out[n], (f.reference.samples[2 * n] + f.reference.samples[2 * n + 1]) / 2);
}

TEST(Mp3SoundDecoder, CorruptedAndTruncatedDataNeverReadOutside) {
    Fixture f = Make(44100, 2, 128, 3, 0.5);
    // The fixed seed makes the damage the same on each run, so a failing round can be repeated.
    uint32_t seed = 99;
    for (int round = 0; round < 20; ++round) {
        std::vector<uint8_t> bytes = f.mp3;
        for (int k = 0; k < 40; ++k) {
            seed = seed * 1664525u + 1013904223u;
            bytes[(seed >> 8) % bytes.size()] ^= static_cast<uint8_t>(seed);
        }
        bytes.resize(bytes.size() - (seed % 700));
        SoundData sound = f.sound;
        sound.data = bytes.data();
        sound.dataLength = static_cast<int32_t>(bytes.size());
        Mp3SoundDecoder d;
        d.Open(&sound, true);
        // Odd rounds skip first, which sends the damaged headers through the stepping path as well
        // as through full decoding.
        if (round % 2) d.Decode(nullptr, 5000 + round * 100);
        std::vector<int16_t> out(2 * 4096);
        // Ten requests ask for 40960 frames, more than the half second of sound holds, so the
        // damaged end of the data is reached too. Only the range of the count is checked, since
        // the content of damaged frames is not fixed.
        for (int i = 0; i < 10; ++i) {
            int got = d.Decode(out.data(), 4096);
            ASSERT_GE(got, 0);
            ASSERT_LE(got, 4096);
        }
    }
}

// With no bytes set the result is 0, unlike a sound that has data and ends, which is filled up
// with silence.
TEST(Mp3SoundDecoder, NoDataDecodesNothing) {
    SoundData sound;
    sound.format = 0x2E;
    Mp3SoundDecoder d;
    d.Open(&sound, true);
    int16_t out[100];
    EXPECT_EQ(d.Decode(out, 100), 0);
}

}  // namespace

namespace {

TEST(Mp3SoundDecoderLayout, ChannelCountChangingBetweenFramesKeepsEachFramesSamples) {
    // Mono frames followed by stereo frames at the same rate: the locked header
    // does not cover the channel mode, so both decode in one stream.
    EncodeOptions mono;
    mono.rate = 22050;
    mono.channels = 1;
    mono.bitrate = 32;
    EncodeOptions stereo = mono;
    stereo.channels = 2;
    std::vector<uint8_t> a = EncodeMp3(MakeSignal(Signal::Sine, 22050, 1, 0.3), mono);
    std::vector<uint8_t> b = EncodeMp3(MakeSignal(Signal::Sine, 22050, 2, 0.3), stereo);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    std::vector<uint8_t> both = a;
    both.insert(both.end(), b.begin(), b.end());
    DecodeResult monoRef = DecodeWithFrameDecoder(a);
    SoundData sound;
    sound.format = 0x2A;  // 22 kHz 16-bit mono
    sound.data = both.data();
    sound.dataLength = static_cast<int32_t>(both.size());
    Mp3SoundDecoder d;
    d.Open(&sound, true);
    const int first = static_cast<int>(monoRef.samples.size());
    std::vector<int16_t> out(static_cast<size_t>(first) + 3000);
    ASSERT_EQ(d.Decode(out.data(), first + 3000), first + 3000);
    EXPECT_TRUE(std::equal(monoRef.samples.begin(), monoRef.samples.end(), out.begin()));
    // The stereo part arrives mixed down; it is not silence.
    int loud = 0;
    // Counting starts 1500 frames after the join, leaving the second stream time to get past its
    // quiet start.
    for (int i = first + 1500; i < first + 3000; ++i) loud += std::abs(out[static_cast<size_t>(i)]) > 1000;
    EXPECT_GT(loud, 100);
}

// Where each frame of an MPEG byte stream begins.
std::vector<size_t> FrameStarts(const std::vector<uint8_t>& mp3) {
    // Frame lengths differ by a padding byte (417 or 418 bytes at 128 kbit/s and 44.1 kHz), so the
    // starts have to be found by walking the headers. The walk ends at the first bytes that are no
    // header, and a frame cut off by the end of the data is left out.
    std::vector<size_t> at;
    for (size_t pos = 0; pos + 4 <= mp3.size();) {
        MpegAudioHeaderInfo h;
        if (!ParseMpegAudioHeader(&mp3[pos], &h) || pos + size_t(h.FrameBytes()) > mp3.size()) break;
        at.push_back(pos);
        pos += size_t(h.FrameBytes());
    }
    return at;
}

// Decoding that starts afresh at a frame inside the stream (a jump) gives what a straight
// decode gives there once the frames before it have primed the decoder; without them the
// first frames are silent or garbled.
TEST(Mp3SoundDecoderPriming, DecodingFromAFrameAfterPrimingEqualsTheStraightDecode) {
    // The number of priming frames grows as frames shrink, because the reservoir is measured in
    // bytes: a frame at 24 kbit/s and 22050 Hz has about 78 bytes, one at 320 kbit/s and 44.1 kHz
    // about 1044.
    struct Case {
        int rate, channels, bitrate;
        uint32_t rateIndex;
        int primeFrames;
    } cases[] = {
        {22050, 1, 48, 2, 8},    // one granule a frame: the two frames before must decode whole
        {22050, 1, 24, 2, 12},   // a low rate leans hardest on the reservoir
        {44100, 2, 128, 3, 6},
        {44100, 2, 320, 3, 3},   // large frames: three of them cover the reservoir
        {11025, 1, 16, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, " << c.bitrate << " kbit/s");
        Fixture f = Make(c.rate, c.channels, c.bitrate, c.rateIndex, 2.0);
        const std::vector<size_t> starts = FrameStarts(f.mp3);
        // More than 40 frames leave room for the furthest read, three frames from frame 33, and
        // the longest priming, 12 frames before frame 20, still starts inside the stream.
        ASSERT_GT(starts.size(), 40u);
        MpegAudioHeaderInfo h;
        ASSERT_TRUE(ParseMpegAudioHeader(&f.mp3[0], &h));
        const int spf = h.samplesPerFrame;
        for (size_t k : {size_t(20), size_t(33)}) {
            SCOPED_TRACE(testing::Message() << "from frame " << k);
            SoundData tail = f.sound;
            tail.data = f.mp3.data() + starts[k];
            tail.dataLength = int32_t(f.mp3.size() - starts[k]);
            tail.sampleCount = f.sound.sampleCount - int32_t(k) * spf;
            const size_t frames = size_t(3 * spf);
            const auto straight = f.reference.samples.begin() + long(k * size_t(spf) * size_t(c.channels));
            // The priming bytes end exactly where the tail begins. A gap would leave the reservoir
            // without the bytes directly before frame k.
            const size_t primeFrom = starts[k - size_t(c.primeFrames)];
            for (bool primed : {false, true}) {
                Mp3SoundDecoder d;
                d.Open(&tail, true);
                if (primed) d.Prime(f.mp3.data() + primeFrom, int32_t(starts[k] - primeFrom));
                std::vector<int16_t> out = DecodeAll(d, int(frames), c.channels, 700);
                ASSERT_EQ(out.size(), frames * size_t(c.channels));
                const bool same = std::equal(out.begin(), out.end(), straight);
                // The unprimed run has to differ. If it matched as well, the chosen frame would
                // not depend on earlier ones and the primed match would prove nothing.
                EXPECT_EQ(same, primed) << (primed ? "primed" : "not primed");
            }
        }
    }
}

// Priming that cannot be trusted is dropped: one frame alone (no follower confirms its
// header) or bytes that are not frames leave the decoder as a plain reset does.
TEST(Mp3SoundDecoderPriming, UnconfirmedOrForeignPrimingBytesChangeNothing) {
    Fixture f = Make(22050, 1, 48, 2, 1.0);
    const std::vector<size_t> starts = FrameStarts(f.mp3);
    ASSERT_GT(starts.size(), 20u);
    constexpr size_t k = 12;
    SoundData tail = f.sound;
    tail.data = f.mp3.data() + starts[k];
    tail.dataLength = int32_t(f.mp3.size() - starts[k]);
    tail.sampleCount = 4000;
    // The repeated byte holds no 0xFF, so no sync word can be found in it.
    const std::vector<uint8_t> noise(700, 0x5A);
    struct Case {
        const char* name;
        const uint8_t* bytes;
        int32_t length;
    } cases[] = {
        {"one frame", f.mp3.data() + starts[k - 1], int32_t(starts[k] - starts[k - 1])},
        {"not frames", noise.data(), int32_t(noise.size())},
        {"nothing", nullptr, 0},
    };
    Mp3SoundDecoder plain;
    plain.Open(&tail, true);
    // The yardstick is an unprimed decoder and not the reference, because the first frames after a
    // fresh start need not equal the straight decode.
    const std::vector<int16_t> expected = DecodeAll(plain, 4000, 1, 700);
    ASSERT_EQ(expected.size(), 4000u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mp3SoundDecoder d;
        d.Open(&tail, true);
        // The single frame ends right at the next header, which lies outside the given length and
        // so cannot confirm it. A null pointer with length 0 must be accepted as well.
        d.Prime(c.bytes, c.length);
        EXPECT_EQ(DecodeAll(d, 4000, 1, 700), expected);
    }
}

}  // namespace
