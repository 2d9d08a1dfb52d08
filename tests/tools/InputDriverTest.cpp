// Input events reach a headless player's input entries as its window would hand them
// over: stage pixels as window pixels through the view, window key codes as the key
// records of the window program's translation, each frame's events once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input-lib/InputDriver.h"
#include "input-lib/InputScript.h"
#include "player/KeyEvent.h"
#include "support/PlayerFixtures.h"

namespace {

// A stage of 100 x 50 pixels whose corner is at (400, 200) twips, shown whole in a
// window of 300 x 100: twice its size, centred 50 pixels from the window's left.
constexpr int32_t kWindowWidth = 300;
constexpr int32_t kWindowHeight = 100;
constexpr int32_t kStageLeft = 50;  // window pixels
constexpr int32_t kStageScale = 2;

class InputDriverFixture : public PlayerTest {
protected:
    void OpenStage() {
        MovieWriter w(9);
        w.SetFrameRect(400, 2400, 200, 1200).SetFrameRate(12);
        w.ShowFrame().ShowFrame().End();
        player.Open(WriteMovie(w).c_str(), true);
        ASSERT_NE(player.levels.MainMovie(), nullptr);
        player.view.UpdateViewScale(0);
    }

    // The events of the text, delivered through the frame.
    void Deliver(const std::string& text, int32_t frame = InputEvent::kMaxFrame) {
        std::vector<InputEvent> events;
        InputScriptError error;
        ASSERT_TRUE(ParseInputScript(text, &events, &error)) << error.line << ": " << error.message;
        InputDriver driver(player, events);
        driver.DeliverThrough(frame);
    }

