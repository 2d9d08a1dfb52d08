/*
 * Checks how stream heads and blocks are parsed, how many frames a buffering stream waits for, and
 * how a clip's sound state follows its stream. A parsed head resets the stream record in the
 * state, while each parsed block supplies a frame count and a seek. For MPEG blocks the state
 * turns these into samples to skip and samples left to play. That result depends on earlier blocks
 * and restarts, so the last test feeds blocks in order through one state per case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sound/StreamSound.h"

namespace {

TEST(StreamSound, HeadsAndBlocksByCodec) {
    StreamHead head;
    // Multi-byte fields are low byte first: 0x2D 0x07 is 0x072D, or 1837, and 0x51 0x04 is 0x0451,
    // or 1105.
    const uint8_t mpegHead[] = {0x0E, 0x2A, 0x2D, 0x07, 0x51, 0x04};
    ASSERT_TRUE(ParseStreamHead(mpegHead, 6, &head));
    EXPECT_EQ(head.streamFormat, 0x2A);
    EXPECT_EQ(head.blockSamples, 1837);
    EXPECT_EQ(head.latencySeek, 1105);
    const uint8_t pcmHead[] = {0x0E, 0x0A, 0x2D, 0x07, 0x51, 0x04};
    ASSERT_TRUE(ParseStreamHead(pcmHead, 6, &head));
    EXPECT_EQ(head.latencySeek, 0);  // only MPEG heads carry it
    EXPECT_FALSE(ParseStreamHead(pcmHead, 3, &head));

    // The MPEG body starts with two 16-bit fields, the count 0x0480 = 1152 and the signed seek
    // 0xFDC0 = -576, so its data begins at offset 4. Speech counts follow from the size, 256
    // samples for each 64 bytes.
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
    // Five seconds of frames lasting 1000 / 12 ms each make 60. A zero or negative frame time
    // cannot be divided by sensibly and gives 100 here.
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
    // A leftover length from an earlier block, which the new head must clear.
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

namespace {

// Runs of MPEG blocks: which of them skip their seek, and how long each then lasts.
TEST(StreamSound, AnMpegStreamSkipsTheSeekOfItsFirstBlockWithSamplesAfterARestart) {
    struct Step {
        bool restart;  // the stream starts again before this block
        int32_t frames, seek;
        int32_t skip, lasts;
    };
    // After a restart, a block with samples and a seek of zero or more skips the smaller of seek
    // and frames, and alignment ends: 1728 - 1105 leaves 623. A negative seek keeps alignment
    // waiting for the next block. A seek of 900 in 576 samples skips 576, and the other 324 are
    // not carried on.
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"continuous play skips nothing", {{false, 1152, 300, 0, 1152}, {false, 1152, 200, 0, 1152}}},
        {"the first block skips its seek, the next plays whole",
         {{true, 1728, 1105, 1105, 623}, {false, 1152, 200, 0, 1152}}},
        {"a block without samples passes a negative seek on",
         {{true, 0, -576, 0, 0}, {false, 1152, 200, 200, 952}}},
        {"a block without samples and no negative seek ends the alignment",
         {{true, 0, 100, 0, 0}, {false, 1152, 50, 0, 1152}}},
        {"a negative seek with samples skips nothing and the next block aligns",
         {{true, 1152, -100, 0, 1152}, {false, 1152, 100, 100, 1052}}},
        {"a seek beyond the block's samples skips the block",
         {{true, 576, 900, 576, 0}, {false, 576, 10, 0, 576}}},
        {"a restart forgets a pending seek",
         {{false, 0, -576, 0, 0}, {true, 0, 40, 0, 0}, {false, 1152, 60, 0, 1152}}},
        {"every restart aligns again",
         {{true, 1152, 300, 300, 852}, {false, 1152, 200, 0, 1152}, {true, 1152, 77, 77, 1075}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One state lasts for the whole case, since a block's result depends on those before it.
        // Without a restart it begins as continuous play.
        ClipSoundState state;
        int index = 0;
        for (const Step& step : c.steps) {
            if (step.restart) state.Restart();
            StreamBlock block;
            block.frames = step.frames;
            block.seek = step.seek;
            const MpegBlockStart start = state.AlignMpegBlock(block);
            EXPECT_EQ(start.skip, step.skip) << "block " << index;
            EXPECT_EQ(start.frames, step.lasts) << "block " << index;
            index++;
        }
    }
}

}  // namespace
