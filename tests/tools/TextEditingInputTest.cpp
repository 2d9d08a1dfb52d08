// Editing text fields the way a user does: input scripts of clicks, key chords and
// typed text reach a headless player through the window program's key translation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "foundation/TextHelpers.h"
#include "input-lib/InputDriver.h"
#include "input-lib/InputScript.h"
#include "movie/PlacedObject.h"
#include "platform/PlatformWindow.h"
#include "player/ContextMenu.h"
#include "player/KeyEvent.h"
#include "player/PlayerFocus.h"
#include "player/PlayerServices.h"
#include "player/PlayerText.h"
#include "shell/KeyTranslation.h"
#include "shell/PlayerCommands.h"
#include "support/PlayerFixtures.h"
#include "support/TestFont.h"
#include "text/PlacedTextField.h"
#include "text/TextField.h"

namespace {

// The font and both fields are defined in one movie under these ids, so the three have to differ.
constexpr uint16_t kFontId = 1;
constexpr uint16_t kFieldId = 2;
constexpr uint16_t kOtherFieldId = 3;
// Open adds kHasFont, kEmbedded and kHasText itself, and kHasMaxLength when a limit is given. A
// test passes only the flags that set its field apart.
constexpr uint16_t kHasFont = 0x0001, kHasMaxLength = 0x0002, kMultiline = 0x0020, kHasText = 0x0080,
                   kEmbedded = 0x0100, kReadOnly = 0x0008, kPassword = 0x0010;
// The test font at 512 twips: 'B' and 'O' advance 300 twips (15 pixels), 'I' 200, ' ' 150.
constexpr uint16_t kFontHeight = 512;
// In pixels, as are the mouse positions in the input scripts. The movie records take twips, so
// Open multiplies by 20: a width of 400 becomes 8000.
constexpr int32_t kStageWidth = 400, kStageHeight = 200;
// The field's text starts 2 pixels in (the 40-twip inset); its second field lies at y 100.
constexpr int32_t kTextLeft = 2;
// The first field is 1200 twips or 60 pixels high, so this leaves a gap of 40 pixels between the
// two and a click can hit only one of them.
constexpr int32_t kOtherFieldTop = 100;

// A test calls Open, sends input with Deliver or code with RunScript, then reads the field, its
// variable or the player's traces. Input and scripts add to the state the player already has, so a
// test can check between them. Another Open replaces the player, and references and pointers taken
// from the last one end with it.
class TextEditingInputTest : public PlayerTest {
protected:
    // A movie of two fields of the test font: "name" (shown at the top, instance "t")
    // and a second one below it; the first field's flags and text as given. A script
    // runs in the first frame; a second frame (labelled when a label is given) holds
    // the second script.
    void Open(uint16_t flags, const char* text, uint16_t maxLength = 0, int version = 8, const std::string& script = "",
              const std::string& label = "", const std::string& secondScript = "") {
        MovieWriter w(version);
        w.SetFrameRect(0, kStageWidth * 20, 0, kStageHeight * 20).SetFrameRate(12);
        w.DefineFont2(kFontId, MakeTestFont("Blocks"));
        EditTextRecord record;
        // The length limit is flagged only when it is not zero, so the default of 0 gives a field
        // without a maximum.
        record.flags = uint16_t(flags | kHasFont | kEmbedded | kHasText | (maxLength ? kHasMaxLength : 0));
        record.fontId = kFontId;
        record.fontHeight = kFontHeight;
        record.maxLength = maxLength;
        // This binds the field to a variable of the main timeline. The name differs from the
        // instance name "t", so scripts can reach the text by either way and tests can tell the
        // two apart.
        record.variable = "name";
        record.text = text;
        w.DefineEditText(kFieldId, Rect::Of(0, 6000, 0, 1200), record);
        EditTextRecord other;
        // Without kHasText the second field starts empty.
        other.flags = uint16_t(kHasFont | kEmbedded);
        other.fontId = kFontId;
        other.fontHeight = kFontHeight;
        other.variable = "other";
        w.DefineEditText(kOtherFieldId, Rect::Of(0, 6000, 0, 800), other);
        Matrix below;
        below.ty = kOtherFieldTop * 20;
        PlaceRecord named;
        // The record's matrix is left at its default, which puts the field at the stage's top left
        // corner. The second field is placed without a name, so the player has to make one up for
        // it.
        named.flags = 0x2 | 0x4 | 0x20;  // character, matrix, name
        named.id = kFieldId;
        named.depth = 1;
        named.name = "t";
        w.Place(named).PlaceObject(kOtherFieldId, 2, below);
        if (!script.empty()) w.DoAction(ActionAssembler::AssembleOrDie(script));
        w.ShowFrame();
        // The second frame is written even when it has neither label nor script, so that a test
        // can move the movie there with GotoFrame(1).
        if (!label.empty()) w.FrameLabel(label);
        if (!secondScript.empty()) w.DoAction(ActionAssembler::AssembleOrDie(secondScript));
        w.ShowFrame().End();
        player = std::make_unique<HeadlessMoviePlayer>(kStageWidth, kStageHeight);
        player->Open(WriteMovie(w).c_str(), true);
        // ASSERT works only in a function that returns void, which is why Open leaves its results
        // in player and root.
        ASSERT_NE(player->levels.MainMovie(), nullptr);
        player->view.UpdateViewScale(0);
        root = player->levels.MainMovie()->GetOwnObject();
        ASSERT_NE(root, nullptr);
    }

