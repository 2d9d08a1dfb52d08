// Display objects past the scene's cap: a script that copies clips in a loop, or a chain
// of clips removed while their unload handlers copy a clip onto the freed depth, stops as
// when memory runs out; the count never passes the cap and matches the tree, the movie
// goes on, and clips removed make room again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/InterpreterTest.h"
#include "movie/Movie.h"
#include "player/UnloadChainMovie.h"

namespace {

constexpr uint32_t kLimit = 64;

// Every object below the scene's root, those that wait for their unload included.
uint32_t CountTree(const PlacedObject& object) {
    uint32_t count = 0;
    for (const PlacedObject* c = object.firstChild; c; c = c->nextSibling) count += 1 + CountTree(*c);
    return count;
}

class DisplayObjectCapTest : public InterpreterTest {
protected:
    void SetUp() override {
        player.scene.SetDisplayObjectLimit(kLimit);
        // Each trace looks at the count: within the cap, and what the tree holds.
        player.traceHook = [this](const std::string&) {
            const uint32_t count = player.scene.DisplayObjectCount();
            peak = std::max(peak, count);
            EXPECT_EQ(count, CountTree(player.scene.root));
        };
    }
    void ExpectThePlayerWentOn() {
        EXPECT_FALSE(player.IsAborting());
        EXPECT_FALSE(player.outOfMemory.IsRaised());
        EXPECT_TRUE(player.hostCommands.empty()) << "no abort, so no quit";
        EXPECT_EQ(player.TopScriptFrame(), nullptr);
        EXPECT_EQ(player.actionStack.Count(), 0u);
    }
    uint32_t peak = 0;
};

// Copies "/p" as c0, c1, ... at depths 16384 + i, tracing i after each copy, four times
// as many as the cap allows.
const std::string kCopyLoop =
    "Push 0\nStoreRegister r1\nPop\n"
    "loop: Push \"/p\" \"c\" r1\nStringConcat\nPush r1 16384\nAdd\nDuplicateClip\n"
    "Push r1\nTrace\nPush r1\nIncrement\nStoreRegister r1\nPush " + std::to_string(4 * kLimit) +
    "\nLess\nIfTrue loop\nPush \"never\"\nTrace";
// Removes three copies, then makes three new ones in their room.
const char* kRemoveAndCopyAgain =
    "Push \"/c0\"\nRemoveClip\nPush \"/c1\"\nRemoveClip\nPush \"/c2\"\nRemoveClip\n"
    "Push \"/p\" \"d0\" 20000\nDuplicateClip\nPush \"/p\" \"d1\" 20001\nDuplicateClip\n"
    "Push \"/p\" \"d2\" 20002\nDuplicateClip\n"
    "Push \"/d0\" 13\nGetClipProperty\nTrace\nPush \"/d1\" 13\nGetClipProperty\nTrace\n"
    "Push \"/d2\" 13\nGetClipProperty\nTrace\nPush \"next frame\"\nTrace";

TEST_F(DisplayObjectCapTest, ACopyLoopStopsAtTheCapAndRemovedClipsMakeRoom) {
    const int version = 6;
    MovieWriter empty(version);
    empty.ShowFrame();
    MovieWriter w(version);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    w.DefineSprite(1, empty);
    PlaceRecord p;
    p.flags = 0x2 | 0x20;
    p.id = 1;
    p.name = "p";
    w.Place(p);
    w.DoAction(ActionAssembler::AssembleOrDie(kCopyLoop)).ShowFrame();
    w.DoAction(ActionAssembler::AssembleOrDie(kRemoveAndCopyAgain)).ShowFrame().End();
    player.Open(WriteMovie(w).c_str(), true);
    player.RunActions(0);

    // The level's root object and "p" came first; the copy past the cap stopped the loop
    // before its trace.
    const size_t copies = kLimit - 2;
    ASSERT_EQ(player.traces.size(), copies);
    EXPECT_EQ(player.traces.back(), std::to_string(copies - 1));
    EXPECT_EQ(player.scene.DisplayObjectCount(), kLimit);
    EXPECT_EQ(CountTree(player.scene.root), kLimit);
    ExpectThePlayerWentOn();

    player.traces.clear();
    player.timing.Tick(true);
    EXPECT_EQ(player.traces, (std::vector<std::string>{"d0", "d1", "d2", "next frame"}));
    EXPECT_EQ(player.levels.MainMovie()->GetCurrentFrame(), 1);
    EXPECT_EQ(player.scene.DisplayObjectCount(), kLimit);
    EXPECT_EQ(peak, kLimit);
    ExpectThePlayerWentOn();
}

TEST_F(DisplayObjectCapTest, AnUnloadChainStopsAtTheCapAndItsWaitingClipsGo) {
    constexpr int kSteps = 1000;
    std::vector<uint8_t> bytes = UnloadChainMovie(kSteps, true);
    Movie* main = player.levels.MainMovie();
    main->ReceiveData(bytes.data(), int32_t(bytes.size()));
    main->GotoFrame(0, false);
    player.RunActions();

    // Each step leaves a clip and its child waiting: the chain ends long before its steps.
    EXPECT_GE(player.traces.size(), size_t(kLimit / 2 - 4));
    EXPECT_LT(player.traces.size(), size_t(kLimit));
    EXPECT_LE(peak, kLimit);
    ExpectThePlayerWentOn();
    // The waiting clips went once the scripts stopped: the root, "p" and the last copy.
    EXPECT_LE(player.scene.DisplayObjectCount(), 4u);
    EXPECT_EQ(player.scene.DisplayObjectCount(), CountTree(player.scene.root));
    EXPECT_NE(player.script.ResolveTargetClip(nullptr, "/p", nullptr), nullptr);

    // A new copy of "p" finds room; it removes itself in turn, and the chain goes on
    // from its count until the cap stops it again.
    const size_t stoppedAt = player.traces.size();
    player.traces.clear();
    const std::vector<uint8_t> copy = ActionAssembler::AssembleOrDie("Push \"/p\" \"e\" 30000\nDuplicateClip\n"
                                                                     "Push \"/e\" 13\nGetClipProperty\nTrace");
    player.scene.QueueFrameActions(copy.data(), 0, main, int32_t(copy.size()));
    player.RunActions();
    ASSERT_GE(player.traces.size(), 2u);
    EXPECT_EQ(player.traces[0], "e");
    EXPECT_EQ(player.traces[1], std::to_string(stoppedAt));
    EXPECT_LT(player.traces.size(), size_t(kLimit));
    EXPECT_LE(peak, kLimit);
    ExpectThePlayerWentOn();
}

// Tags past the cap while no script runs: the refusal stops the movie as any failed
// allocation outside a script does, and its objects go.
TEST_F(DisplayObjectCapTest, TagsPastTheCapOutsideScriptsStopTheMovie) {
    MovieWriter w(6);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    w.DoAction(ActionAssembler::AssembleOrDie("Push \"first\"\nTrace")).ShowFrame();
    for (uint32_t d = 1; d <= 2 * kLimit; d++) w.PlaceObject(1, uint16_t(d), Matrix());
    w.DoAction(ActionAssembler::AssembleOrDie("Push \"second\"\nTrace")).ShowFrame().End();
    player.Open(WriteMovie(w).c_str(), true);
    player.RunActions(0);
    player.timing.Tick(true);
    EXPECT_EQ(player.traces, (std::vector<std::string>{"first"}));
    EXPECT_EQ(player.hostCommands, (std::vector<std::string>{MoviePlayer::kQuitCommand}));
    EXPECT_EQ(player.scene.DisplayObjectCount(), CountTree(player.scene.root));
    EXPECT_EQ(player.scene.root.firstChild, nullptr);
}

}  // namespace
