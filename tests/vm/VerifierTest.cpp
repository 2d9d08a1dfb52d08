/*
 * Runs the bytecode verifier over small assembled files and checks the error number it raises, 0
 * standing for none. MethodFile wraps a body in a fixed file, the assembler and Load turn that
 * text into methods in a fresh runtime, and Verify runs the verifier on one method and reduces
 * whatever was thrown to an Outcome. Two tables drive most of the cases: kCases verifies right
 * after loading, while kRecordCases first attaches a scope record to the class type, which has to
 * happen between loading and verifying. The single tests at the end cover a method of no type, a
 * base class from another file, and failures that must repeat.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "VmTestFiles.h"
#include "vm/ScopeRecord.h"
#include "vm/Verifier.h"

namespace qvx {
namespace {

using vmtest::CoreRuntime;
using vmtest::Load;

// One class C (a slot x of type int, a method m() returning int) whose instance
// initializer, method 0, holds the body under test; method 3 is a function of no type.
std::string MethodFile(const std::string& flags, const std::string& header, const std::string& code,
                       const std::string& handlers, bool baseless, const std::string& className = "C",
                       const std::string& baseName = "Object", int bodyMethod = 0) {
    // Operands in the test bodies are indices into these tables, which count from 1, so "push.str
    // 2" pushes the class name and "slot.get 1" reads x. Methods count from 0: 0 is the instance
    // initializer, 1 the class initializer, 2 the script initializer, 3 the free function and 4
    // the method m. Names 6 and 7 have parts that come from the stack at run time, which is why
    // bodies using them push extra values. The flags always go on method 0, whichever method gets
    // the body, and method 3 already has a body of its own at the end of the text.
    return R"(
version 16 46
ints
  int 7
end
uints
  uint 9
end
doubles
  double 1.5
end
strings
  string ""          ; 1
  string ")" + className + R"("         ; 2
  string "x"         ; 3
  string ")" + baseName + R"("    ; 4
  string "int"       ; 5
  string "m)" + className + R"("        ; 6
end
namespaces
  package 1
end
nssets
  set 1
end
names
  qname 1 2          ; 1 C
  qname 1 3          ; 2 x
  qname 1 4          ; 3 Object
  qname 1 5          ; 4 int
  qname.attr 1 3     ; 5 @x
  rtqname.late       ; 6
  multiname.late 1   ; 7
  qname 1 6          ; 8 m
end
methods
  method )" + flags + R"(
  method
  method
  method
  method ret=4
end
metadata
end
instances
  instance name=1 )" + (baseless ? "" : "base=3 ") + R"(init=0
    trait slot name=2 id=1 type=4
    trait method name=8 disp=0 method=4
  end
end
classes
  class init=1
  end
end
scripts
  script init=2
    trait class name=1 id=1 class=0
  end
end
bodies
  body method=)" + std::to_string(bodyMethod) + " " + header + R"(
    code
)" + code + R"(
    end
)" + handlers + R"(
  end
  body method=3 stack=0 locals=1 scope=0 maxscope=0
    code
      ret.void
    end
  end
end
)";
}

// The defaults are the result of a method that verifies: nothing was thrown, so the number stays 0
// and the message empty.
struct Outcome {
    int number = 0;
    // Also empty when the thrown value is not an error object or has no message, so a case that
    // expects a text fails on the comparison instead of crashing.
    std::string message;
};

// Runs the verifier inside a catch and reads number, class and message from the caught record. The
// class is checked here for each failure, so a case whose number is right but whose error belongs
// to another class still fails.
Outcome Verify(CoreRuntime& rt, MethodDescriptor* method) {
    ExceptionRecord* caught = vmtest::CatchRecord(rt.host, [&] { Verifier::Verify(&rt.host, method); });
    Outcome outcome;
    if (!caught) return outcome;
    outcome.number = rt.host.ErrorNumberOf(caught->value);
    EXPECT_EQ(rt.host.ErrorClassOf(caught->value), static_cast<int>(ErrorClass::Verification));
    // A thrown value need not be an object, so the tag is tested before the pointer is taken out
    // of it; the dynamic cast then gives null for an object that is not an error.
    auto* error = IsObjectValue(caught->value) ? dynamic_cast<VmErrorObject*>(PointerOf<VmObject>(caught->value))
                                               : nullptr;
    // The text comes back in a buffer that the caller owns and must free, so it is copied into the
    // string first. A null at any stage, for the error, its message or the text, skips the block.
    if (char* text = error && error->message ? error->message->ToUtf8() : nullptr) {
        outcome.message = text;
        std::free(text);
    }
    return outcome;
}

// One row of the table below. Rows are written by position, so a new field belongs at the end with
// a default; otherwise the values of existing rows shift into the wrong members.
struct VerifyCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // The limits the verifier holds the body to. Scope is the depth the method starts at and
    // maxscope the highest depth allowed, so the difference is the room for pushes: scope=1
    // maxscope=3 takes two entries, while scope=1 maxscope=2 fails on the second with 1017.
    const char* header;
    const char* code;
    int number;           // 0: the method verifies
    const char* message;  // the whole message, when given
    // Assembler lines placed after the code block, inside the body. They may name labels of the
    // code or give plain offsets.
    const char* handlers = "";
    // Text appended to the line of method 0, such as "flags=0x02" for a body that creates an
    // activation.
    const char* flags = "";
    // Leaves out the base of C, so that a super access has no class to go to.
    bool baseless = false;
    int method = 0;  // the method the body belongs to
};

// Room for two operands, two locals and one scope entry. Local 0 holds the receiver, typed as C,
// and local 1 starts out as any type; local 2 is the first index that fails, hence the message
// "Error #1025: 2".
const char* const kSmall = "stack=2 locals=2 scope=0 maxscope=1";

// Local 1 holds a String when the protected range starts and an Array inside it, with a
// throwing instruction after each; clearing it first keeps the handler from merging it.
#define KILL_RANGE(first) \
    "push.str 2\nput1\nstart:\n" first "\narray.new 0\nput1\npush.null\nto.str\ndrop\nend:\nbr done\n" \
    "catch:\ndrop\nret.void\ndone:\nret.void"
// Inside the range local 1 is cleared before the Array is stored, so String and Array do not both
// reach the handler and the method verifies.
const char* const kKilledInRange = KILL_RANGE("local.clear 1");
// The same body with a nop where the clear was: the handler can now be entered with a String or
// with an Array in local 1, and the two do not merge, which gives 1068.
const char* const kNotKilledInRange = KILL_RANGE("nop");
#undef KILL_RANGE
// The handler drops the thrown value, builds the scope object of handler 0 and reads the given
// slot from it. Both paths arrive at "done" with an empty stack, so the depths agree there and the
// slot number alone decides the outcome. The argument must be a string literal, since it is joined
// to its neighbours.
#define CATCH_SCOPE_SLOT(slot) \
    "start:\npush.null\nto.str\ndrop\nend:\nbr done\ncatch:\ndrop\ncatch.new 0\nslot.get " slot "\ndrop\n" \
    "done:\nret.void"
// The argument is an index into the names table: "2" names the variable x, and "0" means the
// handler has no variable.
#define CATCH_HANDLER(var) "    handler from=start to=end target=catch type=0 var=" var "\n"
// Goes with both KILL_RANGE bodies, whose labels it uses; it is the handler line without a
// variable.
const char* const kKilledHandler = "    handler from=start to=end target=catch type=0 var=0\n";

// A few rows worked through. In StackDepthsDiffer the branch reaches "join" with depth 0 and the
// fall-through, after push.null, with depth 1, hence "1, 0". SlotPastTheType asks for slot 2 of a
// type with one slot, hence "2, 1, C". InvalidOpcodeGivesItsOffset finds opcode 10 at offset 2,
// behind two nops. FrameAboveASignedWord adds up to 1073741823 + 1073741823 + 2 = 2147483648, one
// more than a signed 32-bit word holds. CallUnderflowCountsItsArguments pushes two values, fewer
// than a call with one argument takes.
const VerifyCase kCases[] = {
    // Methods that verify.
    {"Return", kSmall, "ret.void", 0, nullptr},
    {"LoopOverAnIntLocal", kSmall, "push.i8 0\nput1\nloop:\nmark\nlocal.inc.i 1\nget1\npush.i8 10\nbr.lt loop\nret.void",
     0, nullptr},
    {"TableSwitch", kSmall, "push.i8 1\nbr.table d a b\na:\nret.void\nb:\nret.void\nd:\nret.void", 0, nullptr},
    {"UnreachableBytesAreOnlyMeasured", "stack=0 locals=1 scope=0 maxscope=0", "ret.void\ndrop\ndrop\nret.void", 0,
     nullptr},
    {"SlotOfTheReceiver", kSmall, "get0\nslot.get 1\ndrop\nret.void", 0, nullptr},
    {"HandlerSeesTheThrownValue", kSmall,
     "start:\npush.null\nto.str\ndrop\nend:\nbr done\ncatch:\ndrop\ndone:\nret.void", 0, nullptr,
     "    handler from=start to=end target=catch type=0 var=0\n"},
    {"WithFlagTheXmlNamespaceMaySet", kSmall, "push.null\nxmlns.late\nret.void", 0, nullptr, "", "flags=0x40"},
    {"WithFlagTheActivationExists", kSmall, "activation.new\ndrop\nret.void", 0, nullptr, "", "flags=0x02"},
    {"SixteenBitPushTakesAnyOperand", kSmall, "push.i16 4294967295\ndrop\nret.void", 0, nullptr},
    {"NullMeetsAClassAsTheClass", kSmall, "get0\nput1\npush.true\nbr.true join\npush.null\nput1\njoin:\nget1\nslot.get 1\ndrop\nret.void",
     0, nullptr},

    {"DirectCallWithItsArguments", kSmall, "get0\ncall.direct 0 0\ndrop\nret.void", 0, nullptr},
    {"FunctionOfAMethodWithoutType", kSmall, "func.new 3\ndrop\nret.void", 0, nullptr},
    {"ClassOutsideAnyScope", kSmall, "push.null\nclass.new 0\ndrop\nret.void", 0, nullptr},
    {"ClearedLocalSkipsTheHandlerMerge", kSmall, kKilledInRange, 0, nullptr, kKilledHandler},

    {"BoundMethodGivesItsReturnType", kSmall, "get0\nget0\nprop.call 8 0\nenum.name\ndrop\nret.void", 0,
     nullptr},
    {"BaseInitializerWithItsArguments", kSmall, "get0\nsuper.init 0\nret.void", 0, nullptr},

    // Each failure by its number.
    {"InvalidOpcodeGivesItsOffset", kSmall, "nop\nnop\nop 0x0A\nret.void", 1011, "Error #1011: 0, 10, 2"},
    {"FarJumpInsideTheFile", kSmall, "jump.far 0 0\nret.void", 1011, nullptr},
    {"OperandPastTheEnd", kSmall, "nop\nbytes 24", 1012, nullptr},
    {"CaseTablePastTheEnd", kSmall, "push.i8 0\nbytes 1B000000 05", 1012, nullptr},
    {"LookupWithoutScope", kSmall, "find.strict 1\ndrop\nret.void", 1013, nullptr},
    {"CoercionToANameWithoutClass", kSmall, "push.null\nas.type 2\ndrop\nret.void", 1014, nullptr},
    {"XmlNamespaceWithoutFlag", kSmall, "push.null\nxmlns.late\nret.void", 1015, nullptr},
    {"XmlNamespaceStringWithoutFlag", kSmall, "xmlns.set 2\nret.void", 1015, nullptr},
    {"ScopeOverflow", "stack=1 locals=1 scope=0 maxscope=0", "get0\nscope.push\nret.void", 1017, nullptr},
    {"WithScopeOverflow", "stack=1 locals=1 scope=1 maxscope=2", "get0\nscope.push\nget0\nscope.with\nret.void", 1017,
     nullptr},
    {"ScopeUnderflow", kSmall, "scope.pop\nret.void", 1018, nullptr},
    {"ScopeIndexPastTheDepth", kSmall, "get0\nscope.push\nscope.get 1\ndrop\nret.void", 1019, "Error #1019: 1"},
    {"NoGlobalScope", kSmall, "scope.global\ndrop\nret.void", 1019, nullptr},
    {"FallsOffTheEnd", kSmall, "nop", 1020, nullptr},
    {"ForwardBranchIntoAnInstruction", kSmall, "push.true\nbr.true 1\npush.i8 5\ndrop\nret.void", 1021, nullptr},
    {"BackwardBranchWithoutLabel", kSmall, "nop\npush.true\nbr.true -6\nret.void", 1021, nullptr},
    {"BranchPastTheEnd", kSmall, "push.true\nbr.true 10\nret.void", 1021, nullptr},
    {"StackOverflow", "stack=1 locals=1 scope=0 maxscope=0", "push.null\npush.null\nret.void", 1023, nullptr},
    {"HandlerNeedsRoomForTheThrownValue", "stack=0 locals=1 scope=0 maxscope=0", "start:\nnop\nend:\nret.void", 1023,
     nullptr, "    handler from=start to=end target=end type=0 var=0\n"},
    {"StackUnderflow", kSmall, "drop\nret.void", 1024, nullptr},
    {"CallUnderflowCountsItsArguments", kSmall, "push.null\npush.null\ncall 1\ndrop\nret.void", 1024, nullptr},
    {"RuntimeNamePartsArePopped", kSmall, "push.str 2\nprop.get 6\ndrop\nret.void", 1024, nullptr},
    {"LocalPastTheCount", kSmall, "local.get 2\ndrop\nret.void", 1025, "Error #1025: 2"},
    {"ShortLocalPastTheCount", "stack=1 locals=1 scope=0 maxscope=0", "get1\ndrop\nret.void", 1025, nullptr},
    {"ClearedLocalPastTheCount", kSmall, "local.clear 3\nret.void", 1025, nullptr},
    {"RestArrayNeedsItsLocal", "stack=1 locals=1 scope=0 maxscope=0", "ret.void", 1025, "Error #1025: 1", "",
     "flags=0x04"},
    {"SlotPastTheType", kSmall, "get0\nslot.get 2\ndrop\nret.void", 1026, "Error #1026: 2, 1, C"},
    {"SlotZero", kSmall, "get0\npush.i8 1\nslot.set 0\nret.void", 1026, nullptr},
    {"SlotOfAnyType", kSmall, "get1\nslot.get 1\ndrop\nret.void", 1026, nullptr},
    {"MethodPastTheCount", kSmall, "func.new 9\ndrop\nret.void", 1027, nullptr},
    {"StackDepthsDiffer", kSmall, "push.true\nbr.true join\npush.null\njoin:\nret.void", 1030, "Error #1030: 1, 0"},
    {"ScopeDepthsDiffer", kSmall, "get0\nscope.push\npush.true\nbr.true join\nscope.pop\njoin:\nret.void", 1031,
     nullptr},
    {"StringPastTheTable", kSmall, "push.str 9\ndrop\nret.void", 1032, nullptr},
    {"IntegerZero", kSmall, "push.int 0\ndrop\nret.void", 1032, nullptr},
    {"NameZero", kSmall, "get0\nprop.get 0\ndrop\nret.void", 1032, nullptr},
    {"SuperWithoutBase", kSmall, "get0\nsuper.get 2\ndrop\nret.void", 1035, nullptr, "", "", true},
    {"DispatchOnAKnownType", kSmall, "get0\ncall.dispatch 1 0\ndrop\nret.void", 1051, nullptr},
    {"HandlerEndsPastItsTarget", kSmall, "a:\nnop\nb:\nret.void", 1054, nullptr,
     "    handler from=0 to=b target=a type=0 var=0\n"},
    {"HandlerStartsPastItsEnd", kSmall, "a:\nnop\nb:\nret.void", 1054, nullptr,
     "    handler from=b to=a target=b type=0 var=0\n"},
    {"HandlerTargetPastTheCode", kSmall, "ret.void", 1054, nullptr, "    handler from=0 to=0 target=2 type=0 var=0\n"},
    {"BoundMethodCalledWithExtraArgumentGivesAny", "stack=3 locals=2 scope=0 maxscope=1",
     "get0\nget0\npush.null\nprop.call 8 1\nenum.name\ndrop\nret.void", 1058, nullptr},
    {"SwitchOnANonInteger", kSmall, "push.null\nbr.table d d\nd:\nret.void", 1058, nullptr},
    {"QualifiedRuntimeNameNotAString", "stack=3 locals=1 scope=0 maxscope=0",
     "get0\npush.null\npush.null\nprop.get 6\ndrop\nret.void", 1058, nullptr},
    {"ObjectLiteralNameNotAString", kSmall, "push.null\npush.null\nobject.new 1\ndrop\nret.void", 1058, nullptr},
    {"ClassPastTheCount", kSmall, "push.null\nclass.new 5\ndrop\nret.void", 1060, nullptr},
    {"StringAndArrayDoNotMeet", kSmall,
     "push.str 2\nput1\npush.true\nbr.true join\narray.new 0\nput1\njoin:\nret.void", 1068, nullptr},
    {"StringAndAnyDoNotMeet", kSmall, "push.true\nbr.true join\npush.str 2\nput1\njoin:\nret.void", 1068, nullptr},
    {"HandlerMergeOfStringAndArray", kSmall, kNotKilledInRange, 1068, nullptr, kKilledHandler},
    {"BackEdgeChangesTheLabelType", kSmall,
     "push.null\nput1\nloop:\nmark\nget0\nput1\npush.true\nbr.true loop\nret.void", 1068, nullptr},
    {"DirectCallWithExtraArgument", kSmall, "get0\npush.null\ncall.direct 0 1\ndrop\nret.void", 1063,
     "Error #1063: 0, 0, 1"},
    {"BaseInitializerWithExtraArgument", kSmall, "get0\npush.null\nsuper.init 1\nret.void", 1063, nullptr},
    {"DispatchNumberZero", kSmall, "get0\ncall.dispatch 0 0\ndrop\nret.void", 1072, nullptr},
    {"ValueLookupWithRuntimeName", kSmall, "get0\nscope.push\npush.null\nfind.value 7\ndrop\nret.void", 1078, nullptr},
    {"SuperWithAttributeName", kSmall, "get0\nsuper.get 5\ndrop\nret.void", 1078, nullptr},
    {"DefinitionLookupOfALateName", kSmall, "find.def 7\ndrop\nret.void", 1078, nullptr},
    {"ScopeBelowItsStart", "stack=1 locals=1 scope=2 maxscope=1", "ret.void", 1107, nullptr},
    {"FrameAboveASignedWord", "stack=1073741823 locals=1073741823 scope=0 maxscope=2", "ret.void", 1107, nullptr},
    {"OversizedOperand", kSmall, "bytes 2CFFFFFFFF0F\ndrop\nret.void", 1107, nullptr},
    {"DispatchOnAnyType", kSmall, "get1\ncall.dispatch 1 0\ndrop\nret.void", 1107, nullptr},
    {"FunctionOfAClassMethod", kSmall, "func.new 0\ndrop\nret.void", 1108, nullptr},
    {"ClassOutsideItsBaseScope", kSmall, "get0\nscope.push\npush.null\nclass.new 0\ndrop\nret.void", 1107, nullptr},
    {"DirectCallOfAFunctionWithoutType", kSmall, "get0\ncall.direct 3 0\ndrop\nret.void", 1109, nullptr},
    {"ActivationWithoutFlag", kSmall, "activation.new\ndrop\nret.void", 1113, nullptr},
    {"CatchScopeWithoutHandler", kSmall, "catch.new 0\ndrop\nret.void", 1113, nullptr},
    {"GlobalSlotWithoutScope", kSmall, "push.null\ngslot.set 1\nret.void", 1114, nullptr},
    {"EnumerationStepOnOneLocal", kSmall, "enum.step 1 1\ndrop\nret.void", 1124, nullptr},
    {"StackFilledToItsMaximum", kSmall, "push.null\npush.null\ndrop\ndrop\nret.void", 0, nullptr},
    {"ScopeFilledToItsMaximum", "stack=1 locals=1 scope=1 maxscope=3", "get0\nscope.push\nget0\nscope.with\nret.void",
     0, nullptr},
    {"ScopeUnderflowAboveTheInitialDepth", "stack=1 locals=1 scope=2 maxscope=3", "scope.pop\nret.void", 1018,
     nullptr},
    {"CaseIntoAnInstruction", kSmall, "push.i8 0\nbr.table d 1\nd:\npush.i8 5\ndrop\nret.void", 1021, nullptr},
    {"DirectCallPastTheMethods", kSmall, "get0\ncall.direct 9 0\ndrop\nret.void", 1027, "Error #1027: 9, 5"},
    {"WithFlagsDiffer", kSmall,
     "push.true\nbr.true other\nget0\nscope.push\nbr join\nother:\nget0\nscope.with\njoin:\nscope.pop\nret.void",
     1068, nullptr},
    // The handler's range holds its end offset: what the instruction there may throw
    // meets the handler's state.
    {"HandlerRangeHoldsItsEnd", "stack=2 locals=2 scope=0 maxscope=1",
     "array.new 0\nput1\nstart:\npush.str 2\nput1\npush.null\nend:\nto.str\ndrop\nbr done\ncatch:\ndrop\n"
     "ret.void\ndone:\nret.void",
     1068, nullptr, "    handler from=start to=end target=catch type=0 var=0\n"},
    {"HandlerTargetInsideAnInstruction", kSmall, "push.i8 5\ndrop\nret.void", 1021, nullptr,
     "    handler from=0 to=0 target=1 type=0 var=0\n"},
    {"MethodBeforeItsClassExists", kSmall, "ret.void", 1101, "Error #1101: 4", "", "", false, 4},

    // A catch scope with a variable holds that one slot, named after it; one without a
    // variable is a plain object.
    {"CatchScopeHoldsItsVariable", kSmall, CATCH_SCOPE_SLOT("1"), 0, nullptr, CATCH_HANDLER("2")},
    {"CatchScopeHasOneSlot", kSmall, CATCH_SCOPE_SLOT("2"), 1026, "Error #1026: 2, 1, x", CATCH_HANDLER("2")},
    {"CatchScopeWithoutVariableHasNoSlot", kSmall, CATCH_SCOPE_SLOT("1"), 1026, "Error #1026: 1, 0, Object",
     CATCH_HANDLER("0")},
};

// Carries one row as its parameter and holds no state. The runtime is created in the test body, so
// classes loaded for one row are not there for the next.
class VerifierCases : public testing::TestWithParam<VerifyCase> {};

// Builds the file for one row, loads it, verifies the chosen method and compares the number, and
// the message where the row gives one.
TEST_P(VerifierCases, GiveTheirNumber) {
    const VerifyCase& c = GetParam();
    CoreRuntime rt;
    std::string text = MethodFile(c.flags, c.header, c.code, c.handlers, c.baseless, "C", "Object", c.method);
    vmtest::Loaded loaded = Load(rt.host, VmAssembler::AssembleOrDie(text), rt.domain);
    // Stops here if the loader refuses the file: the numbers in the table are meant to come from
    // the verifier, and the pool is used right below.
    ASSERT_EQ(loaded.error, 0);
    // The same index picked the method that received the body, so the code being verified is the
    // row's.
    Outcome outcome = Verify(rt, loaded.pool->methods[c.method]);
    // The message is printed on a mismatch, since the number alone does not say which operand or
    // type was at fault.
    EXPECT_EQ(outcome.number, c.number) << outcome.message;
    // Rows that share a number usually give the message once and leave it null elsewhere; null
    // means the text is not compared.
    if (c.message) {
        EXPECT_EQ(outcome.message, c.message);
    }
}

#undef CATCH_SCOPE_SLOT
#undef CATCH_HANDLER

// Names each test after its row, so a single row can be selected with a filter ending in its name,
// such as GiveTheirNumber/StackOverflow.
INSTANTIATE_TEST_SUITE_P(Verifier, VerifierCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<VerifyCase>& info) { return std::string(info.param.name); });

// Bodies of C's initializer once C's type has a record of the scopes it closes over: outer
// scopes (C for 'C', the dynamic Array type for 'A', outermost first), then, as a script's
// record has, the entry its initializer pushes first.
struct RecordCase {
    const char* name;
    // One letter for each outer scope. In "CA" C is scope 0, the global scope, and Array is the
    // innermost one, which a lookup meets first.
    const char* outer;
    bool pushesArray;  // the initializer's first push is recorded as Array
    const char* code;
    int number;
    const char* message = nullptr;
    const char* flags = "";
};

// The slot read is what shows whether the lookup was resolved. If it was proved to give C, slot 1
// exists and the body verifies; if not, the result counts as a plain Object with no slots, and the
// read fails with "Error #1026: 1, 0, Object".
const char* const kFindX = "find.strict 2\nslot.get 1\ndrop\nret.void";  // x is C's slot 1

// The order of the letters decides the lookups. With "AC" the innermost scope is C, which binds x,
// so the dynamic Array behind it does not matter. With "CA" the Array comes first and might hold
// an x at run time, so the verifier cannot promise C and the slot read fails. With "A" and the
// receiver pushed locally, the local entry answers before the Array is asked.
const RecordCase kRecordCases[] = {
    // Outer scopes count as scopes: lookups and the global scope need no local entry.
    {"LookupInOuterScopes", "C", false, "find.strict 2\ndrop\nret.void", 0},
    {"GlobalScopeIsOuterScopeZero", "C", false, "scope.global\nslot.get 1\ndrop\nret.void", 0},
    {"GlobalSlotOfOuterScopeZero", "C", false, "gslot.get 1\ndrop\nret.void", 0},
    {"GlobalSlotWrite", "C", false, "push.i8 1\ngslot.set 1\nret.void", 0},
    // A lookup is proved to find the innermost scope that binds the name, as the machine
    // searches: local entries, then outer scopes, the global scope last.
    {"TheGlobalScopeAnswersLast", "C", false, kFindX, 0},
    {"InnerOuterScopeBindsTheName", "AC", false, kFindX, 0},
    {"LocalEntryBindsTheName", "A", false, "get0\nscope.push\nfind.strict 2\nslot.get 1\ndrop\nret.void", 0},
    // Unresolved, so not of C: scopes the machine might find the name in first.
    {"WithScopeStopsTheSearch", "CC", false, "get0\nscope.with\nfind.strict 2\nslot.get 1\ndrop\nret.void", 1026},
    {"DynamicOuterScopeStopsTheSearch", "CA", false, kFindX, 1026, "Error #1026: 1, 0, Object"},
    {"DynamicLocalEntryStopsTheSearch", "C", false, "array.new 0\nscope.push\nfind.strict 2\nslot.get 1\ndrop\nret.void",
     1026},
    {"ActivationScopeLetsTheSearchGoOn", "C", false,
     "activation.new\nscope.push\nfind.strict 2\nslot.get 1\ndrop\nret.void", 0, nullptr, "flags=0x02"},
    // The initializer's pushes must fit the record.
    {"PushFitsTheRecord", "", true, "array.new 0\nscope.push\nret.void", 0},
    {"PushAgainstTheRecord", "", true, "get0\nscope.push\nret.void", 1058, "Error #1058: C, Array"},
    {"PushPastTheRecordIsFree", "", true, "array.new 0\nscope.push\nget0\nscope.push\nret.void", 0},
};

// Separate from VerifierCases because its rows have another type and need a record on the class
// before the verifier runs.
class VerifierRecordCases : public testing::TestWithParam<RecordCase> {};

// Loads the plain class, gives its type a hand-made scope record, and then verifies the
// initializer against it.
TEST_P(VerifierRecordCases, GiveTheirNumber) {
    const RecordCase& c = GetParam();
    CoreRuntime rt;
    // A maxscope of 2 over a start of 0 leaves room for two pushes, which the row that pushes past
    // its record needs.
    std::string text = MethodFile(c.flags, "stack=2 locals=2 scope=0 maxscope=2", c.code, "", false);
    vmtest::Loaded loaded = Load(rt.host, VmAssembler::AssembleOrDie(text), rt.domain);
    ASSERT_EQ(loaded.error, 0);
    // The file's one instance is C, the type whose initializer is verified and to which the record
    // is attached.
    TypeLayout* type = loaded.pool->instances[0];
    TypeLayout* array = rt.host.Core(kCoreArray);
    // The rows with an 'A' rest on Array being dynamic, that is, able to hold names its type does
    // not list. Without that an Array scope would be no reason to stop a search.
    ASSERT_TRUE(array->flags & kTypeDynamic);
    uint32_t outerScopes = static_cast<uint32_t>(std::strlen(c.outer));
    // Building the record may throw, so it runs inside a catch, and the test goes on only if
    // nothing was thrown.
    ASSERT_EQ(0, vmtest::Catch(rt.host, [&] {
        // The outer scopes and the initializer's own pushes are counted separately. A row with
        // outer "" and pushesArray set asks for 0 and 1, and its single entry is the expected
        // push.
        ScopeRecord* record = ScopeRecord::New(&rt.host, nullptr, outerScopes, c.pushesArray ? 1 : 0);
        // Entries run from the outermost scope inwards, in the order of the letters; a letter
        // other than 'C' stands for Array.
        for (uint32_t i = 0; i < outerScopes; ++i) record->entries[i] = {c.outer[i] == 'C' ? type : array, false};
        // The expected push follows directly after the outer scopes, at the index equal to their
        // number.
        if (c.pushesArray) record->entries[outerScopes] = {array, false};
        // Has to come before Verify, which takes the outer scopes and the expected pushes from the
        // type's record.
        ScopeRecord::Record(type, record);
    }));
    Outcome outcome = Verify(rt, loaded.pool->methods[0]);
    EXPECT_EQ(outcome.number, c.number) << outcome.message;
    if (c.message) {
        EXPECT_EQ(outcome.message, c.message);
    }
}

// Shares the prefix Verifier with the suite above; the fixture's name keeps the two sets of tests
// apart.
INSTANTIATE_TEST_SUITE_P(Verifier, VerifierRecordCases, testing::ValuesIn(kRecordCases),
                         [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// Method 3 has a valid body but belongs to no class or script, so the refusal with 1039 is about
// the missing type and not about the code.
TEST(Verifier, MethodOfNoTypeIsRefused) {
    CoreRuntime rt;
    std::string text = MethodFile("", kSmall, "ret.void", "", false);
    vmtest::Loaded loaded = Load(rt.host, VmAssembler::AssembleOrDie(text), rt.domain);
    ASSERT_EQ(loaded.error, 0);
    EXPECT_EQ(Verify(rt, loaded.pool->methods[3]).number, 1039);
}

// The body is the one of SlotOfTheReceiver, which verifies when C extends Object. Here the base
// comes from a different file, and the same numbered slot access is refused.
TEST(Verifier, SlotOfATypeFromAnotherFileIsRefused) {
    CoreRuntime rt;
    std::string base = MethodFile("", kSmall, "ret.void", "", false, "B");
    // Must be loaded first and into the same domain, because the second file names B as its base
    // and finds it there.
    ASSERT_EQ(Load(rt.host, VmAssembler::AssembleOrDie(base), rt.domain).error, 0);
    // C extends B of the first file; its own slot comes after B's.
    std::string text = MethodFile("", kSmall, "get0\nslot.get 1\ndrop\nret.void", "", false, "C", "B");
    vmtest::Loaded loaded = Load(rt.host, VmAssembler::AssembleOrDie(text), rt.domain);
    ASSERT_EQ(loaded.error, 0);
    Outcome outcome = Verify(rt, loaded.pool->methods[0]);
    // The verifier gives this number for a numbered dispatch on a known type as well; the message
    // names the type the slot was asked of.
    EXPECT_EQ(outcome.number, 1051);
    EXPECT_EQ(outcome.message, "Error #1051: C");
}

// Verifies the same failing method twice in one runtime. The first failure must leave nothing on
// the method that makes the second run pass or report something else.
TEST(Verifier, FailedMethodFailsAgain) {
    CoreRuntime rt;
    std::string text = MethodFile("", kSmall, "push.true\nbr.true join\npush.null\njoin:\nret.void", "", false);
    vmtest::Loaded loaded = Load(rt.host, VmAssembler::AssembleOrDie(text), rt.domain);
    ASSERT_EQ(loaded.error, 0);
    Outcome first = Verify(rt, loaded.pool->methods[0]);
    Outcome second = Verify(rt, loaded.pool->methods[0]);
    EXPECT_EQ(first.number, 1030);
    EXPECT_EQ(second.number, first.number);
    EXPECT_EQ(second.message, first.message);
}

// Through the first-call entry: the method keeps failing, with the same error each call.
TEST(Verifier, FailedMethodFailsAgainWhenCalledAgain) {
    CoreRuntime rt;
    std::string text = MethodFile("", kSmall, "push.true\nbr.true join\npush.null\njoin:\nret.void", "", false);
    vmtest::Loaded loaded = Load(rt.host, VmAssembler::AssembleOrDie(text), rt.domain);
    ASSERT_EQ(loaded.error, 0);
    MethodDescriptor* initializer = loaded.pool->methods[0];
    // The initializer is invoked on a real instance of C, as its local 0 is typed as C.
    VmValue receiver = TagPointer(rt.host.NewObject(loaded.pool->instances[0], nullptr), kTagObject);
    // The first call meets an unverified method and the later ones a method that has already
    // failed; all three must end alike.
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        ExceptionRecord* caught =
            vmtest::CatchRecord(rt.host, [&] { rt.host.InvokeMethod(initializer, receiver, 0, nullptr); });
        // Fatal on purpose, since the record is read in the next lines.
        ASSERT_NE(caught, nullptr);
        EXPECT_EQ(rt.host.ErrorNumberOf(caught->value), 1030);
        EXPECT_EQ(rt.host.ErrorClassOf(caught->value), static_cast<int>(ErrorClass::Verification));
    }
}

}  // namespace
}  // namespace qvx
