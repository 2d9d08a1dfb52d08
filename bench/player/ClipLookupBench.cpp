// Variable reads from a script's clip nested among a few hundred display objects: every
// read builds the scope list, which asks the clip's script object whether its clip is
// still in the scene. And one frame's chain of removals and copies (UnloadChainMovie) at
// two lengths, whose removed clips all wait in the tree while the chain runs: the time
// per step should not grow with the length.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/Movie.h"
#include "player/ClipTreeMovie.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/ScriptString.h"
#include "player/UnloadChainMovie.h"

namespace {

// Level 0: 30 clips of 10 children each at depths 1..30, then "a" holding "b" holding "c".
std::vector<uint8_t> CrowdMovie() {
    const int version = 6;
    MovieWriter w(version);
    w.DefineSprite(2, SpriteWithChildren(version, {}));
    std::vector<std::pair<uint16_t, std::string>> children;
    for (int i = 0; i < 10; ++i) children.emplace_back(2, "k" + std::to_string(i));
    w.DefineSprite(3, SpriteWithChildren(version, children));
    w.DefineSprite(4, SpriteWithChildren(version, {{2, "c"}}));
    w.DefineSprite(5, SpriteWithChildren(version, {{4, "b"}}));
    for (int i = 0; i < 31; ++i) {
        PlaceRecord place;
        place.flags = 0x2 | 0x20;
        place.depth = uint16_t(i + 1);
        place.id = i < 30 ? 3 : 5;
        place.name = i < 30 ? "g" + std::to_string(i) : "a";
        w.Place(place);
    }
    w.ShowFrame().End();
    return w.Finish();
}

// With state.range(0) = 1, scripts have already made the objects of all the other clips.
void BM_VariableReadInNestedClip(benchmark::State& state) {
    HeadlessMoviePlayer player;
    std::vector<uint8_t> bytes = CrowdMovie();
    player.levels.MainMovie()->ReceiveData(bytes.data(), int32_t(bytes.size()));
    player.levels.MainMovie()->GotoFrame(0, false);
    Timeline* clip = player.script.ResolveTargetClip(nullptr, "/a/b/c", nullptr);
    if (!clip) {
        state.SkipWithError("clip c was not placed");
        return;
    }
    for (int i = 0; state.range(0) && i < 30; ++i) {
        std::string group = "/g" + std::to_string(i);
        player.GetClipObject(player.script.ResolveTargetClip(nullptr, group.c_str(), nullptr));
        for (int k = 0; k < 10; ++k)
            player.GetClipObject(
                player.script.ResolveTargetClip(nullptr, (group + "/k" + std::to_string(k)).c_str(), nullptr));
    }
    ScriptString* name = player.script.Intern("v");
    ScriptValue value;
    value.SetBoolean(true);
    player.script.SetVariable(clip, name, value);
    for (auto _ : state) {
        ScriptValue read;
        if (!player.script.GetVariable(clip, name, &read, nullptr, nullptr) || !read.IsBoolean()) {
            state.SkipWithError("the variable was not found");
            break;
        }
        benchmark::DoNotOptimize(read);
    }
}

void BM_UnloadChain(benchmark::State& state) {
    const int steps = int(state.range(0));
    std::vector<uint8_t> bytes = UnloadChainMovie(steps);
    for (auto _ : state) {
        HeadlessMoviePlayer player;
        player.levels.MainMovie()->ReceiveData(bytes.data(), int32_t(bytes.size()));
        player.levels.MainMovie()->GotoFrame(0, false);
        player.RunActions();
        ScriptValue count;
        if (!player.script.GetVariable(player.levels.MainMovie(), "n", &count, nullptr, nullptr) || !count.IsNumber() ||
            count.GetNumber() != steps + 1) {
            state.SkipWithError("the chain stopped early");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * steps);
}

}  // namespace

BENCHMARK(BM_VariableReadInNestedClip)->Arg(0)->Arg(1);
BENCHMARK(BM_UnloadChain)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
