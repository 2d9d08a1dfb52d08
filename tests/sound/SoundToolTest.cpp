// The qvx-sound tool: decoded bytes, its summary line and its exit codes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sound/SoundFixtures.h"

// POSIX leaves this declaration to the program; passing it to posix_spawn gives the tool the
// tests' own environment.
extern char** environ;

using namespace soundtest;

namespace {

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs first, so the file is closed even after a short write, and a failed flush of
    // buffered bytes also gives false.
    return std::fclose(f) == 0 && ok;
}

// A file that cannot be opened gives the same empty result as an empty file, so the tests assert
// the size before they index the bytes.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return out;
}

struct ToolRun {
    int exitCode = -1;
    std::string output;  // standard output and error together
};

// Runs the tool to its end and collects what it printed. The exit code stays -1 when the spawn
// fails or a signal ends the tool, and no test expects that value.
ToolRun RunTool(std::vector<std::string> args) {
    ToolRun r;
    std::string log = TempPath("tool.log");
    args.insert(args.begin(), QVX_SOUND_TOOL);
    // These pointers reach into the strings of args, so args must be complete by now and stay
    // unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they were added: descriptor 1 must already be the log when 2
    // is copied from it, or errors would go to the tests' own output.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    if (posix_spawn(&pid, QVX_SOUND_TOOL, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::vector<uint8_t> text = ReadBytes(log);
    r.output.assign(text.begin(), text.end());
    std::remove(log.c_str());
    return r;
}

TEST(SoundTool, DecodesMpegFramesToTheFrameDecodersSamples) {
    std::vector<uint8_t> mp3 = EncodeMp3(MakeSignal(Signal::Sweep, 22050, 2, 0.5), {22050, 2, 64, -1, 0, false});
    ASSERT_FALSE(mp3.empty());
    const std::string in = TempPath("tool-in.mp3"), out = TempPath("tool-out.raw");
    ASSERT_TRUE(WriteBytes(in, mp3));
    ToolRun r = RunTool({"--codec", "mpeg", in, "--out", out});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    DecodeResult ref = DecodeWithFrameDecoder(mp3);
    // Samples are interleaved, so two of them make one frame in the summary line.
    EXPECT_NE(r.output.find("frames " + std::to_string(ref.samples.size() / 2) + " rate 22050 channels 2"),
              std::string::npos)
        << r.output;
    std::vector<uint8_t> raw = ReadBytes(out);
    ASSERT_EQ(raw.size(), ref.samples.size() * 2);
    for (size_t i = 0; i < ref.samples.size(); ++i)
        ASSERT_EQ(static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8)), ref.samples[i]) << i;
    std::remove(in.c_str());
    std::remove(out.c_str());
}

TEST(SoundTool, WidensEightBitPcm) {
    const std::string in = TempPath("tool-in.pcm"), out = TempPath("tool-out.raw");
    ASSERT_TRUE(WriteBytes(in, {0, 128, 255, 64}));
    ToolRun r = RunTool({"--codec", "pcm", "--rate", "11025", "--channels", "2", "--bits", "8", in, "--out", out});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("frames 2 rate 11025 channels 2"), std::string::npos) << r.output;
    std::vector<uint8_t> raw = ReadBytes(out);
    ASSERT_EQ(raw.size(), 8u);
    // Eight-bit input is unsigned around 128, so a byte b becomes (b - 128) * 256: 64 gives
    // -16384, and 255 gives 32512 rather than 32767.
    const int16_t expected[4] = {-32768, 0, 127 * 256, -64 * 256};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8)), expected[i]);
    std::remove(in.c_str());
    std::remove(out.c_str());
}

TEST(SoundTool, UndecodableMpegPrintsTheStatusAndExitsTwo) {
    const std::string in = TempPath("tool-junk.bin"), out = TempPath("tool-junk.raw");
    std::vector<uint8_t> junk(3000);
    // The pattern does contain 0xFF, but the byte after it is 0xFF + 37 = 0x24 in eight bits, so
    // the eleven set bits that begin an MPEG audio frame do not occur.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 37 + 11);
    ASSERT_TRUE(WriteBytes(in, junk));
    ToolRun r = RunTool({"--codec", "mpeg", in, "--out", out});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("status 0x81010004"), std::string::npos) << r.output;
    std::remove(in.c_str());
    std::remove(out.c_str());
}

TEST(SoundTool, BadArgumentsShowUsage) {
    ToolRun r = RunTool({"--codec", "ogg", "x", "--out", "y"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("usage"), std::string::npos);
}

}  // namespace
