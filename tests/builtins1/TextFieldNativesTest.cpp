// Text field objects as scripts drive them: the accessors by version, the field
// methods, formats of ranges and of new text, createTextField's depths and results,
// the anti-aliasing settings and the class's font list.
#include "TextFieldScriptMovie.h"
#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "player/PlayerText.h"
#include "text/TextField.h"

namespace {

using namespace fieldmovie;
using snippets::Keep;

// Most cases begin with this script, which makes the field f while the movie runs. The field e
// that some cases use is already in the movie and needs no such step.
const std::string kF = Make();

// Colours keep their low 24 bits: 0x80FF0000 reads back as 0xFF0000, 16711680. Unknown names
// differ by property: autoSize "middle" falls back to none, but type "static" leaves the earlier
// input in place. In the ten-line case four lines fit, so the last scroll position is 10 - 4 + 1 =
// 7; 1000 is brought down to 7, where the bottom line is 7 + 4 - 1 = 10, and 0 is brought up to 1.
// Binding a variable first takes its value as the text; after that, setting the text writes the
// variable.
const TraceCase kAccessors[] = {
    {"ANewFieldsDefaults",
     Keep(kF + Get("f", "scroll") + Get("f", "maxscroll") + Get("f", "text") + Get("f", "length") +
          Get("f", "type") + Get("f", "variable") + Get("f", "maxChars") + Get("f", "restrict") +
          Get("f", "selectable") + Get("f", "html") + Get("f", "autoSize") + Get("f", "borderColor") +
          Get("f", "backgroundColor") + Get("f", "textColor") + Get("f", "tabIndex") + Get("f", "mouseWheelEnabled") +
          Get("f", "condenseWhite") + Get("f", "styleSheet")),
     {"1", "1", "", "0", "dynamic", "null", "null", "null", "true", "false", "none", "0", "16777215", "0",
      "undefined", "true", "false", "undefined"},
     8},
    {"TextAndLength",
     Keep(kF + Set("f", "text", "\"h\xC3\xA9llo\"") + Get("f", "text") + Get("f", "length")), {"h\xC3\xA9llo", "5"}, 8},
    {"ParagraphEndsReadAsCarriageReturns",
     Keep(kF + Set("f", "text", "\"a\\nb\"") + Get("f", "length") + Var("f") + snippets::Member("text") +
          "Push \"a\\rb\"\nStrictEquals\nTrace\n"),
     {"3", "true"},
     8},
    {"ColoursDropTheirTopByte",
     Keep(kF + Set("f", "borderColor", "0x80FF0000") + Get("f", "borderColor") +
          Set("f", "backgroundColor", "0x123456") + Get("f", "backgroundColor") + Set("f", "textColor", "0xFF00FF") +
          Get("f", "textColor")),
     {"16711680", "1193046", "16711935"},
     8},
    {"AutoSizeFromTruthOrName",
     Keep(kF + Set("f", "autoSize", "true") + Get("f", "autoSize") + Set("f", "autoSize", "\"CENTER\"") +
          Get("f", "autoSize") + Set("f", "autoSize", "\"middle\"") + Get("f", "autoSize") +
          Set("f", "autoSize", "\"right\"") + Get("f", "autoSize") + Set("f", "autoSize", "false") +
          Get("f", "autoSize")),
     {"left", "center", "none", "right", "none"},
     8},
    {"TypeIgnoresCaseAndOtherTexts",
     Keep(kF + Set("f", "type", "\"Input\"") + Get("f", "type") + Set("f", "type", "\"static\"") + Get("f", "type") +
          Set("f", "type", "\"DYNAMIC\"") + Get("f", "type")),
     {"input", "input", "dynamic"},
     8},
    {"FlagsFollowTruth",
     Keep(kF + Set("f", "selectable", "false") + Get("f", "selectable") + Set("f", "border", "1") +
          Get("f", "border") + Set("f", "background", "\"yes\"") + Get("f", "background") +
          Set("f", "multiline", "true") + Get("f", "multiline") + Set("f", "password", "true") +
          Get("f", "password") + Set("f", "wordWrap", "true") + Get("f", "wordWrap") + Set("f", "html", "true") +
          Get("f", "html") + Set("f", "embedFonts", "true") + Get("f", "embedFonts") + Set("f", "border", "0") +
          Get("f", "border")),
     {"false", "true", "true", "true", "true", "true", "true", "true", "false"},
     8},
    {"MaxCharsAndRestrictClearOnNull",
     Keep(kF + Set("f", "maxChars", "5") + Get("f", "maxChars") + Set("f", "maxChars", "null") +
          Get("f", "maxChars") + Set("f", "restrict", "\"a-z\"") + Get("f", "restrict") +
          Set("f", "restrict", "null") + Get("f", "restrict")),
     {"5", "null", "a-z", "null"},
     8},
    {"EmptyRestrictKeepsTheSetFromVersionNine",
     Keep(kF + Set("f", "restrict", "\"\"") + Get("f", "restrict")), {""}, 9},
    {"EmptyRestrictBeforeVersionNineSetsNothing", Keep(kF + Set("f", "restrict", "\"\"") + Get("f", "restrict")),
     {"null"}, 8},
    {"TabIndexAndWheel",
     Keep(kF + Set("f", "tabIndex", "4.7") + Get("f", "tabIndex") + Set("f", "tabIndex", "null") +
          Get("f", "tabIndex") + Set("f", "mouseWheelEnabled", "false") + Get("f", "mouseWheelEnabled") +
          Set("f", "condenseWhite", "1") + Get("f", "condenseWhite")),
     {"4", "undefined", "false", "true"},
     8},
    {"VariableBindsBothWays",
     Keep("Push \"v\" \"first\"\nSetVariable\n" + kF + Set("f", "variable", "\"v\"") + Get("f", "variable") +
          Get("f", "text") + Set("f", "text", "\"second\"") + Get("_root", "v") + Set("f", "variable", "null") +
          Get("f", "variable")),
     {"v", "first", "second", "null"},
     8},
    {"StyleSheetKeepsItsObject",
     Keep(kF + Var("f") + "Push \"styleSheet\"\n" + snippets::Object("\"k\" 7") + "SetMember\n" + Var("f") +
          snippets::Member("styleSheet") + snippets::Member("k") + snippets::kTrace + Set("f", "styleSheet", "1") +
          Get("f", "styleSheet")),
     {"7", "undefined"},
     8},
    {"ScrollOfOneShowsTheFirstLine",
     Keep(kF + Set("f", "scroll", "1") + Get("f", "scroll") + Set("f", "scroll", "99") + Get("f", "scroll") +
          Get("f", "bottomScroll")),
     {"1", "1", "1"},
     8},
    // Ten lines of "B" at 10 pixels in a box of 46 pixels of text area.
    {"ScrollLimitsOfTenLines",
     Keep(Make("g", "1 0 0 100 50") + Set("g", "embedFonts", "true") + Set("g", "multiline", "true") +
          snippets::New("TextFormat", "\"Blocks\" 10") + "StoreRegister r3\nPop\n" +
          Dropped("g", "setNewTextFormat", "r3") + Set("g", "text", "\"B\\rB\\rB\\rB\\rB\\rB\\rB\\rB\\rB\\rB\"") +
          Get("g", "maxscroll") + Get("g", "bottomScroll") + Set("g", "scroll", "1000") + Get("g", "scroll") +
          Get("g", "bottomScroll") + Set("g", "scroll", "0") + Get("g", "scroll") + Set("g", "scroll", "3") +
          Get("g", "scroll")),
     {"7", "4", "7", "10", "1", "3"},
     8},
    {"EmbeddedFieldMeasuresInPixels", Keep(Get("e", "textWidth") + Get("e", "textHeight") + Get("e", "length")),
     {"31", "21", "3"},
     8},
};

// replaceText takes a start and an exclusive end: "1 3" on "abcdef" replaces bc. A reversed range,
// a negative start or a missing text changes nothing. replaceSel inserts at the start when nothing
// has been selected; with 1 to 3 selected it replaces those characters and leaves the caret after
// the new text, at 1 + 1 = 2. Depth 2130690044 is the highest accepted here, the next is refused.
// Before version 8 createTextField returns undefined, yet the field exists, which reading its type
// proves.
const TraceCase kMethods[] = {
    {"CreateAtDepthZeroGivesDepthZero",
     Keep(Make("g", "0 0 0 10 10") + Traced("g", "getDepth") + Traced("_root", "getInstanceAtDepth", "0")),
     {"0", "_root.g"},
     8},
    {"CreateReturnsTheFieldFromVersionEight",
     Keep(snippets::Call(Var("_root"), "createTextField", "\"g\" 3 0 0 10 10") + snippets::kTrace), {"_root.g"}, 8},
    {"CreateReturnsNothingBeforeVersionEight",
     Keep(snippets::Call(Var("_root"), "createTextField", "\"g\" 3 0 0 10 10") + snippets::kTrace + Get("g", "type")),
     {"undefined", "dynamic"},
     7},
    {"CreateRefusesTheReservedDepths",
     Keep(Make("g", "2130690045 0 0 10 10") + "Push \"g\"\nGetVariable\nTypeOf\nTrace\n" +
          Make("h", "2130690044 0 0 10 10") + Traced("h", "getDepth")),
     {"undefined", "2130690044"},
     8},
    {"CreateReplacesWhatIsAtTheDepth",
     Keep(Make("g", "2 0 0 10 10") + Make("h", "2 0 0 10 10") + "Push \"g\"\nGetVariable\nTypeOf\nTrace\n" +
          Traced("h", "getDepth")),
     {"undefined", "2"},
     8},
    {"RemoveTextFieldTakesScriptFieldsOnly",
     Keep(kF + Dropped("f", "removeTextField") + "Push \"f\"\nGetVariable\nTypeOf\nTrace\n" +
          Dropped("e", "removeTextField") + "Push \"e\"\nGetVariable\nTypeOf\nTrace\n"),
     {"undefined", "object"},
     8},
    {"ReplaceTextWithinBounds",
     Keep(kF + Set("f", "text", "\"abcdef\"") + Dropped("f", "replaceText", "1 3 \"XYZ\"") + Get("f", "text") +
          Dropped("f", "replaceText", "4 2 \"no\"") + Dropped("f", "replaceText", "-1 2 \"no\"") +
          Dropped("f", "replaceText", "1 2") + Get("f", "text")),
     {"aXYZdef", "aXYZdef"},
     8},
    {"ReplaceSelInsertsAtTheCaret",
     Keep(kF + Set("f", "text", "\"ab\"") + Dropped("f", "replaceSel", "\"Q\"") + Get("f", "text")), {"Qab"}, 8},
    {"ReplaceSelReplacesTheSelection",
     Keep(kF + Set("f", "text", "\"abcdef\"") + Dropped("Selection", "setFocus", "\"f\"") +
          Dropped("Selection", "setSelection", "1 3") + Dropped("f", "replaceSel", "\"Z\"") + Get("f", "text") +
          Traced("Selection", "getCaretIndex")),
     {"aZdef", "2"},
     8},
    {"NoTextChangesWithAStyleSheet",
     Keep(kF + Set("f", "text", "\"ab\"") + Var("f") + "Push \"styleSheet\"\n" + snippets::Object("") +
          "SetMember\n" + Dropped("f", "replaceSel", "\"Q\"") + Dropped("f", "replaceText", "0 1 \"Q\"") +
          Get("f", "text")),
     {"ab"},
     8},
};

// fmt = new TextFormat(), kept in r3 too; fmt.bold = true
const std::string kBold = snippets::New("TextFormat") + "StoreRegister r3\n" + Into("fmt") + Set("fmt", "bold", "true");
// trace(f.getTextFormat(args).property)
std::string FormatOf(const std::string& args, const std::string& property) {
    // The arguments choose what is asked: none covers the whole text, one index a single
    // character, and two a range whose end is exclusive. A property that differs within the range
    // reads as null, so the same helper shows uniform and mixed formatting.
    return snippets::Call(Var("f"), "getTextFormat", args) + snippets::Member(property) + snippets::kTrace;
}
// Reads the format waiting for text set later. It is kept apart from the formats of characters
// already in the field, so a case can change one and show that the other stayed.
std::string NewFormatOf(const std::string& property) {
    return snippets::Call(Var("f"), "getNewTextFormat") + snippets::Member(property) + snippets::kTrace;
}

// With 2 to 4 bold, characters 2 and 3 are bold and 4 is not; the range 1 to 3 mixes plain b with
// bold c and gives null. The range -1 to -1 touches no present character: abc stays plain, the
// format of new text becomes bold, and xyz, set afterwards, is bold. An empty field has no
// character to ask, so its whole-text format gives null even when the new-text format is bold. A
// returned format is a copy: making it bold leaves the field plain. A number in the format's place
// is ignored.
const TraceCase kFormats[] = {
    {"RangeFormatReadsBackAndMixedIsNull",
     Keep(kF + Set("f", "text", "\"abcdef\"") + kBold + Dropped("f", "setTextFormat", "2 4 r3") +
          FormatOf("2 4", "bold") + FormatOf("0 2", "bold") + FormatOf("1 3", "bold") + FormatOf("", "bold") +
          FormatOf("3", "bold") + FormatOf("4", "bold")),
     {"true", "false", "null", "null", "true", "false"},
     8},
    {"OneArgumentFormatsTheWholeText",
     Keep(kF + Set("f", "text", "\"abc\"") + kBold + Dropped("f", "setTextFormat", "r3") + FormatOf("", "bold")),
     {"true"},
     8},
    {"TwoArgumentsFormatOneCharacter",
     Keep(kF + Set("f", "text", "\"abc\"") + kBold + Dropped("f", "setTextFormat", "1 r3") + FormatOf("1", "bold") +
          FormatOf("2", "bold")),
     {"true", "false"},
     8},
    {"RangeMinusOneSetsTheFormatOfNewText",
     Keep(kF + Set("f", "text", "\"abc\"") + kBold + Dropped("f", "setTextFormat", "-1 -1 r3") +
          FormatOf("", "bold") + NewFormatOf("bold") + Set("f", "text", "\"xyz\"") + FormatOf("", "bold")),
     {"false", "true", "true"},
     8},
    {"SetNewTextFormatWithOneArgument",
     Keep(kF + kBold + Dropped("f", "setNewTextFormat", "r3") + NewFormatOf("bold") + FormatOf("", "bold")),
     {"true", "null"},
     8},
    {"FormatsAreIndependentCopies",
     Keep(kF + Set("f", "text", "\"abc\"") + snippets::Call(Var("f"), "getTextFormat") + Into("g") +
          Set("g", "bold", "true") + FormatOf("", "bold") + Get("g", "bold") +
          "Push \"g\"\nGetVariable\nPush \"TextFormat\"\nGetVariable\nInstanceOf\nTrace\n"),
     {"false", "true", "true"},
     8},
    {"NotAFormatChangesNothing",
     Keep(kF + Set("f", "text", "\"abc\"") + Dropped("f", "setTextFormat", "0 3 5") + FormatOf("", "size")),
     {"12"},
     8},
    {"FieldFormatsInTheirUnits",
     Keep(snippets::Call(Var("e"), "getTextFormat") + Into("g") + Get("g", "font") +
          Get("g", "size") + Get("g", "color") + Get("g", "align") + Get("g", "leftMargin")),
     {"Blocks", "20", "0", "left", "0"},
     8},
};

// What an HTML field made by script writes around its text: its paragraph and its
// default format.
const std::string kHtmlOpen =
    "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
    "KERNING=\"0\">";
// Closes the tags of kHtmlOpen in reverse order; the two must change together, since expected
// texts are built by putting the content between them.
const std::string kHtmlClose = "</FONT></P>";
// html is switched on before a case sets any text, because a field without it takes markup as
// plain characters.
const std::string kHtmlF = kF + Set("f", "html", "true");

// Assigning text to an HTML field does not parse it: the tags stay visible characters and come out
// of htmlText escaped, as &lt;b&gt;. Assigning htmlText does parse it, so text gives only "hi" and
// the bold is found in the format. The paragraph case compares just the first three units, a,
// carriage return and b, so it makes no claim about what follows the second paragraph.
const TraceCase kHtml[] = {
    {"HtmlFieldReadsAndWritesHtml",
     Keep(kHtmlF + Set("f", "htmlText", "\"<b>hi</b>\"") + Get("f", "htmlText") + Get("f", "text") +
          FormatOf("0 2", "bold")),
     {Keep(kHtmlOpen + "<B>hi</B>" + kHtmlClose), "hi", "true"},
     8},
    {"TextOfAnHtmlFieldIsPlain",
     Keep(kHtmlF + Set("f", "text", "\"<b>x</b>\"") + Get("f", "text") + Get("f", "htmlText")),
     {"<b>x</b>", Keep(kHtmlOpen + "&lt;b&gt;x&lt;/b&gt;" + kHtmlClose)},
     8},
    {"PlainFieldTakesHtmlTextAsText",
     Keep(kF + Set("f", "htmlText", "\"<b>hi</b>\"") + Get("f", "text") + Get("f", "htmlText")),
     {"<b>hi</b>", "<b>hi</b>"},
     8},
    {"HtmlParagraphsReadAsCarriageReturns",
     Keep(kHtmlF + Set("f", "multiline", "true") + Set("f", "htmlText", "\"<p>a</p><p>b</p>\"") +
          snippets::Call(Var("f") + snippets::Member("text"), "substr", "0 3") +
          "Push \"a\\rb\"\nStrictEquals\nTrace\n"),
     {"true"},
     8},
};

// The same script runs under both versions to show where limits start: at 9 a thickness of 500
// becomes 200 and a sharpness of -900 becomes -400, while at 8 both are kept. Names of grid
// fitting must match in case, unlike those of type and autoSize: "None" is ignored and subpixel
// remains. The installed fonts vary between machines, so the font list is only required to have
// more than zero entries.
const TraceCase kSettings[] = {
    {"ThicknessClampedFromVersionNine",
     Keep(kF + Set("f", "thickness", "500") + Get("f", "thickness") + Set("f", "sharpness", "-900") +
          Get("f", "sharpness")),
     {"200", "-400"},
     9},
    {"ThicknessKeptBeforeVersionNine",
     Keep(kF + Set("f", "thickness", "500") + Get("f", "thickness") + Set("f", "sharpness", "-900") +
          Get("f", "sharpness")),
     {"500", "-900"},
     8},
    {"GridFitAndAntiAliasNamesAreExact",
     Keep(kF + Get("f", "gridFitType") + Set("f", "gridFitType", "\"subpixel\"") + Get("f", "gridFitType") +
          Set("f", "gridFitType", "\"None\"") + Get("f", "gridFitType") + Get("f", "antiAliasType") +
          Set("f", "antiAliasType", "\"advanced\"") + Get("f", "antiAliasType") +
          Set("f", "antiAliasType", "\"bogus\"") + Get("f", "antiAliasType")),
     {"pixel", "subpixel", "subpixel", "normal", "advanced", "advanced"},
     8},
    {"FontListReachesScripts",
     Keep("Push \"TextField\"\nGetVariable\nPush \"getFontList\"\nGetMember\nTypeOf\nTrace\n" +
          snippets::Call(Var("TextField"), "getFontList") + "Push \"length\"\nGetMember\nPush 0\nGreater\nTrace\n"),
     {"function", "true"},
     8},
};

// Each of the five tables has its own empty fixture, so that a failure's suite name tells which
// table it comes from and the prefix Cases can be used for all of them. A new table needs the same
// three lines; a new row in a table needs none.
class TextFieldAccessors : public FieldCases {};
TEST_P(TextFieldAccessors, TracesWhatTheScriptComputes) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, TextFieldAccessors, ::testing::ValuesIn(kAccessors), ScriptCaseName);