    void Deliver(const std::string& text) {
        std::vector<InputEvent> events;
        InputScriptError error;
        ASSERT_TRUE(ParseInputScript(text, &events, &error)) << error.line << ": " << error.message;
        // Every call has its own driver and runs its events to the last frame, so a later call may
        // start at "frame 1" again. The player keeps its focus, selection and pointer between
        // calls. An empty text delivers nothing.
        InputDriver driver(*player, events);
        driver.DeliverThrough(InputEvent::kMaxFrame);
    }

    // The depth must hold a text field: Open puts its two at 1 and 2. The engine belongs to the
    // current player, so it has to be fetched again after another Open.
    TextFieldEngine& Field(int depth = 1) { return *PlayerText::EngineOf(root->ChildAtDepth(depth)->Extra().textField); }

    std::string Variable(const char* name) {
        char* text = player->globals.GetVariableText(name, player->levels.MainMovie()->GetOwnObject()->timeline);
        std::string out = text ? text : "<none>";
        FreeText(text);
        return out;
    }

    // The source runs as code of the main timeline.
    void RunScript(const std::string& source) {
        // The queue gets a bare pointer and a length, so the bytes must outlive this call. Growing
        // the outer vector moves the inner ones but not their buffers, so earlier pointers stay
        // good.
        code.push_back(ActionAssembler::AssembleOrDie(source));
        player->scene.frameQueue.Add(code.back().data(), 0, root->timeline, ActionFifoEntry::kNoEvent, nullptr, nullptr,
                                     int32_t(code.back().size()));
        // The queue runs before this returns, so a test sees the script's effects at once.
        player->RunActions();
    }
    // Holds the bytes of each script run so far. It is declared before player and therefore
    // destroyed after it, so the player does not outlive code it was given.
    std::vector<std::vector<uint8_t>> code;

    // A new player for every movie: variables of the last one do not carry over.
    std::unique_ptr<HeadlessMoviePlayer> player;
    // The main timeline's object, owned by the player. It must be set again whenever player is
    // replaced.
    PlacedObject* root = nullptr;
};

// A click at the right of the text puts the caret at its end; then the keys.
constexpr const char* kClickAtTheEnd = "frame 1 down 290 5\nframe 1 up 290 5\n";

// One row: a field with these flags and this text gets a click at its end and then the events, and
// must finish with the result and selection given.
struct KeyRun {
    const char* what;
    uint16_t flags;
    const char* text;
    const char* events;
    const char* result;
    // Character positions. The anchor is where the selection began and the caret is the end that
    // moves, so the caret can be the smaller one. Equal values mean that nothing is selected.
    int32_t anchor, caret;
};

// The row names tell which key each code is, such as 37 for left and 36 for home. In "shift and
// left twice" the click leaves both ends at 3, and the caret then goes to 1 while the anchor
// stays. In the overwrite row the two typed letters replace "BO" and leave the last "B". A line
// break counts as one character: "BO", the break and "I" end with the caret at 4.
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
        // The click at x 290 is still inside the field, which is 6000 twips or 300 pixels wide, so
        // it gives the focus as well as placing the caret after the last character.
        Deliver(std::string(kClickAtTheEnd) + run.events);
        TextFieldEngine& field = Field();
        EXPECT_EQ(field.TextUtf8(), run.result) << run.what;
        EXPECT_EQ(field.selectionAnchor, run.anchor) << run.what;
        EXPECT_EQ(field.selectionCaret, run.caret) << run.what;
    }
}

