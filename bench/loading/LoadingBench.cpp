// The loaders over local files: 1,000 small variable loads into script objects (loads a
// second), and the compressed movie of about 20 MB loaded into a clip until its first
// frame is in. Both run in a headless player on a test clock; the files are read by the
// player's own streams.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "player/ActionObject.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/LoadRequest.h"
#include "support/BenchMovies.h"
#include "support/HolderMovie.h"
#include "system/Clock.h"

namespace {

// A player on a movie of one frame with a clip "holder", on a test clock for its life.
struct BenchPlayer {
    explicit BenchPlayer(const std::string& moviePath) : previous(PlayerClock::Install(&clock)) {
        player.Open(moviePath.c_str(), true);
    }
    ~BenchPlayer() { PlayerClock::Install(previous); }
    TestPlayerClock clock{1000};
    PlayerClock* previous;
    HeadlessMoviePlayer player;
};

void BM_VariableLoads1000(benchmark::State& state) {
    const std::string movie = WriteBenchFile(HolderMovie(9, "Stop", 1).Finish(), "holder.qvx");
    const std::string vars = WriteBenchFile(std::vector<uint8_t>{'a', '=', '1', '&', 'b', '=', 't', 'w', 'o'}, "vars.txt");
    int64_t loads = 0;
    for (auto _ : state) {
        BenchPlayer bench(movie);
        MoviePlayer& player = bench.player;
        std::vector<ActionObject*> objects;
        for (int i = 0; i < 1000; i++) {
            ActionObject* object = player.globals.NewScriptObject(ActionObject::kMinCapacity);
            auto* request = new LoadRequest(&player.collector);
            request->SetUrl(("file://" + vars).c_str());
            request->fields.flags = LoadRequest::kDataLoad | LoadRequest::kTargetIsClipPath;
            request->SetTargetObject(object);
            player.loading.QueueLoadRequest(request);
        }
        player.loading.ProcessLoadRequests(false);
        loads += 1000;
    }
    state.counters["loads_per_s"] = benchmark::Counter(double(loads), benchmark::Counter::kIsRate);
    remove(movie.c_str());
    remove(vars.c_str());
}

void BM_ClipLoadToFirstFrame20MB(benchmark::State& state) {
    const std::string movie = WriteBenchFile(HolderMovie(9, "Stop", 1).Finish(), "holder.qvx");
    const std::string large = WriteBenchFile(BenchCompressedMovie(), "large.qvx");
    for (auto _ : state) {
        BenchPlayer bench(movie);
        HeadlessMoviePlayer& player = bench.player;
        auto* request = new LoadRequest(&player.collector);
        request->SetUrl(("file://" + large).c_str());
        request->SetTarget("/holder");
        request->fields.flags = LoadRequest::kTargetIsClipPath;
        player.loading.QueueLoadRequest(request);
        player.loading.ProcessLoadRequests(false);
        Movie* loaded = nullptr;
        for (int tick = 0; tick < 10000; tick++) {
            PlacedObject* root = player.levels.MainMovie()->GetOwnObject();
            PlacedObject* holder = root ? root->ChildAtDepth(1) : nullptr;
            Movie* m = holder && holder->OwnTimeline() ? holder->OwnTimeline()->GetMovie() : nullptr;
            if (m && m != player.levels.MainMovie() && m->GetFramesLoaded() >= 1) {
                loaded = m;
                break;
            }
            bench.clock.Advance(10);
            player.timing.Tick(true);
        }
        if (!loaded) {
            state.SkipWithError("the movie did not arrive");
            break;
        }
        benchmark::DoNotOptimize(loaded->GetFramesLoaded());
    }
    remove(movie.c_str());
    remove(large.c_str());
}

}  // namespace

BENCHMARK(BM_VariableLoads1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipLoadToFirstFrame20MB)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
