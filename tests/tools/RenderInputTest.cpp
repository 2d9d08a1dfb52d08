// qvx-render --input: the player receives each frame's events after the frame's script
// and before the frame is drawn, at the stage pixels the file names whatever the scale;
// --trace shows the context menus recorded, --host-commands the host commands; a bad
// file draws nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "tools/ToolTests.h"

#if defined(QVX_RENDER_PATH)

namespace {

// Traces the pointer as the movie's scripts see it: "_xmouse,_ymouse" in stage pixels.
constexpr const char* kTracePointer =
    "Push \"\" 20\nGetClipProperty\nPush \",\"\nStringConcat\nPush \"\" 21\nGetClipProperty\nStringConcat\nTrace\n";

// A stage of 100 x 50 pixels, `frames` frames, each running `script` with "frame N"
// traced first when `numbered`.
std::string WriteMovie(const std::string& dir, int frames, const std::string& script, bool numbered) {
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 1000).SetFrameRate(12);
    for (int i = 1; i <= frames; i++) {
        const std::string number = numbered ? "Push \"frame " + std::to_string(i) + "\"\nTrace\n" : "";
        w.DoAction(ActionAssembler::AssembleOrDie(number + script)).ShowFrame();
    }
    w.End();
    const std::string path = dir + "/input.qvx";
    return w.WriteFile(path) ? path : std::string();
}

ToolOutput Render(const std::string& movie, const std::string& dir, const std::string& options) {
    return RunToolCaptured(std::string(QVX_RENDER_PATH) + " '" + movie + "' --out '" + dir + "' --quality low " +
                           options);
}

std::string WithFolder(std::string text, const std::string& dir) {
    for (size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir);
    return text;
}

// Each frame's script sees where the events before it left the pointer.
constexpr const char* kPointerEvents =
    "# the pointer's way\n"
    "frame 1 move 10 20\n"
    "frame 2 move 30 6\n"
    "frame 2 down\n"
    "frame 4 down 98 48\n"
    "frame 4 up\n";
// What the script of each of frames 1 to 5 sees.
const std::pair<double, double> kPointerSeen[] = {{0, 0}, {10, 20}, {30, 6}, {30, 6}, {98, 48}};
// The player's view scale is a fixed-point number and its pointer position whole twips:
// the way back from a window pixel may lose a twip or two.
constexpr double kPointerTolerance = 0.1;

struct ScaleCase {
    const char* name;
    const char* scale;
};
std::ostream& operator<<(std::ostream& out, const ScaleCase& c) { return out << c.name; }

class RenderInputScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(RenderInputScaleTest, ScriptsSeeTheStagePixelsOfTheEvents) {
    const std::string dir = ToolTestFolder(std::string("qvx-render-input-") + GetParam().name);
    const std::string movie = WriteMovie(dir, 5, kTracePointer, false);
    const std::string events = WriteText(dir + "/events.txt", kPointerEvents);
    ASSERT_FALSE(movie.empty());
    ASSERT_FALSE(events.empty());
    const ToolOutput r =
        Render(movie, dir, std::string("--trace --frame 5 --scale ") + GetParam().scale + " --input '" + events + "'");
    EXPECT_EQ(r.status, 0) << r.errors;
    size_t at = 0;
    for (const auto& [x, y] : kPointerSeen) {
        SCOPED_TRACE(x);
        double seenX = 0, seenY = 0;
        int read = 0;
        ASSERT_EQ(std::sscanf(r.out.c_str() + at, "trace: %lf,%lf\n%n", &seenX, &seenY, &read), 2) << r.out;
        EXPECT_NEAR(seenX, x, kPointerTolerance);
        EXPECT_NEAR(seenY, y, kPointerTolerance);
        at += size_t(read);
    }
    EXPECT_EQ(r.out.substr(at), dir + "/frame-5.png\n");
}

const ScaleCase kScales[] = {{"ActualSize", "1"}, {"Doubled", "2"}, {"Halved", "0.5"}};
INSTANTIATE_TEST_SUITE_P(RenderTool, RenderInputScaleTest, ::testing::ValuesIn(kScales),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame's events come after its script and before its picture, also for frames not drawn.
TEST(RenderInput, ContextMenusShowBetweenTheFramesScriptAndItsPicture) {
    const std::string dir = ToolTestFolder("qvx-render-input-menus");
    const std::string movie = WriteMovie(dir, 4, "", true);
    const std::string events =
        WriteText(dir + "/events.txt", "frame 2 right-click 10 20\nframe 3 right-click 1 2\nframe 3 right-click 0 0\n");
    ASSERT_FALSE(movie.empty());
    ASSERT_FALSE(events.empty());
    const ToolOutput r = Render(movie, dir, "--trace --scale 2 --frame 2 --frame 4 --input '" + events + "'");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.out, WithFolder("trace: frame 1\ntrace: frame 2\nmenu: context menu at 20 40\nDIR/frame-2.png\n"
                                "trace: frame 3\nmenu: context menu at 2 4\nmenu: context menu at 0 0\n"
                                "trace: frame 4\nDIR/frame-4.png\n",
                                dir));
}

