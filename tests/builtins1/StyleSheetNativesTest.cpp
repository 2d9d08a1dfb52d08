// The style sheet class as scripts use it: styles set, read back, listed, cleared and
// turned into text formats, style texts parsed into styles, and fields styled by a
// sheet: their rules, their HTML text and the sheet's changes reaching them.
#include <fstream>

#include "TextFieldScriptMovie.h"
#include "support/HolderMovie.h"
#include "support/PlayerFixtures.h"

namespace {

using namespace fieldmovie;
using snippets::Keep;

// s = new TextField.StyleSheet()
const std::string kSheet = "Push 0\n" + Var("TextField") + "Push \"StyleSheet\"\nNewMethod\n" + Into("s");

// s.method(arguments) with its result dropped or traced; the arguments' code pushes
// them in source order's reverse with their count.
std::string SheetCall(const std::string& method, const std::string& argumentCode, bool traced) {
    // CallMethod takes the method name, the object, the argument count and then the arguments from
    // the stack, so the argument code must come first and end with its count. The call leaves a
    // result even when a case has no use for it; Pop removes it so that it doesn't pile up under
    // later pushes.
    return argumentCode + Var("s") + "Push \"" + method + "\"\nCallMethod\n" + (traced ? "Trace\n" : "Pop\n");
}
// s.setStyle(name, {pairs}).
std::string SetStyle(const std::string& name, const std::string& pairs) {
    // The style object is pushed before the name because the first argument must lie nearest the
    // count, here 2. Removing a style takes null in the object's place, so that case writes its
    // own argument code.
    return SheetCall("setStyle", snippets::Object(pairs) + "Push \"" + name + "\" 2\n", false);
}
// trace(s.getStyle(name).property).
std::string StyleValue(const std::string& name, const std::string& property) {
    // Reads one property from the object getStyle returns. A property the style lacks traces as
    // undefined, while an unknown style name makes getStyle itself give null; cases for the latter
    // trace the call's result directly.
    return snippets::Call(Var("s"), "getStyle", "\"" + name + "\"") + snippets::Member(property) + snippets::kTrace;
}
// The returned array is traced as text, so names appear joined by commas in their order, and a
// sheet without styles traces an empty line.
const std::string kNames = snippets::Call(Var("s"), "getStyleNames") + snippets::kTrace;
// trace(s.parseCSS(text)).
std::string ParseCss(const std::string& text) { return SheetCall("parseCSS", "Push \"" + text + "\" 1\n", true); }
// trace(s.transform({pairs}).property).
std::string Transformed(const std::string& pairs, const std::string& property) {
    // The style object is the only argument, so the count 1 follows it directly. The property is
    // read from the text format that transform returns, under the format's name and not the
    // style's: fontSize goes in, size comes out.
    return snippets::Object(pairs) + "Push 1\n" + Var("s") + "Push \"transform\"\nCallMethod\n" +
           snippets::Member(property) + snippets::kTrace;
}

// Setting b, A and b again lists "b,a": a repeated name keeps its first place, and names are
// lowered. Parsed values keep the blank before the closing brace, hence "14 ", while _styles holds
// the transformed colour, 0xFF0000 as 16711680. One faulty rule rejects the whole text, so b is
// not added although its own rule is well formed. A later rule replaces the style instead of
// merging, which leaves y undefined. Once _css has refused the new value, getStyle still gives 1
// and the script goes on.
const TraceCase kSheets[] = {
    {"StylesAreKeptAsCopiesUnderLowerCaseNames",
     Keep(kSheet + SetStyle("P", "\"color\" \"#FF0000\"") + StyleValue("p", "color") + StyleValue("P", "color") +
          snippets::Call(Var("s"), "getStyle", "\"p\"") + Into("g") + Set("g", "color", "\"#00FF00\"") +
          StyleValue("p", "color") + Traced("s", "getStyle", "\"q\"")),
     {"#FF0000", "#FF0000", "#FF0000", "null"},
     8},
    {"NamesInTheOrderFirstSetAndRemovedByNull",
     Keep(kSheet + SetStyle("b", "\"x\" 1") + SetStyle("A", "\"x\" 2") + SetStyle("b", "\"x\" 3") + kNames +
          SheetCall("setStyle", "Push null \"b\" 2\n", false) + kNames + StyleValue("a", "x")),
     {"b,a", "a", "2"},
     8},
    {"ClearRemovesEveryStyle",
     Keep(kSheet + SetStyle("a", "\"x\" 1") + SheetCall("clear", "Push 0\n", false) + kNames +
          Traced("s", "getStyle", "\"a\"")),
     {"", "null"},
     8},
    {"TransformReadsCssValues",
     Keep(kSheet + Transformed("\"fontSize\" \"12px\"", "size") + Transformed("\"fontWeight\" \"bold\"", "bold") +
          Transformed("\"fontFamily\" \"mono\"", "font") + Transformed("\"color\" \"#0000FF\"", "color") +
          Transformed("\"textAlign\" \"right\"", "align") + Transformed("\"marginLeft\" 4", "leftMargin") +
          Transformed("\"display\" \"none\"", "display") + Transformed("\"fontSize\" \"big\"", "size") +
          Traced("s", "transform", "null")),
     {"12", "true", "_typewriter", "255", "right", "4", "none", "null", "null"},
     8},
    {"ParseCssSetsEverySelectorsStyle",
     Keep(kSheet + ParseCss("p, .Note { color: #FF0000; font-size: 14 } a:hover { text-decoration: underline }") +
          kNames + StyleValue(".note", "fontSize") + StyleValue("a:hover", "textDecoration") +
          Var("s") + snippets::Member("_styles") + snippets::Member("p") + snippets::Member("color") +
          snippets::kTrace),
     {"true", "p,.note,a:hover", "14 ", "underline ", "16711680"},
     8},
    {"AFaultyStyleTextChangesNothing",
     Keep(kSheet + SetStyle("a", "\"x\" 1") + ParseCss("b { y: 2 } c { z }") + kNames + ParseCss("") + kNames),
     {"false", "a", "true", "a"},
     8},
    {"ARefusedStoreLeavesTheStyleAndTheScriptRunning",
     Keep(kSheet + SetStyle("a", "\"x\" 1") + "Push 4 \"a\"\n" + Var("s") + snippets::Member("_css") +
          "Push 3 \"VLsetAttributes\"\nCallFunction\nPop\n" + SetStyle("a", "\"x\" 2") + StyleValue("a", "x") +
          "Push \"after\"\nTrace\n"),
     {"1", "after"},
     8},
    {"ALaterRuleReplacesTheStyle",
     Keep(kSheet + ParseCss("a { x: 1; y: 2 } a { x: 3 }") + StyleValue("a", "x") + StyleValue("a", "y")),
     {"true", "3 ", "undefined"},
     8},
};

// A multiline HTML field f styled by the sheet s.
const std::string kStyledF = kSheet + Make() + Set("f", "html", "true") + Set("f", "multiline", "true") +
                             Var("f") + "Push \"styleSheet\"\n" + Var("s") + "SetMember\n";
// trace(f.getTextFormat(index).property).
std::string FormatAt(const std::string& index, const std::string& property) {
    // The index is a single character's position, so a case can tell the characters inside a span
    // from those around it.
    return snippets::Call(Var("f"), "getTextFormat", index) + snippets::Member(property) + snippets::kTrace;
}

// The class BIG finds the style .big: character 1 gets size 20 while character 0 keeps 12. With a
// sheet, htmlText gives back the source exactly as it was set; once the sheet is removed it is
// written out from the field's formats. Setting or clearing a style changes text that is already
// in the field: the colour goes from 0 to 65280, which is 0x00FF00, and back to 0.
const TraceCase kFields[] = {
    {"TheFieldKeepsItsSheetAndItsSource",
     Keep(kStyledF + ParseCss("p { color: #FF0000 } .big { font-size: 20 }") +
          Set("f", "htmlText", "\"<p>a<span class='BIG'>b</span></p>\"") + Get("f", "htmlText") +
          FormatAt("0", "color") + FormatAt("0", "size") + FormatAt("1", "size") + Var("f") +
          snippets::Member("styleSheet") + Var("s") + "StrictEquals\nTrace\n"),
     {"true", "<p>a<span class='BIG'>b</span></p>", "16711680", "12", "20", "true"},
     8},
    {"ChangedStylesReachTheField",
     Keep(kStyledF + Set("f", "htmlText", "\"<p>x</p>\"") + FormatAt("0", "color") +
          SetStyle("p", "\"color\" \"#00FF00\"") + FormatAt("0", "color") +
          SheetCall("clear", "Push 0\n", false) + FormatAt("0", "color")),
     {"0", "65280", "0"},
     8},
    {"AStyledFieldRefusesScriptEdits",
     Keep(kStyledF + Set("f", "htmlText", "\"ab\"") + Dropped("f", "replaceSel", "\"x\"") +
          Dropped("f", "replaceText", "0 1 \"y\"") + Get("f", "text")),
     {"ab"},
     8},
    {"RemovingTheSheetExportsAgain",
     Keep(kStyledF + Set("f", "htmlText", "\"<b>x</b>\"") + Set("f", "styleSheet", "null") +
          Get("f", "styleSheet") + Get("f", "htmlText")),
     {"undefined",
      "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
      "KERNING=\"0\"><B>x</B></FONT></P>"},
     8},
};

// An empty fixture per table gives each its own suite, so a table's parameters run only through
// the test defined for it, and both can use the prefix Cases.
class StyleSheetClass : public FieldCases {};
TEST_P(StyleSheetClass, TracesWhatTheScriptComputes) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, StyleSheetClass, ::testing::ValuesIn(kSheets), ScriptCaseName);

