#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <vector>

#include "sound/MpegFrameDecoder.h"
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

void OurDecoder(benchmark::State& state) {
    const std::vector<uint8_t>& mp3 = Minute();
    if (mp3.empty()) {
        state.SkipWithError("the encoder failed");
        return;
    }
    std::vector<int16_t> out(kMpegMaxFrameOutputBytes / 2);
    int64_t samples = 0;
    for (auto _ : state) {
        MpegAudioHandle* h = nullptr;
        MpegAudioCreate(&h);
        size_t pos = 0;
        for (;;) {
            int taken = 0;
            if (pos < mp3.size()) MpegAudioFeed(h, mp3.data() + pos, static_cast<int>(mp3.size() - pos), &taken);
            pos += static_cast<size_t>(taken);
            if (pos >= mp3.size()) MpegAudioMarkEnd(h);
            int written = 0;
            uint32_t s = MpegAudioDecode(h, out.data(), kMpegMaxFrameOutputBytes, &written, nullptr);
            if (MpegStatusIsSuccess(s)) {
                samples += written / 4;
                continue;
            }
            if ((s == kMpegNeedSync || s == kMpegNeedFrameData) && taken > 0) continue;
            break;
        }
        MpegAudioDestroy(h);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(samples);
}
BENCHMARK(OurDecoder)->Unit(benchmark::kMillisecond);

void ReferenceDecoder(benchmark::State& state) {
    const std::vector<uint8_t>& mp3 = Minute();
    if (mp3.empty()) {
        state.SkipWithError("the encoder failed");
        return;
    }
    mpg123_init();
    std::vector<unsigned char> out(1 << 16);
    int64_t samples = 0;
    for (auto _ : state) {
        int err = 0;
        mpg123_handle* m = mpg123_new(nullptr, &err);
        mpg123_param(m, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
        mpg123_param(m, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        mpg123_format_none(m);
        mpg123_format(m, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
        mpg123_open_feed(m);
        mpg123_feed(m, mp3.data(), mp3.size());
        for (;;) {
            size_t done = 0;
            int r = mpg123_read(m, out.data(), out.size(), &done);
            samples += static_cast<int64_t>(done / 4);
            if (r == MPG123_NEW_FORMAT) continue;
            if (r != MPG123_OK) break;
        }
        mpg123_delete(m);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(samples);
}
BENCHMARK(ReferenceDecoder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
