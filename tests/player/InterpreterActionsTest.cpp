// Stack effects and version rules of the action codes, script by script.

#include <gtest/gtest.h>

#include "support/ScriptCases.h"

namespace {

// Runs small scripts of action codes and compares the lines they trace with an expected list. Each
// table holds rows of a test name, script source, expected traces and, where the rules differ by
// version, the version to run at. Google Test hands the rows one by one to a single parameterized
// body, which passes them to RunCase, so a new case needs only a new row. The timer test stands
// apart because it has to move the fixture's clock before its script runs.
class ActionTraceTest : public ScriptCaseTest {};

// The suites below all share this body, so a failure here is told apart by the suite prefix and
// the row name in the full test name, for example
// Numbers/ActionTraceTest.TracesWhatTheScriptComputes/Subtract.
TEST_P(ActionTraceTest, TracesWhatTheScriptComputes) { RunCase(GetParam()); }

// The value pushed last is the right operand: Push 7 2 then Subtract gives 5. Add joins when one
// side is text ("1" and 2 give "12"), while NumericAdd converts first and gives 3. Shift counts
// keep their low five bits, so 33 acts as 1. An unsigned shift fills with zeros, but its result is
// read as signed: -1 shifted by 0 stays -1, and -2 shifted by 1 is 2147483647. 4294967297 is 2^32
// + 1 and wraps to 1 before BitAnd. The Random rows use limits that leave 0 as the one possible
// result, so they need no fixed seed.
const TraceCase kNumberCases[] = {
    {"AddNumbers", "Push 1 2\nAdd\nTrace", {"3"}},
    {"AddTextAndNumberJoins", "Push \"1\" 2\nAdd\nTrace", {"12"}},
    {"NumericAddConverts", "Push \"1\" 2\nNumericAdd\nTrace", {"3"}},
    {"AddOfMissingOperandsIsNaN", "Add\nTrace", {"NaN"}},
    {"Subtract", "Push 7 2\nSubtract\nTrace", {"5"}},
    {"Multiply", "Push 7 2\nMultiply\nTrace", {"14"}},
    {"Divide", "Push 7 2\nDivide\nTrace", {"3.5"}},
    {"ModuloKeepsSignOfDividend", "Push -7 2\nModulo\nTrace", {"-1"}},
    {"ModuloByZeroIsNaN", "Push 7 0\nModulo\nTrace", {"NaN"}},
    {"DivideByZeroFromVersion5", "Push 1 0\nDivide\nTrace", {"Infinity"}, 5},
    {"DivideByZeroOldRules", "Push 1 0\nDivide\nTrace", {"#ERROR#"}, 4},
    {"DivideNegativeByZero", "Push -1 0\nDivide\nTrace", {"-Infinity"}},
    {"IncrementPastInlineRange", "Push 268435455\nIncrement\nTrace", {"268435456"}},
    {"IncrementDouble", "Push 1.5\nIncrement\nTrace", {"2.5"}},
    {"DecrementText", "Push \"4\"\nDecrement\nTrace", {"3"}},
    {"ToIntegerTruncates", "Push -3.7\nToInteger\nTrace", {"-3"}},
    {"ToNumberOfText", "Push \"2.5\"\nToNumber\nTrace", {"2.5"}},
    {"BitAnd", "Push 12 10\nBitAnd\nTrace", {"8"}},
    {"BitOr", "Push 12 10\nBitOr\nTrace", {"14"}},
    {"BitXor", "Push 12 10\nBitXor\nTrace", {"6"}},
    {"ShiftLeftUsesLowFiveBits", "Push 1 33\nShiftLeft\nTrace", {"2"}},
    {"ShiftLeftIntoSignBit", "Push 1 31\nShiftLeft\nTrace", {"-2147483648"}},
    {"ShiftRightIsArithmetic", "Push -8 1\nShiftRight\nTrace", {"-4"}},
    {"ShiftRightUnsignedReadsSigned", "Push -1 0\nShiftRightUnsigned\nTrace", {"-1"}},
    {"ShiftRightUnsignedByOne", "Push -2 1\nShiftRightUnsigned\nTrace", {"2147483647"}},
    {"RandomOfZero", "Push 0\nRandom\nTrace", {"0"}},
    {"RandomOfNegative", "Push -5\nRandom\nTrace", {"0"}},
    {"RandomOfOneIsZero", "Push 1\nRandom\nTrace", {"0"}},
    {"BitwiseOfLargeDoubleWraps", "Push 4294967297.0 3\nBitAnd\nTrace", {"1"}},
};
// The lambda makes the row's name the last part of the test name. Google Test accepts letters,
// digits and underscores there and wants each name once per suite, so a row with a space, a dash
// or a repeated name fails at registration, before its script is run.
INSTANTIATE_TEST_SUITE_P(Numbers, ActionTraceTest, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Trace pops what it prints, so several traces in a row list the values in reverse push order: the
// row that pushes null first prints it last. Many rows put a marker beneath the value under test.
// With one constant in the pool, c1 pushes undefined above the 1 and undefined is traced; with no
// pool, c0 pushes nothing and the 1 itself is traced. StoreRegister copies the top without popping
// it: after Push 9 5, store and Pop, the next trace is 9 while the register still yields 5.
const TraceCase kStackCases[] = {
    {"SwapExchangesTopTwo", "Push 1 2\nSwap\nTrace\nTrace", {"1", "2"}},
    {"DuplicateCopiesTop", "Push 5\nDuplicate\nAdd\nTrace", {"10"}},
    {"PopOfEmptyStackIsHarmless", "Pop\nPop\nPush 1\nTrace", {"1"}},
    {"PushOfEveryType", "Push null undefined true 0.5f 7 \"s\"\nTrace\nTrace\nTrace\nTrace\nTrace\nTrace",
     {"s", "7", "0.5", "true", "undefined", "null"}},
    // The high word of a double comes first: 1.5 is 3FF80000 00000000.
    {"DoubleHighWordFirst", "raw 96 09 00 06 00 00 F8 3F 00 00 00 00\nTrace", {"1.5"}},
    {"DoubleInPlainOrderIsAnotherNumber", "raw 96 09 00 06 00 00 00 00 00 00 F8 3F\nPush 1.5\nEquals\nTrace",
     {"false"}},
    {"UnknownPushTypeSkipsOnlyItsByte", "raw 96 06 00 0B 07 05 00 00 00\nTrace", {"5"}},
    {"ConstantsInOrder", "DefineConstants \"a\" \"b\"\nPush c1 c0\nAdd\nTrace", {"ba"}},
    {"ConstantIndexAtCountIsUndefined", "DefineConstants \"a\"\nPush 1 c1\nTrace", {"undefined"}},
    {"ConstantWithoutPoolPushesNothing", "Push 1 c0\nTrace", {"1"}},
    {"WideConstantIndex", "DefineConstants \"x\" \"y\"\nPush cw1\nTrace", {"y"}},
    {"SharedRegisterStoreAndRead", "Push 5\nStoreRegister r3\nPop\nPush r3\nTrace", {"5"}},
    {"StoreRegisterKeepsTop", "Push 5\nStoreRegister r0\nTrace\nPush r0\nTrace", {"5", "5"}},
    {"StoreRegisterThenPopDropsOneValue", "Push 9 5\nStoreRegister r0\nPop\nTrace\nPush r0\nTrace", {"9", "5"}},
    {"RegisterBeyondSharedFourIgnored", "Push 3\nStoreRegister r4\nPop\nPush r4\nTrace", {"undefined"}},
    {"SkipByteDoesNothing", "SkipByte 7\nPush \"ok\"\nTrace", {"ok"}},
};
INSTANTIATE_TEST_SUITE_P(Stack, ActionTraceTest, ::testing::ValuesIn(kStackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Push 1 2 then Less asks whether 1 is less than 2. In the Fused rows LogicalNot or IfTrue
// directly follows a comparison, and the trace must equal that of separate steps: true, then false
// after one LogicalNot, true again after two. NaN makes Less push undefined, a third result that
// LogicalNot turns into true. In FusedBranchPushesNothing both paths reach the same Trace, so a
// leftover boolean would be printed in place of "bottom". Text truth changes at version 7: before
// it "abc" is judged as a number and counts as false, from then on it counts as true.
const TraceCase kCompareCases[] = {
    {"LessTrue", "Push 1 2\nLess\nTrace", {"true"}},
    {"GreaterSwapsOperands", "Push 1 2\nGreater\nTrace", {"false"}},
    {"LessWithNaNIsUndefined", "Push nan 1\nLess\nTrace", {"undefined"}},
    {"NumericLessWithNaNIsFalse", "Push nan 1\nNumericLess\nTrace", {"false"}},
    {"LessOfTextsComparesTexts", "Push \"b\" \"a\"\nLess\nTrace", {"false"}},
    {"FusedNotInverts", "Push 1 2\nLess\nLogicalNot\nTrace", {"false"}},
    {"FusedDoubleNotKeeps", "Push 1 2\nLess\nLogicalNot\nLogicalNot\nTrace", {"true"}},
    {"FusedDoubleNotAndBranch",
     "Push 1 2\nLess\nLogicalNot\nLogicalNot\nIfTrue yes\nPush \"no\"\nTrace\nJump end\nyes: Push \"yes\"\nTrace\nend:",
     {"yes"}},
    {"FusedNotAndBranchNotTaken",
     "Push 1 2\nLess\nLogicalNot\nIfTrue yes\nPush \"no\"\nTrace\nJump end\nyes: Push \"yes\"\nTrace\nend:", {"no"}},
    {"FusedBranchPushesNothing", "Push \"bottom\" 1 1\nNumericEquals\nIfTrue next\nnext: Trace", {"bottom"}},
    {"UndefinedComparisonIsNotFused", "Push nan 1\nLess\nLogicalNot\nTrace", {"true"}},
    {"EqualsConvertsText", "Push \"5\" 5\nEquals\nTrace", {"true"}},
    // Text against a number compares as numbers; below version 5 unreadable text reads as 0 and
    // a number followed by letters as that number, whichever side the text is on.
    {"TextEqualsZeroVersion4", "Push \"abc\" 0\nEquals\nTrace", {"1"}, 4},
    {"ZeroEqualsTextVersion4", "Push 0 \"abc\"\nEquals\nTrace", {"1"}, 4},
    {"TextWithLettersEqualsItsNumberVersion4", "Push \"12abc\" 12\nEquals\nTrace", {"1"}, 4},
    {"NumberEqualsTextWithLettersVersion4", "Push 12 \"12abc\"\nEquals\nTrace", {"1"}, 4},
    {"TextIsNotOneVersion4", "Push \"abc\" 1\nEquals\nTrace", {"0"}, 4},
    {"OneIsNotTextVersion4", "Push 1 \"abc\"\nEquals\nTrace", {"0"}, 4},
    {"TextIsNotZeroVersion5", "Push \"abc\" 0\nEquals\nTrace", {"false"}, 5},
    {"ZeroIsNotTextVersion5", "Push 0 \"abc\"\nEquals\nTrace", {"false"}, 5},
    {"TextWithLettersIsNotItsNumberVersion5", "Push \"12abc\" 12\nEquals\nTrace", {"false"}, 5},
    {"NumberIsNotTextWithLettersVersion5", "Push 12 \"12abc\"\nEquals\nTrace", {"false"}, 5},
    {"StrictEqualsWantsSameType", "Push \"5\" 5\nStrictEquals\nTrace", {"false"}},
    {"StrictEqualsIntegerAndDouble", "Push 2 double(0x4000000000000000)\nStrictEquals\nTrace", {"true"}},
    {"NullEqualsUndefined", "Push null undefined\nEquals\nTrace", {"true"}},
    {"NumericEqualsNaN", "Push nan nan\nNumericEquals\nTrace", {"false"}},
    {"LogicalAnd", "Push true 0\nLogicalAnd\nTrace", {"false"}},
    {"LogicalOr", "Push 0 \"x\"\nLogicalOr\nTrace", {"true"}},
    {"LogicalNot", "Push 0\nLogicalNot\nTrace", {"true"}},
    {"TextTruthFromVersion7", "Push \"abc\"\nLogicalNot\nTrace", {"false"}, 7},
    {"TextTruthByNumberBelow7", "Push \"abc\"\nLogicalNot\nTrace", {"true"}, 6},
    {"StringEquals", "Push \"ab\" \"ab\"\nStringEquals\nTrace", {"true"}},
    {"StringLess", "Push \"ab\" \"b\"\nStringLess\nTrace", {"true"}},
    {"StringGreater", "Push \"ab\" \"b\"\nStringGreater\nTrace", {"false"}},
    // Equal texts are neither less nor greater, whether the two are one string or a joined copy;
    // below version 5 a comparison pushes 0 or 1.
    {"LessOfEqualTexts", "Push \"a\" \"a\"\nLess\nTrace", {"false"}},
    {"GreaterOfEqualTexts", "Push \"a\" \"a\"\nGreater\nTrace", {"false"}},
    {"LessOfEqualTextsVersion5", "Push \"a\" \"a\"\nLess\nTrace", {"false"}, 5},
    {"GreaterOfEqualTextsVersion5", "Push \"a\" \"a\"\nGreater\nTrace", {"false"}, 5},
    {"LessOfJoinedEqualText", "Push \"a\" \"b\"\nAdd\nPush \"ab\"\nLess\nTrace", {"false"}},
    {"GreaterOfJoinedEqualText", "Push \"ab\" \"a\" \"b\"\nAdd\nGreater\nTrace", {"false"}},
    {"LessOfTextsInOrder", "Push \"a\" \"b\"\nLess\nTrace", {"true"}},
    {"StringLessOfEqualTexts", "Push \"a\" \"a\"\nStringLess\nTrace", {"false"}},
    {"StringGreaterOfEqualTexts", "Push \"a\" \"a\"\nStringGreater\nTrace", {"false"}},
    {"StringLessOfEqualTextsVersion4", "Push \"a\" \"a\"\nStringLess\nTrace", {"0"}, 4},
    {"StringGreaterOfEqualTextsVersion4", "Push \"a\" \"a\"\nStringGreater\nTrace", {"0"}, 4},
};
INSTANTIATE_TEST_SUITE_P(Comparisons, ActionTraceTest, ::testing::ValuesIn(kCompareCases),
                         [](const auto& info) { return std::string(info.param.name); });

// StringExtract takes text, start and count, with positions counted from 1: start 2 and count 3 of
// "hello" give "ell". Start 0 reads from the beginning, a count beyond the end is cut to what is
// there, and a negative count takes the rest, so 3 and -1 give "llo". Traces are UTF-8, which is
// why code 233 is expected as two bytes. Length counts UTF-16 units: 128512 lies above 65535 and
// has length 2, yet CharCode reads the pair back as one code.
const TraceCase kTextCases[] = {
    {"StringLength", "Push \"hello\"\nStringLength\nTrace", {"5"}},
    {"StringLengthOfNumber", "Push 1234\nStringLength\nTrace", {"4"}},
    {"ExtractWholeFromIndexZero", "Push \"hello\" 0 99\nStringExtract\nTrace", {"hello"}},
    {"ExtractFromPastEndIsEmpty", "Push \"hello\" 10 2\nStringExtract\nTrace", {""}},
    {"ExtractMiddle", "Push \"hello\" 2 3\nStringExtract\nTrace", {"ell"}},
    {"ExtractNegativeCountTakesRest", "Push \"hello\" 3 -1\nStringExtract\nTrace", {"llo"}},
    {"ExtractBelowVersion6", "Push \"hello\" 2 3\nStringExtract\nTrace", {"ell"}, 5},
    {"Concat", "Push \"ab\" 12\nStringConcat\nTrace", {"ab12"}},
    {"CharCode", "Push \"A\"\nCharCode\nTrace", {"65"}},
    {"CharCodeOfEmptyIsZero", "Push \"\"\nCharCode\nTrace", {"0"}},
    {"CharFromCode", "Push 66\nCharFromCode\nTrace", {"B"}},
    {"CharFromCodeUtf8", "Push 233\nCharFromCode\nTrace", {"\xC3\xA9"}},
    {"CharFromCodeAstral", "Push 128512\nCharFromCode\nStringLength\nTrace", {"2"}},
    {"CharCodeAstral", "Push 128512\nCharFromCode\nCharCode\nTrace", {"128512"}},
    {"ToStringOfNumber", "Push 0.1\nToString\nTrace", {"0.1"}},
    {"ToStringOfUndefinedFrom7", "Push undefined\nToString\nTrace", {"undefined"}, 7},
    {"ToStringOfUndefinedBelow7", "Push undefined\nToString\nTrace", {""}, 6},
    {"ToStringOfBoolean", "Push true\nToString\nTrace", {"true"}},
    {"TypeOfEach", "Push 1\nTypeOf\nTrace\nPush \"a\"\nTypeOf\nTrace\nPush true\nTypeOf\nTrace\nPush null\nTypeOf\nTrace\n"
                   "Push undefined\nTypeOf\nTrace\nPush 0\nMakeObject\nTypeOf\nTrace",
     {"number", "string", "boolean", "null", "undefined", "object"}},
};
INSTANTIATE_TEST_SUITE_P(Text, ActionTraceTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// MakeObject pops a count and then value and name pairs, so "k" 5 1 builds one member. MakeArray
// fills from the top down: 30 20 10 3 puts 10 at index 0 and 30 at index 2. SetMember and
// DeleteMember use up the object they work on, so the scripts first keep it in register 1 to read
// the member afterwards. The clip row reads _x back through GetClipProperty, since GetMember would
// not tell the clip's property from an ordinary member. EnumerateValue leaves undefined beneath
// the names, which marks the end for a script that pops them.
const TraceCase kObjectCases[] = {
    {"MakeObjectAndGetMember", "Push \"k\" 5 1\nMakeObject\nPush \"k\"\nGetMember\nTrace", {"5"}},
    {"SetMemberThenGet",
     "Push 0\nMakeObject\nStoreRegister r1\nPush \"k\" 9\nSetMember\nPush r1 \"k\"\nGetMember\nTrace", {"9"}},
    {"SetMemberOfEmptyNameDoesNothing",
     "Push 0\nMakeObject\nStoreRegister r1\nPush \"\" 9\nSetMember\nPush r1 \"\"\nGetMember\nTrace", {"undefined"}},
    {"GetMemberOfNothing", "Push undefined \"k\"\nGetMember\nTrace", {"undefined"}},
    {"MakeArrayOrder", "Push 30 20 10 3\nMakeArray\nStoreRegister r1\nPush \"0\"\nGetMember\nTrace\nPush r1 \"2\"\n"
                       "GetMember\nTrace",
     {"10", "30"}},
    {"MakeArrayNegativeCount", "Push -1\nMakeArray\nTrace", {"undefined"}},
    {"DeleteMember", "Push \"k\" 5 1\nMakeObject\nStoreRegister r1\nPush \"k\"\nDeleteMember\nTrace\nPush r1 \"k\"\n"
                     "GetMember\nTrace",
     {"true", "undefined"}},
    {"VariablesRoundTrip", "Push \"v\" 4\nSetVariable\nPush \"v\"\nGetVariable\nTrace", {"4"}},
    {"DeleteVariable", "Push \"v\" 4\nSetVariable\nPush \"v\"\nDeleteVariable\nTrace\nPush \"v\"\nGetVariable\nTrace",
     {"true", "undefined"}},
    {"DeleteMemberOfNothingFrom7", "Push undefined \"k\"\nDeleteMember\nTrace", {"false"}},
    {"SetMemberOfClipPropertyWritesTheProperty",
     "Push \"_root\"\nGetVariable\nPush \"_x\" 40\nSetMember\nPush \"\" 0\nGetClipProperty\nTrace", {"40"}},
    {"EnumerateEndsWithUndefined",
     "Push \"a\" 1 1\nMakeObject\nEnumerateValue\nTrace\nTrace", {"a", "undefined"}},
};
INSTANTIATE_TEST_SUITE_P(Objects, ActionTraceTest, ::testing::ValuesIn(kObjectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An IfTrue that is not taken runs on into the label's code, hence both "a" and "b". In
// LoopBackwards register 1 counts up until 5 < 5 fails, and the Pop after each store keeps the
// stack from growing by a value per round. WaitForFrame counts actions, not bytes: with a count of
// 1 it passes over the Push alone, so the following Trace finds an empty stack and prints
// undefined.
const TraceCase kFlowCases[] = {
    {"JumpForward", "Jump skip\nPush \"a\"\nTrace\nskip: Push \"b\"\nTrace", {"b"}},
    {"IfTrueTakesBranch", "Push 1\nIfTrue skip\nPush \"a\"\nTrace\nskip: Push \"b\"\nTrace", {"b"}},
    {"IfTrueFallsThrough", "Push 0\nIfTrue skip\nPush \"a\"\nTrace\nskip: Push \"b\"\nTrace", {"a", "b"}},
    {"LoopBackwards",
     "Push 0\nStoreRegister r1\nPop\nloop: Push r1\nIncrement\nStoreRegister r1\nPop\nPush r1 5\nLess\nIfTrue loop\n"
     "Push r1\nTrace",
     {"5"}},
    {"EndCodeStopsBeforeTagEnd", "Push \"a\"\nTrace\nEnd\nPush \"b\"\nTrace", {"a"}},
    // An action's length decides where the next one starts, whatever its handler read.
    {"LongerOperandIsSkipped", "Action 0x87 length 4 01 AA BB CC\nPush \"after\"\nTrace", {"after"}},
    // A complete file counts as all frames loaded; a frame beyond them skips actions.
    {"WaitForFrameSkipsWhileNotLoaded", "WaitForFrame 20000 1\nPush \"skipped\"\nTrace\nPush \"ran\"\nTrace",
     {"undefined", "ran"}},
    {"WaitForLoadedFrameSkipsNothing", "WaitForFrame 0 1\nPush \"kept\"\nTrace", {"kept"}},
    {"UnknownCodesDoNothing", "Action 0x7F\nAction 0xA5 01 02\nAction 0x02\nPush \"ok\"\nTrace", {"ok"}},
};
INSTANTIATE_TEST_SUITE_P(ControlFlow, ActionTraceTest, ::testing::ValuesIn(kFlowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterpreterTest, GetTimerCountsFromThePlayersStart) {
    // The clock is moved by hand before the script starts, so the test can expect exactly 250
    // without waiting or allowing for a slow machine.
    clock.Advance(250);
    EXPECT_EQ(Run("GetTimer\nTrace"), (std::vector<std::string>{"250"}));
}

}  // namespace