TEST_F(TextEditingInputTest, MaximumCharactersHoldAgainstTypingAndPaste) {
    Open(0, "BO", 4);
    // Two of the four characters are taken, so only the first two of the typed "OOOO" go in.
    Deliver(std::string(kClickAtTheEnd) + "frame 1 text \"OOOO\"");
    EXPECT_EQ(Field().TextUtf8(), "BOOO");
    player->clipboard.Empty();
    player->clipboard.Set(ClipboardBackend::kUnicodeText, "IIII");
    // Home and then shift with right select the first "B". The other three characters stay, so the
    // limit of 4 leaves room for one.
    Deliver("frame 1 key-down 36\nframe 1 key-down 39 shift\n");
    // The paste goes in as a command event, the way the edit menu's commands do, and not as a key
    // chord of the input script.
    player->input.DispatchTextKey(CommandKeyEvent(PlayerKey::kPaste), 0);
    EXPECT_EQ(Field().TextUtf8(), "IOOO") << "the paste is cut to the one character the selection frees";
}

TEST_F(TextEditingInputTest, ClickPutsTheCaretAtTheNearestBoundary) {
    // The boundary between two caret places is the middle of a letter. The first "B" runs from 2
    // to 17, so its middle is 9.5: x 9 gives 0 and x 10 gives 1. The "O" runs from 17 to 32 with
    // its middle at 24.5, so 24 gives 1 and 25 gives 2.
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
        // A plain click must leave no selection, so anchor and caret are both at the place
        // clicked.
        EXPECT_EQ(Field().selectionAnchor, c.caret) << c.x;
        EXPECT_EQ(Field().selectionCaret, c.caret) << c.x;
    }
}

TEST_F(TextEditingInputTest, DragSelectsText) {
    Open(0, "BOBOB");
    // With letters 15 pixels wide from x 2, the press at 10 is just past the middle of the first
    // "B" and sets the anchor to 1. The move to 40 passes 39.5, the middle of the second "B", and
    // takes the caret to 3. That selects "OB".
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
    // The variable is set from outside the field, which shows it only after a refresh.
    // RefreshChangedTextFields takes no name, while RefreshBoundFields below looks at the fields
    // of one variable and returns a count.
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
    // The typed text reaches the variable of the field clicked last, and the first field keeps its
    // own text.
    EXPECT_EQ(Variable("other"), "IO");
    EXPECT_EQ(Field(1).selectionCaret, 0) << "the field that lost the focus hides its selection";
}

TEST_F(TextEditingInputTest, ClickingOffTheFieldsEndsTheFocusBelowVersion9) {
    for (int version : {8, 9}) {
        Open(0, "BOB", 0, version);
        // The point 350,150 is right of both fields, which end at x 300, and below the second,
        // which ends at y 140. In version 8 the click ends the focus and the "I" goes nowhere. In
        // version 9 the field keeps the focus and takes it.
        Deliver(std::string(kClickAtTheEnd) + "frame 1 down 350 150\nframe 1 up\nframe 1 text \"I\"");
        EXPECT_EQ(Field().TextUtf8(), version < 9 ? "BOB" : "BOBI") << version;
    }
}

TEST_F(TextEditingInputTest, TabGivesAFieldTheFocusWithItsTextSelected) {
    Open(0, "BOB");
    Deliver("frame 1 move 1 1\nframe 1 key-down 9\nframe 1 key-up 9\n");
    ASSERT_EQ(player->focus.TextFocus(), root->ChildAtDepth(1));
    // Focus by the tab key selects the whole text, where a click would only place the caret. The
    // next character typed therefore replaces all of "BOB".
    EXPECT_EQ(Field().selectionAnchor, 0);
    EXPECT_EQ(Field().selectionCaret, 3);
    Deliver("frame 1 text \"I\"");
    EXPECT_EQ(Field().TextUtf8(), "I");
}

TEST_F(TextEditingInputTest, TheWheelScrollsAMultilineField) {
    // Five lines of 550 twips in a box of 1120: two show at once.
    Open(kMultiline, "B\nO\nB\nO\nB");
    Deliver("frame 1 move 5 5\nframe 1 wheel -2");
    // The engine counts the scroll from 0, so two wheel steps down give 2. Scripts count from 1
    // and would read 3 here.
    EXPECT_EQ(Field().scroll, 2);
    Deliver("frame 1 wheel 1");
    EXPECT_EQ(Field().scroll, 1);
    // With the wheel switched off, the step down that follows has to leave the scroll at 1 instead
    // of taking it to 2.
    Field().mouseWheelEnabled = false;
    Deliver("frame 1 wheel -1");
    EXPECT_EQ(Field().scroll, 1);
}