class StyledFields : public FieldCases {};
TEST_P(StyledFields, TracesWhatTheScriptComputes) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, StyledFields, ::testing::ValuesIn(kFields), ScriptCaseName);

// Style texts loaded from files next to the movie: onLoad hears whether the text came
// and read as style text.
class StyleSheetLoad : public PlayerTest {
protected:
    // Builds a movie whose script loads the named file, plays it and returns all the traces. The
    // file has to be written before this call. onLoad makes two traces: its argument, then the
    // sheet's style names at that moment.
    std::vector<std::string> Load(const std::string& file) {
        const std::string onLoad = Var("s") + "Push \"onLoad\"\nDefineFunction (ok) {\nPush \"ok\"\nGetVariable\n"
                                   "Trace\nPush 0\nPush \"this\"\nGetVariable\nPush \"getStyleNames\"\n"
                                   "CallMethod\nTrace\n}\nSetMember\n";
        // The handler is stored on the sheet before load is called, so it is in place whenever the
        // answer comes. Stop holds the movie on its frame meanwhile.
        const std::string script =
            kSheet + onLoad + SheetCall("load", "Push \"" + file + "\" 1\n", false) + "Stop\n";
        player.Open(WriteMovie(HolderMovie(8, script)).c_str(), true);
        player.RunActions(0);
        // The first actions only start the load; the clock is then run on so that the text can
        // arrive and onLoad can trace before the traces are read.
        player.RunFor(clock, 400);
        return player.traces;
    }
    void WriteFile(const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // a movie asks for them. Binary mode keeps line ends unchanged.
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    }
    // Each test gets a new fixture and so a new player, whose traces hold nothing from another
    // test.
    HeadlessMoviePlayer player;
};

TEST_F(StyleSheetLoad, LoadedTextsBecomeStyles) {
    WriteFile("good.css", "h1 { font-size: 20 } .note { color: #FF0000 }");
    EXPECT_EQ(Load("good.css"), (std::vector<std::string>{"true", "h1,.note"}));
}

// The declaration has no colon and value, so the text is refused: onLoad hears false and the sheet
// has no names.
TEST_F(StyleSheetLoad, AFaultyTextFails) {
    WriteFile("bad.css", "h1 { font-size }");
    EXPECT_EQ(Load("bad.css"), (std::vector<std::string>{"false", ""}));
}

// A missing file still calls onLoad, and with the same traces as a faulty text, so a script can't
// tell the two apart by the argument.
TEST_F(StyleSheetLoad, AMissingFileFails) { EXPECT_EQ(Load("absent.css"), (std::vector<std::string>{"false", ""})); }

}  // namespace
