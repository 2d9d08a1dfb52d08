// Which functions run without a local object: decided when the function is defined, from
// its parameters and a scan of its body, and only while the fast paths are on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/ScriptFunction.h"

namespace {

// Whether the function f that the code defines on the main timeline keeps a local object.
bool DefinedFunctionNeedsLocal(const std::string& source, bool fastPaths, int version = 7) {
    // Gets its answer by playing a one-frame movie built around the source and then reading the
    // flag off the resulting function object. The failure exits return true only because some
    // value is needed: ADD_FAILURE has already failed the test by then, even for a row that
    // expects true.
    std::vector<uint8_t> code;
    std::string error;
    if (!ActionAssembler::Assemble(source + "End\n", &code, &error)) {
        ADD_FAILURE() << error << "\n" << source;
        return true;
    }
    MovieWriter w(version);
    w.SetFrameRect(0, 2000, 0, 2000).DoAction(code).ShowFrame().End();
    std::vector<uint8_t> bytes = w.Finish();
    HeadlessMoviePlayer player;
    // Set before any actions run, because the choice is made when f is defined. Switching it after
    // RunActions would leave f with the decision already taken.
    player.actionCaches.enabled = fastPaths;
    Movie* main = player.levels.MainMovie();
    main->ReceiveData(bytes.data(), int32_t(bytes.size()));
    main->GotoFrame(0, false);
    player.RunActions(0);
    ScriptValue f;
    // f exists only once the frame's actions have run, so this lookup has to follow RunActions.
    if (!player.script.GetVariable(main, player.script.Intern("f"), &f, nullptr, nullptr) || !f.IsObject()) {
        ADD_FAILURE() << "no function f:\n" << source;
        return true;
    }
    // Being an object is not enough: the cast gives null for an object that is no script function,
    // and the field below must not be read through it.
    ScriptFunction* function = ScriptFunction::AsScriptFunction(f.GetObject());
    if (!function) {
        ADD_FAILURE() << "f is no script function:\n" << source;
        return true;
    }
    return function->needsLocalObject != 0;
}

// One row of the table. Both tests run the same rows, but needsLocal is the expected answer with
// the fast paths on only.
struct Case {
    const char* what;
    // Assembly text that must define a function named f, without the closing End, which the helper
    // appends.
    const char* source;
    bool needsLocal;
};

// Rows with a constant name test which name it is: with the pool "g", "this", reading c0 gives
// false and c1 gives true. Two rows put a constant push right before GetVariable in the code
// although it need not supply the name. In the jump row, a true r1 goes to read with "this" still
// on the stack, while a false one pops it and pushes "x". In the catch row, the push of "x"
// belongs to the try part, so the handler can start without it.
const Case kCases[] = {
    {"registers and constant names only",
     "DefineFunctionWithRegisters f (r1=n) {\nPushValues r1 2\nLess\nIfTrue small\nPushValues r1 1\nSubtract\n"
     "PushValues 1 \"f\"\nCallFunction\nReturn\nsmall:\nPushValues r1\nReturn\n}\n",
     false},
    {"a member read and a method call",
     "DefineFunctionWithRegisters f (r1=o) {\nPushValues r1 \"x\"\nGetMember\nPushValues 0 r1 \"m\"\nCallMethod\n"
     "Add\nReturn\n}\n",
     false},
    {"a parameter without a register", "DefineFunctionWithRegisters f (r1=a, b) {\nPushValues r1\nReturn\n}\n", true},
    {"a parameter past the register file",
     "DefineFunctionWithRegisters f (r1=a) registers 1 {\nPushValues 1\nReturn\n}\n", true},
    {"this read by name", "DefineFunctionWithRegisters f () {\nPushValues \"this\"\nGetVariable\nReturn\n}\n", true},
    {"arguments read in another letter case",
     "DefineFunctionWithRegisters f () {\nPushValues \"ARGUMENTS\"\nGetVariable\nReturn\n}\n", true},
    {"super called by name", "DefineFunctionWithRegisters f () {\nPushValues 0 \"super\"\nCallFunction\nReturn\n}\n",
     true},
    {"a dotted path", "DefineFunctionWithRegisters f () {\nPushValues \"this.x\"\nGetVariable\nReturn\n}\n", true},
    {"a slash path", "DefineFunctionWithRegisters f () {\nPushValues \"/:x\"\nGetVariable\nReturn\n}\n", true},
    {"a name made at run time",
     "DefineFunctionWithRegisters f () {\nPushValues \"th\" \"is\"\nStringConcat\nGetVariable\nReturn\n}\n", true},
    {"a name from a register",
     "DefineFunctionWithRegisters f (r1=name) {\nPushValues r1\nGetVariable\nReturn\n}\n", true},
    {"a name that a jump can replace",
     "DefineFunctionWithRegisters f (r1=c) {\nPushValues \"this\" r1\nIfTrue read\nPop\nPushValues \"x\"\n"
     "read:\nGetVariable\nReturn\n}\n",
     true},
    {"a variable stored", "DefineFunctionWithRegisters f () {\nPushValues \"x\" 1\nSetVariable\n}\n", true},
    {"a local declared", "DefineFunctionWithRegisters f () {\nPushValues \"x\" 1\nDefineLocalValue\n}\n", true},
    {"a variable deleted", "DefineFunctionWithRegisters f () {\nPushValues \"x\"\nDeleteVariable\nReturn\n}\n", true},
    {"a nested function", "DefineFunctionWithRegisters f () {\nDefineFunction () {\n}\nReturn\n}\n", true},
    {"a with block",
     "DefineFunctionWithRegisters f (r1=o) {\nPushValues r1\nWithBlock {\nPushValues \"x\"\nGetVariable\nPop\n}\n}\n",
     true},
    {"a pool defined in the body",
     "DefineFunctionWithRegisters f () {\nDefineConstants \"x\"\nPushValues c0\nGetVariable\nReturn\n}\n", true},
    {"a pool name of the defining code",
     "DefineConstants \"g\" \"this\"\nDefineFunctionWithRegisters f () {\nPushValues c0\nGetVariable\nReturn\n}\n",
     false},
    {"a pool name that is this",
     "DefineConstants \"g\" \"this\"\nDefineFunctionWithRegisters f () {\nPushValues c1\nGetVariable\nReturn\n}\n",
     true},
    {"a catch into a register",
     "DefineFunctionWithRegisters f () {\nTryBlock {\nPushValues 1\nThrow\n} Catch r1 {\nPushValues r1\n"
     "Return\n}\n}\n",
     false},
    {"a variable read right where a catch block starts",
     "DefineFunctionWithRegisters f () {\nTryBlock {\nPushValues \"x\"\n} Catch r1 {\nGetVariable\nReturn\n}\n}\n",
     true},
};

// SCOPED_TRACE names the row in a failure, and EXPECT rather than ASSERT lets the remaining rows
// run.
TEST(RegisterFrame, FunctionsRunWithoutALocalObjectOnlyWhenNothingReachesIt) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DefinedFunctionNeedsLocal(c.source, true), c.needsLocal) << c.source;
    }
}

// Rows such as the first, which give false with the fast paths on, must give true here. The
// sources are the same, so the switch alone accounts for the difference.
TEST(RegisterFrame, EveryFunctionWithoutFlagsKeepsItsLocalObjectWithTheFastPathsOff) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(DefinedFunctionNeedsLocal(c.source, false)) << c.source;
    }
}

}  // namespace
