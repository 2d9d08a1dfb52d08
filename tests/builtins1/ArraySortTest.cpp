// Array sort and sortOn from scripts: the option bits and their combinations, the
// comparator, the field sort, and the order that the quicksort gives equal elements.

#include "support/JumpingClock.h"
#include "support/ScriptCases.h"
#include "ScriptSnippets.h"

namespace {

using namespace snippets;

// function (a, b) { return a - b; }
const std::string kByDifference =
    "DefineFunction (a, b) {\n Push \"a\"\n GetVariable\n Push \"b\"\n GetVariable\n Subtract\n Return\n}\n" +
    Store(2);
// function (a, b) { trace(a + ":" + b); return 0; }
const std::string kTracingComparator =
    "DefineFunction (a, b) {\n Push \"a\"\n GetVariable\n Push \":\"\n StringConcat\n Push \"b\"\n GetVariable\n"
    " StringConcat\n Trace\n Push 0\n Return\n}\n" +
    Store(2);
// The empty body returns undefined, which the sort takes as "not greater". Under
// ComparatorAnsweringNothingIsNeverGreater the input 3,1,2 therefore comes back in the order it
// had.
const std::string kAnswersNothing = "DefineFunction (a, b) {\n}\n" + Store(2);
// Calls two different texts equal. Together with option 4 this shows who decides uniqueness: if
// the sort asked this function, "b","a" would be refused with 0, but the case expects b,a.
const std::string kAlwaysEqual = "DefineFunction (a, b) {\n Push 0\n Return\n}\n" + Store(2);

// sort(arguments) of the array, traced, then the array itself traced.
std::string SortOf(const std::string& items, const std::string& arguments, const char* method = "sort") {
    // Register 1 keeps the array, so the second trace reads the same object after the call. The
    // two traces differ when the sort answers something other than the array: an index list, 0 for
    // a refusal, or undefined.
    return Array(items) + Store(1) + Call(Reg(1), method, arguments) + kTrace + Reg(1) + kTrace;
}

// Options add up from 1 (ignore case), 2 (descending), 4 (unique), 8 (indexes) and 16 (numeric).
// So 26 on 1,10,9 orders the values as 10,9,1 and answers their old places, 1,2,0. The row that
// mixes 10, 9 and the text "8" has a circular order: 9 is below 10 as numbers, "10" below "8" and
// "8" below "9" as text. Its result thus depends on the order of the quicksort's comparisons, and
// a change of pivot can break it.
const TraceCase kSortCases[] = {
    {"DefaultIsTextOrder", Keep(SortOf("10 9 1", "")), {"1,10,9", "1,10,9"}},
    {"Numeric", Keep(SortOf("10 9 1", "16")), {"1,9,10", "1,9,10"}},
    {"NumericComparesATextWithNumbersAsText", Keep(SortOf("10 9 \"8\"", "16")), {"9,10,8", "9,10,8"}},
    {"CaseSensitiveByDefault", Keep(SortOf("\"b\" \"A\" \"a\" \"B\"", "")), {"A,B,a,b", "A,B,a,b"}},
    {"CaseInsensitiveKeepsThePartitionOrderOfEquals", Keep(SortOf("\"b\" \"A\" \"a\" \"B\"", "1")),
     {"a,A,b,B", "a,A,b,B"}},
    {"Descending", Keep(SortOf("1 3 2", "2")), {"3,2,1", "3,2,1"}},
    {"DescendingNumeric", Keep(SortOf("9 10 1", "18")), {"10,9,1", "10,9,1"}},
    {"UniqueRefusedAnswersZeroAndLeavesTheArray", Keep(SortOf("\"b\" \"a\" \"b\"", "4")), {"0", "b,a,b"}},
    {"UniqueCaseInsensitiveSeesEqualTexts", Keep(SortOf("\"b\" \"B\"", "5")), {"0", "b,B"}},
    {"UniqueNumericSeesEqualNumbers", Keep(SortOf("2 1 2", "20")), {"0", "2,1,2"}},
    {"UniqueWithoutEqualsSorts", Keep(SortOf("\"b\" \"a\" \"c\"", "4")), {"a,b,c", "a,b,c"}},
    {"IndexesLeaveTheArray", Keep(SortOf("\"c\" \"a\" \"b\"", "8")), {"1,2,0", "c,a,b"}},
    {"IndexesDescending", Keep(SortOf("\"c\" \"a\" \"b\"", "10")), {"0,2,1", "c,a,b"}},
    {"IndexesNumericDescending", Keep(SortOf("1 10 9", "26")), {"1,2,0", "1,10,9"}},
    {"UniqueThenIndexes", Keep(SortOf("\"b\" \"a\"", "12")), {"1,0", "b,a"}},
    {"UniqueRefusalComesBeforeIndexes", Keep(SortOf("\"b\" \"b\"", "12")), {"0", "b,b"}},
    {"OtherBitsAreIgnored", Keep(SortOf("10 9 1", "0x7FFFFFE0")), {"1,10,9", "1,10,9"}},
    {"Comparator", Keep(kByDifference + SortOf("10 9 1", "r2")), {"1,9,10", "1,9,10"}},
    {"ComparatorThenDescending", Keep(kByDifference + SortOf("10 9 1", "r2 2")), {"10,9,1", "10,9,1"}},
    {"ComparatorWithIndexes", Keep(kByDifference + SortOf("10 9 1", "r2 8")), {"2,1,0", "10,9,1"}},
    {"UniqueNeverAsksTheComparator", Keep(kAlwaysEqual + SortOf("\"b\" \"a\"", "r2 4")), {"b,a", "b,a"}},
    {"ComparatorGetsAThenB", Keep(kTracingComparator + SortOf("2 1", "r2")), {"2:1", "2,1", "2,1"}},
    {"ComparatorAnsweringNothingIsNeverGreater", Keep(kAnswersNothing + SortOf("3 1 2", "r2")), {"3,1,2", "3,1,2"}},
    {"FirstArgumentOfAnotherKindSortsNothing", Keep(SortOf("2 1", "\"x\"")), {"undefined", "2,1"}},
    {"NullFirstArgumentSortsNothing", Keep(SortOf("2 1", "null")), {"undefined", "2,1"}},
    {"UndefinedFirstArgumentIsAbsent", Keep(SortOf("2 1", "undefined 16")), {"1,2", "1,2"}},
    {"AnswersTheArrayItself", Keep(Array("2 1") + Store(1) + Call(Reg(1), "sort") + Reg(1) + "StrictEquals\n" + kTrace),
     {"true"}},
    {"EmptyArray", Keep(SortOf("", "")), {"", ""}},
    {"EmptyArrayWithIndexes", Keep(Call(Array(""), "sort", "8") + kLength), {"0"}},
    {"ReverseReversesEquals", Keep(SortOf("\"a\" \"B\" \"A\"", "3")), {"B,A,a", "B,A,a"}},
};
QVX_SCRIPT_CASES(ArraySort, kSortCases);

// Three objects named x, y, z by "n": {a:1, b:2}, {a:2, b:1}, {a:1, b:1}.
const std::string kRecords = Object("\"a\" 1 \"b\" 2 \"n\" \"x\"") + Store(3) + Object("\"a\" 2 \"b\" 1 \"n\" \"y\"") +
                             Store(2) + Object("\"a\" 1 \"b\" 1 \"n\" \"z\"") + Store(0) + Array("r3 r2 r0") + Store(1);
// The names of the three elements in their order.
const std::string kNames = Reg(1) + Member("0") + Member("n") + Reg(1) + Member("1") + Member("n") + "StringConcat\n" +
                           Reg(1) + Member("2") + Member("n") + "StringConcat\n" + kTrace;

// The set-up runs after the records are built, so it may reuse registers 0 and 2 for the field and
// option arrays. The records stay reachable through the array in register 1, which a set-up must
// leave alone.
std::string SortOn(const std::string& setUp, const std::string& arguments) {
    // The answer of sortOn goes to register 2 only to clear it away; the names are read from the
    // array itself. Cases that check the answer spell out the call and trace it.
    return kRecords + setUp + Call(Reg(1), "sortOn", arguments) + Store(2) + kNames;
}

// With fields a, b and options 2, 0, y leads because its a is 2; x and z tie on a, and the
// ascending b puts z (1) before x (2), giving yzx. Option 12 on the first field means unique plus
// indexes: the order z, x, y is answered as 2,0,1 and the array stays xyz.
const TraceCase kSortOnCases[] = {
    {"FieldsWithTheirOwnOptions", Keep(SortOn(Array("\"a\" \"b\"") + Store(2) + Array("2 0") + Store(0), "r2 r0")),
     {"yzx"}},
    {"FieldsWithOneOptionForAll", Keep(SortOn(Array("\"b\" \"a\"") + Store(2), "r2 2")), {"xyz"}},
    {"OneFieldNumericDescending", Keep(SortOn("", "\"a\" 18")), {"yzx"}},
    {"OneField", Keep(SortOn("", "\"b\"")), {"zyx"}},
    {"OptionArrayOfAnotherLengthIsIgnored",
     Keep(SortOn(Array("\"a\" \"b\"") + Store(2) + Array("2") + Store(0), "r2 r0")), {"zxy"}},
    {"SortOptionsFromTheFirstField",
     Keep(kRecords + Array("\"a\" \"b\"") + Store(2) + Array("12 0") + Store(0) + Call(Reg(1), "sortOn", "r2 r0") +
          kTrace + kNames),
     {"2,0,1", "xyz"}},
    {"UniqueRefusedAnswersZero",
     Keep(kRecords + Call(Reg(1), "sortOn", "\"a\" 4") + kTrace + kNames), {"0", "xyz"}},
    {"Indexes", Keep(kRecords + Call(Reg(1), "sortOn", "\"b\" 8") + kTrace + kNames), {"2,1,0", "xyz"}},
    {"MissingFieldsCompareEqual", Keep(kRecords + Call(Reg(1), "sortOn", "\"q\" 4") + kTrace), {"0"}},
    {"ValuesThatAreNotObjectsCompareThemselves", Keep(SortOf("\"b\" 10 \"a\" 9", "\"n\" 16", "sortOn")),
     {"9,10,a,b", "9,10,a,b"}},
    {"WithoutArgumentsNothingHappens", Keep(SortOf("2 1", "", "sortOn")), {"undefined", "2,1"}},
};
QVX_SCRIPT_CASES(ArraySortOn, kSortOnCases);

// A native comparator runs no action, so only the sort itself can meet the time limit:
// Math.min answers NaN for undefined elements, "not greater" every time, and the pivot
// rule makes 4,000 of them take 8,000,000 comparisons.
TEST_F(InterpreterTest, SortWithANativeComparatorMeetsTheTimeLimit) {
    JumpingClock scriptClock;
    player.SetScriptClock(&scriptClock);
    // Makes the player answer the slow-script question with a stop, so the run ends in an abort
    // instead of going on with the sort.
    player.stopSlowScript = true;
    // The array is made by length alone, so its 4,000 elements are undefined. Math.min is fetched
    // as a value, not called, and goes to the sort from register 2. The closing trace is reached
    // only if the sort returns normally.
    const std::string script = "Push 4000 1 \"Array\"\nNewObject\n" + Store(1) + "Push \"Math\"\nGetVariable\n" +
                               Member("min") + Store(2) + Call(Reg(1), "sort", "r2") +
                               "Pop\nPush \"sorted\"\nTrace\n";
    Run(Keep(script));
    // One question, not several: after the answer the sort has to leave its loops without asking
    // again.
    EXPECT_EQ(player.slowScriptQuestions, 1);
    EXPECT_TRUE(player.IsAborting());
    EXPECT_TRUE(player.traces.empty()) << "the script stopped inside the sort";
}

}  // namespace
