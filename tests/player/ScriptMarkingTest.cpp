// Scripts that run while the collector marks incrementally: every store a script makes
// into an object the marking has passed must reach the marking, or the sweep frees what
// the object still uses. The collector's marking check counts such misses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/InterpreterTest.h"

namespace {

class ScriptMarkingTest : public InterpreterTest {
protected:
    // Each "gc" trace ends the running marking and starts the next, whose first step
    // marks what the roots reach: the script runs on between two traces with the
    // objects it holds already marked, as in a long marking.
    void MarkOnTrace() {
        player.collector.SetMarkingCheck(true);
        player.traceHook = [&](const std::string& text) {
            if (text != "gc") return;
            player.collector.FinishIncrementalMarking();
            player.collector.StartIncrementalMarking();
        };
    }
    // The traces other than the marking ones.
    std::vector<std::string> Results() const {
        std::vector<std::string> out;
        for (const std::string& t : player.traces)
            if (t != "gc") out.push_back(t);
        return out;
    }
};

// An array held in a register grows to 40 elements: its entries and its index are
// rebuilt again and again while markings come and go.
TEST_F(ScriptMarkingTest, ArrayGrownWhileMarkingKeepsEveryElement) {
    MarkOnTrace();
    Run(R"(DefineFunctionWithRegisters build () {
    PushValues 0
    MakeArray
    StoreRegister r1
    Pop
    PushValues 0
    StoreRegister r2
    Pop
more:
    PushValues "gc"
    Trace
    PushValues r2 40
    Less
    LogicalNot
    IfTrue built
    PushValues r1 r2 "item" r2
    Add
    SetMember
    PushValues r2
    Increment
    StoreRegister r2
    Pop
    Jump more
built:
    PushValues r1 7
    GetMember
    Trace
    PushValues r1 39
    GetMember
    Trace
    PushValues r1 "length"
    GetMember
    Return
}
PushValues 0 "build"
CallFunction
Trace
)");
    player.collector.FinishIncrementalMarking();
    EXPECT_GT(player.collector.Collections(), 0u);
    EXPECT_EQ(player.collector.MarkingMisses(), 0u);
    EXPECT_EQ(Results(), (std::vector<std::string>{"item7", "item39", "40"}));
}

}  // namespace
