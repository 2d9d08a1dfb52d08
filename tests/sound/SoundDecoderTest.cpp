// The format word, the factory and the raw PCM decoder.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sound/AdpcmDecoder.h"
#include "sound/Mp3SoundDecoder.h"
#include "sound/SoundDecoder.h"
#include "sound/SpeechDecoder.h"

namespace {

// Bit 0 doubles the size for stereo and bit 1 doubles it for 16-bit samples. 0x0E has only the
// second set and gives 2 bytes; the rate and codec bits have no effect.
TEST(SoundFormat, FrameSizeFollowsWidthAndChannels) {
    EXPECT_EQ(SoundFormatFrameSize(0x3F), 4);
    EXPECT_EQ(SoundFormatFrameSize(0x0E), 2);
    EXPECT_EQ(SoundFormatFrameSize(0x01), 2);
    EXPECT_EQ(SoundFormatFrameSize(0x00), 1);
}

TEST(SoundFormat, UnitsAtFortyFourKilohertzShiftByRate) {
    // 5512 Hz counts as one eighth of 44100 Hz.
    EXPECT_EQ(SoundFramesToUnits(100, 0x00), 800);
    // The shift is 3 minus the rate code in bits 2 and 3. Here 44100 >> 3 drops the fraction of
    // 5512.5.
    EXPECT_EQ(SoundUnitsToFrames(44100, 0x00), 5512);
    EXPECT_EQ(SoundUnitsToFrames(44100, 0x04), 11025);
    EXPECT_EQ(SoundUnitsToFrames(44100, 0x08), 22050);
    EXPECT_EQ(SoundUnitsToFrames(44100, 0x0C), 44100);
}

// The factory takes only the codec bits of the format word. Codecs 0x00 and 0x30 share the PCM
// decoder, and 0x40 to 0x60 share the speech decoder.
TEST(SoundDecoderFactory, ChoosesDecoderByCodec) {
    struct Row { uint32_t masked; bool pcm, adpcm, mpeg, speech; } rows[] = {
        {0x00, true, false, false, false}, {0x30, true, false, false, false}, {0x10, false, true, false, false},
        {0x20, false, false, true, false},  {0x40, false, false, false, true},  {0x50, false, false, false, true},
        {0x60, false, false, false, true}};
    for (const Row& r : rows) {
        // The caller owns what the factory returns.
        std::unique_ptr<SoundDecoder> d(CreateSoundDecoder(r.masked));
        ASSERT_NE(d, nullptr) << r.masked;
        // All four casts are checked for each row, so a decoder of the wrong kind fails both on
        // the type it is and on the type it should be.
        EXPECT_EQ(dynamic_cast<PcmDecoder*>(d.get()) != nullptr, r.pcm);
        EXPECT_EQ(dynamic_cast<AdpcmDecoder*>(d.get()) != nullptr, r.adpcm);
        EXPECT_EQ(dynamic_cast<Mp3SoundDecoder*>(d.get()) != nullptr, r.mpeg);
        EXPECT_EQ(dynamic_cast<SpeechDecoder*>(d.get()) != nullptr, r.speech);
    }
}

TEST(SoundDecoderFactory, UnsupportedCodecsGiveNoDecoder) {
    for (uint32_t codec = 0x70; codec <= 0xF0; codec += 0x10) {
        EXPECT_EQ(CreateSoundDecoder(codec), nullptr) << codec;
        // The low four bits are all set to show that support depends on the codec, not on rate,
        // width or channels.
        EXPECT_FALSE(IsSupportedSoundFormat(codec | 0x0F)) << codec;
    }
    for (uint32_t codec = 0x00; codec <= 0x60; codec += 0x10) EXPECT_TRUE(IsSupportedSoundFormat(codec | 0x0F));
}

TEST(SoundDecoderSet, HandsOutOneDecoderPerKind) {
    SoundDecoderSet set;
    // Codecs of the same kind get the same object, so two PCM sounds using one set share a single
    // decoder and its position.
    EXPECT_EQ(set.Get(0x00), set.Get(0x30));
    EXPECT_NE(set.Get(0x00), nullptr);
    EXPECT_NE(set.Get(0x10), nullptr);
    EXPECT_NE(set.Get(0x20), nullptr);
    EXPECT_NE(set.Get(0x10), set.Get(0x20));
    EXPECT_EQ(set.Get(0x70), nullptr);
    EXPECT_TRUE(set.Contains(set.Get(0x10)));
    // This has the right type but was not handed out by the set: Contains goes by identity, not by
    // kind.
    PcmDecoder other;
    EXPECT_FALSE(set.Contains(&other));
    // Get returns null for an unsupported codec, and passing that result on must not count as a
    // member.
    EXPECT_FALSE(set.Contains(nullptr));
}

// Multiplying by 7 gives 256 different bytes in a row, and i / 256 shifts each following block.
// Byte 256 is 1 where byte 0 is 0, so a copy displaced by 256 bytes is noticed too.
std::vector<uint8_t> Ramp(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return v;
}

TEST(PcmDecoder, CopiesEveryLayoutBitExactly) {
    for (uint32_t format = 0; format < 0x10; ++format) {
        for (uint32_t codec : {0x00u, 0x30u}) {
            SoundData sound;
            sound.format = codec | format;
            const int fs = SoundFormatFrameSize(sound.format);
            std::vector<uint8_t> bytes = Ramp(static_cast<size_t>(fs) * 333);
            sound.data = bytes.data();
            sound.dataLength = static_cast<int32_t>(bytes.size());
            sound.sampleCount = 333;
            std::unique_ptr<SoundDecoder> d(CreateSoundDecoder(codec));
            d->Open(&sound, true);
            // The eight extra bytes keep the value 0xEE unless the decoder writes past the end of
            // the sound.
            std::vector<uint8_t> out(bytes.size() + 8, 0xEE);
            int got = 0;
            // Odd request sizes cross every boundary.
            for (int piece : {1, 17, 100, 500}) got += d->Decode(out.data() + got * fs, piece);
            // The first three requests take 118 frames, and the request for 500 gets the remaining
            // 215.
            EXPECT_EQ(got, 333);
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin())) << sound.format;
            EXPECT_EQ(out[bytes.size()], 0xEE);
        }
    }
}

