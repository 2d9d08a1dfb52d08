// qvx-render --input pressing buttons: every pointer transition runs its condition actions
// and the frame drawn after it shows the button's state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ButtonScene.h"
#include "tools/ToolTests.h"

#if defined(QVX_RENDER_PATH)

namespace {

constexpr int kFrames = 12;
// The pointer positions are taken from the scene's own layout: 20 pixels into a column lands on a
// button's face, 45 lies past it. All of them share the row kFaceY, so a move changes x alone.
const int32_t kOverA = ButtonScene::ColumnOf(ButtonScene::kDepthA) + 20;
const int32_t kBesideA = ButtonScene::ColumnOf(ButtonScene::kDepthA) + 45;  // the gap before B
const int32_t kOverMenu = ButtonScene::ColumnOf(ButtonScene::kDepthMenu) + 20;
const int32_t kOverMenu2 = ButtonScene::ColumnOf(ButtonScene::kDepthMenu2) + 20;
const int32_t kFaceY = ButtonScene::kRowY + 20;

// Drops the top byte, so that the scene's colours compare by red, green and blue.
uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFF; }

// Collects what follows "trace: " on each line that begins with it, in output order: "trace: A0"
// gives "A0". A last line without a newline is not looked at.
std::vector<std::string> TraceLines(const std::string& out) {
    std::vector<std::string> traces;
    size_t at = 0;
    for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = out.substr(at, end - at);
        if (line.rfind("trace: ", 0) == 0) traces.push_back(line.substr(7));
    }
    return traces;
}

TEST(RenderButtons, EveryTransitionRunsItsActionsAndShowsItsState) {
    const std::string dir = ToolTestFolder("qvx-render-buttons");
    const std::string movie = dir + "/buttons.qvx";
    ASSERT_TRUE(ButtonScene::Write(9, kFrames).WriteFile(movie));
    // Ends each move line, so a position reads "x y" and a newline. The down and up lines name no
    // position and act where the last move left the pointer.
    const std::string at = " " + std::to_string(kFaceY) + "\n";
    const std::string a = std::to_string(kOverA) + at, beside = std::to_string(kBesideA) + at;
    const std::string menu = std::to_string(kOverMenu) + at, menu2 = std::to_string(kOverMenu2) + at;
    // The digits at the right are the conditions expected in the trace, in order. Button A keeps
    // the press when the pointer is dragged off (4), so it can be dragged back (5) or released
    // outside (6). A menu button lets go instead (8), and the still-held press is taken up by the
    // next menu button entered (7).
    const std::string events = WriteText(dir + "/events.txt",
                                         "frame 2 move " + a +                                          // 0
                                             "frame 3 down\n"                                           // 2
                                             "frame 4 move " + beside +                                 // 4
                                             "frame 5 move " + a +                                      // 5
                                             "frame 6 up\n"                                             // 3
                                             "frame 7 move " + beside +                                 // 1
                                             "frame 8 move " + a + "frame 8 down\nframe 8 move " + beside +  // 0 2 4
                                             "frame 9 up\n"                                             // 6
                                             "frame 10 move " + menu + "frame 10 down\nframe 10 move " + beside +  // 0 2 8
                                             "frame 11 move " + menu2 +                                 // 7
                                             "frame 12 up\n");                                          // 3
    ASSERT_FALSE(events.empty());
    std::string frames;
    // Asks for every frame, since each event's effect is checked in the picture of its own frame.
    for (int f = 1; f <= kFrames; f++) frames += " --frame " + std::to_string(f);
    const ToolOutput r = RunToolCaptured(std::string(QVX_RENDER_PATH) + " '" + movie + "' --out '" + dir +
                                         "' --quality low --trace" + frames + " --input '" + events + "'");
    ASSERT_EQ(r.status, 0) << r.errors;
    // Both menu buttons trace with M, so the list alone can't tell which of them ran M7 and M3;
    // the colours of frames 11 and 12 do.
    EXPECT_EQ(TraceLines(r.out), (std::vector<std::string>{"A0", "A2", "A4", "A5", "A3", "A1", "A0", "A2", "A4", "A6",
                                                           "M0", "M2", "M8", "M7", "M3"}));
    // {frame, the face of A, of the first menu button, of the second}.
    const uint32_t up = Rgb(ButtonScene::kUpColour), over = Rgb(ButtonScene::kOverColour),
                   down = Rgb(ButtonScene::kDownColour);
    // Frame 1 comes before any event. In frame 4 A still shows its over face with the pointer
    // beside it, because it holds the press. Frame 8 takes three events but has one picture, of
    // the state after the last; the steps between show only in the trace. In frame 10 the first
    // menu button is already up again, having let go of the press.
    const struct {
        int frame;
        uint32_t a, menu, menu2;
    } shown[] = {{1, up, up, up},    {2, over, up, up},  {3, down, up, up},  {4, over, up, up},
                 {5, down, up, up},  {6, over, up, up},  {7, up, up, up},    {8, over, up, up},
                 {9, up, up, up},    {10, up, up, up},   {11, up, up, down}, {12, up, up, over}};
    for (const auto& s : shown) {
        SCOPED_TRACE("frame " + std::to_string(s.frame));
        std::vector<uint32_t> pixels;
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(ReadToolPng(dir + "/frame-" + std::to_string(s.frame) + ".png", &pixels, &width, &height));
        // The lookup below steps through rows by this width and reads columns that must lie inside
        // it.
        ASSERT_EQ(width, 300u);
        auto pixel = [&](int32_t x) { return pixels[size_t(kFaceY) * width + size_t(x)]; };
        EXPECT_EQ(pixel(kOverA), s.a);
        EXPECT_EQ(pixel(kOverMenu), s.menu);
        EXPECT_EQ(pixel(kOverMenu2), s.menu2);
    }
}

}  // namespace

#endif
