// The interpreter's frame: prologue, interrupt polling, handlers, the default XML
// namespace and the stack limit.
#include <gtest/gtest.h>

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

// Wraps code in a method with small default limits. Four locals are enough for the receiver, two
// parameters and the rest array after them; a case that needs exact limits passes its own header.
MethodUnderTest Body(const std::string& code, const std::string& signature = "",
                const std::string& header = "stack=4 locals=4 scope=0 maxscope=2", const std::string& handlers = "") {
    MethodUnderTest body;
    body.signature = signature;
    body.header = header;
    body.code = code;
    body.handlers = handlers;
    return body;
}

VmValue Int(int i) { return MakeIntegerWord(i); }

// Turns an array into the texts of its elements. A value that is not an array gives one
// explanatory text instead, so the comparison in the test fails with a readable message and no
// null pointer is used.
std::vector<std::string> ElementTexts(InterpreterRuntime& rt, VmValue array) {
    std::vector<std::string> texts;
    // The tag is tested first, because only an object value may be unpacked as a VmObject pointer.
    auto* a = IsObjectValue(array) ? dynamic_cast<VmArray*>(PointerOf<VmObject>(array)) : nullptr;
    if (!a) return {"not an array: " + vmtest::TextOf(rt.host, array)};
    for (uint32_t i = 0; i < a->Length(); ++i) texts.push_back(vmtest::TextOf(rt.host, rt.host.GetIndex(array, i)));
    return texts;
}

