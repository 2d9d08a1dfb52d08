// Typing into a multiline word-wrapped field of 400 x 300 pixels one key at a time, each
// key through HandleKey with the relayout it causes: 10,000 characters typed from an
// empty field, and single keys (a character and a backspace) at a field that already
// holds N characters. The counters give microseconds per key; one frame is 16,667.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "support/FontMovie.h"
#include "support/TestFont.h"
#include "text/DeviceFontContext.h"
#include "text/PlacedTextField.h"
#include "text/TextField.h"

namespace {

constexpr uint16_t kFlags = 0x0040 | 0x0020;  // word wrap, multiline; editable
constexpr uint16_t kEmbeddedFlags = 0x0001 | 0x0100;  // font, embedded
constexpr int kTypedChars = 10000;
constexpr int32_t kWidthTwips = 400 * 20, kHeightTwips = 300 * 20;

// One field to type into: a device font at one pixel per 20 twips, or the test font.
struct TypingField {
    explicit TypingField(bool embedded) : embedded(embedded) {
        EditTextRecord record;
        record.flags = uint16_t(kFlags | (embedded ? kEmbeddedFlags : 0));
        record.fontId = 1;
        record.fontHeight = 240;
        if (embedded) {
            MovieWriter w(8);
            w.DefineFont2(1, MakeTestFont("Blocks"));
            w.DefineEditText(2, Rect::Of(0, kWidthTwips, 0, kHeightTwips), record);
            w.ShowFrame().End();
            movie = std::make_unique<LoadedFontMovie>(w);
            placed.reset(PlacedTextField::Create(*movie->movie.FindDefinition(2)));
            engine = &placed->engine;
        } else {
            const std::vector<uint8_t> data = MovieWriter::EditTextData(record);
            own = std::make_unique<TextFieldEngine>(8, Rect::Of(0, kWidthTwips, 0, kHeightTwips), data.data(),
                                                   data.size());
            device = std::make_unique<DeviceFontContext>(*own);
            own->SetFontContext(device.get());
            own->SetLayoutScale(0.05, 0.05);
            engine = own.get();
        }
        engine->UpdateLayout();
    }
    // The test font has no lower case: its fields type its own letters.
    uint16_t Letter(int i) const {
        static const char kDevice[] = "abcde ", kEmbedded[] = "BIOB- ";
        const char* letters = embedded ? kEmbedded : kDevice;
        return uint16_t(letters[i % 6]);
    }
    void Type(int i) {
        TextKey key;
        key.code = Letter(i);
        engine->HandleKey(key);
    }

    bool embedded;
    std::unique_ptr<LoadedFontMovie> movie;
    std::unique_ptr<PlacedTextField> placed;
    std::unique_ptr<TextFieldEngine> own;
    std::unique_ptr<DeviceFontContext> device;
    TextFieldEngine* engine = nullptr;
};

void PerKey(benchmark::State& state, double keysPerIteration) {
    state.counters["us_per_key"] =
        benchmark::Counter(keysPerIteration / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void TypeTenThousandCharacters(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TypingField field(state.range(0) != 0);
        state.ResumeTiming();
        for (int i = 0; i < kTypedChars; ++i) field.Type(i);
        benchmark::DoNotOptimize(field.engine->TextLength());
    }
    PerKey(state, kTypedChars);
}

void TypeAtLength(benchmark::State& state) {
    TypingField field(state.range(0) != 0);
    for (int i = 0; i < state.range(1); ++i) field.Type(i);
    TextKey backspace;
    backspace.special = true;
    backspace.code = TextKeyCode::kBackspace;
    for (auto _ : state) {
        field.Type(0);
        field.engine->HandleKey(backspace);
    }
    PerKey(state, 2);
}

BENCHMARK(TypeTenThousandCharacters)->Arg(0)->Arg(1)->ArgName("embedded")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TypeAtLength)->ArgsProduct({{0, 1}, {1000, 10000}})->ArgNames({"embedded", "chars"})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
