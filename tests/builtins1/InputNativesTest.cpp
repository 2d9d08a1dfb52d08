// Key, Mouse, Stage, System.IME, the clipboard, the redraw request and the false query
// as scripts see them, without input (the input runs are in RenderStageInputTest).
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "builtins1/KeyNatives.h"
#include "builtins1/StageNatives.h"
#include "movie/MovieTextHooks.h"
#include "movie/PlacedObject.h"
#include "movie/TagTable.h"
#include "player/KeyEvent.h"
#include "support/ScriptCases.h"
#include "ScriptSnippets.h"

namespace {

using namespace snippets;

std::string Global(const std::string& name) { return "Push \"" + name + "\"\nGetVariable\n"; }
// target.name = value (value an assembler item).
std::string Set(const std::string& target, const std::string& name, const std::string& value) {
    // The target is action text that leaves the object on the stack, under the name and the value.
    // The value is not quoted here: a number is passed as 7, while a string has to bring its own
    // quotes.
    return target + "Push \"" + name + "\" " + value + "\nSetMember\n";
}
std::string Get(const std::string& target, const std::string& name) { return target + Member(name) + kTrace; }
// These strings are built at start-up in the order they are written, so the case tables that use
// them have to stay below them.
const std::string kStage = Global("Stage");
const std::string kKey = Global("Key");
const std::string kMouse = Global("Mouse");
const std::string kIme = Global("System") + Member("IME");
// VLnative(id, index) yields the function, and calling a method with an undefined name calls that
// function itself. The arguments are pushed before the lookup because CallMethod finds them
// beneath the function. This reaches natives by number, including indexes that no script name in
// these cases stands for.
std::string Native(int id, int index, const std::string& arguments = "") {
    return PushArguments(arguments) + "Push " + std::to_string(index) + " " + std::to_string(id) +
           " 2 \"VLnative\"\nCallFunction\nPush undefined\nCallMethod\n";
}

// The number that ends some rows is the movie version the script runs in. Alignment letters are
// read in any case, repeats fold together and the answer comes in a fixed order: "brBRtl" reads
// back as "LTRB", while "xyz" sets nothing. An unknown scale mode such as "fit" falls back to
// "showAll". In the enumeration case a null ends the list of names, so "end" alone in the trace
// means that no member was listed.
const TraceCase kStageCases[] = {
    {"AlignLettersReadBackInTheirOrder",
     Keep(Set(kStage, "align", "\"tl\"") + Get(kStage, "align") + Set(kStage, "align", "\"brBRtl\"") +
          Get(kStage, "align") + Set(kStage, "align", "\"xyz\"") + Get(kStage, "align") + Set(kStage, "align", "\"R\"") +
          Get(kStage, "align")),
     {"LT", "LTRB", "", "R"}},
    {"ScaleModeByNameInAnyCase",
     Keep(Get(kStage, "scaleMode") + Set(kStage, "scaleMode", "\"NOSCALE\"") + Get(kStage, "scaleMode") +
          Set(kStage, "scaleMode", "\"exactfit\"") + Get(kStage, "scaleMode") +
          Set(kStage, "scaleMode", "\"noBorder\"") + Get(kStage, "scaleMode") + Set(kStage, "scaleMode", "\"fit\"") +
          Get(kStage, "scaleMode")),
     {"showAll", "noScale", "exactFit", "noBorder", "showAll"}},
    {"AlignAndScaleModeAreKeptApart",
     Keep(Set(kStage, "align", "\"b\"") + Set(kStage, "scaleMode", "\"noScale\"") + Get(kStage, "align") +
          Set(kStage, "align", "\"\"") + Get(kStage, "scaleMode")),
     {"B", "noScale"}},
    {"SizeIsTheMoviesAndCannotBeSet",
     Keep(Get(kStage, "width") + Get(kStage, "height") + Set(kStage, "width", "7") + Set(kStage, "height", "7") +
          Get(kStage, "width") + Get(kStage, "height")),
     {"550", "400", "550", "400"}},
    {"ShowMenuIsABoolean",
     Keep(Get(kStage, "showMenu") + Set(kStage, "showMenu", "0") + Get(kStage, "showMenu") +
          Set(kStage, "showMenu", "\"yes\"") + Get(kStage, "showMenu")),
     {"true", "false", "true"}},
    {"FullScreenNeedsAUserEvent",
     Keep(Get(kStage, "displayState") + Set(kStage, "displayState", "\"FULLSCREEN\"") + Get(kStage, "displayState") +
          Set(kStage, "displayState", "\"normal\"") + Get(kStage, "displayState")),
     {"normal", "normal", "normal"}},
    {"NoStageBeforeVersion6", Keep(kStage + "TypeOf\nTrace\n"), {"undefined"}, 5},
    {"StageInVersion6", Keep(kStage + "TypeOf\nTrace\n" + Get(kStage, "scaleMode")), {"object", "showAll"}, 6},
    {"MembersAreHidden",
     Keep(kStage + "EnumerateValue\nnext:\nStoreRegister r1\nPush null\nEquals\nIfTrue done\nPush r1\nTrace\n"
                   "Jump next\ndone:\nPush \"end\"\nTrace\n"),
     {"end"}},
    {"IndexZeroAndTheSizeSettersAnswerNothing",
     Keep(Native(666, 0) + kTrace + Native(666, 6, "1") + kTrace + Native(666, 8, "1") + kTrace + Native(666, 13) + kTrace),
     {"undefined", "undefined", "undefined", "undefined"}},
};
QVX_SCRIPT_CASES(StageObject, kStageCases);

// A store to a key code is ignored without an error: ESCAPE still reads 27 after 1 was stored. The
// version 7 row reads SPACE as well, to show that Key itself is there and just isAccessible is
// missing. addListener takes even a plain string, and the list then has length 1.
const TraceCase kKeyCases[] = {
    {"NoKeyYet",
     Keep(Call(kKey, "getAscii") + kTrace + Call(kKey, "getCode") + kTrace + Call(kKey, "isDown", "65") + kTrace +
          Call(kKey, "isToggled", "20") + kTrace + Call(kKey, "isAccessible") + kTrace),
     {"0", "0", "false", "false", "true"}},
    {"KeyCodesAreReadOnly",
     Keep(Get(kKey, "ESCAPE") + Get(kKey, "ENTER") + Get(kKey, "LEFT") + Get(kKey, "DELETEKEY") +
          Set(kKey, "ESCAPE", "1") + Get(kKey, "ESCAPE")),
     {"27", "13", "37", "46", "27"}},
    {"AccessibilityFromVersion8", Keep(Call(kKey, "isAccessible") + kTrace + Get(kKey, "SPACE")), {"undefined", "32"}, 7},
    {"KeyInVersion5", Keep(Call(kKey, "getCode") + kTrace + Get(kKey, "TAB")), {"0", "9"}, 5},
    {"ListenersCanBeAdded",
     Keep(Call(kKey, "addListener", "\"x\"") + kTrace + kKey + Member("_listeners") + kLength), {"true", "1"}},
};
QVX_SCRIPT_CASES(KeyObject, kKeyCases);

// Each call answers the state from before it, 1 for visible and 0 for hidden. From a visible
// mouse, hide gives 1, the second hide 0, show 0 because the mouse was still hidden, and the
// second show 1.
const TraceCase kMouseCases[] = {
    {"HideTwiceAnswersVisibleThenHidden",
     Keep(Call(kMouse, "hide") + kTrace + Call(kMouse, "hide") + kTrace + Call(kMouse, "show") + kTrace +
          Call(kMouse, "show") + kTrace),
     {"1", "0", "0", "1"}},
    {"OtherIndexesAnswerNothing", Keep(Native(5, 2) + kTrace), {"undefined"}},
    {"MouseInVersion5", Keep(Call(kMouse, "show") + kTrace), {"1"}, 5},
};
QVX_SCRIPT_CASES(MouseObject, kMouseCases);

// Without an input method the calls still answer: false for the switches and the conversion,
// "UNKNOWN" for the mode. The mode names are plain members and can be read all the same. The last
// two rows run one version below the first that has the member, so the type is "undefined".
const TraceCase kImeCases[] = {
    {"WithoutAnInputMethod",
     Keep(Call(kIme, "getEnabled") + kTrace + Call(kIme, "setEnabled", "true") + kTrace +
          Call(kIme, "getConversionMode") + kTrace + Call(kIme, "setConversionMode", "\"KOREAN\"") + kTrace +
          Call(kIme, "setCompositionString", "\"a\"") + kTrace + Call(kIme, "doConversion") + kTrace),
     {"false", "false", "UNKNOWN", "false", "false", "false"}},
    {"ModeNames", Keep(Get(kIme, "KOREAN") + Get(kIme, "JAPANESE_HIRAGANA") + Get(kIme, "UNKNOWN")),
     {"KOREAN", "JAPANESE_HIRAGANA", "UNKNOWN"}},
    {"ImeFromVersion8", Keep(Global("System") + Member("IME") + "TypeOf\nTrace\n"), {"undefined"}, 7},
    {"ClipboardFromVersion7",
     Keep(Global("System") + Member("setClipboard") + "TypeOf\nTrace\n"), {"undefined"}, 6},
};
QVX_SCRIPT_CASES(ImeObject, kImeCases);

// Index 1 of the same native group shows that an index without a function gives undefined, so the
// false from index 0 is a real answer.
const TraceCase kQueryCases[] = {
    {"FalseQuery", Keep(Native(1999, 0) + kTrace + Native(1999, 1) + kTrace), {"false", "undefined"}},
    {"UpdateAfterEventAnswersNothing", Keep(CallFunction("updateAfterEvent") + kTrace), {"undefined"}},
};
QVX_SCRIPT_CASES(SystemQueries, kQueryCases);

TEST(StageTexts, ScaleModesAndAlignmentBothWays) {
    const struct {
        const char* text;
        uint32_t mode;
    } modes[] = {{"showAll", 0}, {"NOBORDER", 1}, {"ExactFit", 2}, {"noscale", 3}, {"fit", 0}, {"", 0}};
    // Names are matched in any case, and a name that is not known gives mode 0 just as "showAll"
    // does, so a caller cannot tell the two apart from the result.
    for (const auto& m : modes) EXPECT_EQ(StageScaleModeOf(m.text), m.mode) << m.text;
    EXPECT_STREQ(StageScaleModeText(3), "noScale");
    // Numbers past the last mode have to give an empty text and not read beyond the names.
    EXPECT_STREQ(StageScaleModeText(4), "");
    EXPECT_STREQ(StageScaleModeText(15), "");
    EXPECT_EQ(StageAlignOf("tl"), PlayerView::kAlignTop | PlayerView::kAlignLeft);
    // The two bytes of the accented letter and the dash are passed over one by one, and the "l"
    // after them still counts.
    EXPECT_EQ(StageAlignOf("\xC3\xAC-l"), PlayerView::kAlignLeft) << "bytes above the letters are no letters";
    // Alignment and scale mode share one word of flags. The scale mode bits must not show up in
    // the text, and left is written before bottom whatever the order of the flags.
    EXPECT_EQ(StageAlignText(PlayerView::kAlignBottom | PlayerView::kAlignLeft | PlayerView::kNoScale), "LB");
}

// Keys that type a control character give its code, 32 passes through as itself, and keys that
// type nothing, such as the arrows, F1 and Shift, give 0.
TEST(KeyCharacters, SpecialKeysTypeTheirCharacters) {
    const struct {
        int32_t special, character;
    } keys[] = {{PlayerKey::kDelete, 127}, {PlayerKey::kBackspace, 8}, {PlayerKey::kEnter, 13}, {PlayerKey::kTab, 9},
                {PlayerKey::kEscape, 27},  {32, 32},                   {PlayerKey::kLeft, 0},  {PlayerKey::kF1, 0},
                {PlayerKey::kShift, 0}};
    for (const auto& k : keys) EXPECT_EQ(SpecialKeyCharacter(k.special), k.character) << k.special;
}

// GoogleTest makes a new fixture object for each TEST_F, but the rows of a table inside one test
// share it, so those loops reset what they compare.
class SystemNativesTest : public InterpreterTest {};

TEST_F(SystemNativesTest, ClipboardTakesTheTextByVersion) {
    const struct {
        int version;
        // Assembler source, so strings carry their own quotes and the doubled backslashes leave
        // the byte escapes to the assembler. The expected text beside it holds the bytes
        // themselves. The number 12.5 is passed unquoted to show that it is turned into text.
        const char* text;  // in the script
        ClipboardBackend::Format format;
        const char* held;
    } cases[] = {
        {8, "\"gr\\xC3\\xBC\\xC3\\x9F-e\"", ClipboardBackend::kUnicodeText, "gr\xC3\xBC\xC3\x9F-e"},
        {7, "12.5", ClipboardBackend::kUnicodeText, "12.5"},
        // Below 6 movies hold text of the system code page (Windows-1252 here), and
        // the clipboard gets it so.
        {5, "\"gr\\xFC\\xDF-e\"", ClipboardBackend::kAnsiText, "gr\xFC\xDF-e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Without this a row that stored nothing could find the text of the row before it in the
        // same format.
        player.clipboard.Empty();
        // System.setClipboard does not exist in the older movie, so that row calls the native by
        // its number.
        const std::string call = c.version >= 7 ? Call(Global("System"), "setClipboard", c.text)
                                                : Native(1066, 0, c.text);
        Run(call + "Pop\n", c.version);
        std::string held;
        ASSERT_TRUE(player.clipboard.Get(c.format, &held));
        EXPECT_EQ(held, c.held);
    }
}

TEST_F(SystemNativesTest, ClipboardWantsOneArgument) {
    // A text already on the clipboard makes a refused call visible: no argument, two arguments and
    // index 1 of the native must each leave it as it was.
    player.clipboard.Set(ClipboardBackend::kUnicodeText, "kept");
    Run(Call(Global("System"), "setClipboard") + "Pop\n" + Call(Global("System"), "setClipboard", "\"a\" \"b\"") + "Pop\n" +
        Native(1066, 1, "\"c\"") + "Pop\n");
    std::string held;
    ASSERT_TRUE(player.clipboard.Get(ClipboardBackend::kUnicodeText, &held));
    EXPECT_EQ(held, "kept");
}

TEST_F(SystemNativesTest, ShowMenuChangesSendTheHostCommand) {
    // The menu starts out shown, so the first store changes nothing and sends nothing, and neither
    // does the second false. Of four stores two are changes, and those two send a command.
    Run(Set(kStage, "showMenu", "true") + Set(kStage, "showMenu", "false") + Set(kStage, "showMenu", "false") +
        Set(kStage, "showMenu", "true"));
    EXPECT_EQ(player.hostCommands, (std::vector<std::string>{"QXCommand:showmenufalse", "QXCommand:showmenutrue"}));
}

TEST_F(SystemNativesTest, UpdateAfterEventAsksForARedraw) {
    Run(CallFunction("updateAfterEvent") + "Pop\n");
    EXPECT_TRUE(player.view.updateAfterEventPending) << "a frame script leaves it for the next event";
}

// Asked for inside a key event, the redraw is done as the event ends and the request
// cleared.
TEST_F(SystemNativesTest, UpdateAfterEventIsServedWhenTheKeyEventEnds) {
    // Makes an object k with an onKeyDown method and registers it with Key. The handler traces
    // after its request, so the trace shows that it ran past the call.
    Run("Push \"k\" 0\nMakeObject\nSetVariable\nPush \"k\"\nGetVariable\nPush \"onKeyDown\"\n"
        "DefineFunction () {\n" + CallFunction("updateAfterEvent") + "Pop\nPush \"heard\"\nTrace\n}\nSetMember\n" +
        Global("k") + "Push 1\n" + kKey + "Push \"addListener\"\nCallMethod\nPop\n");
    KeyEvent key;
    key.code = 'a';
    player.input.HandleKeyDown(key);
    // This has to hold for the next check to mean anything: had the handler not run, no request
    // would be pending either.
    EXPECT_EQ(player.traces, std::vector<std::string>{"heard"});
    EXPECT_FALSE(player.view.updateAfterEventPending);
}

TEST_F(SystemNativesTest, ScaleModeChangesTheView) {
    // The client area differs from the movie's size on purpose. With noScale the Stage answers the
    // size of the client area, 600 by 300, and not that of the movie.
    player.SetClientSize(600, 300);
    Run(Set(kStage, "scaleMode", "\"noScale\"") + Get(kStage, "width") + Get(kStage, "height"));
    EXPECT_EQ(player.traces, (std::vector<std::string>{"600", "300"}));
    // The view mode also holds alignment bits, so they are masked out before the comparison.
    EXPECT_EQ(player.view.GetViewMode() & PlayerView::kScaleModeMask, PlayerView::kNoScale);
}

// The page query answers the settings domain's code only: true unless the page that
// hosts the player already has a context.
TEST_F(SystemNativesTest, PageContextQueryForTheSettingsDomain) {
    // The first two rows show that code outside the settings domain gets undefined whatever the
    // page is. Inside it, the answer is false when the context belongs to the hosting page itself,
    // and true when it belongs to another page or there is no page. The other indexes give
    // undefined even for the settings domain.
    const struct {
        bool settingsDomain;
        const char* page;
        const char* contextUrl;
        int index;
        const char* answer;
    } cases[] = {
        {false, "", "", 101, "undefined"},
        {false, "http://a.example/p.html", "", 101, "undefined"},
        {true, "", "", 101, "true"},
        {true, "http://a.example/p.html", "http://b.example/", 101, "true"},
        {true, "http://a.example/p.html", "http://a.example/p.html", 101, "false"},
        {true, "", "", 100, "undefined"},
        {true, "", "", 0, "undefined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.settingsDomain << " " << c.page << " " << c.index);
        // Run answers the traces gathered so far, so those of the rows before have to go.
        player.traces.clear();
        player.settingsDomain = c.settingsDomain;
        player.hostPage = c.page;
        player.contextUrl = c.contextUrl;
        EXPECT_EQ(Run(Native(2198, c.index) + kTrace), std::vector<std::string>{c.answer});
    }
}

// The window program is asked for the cursor kind each time: none (0) while hidden, the
// arrow (1) over nothing once shown again.
TEST_F(SystemNativesTest, HidingTheMouseSetsTheCursorKind) {
    Run(Call(kMouse, "hide") + "Pop\n" + Call(kMouse, "hide") + "Pop\n" + Call(kMouse, "show") + "Pop\n");
    // The second hide asks for kind 0 again although the mouse is already hidden: requests are not
    // dropped for being repeats.
    EXPECT_EQ(player.cursorsSet, (std::vector<int32_t>{0, 0, 1}));
    EXPECT_FALSE(player.Input().cursorHidden);
}

TEST_F(SystemNativesTest, DisabledFullScreenStaysOff) {
    // Full screen is allowed here, so the disabled flag is the one thing left to hold it back in
    // the first run.
    player.loading.SetFullScreenAllowed(true);
    player.fullScreenDisabled = true;
    Run(Set(kStage, "displayState", "\"fullScreen\"") + Get(kStage, "displayState"));
    player.fullScreenDisabled = false;
    Run(Set(kStage, "displayState", "\"fullScreen\"") + Get(kStage, "displayState") +
        Set(kStage, "displayState", "\"bright\"") + Get(kStage, "displayState") +
        Set(kStage, "displayState", "\"Normal\"") + Get(kStage, "displayState"));
    // The traces of both runs add up. The first run gives "normal"; the second gives "fullScreen",
    // the same again because "bright" is ignored, and then "normal", its name accepted in another
    // case.
    EXPECT_EQ(player.traces, (std::vector<std::string>{"normal", "fullScreen", "fullScreen", "normal"}));
    // One switch in and one out. Neither the disabled attempt nor the unknown name counts.
    EXPECT_EQ(player.fullScreenSwitches, 2);
}


// Text fields that keep a selection and a variable name ("v" and the field's depth),
// as the text engine would give them.
class SelectionFields : public MovieTextHooks {
public:
    // The anchor lies behind the caret, as in a selection made backwards. The begin index is
    // therefore the smaller of the two, 2, the end index 5, and the caret index 2, which a
    // selection made forwards could not tell apart from its end.
    struct Field {
        int32_t anchor = 5, caret = 2;
        std::string variable;
    };
    // The pointer returned is the handle that the other hooks get back and cast to Field. Each
    // Field is allocated on its own, so the handles stay valid when the vector grows; the vector
    // keeps ownership.
    void* CreateTextField(PlacedObject& object) override {
        fields.push_back(std::make_unique<Field>());
        fields.back()->variable = "v" + std::to_string(object.depth);
        return fields.back().get();
    }
    bool GetSelection(void* field, int32_t* anchor, int32_t* caret) override {
        *anchor = static_cast<Field*>(field)->anchor;
        *caret = static_cast<Field*>(field)->caret;
        return true;
    }
    // Both ends are kept as given, without sorting. After setSelection(1, 4) the anchor is 1 and
    // the caret 4, and the indexes read 1, 4 and 4.
    void SetSelection(void* field, int32_t anchor, int32_t caret) override {
        static_cast<Field*>(field)->anchor = anchor;
        static_cast<Field*>(field)->caret = caret;
    }
    // The text belongs to the Field, so the pointer holds as long as the Field lives and its name
    // is not changed.
    const char* VariableName(void* field) override { return static_cast<Field*>(field)->variable.c_str(); }
    std::vector<std::unique_ptr<Field>> fields;
};

struct SelectionCase {
    const char* name;
    int version;
    std::string script;
    std::vector<std::string> traces;
};
// GoogleTest prints a parameter with this when a case fails; without it the message would show raw
// bytes.
std::ostream& operator<<(std::ostream& out, const SelectionCase& c) { return out << c.name; }

const std::string kSelection = Global("Selection");
// Gives three traces, in the order begin, end, caret. Each is -1 when no text field has the focus,
// which includes a focused clip.
const std::string kIndexes = Call(kSelection, "getBeginIndex") + kTrace + Call(kSelection, "getEndIndex") + kTrace +
                             Call(kSelection, "getCaretIndex") + kTrace;
// The path is an assembler item, so a name brings its own quotes and null is passed bare. The
// trace is setFocus's own answer, false when nothing at the path can take the focus.
std::string FocusOn(const std::string& path) { return Call(kSelection, "setFocus", path) + kTrace; }
const std::string kFocusPath = Call(kSelection, "getFocus") + kTrace;

// The stage: a field named "f" at depth 3, and a clip "box" at depth 2 with an unnamed
// field at depth 1 inside it.
const SelectionCase kSelectionCases[] = {
    {"NamedFieldByItsName", 8,
     FocusOn("\"f\"") + kFocusPath + kIndexes + Call(kSelection, "setSelection", "1 4") + "Pop\n" + kIndexes,
     {"true", "_level0.f", "2", "5", "2", "1", "4", "4"}},
    {"SetSelectionWantsTwoArguments", 8,
     FocusOn("\"f\"") + Call(kSelection, "setSelection", "1") + "Pop\n" +
         Call(kSelection, "setSelection", "1 2 3") + "Pop\n" + kIndexes,
     {"true", "2", "5", "2"}},
    {"NoFocusNoIndexes", 8, kFocusPath + kIndexes + Call(kSelection, "setSelection", "1 4") + "Pop\n" + kIndexes,
     {"null", "-1", "-1", "-1", "-1", "-1", "-1"}},
    {"NullRemovesTheFocus", 8, FocusOn("\"f\"") + FocusOn("null") + kFocusPath + kIndexes,
     {"true", "true", "null", "-1", "-1", "-1"}},
    {"NothingThere", 8, FocusOn("\"nobody\"") + FocusOn("\"box.nobody\"") + kFocusPath,
     {"false", "false", "null"}},
    {"PlainClipTakesNoFocus", 8, FocusOn("\"box\"") + kFocusPath, {"false", "null"}},
    {"ClipWithFocusEnabled", 8,
     Set(Global("box"), "focusEnabled", "true") + FocusOn("\"box\"") + kFocusPath + kIndexes,
     {"true", "_level0.box", "-1", "-1", "-1"}},
    // Before version 6 a clip stands for the first text field inside it, and a field's
    // path ends in its variable name.
    {"ClipGivesItsFieldBefore6", 5, FocusOn("\"box\"") + kFocusPath + kIndexes,
     {"true", "_level0.box.v1", "2", "5", "2"}},
    {"NamedFieldBefore6HasItsVariablePath", 5, FocusOn("\"f\"") + kFocusPath, {"true", "_level0.v3"}},
    {"FieldByItsVariableName", 8, FocusOn("\"box.v1\"") + kIndexes, {"true", "2", "5", "2"}},
    {"FieldByItsVariableNameBefore6", 5, FocusOn("\"v3\"") + kFocusPath, {"true", "_level0.v3"}},
};

class SelectionNatives : public InterpreterTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionNatives, AnswerThroughTheTextFields) {
    const SelectionCase& c = GetParam();
    SelectionFields hooks;
    // The hooks go in before the movie is opened, so that both fields are created through them and
    // get their selection and variable name.
    player.levels.SetTextHooks(&hooks);
    constexpr uint16_t kFieldId = 1, kBoxId = 2;
    MovieWriter w(c.version);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    // The tag carries the field's id and bounds but no variable name; the names the cases use,
    // "v1" and "v3", come from SelectionFields.
    TagWriter& t = w.BeginTag(kTagCodeEditText);
    t.WriteU16(kFieldId);
    MovieWriter::WriteRect(t, Rect::Of(0, 2000, 0, 400));
    t.WriteU16(0);
    w.EndTag();
    // The clip's own timeline, with the field at depth 1 and no name given. Its depth makes the
    // variable name "v1", by which the cases reach it as "box.v1".
    MovieWriter box(c.version);
    box.PlaceObject(kFieldId, 1, Matrix()).ShowFrame().End();
    // The clip is defined after the field because its timeline refers to the field's id.
    w.DefineSprite(kBoxId, box);
    PlaceRecord clip;
    clip.flags = 0x02 | 0x20;
    clip.depth = 2;
    clip.id = kBoxId;
    clip.name = "box";
    w.Place(clip);
    // Copied so that the flags carry over; the depth, id and name are then replaced. Depth 3 makes
    // this field's variable name "v3".
    PlaceRecord field = clip;
    field.depth = 3;
    field.id = kFieldId;
    field.name = "f";
    w.Place(field);
    // The script goes into the same frame as the two placements and after them, so the clip and
    // the field are there when it looks them up.
    w.DoAction(ActionAssembler::AssembleOrDie(c.script)).ShowFrame().ShowFrame().End();
    player.Open(WriteMovie(w).c_str(), true);
    player.RunActions(0);
    EXPECT_EQ(player.traces, c.traces);
    ASSERT_EQ(hooks.fields.size(), 2u) << "both fields were made through the text seam";
    player.levels.SetTextHooks(nullptr);
}

// The case name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SelectionNatives, ::testing::ValuesIn(kSelectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
