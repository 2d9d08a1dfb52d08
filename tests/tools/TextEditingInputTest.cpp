// Editing text fields the way a user does: input scripts of clicks, key chords and
// typed text reach a headless player through the window program's key translation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/TextHelpers.h"
#include "input-lib/InputDriver.h"
#include "input-lib/InputScript.h"
#include "movie/PlacedObject.h"
#include "platform/PlatformWindow.h"
#include "player/ContextMenu.h"
#include "player/KeyEvent.h"
#include "player/PlayerServices.h"
#include "player/PlayerText.h"
#include "shell/KeyTranslation.h"
#include "shell/PlayerCommands.h"
#include "support/PlayerFixtures.h"
#include "support/TestFont.h"
#include "text/PlacedTextField.h"
#include "text/TextField.h"

namespace {

constexpr uint16_t kFontId = 1;
constexpr uint16_t kFieldId = 2;
constexpr uint16_t kOtherFieldId = 3;
constexpr uint16_t kHasFont = 0x0001, kHasMaxLength = 0x0002, kMultiline = 0x0020, kHasText = 0x0080,
                   kEmbedded = 0x0100, kReadOnly = 0x0008, kPassword = 0x0010;
// The test font at 512 twips: 'B' and 'O' advance 300 twips (15 pixels), 'I' 200, ' ' 150.
constexpr uint16_t kFontHeight = 512;
constexpr int32_t kStageWidth = 400, kStageHeight = 200;
// The field's text starts 2 pixels in (the 40-twip inset); its second field lies at y 100.
constexpr int32_t kTextLeft = 2;
constexpr int32_t kOtherFieldTop = 100;

class TextEditingInputTest : public PlayerTest {
protected:
    // A movie of two fields of the test font: "name" (shown at the top) and a second one
    // below it; the first field's flags and text as given.
    void Open(uint16_t flags, const char* text, uint16_t maxLength = 0, int version = 8) {
        MovieWriter w(version);
        w.SetFrameRect(0, kStageWidth * 20, 0, kStageHeight * 20).SetFrameRate(12);
        w.DefineFont2(kFontId, MakeTestFont("Blocks"));
        EditTextRecord record;
        record.flags = uint16_t(flags | kHasFont | kEmbedded | kHasText | (maxLength ? kHasMaxLength : 0));
        record.fontId = kFontId;
        record.fontHeight = kFontHeight;
        record.maxLength = maxLength;
        record.variable = "name";
        record.text = text;
        w.DefineEditText(kFieldId, Rect::Of(0, 6000, 0, 1200), record);
        EditTextRecord other;
        other.flags = uint16_t(kHasFont | kEmbedded);
        other.fontId = kFontId;
        other.fontHeight = kFontHeight;
        other.variable = "other";
        w.DefineEditText(kOtherFieldId, Rect::Of(0, 6000, 0, 800), other);
        Matrix below;
        below.ty = kOtherFieldTop * 20;
        w.PlaceObject(kFieldId, 1, Matrix()).PlaceObject(kOtherFieldId, 2, below).ShowFrame();
        w.ShowFrame().End();
        player = std::make_unique<HeadlessMoviePlayer>(kStageWidth, kStageHeight);
        player->Open(WriteMovie(w).c_str(), true);
        ASSERT_NE(player->levels.MainMovie(), nullptr);
        player->view.UpdateViewScale(0);
        root = player->levels.MainMovie()->GetOwnObject();
        ASSERT_NE(root, nullptr);
    }

    void Deliver(const std::string& text) {
        std::vector<InputEvent> events;
        InputScriptError error;
        ASSERT_TRUE(ParseInputScript(text, &events, &error)) << error.line << ": " << error.message;
        InputDriver driver(*player, events);
        driver.DeliverThrough(InputEvent::kMaxFrame);
    }

    TextFieldEngine& Field(int depth = 1) { return *PlayerText::EngineOf(root->ChildAtDepth(depth)->Extra().textField); }

    std::string Variable(const char* name) {
        char* text = player->globals.GetVariableText(name, player->levels.MainMovie()->GetOwnObject()->timeline);
        std::string out = text ? text : "<none>";
        FreeText(text);
        return out;
    }

