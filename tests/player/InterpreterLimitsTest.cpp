// The interpreter's limits: nesting and recursion, the script time limit and the slow-
// script question, crafted code that points outside its entry, and the queue order.

#include <gtest/gtest.h>

#include "support/InterpreterTest.h"
#include "player/ScriptString.h"
#include "player/ValueStack.h"

namespace {

const char* kEndlessRecursion = "DefineFunction r () {\n Push 0 \"r\"\n CallFunction\n Return\n}\nPush 0 \"r\"\nCallFunction\n"
                                "Push \"after\"\nTrace";

TEST_F(InterpreterTest, EndlessRecursionAbortsAndDropsEveryQueue) {
    EXPECT_TRUE(RunScripts({kEndlessRecursion, "Push \"second entry\"\nTrace"}).empty());
    EXPECT_TRUE(player.IsAborting());
    EXPECT_EQ(player.TopScriptFrame(), nullptr);
    EXPECT_EQ(player.scene.frameCount, 0);
    EXPECT_EQ(player.actionStack.Count(), 0u);
    for (ActionFifo* queue : {&player.scene.initQueue, &player.scene.constructQueue, &player.scene.frameQueue,
                              &player.scene.priorityQueue}) {
        EXPECT_EQ(queue->head, nullptr);
        EXPECT_TRUE(queue->disabled) << "nothing is queued until the player resets them";
    }
}

TEST_F(InterpreterTest, AfterAnAbortNoFurtherActionsRun) {
    Run(kEndlessRecursion);
    ASSERT_TRUE(player.IsAborting());
    QueueRaw(ActionAssembler::AssembleOrDie("Push \"late\"\nTrace"));
    player.RunActions(0);
    EXPECT_TRUE(player.traces.empty());
}

TEST_F(InterpreterTest, TheNextMovieRunsItsScriptsAfterAnAbort) {
    Run(kEndlessRecursion);
    ASSERT_TRUE(player.IsAborting());
    player.traces.clear();
    EXPECT_EQ(Run("Push \"next movie\"\nTrace"), (std::vector<std::string>{"next movie"}));
    EXPECT_FALSE(player.IsAborting());
}

TEST_F(InterpreterTest, RecursionLimitFromTheMovie) {
    // A lower limit from the script-limits setting stops recursion earlier, still as an abort.
    player.SetScriptLimits(10, 15000);
    int depth = 0;
    player.traceHook = [&](const std::string&) { depth++; };
    Run("DefineFunction r () {\n Push \"in\"\n Trace\n Push 0 \"r\"\n CallFunction\n Return\n}\nPush 0 \"r\"\n"
        "CallFunction");
    EXPECT_TRUE(player.IsAborting());
    EXPECT_GE(depth, 8);
    EXPECT_LE(depth, 10);
}

// Recursion n deep through each kind of call: r(n) calls itself until n is 1, which
// traces "bottom". A call is refused once the frame count has reached the limit (256),
// the bottom frame counted: 255 frames of r fit above it, the 256th call aborts.
struct RecursionCase {
    const char* name;
    const char* define;   // defines r (and o for methods)
    const char* recurse;  // calls r with n - 1 (pushed before it)
    const char* start;    // calls r with the pushed n
};
std::ostream& operator<<(std::ostream& out, const RecursionCase& c) { return out << c.name; }

const RecursionCase kRecursionCases[] = {
    {"Function", "", " Push 1 \"r\"\n CallFunction\n Pop\n", "Push 1 \"r\"\nCallFunction\nPop\n"},
    {"Method", "Push \"o\" \"m\" \"r\"\nGetVariable\nPush 1\nMakeObject\nSetVariable\n",
     " Push 1 \"o\"\n GetVariable\n Push \"m\"\n CallMethod\n Pop\n",
     "Push 1 \"o\"\nGetVariable\nPush \"m\"\nCallMethod\nPop\n"},
    {"Constructor", "", " Push 1 \"r\"\n NewObject\n Pop\n", "Push 1 \"r\"\nNewObject\nPop\n"},
};

class RecursionLimitTest : public InterpreterTest, public ::testing::WithParamInterface<RecursionCase> {
protected:
    std::vector<std::string> Recurse(int depth) {
        const RecursionCase& c = GetParam();
        std::string source = std::string("DefineFunction r (n) {\n Push \"n\"\n GetVariable\n Push 2\n Less\n"
                                         " IfTrue base\n Push \"n\"\n GetVariable\n Decrement\n") +
                             c.recurse + " Push 0\n Return\n base: Push \"bottom\"\n Trace\n}\n" + c.define +
                             "Push " + std::to_string(depth) + "\n" + c.start + "Push \"after\"\nTrace";
        return Run(source);
    }
};

TEST_P(RecursionLimitTest, TheFrameAtTheLimitRunsAndTheNextCallAborts) {
    EXPECT_EQ(Recurse(255), (std::vector<std::string>{"bottom", "after"}));
    EXPECT_FALSE(player.IsAborting());
    player.traces.clear();
    EXPECT_TRUE(Recurse(256).empty());
    EXPECT_TRUE(player.IsAborting());
}
INSTANTIATE_TEST_SUITE_P(Interpreter, RecursionLimitTest, ::testing::ValuesIn(kRecursionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The frame call counts frames the same way: frame 2 calls itself while n stays above 1.
TEST_F(InterpreterTest, FrameCallRecursionStopsAtTheSameLimit) {
    auto run = [&](int depth) {
        MovieWriter w(9);
        w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
        w.DoAction(ActionAssembler::AssembleOrDie("Push \"n\" " + std::to_string(depth) +
                                                  "\nSetVariable\nPush 2\nCallFrame\nPush \"after\"\nTrace"))
            .ShowFrame();
        w.DoAction(ActionAssembler::AssembleOrDie("Push \"n\"\nGetVariable\nPush 2\nLess\nIfTrue base\n"
                                                  "Push \"n\" \"n\"\nGetVariable\nDecrement\nSetVariable\nPush 2\n"
                                                  "CallFrame\nJump end\nbase: Push \"bottom\"\nTrace\n"
                                                  "end: Push 0\nPop"))
            .ShowFrame()
            .End();
        player.traces.clear();
        player.Open(WriteMovie(w).c_str(), true);
        player.RunActions(0);
        return player.traces;
    };
    EXPECT_EQ(run(255), (std::vector<std::string>{"bottom", "after"}));
    EXPECT_FALSE(player.IsAborting());
    EXPECT_TRUE(run(256).empty());
    EXPECT_TRUE(player.IsAborting());
}

// Memory that runs out in a script stops the scripts that run, as an abort would, but
// the movie goes on: the next frame's script runs.
using OutOfMemoryStopTest = ScriptStopTest;

TEST_F(OutOfMemoryStopTest, EndlessPushStopsAtTheStackCap) {
    PlayTwoFrames("loop: Push 1\nJump loop\nPush \"never\"\nTrace");
    EXPECT_EQ(player.traces, (std::vector<std::string>{"next frame"}));
    // The stack reached its cap and never grew past it.
    EXPECT_EQ(player.actionStack.Capacity(), ValueStack::kMaxValues);
    ExpectThePlayerWentOn();
}

TEST_F(OutOfMemoryStopTest, EndlessPushInsideNestedCallsStopsThemAll) {
    PlayTwoFrames("DefineFunction inner () {\n loop: Push 1\n Jump loop\n}\nDefineFunction outer () {\n"
                  " Push 0 \"inner\"\n CallFunction\n Push \"outer goes on\"\n Trace\n}\nPush 0 \"outer\"\n"
                  "CallFunction\nPush \"after\"\nTrace");
    EXPECT_EQ(player.traces, (std::vector<std::string>{"next frame"}));
    EXPECT_EQ(player.actionStack.Capacity(), ValueStack::kMaxValues);
    ExpectThePlayerWentOn();
}

TEST_F(OutOfMemoryStopTest, AnyFailedAllocationStopsAfterItsAction) {
    // The flag as a failed allocation inside an action raises it.
    player.traceHook = [&](const std::string& text) {
        if (text == "fails") player.outOfMemory.Raise();
    };
    PlayTwoFrames("Push \"fails\"\nTrace\nPush \"then\"\nTrace");
    EXPECT_EQ(player.traces, (std::vector<std::string>{"fails", "next frame"}));
    ExpectThePlayerWentOn();
}

// s = s + s from one unit: each doubling traces its count, so the trace count is the
// longest string made (2 to that power units).
std::string Doubling(const char* join) {
    return std::string("Push \"a\"\nStoreRegister r1\nPop\nPush 0\nStoreRegister r2\nPop\nloop: Push r1 r1\n") + join +
           "\nStoreRegister r1\nPop\nPush r2\nIncrement\nStoreRegister r2\nTrace\nJump loop";
}

TEST_F(OutOfMemoryStopTest, DoublingAStringStopsAtTheLengthCap) {
    int doublings = 0;
    for (uint64_t length = 1; length * 2 <= ScriptString::kMaxLength; length *= 2) doublings++;
    for (const char* join : {"Add", "StringConcat"}) {
        for (int version : {5, 9}) {
            SCOPED_TRACE(std::string(join) + " in version " + std::to_string(version));
            player.traces.clear();
            player.hostCommands.clear();
            PlayTwoFrames(Doubling(join), version);
            ASSERT_EQ(player.traces.size(), size_t(doublings) + 1);
            EXPECT_EQ(player.traces[size_t(doublings) - 1], std::to_string(doublings));
            ExpectThePlayerWentOn();
        }
    }
}

// Variables sent with a request: one long string (2^24 units) goes, copies of it that
// together pass the cap are refused like a string that long.
TEST_F(OutOfMemoryStopTest, VariablesOfARequestStopAtTheLengthCap) {
    auto send = [&](int copies) {
        std::string source = "Push \"a\"\nStoreRegister r1\nPop\nPush 0\nStoreRegister r2\nPop\n"
                             "loop: Push r1 r1\nAdd\nStoreRegister r1\nPop\nPush r2\nIncrement\nStoreRegister r2\n"
                             "Push 24\nLess\nIfTrue loop\n";
        for (int i = 0; i < copies; i++) source += "Push \"v" + std::to_string(i) + "\" r1\nSetVariable\n";
        source += "Push \"http://a/x\" \"\"\nGetUrlByValue Post\nPush \"after\"\nTrace";
        player.traces.clear();
        player.requests.clear();
        PlayTwoFrames(source);
        player.loading.ProcessLoadRequests(false);
    };
    send(1);
    ASSERT_EQ(player.requests.size(), 1u);
    EXPECT_GT(player.requests[0].body.size(), 1u << 24);
    EXPECT_EQ(player.traces, (std::vector<std::string>{"after", "next frame"}));
    send(5);
    EXPECT_TRUE(player.requests.empty());
    EXPECT_EQ(player.traces, (std::vector<std::string>{"next frame"}));
    ExpectThePlayerWentOn();
}

TEST_F(InterpreterTest, NestedRunsAreRefusedWithoutPermission) {
    QueueRaw(ActionAssembler::AssembleOrDie("Push \"queued\"\nTrace"));
    player.traceHook = [&](const std::string& text) {
        if (text != "outer") return;
        // A run from inside a script without nesting allowed does nothing.
        QueueRaw(ActionAssembler::AssembleOrDie("Push \"inner\"\nTrace"));
        player.RunActions(0);
    };
    QueueRaw(ActionAssembler::AssembleOrDie("Push \"outer\"\nTrace"));
    player.RunActions(0);
    EXPECT_EQ(player.traces, (std::vector<std::string>{"queued", "outer", "inner"}));
}

// Every trace moves the clock by 1 ms; a loop of three actions per trace reaches the
// 65,536-action check after about 21.8 s of script time.
const char* kEndlessLoop = "loop: Push \"t\"\nTrace\nJump loop";

TEST_F(InterpreterTest, SlowScriptStopAnswerAborts) {
    player.stopSlowScript = true;
    player.traceHook = [&](const std::string&) { clock.Advance(1); };
    Run(kEndlessLoop);
    EXPECT_EQ(player.slowScriptQuestions, 1);
    EXPECT_TRUE(player.IsAborting());
    // Each trace is a millisecond: the question waited for the 15 s limit, and came at
    // the first check after it (every 65,536 actions, three per trace).
    EXPECT_GT(player.traces.size(), 15000u);
    EXPECT_LE(player.traces.size(), 65536u / 3 + 1);
}

TEST_F(InterpreterTest, SlowScriptContinueAsksAgainAfterAFullLimit) {
    uint32_t firstQuestionAt = 0;
    player.traceHook = [&](const std::string&) {
        clock.Advance(1);
        if (player.slowScriptQuestions == 1 && !player.stopSlowScript) {
            firstQuestionAt = clock.Milliseconds();
            player.stopSlowScript = true;
        }
    };
    Run(kEndlessLoop);
    EXPECT_EQ(player.slowScriptQuestions, 2);
    EXPECT_TRUE(player.IsAborting());
    uint32_t secondQuestionAt = clock.Milliseconds();
    EXPECT_GE(secondQuestionAt - firstQuestionAt, 15000u);
}

// A name of 2^17 units costs as much to intern as many actions, so a loop looking it up
// meets the limit at the first pass after 15 s (a second a pass) rather than after
// 65,536 actions.
TEST_F(InterpreterTest, LoopOverALongNameMeetsTheTimeLimitAtOnce) {
    std::string source = "Push \"a\"\nStoreRegister r1\nPop\n";
    for (int i = 0; i < 17; i++) source += "Push r1 r1\nAdd\nStoreRegister r1\nPop\n";
    source += "loop: Push r1\nGetVariable\nPop\nPush \"t\"\nTrace\nJump loop";
    player.stopSlowScript = true;
    player.traceHook = [&](const std::string&) { clock.Advance(1000); };
    Run(source);
    EXPECT_EQ(player.slowScriptQuestions, 1);
    EXPECT_TRUE(player.IsAborting());
    EXPECT_GE(player.traces.size(), 15u);
    EXPECT_LE(player.traces.size(), 17u);
}

TEST_F(InterpreterTest, ShortScriptsAskNothing) {
    player.traceHook = [&](const std::string&) { clock.Advance(100000); };
    Run("Push 1\nTrace");
    EXPECT_EQ(player.slowScriptQuestions, 0);
    EXPECT_FALSE(player.IsAborting());
}

// The script time limit on a clock of its own, which moves while the player clock stands
// still (as a render tool's does), and the limits that set it: the movie's script-limits
// tag, and the administrator's limit that replaces it.
class SteppingClock final : public PlayerClock {
public:
    static constexpr uint32_t kStep = 250;
    uint32_t Milliseconds() override { return now += kStep; }
    uint32_t now = 0;
};

struct ScriptLimitCase {
    const char* name;
    int tagSeconds;           // the movie's script-limits tag, 0 for none
    int32_t administratorMs;  // 0 for none
    uint32_t limitMs;         // the limit that applies
};
std::ostream& operator<<(std::ostream& out, const ScriptLimitCase& c) { return out << c.name; }

class ScriptClockTest : public InterpreterTest, public ::testing::WithParamInterface<ScriptLimitCase> {};

TEST_P(ScriptClockTest, QuestionComesAtTheFirstCheckPastTheLimit) {
    const ScriptLimitCase& c = GetParam();
    SteppingClock scriptClock;
    player.SetScriptClock(&scriptClock);
    player.SetScriptStuckTimeout(c.administratorMs);
    player.stopSlowScript = true;
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    if (c.tagSeconds) w.Tag(kTagCodeScriptLimits, Bytes({0, 1, c.tagSeconds, 0}));
    w.DoAction(ActionAssembler::AssembleOrDie("loop: Jump loop")).ShowFrame().End();
    player.Open(WriteMovie(w).c_str(), true);
    player.RunActions(0);
    EXPECT_EQ(player.slowScriptQuestions, 1);
    EXPECT_TRUE(player.IsAborting());
    // The script clock was read when the script started, then at each check.
    const uint32_t elapsed = scriptClock.now - SteppingClock::kStep;
    EXPECT_GT(elapsed, c.limitMs);
    EXPECT_LE(elapsed, c.limitMs + SteppingClock::kStep);
}

const ScriptLimitCase kScriptLimitCases[] = {
    {"PlayerDefault", 0, 0, 15000},
    {"MovieTag", 2, 0, 2000},
    {"AdministratorReplacesALongerMovieLimit", 60, 1000, 1000},
    {"AdministratorReplacesAShorterMovieLimit", 2, 5000, 5000},
    {"AdministratorReplacesTheDefault", 0, 500, 500},
};
INSTANTIATE_TEST_SUITE_P(InterpreterLimits, ScriptClockTest, ::testing::ValuesIn(kScriptLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Crafted code: each ends its own entry without reading past it; the entry after it
// still runs. The bytes sit in a buffer of their exact size.
struct CraftedCase {
    const char* name;
    const char* source;
    std::vector<std::string> before = {};  // traced before the bad action
};
std::ostream& operator<<(std::ostream& out, const CraftedCase& c) { return out << c.name; }

class CraftedCodeTest : public InterpreterTest, public ::testing::WithParamInterface<CraftedCase> {};

TEST_P(CraftedCodeTest, StopsItsEntryAndNothingElse) {
    QueueRaw(ActionAssembler::AssembleOrDie(GetParam().source));
    QueueRaw(ActionAssembler::AssembleOrDie("Push \"next\"\nTrace"));
    player.RunActions(0);
    std::vector<std::string> expected = GetParam().before;
    expected.push_back("next");
    EXPECT_EQ(player.traces, expected);
    EXPECT_FALSE(player.IsAborting());
    EXPECT_EQ(player.TopScriptFrame(), nullptr);
    EXPECT_EQ(player.actionStack.Count(), 0u);
}

const CraftedCase kCraftedCases[] = {
    {"JumpFarForward", "raw 99 02 00 30 75\nPush \"x\"\nTrace"},
    {"JumpBeforeTheStart", "Push 1\nraw 99 02 00 00 80\nTrace"},
    {"BranchOutside", "Push true\nraw 9D 02 00 FF 7F\nTrace"},
    {"ActionLengthPastTheEnd", "Push 1\nTrace\nraw 96 FF 00 07", {"1"}},
    {"LengthFieldCutOff", "Push 1\nPop\nraw 96 05"},
    {"TextWithoutItsNul", "raw 96 03 00 00 41 42\nTrace"},
    {"TryBlockLargerThanTheCode", "raw 8F 08 00 01 FF 7F 00 00 00 00 65 00\nPush \"x\"\nTrace"},
    {"WithBlockLargerThanTheCode", "Push 0\nMakeObject\nraw 94 02 00 FF 7F\nPush \"x\"\nTrace"},
    {"FunctionBodyLargerThanTheCode", "raw 9B 05 00 66 00 00 00 FF 7F\nPush \"x\"\nTrace"},
    {"FunctionHeaderCutShort", "raw 9B 03 00 66 00 02\nPush \"x\"\nTrace"},
    {"RegisterFunctionParameterWithoutNul",
     "raw 8E 09 00 00 01 00 02 00 00 01 61 62 00\nPush \"x\"\nTrace"},
    {"ConstantsCountBeyondTexts", "raw 88 04 00 09 00 61 00\nPush c0 c5 \"x\"\nTrace\nTrace\nTrace\nraw 99 02 00 00 80"},
    {"GoToLabelWithoutNul", "raw 8C 02 00 61 62\nPush \"x\"\nraw 99 02 00 00 80"},
    {"ThrowAndJumpOutside", "TryBlock {\n Push 1\n Throw\n} Catch e {\n raw 99 02 00 00 80\n}"},
};
INSTANTIATE_TEST_SUITE_P(Interpreter, CraftedCodeTest, ::testing::ValuesIn(kCraftedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterpreterTest, EntryWithoutALengthOutsideEveryMovieDoesNotRun) {
    std::vector<uint8_t> code = ActionAssembler::AssembleOrDie("Push \"unbounded\"\nTrace");
    player.scene.frameQueue.Add(code.data(), 0, nullptr, ActionFifoEntry::kNoEvent, nullptr, nullptr,
                                ActionFifoEntry::kUnlimited);
    QueueRaw(ActionAssembler::AssembleOrDie("Push \"bounded\"\nTrace"));
    player.RunActions(0);
    EXPECT_EQ(player.traces, (std::vector<std::string>{"bounded"}));
}

TEST_F(InterpreterTest, InitActionsRunBeforeTheNextFrameAction) {
    QueueRaw(ActionAssembler::AssembleOrDie("Push \"frame 1\"\nTrace"));
    QueueRaw(ActionAssembler::AssembleOrDie("Push \"frame 2\"\nTrace"));
    std::vector<uint8_t> init = ActionAssembler::AssembleOrDie("Push \"init\"\nTrace");
    bool queued = false;
    player.traceHook = [&](const std::string& text) {
        if (text != "frame 1" || queued) return;
        queued = player.scene.initQueue.Add(init.data(), 0, nullptr, ActionFifoEntry::kNoEvent, nullptr, nullptr,
                                            int32_t(init.size()));
    };
    player.RunActions(0);
    EXPECT_EQ(player.traces, (std::vector<std::string>{"frame 1", "init", "frame 2"}));
}

TEST_F(InterpreterTest, PriorityQueueRunsBeforeFrameActions) {
    QueueRaw(ActionAssembler::AssembleOrDie("Push \"frame\"\nTrace"));
    std::vector<uint8_t> urgent = ActionAssembler::AssembleOrDie("Push \"priority\"\nTrace");
    player.scene.priorityQueue.Add(urgent.data(), 0, nullptr, ActionFifoEntry::kNoEvent, nullptr, nullptr,
                                   int32_t(urgent.size()));
    player.RunActions(0);
    EXPECT_EQ(player.traces, (std::vector<std::string>{"priority", "frame"}));
}

TEST_F(InterpreterTest, SharedRegistersAreNotSeenByNestedRuns) {
    // A function without registers of its own runs in a nested run with fresh ones.
    EXPECT_EQ(Run("Push 5\nStoreRegister r1\nPop\nDefineFunction f () {\n Push r1\n Return\n}\nPush 0 \"f\"\n"
                  "CallFunction\nTrace\nPush r1\nTrace"),
              (std::vector<std::string>{"undefined", "5"}));
}

TEST_F(InterpreterTest, NestedRunWithoutANewFrameDoesNotReenterTheRunningEntry) {
    player.traceHook = [&](const std::string& text) {
        if (text != "outer") return;
        QueueRaw(ActionAssembler::AssembleOrDie("Push \"inner\"\nTrace"));
        player.RunActions(1);
    };
    QueueRaw(ActionAssembler::AssembleOrDie("Push \"outer\"\nTrace"));
    player.RunActions(0);
    EXPECT_EQ(player.traces, (std::vector<std::string>{"outer", "inner"}));
    EXPECT_FALSE(player.IsAborting());
}

// A purge of the unreferenced set (objects without counts) spares what scripts hold on
// the action stack and in registers: the purge happens in the middle of the script.
TEST_F(InterpreterTest, PurgeSparesObjectsOnTheStackAndInRegisters) {
    player.traceHook = [&](const std::string& text) {
        if (text == "purge") player.collector.Unreferenced().Purge();
    };
    EXPECT_EQ(Run("Push \"k\" 5 1\nMakeObject\nPush \"j\" 6 1\nMakeObject\nStoreRegister r1\nPop\nPush \"purge\"\n"
                  "Trace\nPush \"k\"\nGetMember\nTrace\nPush r1 \"j\"\nGetMember\nTrace"),
              (std::vector<std::string>{"purge", "5", "6"}));
}

}  // namespace
