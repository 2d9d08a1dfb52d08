#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sound/AdpcmDecoder.h"
#include "sound/SoundData.h"
#include "sound/SoundFixtures.h"

using namespace soundtest;

namespace {

// One minute of stereo: a sweep over noise, so that every band carries data.
std::vector<uint8_t> EncodeMinute(int rate, int bitrate) {
    std::vector<int16_t> sweep = MakeSignal(Signal::Sweep, rate, 2, 60.0);
    std::vector<int16_t> noise = MakeSignal(Signal::Noise, rate, 2, 60.0);
    for (size_t i = 0; i < sweep.size(); ++i) sweep[i] = static_cast<int16_t>(sweep[i] / 2 + noise[i] / 4);
    EncodeOptions o;
    o.rate = rate;
    o.channels = 2;
    o.bitrate = bitrate;
    return EncodeMp3(sweep, o);
}

// 44.1 kHz at 128 kbit/s, the common rate of event sounds.
const std::vector<uint8_t>& Minute() {
    static const std::vector<uint8_t> mp3 = EncodeMinute(44100, 128);
    return mp3;
}

// 22.05 kHz at 64 kbit/s (the lower rates' frames of 576 samples), the common rate of
// stream sounds.
const std::vector<uint8_t>& StreamMinute() {
    static const std::vector<uint8_t> mp3 = EncodeMinute(22050, 64);
    return mp3;
}

// Both decoders go through the test builders' loops, which collect the samples
// the same way.
template <typename Decode>
void DecodeMinute(benchmark::State& state, Decode decode, const std::vector<uint8_t>& (*file)() = Minute) {
    const std::vector<uint8_t>& mp3 = file();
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

void OurDecoderLowerRate(benchmark::State& state) {
    DecodeMinute(state, [](const std::vector<uint8_t>& mp3) { return DecodeWithFrameDecoder(mp3); }, StreamMinute);
}
BENCHMARK(OurDecoderLowerRate)->Unit(benchmark::kMillisecond);

void ReferenceDecoderLowerRate(benchmark::State& state) { DecodeMinute(state, DecodeWithReference, StreamMinute); }
BENCHMARK(ReferenceDecoderLowerRate)->Unit(benchmark::kMillisecond);

// One minute of 44.1 kHz stereo ADPCM with 4-bit codes: any code bits make a valid
// stream (each packet's header sets the state), so the data is noise. Decoded in blocks
// of 4096 frames, as the mixer asks for them.
void AdpcmMinute(benchmark::State& state) {
    constexpr int kRate = 44100, kFrames = kRate * 60;
    std::vector<uint8_t> data(size_t(kFrames) * 2 * 4 / 8 + 4096);
    uint32_t seed = 7;
    for (uint8_t& b : data) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    data[0] = uint8_t((4 - 2) << 6 | (data[0] & 0x3F));  // the code size, 4 bits
    SoundData sound;
    sound.format = kCodecAdpcm | kSound16BitBit | kSoundStereoBit | kSoundRateMask;
    sound.data = data.data();
    sound.dataLength = int32_t(data.size());
    sound.sampleCount = kFrames;
    std::vector<int16_t> out(4096 * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        AdpcmDecoder decoder;
        decoder.Open(&sound, true);
        for (int done = 0; done < kFrames;) {
            int n = decoder.Decode(out.data(), 4096);
            if (n <= 0) break;
            done += n;
            frames += n;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(AdpcmMinute)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
