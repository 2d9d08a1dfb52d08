// The loaders over local files: 1,000 small variable loads into script objects (loads a
// second), and the compressed movie of about 20 MB loaded into a clip until its first
// frame is in. Both run in a headless player on a test clock; the files are read by the
// player's own streams.
// The same movie opened as the main movie until its first frame, from the loopback
// server and from a file, each in a child process of its own that reports its peak
// resident memory; beside them, curl fetching the movie's URL to /dev/null (the anchor:
// the transfer alone).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <cstdio>
#include <string>
#include <vector>

#include "player/ActionObject.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/LoadRequest.h"
#include "FirstFrameChild.h"
#include "support/BenchMovies.h"
#include "support/LoopbackHttpServer.h"
#include "support/HolderMovie.h"
#include "system/Clock.h"

extern char** environ;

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

qvx::test::LoopbackHttpServer& MovieServer() {
    static qvx::test::LoopbackHttpServer* server = [] {
        auto* s = new qvx::test::LoopbackHttpServer;
        const std::vector<uint8_t>& bytes = BenchCompressedMovie();
        s->Route("/large.qvx", qvx::test::LoopbackResponse::Ok(std::string(bytes.begin(), bytes.end()),
                                                              "application/octet-stream"));
        return s;
    }();
    return *server;
}

// Each iteration's time is the child's own measure, from opening to the first frame.
void RunFirstFrameRow(benchmark::State& state, const std::string& movie) {
    FirstFrameResult last;
    for (auto _ : state) {
        last = MeasureFirstFrameInChild(movie);
        if (!last.ok) {
            state.SkipWithError("the child did not reach the first frame");
            return;
        }
        state.SetIterationTime(last.milliseconds / 1000.0);
    }
    state.counters["peak_MB"] = double(last.peakKb) / 1024.0;
    state.counters["start_MB"] = double(last.peakBeforeKb) / 1024.0;
    state.counters["movie_MB"] = double(BenchCompressedMovie().size()) / (1024.0 * 1024.0);
}

void BM_NetworkMovieFirstFrame20MB(benchmark::State& state) { RunFirstFrameRow(state, MovieServer().Url("/large.qvx")); }

void BM_LocalMovieFirstFrame20MB(benchmark::State& state) {
    const std::string large = WriteBenchFile(BenchCompressedMovie(), "large-main.qvx");
    RunFirstFrameRow(state, large);
    remove(large.c_str());
}

void BM_CurlMovie20MB(benchmark::State& state) {
    std::string curl = "/usr/bin/curl";
    std::vector<std::string> args = {curl, "-s", "-f", "--noproxy", "*", "-o", "/dev/null", MovieServer().Url("/large.qvx")};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid;
        int status = 0;
        if (posix_spawn(&pid, curl.c_str(), nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
}

}  // namespace

BENCHMARK(BM_VariableLoads1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipLoadToFirstFrame20MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NetworkMovieFirstFrame20MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_LocalMovieFirstFrame20MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_CurlMovie20MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kFirstFrameFlag) == 0) return RunFirstFrameChild(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
