// qvx-render plays movies with their scripts: --trace prints what they trace, frame by
// frame, and the scripted demo's marker stands where its counter puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "support/RenderHarness.h"
#include "support/ShapeWriter.h"
#include "support/ToolRun.h"
#include "tools/ToolTests.h"

#if defined(QVX_RENDER_PATH) && defined(QVX_MAKE_DEMO_PATH)

namespace {

// The demo as make-demo writes it, `frames` frames long, in the folder.
std::string MakeDemo(const std::string& dir, int frames, int version = 9) {
    const std::string movie = dir + "/demo.qvx";
    const std::string command = std::string(QVX_MAKE_DEMO_PATH) + " --frames " + std::to_string(frames) +
                                " --version " + std::to_string(version) + " '" + movie + "'";
    return RunTool(command) == 0 ? movie : std::string();
}

// Runs qvx-render on the movie for the frames (low quality, or as given); its output.
std::string Render(const std::string& movie, const std::string& dir, const std::vector<int>& frames,
                   const std::string& options, int* status) {
    std::string command = std::string(QVX_RENDER_PATH) + " '" + movie + "' --out '" + dir + "' " + options;
    for (int f : frames) command += " --frame " + std::to_string(f);
    std::string out;
    *status = RunTool(command, &out);
    return out;
}

struct TraceCase {
    const char* name;
    int movieFrames;
    std::vector<int> frames;
    const char* expected;  // the output, "DIR" standing for the folder
    int version = 9;
};
std::ostream& operator<<(std::ostream& out, const TraceCase& c) { return out << c.name; }

class DemoTraceTest : public ::testing::TestWithParam<TraceCase> {};

TEST_P(DemoTraceTest, PrintsTheCounterOfEveryFramePlayed) {
    const TraceCase& c = GetParam();
    const std::string dir = ToolTestFolder(std::string("qvx-render-trace-") + c.name);
    const std::string movie = MakeDemo(dir, c.movieFrames, c.version);
    ASSERT_FALSE(movie.empty());
    int status = -1;
    const std::string out = Render(movie, dir, c.frames, "--quality low --scale 0.25 --trace", &status);
    EXPECT_EQ(status, 0);
    std::string expected = c.expected;
    for (size_t at; (at = expected.find("DIR")) != std::string::npos;) expected.replace(at, 3, dir);
    EXPECT_EQ(out, expected);
}

const TraceCase kTraceCases[] = {
    {"FirstFrameRunsItsScriptBeforeItShows", 24, {1}, "trace: counter 1\nDIR/frame-1.png\n"},
    {"FramesBetweenThoseAskedForAreTraced",
     24,
     {2, 4},
     "trace: counter 1\ntrace: counter 2\nDIR/frame-2.png\ntrace: counter 3\ntrace: counter 4\nDIR/frame-4.png\n"},
    // The last frame leads back to the first, whose script starts the count again.
    {"LoopStartsTheCountAgain",
     3,
     {5},
     "trace: counter 1\ntrace: counter 2\ntrace: counter 3\ntrace: counter 1\ntrace: counter 2\nDIR/frame-5.png\n"},
    // Below version 6 a frame tick runs the queued actions only after the frame advanced.
    {"FirstVersionWithFunctions",
     24,
     {1, 3},
     "trace: counter 1\nDIR/frame-1.png\ntrace: counter 2\ntrace: counter 3\nDIR/frame-3.png\n",
     5},
};
INSTANTIATE_TEST_SUITE_P(RenderTool, DemoTraceTest, ::testing::ValuesIn(kTraceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Movies and options after which no trace line may be printed.
struct SilentCase {
    const char* name;
    bool scriptedDemo;  // else a movie whose script only sets a variable
    const char* options;
};
std::ostream& operator<<(std::ostream& out, const SilentCase& c) { return out << c.name; }

class SilentRenderTest : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentRenderTest, PrintsOnlyTheFramesWritten) {
    const SilentCase& c = GetParam();
    const std::string dir = ToolTestFolder(std::string("qvx-render-silent-") + c.name);
    std::string movie;
    if (c.scriptedDemo) {
        movie = MakeDemo(dir, 12);
    } else {
        MovieWriter w(9);
        w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
        w.DoAction(ActionAssembler::AssembleOrDie("PushValues \"seen\" 1\nSetVariable")).ShowFrame();
        w.ShowFrame().ShowFrame().End();
        movie = dir + "/quiet.qvx";
        ASSERT_TRUE(w.WriteFile(movie));
    }
    ASSERT_FALSE(movie.empty());
    int status = -1;
    const std::string out = Render(movie, dir, {1, 3}, std::string("--quality low ") + c.options, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, dir + "/frame-1.png\n" + dir + "/frame-3.png\n");
}

const SilentCase kSilentCases[] = {
    {"MovieWithoutTrace", false, "--trace"},
    {"TracingMovieWithoutTheOption", true, ""},
};
INSTANTIATE_TEST_SUITE_P(RenderTool, SilentRenderTest, ::testing::ValuesIn(kSilentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What one frame's script traces, as the tool prints it.
struct TraceTextCase {
    const char* name;
    const char* source;
    const char* expected;  // the trace lines before the frame's file
};
std::ostream& operator<<(std::ostream& out, const TraceTextCase& c) { return out << c.name; }

class TraceTextTest : public ::testing::TestWithParam<TraceTextCase> {};

TEST_P(TraceTextTest, PrintsOneLineATrace) {
    const TraceTextCase& c = GetParam();
    const std::string dir = ToolTestFolder(std::string("qvx-render-text-") + c.name);
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    w.DoAction(ActionAssembler::AssembleOrDie(c.source)).ShowFrame().End();
    const std::string movie = dir + "/traces.qvx";
    ASSERT_TRUE(w.WriteFile(movie));
    int status = -1;
    EXPECT_EQ(Render(movie, dir, {1}, "--quality low --trace", &status), c.expected + dir + "/frame-1.png\n");
    EXPECT_EQ(status, 0);
}

const TraceTextCase kTraceTextCases[] = {
    {"InTheOrderTraced", "Push \"one\"\nTrace\nPush \"two\"\nTrace", "trace: one\ntrace: two\n"},
    {"EmptyText", "Push \"\"\nTrace", "trace: \n"},
    {"NumberAsText", "Push 2.5\nTrace", "trace: 2.5\n"},
    // A line break in the text would make it two lines of output; a backslash shows as
    // it is, doubled only where it would read as the start of an escape.
    {"LineBreaksEscaped", R"(Push "a\nb\r\\c")" "\nTrace", R"(trace: a\nb\r\c)" "\n"},
    {"BackslashesAsTheyAre", R"(Push "C:\\dir\\\\x\\")" "\nTrace", R"(trace: C:\dir\\x\)" "\n"},
    {"BackslashBeforeTheLetterOfAnEscapeDoubled", R"(Push "\\n and \\r")" "\nTrace", R"(trace: \\n and \\r)" "\n"},
    {"BackslashesBeforeALineBreakDoubled", R"(Push "a\\\nb\\\\n")" "\nTrace", R"(trace: a\\\nb\\\\n)" "\n"},
};
INSTANTIATE_TEST_SUITE_P(RenderTool, TraceTextTest, ::testing::ValuesIn(kTraceTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The marker's fill colour (0xRRGGBB) as the demo writes it.
constexpr uint32_t kMarkerFill = 0x20A080;

// The first and last columns holding the marker's fill in the band of rows through its
// centre; false when the fill shows nowhere there.
bool MarkerColumns(const std::string& png, int* first, int* last) {
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    if (!ReadToolPng(png, &pixels, &width, &height) || height < uint32_t(kDemoMarkerY + kDemoMarkerRadius))
        return false;
    *first = int(width);
    *last = -1;
    for (int y = kDemoMarkerY - kDemoMarkerRadius / 2; y <= kDemoMarkerY + kDemoMarkerRadius / 2; y++) {
        for (int x = 0; x < int(width); x++) {
            if (pixels[size_t(y) * width + size_t(x)] != kMarkerFill) continue;
            *first = std::min(*first, x);
            *last = std::max(*last, x);
        }
    }
    return *last >= 0;
}

TEST(RenderTool, DemoMarkerStandsWhereItsCounterSays) {
    const std::string dir = ToolTestFolder("qvx-render-marker");
    const std::string movie = MakeDemo(dir, 24);
    ASSERT_FALSE(movie.empty());
    int status = -1;
    Render(movie, dir, {2, 7, 20}, "--quality high", &status);
    ASSERT_EQ(status, 0);
    int firstAt2 = 0, lastAt2 = 0;
    ASSERT_TRUE(MarkerColumns(dir + "/frame-2.png", &firstAt2, &lastAt2));
    for (int frame : {2, 7, 20}) {
        SCOPED_TRACE(frame);
        int first = 0, last = 0;
        ASSERT_TRUE(MarkerColumns(dir + "/frame-" + std::to_string(frame) + ".png", &first, &last));
        // Centred on its _x, a counter step a frame further on; the same shape each time.
        const double centre = (first + last + 1) / 2.0;
        EXPECT_NEAR(centre, kDemoMarkerStartX + frame * kDemoMarkerStepX, 1.0);
        EXPECT_EQ(first - firstAt2, (frame - 2) * kDemoMarkerStepX);
        EXPECT_EQ(last - first, lastAt2 - firstAt2);
    }
}

// Before version 5 the demo has no script, so nothing is traced and no marker drawn.
TEST(RenderTool, DemoOfAnOldVersionHasNoMarker) {
    const std::string dir = ToolTestFolder("qvx-render-old-demo");
    const std::string movie = MakeDemo(dir, 12, 4);
    ASSERT_FALSE(movie.empty());
    int status = -1;
    EXPECT_EQ(Render(movie, dir, {3}, "--quality high --trace", &status), dir + "/frame-3.png\n");
    ASSERT_EQ(status, 0);
    int first = 0, last = 0;
    EXPECT_FALSE(MarkerColumns(dir + "/frame-3.png", &first, &last));
}

// A clip moved by a script is redrawn where it was and where it is: the frames drawn by
// their changes are the full pictures.
TEST(RenderTool, DirtyFramesOfTheScriptedDemoAreTheFullPictures) {
    const std::string full = ToolTestFolder("qvx-render-scripted-full");
    const std::string dirty = ToolTestFolder("qvx-render-scripted-dirty");
    const std::string movie = MakeDemo(full, 24);
    ASSERT_FALSE(movie.empty());
    const std::vector<int> frames = {1, 2, 3, 9};
    int status = -1;
    Render(movie, full, frames, "--quality medium", &status);
    ASSERT_EQ(status, 0);
    Render(movie, dirty, frames, "--quality medium --dirty", &status);
    ASSERT_EQ(status, 0);
    for (int frame : frames) {
        SCOPED_TRACE(frame);
        const std::string name = "/frame-" + std::to_string(frame) + ".png";
        std::vector<uint32_t> expected, shown;
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(ReadToolPng(full + name, &expected, &width, &height));
        ASSERT_TRUE(ReadToolPng(dirty + name, &shown, &width, &height));
        EXPECT_TRUE(shown == expected);
    }
}

TEST(RenderTool, ReplayedFramesAreTheSamePictures) {
    const std::string dir = ToolTestFolder("qvx-render-replay");
    const std::string movie = MakeDemo(dir, 24);
    ASSERT_FALSE(movie.empty());
    std::vector<uint32_t> runs[2];
    for (auto& pixels : runs) {
        int status = -1;
        Render(movie, dir, {9}, "--quality medium", &status);
        ASSERT_EQ(status, 0);
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(ReadToolPng(dir + "/frame-9.png", &pixels, &width, &height));
    }
    EXPECT_TRUE(runs[0] == runs[1]);
}

}  // namespace

#endif
