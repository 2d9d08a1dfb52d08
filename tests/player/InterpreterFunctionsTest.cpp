// Script functions, calls and returns; try, catch and finally; with blocks.

#include <gtest/gtest.h>

#include "support/InterpreterTest.h"

namespace {

// Runs scripts that define and call functions, throw, and open with blocks, then compares their
// traces and checks that the player is left with no unfinished work. The tables feed one
// parameterized body, which runs each row at its own version and then looks at the abort flag, the
// action stack, the exception state and the script frames. The later tests use the base fixture
// directly, mostly to run several scripts as separate entries in one player and show what outlives
// an entry: timeline variables, named functions and the constant pool do, an uncaught throw does
// not.
class ScriptFlowTest : public InterpreterTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(ScriptFlowTest, TracesWhatTheScriptComputes) {
    const TraceCase& c = GetParam();
    // The checks are expectations, not assertions, so a row with wrong traces still reports
    // whether it also left something behind.
    EXPECT_EQ(Run(c.source, c.version), c.traces);
    EXPECT_FALSE(player.IsAborting());
    // A script can print the right lines and still leave a value on the stack, for instance an
    // argument a failed call did not remove. Rows that ignore a call's result therefore drop it
    // with Pop.
    EXPECT_EQ(player.actionStack.Count(), 0u);
    // This holds for UncaughtThrowEndsEntry as well: a throw that meets no catch must still be
    // over once the entry ends.
    EXPECT_EQ(player.engine.exceptionState, 0);
    // Each call has to take its frame off again however it ends, by running out, by Return or by a
    // throw. ThrowCrossesCalls leaves two functions at once without reaching the end of either.
    EXPECT_EQ(player.TopScriptFrame(), nullptr);
}

// A call pops the function's name, the argument count and then the arguments; CallMethod has the
// object between name and count. Push 1 10 2 "sub" thus binds a to 10 and b to 1 and gives 9. In
// Recursion n stays on the stack during the inner call, to be multiplied by its result: 5 * 4 * 3
// * 2 * 1 = 120. The "bottom" marker shows that a call which finds no function still removes its
// arguments and pushes undefined. In ArgumentsReadTwiceIsOneObject the sum is 4 + 6; a second
// object would have lost the 4.
const TraceCase kFunctionCases[] = {
    // Arguments are pushed last first: the first value popped is argument 0.
    {"ArgumentsBindInOrder",
     "DefineFunction sub (a, b) {\n Push \"a\"\n GetVariable\n Push \"b\"\n GetVariable\n Subtract\n Return\n}\n"
     "Push 1 10 2 \"sub\"\nCallFunction\nTrace",
     {"9"}},
    {"NoReturnGivesUndefined", "DefineFunction f () {\n Push 1\n Pop\n}\nPush 0 \"f\"\nCallFunction\nTrace", {"undefined"}},
    {"MissingArgumentIsUndefined",
     "DefineFunction f (a, b) {\n Push \"b\"\n GetVariable\n Return\n}\nPush 1 1 \"f\"\nCallFunction\nTrace", {"undefined"}},
    {"SurplusArgumentsOnlyInArguments",
     "DefineFunction f (x) {\n Push \"x\"\n GetVariable\n Trace\n Push \"arguments\"\n GetVariable\n Push \"length\"\n"
     " GetMember\n Return\n}\nPush 30 20 10 3 \"f\"\nCallFunction\nTrace",
     {"10", "3"}},
    {"ArgumentsCalleeIsTheFunction",
     "DefineFunction f () {\n Push \"arguments\"\n GetVariable\n Push \"callee\"\n GetMember\n Push \"f\"\n GetVariable\n"
     " StrictEquals\n Return\n}\nPush 0 \"f\"\nCallFunction\nTrace",
     {"true"}},
    {"LocalsDoNotLeak",
     "DefineFunction f () {\n Push \"tmp\" 5\n DefineLocalValue\n}\nPush 0 \"f\"\nCallFunction\nPop\nPush \"tmp\"\n"
     "GetVariable\nTrace",
     {"undefined"}},
    {"Recursion",
     "DefineFunction fact (n) {\n Push \"n\"\n GetVariable\n Push 2\n Less\n IfTrue base\n Push \"n\"\n GetVariable\n"
     " Push \"n\"\n GetVariable\n Decrement\n Push 1 \"fact\"\n CallFunction\n Multiply\n Return\n base: Push 1\n Return\n"
     "}\nPush 5 1 \"fact\"\nCallFunction\nTrace",
     {"120"}},
    {"AnonymousFunctionIsPushed", "DefineFunction () {\n Push 5\n Return\n}\nTypeOf\nTrace", {"function"}},
    {"CallMethodWithUndefinedNameCallsTheObject",
     "DefineFunction () {\n Push 5\n Return\n}\nStoreRegister r1\nPop\nPush 0 r1 undefined\nCallMethod\nTrace", {"5"}},
    {"CallMethodGetsThis",
     "Push \"k\" 7 1\nMakeObject\nStoreRegister r1\nPop\nDefineFunction () {\n Push \"this\"\n GetVariable\n Push \"k\"\n"
     " GetMember\n Return\n}\nStoreRegister r2\nPop\nPush r1 \"m\" r2\nSetMember\nPush 0 r1 \"m\"\nCallMethod\nTrace",
     {"7"}},
    {"CallOfNonFunctionConsumesArguments", "Push \"bottom\" 1 2 2 \"nothing\"\nCallFunction\nTrace\nTrace",
     {"undefined", "bottom"}},
    {"CallMethodOnMissingObject", "Push \"bottom\" 1 1 undefined \"m\"\nCallMethod\nTrace\nTrace", {"undefined", "bottom"}},
    {"ConstructorReturningPrimitiveYieldsObject",
     "DefineFunction C () {\n Push \"this\"\n GetVariable\n Push \"k\" 42\n SetMember\n Push 7\n Return\n}\n"
     "Push 0 \"C\"\nNewObject\nDuplicate\nTypeOf\nTrace\nPush \"k\"\nGetMember\nTrace",
     {"object", "42"}},
    {"ConstructedObjectIsInstance",
     "DefineFunction C () {\n}\nPush 0 \"C\"\nNewObject\nPush \"C\"\nGetVariable\nInstanceOf\nTrace", {"true"}},
    {"MethodsComeThroughThePrototype",
     "DefineFunction C () {\n}\nPush \"C\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush \"hi\"\n"
     "DefineFunction () {\n Push \"hello\"\n Return\n}\nSetMember\nPush 0 \"C\"\nNewObject\nStoreRegister r1\nPop\n"
     "Push 0 r1 \"hi\"\nCallMethod\nTrace",
     {"hello"}},
    {"FunctionSeesItsConstantPool",
     "DefineConstants \"inner\"\nDefineFunction f () {\n Push c0\n Return\n}\nPush 0 \"f\"\nCallFunction\nTrace",
     {"inner"}},
    {"ClosureSeesDefiningScope",
     "DefineFunction outer () {\n Push \"v\" \"captured\"\n DefineLocalValue\n DefineFunction () {\n  Push \"v\"\n"
     "  GetVariable\n  Return\n }\n Return\n}\nPush 0 \"outer\"\nCallFunction\nStoreRegister r1\nPop\nPush 0 r1 undefined\n"
     "CallMethod\nTrace",
     {"captured"}},
    // The local "arguments" is built when first read: one object for the whole call,
    // replaced by a store, and still there for a closure once the call has ended.
    {"ArgumentsReadTwiceIsOneObject",
     "DefineFunction f () {\n Push \"arguments\"\n GetVariable\n Push \"k\" 4\n SetMember\n Push \"arguments\"\n"
     " GetVariable\n Push \"k\"\n GetMember\n Push \"arguments\"\n GetVariable\n Push 0\n GetMember\n Add\n Return\n}\n"
     "Push 6 1 \"f\"\nCallFunction\nTrace",
     {"10"}},
    {"ArgumentsStoreReplacesIt",
     "DefineFunction f () {\n Push \"arguments\" 5\n SetVariable\n Push \"arguments\"\n GetVariable\n Return\n}\n"
     "Push 1 1 \"f\"\nCallFunction\nTrace",
     {"5"}},
    {"ArgumentsCallerIsTheCallingFunction",
     "DefineFunction g () {\n Push \"arguments\"\n GetVariable\n Push \"caller\"\n GetMember\n Push \"f\"\n"
     " GetVariable\n StrictEquals\n Return\n}\nDefineFunction f () {\n Push 0 \"g\"\n CallFunction\n Return\n}\n"
     "Push 0 \"f\"\nCallFunction\nTrace\nPush 0 \"g\"\nCallFunction\nTrace",
     {"true", "false"}},
    {"ClosureSeesOuterArgumentsAfterTheCall",
     "DefineFunction outer () {\n DefineFunctionWithRegisters () registers 1 flags SuppressThis|SuppressArguments|"
     "SuppressSuper {\n  Push \"arguments\"\n  GetVariable\n  Push 1\n  GetMember\n  Return\n }\n Return\n}\n"
     "Push \"second\" \"first\" 2 \"outer\"\nCallFunction\nStoreRegister r1\nPop\nPush 0 r1 undefined\nCallMethod\nTrace",
     {"second"}},
    // this in register 1, arguments in register 2, the parameter in register 3: no
    // local object is needed.
    {"RegisterFunctionPreloads",
     "DefineFunctionWithRegisters f (r3=a) registers 4 flags PreloadThis|PreloadArguments|SuppressSuper {\n"
     " Push r3\n Trace\n Push r2 \"length\"\n GetMember\n Trace\n Push r1\n TypeOf\n Return\n}\n"
     "Push 0\nMakeObject\nStoreRegister r1\nPush \"f\" \"f\"\nGetVariable\nSetMember\nPush \"p\" 1 r1 \"f\"\n"
     "CallMethod\nTrace",
     {"p", "1", "object"}},
    {"RegisterFunctionRegistersAreOwn",
     "Push \"outer\"\nStoreRegister r1\nPop\nDefineFunctionWithRegisters f () registers 2 flags "
     "SuppressThis|SuppressArguments|SuppressSuper {\n Push r1\n Return\n}\nPush 0 \"f\"\nCallFunction\nTrace\nPush r1\n"
     "Trace",
     {"undefined", "outer"}},
    {"RegisterFunctionWithoutLocalsRunsWithoutLocalObject",
     "DefineFunctionWithRegisters f (r1=a) registers 2 flags SuppressThis|SuppressArguments|SuppressSuper {\n"
     " Push \"x\" r1\n SetVariable\n}\nPush 8 1 \"f\"\nCallFunction\nPop\nPush \"x\"\nGetVariable\nTrace",
     {"8"}},
};
INSTANTIATE_TEST_SUITE_P(Functions, ScriptFlowTest, ::testing::ValuesIn(kFunctionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The catch body lies directly behind the try body, so the Jump at the end of a try leads past it,
// or into the finally body where there is one. Entering a catch cuts the stack back to its depth
// at the start of the try: 1, 2 and 3 vanish and "bottom" is on top again. A Return inside a try
// is held while the finally body runs, hence "finally" before "ret", and a throw from that finally
// body takes its place. Without a catch, the finally body runs and the throw then moves on to the
// outer try.
const TraceCase kTryCases[] = {
    {"CatchByName",
     "TryBlock {\n Push \"boom\"\n Throw\n Jump done\n} Catch e {\n Push \"e\"\n GetVariable\n Trace\n}\ndone:\n"
     "Push \"after\"\nTrace",
     {"boom", "after"}},
    {"CatchIntoRegister",
     "TryBlock {\n Push 5\n Throw\n Jump done\n} Catch r2 {\n Push r2\n Trace\n}\ndone:", {"5"}},
    {"CatchRestoresStackDepth",
     "Push \"bottom\"\nTryBlock {\n Push 1 2 3 \"boom\"\n Throw\n Jump done\n} Catch r1 {\n}\ndone:\nTrace", {"bottom"}},
    {"CatchVariableOnlyInsideCatch",
     "TryBlock {\n Push 1\n Throw\n Jump done\n} Catch e {\n Push \"e\"\n GetVariable\n Trace\n}\ndone:\nPush \"e\"\n"
     "GetVariable\nTrace",
     {"1", "undefined"}},
    {"FinallyRunsAfterTry", "TryBlock {\n Push \"try\"\n Trace\n} Finally {\n Push \"finally\"\n Trace\n}",
     {"try", "finally"}},
    {"FinallyRunsAfterCatch",
     "TryBlock {\n Push \"x\"\n Throw\n Jump fin\n} Catch e {\n Push \"caught\"\n Trace\n} Finally {\n"
     " fin: Push \"finally\"\n Trace\n}",
     {"caught", "finally"}},
    {"ReturnRunsFinallyThenReturns",
     "DefineFunction f () {\n TryBlock {\n  Push \"ret\"\n  Return\n } Finally {\n  Push \"finally\"\n  Trace\n }\n"
     " Push \"not reached\"\n Trace\n}\nPush 0 \"f\"\nCallFunction\nTrace",
     {"finally", "ret"}},
    {"ThrowInFinallyReplacesReturn",
     "DefineFunction f () {\n TryBlock {\n  Push \"ret\"\n  Return\n } Finally {\n  Push \"thrown\"\n  Throw\n }\n}\n"
     "TryBlock {\n Push 0 \"f\"\n CallFunction\n Trace\n Jump out\n} Catch e {\n Push \"e\"\n GetVariable\n Trace\n}\nout:",
     {"thrown"}},
    {"ThrowCrossesCalls",
     "DefineFunction g () {\n Push \"deep\"\n Throw\n}\nDefineFunction f () {\n Push 0 \"g\"\n CallFunction\n"
     " Push \"not reached\"\n Trace\n}\nTryBlock {\n Push 0 \"f\"\n CallFunction\n Pop\n Jump out\n} Catch e {\n"
     " Push \"e\"\n GetVariable\n Trace\n}\nout:",
     {"deep"}},
    {"ThrowThroughFinallyToOuterCatch",
     "TryBlock {\n TryBlock {\n  Push \"x\"\n  Throw\n } Finally {\n  Push \"inner finally\"\n  Trace\n }\n Jump out\n"
     "} Catch e {\n Push \"e\"\n GetVariable\n Trace\n}\nout:",
     {"inner finally", "x"}},
    {"UncaughtThrowEndsEntry", "Push \"before\"\nTrace\nPush 1\nThrow\nPush \"after\"\nTrace", {"before"}},
};
INSTANTIATE_TEST_SUITE_P(Exceptions, ScriptFlowTest, ::testing::ValuesIn(kTryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// WithBlock pops its object, so the script that reads the member afterwards keeps a copy in
// register 1. Inside the block names are looked up in that object first, for writing too:
// SetVariable changes k from 5 to 6 in the object. Undefined cannot serve as a scope, so the block
// is passed over whole and the script goes on behind it.
const TraceCase kWithCases[] = {
    {"WithFindsMembers",
     "Push \"k\" 5 1\nMakeObject\nWithBlock {\n Push \"k\"\n GetVariable\n Trace\n}\nPush \"k\"\nGetVariable\nTrace",
     {"5", "undefined"}},
    {"WithOverPrimitiveSkipsBlock", "Push undefined\nWithBlock {\n Push \"inside\"\n Trace\n}\nPush \"after\"\nTrace",
     {"after"}},
    {"SetVariableInWithWritesMember",
     "Push \"k\" 5 1\nMakeObject\nStoreRegister r1\nWithBlock {\n Push \"k\" 6\n SetVariable\n}\nPush r1 \"k\"\n"
     "GetMember\nTrace",
     {"6"}},
};
INSTANTIATE_TEST_SUITE_P(WithBlocks, ScriptFlowTest, ::testing::ValuesIn(kWithCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Level i traces i, then opens level i + 1 inside its block.
std::string NestedWithBlocks(int levels) {
    std::string text;
    // Each level traces its number before the next one opens, so the count of numbers traced
    // equals the count of blocks entered. Two levels give "1", "2", "done".
    for (int i = 1; i <= levels; ++i)
        text += "Push 0\nMakeObject\nWithBlock {\nPush \"" + std::to_string(i) + "\"\nTrace\n";
    // The closing braces all come at the end, which puts every deeper level inside the block
    // before it; skipping one level skips the rest too.
    for (int i = 1; i <= levels; ++i) text += "}\n";
    // This trace stands outside all the blocks and shows that the script carries on after a
    // skipped one.
    return text + "Push \"done\"\nTrace\n";
}

TEST_F(InterpreterTest, WithBlocksStopAtSixteenScopes) {
    std::vector<std::string> traces = Run(NestedWithBlocks(20));
    // This one is an assertion because back() on an empty vector is undefined and size() - 1 would
    // wrap around.
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces.back(), "done");
    // The timeline's chain holds the global and the local object (and a clip's object
    // when there is one) under the blocks; the block that would be the 17th node is
    // skipped with all it holds.
    size_t entered = traces.size() - 1;
    // With 16 scopes allowed, two nodes underneath leave room for 14 blocks and three leave room
    // for 13; both are accepted, as the clip's object may or may not be there.
    EXPECT_GE(entered, 13u);
    EXPECT_LE(entered, 14u);
    // The numbers must run from 1 without a gap. A gap would mean that an inner block ran although
    // the one around it was skipped.
    for (size_t i = 0; i < entered; ++i) EXPECT_EQ(traces[i], std::to_string(i + 1));
}

// A named function of timeline code is a variable of the timeline, so a later entry
// (with fresh locals) still finds it.
class NamedFunctionVersionTest : public InterpreterTest, public ::testing::WithParamInterface<int> {};

TEST_P(NamedFunctionVersionTest, NamedFunctionOfTimelineCodeOutlivesItsEntry) {
    // The definition and the call are separate entries of one player, both run at the version
    // under test.
    EXPECT_EQ(RunScripts({"DefineFunction f () {\n Push 3\n Return\n}", "Push 0 \"f\"\nCallFunction\nTrace"},
                         GetParam()),
              (std::vector<std::string>{"3"}));
}
// No name function is given, so Google Test numbers these tests by position: the one ending in /0
// runs at version 5, the one ending in /2 at version 9.
INSTANTIATE_TEST_SUITE_P(Interpreter, NamedFunctionVersionTest, ::testing::Values(5, 6, 9));

TEST_F(InterpreterTest, UncaughtThrowLetsTheNextEntryRun) {
    // The throw ends its own entry, so "lost" is not traced, but the script queued behind it runs
    // in full.
    EXPECT_EQ(RunScripts({"Push \"first\"\nTrace\nPush 1\nThrow\nPush \"lost\"\nTrace", "Push \"second\"\nTrace"}),
              (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(player.engine.exceptionState, 0);
    // No catch took the thrown value here, so nothing in the script itself cleans up after it.
    EXPECT_EQ(player.exceptionStack.Count(), 0u);
}

// Timeline code has no locals of its own: DefineLocalValue writes the timeline's variable.
TEST_F(InterpreterTest, EntriesOfTimelineCodeShareTheFramesPoolAndTheTimelinesVariables) {
    // The second script defines no constants, so its c0 can only come from the pool the first one
    // left. The variable tmp is still 1 as well, unlike in LocalsDoNotLeak, where DefineLocalValue
    // runs inside a function and the value goes when the call ends.
    EXPECT_EQ(RunScripts({"DefineConstants \"mine\"\nPush \"t\" c0\nSetVariable\nPush \"tmp\" 1\nDefineLocalValue",
                          "Push c0\nTrace\nPush \"t\"\nGetVariable\nTrace\nPush \"tmp\"\nGetVariable\nTrace"}),
              (std::vector<std::string>{"mine", "mine", "1"}));
}

}  // namespace
