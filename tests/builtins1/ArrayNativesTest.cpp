// The Array class from scripts: construction, the methods that grow, cut and join, and
// the limits of lengths that scripts only claim.

#include "support/ScriptCases.h"
#include "ScriptSnippets.h"

namespace {

using namespace snippets;

// Each row holds a name, a script, the expected trace lines in order and, where it matters, a file
// version. A lone number sets the length without making elements, which is why the enumeration in
// the first row must find nothing, while the text "3" becomes element 0 of a one-element array.
// The last two rows run the same script, and only the version changes how missing elements join.
const TraceCase kConstructorCases[] = {
    {"OneNumberSetsTheLengthOnly",
     Keep(New("Array", "3") + Store(1) + Reg(1) + kLength + Reg(1) + "EnumerateValue\nPush null\nEquals\n" + kTrace),
     {"3", "true"}},
    {"OneTextIsAnElement", Keep(New("Array", "\"3\"") + Store(1) + Reg(1) + kLength + Reg(1) + Member("0") + kTrace),
     {"1", "3"}},
    {"SeveralValuesAreElements", Keep(New("Array", "1 \"b\" 3") + kTrace), {"1,b,3"}},
    {"NoValueIsEmpty", Keep(New("Array") + kLength), {"0"}},
    {"CalledAsAFunctionMakesAnArray", Keep(CallFunction("Array", "4 5") + Store(1) + Reg(1) + kTrace + Reg(1) + kLength),
     {"4,5", "2"}},
    {"MissingElementsJoinAsUndefined", Keep(New("Array", "2") + kTrace), {"undefined,undefined"}},
    {"MissingElementsJoinEmptyBelow7", Keep(New("Array", "2") + kTrace), {","}, 6},
};
QVX_SCRIPT_CASES(ArrayConstructor, kConstructorCases);

// Leaves the array in register 1, so a row can trace a call's answer and then Reg(1) to see what
// the call did to the array itself. It must be defined above the table, whose initialisers copy
// it.
const std::string kAbcd = Array("\"a\" \"b\" \"c\" \"d\"") + Store(1);

// Rows reuse one array across calls, so the order of calls matters: in SpliceReplacesARange the
// second splice works on a,x,d, and -1 means its last element. ConcatOpensArraysOneLevel prints
// six numbers but has length 5, because the inner array 5,6 stays a single element. In
// SliceBounds, -2 counts back from length 4 to start at 2, and -9 and 9 are clamped to the ends.
// An explicit undefined is a separator text for join, but a missing one means a comma.
const TraceCase kMethodCases[] = {
    {"PushAnswersTheNewLength", Keep(Array("1") + Store(1) + Call(Reg(1), "push", "2 3") + kTrace + Reg(1) + kTrace),
     {"3", "1,2,3"}},
    {"PopTakesTheLastUntilEmpty",
     Keep(Array("1 2") + Store(1) + Call(Reg(1), "pop") + kTrace + Reg(1) + kTrace + Call(Reg(1), "pop") + kTrace +
          Call(Reg(1), "pop") + kTrace + Reg(1) + kLength),
     {"2", "1", "1", "undefined", "0"}},
    {"ConcatOpensArraysOneLevel",
     Keep(Array("5 6") + Store(2) + Array("4 r2") + Store(1) + Call(Array("1 2"), "concat", "3 r1") + Store(3) + Reg(3) +
          kTrace + Reg(3) + kLength),
     {"1,2,3,4,5,6", "5"}},
    {"ShiftTakesTheFirst", Keep(kAbcd + Call(Reg(1), "shift") + kTrace + Reg(1) + kTrace + Call(Array(""), "shift") + kTrace),
     {"a", "b,c,d", "undefined"}},
    {"UnshiftPutsTheValuesInFront",
     Keep(Array("\"c\"") + Store(1) + Call(Reg(1), "unshift", "\"a\" \"b\"") + kTrace + Reg(1) + kTrace +
          Call(Reg(1), "unshift") + kTrace),
     {"3", "a,b,c", "3"}},
    {"SliceBounds",
     Keep(kAbcd + Call(Reg(1), "slice", "-2") + kTrace + Call(Reg(1), "slice", "1 -1") + kTrace +
          Call(Reg(1), "slice", "3 1") + kLength + Call(Reg(1), "slice") + kTrace + Call(Reg(1), "slice", "-9 9") + kTrace +
          Call(Reg(1), "slice", "undefined 2") + kTrace),
     {"c,d", "b,c", "0", "a,b,c,d", "a,b,c,d", "a,b"}},
    {"JoinSeparators",
     Keep(Array("1 2 3") + Store(1) + Call(Reg(1), "join", "\"-\"") + kTrace + Call(Reg(1), "join") + kTrace +
          Call(Reg(1), "join", "undefined") + kTrace + Call(Reg(1), "toString", "\"-\"") + kTrace +
          Call(Array(""), "join") + kLength),
     {"1-2-3", "1,2,3", "1undefined2undefined3", "1,2,3", "0"}},
    {"SpliceReplacesARange",
     Keep(kAbcd + Call(Reg(1), "splice", "1 2 \"x\"") + kTrace + Reg(1) + kTrace + Call(Reg(1), "splice", "-1") + kTrace +
          Reg(1) + kTrace + Call(Reg(1), "splice", "1 0 \"y\" \"z\"") + kLength + Reg(1) + kTrace +
          Call(Reg(1), "splice", "1 9") + kTrace + Reg(1) + kTrace),
     {"b,c", "a,x,d", "d", "a,x", "0", "a,y,z,x", "y,z,x", "a"}},
    {"SpliceWithoutAStartOrCountDoesNothing",
     Keep(kAbcd + Call(Reg(1), "splice") + kTrace + Call(Reg(1), "splice", "undefined 1") + kTrace +
          Call(Reg(1), "splice", "1 undefined") + kTrace + Call(Reg(1), "splice", "1 -1") + kTrace + Reg(1) + kTrace),
     {"undefined", "undefined", "undefined", "undefined", "a,b,c,d"}},
    {"ReverseAnswersTheArray",
     Keep(kAbcd + Call(Reg(1), "reverse") + Reg(1) + "StrictEquals\n" + kTrace + Reg(1) + kTrace +
          Call(Array("1 2 3"), "reverse") + kTrace),
     {"true", "d,c,b,a", "3,2,1"}},
};
QVX_SCRIPT_CASES(ArrayMethods, kMethodCases);

// What the library shows of the class, by file version: sortOn from 6, the sort options
// from 7, and no member in an enumeration.
const std::string kTypes = Static("Array", "prototype") + Member("sortOn") + "TypeOf\n" + kTrace +
                           Static("Array", "NUMERIC") + "TypeOf\n" + kTrace;
// Expects the value to examine on the stack. True means that null was on top after the
// enumeration, with no name above it.
const std::string kNothingEnumerated = "EnumerateValue\nPush null\nEquals\n" + kTrace;

// The first three rows run the same script under versions 7, 6 and 5. The option values are
// separate bits, so a script can combine them. In NothingEnumerates, sort is given 8, the value of
// RETURNINDEXEDARRAY, and so answers positions: the one-element array gives "0", the only trace
// there that is not an enumeration check. The slice, the sort of an empty array and the split must
// give arrays in which nothing enumerates.
const TraceCase kMemberCases[] = {
    {"SortOnAndOptionsFrom7", Keep(kTypes), {"function", "number"}, 7},
    {"OptionsHiddenIn6", Keep(kTypes), {"function", "undefined"}, 6},
    {"SortOnHiddenIn5", Keep(kTypes), {"undefined", "undefined"}, 5},
    {"OptionValues",
     Keep(Static("Array", "CASEINSENSITIVE") + kTrace + Static("Array", "DESCENDING") + kTrace +
          Static("Array", "UNIQUESORT") + kTrace + Static("Array", "RETURNINDEXEDARRAY") + kTrace +
          Static("Array", "NUMERIC") + kTrace),
     {"1", "2", "4", "8", "16"}},
    {"NothingEnumerates",
     Keep(Static("Array", "prototype") + kNothingEnumerated + "Push \"Array\"\nGetVariable\n" + kNothingEnumerated +
          Array("") + kNothingEnumerated + CallFunction("Array") + kNothingEnumerated +
          Call(Array("1"), "slice", "1") + kNothingEnumerated + Call(Array("1"), "sort", "8") + Member("0") + kTrace +
          Call(Array(""), "sort", "8") + kNothingEnumerated + Call("Push \"\"\n", "split", "\"\"") + kNothingEnumerated),
     {"true", "true", "true", "true", "true", "0", "true", "true"}},
};
QVX_SCRIPT_CASES(ArrayMembers, kMemberCases);

}  // namespace
