// The context menu over the recording window: which items the popup shows for the movie
// open (or none), what a script's menu object hides and adds, and what choosing runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShellFixtures.h"
#include "shell/PlayerCommands.h"
#include "support/FakeScriptMenu.h"

namespace {

using namespace PlayerCommand;

// An item as the popup shows it: its text, "(off)" when greyed, "[x]" when checked; a
// separator is "-", a popup lists its items in braces.
std::string Describe(const MenuItem& item) {
    if (item.IsSeparator()) return "-";
    std::string out = item.text;
    if (!item.enabled) out += " (off)";
    if (item.checked) out += " [x]";
    if (item.children.empty()) return out;
    out += " {";
    for (size_t i = 0; i < item.children.size(); i++) out += (i ? ", " : "") + Describe(item.children[i]);
    return out + "}";
}

class ContextMenuWindowTest : public ShellTest {
protected:
    // The popup a right click at (x, y) shows, described.
    std::vector<std::string> RightClick(int32_t x = 10, int32_t y = 10) {
        const size_t before = W().popups.size();
        W().SendMouse(WindowMessage::kRightButtonDown, x, y);
        Pump();
        std::vector<std::string> out;
        if (W().popups.size() != before + 1) {
            ADD_FAILURE() << "no popup";
            return out;
        }
        for (const MenuItem& item : W().popups.back()) out.push_back(Describe(item));
        return out;
    }

    FakeScriptMenuSource source;
};

const char* const kQuality = "&Quality {&Low, &Medium, &High [x]}";
const char* const kAbout = "&About Kibra Player";

TEST_F(ContextMenuWindowTest, NothingOpenLeavesOnlyTheNotLoadedItemAndAbout) {
    Start("");
    EXPECT_EQ(RightClick(), (std::vector<std::string>{"Movie not loaded... (off)", "-", kAbout}));
}

TEST_F(ContextMenuWindowTest, OneFrameMovieHasNoPlayingItems) {
    Start(WriteColourMovie("m.qvx", 100, 100, 5, 5, 5, 1));
    EXPECT_EQ(RightClick(), (std::vector<std::string>{"Zoom &In", "Zoom &Out (off)", "&100%", "Show &All [x]", "-",
                                                      kQuality, "-", "&Settings... (off)", "-", "&Print... (off)", "-",
                                                      kAbout}));
}

TEST_F(ContextMenuWindowTest, MovieOfFramesHasThePlayingItems) {
    Start(WriteColourMovie("m.qvx", 100, 100, 5, 5, 5, 10));
    app->timing.SetPaused(true);
    EXPECT_EQ(RightClick(), (std::vector<std::string>{"Zoom &In", "Zoom &Out (off)", "&100%", "Show &All [x]", "-",
                                                      kQuality, "-", "&Play [x]", "&Loop [x]", "-", "&Rewind (off)",
                                                      "Step &Forward", "Step &Back (off)", "-", "&Settings... (off)",
                                                      "-", "&Print... (off)", "-", kAbout}));
}

// The host command "showmenu" turns the full menu off and on.
TEST_F(ContextMenuWindowTest, ReducedMenuKeepsTheSettingsAndAbout) {
    Start(WriteColourMovie("m.qvx", 100, 100, 5, 5, 5, 10));
    ASSERT_TRUE(app->HandleHostCommand("QXCommand:showmenu", "false", nullptr));
    EXPECT_EQ(RightClick(), (std::vector<std::string>{"&Settings... (off)", "-", kAbout}));
    ASSERT_TRUE(app->HandleHostCommand("QXCommand:showmenu", "true", nullptr));
    EXPECT_EQ(RightClick().size(), 19u);
}

TEST_F(ContextMenuWindowTest, ScriptMenuGreysItsSwitchesAndPutsItsItemsFirst) {
    Start(WriteColourMovie("m.qvx", 100, 100, 5, 5, 5, 1));
    app->contextMenu.SetScriptMenuSource(&source);
    source.menus[Main()->GetOwnObject()] = FakeMenuContent{
        "level0",
        true,
        {{"zoom", false}},
        {FakeMenuElement{"Say &hello"}, FakeMenuElement{"Hidden", false, true, false},
         FakeMenuElement{"Say goodbye", true, false}, FakeMenuElement{"Play"}, FakeMenuElement{"Last", true}}};
    // The greyed zoom items lose the separator after them.
    EXPECT_EQ(RightClick(), (std::vector<std::string>{"Say hello", "-", "Say goodbye (off)", "-", "Last", "-",
                                                      "Zoom &In (off)", "Zoom &Out (off)", "&100% (off)",
                                                      "Show &All (off) [x]", kQuality, "-", "&Settings... (off)", "-",
                                                      "&Print... (off)", "-", kAbout}));
    EXPECT_EQ(source.log, ScriptMenuLog{"onSelect level0"});
    // Each menu asks the movie again; choosing an item runs that one only.
    W().popupAnswers.push_back(kCustomFirst + 3);
    RightClick();
    EXPECT_EQ(source.log, (ScriptMenuLog{"onSelect level0", "onSelect level0", "select Last on nothing"}));
    // The menu's objects go when it closes.
    EXPECT_TRUE(app->contextMenu.Record().customItems.empty());
}

}  // namespace