// argv[0] is the receiver and becomes local 0; the parameters follow from local 1. Subtracting 10
// from 3 to get -7 shows that their order is kept, which a sum would not.
TEST(InterpreterPrologue, ArgumentsBecomeLocalsAndOptionalsTakeTheirDefaults) {
    InterpreterRuntime rt;
    struct Case {
        const char* name;
        const char* signature;
        const char* code;
        std::vector<VmValue> argv;
        const char* text;
    };
    // With two optionals and one argument, 1 stays in local 1 and local 2 takes its default of
    // 2.5, giving 3.5. An extra argument does not spill over: with one parameter, local 2 is an
    // ordinary local and still undefined.
    const Case cases[] = {
        {"ReceiverIsLocalZero", "", "get0\nret", {Int(5)}, "5"},
        {"Parameters", "params=2,2", "get1\nget2\nsub.i\nret", {kVmUndefined, Int(3), Int(10)}, "-7"},
        {"MissingOptionalTakesItsDefault", "params=2,2 opt=1:3", "get2\nret", {kVmUndefined, Int(3)}, "42"},
        {"GivenOptionalWins", "params=2,2 opt=1:3", "get2\nret", {kVmUndefined, Int(3), Int(4)}, "4"},
        {"TwoOptionalsOneGiven", "params=2,3 opt=1:3,1:6", "get1\nget2\nadd\nret", {kVmUndefined, Int(1)}, "3.5"},
        {"ExtraArgumentsAreDropped", "params=2", "get2\nret", {kVmUndefined, Int(1), Int(2)}, "undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = RunMethod(rt, Body(c.code, c.signature), c.argv);
        EXPECT_EQ(r.error, 0) << r.text;
        EXPECT_EQ(r.text, c.text);
    }
}

// The extra array goes into the local after the last parameter, so it is local 2 with one
// parameter and local 3 with two. From the arguments 1, 5, 6 the rest array takes what the
// parameters leave, 5 and 6, while the arguments object has all three; neither includes the
// receiver.
TEST(InterpreterPrologue, RestArrayAndArgumentsObject) {
    InterpreterRuntime rt;
    const std::vector<VmValue> three = {kVmUndefined, Int(1), Int(5), Int(6)};
    RunResult rest = RunMethod(rt, Body("get2\nret", "params=2 flags=0x04"), three);
    ASSERT_EQ(rest.error, 0) << rest.text;
    EXPECT_EQ(ElementTexts(rt, rest.value), (std::vector<std::string>{"5", "6"}));
    // With fewer arguments than parameters the rest local still holds an array, an empty one.
    // ElementTexts would return a text for anything else.
    RunResult noRest = RunMethod(rt, Body("get3\nret", "params=2,2 flags=0x04"), {kVmUndefined, Int(1)});
    EXPECT_EQ(ElementTexts(rt, noRest.value), std::vector<std::string>{});
    RunResult arguments = RunMethod(rt, Body("get2\nret", "params=2 flags=0x01"), three);
    ASSERT_EQ(arguments.error, 0) << arguments.text;
    EXPECT_EQ(ElementTexts(rt, arguments.value), (std::vector<std::string>{"1", "5", "6"}));
}

// Taken branches poll, not-taken ones, the table switch and labels do not, and a
// built-in method never does.
TEST(InterpreterPolling, TakenBranchesPollOncePerIteration) {
    // Local 1 is raised before it is compared, so the branch sees 1, 2, 3, 4 and 5. It is taken
    // for the first four and falls through at 5, which makes four polls for five passes.
    const std::string loop =
        "push.i8 0\nput1\nloop:\nmark\nlocal.inc.i 1\nget1\npush.i8 5\nbr.lt loop\nget1\nret";
    struct Case {
        const char* name;
        std::string code;
        bool builtin;
        int polls;
    };
    // Forward jumps count as well as backward ones. NaN is not less than 2, so br.nlt is taken
    // there and polls.
    const Case cases[] = {
        {"BackwardLoop", loop, false, 4},
        {"BuiltinLoop", loop, true, 0},
        {"Jump", "br next\nnext:\npush.i8 1\nret", false, 1},
        {"JumpInBuiltin", "br next\nnext:\npush.i8 1\nret", true, 0},
        {"TakenTrue", "push.true\nbr.true next\nnext:\npush.i8 1\nret", false, 1},
        {"NotTakenTrue", "push.false\nbr.true next\nnext:\npush.i8 1\nret", false, 0},
        {"TakenFalse", "push.false\nbr.false next\nnext:\npush.i8 1\nret", false, 1},
        {"NotTakenEqual", "push.i8 1\npush.i8 2\nbr.eq next\nnext:\npush.i8 1\nret", false, 0},
        {"TakenNotLess", "push.nan\npush.i8 2\nbr.nlt next\nnext:\npush.i8 1\nret", false, 1},
        {"NotTakenStrict", "push.i8 1\npush.i8 2\nbr.same next\nnext:\npush.i8 1\nret", false, 0},
        {"TableSwitch", "push.i8 0\nbr.table next next\nnext:\npush.i8 1\nret", false, 0},
        {"LabelAndStraightCode", "mark\npush.i8 1\npush.i8 2\nadd\nret", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new runtime for each case starts the poll count afresh.
        InterpreterRuntime rt;
        rt.host.StartPolling();
        MethodUnderTest body = Body(c.code);
        body.runtimeFlags = c.builtin ? kMethodBuiltin : 0;
        RunResult r = RunMethod(rt, body);
        EXPECT_EQ(r.error, 0) << r.text;
        EXPECT_EQ(rt.host.polls, c.polls);
    }
}

// A handler entry for any type, with no variable. Code that uses it must define the labels start,
// end and catch; the range includes start and excludes end.
const char* const kCatchAll = "    handler from=start to=end target=catch type=0 var=0\n";

// A handler begins with the thrown value as its only operand, so a bare ret returns it. In the
// first case the 1 pushed before "boom" must be gone by then.
TEST(InterpreterHandlers, AHandlerSeesTheThrownValueAndOnlyIt) {
    InterpreterRuntime rt;
    struct Case {
        const char* name;
        const char* code;
        const char* handlers;
        int error;
        const char* text;
    };
    // String is name 4; the inner range is listed first, so it is searched first.
    const char* const typed =
        "    handler from=start to=end target=catch type=4 var=0\n"
        "    handler from=start to=end target=other type=0 var=0\n";
    // For the typed pair, "s" goes to the String handler and comes back, while 7 goes on to the
    // second handler, which drops it and returns 2. A throw inside a handler lies outside the
    // range and leaves the method. The br.true that is not taken gives the code after the throw a
    // way to be reached.
    const Case cases[] = {
        {"CatchAllGetsTheValue", "start:\npush.i8 1\npush.str \"boom\"\nthrow\nend:\ncatch:\nret", kCatchAll, 0, "boom"},
        {"RuntimeErrorIsCaught", "start:\npush.null\nto.obj\nret\nend:\ncatch:\nret", kCatchAll, 0,
         "Error #1009"},
        {"TypedHandlerTakesItsType", "start:\npush.str \"s\"\nthrow\nend:\ncatch:\nret\nother:\ndrop\npush.i8 2\nret",
         typed, 0, "s"},
        {"TypedHandlerPassesOthersOn", "start:\npush.i8 7\nthrow\nend:\ncatch:\nret\nother:\ndrop\npush.i8 2\nret",
         typed, 0, "2"},
        {"ThrowInTheHandlerLeaves", "start:\npush.i8 1\nthrow\nend:\ncatch:\ndrop\npush.i8 2\nthrow", kCatchAll, -1,
         "2"},
        {"BeforeTheRangeIsNotCaught",
         "push.false\nbr.true start\npush.i8 3\nthrow\nstart:\nnop\nend:\npush.i8 0\nret\ncatch:\nret", kCatchAll, -1,
         "3"},
        {"TheRangeEndIsExclusive", "start:\nnop\nend:\npush.i8 4\nthrow\ncatch:\nret", kCatchAll, -1, "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = RunMethod(rt, Body(c.code, "", "stack=4 locals=4 scope=0 maxscope=2", c.handlers));
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.text.substr(0, std::string(c.text).size()), c.text);
    }
}

// Each catch must empty the operand stack and the scope stack: left as they were, the
// values and scopes of 100 iterations would run past the frame.
TEST(InterpreterHandlers, EachCatchResetsTheOperandAndScopeStacks) {
    InterpreterRuntime rt;
    // One pass fills the frame exactly: 7 and 1 are the two operands the header allows, and the
    // new object is its one scope. The handler drops the thrown 1, counts in local 1 and jumps
    // back, so a 7 or a scope left from the first pass would already overflow in the second.
    const std::string code =
        "push.i8 0\nput1\nloop:\nmark\nget1\npush.i8 100\nbr.ge done\n"
        "start:\npush.i8 7\nobject.new 0\nscope.push\npush.i8 1\nthrow\nend:\n"
        "catch:\ndrop\nlocal.inc.i 1\nbr loop\ndone:\nget1\nret";
    RunResult r = RunMethod(rt, Body(code, "", "stack=2 locals=2 scope=0 maxscope=1", kCatchAll));
    EXPECT_EQ(r.error, 0) << r.text;
    EXPECT_EQ(r.text, "100");
}

// The jump to inside is there to poll within the protected range, and the host's stop makes that
// poll raise the final timeout. If the handler were entered the method would return 2 instead of
// leaving with the error.
TEST(InterpreterHandlers, AnUncatchableErrorPassesEveryHandler) {
    InterpreterRuntime rt;
    rt.host.StartPolling();
    rt.host.stopForGood = true;
    RunResult r = RunMethod(
        rt, Body("start:\nbr inside\ninside:\npush.i8 1\nret\nend:\ncatch:\npush.i8 2\nret", "",
                 "stack=4 locals=4 scope=0 maxscope=2", kCatchAll));
    EXPECT_EQ(r.error, kErrScriptTimeoutFinal);
    EXPECT_TRUE(r.uncatchable);
    EXPECT_EQ(rt.host.polls, 1);
}

// The namespace a method sets is seen inside it, and every way out restores the caller's.
TEST(InterpreterXmlNamespace, EveryExitRestoresTheCallersNamespace) {
    struct Case {
        const char* name;
        const char* code;
        const char* handlers;
        int error;
    };
    const Case cases[] = {
        {"Return", "xmlns.set \"urn:a\"\nbr next\nnext:\nret.void", "", 0},
        {"LateNamespace", "push.str \"urn:a\"\nxmlns.late\nbr next\nnext:\nret.void", "", 0},
        {"UncaughtThrow", "xmlns.set \"urn:a\"\nbr next\nnext:\npush.i8 1\nthrow", "", -1},
        {"CaughtThrow", "start:\nxmlns.set \"urn:a\"\nbr next\nnext:\npush.i8 1\nthrow\nend:\ncatch:\nret", kCatchAll,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterpreterRuntime rt;
        VmValue callers = TagPointer(rt.host.PublicNamespace(), kTagNamespace);
        rt.host.defaultXmlNamespace = callers;
        rt.host.StartPolling();
        MethodUnderTest body = Body(c.code, "flags=0x40", "stack=4 locals=4 scope=0 maxscope=2", c.handlers);
        RunResult r = RunMethod(rt, body);
        EXPECT_EQ(r.error, c.error) << r.text;
        // Proves that the namespace really changed inside; otherwise the next check would also
        // pass for a method that set nothing.
        EXPECT_EQ(vmtest::TextOf(rt.host, rt.host.namespaceAtPoll), "urn:a");
        EXPECT_EQ(rt.host.defaultXmlNamespace, callers);
    }
}

// The whole frame is tested against the limit before anything is allocated.
TEST(InterpreterStack, AFrameThatDoesNotFitOverflows) {
    InterpreterRuntime rt;
    // Each header makes one of the operand stack, the locals and the scope stack huge, so leaving
    // any of the three out of the frame size would fail a case.
    for (const char* header : {"stack=100000000 locals=1 scope=0 maxscope=1", "stack=1 locals=100000000 scope=0 maxscope=1",
                               "stack=1 locals=1 scope=0 maxscope=100000000"}) {
        SCOPED_TRACE(header);
        MethodUnderTest huge = Body("push.i8 1\nret", "", header);
        huge.verify = false;  // the verifier's states would not fit either
        EXPECT_EQ(RunMethod(rt, huge).error, kErrStackOverflow);
    }
    // The address of this local stands for the current stack depth, from which the limit below is
    // measured downwards.
    char here;
    // Room for the calls down to the interpreter, but not for a 256 KB frame.
    rt.host.stackLimit = reinterpret_cast<uintptr_t>(&here) - (128u << 10);
    EXPECT_EQ(RunMethod(rt, Body("push.i8 1\nret", "", "stack=65536 locals=1 scope=0 maxscope=1")).error,
              kErrStackOverflow);
    // The same limit lets a frame of 16 operands run, so the overflow before it came from the
    // frame size, and the runtime still works after the error.
    RunResult small = RunMethod(rt, Body("push.i8 1\nret", "", "stack=16 locals=1 scope=0 maxscope=1"));
    EXPECT_EQ(small.error, 0);
    EXPECT_EQ(small.text, "1");
    // Zero is below every stack address, so the limit no longer applies while the runtime is torn
    // down.
    rt.host.stackLimit = 0;
}

}  // namespace
}  // namespace qvx