    HeadlessMoviePlayer player{kWindowWidth, kWindowHeight};
};

struct PointerCase {
    const char* name;
    const char* events;
    int32_t stageX, stageY;  // where the player last saw the pointer
    int32_t mouseState;
};
std::ostream& operator<<(std::ostream& out, const PointerCase& c) { return out << c.name; }

class InputDriverPointerTest : public InputDriverFixture, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(InputDriverPointerTest, PlayerSeesTheWindowPixelOfTheStagePixel) {
    const PointerCase& c = GetParam();
    OpenStage();
    Deliver(c.events);
    EXPECT_EQ(player.Input().mouseX, kStageLeft + c.stageX * kStageScale);
    EXPECT_EQ(player.Input().mouseY, c.stageY * kStageScale);
    EXPECT_EQ(player.Input().mouseState, c.mouseState);
}

const PointerCase kPointerCases[] = {
    {"Move", "frame 1 move 10 20", 10, 20, 0},
    {"StageCorner", "frame 1 move 0 0", 0, 0, 0},
    {"LeftOfTheStage", "frame 1 move -25 3", -25, 3, 0},
    {"DownAtItsPosition", "frame 1 move 1 1\nframe 1 down 30 40", 30, 40, 1},
    {"DownWhereThePointerIs", "frame 1 move 7 8\nframe 1 down", 7, 8, 1},
    {"UpWhereThePointerIs", "frame 1 down 7 8\nframe 1 up", 7, 8, 0},
    {"UpAtItsPosition", "frame 1 down 7 8\nframe 1 up 60 2", 60, 2, 0},
    {"DoubleClick", "frame 1 down 5 5\nframe 1 up\nframe 1 down\nframe 1 double-click 5 5", 5, 5, 1},
    {"WheelWhereThePointerIs", "frame 1 move 9 4\nframe 1 wheel -3", 9, 4, 0},
    // A right click moves the pointer for the events after it, but the player's own
    // pointer only with them.
    {"RightClickMovesThePointerForLaterEvents", "frame 1 move 1 2\nframe 1 right-click 20 30\nframe 1 down", 20, 30,
     1},
    {"LeaveKeepsThePosition", "frame 1 move 3 4\nframe 1 leave", 3, 4, -1},
    {"BackAfterLeaving", "frame 1 move 3 4\nframe 1 leave\nframe 1 move 6 7", 6, 7, 0},
};
INSTANTIATE_TEST_SUITE_P(InputDriver, InputDriverPointerTest, ::testing::ValuesIn(kPointerCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct KeyCase {
    const char* name;
    const char* events;
    int32_t lastKeyCode;
    bool special;
    int32_t keyBalance;
};
std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.name; }

class InputDriverKeyTest : public InputDriverFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(InputDriverKeyTest, PlayerGetsTheTranslatedKey) {
    const KeyCase& c = GetParam();
    OpenStage();
    Deliver(c.events);
    EXPECT_EQ(player.Input().lastKeyCode, c.lastKeyCode);
    EXPECT_EQ(player.Input().lastKeySpecial, c.special);
    EXPECT_EQ(player.Input().keyBalance, c.keyBalance);
}

const KeyCase kKeyCases[] = {
    // A letter key without shift types the small letter on the US layout.
    {"LetterKey", "frame 1 key-down 65", 'a', false, 1},
    {"LetterKeyTypingItsCharacter", "frame 1 key-down 65 a", 'a', false, 1},
    {"CharacterInPlaceOfTheLayouts", "frame 1 key-down 65 A", 'A', false, 1},
    {"DigitKeyTypingItsShiftedSymbol", "frame 1 key-down 49 !", '!', false, 1},
    {"PunctuationKey", "frame 1 key-down 186", ';', false, 1},
    {"ArrowKey", "frame 1 key-down 37", PlayerKey::kLeft, true, 1},
    {"ArrowKeyKeepsItsCodeWhateverItTypes", "frame 1 key-down 37 x", PlayerKey::kLeft, true, 1},
    {"FunctionKey", "frame 1 key-down 112", PlayerKey::kF1, true, 1},
    {"EnterKey", "frame 1 key-down 13", PlayerKey::kEnter, true, 1},
    {"ShiftKey", "frame 1 key-down 16", PlayerKey::kShift, true, 1},
    {"KeyUpReportsTheKeyDown", "frame 1 key-down 65 a\nframe 1 key-up 65", 'a', false, 0},
    {"TwoKeysHeld", "frame 1 key-down 65\nframe 1 key-down 39", PlayerKey::kRight, true, 2},
};
INSTANTIATE_TEST_SUITE_P(InputDriver, InputDriverKeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputDriverFixture, RightClickRecordsTheMenuAtItsWindowPixel) {
    OpenStage();
    Deliver("frame 1 right-click 20 30\nframe 2 right-click -5 0\n");
    EXPECT_EQ(player.contextMenus, (std::vector<std::string>{"context menu at 90 60", "context menu at 40 0"}));
}

TEST_F(InputDriverFixture, WindowHasTheFocusOnceInputComes) {
    OpenStage();
    Deliver("frame 3 key-down 65\n", 2);
    EXPECT_FALSE(player.Input().windowActive);
    Deliver("frame 3 key-down 65\n", 3);
    EXPECT_TRUE(player.Input().windowActive);
}

TEST_F(InputDriverFixture, EachFramesEventsAreDeliveredOnce) {
    OpenStage();
    std::vector<InputEvent> events;
    InputScriptError error;
    ASSERT_TRUE(ParseInputScript("frame 2 right-click 0 0\nframe 3 right-click 1 0\nframe 3 right-click 2 0\n"
                                 "frame 7 right-click 3 0\n",
                                 &events, &error));
    InputDriver driver(player, events);
    const std::vector<std::string> shown = {"context menu at 50 0", "context menu at 52 0", "context menu at 54 0",
                                            "context menu at 56 0"};
    // {frame delivered through, menus recorded by then}
    const std::pair<int32_t, size_t> steps[] = {{1, 0}, {2, 1}, {2, 1}, {6, 3}, {7, 4}, {100, 4}};
    for (const auto& [frame, count] : steps) {
        SCOPED_TRACE(frame);
        driver.DeliverThrough(frame);
        EXPECT_EQ(player.contextMenus, std::vector<std::string>(shown.begin(), shown.begin() + count));
    }
}

}  // namespace