class TextFieldMethods : public FieldCases {};
TEST_P(TextFieldMethods, TracesWhatTheScriptComputes) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, TextFieldMethods, ::testing::ValuesIn(kMethods), ScriptCaseName);

class TextFieldFormats : public FieldCases {};
TEST_P(TextFieldFormats, TracesWhatTheScriptComputes) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, TextFieldFormats, ::testing::ValuesIn(kFormats), ScriptCaseName);

class TextFieldHtml : public FieldCases {};
TEST_P(TextFieldHtml, TracesWhatTheScriptComputes) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, TextFieldHtml, ::testing::ValuesIn(kHtml), ScriptCaseName);

class TextFieldSettings : public FieldCases {};
TEST_P(TextFieldSettings, TracesWhatTheScriptComputes) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, TextFieldSettings, ::testing::ValuesIn(kSettings), ScriptCaseName);

// The engine behind a script's field after the movie's first frame.
class TextFieldEngineState : public InterpreterTest {
protected:
    // Plays the script in the fixture's player and returns the engine of the named field, or null
    // if there is no such field. The default name is the field already in the movie; a field made
    // by the script has to be named. Callers check the result before using it.
    TextFieldEngine* Run(const std::string& script, int version, const char* name = "e") {
        player.Open(WriteMovie(FieldMovie(script, version)).c_str(), true);
        // The script has to run before the search: a field it creates is not among the root's
        // children until then, and settings on an existing field would not have reached its
        // engine.
        player.RunActions(0);
        PlacedObject* root = player.levels.MainMovie()->GetOwnObject();
        // Only the root's direct children are searched, and the name must match exactly. A missing
        // root starts the loop with null, so it ends at once and the function returns null like
        // for an unknown name.
        for (PlacedObject* o = root ? root->firstChild : nullptr; o; o = o->nextSibling)
            if (o->name == name) return PlayerText::EngineOf(o->Extra().textField);
        return nullptr;
    }
};

