// The String class from scripts: construction and conversion, and each text method with
// its bounds and version rules.

#include "support/ScriptCases.h"
#include "ScriptSnippets.h"

namespace {

using namespace snippets;

// Calls String.fromCharCode with the codes written as space-separated push operands. The result
// stays on the stack untraced, so a case can trace it, measure it or store it first. An empty
// string makes a call without arguments, whose result has length 0.
std::string FromCharCode(const std::string& codes) {
    return Call("Push \"String\"\nGetVariable\n", "fromCharCode", codes);
}

// A text holding a pattern of 20 units twice.
const char* const kTwice = "xxabcdefghijklmnopqrstxxabcdefghijklmnopqrst";
// The quotes are part of the constant because it is used as argument code, where another operand
// may follow, as in kLong + " 3". In kTwice the pattern starts at 2 and, after its 20 units and
// two more x, at 24.
const std::string kLong = "\"abcdefghijklmnopqrst\"";

// text.method(arguments), traced.
std::string On(const std::string& text, const std::string& method, const std::string& arguments = "") {
    // The text is quoted here, but the arguments go into the script as they stand: a string among
    // them needs its own quotes, and several are separated by spaces in source order. The empty
    // default calls the method with no arguments at all, which is not the same as passing
    // undefined.
    return Call("Push \"" + text + "\"\n", method, arguments) + kTrace;
}

// An enumeration that yields null first has no names, which is how the cases show that length and
// the prototype's methods stay hidden. Deleting length gives false and it still reads 3. In the
// last case String.prototype.valueOf is stored on a plain object as f, and calling it there gives
// undefined instead of a text.
const TraceCase kConstructorCases[] = {
    {"AsAFunctionConverts", Keep(CallFunction("String", "5") + kTrace + CallFunction("String") + "TypeOf\n" + kTrace +
                                 CallFunction("String") + kTrace),
     {"5", "string", ""}},
    {"NewMakesAStringObject",
     Keep(New("String", "\"ab\"") + Store(1) + Reg(1) + "TypeOf\n" + kTrace + Reg(1) + kLength + Reg(1) + kTrace +
          Call(Reg(1), "toString") + "TypeOf\n" + kTrace),
     {"object", "2", "ab", "string"}},
    {"LengthIsHiddenAndKept",
     Keep(New("String", "\"abc\"") + Store(1) + Reg(1) + "Push \"length\"\nDeleteMember\n" + kTrace + Reg(1) + kLength +
          Reg(1) + "EnumerateValue\nPush null\nEquals\n" + kTrace),
     {"false", "3", "true"}},
    {"NothingEnumerates",
     Keep(Static("String", "prototype") + "EnumerateValue\nPush null\nEquals\n" + kTrace + "Push \"String\"\n" +
          "GetVariable\nEnumerateValue\nPush null\nEquals\n" + kTrace),
     {"true", "true"}},
    {"NewWithoutAValueIsEmpty", Keep(New("String") + kLength), {"0"}},
    {"ValueOfAnotherObjectIsUndefined",
     Keep(Object("") + Store(1) + Reg(1) + "Push \"f\"\n" + Static("String", "prototype") + Member("valueOf") +
          "SetMember\n" + Call(Reg(1), "f") + kTrace),
     {"undefined"}},
};
QVX_SCRIPT_CASES(StringConstructor, kConstructorCases);

// Bounds follow each method's own rules. substring "5 2" swaps to units 2 to 4, "cde", but "9 2"
// starts past the end and is empty without a swap. A negative substr length counts from the end:
// "0 -2" of six units leaves four, and a start of -9 becomes 0. At version 5 fromCharCode splits
// 0x4142 into the bytes 0x41 and 0x42, and a code of 0 ends the text, so "66 0 67" gives "B".
const TraceCase kMethodCases[] = {
    {"CharAt", Keep(On("abc", "charAt", "1") + On("abc", "charAt") + On("abc", "charAt", "3") + On("abc", "charAt", "-1")),
     {"b", "a", "", ""}},
    {"CharCodeAt", Keep(On("AB", "charCodeAt", "1") + On("AB", "charCodeAt") + On("AB", "charCodeAt", "2") +
                        On("AB", "charCodeAt", "-1") + On("", "charCodeAt")),
     {"66", "65", "NaN", "NaN", "NaN"}},
    {"CharCodeAtBelow6", Keep(On("AB", "charCodeAt", "2") + On("", "charCodeAt") + On("AB", "charCodeAt", "-1")),
     {"0", "0", "NaN"}, 5},
    {"Concat", Keep(On("a", "concat", "1 null \"b\"") + On("a", "concat")), {"a1nullb", "a"}},
    {"IndexOf", Keep(On("abcabc", "indexOf", "\"c\"") + On("abcabc", "indexOf", "\"c\" 3") + On("abcabc", "indexOf", "\"x\"") +
                     On("abcabc", "indexOf", "\"bc\" -5") + On("abcabc", "indexOf", "\"c\" 6") + On("abc", "indexOf")),
     {"2", "5", "-1", "1", "-1", "undefined"}},
    {"LastIndexOf", Keep(On("abcabc", "lastIndexOf", "\"c\"") + On("abcabc", "lastIndexOf", "\"c\" 4") +
                         On("abcabc", "lastIndexOf", "\"ab\" 99") + On("abcabc", "lastIndexOf", "\"c\" -1") +
                         On("abc", "lastIndexOf")),
     {"5", "2", "3", "-1", "undefined"}},
    {"SearchesForLongPatterns",
     Keep(On(kTwice, "indexOf", kLong) + On(kTwice, "lastIndexOf", kLong) + On(kTwice, "indexOf", kLong + " 3") +
          On(kTwice, "lastIndexOf", kLong + " 23") + On(kTwice, "indexOf", "\"abcdefghijklmnopqrsu\"") +
          Call(Call("Push \"" + std::string(kTwice) + "\"\n", "split", kLong), "join", "\"|\"") + kTrace),
     {"2", "24", "24", "2", "-1", "xx|xx|"}},
    {"Slice", Keep(On("abcdef", "slice", "-2") + On("abcdef", "slice", "1 -1") + On("abcdef", "slice", "4 2") +
                   On("abcdef", "slice", "undefined 2") + On("abcdef", "slice")),
     {"ef", "bcde", "", "ab", "undefined"}},
    {"SubstringSwapsItsBounds", Keep(On("abcdefg", "substring", "5 2") + On("abcdefg", "substring", "9 2") +
                                     On("abcdefg", "substring", "-3 2") + On("abcdefg", "substring", "4") +
                                     On("abcdefg", "substring")),
     {"cde", "", "ab", "efg", "undefined"}},
    {"Substr", Keep(On("abcdef", "substr", "0 -2") + On("abcdef", "substr", "-3") + On("abcdef", "substr", "1 2") +
                    On("abcdef", "substr", "-9 2") + On("abcdef", "substr")),
     {"abcd", "def", "bc", "ab", "undefined"}},
    {"ToStringAndValueOf", Keep(On("ab", "toString") + On("ab", "valueOf")), {"ab", "ab"}},
    {"FromCharCode", Keep(FromCharCode("72 105") + kTrace + FromCharCode("65 0 66") + Store(1) + Reg(1) + kTrace + Reg(1) +
                          kLength + FromCharCode("0x10041 0x263A") + kLength + FromCharCode("") + kLength),
     {"Hi", "A", "1", "2", "0"}},
    {"FromCharCodeBelow6TakesBytes", Keep(FromCharCode("0x4142 67") + kTrace + FromCharCode("66 0 67") + kTrace),
     {"ABC", "B"}, 5},
};
QVX_SCRIPT_CASES(StringMethods, kMethodCases);

// text.split(arguments) joined by "|", and its length.
std::string Split(const std::string& text, const std::string& arguments) {
    // The array is kept in register 1 because it is read twice, giving two traces per call: the
    // joined text, then the length. The length is needed because an empty array and an array of
    // one empty text both join to "".
    return Call("Push \"" + text + "\"\n", "split", arguments) + Store(1) + Call(Reg(1), "join", "\"|\"") + kTrace +
           Reg(1) + kLength;
}

// A limit drops the remaining pieces and does not gather them in the last one: "a--b--c" with
// limit 2 gives a and b. Cases ending in 5 run under the old rules, where a missing separator
// means a comma and a separator of two units never matches, so "a--b" stays whole.
const TraceCase kSplitCases[] = {
    {"BySeparator", Keep(Split("a,b,", "\",\"") + Split("a--b--c", "\"--\"") + Split("a--b--c", "\"--\" 2")),
     {"a|b|", "3", "a|b|c", "3", "a|b", "2"}},
    {"EmptyTextGivesOneEmptyElement", Keep(Split("", "\",\"") + Split("", "")), {"", "1", "", "1"}},
    {"EmptyTextByAnEmptySeparatorGivesNothing", Keep(Split("", "\"\"")), {"", "0"}},
    {"ByAnEmptySeparatorGivesUnits", Keep(Split("abc", "\"\"") + Split("abc", "\"\" 2")), {"a|b|c", "3", "a|b", "2"}},
    {"WithoutASeparatorGivesTheText", Keep(Split("a,b", "") + Split("a,b", "undefined")), {"a,b", "1", "a,b", "1"}},
    {"LimitZeroOrLessGivesNothing", Keep(Split("a,b", "\",\" 0") + Split("a,b", "\",\" -1")), {"", "0", "", "0"}},
    {"LimitUndefinedIsAbsent", Keep(Split("a,b", "\",\" undefined")), {"a|b", "2"}},
    {"SeparatorNotFound", Keep(Split("abc", "\"x\"") + Split("ab", "\"abc\"")), {"abc", "1", "ab", "1"}},
    {"OldRulesKeepTheTextForAnEmptySeparator", Keep(Split("abc", "\"\"")), {"abc", "1"}, 5},
    {"OldRulesSplitAtCommasWithoutASeparator", Keep(Split("a,b", "")), {"a|b", "2"}, 5},
    {"OldRulesNeverMatchALongerSeparator", Keep(Split("a--b", "\"--\"")), {"a--b", "1"}, 5},
    {"OldRulesSingleUnit", Keep(Split("a,b,", "\",\"") + Split("a,b,c", "\",\" 2")), {"a|b|", "3", "a|b", "2"}, 5},
};
QVX_SCRIPT_CASES(StringSplit, kSplitCases);

}  // namespace