TEST_F(TextEditingInputTest, EditCommandsFromTheMenuReachTheFocusedField) {
    Open(0, "BOB");
    Deliver(std::string(kClickAtTheEnd) + "frame 1 key-down 37 shift");
    // Shift and left selected the last "B", which makes copy, cut and clear available. Paste is
    // missing because the clipboard holds no text yet.
    EXPECT_EQ(player->text.FocusedEditMenuFlags(), EditMenuFlag::kSelectAll | EditMenuFlag::kCopy | EditMenuFlag::kCut |
                                                      EditMenuFlag::kClear);
    player->input.DispatchTextKey(CommandKeyEvent(PlayerKey::kCut), 0);
    EXPECT_EQ(Field().TextUtf8(), "BO");
    std::string copied;
    ASSERT_TRUE(player->clipboard.Get(ClipboardBackend::kUnicodeText, &copied));
    EXPECT_EQ(copied, "B");
    // The cut removed the selection and filled the clipboard, so the commands that need a
    // selection are gone and paste is there.
    EXPECT_EQ(player->text.FocusedEditMenuFlags(), EditMenuFlag::kSelectAll | EditMenuFlag::kPaste);
    player->input.DispatchTextKey(CommandKeyEvent(PlayerKey::kPaste), 0);
    // The caret stayed at 2 where the "B" was cut, so pasting there restores the text, and the
    // bound variable follows it.
    EXPECT_EQ(Field().TextUtf8(), "BOB");
    EXPECT_EQ(Variable("name"), "BOB");
}

// The limit of four pixels holds for each axis by itself. A release 4 across and 4 down still
// follows the link, although it is farther away in a straight line than the release 5 across that
// does not.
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
        // The URL goes into the current format before the text is set, so that the new text takes
        // it and all of "BOBOB" is a link.
        field.currentFormat.SetUrl("http://a.test/page", false);
        field.SetTextUtf8("BOBOB");
        Deliver(c.events);
        // Only the request waiting in the queue is counted, so no server is needed. Each case
        // opens a new player and so starts from zero.
        EXPECT_EQ(player->loading.QueuedLoadRequestCount(), c.requests) << c.what;
    }
}

TEST_F(TextEditingInputTest, TheContextMenuOverTheFocusedFieldEdits) {
    Open(0, "BOB");
    // The steps run in order on one player, and each builds on the focus, selection and clipboard
    // that the steps before it left.
    struct Step {
        const char* what;
        const char* events;
        int32_t x, y;  // the right click
        // Whether the menu built for the click shows its edit menu. The three values below tell
        // which edit commands are enabled.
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
        // The record is checked before Clear, since it is a reference to what the context menu
        // built.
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
        // A step with copy enabled ends by copying, which fills the clipboard for the next one.
        // There home drops the selection, so paste alone is enabled.
        if (s.copy) player->input.DispatchTextKey(CommandKeyEvent(PlayerKey::kCopy), 0);
    }
}


// ---- what fields tell their movie ---------------------------------------------------------

// Frame 1 stops; "name_changed" and the field's "onChanged" trace the text they see.
const std::string kChangeTracers =
    "Stop\n"
    "DefineFunction name_changed () {\n"
    "  Push \"changed \" \"name\"\n  GetVariable\n  Add\n  Trace\n}\n"
    "Push \"t\"\nGetVariable\nPush \"onChanged\"\n"
    "DefineFunction (f) {\n"
    "  Push \"onChanged \" \"f\"\n  GetVariable\n  Push \"text\"\n  GetMember\n  Add\n  Trace\n}\n"
    "SetMember\n";

TEST_F(TextEditingInputTest, KeysThatChangeTheTextRunChangedThenOnChanged) {
    struct Case {
        const char* what;
        uint16_t flags;
        int version;
        const char* events;
        // The exact lines in order: the variable's function comes before the field's handler, and
        // an empty list means that neither ran.
        std::vector<std::string> traces;
    } cases[] = {
        {"a typed character", 0, 8, "frame 1 text \"O\"", {"changed BOBO", "onChanged BOBO"}},
        {"backspace", 0, 8, "frame 1 key-down 8", {"changed BO", "onChanged BO"}},
        {"an arrow changes nothing", 0, 8, "frame 1 key-down 37", {}},
        {"delete at the end changes nothing", 0, 8, "frame 1 key-down 46", {}},
        {"a read-only field takes no typing", kReadOnly, 8, "frame 1 text \"O\"", {}},
        {"enter in version 8", kMultiline, 8, "frame 1 key-down 13", {"changed BOB\r", "onChanged BOB\r"}},
        {"enter in version 9 runs no onChanged", kMultiline, 9, "frame 1 key-down 13", {"changed BOB\r"}},
        {"a character in version 9", 0, 9, "frame 1 text \"I\"", {"changed BOBI", "onChanged BOBI"}},
    };
    for (const Case& c : cases) {
        Open(c.flags, "BOB", 0, c.version, kChangeTracers);
        // The first frame's script has to run before any input, because it defines both handlers.
        // The traces are then emptied so that only those of the keys are compared.
        player->RunActions();
        player->traces.clear();
        Deliver(std::string(kClickAtTheEnd) + c.events);
        // No RunActions is needed after the keys: both handlers have run when Deliver returns.
        // Scripts see the break made by enter as "\r", although TextUtf8 gives it as "\n".
        EXPECT_EQ(player->traces, c.traces) << c.what;
    }
}

