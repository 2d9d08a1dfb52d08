/*
 * Feeds short assembled bodies to the interpreter and compares the error number and the text of
 * what comes back with expected values. A test lists its bodies in a table; Body wraps the code in
 * a method record, and RunMethod assembles it into a file, loads that into a fresh domain,
 * verifies it unless told not to, runs it and turns the result or the thrown value into text. The
 * runtime lives in the fixture, so the cases of one test share a heap and the core types but not
 * the class C that each load defines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "InterpreterTestFiles.h"
#include "vm/VmArray.h"

namespace qvx {
namespace {

using vmtest::InterpreterRuntime;
using vmtest::MethodUnderTest;
using vmtest::RunMethod;
using vmtest::RunResult;

// Sizes shared by the bodies here: locals 0 to 2, with the receiver in local 0, and room for four
// operands. A body that needs a fourth local or a deeper stack has to pass its own header.
const char* const kHeader = "stack=4 locals=3 scope=0 maxscope=1";

// Handlers, extra methods and traits stay empty and verification stays on. The empty default
// signature declares no parameters, so a body that reads an argument must pass one, as the table
// switch test does.
MethodUnderTest Body(const std::string& code, const std::string& signature = "", const std::string& header = kHeader) {
    MethodUnderTest body;
    body.signature = signature;
    body.header = header;
    body.code = code;
    return body;
}

// Comparing text hides the type: the string "4" and the number 4 look the same. Where the type is
// the point, the body ends in typeof.
struct ValueCase {
    const char* name;
    const char* code;
    const char* text;  // ToString of the result
};

class InterpreterValues : public ::testing::Test {
protected:
    // Uses EXPECT rather than ASSERT, so one wrong case doesn't hide those after it. When a body
    // throws, r.text holds the thrown value's text and is printed beside the unexpected error
    // number.
    void Check(const ValueCase* cases, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(cases[i].name);
            RunResult r = RunMethod(rt, Body(cases[i].code));
            EXPECT_EQ(r.error, 0) << r.text;
            EXPECT_EQ(r.text, cases[i].text);
        }
    }
    InterpreterRuntime rt;
};

// Short pushes reduce their operand before extending the sign: 98303 is 0x17FFF, whose low 16 bits
// 0x7FFF give 32767, while 65535 is 0xFFFF and gives -1. A byte of 200 becomes 200 - 256 = -56.
TEST_F(InterpreterValues, ConstantsAndStackInstructions) {
    // In SwapDropDup the stack goes 1 2, then 2 1 after the swap, 2 after the drop and 2 2 after
    // the dup, so the sum is 4. Without the swap the drop would leave 1 and the sum would be 2.
    const ValueCase cases[] = {
        {"ShortPushOfAllOnesIsMinusOne", "push.i16 65535\nret", "-1"},
        {"ShortPushKeepsTheLow16Bits", "push.i16 98303\nret", "32767"},
        {"BytePushIsSigned", "push.i8 200\nret", "-56"},
        {"PooledConstants", "push.int +42\npush.double 2.5\nadd\nret", "44.5"},
        {"UnsignedConstant", "push.uint +4000000000\nret", "4000000000"},
        {"SwapDropDup", "push.i8 1\npush.i8 2\nswap\ndrop\ndup\nadd\nret", "4"},
        {"NaN", "push.nan\nret", "NaN"},
        {"Null", "push.null\nret", "null"},
        {"Undefined", "push.undef\nret", "undefined"},
        {"TrueAndFalse", "push.true\npush.false\nadd.i\nret", "1"},
        {"String", "push.str \"hi\"\nret", "hi"},
        {"NamespacePushesItsUri", "push.ns ns:\"urn:a\"\nret", "urn:a"},
        {"LocalsStartUndefined", "get2\nret", "undefined"},
        {"LocalSetAndGet", "push.i8 9\nput2\nget2\nlocal.set 1\nlocal.get 1\nret", "9"},
        {"LocalClear", "push.i8 3\nput1\nlocal.clear 1\nget1\nret", "undefined"},
        {"NoOperationsAndDebugMarkers",
         "push.i8 5\nnop\nbrk\nas.any\nstamp\ndebug.line 7\ndebug.file 1\ndebug.brk 2\ndebug 1 2 3 4\nret", "5"},
    };
    Check(cases, std::size(cases));
}

// The .i forms convert to 32-bit integers first and wrap; the plain forms work on numbers. So
// 65536 times itself is 2^32, which mul.i cuts to 0 and mul keeps. Likewise 0.5 decremented is
// -0.5 as a number, but -1 as an integer, since 0.5 first truncates to 0.
TEST_F(InterpreterValues, ArithmeticWrapsAndConvertsAsDeclared) {
    // Minus zero prints like zero, so NegateGivesMinusZero divides 1 by it and looks for
    // -Infinity. A shift count of 33 keeps its low five bits, 33 & 31 = 1, hence 2. A logical
    // shift by 0 still changes the result, because it reads the bits of -1 as unsigned.
    const ValueCase cases[] = {
        {"AddLeavesTheIntegerWord", "push.int +268435455\npush.i8 1\nadd\nret", "268435456"},
        {"AddOfStringsConcatenates", "push.str \"2\"\npush.i8 3\nadd\nret", "23"},
        {"SubtractConvertsStrings", "push.str \"2\"\npush.i8 3\nsub\nret", "-1"},
        {"IntegerAddWraps", "push.int +2147483647\npush.i8 1\nadd.i\nret", "-2147483648"},
        {"IntegerSubtractWraps", "push.int -2147483648\npush.i8 1\nsub.i\nret", "2147483647"},
        {"IntegerMultiplyWraps", "push.int +65536\ndup\nmul.i\nret", "0"},
        {"NumberMultiplyDoesNot", "push.int +65536\ndup\nmul\nret", "4294967296"},
        {"DivideByZero", "push.i8 1\npush.i8 0\ndiv\nret", "Infinity"},
        {"RemainderKeepsTheDividendSign", "push.i8 -5\npush.i8 3\nmod\nret", "-2"},
        {"RemainderOfFractions", "push.double 5.5\npush.i8 2\nmod\nret", "1.5"},
        {"NegateGivesMinusZero", "push.i8 1\npush.i8 0\nneg\ndiv\nret", "-Infinity"},
        {"IntegerNegateWraps", "push.int -2147483648\nneg.i\nret", "-2147483648"},
        {"IncrementAsNumber", "push.double 2.5\ninc\nret", "3.5"},
        {"DecrementAsNumber", "push.double 2.5\ndec\nret", "1.5"},
        {"IncrementAsInteger", "push.double 2.5\ninc.i\nret", "3"},
        {"DecrementAsIntegerWraps", "push.int -2147483648\ndec.i\nret", "2147483647"},
        {"LocalIncrementAsInteger", "push.int +2147483647\nput1\nlocal.inc.i 1\nget1\nret", "-2147483648"},
        {"LocalDecrementAsInteger", "push.double 0.5\nput1\nlocal.dec.i 1\nget1\nret", "-1"},
        {"LocalIncrementAsNumber", "push.double 0.5\nput1\nlocal.inc 1\nget1\nret", "1.5"},
        {"LocalDecrementAsNumber", "push.double 0.5\nput1\nlocal.dec 1\nget1\nret", "-0.5"},
        {"ShiftCountIsMaskedTo5Bits", "push.i8 1\npush.i8 33\nshl\nret", "2"},
        {"ShiftIntoTheSignBit", "push.i8 1\npush.i8 31\nshl\nret", "-2147483648"},
        {"ArithmeticShiftKeepsTheSign", "push.i8 -8\npush.i8 1\nsar\nret", "-4"},
        {"LogicalShiftIsUnsigned", "push.i8 -1\npush.i8 0\nshr\nret", "4294967295"},
        {"BitwiseNot", "push.i8 5\nbnot\nret", "-6"},
        {"BitwiseAnd", "push.i8 12\npush.i8 10\nband\nret", "8"},
        {"BitwiseOr", "push.i8 12\npush.i8 10\nbor\nret", "14"},
        {"BitwiseXor", "push.i8 12\npush.i8 10\nbxor\nret", "6"},
        {"BitwiseOfLargeNumbers", "push.double +4294967295\npush.i8 1\nbor\nret", "-1"},
        {"LogicalNot", "push.str \"\"\nnot\nret", "true"},
        {"LooseEquality", "push.str \"1\"\npush.i8 1\neq\nret", "true"},
        {"StrictEquality", "push.str \"1\"\npush.i8 1\nsame\nret", "false"},
        {"NullLooselyEqualsUndefined", "push.null\npush.undef\neq\nret", "true"},
        {"NullIsNotStrictlyUndefined", "push.null\npush.undef\nsame\nret", "false"},
        {"StringsCompareByUnits", "push.str \"b\"\npush.str \"ab\"\ngt\nret", "true"},
    };
    Check(cases, std::size(cases));
}

// The to. and as. forms part ways on null: to.str makes the text "null", whose typeof is "string",
// while as.str leaves null, whose typeof is "object". Undefined also becomes null under as.str and
// as.obj.
TEST_F(InterpreterValues, Conversions) {
    // CoercionForms chains three conversions: 2.5 becomes 2, -1 becomes 4294967295, and their sum
    // 4294967297 plus the 1 read from text gives 4294967298, past the 32-bit range. The escape
    // pair differs on the quote, which stays as it is in element text but turns into an entity in
    // an attribute.
    const ValueCase cases[] = {
        {"ToIntTruncates", "push.double -3.7\nto.int\nret", "-3"},
        {"ToUintWraps", "push.i8 -1\nto.uint\nret", "4294967295"},
        {"ToNumberOfText", "push.str \"12\"\nto.num\npush.i8 1\nadd\nret", "13"},
        {"ToBoolean", "push.i8 0\nto.bool\nret", "false"},
        {"CoercionForms", "push.double 2.5\nas.int\npush.i8 -1\nas.uint\nadd\npush.str \"1\"\nas.num\nadd\nret",
         "4294967298"},
        {"ToStringOfNullIsText", "push.null\nto.str\ntypeof\nret", "string"},
        {"StringCoercionKeepsNull", "push.null\nas.str\ntypeof\nret", "object"},
        {"StringCoercionOfUndefined", "push.undef\nas.str\ntypeof\nret", "object"},
        {"StringCoercionOfANumber", "push.double 0.5\nas.str\nret", "0.5"},
        {"UndefinedBecomesNull", "push.undef\nas.obj\ntypeof\nret", "object"},
        {"NullStaysForAnObject", "push.str \"s\"\nas.obj\nret", "s"},
        {"TypeofUndefined", "push.undef\ntypeof\nret", "undefined"},
        {"TypeofNumber", "push.double 1.5\ntypeof\nret", "number"},
        {"TypeofBoolean", "push.true\ntypeof\nret", "boolean"},
        {"ElementEscape", "push.str \"a<b>&c\\\"\"\nesc.elem\nret", "a&lt;b&gt;&amp;c\""},
        {"AttributeEscape", "push.str \"<\\\"&\\x09\\n\"\nesc.attr\nret", "&lt;&quot;&amp;&#x9;&#xA;"},
        {"EscapeConvertsToTextFirst", "push.i8 12\nesc.elem\nret", "12"},
        {"ObjectCheckKeepsAValue", "push.i8 4\nto.obj\nret", "4"},
    };
    Check(cases, std::size(cases));
}

TEST_F(InterpreterValues, ErrorsOfConversionsAndThrows) {
    struct Case {
        const char* name;
        const char* code;
        int error;
    };
    // Null and undefined fail the same check with different error numbers. The -1 is no number of
    // the runtime: RunMethod reports it when the thrown value carries no error number.
    const Case cases[] = {
        {"ObjectCheckOfNull", "push.null\nto.obj\nret", kErrNullAccess},
        {"ObjectCheckOfUndefined", "push.undef\nto.obj\nret", kErrUndefinedAccess},
        {"FilterOperandThatIsNotXml", "push.i8 1\nxml.filter\nret", kErrXmlFilterOperand},
        {"ThrowOfANonErrorValue", "push.str \"boom\"\nthrow", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunMethod(rt, Body(c.code)).error, c.error);
    }
    // The loop looks at error numbers alone, so the body runs once more to show that the thrown
    // string itself arrives, not an error object wrapped around it.
    RunResult thrown = RunMethod(rt, Body("push.str \"boom\"\nthrow"));
    EXPECT_EQ(thrown.text, "boom");
}

// The verifier refuses every dispatch-number call; one that reaches the loop anyway
// (a body run unverified) fails rather than calling through an unchecked number.
TEST_F(InterpreterValues, ADispatchCallInUnverifiedCodeFails) {
    MethodUnderTest body = Body("get0\ncall.dispatch 1 0\nret");
    // RunMethod then goes straight to Interpreter::Run, so the error has to come from the loop;
    // with verification on, the body would be refused before it ran.
    body.verify = false;
    EXPECT_EQ(RunMethod(rt, body).error, kErrInvalidOpcode);
}

// Each comparison instruction against C++'s own operators, NaN included.
TEST_F(InterpreterValues, ComparisonsAndTheirBranches) {
    struct Op {
        const char* name;
        bool (*holds)(double, double);
        bool negated;  // the branch is taken when the comparison fails
        const char* value;  // the comparison instruction that pushes a Boolean
    };
    // The negated branches are not the opposite comparisons. With NaN and 1, a < b is false, so
    // br.nlt is taken, yet br.ge is not, because a >= b is false as well. Replacing one by the
    // other would break the NaN rows.
    const Op ops[] = {
        {"br.lt", [](double a, double b) { return a < b; }, false, "lt"},
        {"br.le", [](double a, double b) { return a <= b; }, false, "le"},
        {"br.gt", [](double a, double b) { return a > b; }, false, "gt"},
        {"br.ge", [](double a, double b) { return a >= b; }, false, "ge"},
        {"br.nlt", [](double a, double b) { return a < b; }, true, nullptr},
        {"br.nle", [](double a, double b) { return a <= b; }, true, nullptr},
        {"br.ngt", [](double a, double b) { return a > b; }, true, nullptr},
        {"br.nge", [](double a, double b) { return a >= b; }, true, nullptr},
    };
    struct Operand {
        const char* code;
        double value;
    };
    // Two integers, a fraction and NaN, paired in both orders and with themselves, so that
    // integer, mixed and NaN comparisons are each reached: 16 pairs for every instruction.
    const Operand operands[] = {{"push.i8 1", 1}, {"push.i8 2", 2}, {"push.double 2.5", 2.5}, {"push.nan", NAN}};
    for (const Op& op : ops) {
        for (const Operand& a : operands) {
            for (const Operand& b : operands) {
                SCOPED_TRACE(std::string(op.name) + " " + a.code + ", " + b.code);
                bool holds = op.holds(a.value, b.value);
                // a is pushed first and is therefore the left operand; swapping the two pushes
                // would turn lt into gt.
                std::string prefix = std::string(a.code) + "\n" + b.code + "\n";
                RunResult branch =
                    RunMethod(rt, Body(prefix + op.name + " yes\npush.false\nret\nyes:\npush.true\nret"));
                // Reads as (holds != negated) ? "true" : "false": a plain branch is taken when the
                // comparison holds, a negated one when it doesn't.
                EXPECT_EQ(branch.text, holds != op.negated ? "true" : "false");
                if (op.value) {
                    EXPECT_EQ(RunMethod(rt, Body(prefix + op.value + "\nret")).text, holds ? "true" : "false");
                }
            }
        }
    }
}

// Taking the branch pushes true and falling through pushes false, so the text tells which path
// ran. In the two offset-zero cases the label directly follows the branch, and the 1 below the
// condition must survive. The loop counts local 1 up from 0 and leaves when 10 < 10 fails,
// returning 10.
TEST_F(InterpreterValues, EqualityAndTruthBranches) {
    const ValueCase cases[] = {
        {"LooseEqualTaken", "push.str \"1\"\npush.i8 1\nbr.eq yes\npush.false\nret\nyes:\npush.true\nret", "true"},
        {"LooseNotEqualNotTaken", "push.str \"1\"\npush.i8 1\nbr.ne yes\npush.false\nret\nyes:\npush.true\nret",
         "false"},
        {"StrictEqualNotTaken", "push.str \"1\"\npush.i8 1\nbr.same yes\npush.false\nret\nyes:\npush.true\nret",
         "false"},
        {"StrictNotEqualTaken", "push.str \"1\"\npush.i8 1\nbr.notsame yes\npush.false\nret\nyes:\npush.true\nret",
         "true"},
        {"TrueBranchOnText", "push.str \"x\"\nbr.true yes\npush.false\nret\nyes:\npush.true\nret", "true"},
        {"FalseBranchOnZero", "push.i8 0\nbr.false yes\npush.false\nret\nyes:\npush.true\nret", "true"},
        {"FalseBranchOnNaNIsTaken", "push.nan\nbr.false yes\npush.false\nret\nyes:\npush.true\nret", "true"},
        {"BranchOfOffsetZeroContinues", "push.i8 1\nbr next\nnext:\nret", "1"},
        {"ConditionalOffsetZero", "push.i8 1\npush.true\nbr.true next\nnext:\nret", "1"},
        {"BackwardBranchLoops",
         "push.i8 0\nput1\nloop:\nmark\nlocal.inc.i 1\nget1\npush.i8 10\nbr.lt loop\nget1\nret", "10"},
    };
    Check(cases, std::size(cases));
}

TEST_F(InterpreterValues, TableSwitchTakesTheCaseOrTheDefault) {
    // The first label after br.table is the default; the rest are the cases from index 0 up.
    const std::string code =
        "get1\nbr.table other zero one two\nzero:\npush.str \"zero\"\nret\none:\npush.str \"one\"\nret\n"
        "two:\npush.str \"two\"\nret\nother:\npush.str \"other\"\nret";
    struct Case {
        int index;
        const char* text;
    };
    // Besides the three cases, the index just past the end, a negative one and a very large one
    // must all reach the default, not read outside the table.
    const Case cases[] = {{0, "zero"}, {1, "one"}, {2, "two"}, {3, "other"}, {-1, "other"}, {1000000, "other"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The argument vector starts with the receiver, so the index is argument 1 and lands in
        // local 1, where get1 finds it. The 2 in params=2 is a name index, that of int, not a
        // count.
        RunResult r = RunMethod(rt, Body(code, "params=2"), {kVmUndefined, MakeIntegerWord(c.index)});
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.text, c.text);
    }
}

}  // namespace
}  // namespace qvx
