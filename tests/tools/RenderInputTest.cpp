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
#include <vector>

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

// The box follows the pointer: each frame's script puts it where the events before it
// left the pointer, and the frame drawn shows it there.
TEST(RenderInput, FrameDrawnShowsWhatTheInputMoved) {
    constexpr uint32_t kBackground = 0xFFFFFF, kBox = 0x2040C0;
    constexpr uint16_t kShapeId = 1, kSpriteId = 2;
    constexpr int32_t kBoxSide = 10, kScale = 2;
    constexpr uint32_t kPlaceCharacter = 0x02, kPlaceName = 0x20;
    const std::string dir = ToolTestFolder("qvx-render-input-follow");
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 1000).SetFrameRate(12).BackgroundColor(0xFF, 0xFF, 0xFF);
    w.RectangleShape(kShapeId, Rect::FromPoints(0, 0, kBoxSide * 20, kBoxSide * 20), 0x20, 0x40, 0xC0);
    MovieWriter box(9);
    box.PlaceObject(kShapeId, 1, Matrix()).ShowFrame().End();
    w.DefineSprite(kSpriteId, box);
    PlaceRecord place;
    place.flags = kPlaceCharacter | kPlaceName;
    place.id = kSpriteId;
    place.name = "box";
    w.Place(place);
    // box._x = _xmouse; box._y = _ymouse (properties 0 and 1 set, 20 and 21 read)
    const std::string follow = "Push \"box\" 0 \"\" 20\nGetClipProperty\nSetClipProperty\n"
                               "Push \"box\" 1 \"\" 21\nGetClipProperty\nSetClipProperty\n";
    for (int i = 0; i < 3; i++) w.DoAction(ActionAssembler::AssembleOrDie(follow)).ShowFrame();
    w.End();
    const std::string movie = dir + "/follow.qvx";
    ASSERT_TRUE(w.WriteFile(movie));
    const std::string events = WriteText(dir + "/events.txt", "frame 1 move 60 30\nframe 3 move 20 34\n");
    ASSERT_FALSE(events.empty());
    const ToolOutput r = Render(movie, dir, "--scale 2 --frame 1 --frame 2 --frame 3 --input '" + events + "'");
    ASSERT_EQ(r.status, 0) << r.errors;
    // {frame, the box's corner in stage pixels}: frame 3's move comes after its script.
    const struct {
        int frame;
        int32_t x, y;
    } shown[] = {{1, 0, 0}, {2, 60, 30}, {3, 60, 30}};
    for (const auto& f : shown) {
        SCOPED_TRACE(f.frame);
        std::vector<uint32_t> pixels;
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(ReadToolPng(dir + "/frame-" + std::to_string(f.frame) + ".png", &pixels, &width, &height));
        ASSERT_EQ(width, 200u);
        auto at = [&](int32_t x, int32_t y) { return pixels[size_t(y * kScale) * width + size_t(x * kScale)]; };
        // Inside the box, and just beyond each of its sides (the pointer lost at most a twip).
        EXPECT_EQ(at(f.x + kBoxSide / 2, f.y + kBoxSide / 2), kBox);
        EXPECT_EQ(at(f.x + kBoxSide + 1, f.y + kBoxSide / 2), kBackground);
        EXPECT_EQ(at(f.x + kBoxSide / 2, f.y + kBoxSide + 1), kBackground);
        if (f.x > 0) {
            EXPECT_EQ(at(f.x - 1, f.y + kBoxSide / 2), kBackground);
        }
        if (f.y > 0) {
            EXPECT_EQ(at(f.x + kBoxSide / 2, f.y - 1), kBackground);
        }
    }
}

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

// --menus lists each menu's items after its place: a one-frame movie has no playing items.
TEST(RenderInput, MenusShowTheItemsOfEachContextMenu) {
    const std::string dir = ToolTestFolder("qvx-render-input-menu-items");
    const std::string events = WriteText(dir + "/events.txt", "frame 1 right-click 10 20\n");
    ASSERT_FALSE(events.empty());
    const std::string view = "menu-item: Zoom In\nmenu-item: Zoom Out\nmenu-item: 100%\nmenu-item: Show All\n"
                             "menu-item: --sep0--\nmenu-item: High\nmenu-item: Med\nmenu-item: Low\n";
    const std::string playing = "menu-item: --sep1--\nmenu-item: Play\nmenu-item: Loop\nmenu-item: --sep2--\n"
                                "menu-item: Rewind\nmenu-item: Forward\nmenu-item: Back\n";
    const std::string rest = "menu-item: --sep3--\nmenu-item: Settings... (disabled)\nmenu-item: --sep3a--\n"
                             "menu-item: Print\nmenu-item: --sep5--\nmenu-item: About Ormic Kibra Player 8...\n";
    for (int frames : {1, 3}) {
        SCOPED_TRACE(frames);
        const std::string movie = WriteMovie(dir, frames, "", false);
        ASSERT_FALSE(movie.empty());
        const ToolOutput r = Render(movie, dir, "--menus --frame 1 --input '" + events + "'");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.out, WithFolder("menu: context menu at 10 20\n" + view + (frames > 1 ? playing : "") + rest +
                                        "DIR/frame-1.png\n",
                                    dir));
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

// Tab and the arrows move the keyboard focus between the clips that act as buttons, Enter
// presses the focused one.
TEST(RenderInput, KeysMoveAndPressTheKeyboardFocus) {
    const std::string dir = ToolTestFolder("qvx-render-input-focus");
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 1000).SetFrameRate(12);
    w.RectangleShape(1, Rect::Of(0, 200, 0, 200), 0x80, 0x80, 0x80);
    MovieWriter square(9);
    square.PlaceObject(1, 1, Matrix()).ShowFrame();
    w.DefineSprite(2, square);
    std::string script;
    for (const char* name : {"a", "b"}) {
        PlaceRecord place;
        place.flags = 0x2 | 0x4 | 0x20 | 0x80;
        place.depth = name[0] == 'a' ? 1 : 2;
        place.id = 2;
        place.matrix = Matrix::Fixed(65536, 0, 0, 65536, name[0] == 'a' ? 100 : 1000, 100);
        place.name = name;
        place.clipActions = MovieWriter::ClipActionData(
            9, {{0x20000, 'p', ActionAssembler::AssembleOrDie(std::string("Push \"p on ") + name + "\"\nTrace")}});
        w.Place(place);
        script += std::string("Push \"") + name + "\"\nGetVariable\nPush \"onSetFocus\"\nDefineFunction () {\n Push \"" +
                  name + " focused\"\n Trace\n}\nSetMember\n";
    }
    w.DoAction(ActionAssembler::AssembleOrDie(script)).ShowFrame().ShowFrame().ShowFrame().ShowFrame().End();
    const std::string movie = dir + "/focus.qvx";
    ASSERT_TRUE(w.WriteFile(movie));
    // Tab, Tab, Left, then a key that only the key-press handlers take.
    const std::string events =
        WriteText(dir + "/events.txt", "frame 2 key-down 9\nframe 3 key-down 9\nframe 3 key-down 37\nframe 4 key-down 80 p\n");
    ASSERT_FALSE(events.empty());
    const ToolOutput r = Render(movie, dir, "--trace --frame 4 --input '" + events + "'");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.out, WithFolder("trace: a focused\ntrace: b focused\ntrace: a focused\ntrace: p on a\ntrace: p on b\n"
                                "DIR/frame-4.png\n",
                                dir));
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
