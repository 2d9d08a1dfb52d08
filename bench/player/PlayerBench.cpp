// The headless player over generated movies: opening and playing 1,000 frames of a movie
// of 200 shapes, 20 moving sprites and a clip layer (ticks per second, and the peak
// resident memory of the process), and the time from Open to the first frame drawn for
// a compressed movie of about 20 MB.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "player/HeadlessMoviePlayer.h"
#include "support/BenchMovies.h"
#include "system/Clock.h"

namespace {

std::string WriteTemp(const std::vector<uint8_t>& bytes, const char* name) {
    std::string path = "/tmp/qvx-bench-" + std::to_string(getpid()) + "-" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return std::string();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

// A headless player that draws its stage, on a test clock installed for its life.
struct BenchPlayer {
    BenchPlayer() : previous(PlayerClock::Install(&clock)) { player.drawsStage = true; }
    ~BenchPlayer() { PlayerClock::Install(previous); }
    TestPlayerClock clock{1000};
    PlayerClock* previous;
    HeadlessMoviePlayer player{550, 400};
};

double PeakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_PlayerOpenAndPlay1000Frames(benchmark::State& state) {
    const std::string path = WriteTemp(BenchShapesMovie(), "shapes.qvx");
    if (path.empty()) {
        state.SkipWithError("cannot write the movie");
        return;
    }
    int64_t ticks = 0;
    for (auto _ : state) {
        BenchPlayer bench;
        HeadlessMoviePlayer& player = bench.player;
        player.Open(path.c_str(), true);
        if (!player.levels.MainMovie() || !player.timing.IsTimingActive()) {
            state.SkipWithError("the movie did not open");
            break;
        }
        // The clock jumps to each frame's due time: every tick advances one frame.
        for (int frame = 0; frame < 1000; frame++) {
            player.timing.Tick(true);
            bench.clock.Advance(uint32_t(player.levels.MainMovie()->GetFrameInterval()) + 1);
            ticks++;
        }
        benchmark::DoNotOptimize(player.levels.MainMovie()->GetCurrentFrame());
    }
    state.counters["ticks_per_s"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
    remove(path.c_str());
}

void BM_PlayerOpenToFirstFrame20MB(benchmark::State& state) {
    const std::string path = WriteTemp(BenchCompressedMovie(), "large.qvx");
    if (path.empty()) {
        state.SkipWithError("cannot write the movie");
        return;
    }
    for (auto _ : state) {
        BenchPlayer bench;
        bench.player.Open(path.c_str(), true);
        bench.player.view.UpdateScreen();
        benchmark::DoNotOptimize(bench.player.view.StageBitmap());
    }
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
    remove(path.c_str());
}

}  // namespace

BENCHMARK(BM_PlayerOpenAndPlay1000Frames)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PlayerOpenToFirstFrame20MB)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