TEST(PcmDecoder, RequestsStopAtTheSampleCount) {
    SoundData sound;
    sound.format = 0x3A;  // 16-bit mono
    std::vector<uint8_t> bytes(2000);
    sound.data = bytes.data();
    sound.dataLength = 2000;
    sound.sampleCount = 1000;
    PcmDecoder d;
    d.Open(&sound, true);
    std::vector<uint8_t> out(600);
    EXPECT_EQ(d.Decode(out.data(), 300), 300);
    EXPECT_EQ(d.Decode(out.data(), 300), 300);
    // A null buffer skips frames: nothing is written, but the position advances by 300. That makes
    // 900 frames used, which leaves 100 for the next request.
    EXPECT_EQ(d.Decode(nullptr, 300), 300);
    EXPECT_EQ(d.Decode(out.data(), 300), 100);
    EXPECT_EQ(d.Decode(out.data(), 300), 0);
}

TEST(PcmDecoder, DataLengthBoundsASampleCountThatClaimsMore) {
    SoundData sound;
    sound.format = 0x3F;  // 4-byte frames
    std::vector<uint8_t> bytes = Ramp(402);  // 100 frames and 2 stray bytes
    sound.data = bytes.data();
    sound.dataLength = 402;
    sound.sampleCount = 5000;
    PcmDecoder d;
    d.Open(&sound, true);
    std::vector<uint8_t> out(4 * 200);
    // The limit is the smaller of the sample count and the whole frames in the data: 402 / 4 gives
    // 100, and the 2 stray bytes are never returned.
    EXPECT_EQ(d.Decode(out.data(), 200), 100);
    EXPECT_EQ(d.Decode(out.data(), 200), 0);
    // With no sample count the data length alone is the limit.
    sound.sampleCount = 0;
    // Opening again also rewinds, which is needed here because the first pass used up all 100
    // frames.
    d.Open(&sound, true);
    EXPECT_EQ(d.Decode(out.data(), 200), 100);
}

TEST(PcmDecoder, ResetRestartsAtTheFirstFrame) {
    SoundData sound;
    sound.format = 0x00;
    std::vector<uint8_t> bytes = Ramp(50);
    sound.data = bytes.data();
    sound.dataLength = 50;
    sound.sampleCount = 50;
    PcmDecoder d;
    d.Open(&sound, true);
    uint8_t a[10], b[10];
    d.Decode(nullptr, 20);
    d.Decode(a, 10);
    // Format 0x00 has one byte per frame, so skipping 20 frames lands on byte 20.
    EXPECT_EQ(a[0], bytes[20]);
    // Opening the same sound again is the way to restart; no separate reset call is involved.
    d.Open(&sound, true);
    d.Decode(b, 10);
    EXPECT_EQ(b[0], bytes[0]);
}

// The base class can be used as it is: opening it is allowed, and a request for frames reports 0.
TEST(SoundDecoderBase, ProducesNothing) {
    SoundDecoder d;
    SoundData sound;
    d.Open(&sound, true);
    int16_t out[4];
    EXPECT_EQ(d.Decode(out, 4), 0);
}

}  // namespace
