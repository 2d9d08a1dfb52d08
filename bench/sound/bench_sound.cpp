#include <benchmark/benchmark.h>

#include <vector>

#include "sound/SoundFixtures.h"

using namespace soundtest;

namespace {

// One minute of 44.1 kHz stereo at 128 kbit/s: a sweep over noise, so that every
// band carries data.
const std::vector<uint8_t>& Minute() {
    static const std::vector<uint8_t> mp3 = [] {
        std::vector<int16_t> sweep = MakeSignal(Signal::Sweep, 44100, 2, 60.0);
        std::vector<int16_t> noise = MakeSignal(Signal::Noise, 44100, 2, 60.0);
        for (size_t i = 0; i < sweep.size(); ++i) sweep[i] = static_cast<int16_t>(sweep[i] / 2 + noise[i] / 4);
        EncodeOptions o;
        o.rate = 44100;
        o.channels = 2;
        o.bitrate = 128;
        return EncodeMp3(sweep, o);
    }();
    return mp3;
}

// Both decoders go through the test builders' loops, which collect the samples
// the same way.
template <typename Decode>
void DecodeMinute(benchmark::State& state, Decode decode) {
    const std::vector<uint8_t>& mp3 = Minute();
    if (mp3.empty()) {
        state.SkipWithError("the encoder failed");
        return;
    }
    int64_t samples = 0;
    for (auto _ : state) {
        auto r = decode(mp3);
        samples += static_cast<int64_t>(r.samples.size() / 2);
        benchmark::DoNotOptimize(r.samples.data());
    }
    state.SetItemsProcessed(samples);
}

void OurDecoder(benchmark::State& state) {
    DecodeMinute(state, [](const std::vector<uint8_t>& mp3) { return DecodeWithFrameDecoder(mp3); });
}
BENCHMARK(OurDecoder)->Unit(benchmark::kMillisecond);

void ReferenceDecoder(benchmark::State& state) { DecodeMinute(state, DecodeWithReference); }
BENCHMARK(ReferenceDecoder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