TEST_F(TextEditingInputTest, AFrameNamedForTheVariableRunsInsteadOfAFunction) {
    // Here the name "name_changed" is the label of the second frame and no function has it. That
    // frame's script does the tracing.
    Open(0, "BOB", 0, 8, "Stop\n", "name_changed", "Push \"frame \" \"name\"\nGetVariable\nAdd\nTrace\n");
    player->RunActions();
    player->traces.clear();
    Deliver(std::string(kClickAtTheEnd) + "frame 1 text \"I\"");
    EXPECT_EQ(player->traces, std::vector<std::string>{"frame BOBI"});
    // Frames count from 0, so this is still the first one.
    EXPECT_EQ(player->levels.MainMovie()->GetCurrentFrame(), 0) << "the frame's actions ran; the movie stayed";
}

TEST_F(TextEditingInputTest, OnChangedGoesToEveryListenerOfTheField) {
    // The script makes an object "l" with an onChanged handler and adds it as a listener of "t".
    // For the call it pushes the argument, the argument count, the object and then the method
    // name. The field has no handler of its own, so the one line traced is the listener's.
    const std::string script = "Stop\n"
                               "Push \"l\" 0\nMakeObject\nSetVariable\n"
                               "Push \"l\"\nGetVariable\nPush \"onChanged\"\n"
                               "DefineFunction (f) {\n  Push \"l heard \" \"f\"\n  GetVariable\n  Push \"text\"\n"
                               "  GetMember\n  Add\n  Trace\n}\nSetMember\n"
                               "Push \"l\"\nGetVariable\nPush 1 \"t\"\nGetVariable\nPush \"addListener\"\nCallMethod\nPop\n";
    Open(0, "BOB", 0, 8, script);
    player->RunActions();
    player->traces.clear();
    Deliver(std::string(kClickAtTheEnd) + "frame 1 text \"O\"");
    EXPECT_EQ(player->traces, std::vector<std::string>{"l heard BOBO"});
}

// The field's "onScroller" traces the scroll and maximum it reads.
const std::string kScrollTracer = "Stop\n"
                                  "Push \"t\"\nGetVariable\nPush \"onScroller\"\n"
                                  "DefineFunction (f) {\n"
                                  "  Push \"scroller \" \"f\"\n  GetVariable\n  Push \"scroll\"\n  GetMember\n  Add\n"
                                  "  Push \" \"\n  Add\n  Push \"f\"\n  GetVariable\n  Push \"maxscroll\"\n"
                                  "  GetMember\n  Add\n  Trace\n}\n"
                                  "SetMember\n";

TEST_F(TextEditingInputTest, ScrollChangesByEveryPathNotifyOnce) {
    // Five lines of 550 twips in a box of 1120: two show at once, the last scroll is 4.
    Open(kMultiline, "B\nO\nB\nO\nB", 0, 8, kScrollTracer);
    player->RunActions();
    player->traces.clear();
    // Each step starts from the scroll the last one left. Setting 3 while it is 3 changes nothing
    // and sends nothing. In the last step control and end go to the fifth line and enter adds a
    // sixth. Two of six lines show, so the maximum becomes 6 - 2 + 1 = 5, and the field scrolls
    // there with the caret.
    struct Step {
        const char* what;
        const char* events;
        const char* script;  // run as the field's own code
        std::vector<std::string> traces;
    } steps[] = {
        {"the wheel", "frame 1 move 5 5\nframe 1 wheel -2", nullptr, {"scroller 3 4"}},
        {"the same scroll again", nullptr, "Push \"t\"\nGetVariable\nPush \"scroll\" 3\nSetMember\n", {}},
        {"a script's scroll", nullptr, "Push \"t\"\nGetVariable\nPush \"scroll\" 1\nSetMember\n", {"scroller 1 4"}},
        {"two changes before the event runs", nullptr,
         "Push \"t\"\nGetVariable\nPush \"scroll\" 2\nSetMember\nPush \"t\"\nGetVariable\nPush \"scroll\" 4\nSetMember\n",
         {"scroller 4 4"}},
        {"a new line raises the limit", "frame 1 down 5 5\nframe 1 up 5 5\nframe 1 key-down 35 control\nframe 1 key-down 13",
         nullptr, {"scroller 5 5"}},
    };
    for (const Step& s : steps) {
        if (s.events) Deliver(s.events);
        if (s.script) RunScript(s.script);
        // The scroll event waits in the queue until actions run. When one script sets 2 and then
        // 4, the handler runs once and reads the later value.
        player->RunActions();
        EXPECT_EQ(player->traces, s.traces) << s.what;
        player->traces.clear();
    }
}