TEST_F(TextFieldEngineState, HScrollIsInPixelsFromVersionNine) {
    // A long single line in the embedded field: its units are twips. Twelve "BOI" take
    // 7488 twips; the editable field's box of 1920 twips adds a quarter of itself, so
    // the limit is 6048 twips.
    const std::string script = Set("e", "text", "\"BOIBOIBOIBOIBOIBOIBOIBOIBOIBOIBOIBOI\"") + Set("e", "hscroll", "5") +
                               Get("e", "hscroll") + Get("e", "maxhscroll");
    // units is what the engine stores and max what the script reads. At version 9 the script's 5
    // pixels become 5 * 20 = 100 twips, and the limit is 6048 / 20 = 302.4, read as 302. At
    // version 8 both numbers are twips and pass unchanged.
    struct Case {
        int version;
        int32_t units;
        const char* max;
    } cases[] = {{9, 100, "302"}, {8, 5, "6048"}};
    for (const Case& c : cases) {
        // Both versions share one player and traces add up, so without this the second round would
        // also hold the first round's two lines.
        player.traces.clear();
        TextFieldEngine* engine = Run(script, c.version);
        // An assertion that ends the test, because the lines below use the pointer. The version in
        // the message tells which round failed.
        ASSERT_NE(engine, nullptr) << c.version;
        // The script reads 5 in both rounds, so the traces can't show the conversion; only the
        // engine's own value does.
        EXPECT_EQ(engine->hscroll, c.units) << c.version;
        EXPECT_EQ(player.traces, (std::vector<std::string>{"5", c.max})) << c.version;
        // Setting hscroll from a script has to leave this mark on the engine in both versions,
        // whichever unit the value was given in.
        EXPECT_TRUE(engine->HasFlag(TextFieldEngine::kScriptHScroll));
    }
}

