/*
 * Checks how a wave format is lowered to what a device can play, which sample rate a format has
 * and how long a buffer lasts.
 */
#include <gtest/gtest.h>

#include "platform/WaveOutDevice.h"

namespace {

TEST(WaveOutFormat, LoweredByWhatTheDeviceCanPlay) {
    struct Case {
        uint32_t capabilities;
        uint32_t expected;
        int32_t rate;
    } cases[] = {
        {kWaveAllFormats, 0x0F, 44100},
        {kWave22Mono16 | kWave22Stereo16, 0x0B, 22050},
        {kWave44Mono16 | kWave22Mono16, 0x0E, 44100},
        {0, 0x04, 11025},
        {kWave22Stereo16, 0x05, 11025},
    };
    for (const Case& c : cases) {
        uint32_t f = LowerWaveFormat(0x20, c.capabilities);
        EXPECT_EQ(f & 0x0F, c.expected) << c.capabilities;
        EXPECT_EQ(f & 0xF0, 0x20u);  // codec bits are kept
        EXPECT_EQ(WaveFormatRate(f & 0x0F), c.rate);
    }
    EXPECT_EQ(WaveFormatRate(0x50), 8000);
    EXPECT_EQ(WaveFormatRate(0x40), 16000);
}

TEST(WaveOutFormat, BufferLengthInMilliseconds) {
    // 2048 frames at 44.1 kHz last 46 ms; at 22.05 kHz they are 4096 units, 93 ms.
    EXPECT_EQ(WaveBufferMs(2048), 46);
    // 4096 * 1000 / 44100 is 92.9 and 2048 gives 46.4, so the result is rounded to the nearest
    // millisecond; cutting off the fraction would give 92.
    EXPECT_EQ(WaveBufferMs(4096), 93);
    EXPECT_EQ(WaveBufferMs(0), 0);
}

}  // namespace
