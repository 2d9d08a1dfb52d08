// Drawing 200 word-wrapped fields of 500 characters tiled over a 1920x1080 stage through
// the player's own stage update, in the test font (glyph outlines) and in a device font
// (each field's surface shown as a bitmap paint). Every iteration redraws the whole stage.
#include <benchmark/benchmark.h>

#include "FieldGrid.h"

#include <cstdio>
#include <string>

#include "asm-lib/MovieWriter.h"
#include "player/HeadlessMoviePlayer.h"
#include "support/TestFont.h"

namespace {

using namespace qvx::bench;
constexpr uint16_t kFlags = 0x0040 | 0x0020 | 0x0008 | 0x0080 | 0x0001;  // wrap, multiline, read-only, text, font
constexpr uint16_t kEmbedded = 0x0100;

class StagePlayer final : public HeadlessMoviePlayer {
public:
    StagePlayer() : HeadlessMoviePlayer(kStageW, kStageH) { drawsStage = true; }
};

void DrawFieldsOnStage(benchmark::State& state) {
    const bool embedded = state.range(0) != 0;
    MovieWriter w(8);
    w.SetFrameRect(0, kStageW * 20, 0, kStageH * 20).SetFrameRate(12);
    if (embedded) {
        w.DefineFont2(1, MakeTestFont("Blocks"));
    } else {
        FontEntry sans;
        sans.name = "_sans";
        w.DefineFont2(1, sans);
    }
    EditTextRecord record;
    record.flags = uint16_t(kFlags | (embedded ? kEmbedded : 0));
    record.fontId = 1;
    record.fontHeight = 200;
    record.text = Words(embedded ? "BIO-B" : "abcde");
    w.DefineEditText(2, Rect::Of(0, kCellW * 20, 0, kCellH * 20), record);
    for (int i = 0; i < kFields; ++i) {
        const int32_t x = (i % kColumns) * kCellW * 20, y = (i / kColumns) * kCellH * 20;
        w.PlaceObject(2, uint16_t(i + 1), Matrix::Fixed(0x10000, 0, 0, 0x10000, x, y));
    }
    w.ShowFrame().End();
    const std::string path = "/tmp/qvx-bench-fields-" + std::to_string(embedded) + ".qvx";
    if (!w.WriteFile(path)) {
        state.SkipWithError("cannot write the movie");
        return;
    }
    StagePlayer player;
    player.Open(path.c_str(), true);
    player.view.UpdateScreen();
    for (auto _ : state) {
        player.view.FreeOffscreenBitmap();
        player.view.EnsureStageBitmap(true);
        benchmark::DoNotOptimize(player.view.StageBitmap());
    }
    std::remove(path.c_str());
    state.counters["fields_per_s"] = benchmark::Counter(kFields, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(DrawFieldsOnStage)->Arg(1)->ArgName("embedded")->Unit(benchmark::kMillisecond);
BENCHMARK(DrawFieldsOnStage)->Arg(0)->ArgName("embedded")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