TEST_F(TextFieldEngineState, CreatedFieldTakesItsBoxAndPlace) {
    // The operands are depth 0, position 10 and 20, then width 200 and height 100, all in pixels.
    // The name is passed as well, since the search would otherwise find the movie's own field.
    TextFieldEngine* engine = Run(Make("g", "0 10 20 200 100"), 8, "g");
    ASSERT_NE(engine, nullptr);
    // The box is in twips and starts at the field's own origin: 200 * 20 = 4000 wide and 100 * 20
    // = 2000 high. The position is no part of it.
    EXPECT_EQ(engine->Bounds(), Rect::Of(0, 4000, 0, 2000));
    // A new field is of type dynamic, which a user can't type into, and the engine carries that as
    // its read-only flag.
    EXPECT_TRUE(engine->HasFlag(TextFieldEngine::kReadOnly));
    // The display list counts depths from a different base than scripts do, so the field is looked
    // up at 0x4000 plus its script depth of 0. This also proves the depth, which finding the field
    // by name does not.
    PlacedObject* field = player.levels.MainMovie()->GetOwnObject()->ChildAtDepth(0x4000);
    ASSERT_NE(field, nullptr) << "script depth 0 is display depth 16384";
    // The place is held by the object's matrix in twips: 10 * 20 = 200 across and 20 * 20 = 400
    // down.
    EXPECT_EQ(field->matrix.tx, 200);
    EXPECT_EQ(field->matrix.ty, 400);
}

}  // namespace
