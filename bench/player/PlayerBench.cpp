// The headless player over generated movies: opening and playing 1,000 frames of a movie
// of 200 shapes, 20 moving sprites and a clip layer (ticks per second), and the time from
// Open to the first frame drawn for a compressed movie of about 20 MB. Each reports the
// peak resident memory of one run in a process of its own (this program started again
// with --peak-memory NAME MOVIE), so that one benchmark's memory never shows in another's.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "player/HeadlessMoviePlayer.h"
#include "support/BenchMovies.h"
#include "system/Clock.h"

namespace {

// A headless player that draws its stage, on a test clock installed for its life.
struct BenchPlayer {
    BenchPlayer() : previous(PlayerClock::Install(&clock)) { player.drawsStage = true; }
    ~BenchPlayer() { PlayerClock::Install(previous); }
    TestPlayerClock clock{1000};
    PlayerClock* previous;
    HeadlessMoviePlayer player{550, 400};
};

// One run of a workload: the movie written, opened and played; false when it failed.
bool PlayFrames(const std::string& path, int32_t frames, int64_t* ticks) {
    BenchPlayer bench;
    HeadlessMoviePlayer& player = bench.player;
    player.Open(path.c_str(), true);
    if (!player.levels.MainMovie() || !player.timing.IsTimingActive()) return false;
    // The clock jumps to each frame's due time: every tick advances one frame.
    for (int32_t frame = 0; frame < frames; frame++) {
        player.timing.Tick(true);
        bench.clock.Advance(uint32_t(player.levels.MainMovie()->GetFrameInterval()) + 1);
        if (ticks) ++*ticks;
    }
    benchmark::DoNotOptimize(player.levels.MainMovie()->GetCurrentFrame());
    return true;
}

bool OpenToFirstFrame(const std::string& path) {
    BenchPlayer bench;
    bench.player.Open(path.c_str(), true);
    if (!bench.player.levels.MainMovie()) return false;
    bench.player.view.UpdateScreen();
    benchmark::DoNotOptimize(bench.player.view.StageBitmap());
    return true;
}

// The workloads that --peak-memory runs alone, on a movie the parent wrote.
bool RunWorkloadOnce(const char* name, const char* path) {
    if (std::strcmp(name, "shapes") == 0) return PlayFrames(path, 1000, nullptr);
    if (std::strcmp(name, "large") == 0) return OpenToFirstFrame(path);
    return false;
}

// The peak resident memory, in MB, of the workload run once in a new process; -1 when it
// could not be measured.
double PeakResidentMegabytesAlone(const char* name, const std::string& path) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = 0;
    char flag[] = "--peak-memory";
    std::string workload = name, movie = path;
    char* argv[] = {self, flag, workload.data(), movie.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_PlayerOpenAndPlay1000Frames(benchmark::State& state) {
    const std::string path = WriteBenchFile(BenchShapesMovie(), "shapes.qvx");
    if (path.empty()) {
        state.SkipWithError("cannot write the movie");
        return;
    }
    int64_t ticks = 0;
    for (auto _ : state) {
        if (!PlayFrames(path, 1000, &ticks)) {
            state.SkipWithError("the movie did not open");
            break;
        }
    }
    state.counters["ticks_per_s"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = PeakResidentMegabytesAlone("shapes", path);
    remove(path.c_str());
}

void BM_PlayerOpenToFirstFrame20MB(benchmark::State& state) {
    const std::string path = WriteBenchFile(BenchCompressedMovie(), "large.qvx");
    if (path.empty()) {
        state.SkipWithError("cannot write the movie");
        return;
    }
    for (auto _ : state) {
        if (!OpenToFirstFrame(path)) {
            state.SkipWithError("the movie did not open");
            break;
        }
    }
    state.counters["peak_rss_MB"] = PeakResidentMegabytesAlone("large", path);
    remove(path.c_str());
}

}  // namespace

BENCHMARK(BM_PlayerOpenAndPlay1000Frames)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PlayerOpenToFirstFrame20MB)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--peak-memory") == 0) return RunWorkloadOnce(argv[2], argv[3]) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