// Host commands show with their option alone, context menus with the traces.
TEST(RenderInput, RecordsShowOnlyWithTheirOptions) {
    const std::string dir = ToolTestFolder("qvx-render-input-options");
    const std::string movie = WriteMovie(dir, 2, "GetUrl \"QXCommand:fullscreen\" \"true\"\n", true);
    const std::string events = WriteText(dir + "/events.txt", "frame 1 right-click 10 20\n");
    ASSERT_FALSE(movie.empty());
    ASSERT_FALSE(events.empty());
    const std::pair<const char*, const char*> runs[] = {
        {"", "DIR/frame-2.png\n"},
        {"--trace", "trace: frame 1\nmenu: context menu at 10 20\ntrace: frame 2\nDIR/frame-2.png\n"},
    };
    for (const auto& [options, expected] : runs) {
        SCOPED_TRACE(options);
        const ToolOutput r = Render(movie, dir, std::string(options) + " --frame 2 --input '" + events + "'");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.out, WithFolder(expected, dir));
    }
}

// The host command's record is the player's; the line only has to carry it.
TEST(RenderInput, HostCommandsShowTheCommandsRecorded) {
    const std::string dir = ToolTestFolder("qvx-render-input-host");
    const std::string movie = WriteMovie(dir, 2, "GetUrl \"QXCommand:fullscreen\" \"true\"\n", false);
    ASSERT_FALSE(movie.empty());
    // Each frame asks once; the request waits in the queue for the frame tick.
    const ToolOutput r = Render(movie, dir, "--host-commands --frame 2");
    EXPECT_EQ(r.status, 0) << r.errors;
    constexpr const char* kPrefix = "host-command: ";
    int commands = 0;
    for (size_t at = 0; (at = r.out.find(kPrefix, at)) != std::string::npos; at++) {
        const std::string record = r.out.substr(at, r.out.find('\n', at) - at);
        EXPECT_NE(record.find("fullscreen"), std::string::npos) << record;
        EXPECT_NE(record.find("true"), std::string::npos) << record;
        commands++;
    }
    EXPECT_EQ(commands, 2) << r.out;
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), dir + "/frame-2.png\n") << r.out;
}

struct BadInputCase {
    const char* name;
    const char* events;  // null: no file
    const char* frames;
    const char* message;  // after "qvx-render: ", "FILE" standing for the events file
};
std::ostream& operator<<(std::ostream& out, const BadInputCase& c) { return out << c.name; }

class RenderBadInputTest : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(RenderBadInputTest, ExitsOneAndDrawsNothing) {
    const BadInputCase& c = GetParam();
    const std::string dir = ToolTestFolder(std::string("qvx-render-bad-input-") + c.name);
    const std::string movie = WriteMovie(dir, 3, "", true);
    ASSERT_FALSE(movie.empty());
    const std::string events = dir + "/events.txt";
    std::remove(events.c_str());
    if (c.events) {
        ASSERT_FALSE(WriteText(events, c.events).empty());
    }
    const std::string out = dir + "/frames";
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    const ToolOutput r = RunToolCaptured(std::string(QVX_RENDER_PATH) + " '" + movie + "' --out '" + out + "' " +
                                         c.frames + " --trace --input '" + events + "'");
    EXPECT_EQ(r.status, 1);
    std::string message = std::string("qvx-render: ") + c.message + "\n";
    for (size_t at; (at = message.find("FILE")) != std::string::npos;) message.replace(at, 4, events);
    EXPECT_EQ(r.errors, message);
    EXPECT_EQ(r.out, "") << "no script ran";
    struct stat st;
    EXPECT_NE(stat(out.c_str(), &st), 0) << "no output folder made";
}

const BadInputCase kBadInputs[] = {
    {"UnknownEvent", "frame 1 move 1 2\n# then\nframe 2 jump\n", "--frame 3", "FILE:3: unknown event \"jump\""},
    {"MissingCoordinate", "frame 2 move 1\n", "--frame 3", "FILE:1: expected \"frame N move X Y\""},
    {"EventAfterTheLastFrameDrawn", "frame 2 down\nframe 4 up\n", "--frame 1 --frame 3",
     "FILE: an event of frame 4 comes after the last frame drawn, 3"},
    {"NoFile", nullptr, "--frame 1", "cannot read FILE: No such file or directory"},
};
INSTANTIATE_TEST_SUITE_P(RenderTool, RenderBadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#endif
