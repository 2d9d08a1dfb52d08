// Text format objects as scripts make and change them: every property's null state,
// the setters' conversions by version, the constructor's arguments and getTextExtent.
#include "TextFieldScriptMovie.h"

namespace {

using namespace fieldmovie;
using snippets::Keep;

// t = new TextFormat(arguments).
std::string NewFormat(const std::string& args = "") { return snippets::New("TextFormat", args) + Into("t"); }

// The order is that of the expected list in ANewFormatIsNullButItsDisplay: sixteen names that
// trace null, then display, which traces block. A name added or moved here needs its value at the
// same place there. kerning and letterSpacing stay out because they read undefined before version
// 8 and have cases of their own. The array has to stand above kFormats: both are filled at
// start-up in the order of the file, and kFormats reads it while its cases are built.
const std::string kProperties[] = {"font",        "size",    "color",    "url",     "target",   "bold",
                                   "italic",      "underline", "align",  "leftMargin", "rightMargin", "indent",
                                   "leading",     "blockIndent", "tabStops", "bullet", "display"};

// Builds script text; nothing is read until the movie runs. Each name adds a push of t, a member
// read and a trace, so the script must have stored a format in t before, as NewFormat does.
std::string EveryProperty() {
    std::string s;
    for (const std::string& p : kProperties) s += Get("t", p);
    return s;
}

// The movie's version picks the conversion: a size of 12.7 set by script reads 13 in version 8 and
// 12 in version 7, and a blockIndent of -2.6 rounds to -3. A negative leftMargin set as a property
// becomes 0 in both versions, while indent keeps its -5 from version 8. The constructor converts
// differently even in version 8: 12.9 truncates to 12 and a leftMargin of -3 stays. An empty array
// clears tab stops to an empty string, but on a new format the property stays null.
const TraceCase kFormats[] = {
    {"ANewFormatIsNullButItsDisplay", Keep(NewFormat() + EveryProperty()),
     {"null", "null", "null", "null", "null", "null", "null", "null", "null", "null", "null", "null", "null",
      "null", "null", "null", "block"},
     8},
    {"SpacingPropertiesFromVersionEight",
     Keep(NewFormat() + Get("t", "kerning") + Get("t", "letterSpacing") + Set("t", "letterSpacing", "1.5") +
          Get("t", "letterSpacing")),
     {"null", "null", "1.5"},
     8},
    {"NoSpacingPropertiesBeforeVersionEight", Keep(NewFormat() + Get("t", "kerning") + Get("t", "letterSpacing")),
     {"undefined", "undefined"},
     7},
    {"AlignIgnoresCaseAndKeepsItselfOnOtherTexts",
     Keep(NewFormat() + Set("t", "align", "\"CENTER\"") + Get("t", "align") + Set("t", "align", "null") +
          Get("t", "align") + Set("t", "align", "\"middle\"") + Get("t", "align") + Set("t", "align", "\"Justify\"") +
          Get("t", "align")),
     {"center", "center", "center", "justify"},
     8},
    {"DisplayTakesExactNamesOnly",
     Keep(NewFormat() + Set("t", "display", "\"Inline\"") + Get("t", "display") + Set("t", "display", "\"none\"") +
          Get("t", "display") + Set("t", "display", "null") + Get("t", "display") + Set("t", "display", "\"inline\"") +
          Get("t", "display")),
     {"block", "none", "block", "inline"},
     8},
    {"SizeRoundsFromVersionEight", Keep(NewFormat() + Set("t", "size", "12.7") + Get("t", "size")), {"13"}, 8},
    {"SizeTruncatesBeforeVersionEight", Keep(NewFormat() + Set("t", "size", "12.7") + Get("t", "size")), {"12"}, 7},
    {"NegativeOffsetsFromVersionEight",
     Keep(NewFormat() + Set("t", "indent", "-5") + Set("t", "leftMargin", "-5") + Set("t", "blockIndent", "-2.6") +
          Get("t", "indent") + Get("t", "leftMargin") + Get("t", "blockIndent")),
     {"-5", "0", "-3"},
     8},
    {"NoNegativeOffsetsBeforeVersionEight",
     Keep(NewFormat() + Set("t", "indent", "-5") + Set("t", "leftMargin", "-5") + Set("t", "leading", "7.9") +
          Get("t", "indent") + Get("t", "leftMargin") + Get("t", "leading")),
     {"0", "0", "7"},
     7},
    {"NullClearsAProperty",
     Keep(NewFormat() + Set("t", "bold", "1") + Get("t", "bold") + Set("t", "bold", "undefined") + Get("t", "bold") +
          Set("t", "font", "\"Arial\"") + Get("t", "font") + Set("t", "font", "null") + Get("t", "font")),
     {"true", "null", "Arial", "null"},
     8},
    {"ColourReadsUnsigned",
     Keep(NewFormat() + Set("t", "color", "0x80FF0000") + Get("t", "color") + Set("t", "color", "255") +
          Get("t", "color")),
     {"2164195328", "255"},
     8},
    {"TabStopsFromAnArray",
     Keep(NewFormat() + Var("t") + "Push \"tabStops\"\n" + snippets::Array("10 20.6 30") + "SetMember\n" +
          Get("t", "tabStops") + Var("t") + "Push \"tabStops\"\n" + snippets::Array("") + "SetMember\n" +
          Get("t", "tabStops")),
     {"10,21,30", ""},
     8},
    {"EmptyTabStopsKeepTheirNullState",
     Keep(NewFormat() + Var("t") + "Push \"tabStops\"\n" + snippets::Array("") + "SetMember\n" + Get("t", "tabStops")),
     {"null"},
     8},
    {"ConstructorTakesItsArgumentsInOrder",
     Keep(NewFormat("\"Verdana\" 14 0xFF00 true false null \"http://x/\" \"_blank\" \"right\" 1 2 3 4 0.5 true") +
          Get("t", "font") + Get("t", "size") + Get("t", "color") + Get("t", "bold") + Get("t", "italic") +
          Get("t", "underline") + Get("t", "url") + Get("t", "target") + Get("t", "align") + Get("t", "leftMargin") +
          Get("t", "rightMargin") + Get("t", "indent") + Get("t", "leading") + Get("t", "letterSpacing") +
          Get("t", "kerning") + Get("t", "blockIndent")),
     {"Verdana", "14", "65280", "true", "false", "null", "http://x/", "_blank", "right", "1", "2", "3", "4", "0.5",
      "true", "null"},
     8},
    {"ConstructorTruncatesItsNumbers",
     Keep(NewFormat("null 12.9 null null null null null null \"LEFT\" -3") + Get("t", "font") + Get("t", "size") +
          Get("t", "align") + Get("t", "leftMargin")),
     {"null", "12", "left", "-3"},
     8},
    {"EmptyTextHasNoExtent",
     Keep(NewFormat() + snippets::Call(Var("t"), "getTextExtent", "\"\"") + Into("x") + Get("x", "width") + Get("x", "height") +
          Get("x", "textFieldWidth") + Get("x", "textFieldHeight")),
     {"0", "0", "0", "0"},
     8},
    {"ExtentOfOldCodeHasOnlyItsSize",
     Keep(NewFormat() + snippets::Call(Var("t"), "getTextExtent", "\"\"") + Into("x") + Get("x", "width") +
          Get("x", "textFieldWidth")),
     {"0", "undefined"},
     6},
    // "BOI" in the test font at 20 pixels: advances of 234, 234 and 156 twips, ascent 351
    // and descent 78 twips.
    {"ExtentInAnEmbeddedFont",
     Keep(NewFormat("\"Blocks\" 20") + snippets::Call(Var("t"), "getTextExtent", "\"BOI\"") + Into("x") +
          Get("x", "width") + Get("x", "height") + Get("x", "ascent") + Get("x", "descent") +
          Get("x", "textFieldWidth") + Get("x", "textFieldHeight")),
     {"31.2", "21.45", "17.55", "3.9", "35.2", "25.45"},
     8},
    {"ExtentTruncatedBeforeVersionEight",
     Keep(NewFormat("\"Blocks\" 20") + snippets::Call(Var("t"), "getTextExtent", "\"BOI\" 50") + Into("x") +
          Get("x", "width") + Get("x", "height") + Get("x", "ascent") + Get("x", "textFieldWidth")),
     {"31", "21", "17", "50"},
     7},
    {"ExtentLeavesNoFieldBehind",
     Keep(NewFormat("\"Blocks\" 20") + snippets::Call(Var("t"), "getTextExtent", "\"BOI\"") + "Pop\n" +
          "Push \"tempMetrics\"\nGetVariable\nTypeOf\nTrace\n"),
     {"undefined"},
     8},
    {"ExtentNeedsAText", Keep(NewFormat() + Traced("t", "getTextExtent") + Traced("t", "getTextExtent", "null")),
     {"undefined", "undefined"},
     8},
};

// s = new TextField.StyleSheet()
const std::string kSheet = "Push 0\n" + Var("TextField") + "Push \"StyleSheet\"\nNewMethod\n" + Into("s");

// parseCSSInternal gives an object with one member for each selector, whose own members are the
// declarations; font-family is read back as fontFamily. A declaration without a colon, as in a{x},
// makes the whole result null, and so does a call without an argument. parseColor needs the
// leading #: #ff00aa gives 0xFF00AA = 16711850, the same digits alone give null. kSheet stands
// above the table because the cases take its text while they are built.
const TraceCase kStyleSheets[] = {
    {"ParsesRulesIntoObjects",
     Keep(kSheet + snippets::Call(Var("s"), "parseCSSInternal", "\"p{color:#FF0000;font-family:Arial}\"") +
          Into("r") + Var("r") + snippets::Member("p") + snippets::Member("color") + snippets::kTrace + Var("r") +
          snippets::Member("p") + snippets::Member("fontFamily") + snippets::kTrace),
     {"#FF0000", "Arial"},
     8},
    {"TwoSelectorsShareTheRule",
     Keep(kSheet + snippets::Call(Var("s"), "parseCSSInternal", "\"a,b{x:1}\"") + Into("r") + Var("r") +
          snippets::Member("a") + snippets::Member("x") + snippets::kTrace + Var("r") + snippets::Member("b") +
          snippets::Member("x") + snippets::kTrace),
     {"1", "1"},
     8},
    {"MalformedTextGivesNull",
     Keep(kSheet + Traced("s", "parseCSSInternal", "\"a{x}\"") + Traced("s", "parseCSSInternal")),
     {"null", "null"},
     8},
    {"FontFamiliesAndColours",
     Keep(kSheet + Traced("s", "parseCSSFontFamily", "\"sans-serif,mono\"") + Traced("s", "parseColor", "\"#ff00aa\"") +
          Traced("s", "parseColor", "\"ff00aa\"") + Traced("s", "parseCSSFontFamily")),
     {"_sans,_typewriter", "16711850", "null", "null"},
     8},
};

class StyleSheetScript : public FieldCases {};
// RunCase compares the whole trace list, so a missing, extra or reordered trace fails as much as a
// wrong value. It also wants the action stack empty at the end, which is why the scripts pop a
// result they don't use.
TEST_P(StyleSheetScript, TracesWhatTheScriptComputes) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, StyleSheetScript, ::testing::ValuesIn(kStyleSheets), ScriptCaseName);

// The extent cases rely on the movie that FieldCases opens, where the font Blocks is defined. At
// 20 pixels "BOI" is 234 + 234 + 156 = 624 twips or 31.2 pixels wide and 351 + 78 = 429 twips or
// 21.45 pixels high; the field sizes add 4 pixels to each. Version 7 truncates these to 31 and 21,
// and a width argument of 50 comes back as textFieldWidth.
class TextFormatScript : public FieldCases {};
// The case's version becomes that of the movie, so a rule that changes with the version needs two
// cases, one on each side of the change.
TEST_P(TextFormatScript, TracesWhatTheScriptComputes) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Cases, TextFormatScript, ::testing::ValuesIn(kFormats), ScriptCaseName);

}  // namespace
