// Lengths that scripts claim and texts that they double: past the caps the running
// script stops and the movie goes on, and nothing tries to make what the claim asks for.
// A sort of a million elements in order or in reverse neither runs out of stack nor
// partitions them one by one.

#include <cstdio>

#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/ScriptString.h"
#include "support/InterpreterTest.h"
#include "ScriptSnippets.h"

namespace {

using namespace snippets;

using ArrayStringLimitsTest = ScriptStopTest;

// r1: an array whose length is set to 2^31 - 1.
const std::string kClaimedLength = Array("1") + Store(1) + Reg(1) + "Push \"length\" 2147483647\nSetMember\n";

TEST_F(ArrayStringLimitsTest, AClaimedLengthStopsTheScriptInEveryWalk) {
    const struct {
        const char* method;
        const char* arguments;
    } kWalks[] = {{"join", ""},     {"toString", ""}, {"concat", "1"}, {"slice", ""},   {"reverse", ""},
                  {"push", "1"},    {"unshift", "1"}, {"shift", ""},   {"splice", "0"}};
    for (const auto& walk : kWalks) {
        SCOPED_TRACE(walk.method);
        player.traces.clear();
        PlayTwoFrames(kClaimedLength + Call(Reg(1), walk.method, walk.arguments) + "Push \"never\"\n" + kTrace);
        EXPECT_EQ(player.traces, (std::vector<std::string>{"next frame"}));
        ExpectThePlayerWentOn();
    }
}

TEST_F(ArrayStringLimitsTest, ASortPastItsLimitLeavesTheArray) {
    for (const char* options : {"0", "8"}) {
        SCOPED_TRACE(options);
        player.traces.clear();
        PlayTwoFrames(kClaimedLength + Call(Reg(1), "sort", options) + Member("length") + kTrace + Reg(1) + Member("0") +
                      kTrace);
        EXPECT_EQ(player.traces, (std::vector<std::string>{options[0] == '0' ? "2147483647" : "0", "1", "next frame"}));
        ExpectThePlayerWentOn();
    }
}

// s = "a"; loop { s = grow(s); trace(count) }: the trace count is the number of doublings
// that fitted under the length cap.
std::string Doubling(const std::string& grow) {
    return "Push \"a\"\nStoreRegister r1\nPop\nPush 0\nStoreRegister r2\nPop\nloop:\n" + grow +
           "StoreRegister r1\nPop\nPush r2\nIncrement\nStoreRegister r2\nTrace\nJump loop\n";
}

TEST_F(ArrayStringLimitsTest, DoublingATextStopsAtTheLengthCap) {
    int doublings = 0;
    for (uint64_t length = 1; length * 2 <= ScriptString::kMaxLength; length *= 2) doublings++;
    const struct {
        const char* name;
        std::string grow;
    } kGrowths[] = {
        {"Add", "Push r1 r1\nAdd\n"},
        {"StringConcat", "Push r1 r1\nStringConcat\n"},
        {"concat", Call(Reg(1), "concat", "r1")},
        {"join", Call(Array("r1 r1"), "join", "\"\"")},
    };
    for (const auto& growth : kGrowths) {
        SCOPED_TRACE(growth.name);
        player.traces.clear();
        PlayTwoFrames(Doubling(growth.grow));
        ASSERT_EQ(player.traces.size(), size_t(doublings) + 1);
        EXPECT_EQ(player.traces[size_t(doublings) - 1], std::to_string(doublings));
        ExpectThePlayerWentOn();
    }
}

TEST_F(ArrayStringLimitsTest, JoinWhoseSeparatorsAlonePassTheCapStops) {
    // 2^20 elements with a separator of 2^7 units: 2^27 units, twice the cap.
    std::string separator = "Push \"" + std::string(128, '-') + "\"\n";
    PlayTwoFrames(separator + Store(0) + New("Array", "1048576") + Store(1) + Call(Reg(1), "join", "r0") +
                  "Push \"never\"\n" + kTrace);
    EXPECT_EQ(player.traces, (std::vector<std::string>{"next frame"}));
    ExpectThePlayerWentOn();
}

// r1: "a" doubled 20 times; r3: its first half and "b"; r0: r1 + "b" + r1. Searching a
// text for such a pattern place by place would take some 2^38 unit comparisons.
TEST_F(ArrayStringLimitsTest, SearchesForLongPatternsEndInTimeProportionalToTheTexts) {
    const std::string source =
        "Push \"a\"\nStoreRegister r1\nPop\nPush 0\nStoreRegister r2\nPop\ndouble:\nPush r1 r1\nStringConcat\n"
        "StoreRegister r1\nPop\nPush r2\nIncrement\nStoreRegister r2\nPush 20\nLess\nIfTrue double\n" +
        Call(Reg(1), "substr", "0 524288") + "Push \"b\"\nStringConcat\n" + Store(3) + Reg(1) +
        "Push \"b\"\nStringConcat\n" + Reg(1) + "StringConcat\n" + Store(0) + Call(Reg(1), "indexOf", "r3") + kTrace +
        Call(Reg(0), "indexOf", "r3") + kTrace + Call(Reg(0), "lastIndexOf", "r3") + kTrace +
        Call(Reg(0), "split", "r3") + Store(2) + Reg(2) + kLength + Reg(2) + Member("0") + kLength + Reg(2) +
        Member("1") + kLength;
    PlayTwoFrames(source);
    EXPECT_EQ(player.traces, (std::vector<std::string>{"-1", "524288", "524288", "2", "524288", "1048576", "next frame"}));
    ExpectThePlayerWentOn();
}

// A million numbers in reverse and in order (sorted descending), and texts of equal
// width in reverse.
TEST_F(ArrayStringLimitsTest, AMillionOrderedOrReversedElementsSort) {
    constexpr int32_t kCount = 1000000;
    MovieWriter w(9);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    // a.sort(o), with both variables set from here.
    w.DoAction(ActionAssembler::AssembleOrDie("Push \"o\"\nGetVariable\nPush 1 \"a\"\nGetVariable\nPush \"sort\"\n"
                                              "CallMethod\nPop\nPush \"done\"\nTrace\n"))
        .ShowFrame()
        .End();
    const struct {
        const char* name;
        bool reversedInput;
        int options;
        bool text;
    } kRuns[] = {
        {"reversed numbers", true, 16, false},
        {"ordered numbers, descending", false, 18, false},
        {"reversed texts", true, 0, true},
    };
    for (const auto& run : kRuns) {
        SCOPED_TRACE(run.name);
        player.traces.clear();
        player.Open(WriteMovie(w).c_str(), true);
        ActionObject* array = player.globals.NewArray(0);
        ASSERT_NE(array, nullptr);
        ScriptHeap heap{&player.collector, &player.outOfMemory};
        for (int32_t i = 0; i < kCount; ++i) {
            int32_t n = run.reversedInput ? kCount - 1 - i : i;
            ScriptValue v;
            if (run.text) {
                char text[16];
                std::snprintf(text, sizeof text, "%07d", n);
                v.SetStringObject(ScriptStringRef::FromText(player.strings, text, 9).Get());
            } else {
                v.SetInt32(n, heap);
            }
            array->SetElement(i, v);
        }
        ScriptValue arrayValue;
        arrayValue.SetObject(array);
        player.script.SetVariable(player.levels.MainMovie(), "a", arrayValue);
        ScriptValue options;
        options.SetInt32(run.options, heap);
        player.script.SetVariable(player.levels.MainMovie(), "o", options);
        player.RunActions(0);
        ASSERT_EQ(player.traces, (std::vector<std::string>{"done"}));
        bool descending = run.options & 2;
        for (int32_t i = 0; i < kCount; i += 9973) {
            ScriptValue v;
            ASSERT_TRUE(array->GetElement(i, &v));
            int32_t expected = descending ? kCount - 1 - i : i;
            if (run.text) {
                char* text = v.GetString()->NewUtf8Copy();
                char want[16];
                std::snprintf(want, sizeof want, "%07d", expected);
                EXPECT_STREQ(text, want) << "element " << i;
                FreeText(text);
            } else {
                ASSERT_EQ(v.GetNumber(), expected) << "element " << i;
            }
        }
    }
}

}  // namespace
