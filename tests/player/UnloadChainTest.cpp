// A chain of clips that remove themselves while an unload handler copies a clip onto the
// freed depth: the removed clips pile up in the tree until the scripts end, and finding
// the script object of a clip, whether a timeline is still in the scene, or a child by
// depth or by name must not get dearer with every clip that waits.
#include <gtest/gtest.h>

#include "movie/Movie.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/UnloadChainMovie.h"

namespace {

struct ChainWork {
    uint64_t lookups = 0;  // clip objects and live timelines (PlayerScriptHost)
    uint64_t listSteps = 0;  // children passed by depth and by name (SceneRoot)
};

ChainWork RunChain(int steps) {
    HeadlessMoviePlayer player;
    std::vector<uint8_t> bytes = UnloadChainMovie(steps);
    Movie* main = player.levels.MainMovie();
    main->ReceiveData(bytes.data(), int32_t(bytes.size()));
    main->GotoFrame(0, false);
    const uint64_t lookups = player.ObjectHost().LookupSteps();
    const uint64_t listSteps = player.scene.listSteps;
    player.RunActions();

    ScriptValue count;
    EXPECT_TRUE(player.script.GetVariable(main, player.script.Intern("n"), &count, nullptr, nullptr));
    EXPECT_TRUE(count.IsNumber() && count.GetNumber() == steps + 1) << "every handler ran";
    EXPECT_FALSE(player.IsAborting());
    // The clips that waited for their handlers have gone; "p" stays.
    EXPECT_EQ(player.script.ResolveTargetClip(nullptr, "/c", nullptr), nullptr);
    EXPECT_NE(player.script.ResolveTargetClip(nullptr, "/p", nullptr), nullptr);
    return {player.ObjectHost().LookupSteps() - lookups, player.scene.listSteps - listSteps};
}

TEST(UnloadChain, WorkPerStepDoesNotGrowWithTheClipsThatWait) {
    // Each step runs two entries, a few variable and path reads and a copy; none of
    // them reads more than a handful of entries when it does not scan what waits.
    constexpr uint64_t kLookupsPerStep = 200;
    constexpr uint64_t kListStepsPerStep = 50;
    constexpr int kShort = 500, kLong = 2000;
    ChainWork shortChain = RunChain(kShort);
    ChainWork longChain = RunChain(kLong);
    EXPECT_LE(longChain.lookups, kLookupsPerStep * kLong);
    EXPECT_LE(longChain.listSteps, kListStepsPerStep * kLong);
    // Four times the steps: per step, at most half as much again as the short chain.
    EXPECT_LE(2 * longChain.lookups * kShort, 3 * shortChain.lookups * kLong);
    EXPECT_LE(2 * longChain.listSteps * kShort, 3 * shortChain.listSteps * kLong);
}

}  // namespace
