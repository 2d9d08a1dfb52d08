/*
 * Checks the global text functions from two sides: as scripts call them by name, and as native
 * code reaches them through the dispatcher by index. Each TraceCase row holds a name, assembly
 * text and the expected trace lines in order; some rows end with the movie version to run under.
 * Adjacent macros and string literals join into one script, so the expected lines must follow the
 * order of the calls. The code-page cases need a fixture of their own, because they change a
 * setting outside the player before the script runs.
 */
#include <string>

#include "builtins1/GlobalFunctions.h"
#include "builtins1/TracedCalls.h"
#include "foundation/TextHelpers.h"
#include "player/NativeFixture.h"
#include "support/ScriptCases.h"
#include "system/CodePage.h"

namespace {

// Without a radix the prefix decides: "017" is 1*8+7 = 15, but "019" holds a digit that is not
// octal and is read as decimal 19. With a radix given, a 0x prefix is still skipped, so "0x1F" in
// radix 10 reads "1F", stops at F and gives 1. Likewise "1012" in radix 2 stops at the 2 and gives
// 5, and radix 2.9 is cut to 2. An explicit undefined is not the same as a missing radix: it gives
// NaN.
const TraceCase kParseIntCases[] = {
    {"PrefixChoosesTheRadix",
     QVX_TRACE_GLOBAL1("parseInt", "\"0x1F\"") QVX_TRACE_GLOBAL1("parseInt", "\"-0x1F\"")
         QVX_TRACE_GLOBAL1("parseInt", "\"+0x10\"") QVX_TRACE_GLOBAL1("parseInt", "\"0XfF\"")
             QVX_TRACE_GLOBAL1("parseInt", "\"017\"") QVX_TRACE_GLOBAL1("parseInt", "\"-017\"")
                 QVX_TRACE_GLOBAL1("parseInt", "\"019\"") QVX_TRACE_GLOBAL1("parseInt", "\"0\""),
     {"31", "-31", "16", "255", "15", "-15", "19", "0"}},
    // Blanks are skipped only by the digit reader, so a blank hides the octal prefix.
    {"BlanksSignsAndTrailingText",
     QVX_TRACE_GLOBAL1("parseInt", "\" 12abc\"") QVX_TRACE_GLOBAL1("parseInt", "\"\\t\\r\\n-7\"")
         QVX_TRACE_GLOBAL1("parseInt", "\" 017\"") QVX_TRACE_GLOBAL1("parseInt", "\"12.9\"")
             QVX_TRACE_GLOBAL1("parseInt", "\"1e3\""),
     {"12", "-7", "17", "12", "1"}},
    {"NoDigitIsNaN",
     QVX_TRACE_GLOBAL1("parseInt", "\"abc\"") QVX_TRACE_GLOBAL1("parseInt", "\"\"")
         QVX_TRACE_GLOBAL1("parseInt", "\"0x\"") QVX_TRACE_GLOBAL1("parseInt", "\"-\"")
             QVX_TRACE_GLOBAL1("parseInt", "\"+ 1\""),
     {"NaN", "NaN", "NaN", "NaN", "NaN"}},
    {"GivenRadix",
     QVX_TRACE_GLOBAL2("parseInt", "\"0x1F\"", "16") QVX_TRACE_GLOBAL2("parseInt", "\"0x1F\"", "10")
         QVX_TRACE_GLOBAL2("parseInt", "\"-0x1F\"", "16") QVX_TRACE_GLOBAL2("parseInt", "\"zZ\"", "36")
             QVX_TRACE_GLOBAL2("parseInt", "\"1012\"", "2") QVX_TRACE_GLOBAL2("parseInt", "\"017\"", "10")
                 QVX_TRACE_GLOBAL2("parseInt", "\"ff\"", "\"16\"") QVX_TRACE_GLOBAL2("parseInt", "\"11\"", "2.9"),
     {"31", "1", "-31", "1295", "5", "17", "255", "3"}},
    {"RadixOutOfRangeIsNaN",
     QVX_TRACE_GLOBAL2("parseInt", "\"10\"", "1") QVX_TRACE_GLOBAL2("parseInt", "\"10\"", "37")
         QVX_TRACE_GLOBAL2("parseInt", "\"10\"", "0") QVX_TRACE_GLOBAL2("parseInt", "\"10\"", "-10")
             QVX_TRACE_GLOBAL2("parseInt", "\"0x10\"", "undefined"),
     {"NaN", "NaN", "NaN", "NaN", "NaN"}},
    // The value is a double, not a 32-bit integer.
    {"LargeValuesDoNotWrap",
     QVX_TRACE_GLOBAL1("parseInt", "\"3000000000\"")
     "PushValues \"3000000000\" 1 \"parseInt\"\nCallFunction\nPushValues 2999999999.0\nSubtract\nTrace\n",
     {"3000000000", "1"}},
};
QVX_SCRIPT_CASES(ParseInt, kParseIntCases);

// Reads the longest number at the start and ignores the rest, so "-1.5e3x" gives -1500. There is
// no hexadecimal form here: "0x10" stops at the x and gives 0, where parseInt would give 16.
const TraceCase kParseFloatCases[] = {
    {"NumberAtTheStart",
     QVX_TRACE_GLOBAL1("parseFloat", "\"3.5abc\"") QVX_TRACE_GLOBAL1("parseFloat", "\" \\t-1.5e3x\"")
         QVX_TRACE_GLOBAL1("parseFloat", "\".5\"") QVX_TRACE_GLOBAL1("parseFloat", "\"+2.\"")
             QVX_TRACE_GLOBAL1("parseFloat", "\"25e-1\"") QVX_TRACE_GLOBAL1("parseFloat", "\"0x10\""),
     {"3.5", "-1500", "0.5", "2", "2.5", "0"}},
    {"NoNumberIsNaN",
     QVX_TRACE_GLOBAL1("parseFloat", "\"abc\"") QVX_TRACE_GLOBAL1("parseFloat", "\"\"")
         QVX_TRACE_GLOBAL1("parseFloat", "\"-.\"") QVX_TRACE_GLOBAL1("parseFloat", "\"Infinity\""),
     {"NaN", "NaN", "NaN", "NaN"}},
};
QVX_SCRIPT_CASES(ParseFloat, kParseFloatCases);

// Functions without a script name are fetched by calling VLnative with 100 and an index. Arguments
// are pushed last first, followed by their count, so the values 4 100 2 mean a call with (100, 4),
// and the name pushed before them stays on the stack for SetVariable. In "%g1%%41" the first two
// percent signs start no hex pair and are copied; only %41 is decoded, to A.
const TraceCase kEscapeCases[] = {
    {"EveryByteButLettersAndDigits",
     QVX_TRACE_GLOBAL1("escape", "\"a b/c\"") QVX_TRACE_GLOBAL1("escape", "\"AZaz09-_.!~*'()+@\"")
         QVX_TRACE_GLOBAL1("escape", "\"\""),
     {"a%20b%2Fc", "AZaz09%2D%5F%2E%21%7E%2A%27%28%29%2B%40", ""}},
    {"UnescapeDecodesPercentPairsOnly",
     QVX_TRACE_GLOBAL1("unescape", "\"a%20b%2Fc\"") QVX_TRACE_GLOBAL1("unescape", "\"%41%4a%4A\"")
         QVX_TRACE_GLOBAL1("unescape", "\"a+b%2\"") QVX_TRACE_GLOBAL1("unescape", "\"%g1%%41\""),
     {"a b/c", "AJJ", "a+b%2", "%g1%A"}},
    // Without the code-page mode a version 6 text escapes as its UTF-8 bytes.
    {"Utf8BytesRoundTrip",
     QVX_TRACE_GLOBAL1("escape", "\"\\xC3\\xA9t\\xC3\\xA9\"") QVX_TRACE_GLOBAL1("unescape", "\"%C3%A9t%C3%A9\""),
     {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"}},
    {"NothingWithoutAnArgument", QVX_TRACE_GLOBAL0("escape") QVX_TRACE_GLOBAL0("unescape") QVX_TRACE_GLOBAL0("parseInt"),
     {"undefined", "undefined", "undefined"}},
    // Index 4 does nothing, not even convert its argument; the others convert it once.
    {"IndexFourLeavesItsArgumentAlone",
     "PushValues \"o\" 0\nMakeObject\nSetVariable\n"
     "PushValues \"o\"\nGetVariable\nPushValues \"toString\"\nDefineFunction () {\n"
     "PushValues \"converted\"\nTrace\nPushValues \"x y\"\nReturn\n}\nSetMember\n"
     "PushValues \"f\" 4 100 2 \"VLnative\"\nCallFunction\nSetVariable\n"
     "PushValues \"o\"\nGetVariable\nPushValues 1 \"f\"\nCallFunction\nTrace\n"
     "PushValues \"o\"\nGetVariable\nPushValues 1 \"escape\"\nCallFunction\nTrace\n",
     {"undefined", "converted", "x%20y"}},
    // Markup escaping has no script name of its own; both text rules keep other characters.
    {"MarkupEscapingOfUtf8Text",
     "PushValues \"m\" 5 100 2 \"VLnative\"\nCallFunction\nSetVariable\n" QVX_TRACE_GLOBAL1("m", "\"\\xC3\\xA9<'&'>\""),
     {"\xC3\xA9&lt;&apos;&amp;&apos;&gt;"}},
    {"MarkupEscapingOfCodePageText",
     "PushValues \"m\" 5 100 2 \"VLnative\"\nCallFunction\nSetVariable\n" QVX_TRACE_GLOBAL1("m", "\"\\xE9\\\"<\""),
     {"\xE9&quot;&lt;"},
     5},
};
QVX_SCRIPT_CASES(Escape, kEscapeCases);

// The player's code-page mode with the western code page: a version 6 text escapes as
// its code-page bytes and unescaped bytes are read as code-page text; below version 6
// text is code-page text already.
class CodePageEscape : public ScriptCaseTest {
protected:
    // The code page is set through a free function and not on the player, so it outlasts this
    // fixture. The old value is read in the initializer, before the body overwrites it, and the
    // destructor puts it back for the tests that follow.
    CodePageEscape() : savedCodePage(SystemAnsiCodePage()) {
        SetSystemAnsiCodePage(kCodePageWestern);
        player.engine.useCodePage = true;
    }
    ~CodePageEscape() override { SetSystemAnsiCodePage(savedCodePage); }
    uint32_t savedCodePage;
};
TEST_P(CodePageEscape, TracesWhatTheScriptComputes) { RunCase(GetParam()); }

// The accented letter is the bytes C3 A9 in UTF-8 and the single byte E9 in the western page.
// Version 6 converts on the way in and out, so escape writes %E9 and unescape returns C3 A9; the
// third script chains both and gets its input back. Version 5 keeps the byte E9 throughout.
const TraceCase kCodePageCases[] = {
    {"Version6GoesThroughTheCodePage",
     QVX_TRACE_GLOBAL1("escape", "\"\\xC3\\xA9t\\xC3\\xA9\"") QVX_TRACE_GLOBAL1("unescape", "\"%E9t%E9\"")
         "PushValues \"\\xC3\\xA9\" 1 \"escape\"\nCallFunction\nPushValues 1 \"unescape\"\nCallFunction\nTrace\n",
     {"%E9t%E9", "\xC3\xA9t\xC3\xA9", "\xC3\xA9"},
     6},
    {"Version5TextIsCodePageText",
     QVX_TRACE_GLOBAL1("escape", "\"\\xE9t\\xE9\"") QVX_TRACE_GLOBAL1("unescape", "\"%E9t%E9\""),
     {"%E9t%E9", "\xE9t\xE9"},
     5},
};
INSTANTIATE_TEST_SUITE_P(Cases, CodePageEscape, ::testing::ValuesIn(kCodePageCases), ScriptCaseName);

// Calls the dispatcher directly with index 5, so a failure here points at the escaping itself and
// not at script execution.
class MarkupEscape : public NativeTest {
protected:
    std::string Escaped(const char* text) {
        ScriptValue result = Call(GlobalFunctionsDispatcher, 5, {Text(text)});
        // A marker text makes a result of the wrong type fail the comparison visibly, and keeps
        // GetString from being called on it.
        if (!result.IsString()) return "<not text>";
        // The UTF-8 copy belongs to the caller, so it is moved into a std::string before FreeText
        // releases it.
        char* utf8 = result.GetString()->NewUtf8Copy();
        std::string s = utf8 ? utf8 : "";
        FreeText(utf8);
        return s;
    }
};

TEST_F(MarkupEscape, WritesTheFiveEntitiesAndCopiesTheRest) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    // Existing entities are not recognised: the ampersand of "&amp;" is escaped again, giving
    // "&amp;amp;". Escaping the same text twice therefore changes it twice.
    const Case cases[] = {
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
        {"plain text", "plain text"},
        {"", ""},
        // The non-breaking space and other characters stay as they are.
        {"\xC2\xA0\xC3\xA9<\xE2\x82\xAC", "\xC2\xA0\xC3\xA9&lt;\xE2\x82\xAC"},
        {"&amp;", "&amp;amp;"},
    };
    for (const Case& c : cases) EXPECT_EQ(Escaped(c.text), c.escaped) << c.text;
}

// A missing argument gives undefined, which differs from the empty text that an empty argument
// gives.
TEST_F(MarkupEscape, NothingWithoutAnArgumentOrForIndexFour) {
    EXPECT_TRUE(Call(GlobalFunctionsDispatcher, 5, {}).IsUndefined());
    EXPECT_TRUE(Call(GlobalFunctionsDispatcher, 4, {Text("a<b")}).IsUndefined());
}

}  // namespace
