// qvx-render --audio writes what the output device would have played, lined up with
// the frames: silence until the frame that starts a sound, then the sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "tools/ToolTests.h"

#if defined(QVX_RENDER_PATH)

namespace {

// Reads four bytes at `at`, lowest first. The top byte is widened to unsigned before its shift,
// since shifting it by 24 as an int could reach the sign bit. The caller makes sure that at + 3 is
// inside the vector.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(RenderTool, AudioLinesUpWithTheFrameThatStartsTheSound) {
    const std::string dir = ToolTestFolder("qvx-render-audio");
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    std::vector<uint8_t> tone(11025 * 2);
    // One period is 100 samples. The half-sample offset keeps every sample off zero (the first is
    // 283), so the search for the first nonzero value below finds the true start. It also puts the
    // highest sample at 8996 instead of 9000, within the tolerance of 5.
    for (size_t i = 0; i < 11025; ++i) {
        int16_t s = int16_t(std::lround(9000 * std::sin((i + 0.5) * 2 * M_PI * 441 / 44100)));
        std::memcpy(&tone[2 * i], &s, 2);
    }
    w.DefineSound(1, 0x0E, 11025, tone);
    w.ShowFrame().ShowFrame();
    w.StartSound(1, SoundInfo());
    for (int k = 0; k < 4; ++k) w.ShowFrame();
    w.End();
    ASSERT_TRUE(w.WriteFile(dir + "/movie.qvx"));
    const std::string wav = dir + "/out.wav";
    // A file left by an earlier run must not pass for this run's output.
    std::remove(wav.c_str());
    const ToolOutput r = RunToolCaptured(std::string(QVX_RENDER_PATH) + " '" + dir + "/movie.qvx' --frame 6 --out '" +
                                         dir + "' --quality low --audio '" + wav + "'");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.out.find(wav), std::string::npos);
    std::ifstream in(wav, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header reads below go up to byte 43.
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(U32(b, 24), 44100u);                     // rate
    EXPECT_EQ(b[22] | b[23] << 8, 2);                  // channels
    EXPECT_EQ(b[34] | b[35] << 8, 16);                 // bits
    const uint32_t data = U32(b, 40);
    // Five frames of 84 ms each after the first.
    EXPECT_EQ(data, uint32_t(std::lround(5 * 84 * 44.1)) * 4);
    ASSERT_EQ(b.size(), 44u + data);
    std::vector<int16_t> pcm(data / 2);
    std::memcpy(pcm.data(), b.data() + 44, data);
    // Counts single values of the two interleaved channels, hence the halving below. In an
    // all-silent file it stops at the end, 18522 after halving, far from the expected 7409.
    size_t first = 0;
    while (first < pcm.size() && pcm[first] == 0) ++first;
    // Frame 3 shows after two frames, 168 ms in.
    EXPECT_NEAR(double(first / 2), 168 * 44.1, 45);
    // Looks at 4410 stereo pairs, 100 ms or 44 whole periods, so a crest is included.
    int16_t peak = 0;
    for (size_t i = first; i < first + 2 * 4410 && i < pcm.size(); ++i) peak = std::max(peak, pcm[i]);
    EXPECT_NEAR(peak, 9000, 5);
}

}  // namespace

#endif