    // A new player for every movie: variables of the last one do not carry over.
    std::unique_ptr<HeadlessMoviePlayer> player;
    PlacedObject* root = nullptr;
};

// A click at the right of the text puts the caret at its end; then the keys.
constexpr const char* kClickAtTheEnd = "frame 1 down 290 5\nframe 1 up 290 5\n";

struct KeyRun {
    const char* what;
    uint16_t flags;
    const char* text;
    const char* events;
    const char* result;
    int32_t anchor, caret;
};

const KeyRun kKeyRuns[] = {
    {"typed text", 0, "BOB", "frame 1 text \"IO\"", "BOBIO", 5, 5},
    {"left arrow", 0, "BOB", "frame 1 key-down 37\nframe 1 key-up 37", "BOB", 2, 2},
    {"shift and left twice", 0, "BOB", "frame 1 key-down 37 shift\nframe 1 key-down 37 shift", "BOB", 3, 1},
    {"a selection collapsed by right", 0, "BOB", "frame 1 key-down 37 shift\nframe 1 key-down 37 shift\nframe 1 key-down 39",
     "BOB", 3, 3},
    {"home", 0, "BOB", "frame 1 key-down 36", "BOB", 0, 0},
    {"shift and home", 0, "BOB", "frame 1 key-down 36 shift", "BOB", 3, 0},
    {"end after home", 0, "BOB", "frame 1 key-down 36\nframe 1 key-down 35", "BOB", 3, 3},
    {"backspace", 0, "BOB", "frame 1 key-down 8", "BO", 2, 2},
    {"delete at the end", 0, "BOB", "frame 1 key-down 46", "BOB", 3, 3},
    {"delete at the start", 0, "BOB", "frame 1 key-down 36\nframe 1 key-down 46", "OB", 0, 0},
    {"backspace at the start", 0, "BOB", "frame 1 key-down 36\nframe 1 key-down 8", "BOB", 0, 0},
    {"control and left by words", 0, "BO OB", "frame 1 key-down 37 control", "BO OB", 3, 3},
    {"overwrite after insert", 0, "BOB", "frame 1 key-down 36\nframe 1 key-down 45\nframe 1 text \"II\"", "IIB", 2, 2},
    {"enter in a multiline field", kMultiline, "BO", "frame 1 key-down 13\nframe 1 text \"I\"", "BO\nI", 4, 4},
    {"enter in a single-line field", 0, "BO", "frame 1 key-down 13\nframe 1 text \"I\"", "BOI", 3, 3},
    {"up from the first line", kMultiline, "BO", "frame 1 key-down 38", "BO", 0, 0},
    {"read-only takes no typing", kReadOnly, "BOB", "frame 1 text \"I\"\nframe 1 key-down 8", "BOB", 3, 3},
    {"password fields take typing", kPassword, "BO", "frame 1 text \"O\"", "BOO", 3, 3},
    {"typed keys", 0, "", "frame 1 key-down 66 B shift\nframe 1 key-down 79 o", "Bo", 2, 2},
};

TEST_F(TextEditingInputTest, KeySequencesGiveTextSelectionAndCaret) {
    for (const KeyRun& run : kKeyRuns) {
        Open(run.flags, run.text);
        Deliver(std::string(kClickAtTheEnd) + run.events);
        TextFieldEngine& field = Field();
        EXPECT_EQ(field.TextUtf8(), run.result) << run.what;
        EXPECT_EQ(field.selectionAnchor, run.anchor) << run.what;
        EXPECT_EQ(field.selectionCaret, run.caret) << run.what;
    }
}

TEST_F(TextEditingInputTest, MaximumCharactersHoldAgainstTypingAndPaste) {
    Open(0, "BO", 4);
    Deliver(std::string(kClickAtTheEnd) + "frame 1 text \"OOOO\"");
    EXPECT_EQ(Field().TextUtf8(), "BOOO");
    player->clipboard.Empty();
    player->clipboard.Set(ClipboardBackend::kUnicodeText, "IIII");
    Deliver("frame 1 key-down 36\nframe 1 key-down 39 shift\n");
    player->input.DispatchTextKey(CommandKeyEvent(PlayerKey::kPaste), 0);
    EXPECT_EQ(Field().TextUtf8(), "IOOO") << "the paste is cut to the one character the selection frees";
}

TEST_F(TextEditingInputTest, ClickPutsTheCaretAtTheNearestBoundary) {
    struct Case {
        int32_t x;
        int32_t caret;
    } cases[] = {
        {kTextLeft + 7, 0},   // before the middle of the first 'B' (15 pixels wide)
        {kTextLeft + 8, 1},   // past it
        {kTextLeft + 22, 1},  // before the middle of 'O'
        {kTextLeft + 23, 2},
        {kTextLeft + 200, 3},  // right of the text
    };
    for (const Case& c : cases) {
        Open(0, "BOB");
        const std::string x = std::to_string(c.x);
        Deliver("frame 1 down " + x + " 5\nframe 1 up " + x + " 5\n");
        EXPECT_EQ(player->focus.TextFocus(), root->ChildAtDepth(1)) << c.x;
        EXPECT_EQ(Field().selectionAnchor, c.caret) << c.x;
        EXPECT_EQ(Field().selectionCaret, c.caret) << c.x;
    }
}

TEST_F(TextEditingInputTest, DragSelectsText) {
    Open(0, "BOBOB");
    Deliver("frame 1 down 10 5\nframe 1 move 30 5\nframe 1 move 40 6\nframe 1 up 40 6\n");
    EXPECT_EQ(Field().selectionAnchor, 1);
    EXPECT_EQ(Field().selectionCaret, 3);
    EXPECT_FALSE(Field().dragging);
    Deliver("frame 1 text \"I\"");
    EXPECT_EQ(Field().TextUtf8(), "BIOB") << "typing replaces the dragged selection";
}

TEST_F(TextEditingInputTest, TypingWritesTheBoundVariableAndTheVariableComesBack) {
    Open(0, "BOB");
    EXPECT_EQ(Variable("name"), "BOB");
    Deliver(std::string(kClickAtTheEnd) + "frame 1 text \"O\"");
    EXPECT_EQ(Variable("name"), "BOBO") << "the variable follows each key at once";
    player->script.SetVariableText(root->timeline, "name", "IOI");
    player->text.RefreshChangedTextFields();
    EXPECT_EQ(Field().TextUtf8(), "IOI");
    player->script.SetVariableText(root->timeline, "name", "OO");
    EXPECT_EQ(player->RefreshBoundFields("name", root->timeline), 1);
    EXPECT_EQ(Field().TextUtf8(), "OO");
    EXPECT_EQ(player->RefreshBoundFields("other", root->timeline), 0) << "no other field shows that variable's change";
}

TEST_F(TextEditingInputTest, ClickingAnotherFieldMovesTheFocus) {
    Open(0, "BOB");
    Deliver(std::string(kClickAtTheEnd) + "frame 1 down 5 " + std::to_string(kOtherFieldTop + 5) + "\nframe 1 up\n" +
            "frame 1 text \"IO\"");
    EXPECT_EQ(player->focus.TextFocus(), root->ChildAtDepth(2));
    EXPECT_EQ(Field(2).TextUtf8(), "IO");
    EXPECT_EQ(Field(1).TextUtf8(), "BOB");
    EXPECT_EQ(Variable("other"), "IO");
    EXPECT_EQ(Field(1).selectionCaret, 0) << "the field that lost the focus hides its selection";
}

TEST_F(TextEditingInputTest, ClickingOffTheFieldsEndsTheFocusBelowVersion9) {
    for (int version : {8, 9}) {
        Open(0, "BOB", 0, version);
        Deliver(std::string(kClickAtTheEnd) + "frame 1 down 350 150\nframe 1 up\nframe 1 text \"I\"");
        EXPECT_EQ(Field().TextUtf8(), version < 9 ? "BOB" : "BOBI") << version;
    }
}

TEST_F(TextEditingInputTest, TabGivesAFieldTheFocusWithItsTextSelected) {
    Open(0, "BOB");
    Deliver("frame 1 move 1 1\nframe 1 key-down 9\nframe 1 key-up 9\n");
    ASSERT_EQ(player->focus.TextFocus(), root->ChildAtDepth(1));
    EXPECT_EQ(Field().selectionAnchor, 0);
    EXPECT_EQ(Field().selectionCaret, 3);
    Deliver("frame 1 text \"I\"");
    EXPECT_EQ(Field().TextUtf8(), "I");
}

TEST_F(TextEditingInputTest, TheWheelScrollsAMultilineField) {
    // Five lines of 550 twips in a box of 1120: two show at once.
    Open(kMultiline, "B\nO\nB\nO\nB");
    Deliver("frame 1 move 5 5\nframe 1 wheel -2");
    EXPECT_EQ(Field().scroll, 2);
    Deliver("frame 1 wheel 1");
    EXPECT_EQ(Field().scroll, 1);
    Field().mouseWheelEnabled = false;
    Deliver("frame 1 wheel -1");
    EXPECT_EQ(Field().scroll, 1);
}

TEST_F(TextEditingInputTest, EditCommandsFromTheMenuReachTheFocusedField) {
    Open(0, "BOB");
    Deliver(std::string(kClickAtTheEnd) + "frame 1 key-down 37 shift");
    EXPECT_EQ(player->text.FocusedEditMenuFlags(), EditMenuFlag::kSelectAll | EditMenuFlag::kCopy | EditMenuFlag::kCut |
                                                      EditMenuFlag::kClear);
    player->input.DispatchTextKey(CommandKeyEvent(PlayerKey::kCut), 0);
    EXPECT_EQ(Field().TextUtf8(), "BO");
    std::string copied;
    ASSERT_TRUE(player->clipboard.Get(ClipboardBackend::kUnicodeText, &copied));
    EXPECT_EQ(copied, "B");
    EXPECT_EQ(player->text.FocusedEditMenuFlags(), EditMenuFlag::kSelectAll | EditMenuFlag::kPaste);
    player->input.DispatchTextKey(CommandKeyEvent(PlayerKey::kPaste), 0);
    EXPECT_EQ(Field().TextUtf8(), "BOB");
    EXPECT_EQ(Variable("name"), "BOB");
}

TEST_F(TextEditingInputTest, LinksFollowOnlyAReleaseNearThePress) {
    struct Case {
        const char* what;
        uint32_t flags;
        const char* events;
        int32_t requests;
    } cases[] = {
        {"a click", 0, "frame 1 down 10 5\nframe 1 up 10 5", 1},
        {"four pixels off", 0, "frame 1 down 10 5\nframe 1 up 14 9", 1},
        {"five pixels off", 0, "frame 1 down 10 5\nframe 1 up 15 5", 0},
        {"a drag of ten pixels", 0, "frame 1 down 10 5\nframe 1 move 20 5\nframe 1 up 20 5", 0},
        {"a field that cannot be selected", TextFieldEngine::kNotSelectable, "frame 1 down 10 5\nframe 1 up 12 6", 1},
    };
    for (const Case& c : cases) {
        Open(0, "");
        TextFieldEngine& field = Field();
        field.SetFlags(field.Flags() | TextFieldEngine::kHtml | c.flags);
        field.currentFormat.SetUrl("http://a.test/page", false);
        field.SetTextUtf8("BOBOB");
        Deliver(c.events);
        EXPECT_EQ(player->loading.QueuedLoadRequestCount(), c.requests) << c.what;
    }
}

TEST_F(TextEditingInputTest, TheContextMenuOverTheFocusedFieldEdits) {
    Open(0, "BOB");
    struct Step {
        const char* what;
        const char* events;
        int32_t x, y;  // the right click
        bool editMenu;
        bool cut, copy, paste;
    } steps[] = {
        {"no field has the focus", "", 5, 5, false, false, false, false},
        {"over the focused field, nothing selected", kClickAtTheEnd, 5, 5, true, false, false, false},
        {"beside it", "", 350, 150, false, false, false, false},
        {"with a selection", "frame 1 key-down 37 shift", 5, 5, true, true, true, false},
        {"after a copy", "frame 1 key-down 36", 5, 5, true, false, false, true},
    };
    for (const Step& s : steps) {
        Deliver(s.events);
        const ContextMenuRecord& record =
            player->contextMenu.BuildContextMenu(player->text.IsTextContextAt(s.x, s.y), s.x, s.y);
        EXPECT_EQ(record.items[ContextMenuRecord::kEditMenu].shown, s.editMenu) << s.what;
        player->contextMenu.Clear();
        MenuState state;
        player->view.UpdateMenuState(state);
        bool enabled = false, checked = false;
        ASSERT_TRUE(MenuStateOf(state, PlayerCommand::kEditCut, &enabled, &checked));
        EXPECT_EQ(enabled, s.cut) << s.what;
        ASSERT_TRUE(MenuStateOf(state, PlayerCommand::kEditCopy, &enabled, &checked));
        EXPECT_EQ(enabled, s.copy) << s.what;
        ASSERT_TRUE(MenuStateOf(state, PlayerCommand::kEditPaste, &enabled, &checked));
        EXPECT_EQ(enabled, s.paste) << s.what;
        if (s.copy) player->input.DispatchTextKey(CommandKeyEvent(PlayerKey::kCopy), 0);
    }
}

}  // namespace
