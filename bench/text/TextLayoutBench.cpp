// Laying out (and, for device fonts, drawing) 200 word-wrapped fields of 500
// characters tiled over a 1920x1080 stage; the counter gives the layout cost per
// 1,000 characters.
#include <benchmark/benchmark.h>

#include "FieldGrid.h"

#include <memory>
#include <string>
#include <vector>

#include "support/FontMovie.h"
#include "support/TestFont.h"
#include "text/DeviceFontContext.h"
#include "text/PlacedTextField.h"
#include "text/TextFieldDraw.h"

namespace {

using namespace qvx::bench;
constexpr uint16_t kWrapFlags = 0x0040 | 0x0020 | 0x0008;  // word wrap, multiline, read-only

// Cells run row by row, in twips: cell 13 spans x 11520 to 15360 and y 1080 to 2160.
Rect Cell(int i) {
    const int32_t x = (i % kColumns) * kCellW * 20, y = (i / kColumns) * kCellH * 20;
    return Rect::Of(x, x + kCellW * 20, y, y + kCellH * 20);
}

// Both counters assume that one iteration lays out all the fields, 100,000 characters. An
// iteration of 10 ms then reports 100 microseconds per 1,000.
void ReportPerThousand(benchmark::State& state) {
    state.counters["chars"] = benchmark::Counter(double(kFields) * kChars, benchmark::Counter::kIsIterationInvariantRate);
    // Inverted rate: seconds per unit; a unit of a millionth of 1,000 characters gives
    // microseconds per 1,000.
    state.counters["us_per_1000_chars"] = benchmark::Counter(
        double(kFields) * kChars / 1000.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void LayoutDeviceFields(benchmark::State& state) {
    std::vector<std::unique_ptr<TextFieldEngine>> fields;
    // Each engine points to its context and each context is built on its engine. Holding them by
    // unique_ptr keeps those addresses fixed while the vectors grow.
    std::vector<std::unique_ptr<DeviceFontContext>> contexts;
    EditTextRecord record;
    record.flags = kWrapFlags;
    const std::vector<uint8_t> data = MovieWriter::EditTextData(record);
    for (int i = 0; i < kFields; ++i) {
        fields.push_back(std::make_unique<TextFieldEngine>(8, Cell(i), data.data(), data.size()));
        contexts.push_back(std::make_unique<DeviceFontContext>(*fields.back()));
        fields.back()->SetFontContext(contexts.back().get());
        // 0.05 is one pixel per 20 twips; it is set before the first layout, which otherwise would
        // run at another scale.
        fields.back()->SetLayoutScale(0.05, 0.05);
        fields.back()->UpdateLayout();
    }
    const std::string text = Words("abcde");
    const bool draw = state.range(0) != 0;
    std::vector<uint32_t> stage(size_t(kStageW) * kStageH);
    for (auto _ : state) {
        // Every field gets its whole text again in each iteration, so the cost is that of a full
        // replacement, not of an edit.
        for (auto& f : fields) f->SetTextUtf8(text);
        if (draw)
            for (int i = 0; i < kFields; ++i)
                DrawTextField(*fields[size_t(i)], *contexts[size_t(i)], {stage.data(), kStageW, kStageH, kStageW}, {});
        benchmark::DoNotOptimize(stage.data());
    }
    ReportPerThousand(state);
}

void LayoutEmbeddedFields(benchmark::State& state) {
    EditTextRecord record;
    // The embedded flag goes with fontId 1, the font defined just below, and the field's text uses
    // letters that font has.
    record.flags = kWrapFlags | 0x0001 | 0x0100;  // font, embedded
    record.fontId = 1;
    MovieWriter w(8);
    w.DefineFont2(1, MakeTestFont("Blocks"));
    w.DefineEditText(2, Cell(0), record);
    w.ShowFrame().End();
    // Declared before the fields so that it is destroyed after them, as they are created from one
    // of its definitions.
    LoadedFontMovie loaded(w);
    std::vector<std::unique_ptr<PlacedTextField>> fields;
    // All 200 fields share the one definition and so the rectangle of cell 0; nothing is drawn
    // here, and only its size matters for wrapping.
    for (int i = 0; i < kFields; ++i) fields.emplace_back(PlacedTextField::Create(*loaded.movie.FindDefinition(2)));
    const std::string text = Words("BIO-B");
    for (auto _ : state) {
        for (auto& f : fields) f->engine.SetTextUtf8(text);
        benchmark::DoNotOptimize(fields.data());
    }
    ReportPerThousand(state);
}

// Argument 0 measures layout alone and 1 adds drawing, so the difference between the two runs is
// the cost of drawing.
BENCHMARK(LayoutDeviceFields)->Arg(0)->ArgName("draw")->Unit(benchmark::kMillisecond);
BENCHMARK(LayoutDeviceFields)->Arg(1)->ArgName("draw")->Unit(benchmark::kMillisecond);
BENCHMARK(LayoutEmbeddedFields)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