TEST_F(TextEditingInputTest, NoScrollEventsBelowVersion6) {
    Open(kMultiline, "B\nO\nB\nO\nB", 0, 5, kScrollTracer);
    player->RunActions();
    Deliver("frame 1 move 5 5\nframe 1 wheel -2");
    player->RunActions();
    // The field itself still scrolls in version 5, counted from 0 here. Only the event is left
    // out.
    EXPECT_EQ(Field().scroll, 2);
    EXPECT_TRUE(player->traces.empty());
}

// The frame move removes the focused field and places another. The player keeps the old field's
// variable and selection for the length of the move, and a new field bound to the same variable
// takes them over.
TEST_F(TextEditingInputTest, AFieldThatAFrameMoveReplacesTakesTheFocusAndSelection) {
    struct Case {
        const char* what;
        const char* successorVariable;
        bool takes;
    } cases[] = {{"the same variable", "name", true}, {"another variable", "other", false}};
    for (const Case& c : cases) {
        // Frame 2 puts a second field in the place of the first.
        MovieWriter w(8);
        w.SetFrameRect(0, kStageWidth * 20, 0, kStageHeight * 20).SetFrameRate(12);
        w.DefineFont2(kFontId, MakeTestFont("Blocks"));
        EditTextRecord first;
        first.flags = uint16_t(kHasFont | kEmbedded | kHasText | kMultiline);
        first.fontId = kFontId;
        first.fontHeight = kFontHeight;
        first.variable = "name";
        first.text = "BOBOB";
        w.DefineEditText(kFieldId, Rect::Of(0, 6000, 0, 1200), first);
        EditTextRecord successor = first;
        // The successor has no text of its own, so the "BOBOB" it shows later can only have come
        // through the shared variable.
        successor.flags = uint16_t(kHasFont | kEmbedded | kMultiline);
        successor.variable = c.successorVariable;
        successor.text.clear();
        w.DefineEditText(kOtherFieldId, Rect::Of(0, 6000, 0, 1200), successor);
        w.PlaceObject(kFieldId, 1, Matrix()).DoAction(ActionAssembler::AssembleOrDie("Stop")).ShowFrame();
        // The new field goes to depth 3, so it cannot be taken for the old one at depth 1, which
        // must be empty after the move.
        w.RemoveObject2(1).PlaceObject(kOtherFieldId, 3, Matrix()).ShowFrame().End();
        player = std::make_unique<HeadlessMoviePlayer>(kStageWidth, kStageHeight);
        player->Open(WriteMovie(w).c_str(), true);
        player->view.UpdateViewScale(0);
        root = player->levels.MainMovie()->GetOwnObject();
        Deliver(std::string(kClickAtTheEnd) + "frame 1 key-down 37 shift\nframe 1 key-down 37 shift");
        // Two steps left from 5 put the caret at 3 and leave the anchor at 5. The checks after the
        // move look for the same two numbers.
        ASSERT_EQ(Field().selectionCaret, 3) << c.what;
        // Frames count from 0, so 1 is the second frame. The script's Stop held the movie on the
        // first until now.
        root->timeline->GotoFrame(1, false);
        PlacedObject* successorObject = root->ChildAtDepth(3);
        ASSERT_NE(successorObject, nullptr) << c.what;
        ASSERT_EQ(root->ChildAtDepth(1), nullptr) << c.what;
        if (!c.takes) {
            // The new field shows another variable, so it does not inherit the focus, and the old
            // field is gone.
            EXPECT_EQ(player->focus.TextFocus(), nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(player->focus.TextFocus(), successorObject) << c.what;
        EXPECT_EQ(Field(3).TextUtf8(), "BOBOB") << c.what;
        EXPECT_EQ(Field(3).selectionAnchor, 5) << c.what;
        EXPECT_EQ(Field(3).selectionCaret, 3) << c.what;
        EXPECT_FALSE(player->text.GetFocusMemory().filled) << "the successor took the memory";
        Deliver("frame 1 text \"I\"");
        // The selection from 3 to 5 covers the last "OB", so typing "I" leaves "BOB" and the "I".
        EXPECT_EQ(Field(3).TextUtf8(), "BOBI") << "typing replaces the selection it had";
    }
}

TEST_F(TextEditingInputTest, TheFocusMemoryLastsOnlyThroughTheFrameMove) {
    // Both frames show the same fields, so no new field appears in the move to claim the memory.
    Open(0, "BOB", 0, 8, "Stop\n");
    Deliver(kClickAtTheEnd);
    root->timeline->GotoFrame(1, false);
    EXPECT_TRUE(player->text.GetFocusMemory().filled) << "nothing took it yet";
    // The memory names the variable by its full path from the level, not by the short name the
    // field was given.
    EXPECT_EQ(player->text.GetFocusMemory().variablePath, "_level0.name");
    player->text.RefreshChangedTextFields();
    // The refresh after the move empties the memory, so a field that appears later cannot take an
    // old focus.
    EXPECT_FALSE(player->text.GetFocusMemory().filled);
    // With the focus given up before the move back, there is nothing to remember.
    player->focus.SetFocus(nullptr, PlayerFocus::kReasonMouse, false);
    root->timeline->GotoFrame(0, false);
    EXPECT_FALSE(player->text.GetFocusMemory().filled) << "no field had the focus";
}

// ---- bound variables ------------------------------------------------------------------------

TEST_F(TextEditingInputTest, ABoundHtmlFieldAndItsVariableExchangeHtml) {
    Open(TextFieldEngine::kHtml, "<b>BO</b>");
    EXPECT_EQ(Field().TextUtf8(), "BO");
    const std::string first = Variable("name");
    // The field writes HTML of its own making, with tags in capitals, so the test looks for the
    // part it knows and not for the whole text.
    EXPECT_NE(first.find("<B>BO</B>"), std::string::npos) << first;
    Deliver(std::string(kClickAtTheEnd) + "frame 1 text \"I\"");
    const std::string typed = Variable("name");
    // A character typed at the end of the bold text becomes bold too and lands inside the same
    // tag.
    EXPECT_NE(typed.find("<B>BOI</B>"), std::string::npos) << typed;
    player->script.SetVariableText(root->timeline, "name", "<i>OB</i>");
    EXPECT_EQ(player->RefreshBoundFields("name", root->timeline), 1);
    ASSERT_EQ(Field().TextUtf8(), "OB");
    TextChar c;
    ASSERT_TRUE(Field().GetCharAt(0, &c));
    EXPECT_TRUE(Field().CharFormat(c.format).flags & TextStyle::kItalic) << "the variable is read as HTML";
    player->text.RefreshChangedTextFields();
    // The tags are still in small letters, as the script wrote them. Text written back by the
    // field would have had them in capitals.
    EXPECT_EQ(Variable("name"), "<i>OB</i>") << "the field does not write back the text it was given";
}

TEST_F(TextEditingInputTest, AFieldWritesItsVariableOnlyWhenTheTextDiffers) {
    // A watch on the variable traces every write.
    const std::string watch = "Stop\n"
                              "DefineFunction (p, o, n) {\n  Push \"write \" \"n\"\n  GetVariable\n  Add\n  Trace\n"
                              "  Push \"n\"\n  GetVariable\n  Return\n}\n"
                              "Push \"name\" 2 \"_root\"\nGetVariable\nPush \"watch\"\nCallMethod\nPop\n";
    // The watch function returns the new value, and what it returns is what the variable gets.
    // Without that, watching would change the values under test.
    Open(0, "BOB", 0, 8, watch);
    player->RunActions();
    player->traces.clear();
    // The script writes "BOBI" to the variable and then gives the field the same text. A field
    // that wrote without comparing would add a second "write BOBI" line at the refresh.
    RunScript("Push \"name\" \"BOBI\"\nSetVariable\nPush \"t\"\nGetVariable\nPush \"text\" \"BOBI\"\nSetMember\n");
    player->text.RefreshChangedTextFields();
    EXPECT_EQ(player->traces, std::vector<std::string>{"write BOBI"}) << "the field's text is in the variable already";
    player->traces.clear();
    // Now only the field changes, so the one write traced is the field's own, made at the refresh.
    RunScript("Push \"t\"\nGetVariable\nPush \"text\" \"OB\"\nSetMember\n");
    player->text.RefreshChangedTextFields();
    EXPECT_EQ(player->traces, std::vector<std::string>{"write OB"});
    EXPECT_EQ(Variable("name"), "OB");
}

// ---- the Selection object over real fields ------------------------------------------------

// Selection.method(arguments), the arguments space-separated in call order.
std::string SelectionCall(const std::string& method, const std::string& args = "") {
    std::vector<std::string> items;
    for (size_t at = 0; at < args.size();) {
        // After the last argument find returns npos, which min cuts to the length of the text. The
        // next start then lies past the end and stops the loop. An argument must hold no space,
        // even within quotes.
        const size_t end = std::min(args.find(' ', at), args.size());
        items.push_back(args.substr(at, end - at));
        at = end + 1;
    }
    std::string pushed;
    // The arguments are pushed last first, so that the first is on top below the count. "1 3"
    // becomes "3 1 2", where 2 is the number of arguments.
    for (auto it = items.rbegin(); it != items.rend(); ++it) pushed += *it + " ";
    // The call leaves its result on the stack, so each use has to follow it with Trace or Pop.
    return "Push " + pushed + std::to_string(items.size()) + " \"Selection\"\nGetVariable\nPush \"" + method +
           "\"\nCallMethod\n";
}
// Begin and end come in text order whichever way the selection was made, and the caret tells the
// direction. A selection from 4 back to 1 traces 1, 4 and 1. Without a focused field all three are
// -1.
const std::string kTraceIndexes = SelectionCall("getBeginIndex") + "Trace\n" + SelectionCall("getEndIndex") +
                                  "Trace\n" + SelectionCall("getCaretIndex") + "Trace\n";
const std::string kTraceFocus = SelectionCall("getFocus") + "Trace\n";

TEST_F(TextEditingInputTest, SelectionAnswersForTheFocusedField) {
    struct Case {
        const char* what;
        std::string script;
        const char* events;  // delivered after the script
        // What the script traced. The events only type, and no handlers are defined here that
        // would add lines.
        std::vector<std::string> traces;
        const char* text;
    } cases[] = {
        {"focus by name selects the whole text",
         SelectionCall("setFocus", "\"t\"") + "Trace\n" + kTraceFocus + kTraceIndexes, "",
         {"true", "_level0.t", "0", "5", "5"}, "BOBOB"},
        {"a selection set by script is what typing replaces",
         SelectionCall("setFocus", "\"t\"") + "Pop\n" + SelectionCall("setSelection", "1 3") + "Pop\n" +
             kTraceIndexes,
         "frame 1 text \"I\"", {"1", "3", "3"}, "BIOB"},
        {"a backward selection has its caret at the start",
         SelectionCall("setFocus", "\"t\"") + "Pop\n" + SelectionCall("setSelection", "4 1") + "Pop\n" +
             kTraceIndexes,
         "frame 1 text \"I\"", {"1", "4", "1"}, "BIB"},
        {"ends outside the text are kept inside it",
         SelectionCall("setFocus", "\"t\"") + "Pop\n" + SelectionCall("setSelection", "99 -5") + "Pop\n" +
             kTraceIndexes,
         "", {"0", "5", "0"}, "BOBOB"},
        // The second field has no instance name: the player gave it one.
        {"a field by its variable", SelectionCall("setFocus", "\"other\"") + "Trace\n" + kTraceFocus + kTraceIndexes,
         "frame 1 text \"IO\"", {"true", "_level0.instance1", "0", "0", "0"}, "BOBOB"},
        {"null takes the focus away",
         SelectionCall("setFocus", "\"t\"") + "Pop\n" + SelectionCall("setFocus", "null") + "Trace\n" +
             kTraceFocus + kTraceIndexes,
         "frame 1 text \"I\"", {"true", "null", "-1", "-1", "-1"}, "BOBOB"},
    };
    for (const Case& c : cases) {
        Open(0, "BOBOB", 0, 8, "Stop\n");
        player->RunActions();
        RunScript(c.script);
        Deliver(c.events);
        EXPECT_EQ(player->traces, c.traces) << c.what;
        // This reads the first field in every case. When the second field or none has the focus,
        // the typed text must leave "BOBOB" as it was.
        EXPECT_EQ(Field().TextUtf8(), c.text) << c.what;
    }
}

TEST_F(TextEditingInputTest, SelectionFollowsTheMouseAndTheKeys) {
    Open(0, "BOBOB", 0, 8, "Stop\n");
    player->RunActions();
    // A drag from the middle of the first B to the middle of the second O selects 1..3.
    Deliver("frame 1 down 10 5\nframe 1 move 40 6\nframe 1 up 40 6\n");
    RunScript(kTraceFocus + kTraceIndexes);
    EXPECT_EQ(player->traces, (std::vector<std::string>{"_level0.t", "1", "3", "3"}));
    player->traces.clear();
    // The drag left the anchor at 1, so shift and home select from there back to the start. The
    // end becomes 1 and the caret 0.
    Deliver("frame 1 key-down 36 shift");
    RunScript(kTraceIndexes);
    EXPECT_EQ(player->traces, (std::vector<std::string>{"0", "1", "0"})) << "shift and home from the anchor";
    player->traces.clear();
    Deliver("frame 1 down 5 " + std::to_string(kOtherFieldTop + 5) + "\nframe 1 up\n");
    RunScript(kTraceFocus + kTraceIndexes);
    // The click moves the focus to the second field. It is empty, so all three positions are 0 and
    // not the -1 given when no field has the focus.
    EXPECT_EQ(player->traces, (std::vector<std::string>{"_level0.instance1", "0", "0", "0"}));
}

}  // namespace
