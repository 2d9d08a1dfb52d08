#include <gtest/gtest.h>

#include "sound/StreamSound.h"

namespace {

TEST(StreamSound, HeadsAndBlocksByCodec) {
    StreamHead head;
    const uint8_t mpegHead[] = {0x0E, 0x2A, 0x2D, 0x07, 0x51, 0x04};
    ASSERT_TRUE(ParseStreamHead(mpegHead, 6, &head));
    EXPECT_EQ(head.streamFormat, 0x2A);
    EXPECT_EQ(head.blockSamples, 1837);
    EXPECT_EQ(head.latencySeek, 1105);
    const uint8_t pcmHead[] = {0x0E, 0x0A, 0x2D, 0x07, 0x51, 0x04};
    ASSERT_TRUE(ParseStreamHead(pcmHead, 6, &head));
    EXPECT_EQ(head.latencySeek, 0);  // only MPEG heads carry it
    EXPECT_FALSE(ParseStreamHead(pcmHead, 3, &head));

    struct Case {
        uint32_t format;
        std::vector<uint8_t> body;
        bool ok;
        int32_t frames, seek, offset;
    } cases[] = {
        {0x2A, {0x80, 0x04, 0xC0, 0xFD, 1, 2}, true, 1152, -576, 4},
        {0x2A, {0x80, 0x04}, false, 0, 0, 0},
        {0x4A, std::vector<uint8_t>(128), true, 512, 0, 0},  // two 64-byte speech frames
        {0x6A, std::vector<uint8_t>(64), true, 256, 0, 0},
        {0x0A, std::vector<uint8_t>(10), true, 1837, 0, 0},  // the head's count
    };
    for (const Case& c : cases) {
        StreamBlock b;
        EXPECT_EQ(ParseStreamBlock(c.format, 1837, c.body.data(), int32_t(c.body.size()), &b), c.ok) << c.format;
        if (!c.ok) continue;
        EXPECT_EQ(b.frames, c.frames) << c.format;
        EXPECT_EQ(b.seek, c.seek) << c.format;
        EXPECT_EQ(b.dataOffset, c.offset) << c.format;
    }
}

TEST(StreamSound, FramesABufferingStreamWaitsFor) {
    EXPECT_EQ(StreamFramesNeeded(5, 1000.0 / 12), 60);
    EXPECT_EQ(StreamFramesNeeded(5, 0), 100);
    EXPECT_EQ(StreamFramesNeeded(5, -3), 100);
    EXPECT_EQ(StreamFramesNeeded(1, 1000.0 / 30), 30);
    EXPECT_EQ(StreamFramesNeeded(2, 1000.0 / 7), 14);
}

TEST(StreamSound, ANewHeadResetsTheStreamRecord) {
    ClipSoundState state;
    EXPECT_EQ(state.playbackFormat, 11);
    StreamHead head;
    head.playbackFormat = 0x0F;
    head.streamFormat = 0x2E;
    head.blockSamples = 576;
    head.latencySeek = 1105;
    state.stream.dataLength = 99;
    state.ReadHead(head);
    EXPECT_EQ(state.playbackFormat, 0x0F);
    EXPECT_EQ(state.stream.format, 0x2Eu);
    EXPECT_EQ(state.stream.sampleCount, 576);
    EXPECT_EQ(state.stream.seekSamples, 1105);
    EXPECT_EQ(state.stream.dataLength, 0);
    EXPECT_TRUE(state.stream.IsComplete());
}

}  // namespace
