// qvx-render ends a script that runs away: past the script time limit it stops the
// script, and the movie with it, says so and exits 2; what was traced before stays
// printed, and each trace line is out as soon as it is traced.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "tools/ToolTests.h"

#if defined(QVX_RENDER_PATH)

namespace {

const char* kRunaway = "Push \"before the loop\"\nTrace\nloop: Jump loop";

// Frames that trace their number, then a frame whose script never ends; the movie's
// script-limits tag gives `limitSeconds` when not 0.
std::string WriteRunawayMovie(const std::string& dir, int framesBefore, int limitSeconds) {
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    if (limitSeconds) w.Tag(kTagCodeScriptLimits, Bytes({0, 1, limitSeconds & 0xff, limitSeconds >> 8}));
    for (int frame = 1; frame <= framesBefore; frame++)
        w.DoAction(ActionAssembler::AssembleOrDie("Push \"frame " + std::to_string(frame) + "\"\nTrace")).ShowFrame();
    w.DoAction(ActionAssembler::AssembleOrDie(kRunaway)).ShowFrame();
    w.ShowFrame().End();
    const std::string movie = dir + "/runaway.qvx";
    return w.WriteFile(movie) ? movie : std::string();
}

std::string RenderCommand(const std::string& movie, const std::string& dir, const std::string& options) {
    return std::string(QVX_RENDER_PATH) + " '" + movie + "' --out '" + dir + "' --quality low --trace " + options;
}

struct LimitCase {
    const char* name;
    int framesBefore;  // frames written before the runaway script's
    int tagSeconds;    // the movie's script-limits tag, 0 for none
    const char* options;
};
std::ostream& operator<<(std::ostream& out, const LimitCase& c) { return out << c.name; }

class RunawayScriptTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(RunawayScriptTest, StopsAtTheLimitAndExitsTwo) {
    const LimitCase& c = GetParam();
    const std::string dir = ToolTestFolder(std::string("qvx-render-runaway-") + c.name);
    const std::string movie = WriteRunawayMovie(dir, c.framesBefore, c.tagSeconds);
    ASSERT_FALSE(movie.empty());
    std::string frames;
    for (int frame = 1; frame <= c.framesBefore; frame++) frames += " --frame " + std::to_string(frame);
    const ToolOutput r = RunToolCaptured(RenderCommand(movie, dir, c.options) + frames + " --frame 9");
    EXPECT_EQ(r.status, 2);
    std::string expected;
    for (int frame = 1; frame <= c.framesBefore; frame++)
        expected += "trace: frame " + std::to_string(frame) + "\n" + dir + "/frame-" + std::to_string(frame) + ".png\n";
    EXPECT_EQ(r.out, expected + "trace: before the loop\n");
    const std::string stoppedAt = "frame " + std::to_string(c.framesBefore + 1) + ": a script ran longer than";
    EXPECT_NE(r.errors.find(stoppedAt), std::string::npos) << r.errors;
    struct stat st;
    EXPECT_NE(stat((dir + "/frame-9.png").c_str(), &st), 0) << "no frame is written after the stop";
}

const LimitCase kLimitCases[] = {
    {"OptionSetsTheLimit", 0, 0, "--script-limit 1"},
    {"FractionOfASecond", 0, 0, "--script-limit 0.25"},
    {"MovieTagSetsTheLimit", 0, 1, ""},
    {"InALaterFrame", 2, 0, "--script-limit 0.5"},
};
INSTANTIATE_TEST_SUITE_P(RenderTool, RunawayScriptTest, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Killed through its CPU-time limit while the loop runs (long before the script limit),
// the tool leaves only what it had flushed.
TEST(RenderTool, TraceLineIsOutWhileTheScriptStillRuns) {
    const std::string dir = ToolTestFolder("qvx-render-runaway-flush");
    const std::string movie = WriteRunawayMovie(dir, 0, 0);
    ASSERT_FALSE(movie.empty());
    std::string out;
    const int status =
        RunTool("ulimit -c 0; ulimit -t 2; exec " + RenderCommand(movie, dir, "--script-limit 60 --frame 1"), &out);
    EXPECT_EQ(status, -1) << "the limit ended it";
    EXPECT_EQ(out, "trace: before the loop\n");
}

TEST(RenderTool, ScriptLimitOutsideItsRangeIsAUsageError) {
    const std::string dir = ToolTestFolder("qvx-render-limit-range");
    const std::string movie = WriteRunawayMovie(dir, 1, 0);
    ASSERT_FALSE(movie.empty());
    for (const char* seconds : {"0", "-1", "61", "x", "1s"}) {
        SCOPED_TRACE(seconds);
        const ToolOutput r = RunToolCaptured(RenderCommand(movie, dir, std::string("--frame 1 --script-limit ") + seconds));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find("usage: qvx-render"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace

#endif
