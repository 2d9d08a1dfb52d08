// Scripts that churn the display list: every frame a script removes the 1,000 clips the
// frame before attached from the library and attaches 1,000 new ones in a grid, on a
// 550 x 400 stage. Run once drawing the stage and once without: the second is the script
// and the display list alone, the difference the drawing, so the counters give frames per
// second and the share of each.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "player/HeadlessMoviePlayer.h"
#include "support/BenchMovies.h"
#include "system/Clock.h"

namespace {

constexpr int kClips = 1000;
constexpr int kFrames = 60;

// r1 counts the clips; each old clip goes first, then the new one takes its depth.
const char* const kChurnScript = R"(DefineFunctionWithRegisters churn () {
    PushValues 0
    StoreRegister r1
    Pop
next:
    PushValues r1 1000
    Less
    LogicalNot
    IfTrue done
    PushValues 0 "_root"
    GetVariable
    PushValues "c" r1
    Add
    GetMember
    PushValues "removeMovieClip"
    CallMethod
    Pop
    PushValues r1 "c" r1
    Add
    PushValues "box" 3 "_root"
    GetVariable
    PushValues "attachMovie"
    CallMethod
    StoreRegister r2
    Pop
    PushValues r2 "_x" r1 40
    Modulo
    PushValues 13
    Multiply
    SetMember
    PushValues r2 "_y" r1 40
    Divide
    ToInteger
    PushValues 16
    Multiply
    SetMember
    PushValues r1
    Increment
    StoreRegister r1
    Pop
    Jump next
done:
}
PushValues 0 "churn"
CallFunction
Pop
End
)";

// Two frames that both run the script, so the movie loops churning; the symbol is a
// 12 x 12 pixel box.
std::vector<uint8_t> ChurnMovie() {
    const int version = 8;
    MovieWriter w(version);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(24);
    w.RectangleShape(1, Rect::Of(0, 240, 0, 240), 0x20, 0x80, 0xE0);
    MovieWriter box(version);
    box.PlaceObject(1, 1, Matrix()).ShowFrame();
    w.DefineSprite(2, box);
    w.Export({{2, "box"}});
    const std::vector<uint8_t> actions = ActionAssembler::AssembleOrDie(kChurnScript);
    w.DoAction(actions).ShowFrame();
    w.DoAction(actions).ShowFrame().End();
    return w.FinishPlain();
}

// Seconds per frame over kFrames frames, the clock jumping to each frame's due time.
double SecondsPerFrame(const std::string& path, bool draws, bool* ok) {
    TestPlayerClock clock{1000};
    PlayerClock* previous = PlayerClock::Install(&clock);
    double seconds = 0;
    {
        HeadlessMoviePlayer player{550, 400};
        player.drawsStage = draws;
        player.Open(path.c_str(), true);
        *ok = player.levels.MainMovie() && player.timing.IsTimingActive();
        if (*ok) {
            auto start = std::chrono::steady_clock::now();
            for (int frame = 0; frame < kFrames; frame++) {
                player.timing.Tick(true);
                clock.Advance(uint32_t(player.levels.MainMovie()->GetFrameInterval()) + 1);
            }
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kFrames;
            // The last clip of the grid is there, where the script put it.
            Timeline* last = player.script.ResolveTargetClip(nullptr, "c999", nullptr);
            *ok = !player.IsAborting() && last && last->GetOwnObject();
        }
    }
    PlayerClock::Install(previous);
    return seconds;
}

void BM_ClipChurn1000PerFrame(benchmark::State& state) {
    const std::string path = WriteBenchFile(ChurnMovie(), "churn.qvx");
    if (path.empty()) {
        state.SkipWithError("cannot write the movie");
        return;
    }
    double withDrawing = 0, withoutDrawing = 0;
    int runs = 0;
    for (auto _ : state) {
        bool ok = false;
        withDrawing += SecondsPerFrame(path, true, &ok);
        bool okToo = false;
        withoutDrawing += SecondsPerFrame(path, false, &okToo);
        if (!ok || !okToo) {
            state.SkipWithError("the movie did not play");
            break;
        }
        runs++;
    }
    remove(path.c_str());
    if (runs == 0) return;
    withDrawing /= runs;
    withoutDrawing /= runs;
    state.counters["fps"] = 1.0 / withDrawing;
    state.counters["script_and_list_share"] = withoutDrawing / withDrawing;
    state.counters["drawing_share"] = (withDrawing - withoutDrawing) / withDrawing;
    state.counters["clips_per_frame"] = kClips;
}
BENCHMARK(BM_ClipChurn1000PerFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
