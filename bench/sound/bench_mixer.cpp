// The mixer's cost: 32 channels with envelopes and transforms mixed to 44.1 kHz 16-bit
// stereo, as CPU time per second of output, against SDL's own mixing of the same PCM
// (already at the output format, with a volume) through SDL_MixAudioFormat.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/SoundLock.h"
#include "platform/TimerHost.h"
#include "platform/WaveOutDevice.h"
#include "sound/AudioMixer.h"
#include "sound/SoundFixtures.h"

namespace {

constexpr int kChannels = 32;
constexpr double kOutputSecondsPerBuffer = 2048.0 / 44100;

// A device that plays everything at once: the benchmark hands each submitted buffer
// back after the service.
class BenchDevice final : public WaveOutDevice {
public:
    void Setup(uint32_t& format, int32_t& count, int32_t& bytes) override {
        format = LowerWaveFormat(format, kWaveAllFormats);
        count = kDefaultBufferCount;
        bytes = kDefaultBufferBytes;
    }
    bool Open(uint32_t, int32_t, WaveOutClient& c) override {
        client = &c;
        return true;
    }
    bool Close() override {
        client = nullptr;
        return true;
    }
    bool IsOpen() const override { return client != nullptr; }
    void Submit(WaveBuffer& b) override { submitted.push_back(b.index); }
    // Returns the submitted buffers; answers how many there were.
    int PlayAll() {
        const int n = int(submitted.size());
        for (int i : submitted) client->BufferDone(i, 0);
        submitted.clear();
        return n;
    }

private:
    WaveOutClient* client = nullptr;
    std::vector<int> submitted;
};

struct Sound {
    std::vector<uint8_t> bytes;
    SoundData data;
};

std::unique_ptr<Sound> MakeSound(uint32_t format, std::vector<uint8_t> bytes, int32_t frames) {
    auto s = std::make_unique<Sound>();
    s->bytes = std::move(bytes);
    s->data.format = format;
    s->data.data = s->bytes.data();
    s->data.dataLength = int32_t(s->bytes.size());
    s->data.sampleCount = frames;
    return s;
}

std::vector<uint8_t> Bytes16(const std::vector<int16_t>& pcm) {
    std::vector<uint8_t> b(pcm.size() * 2);
    std::memcpy(b.data(), pcm.data(), b.size());
    return b;
}

enum class Mix { Pcm, AllCodecs };

// The sounds of one run: PCM 16-bit 44 kHz stereo and 8-bit 22 kHz mono, and for the full
// set ADPCM and MPEG as well.
std::vector<std::unique_ptr<Sound>> MakeSounds(Mix mix) {
    using soundtest::MakeSignal;
    using soundtest::Signal;
    std::vector<std::unique_ptr<Sound>> sounds;
    const std::vector<int16_t> stereo = MakeSignal(Signal::Sweep, 44100, 2, 2.0);
    sounds.push_back(MakeSound(0x0F, Bytes16(stereo), int32_t(stereo.size() / 2)));
    std::vector<int16_t> mono = MakeSignal(Signal::Sine, 22050, 1, 2.0);
    std::vector<uint8_t> eight(mono.size());
    for (size_t i = 0; i < mono.size(); ++i) eight[i] = uint8_t((mono[i] >> 8) + 128);
    sounds.push_back(MakeSound(0x08, eight, int32_t(eight.size())));
    if (mix == Mix::AllCodecs) {
        // ADPCM of random bits costs what any ADPCM data costs to decode.
        std::mt19937 random(7);
        std::vector<uint8_t> adpcm(44100);
        for (uint8_t& b : adpcm) b = uint8_t(random());
        adpcm[0] = 0x40;  // 4-bit codes
        sounds.push_back(MakeSound(0x1A, adpcm, 22050 * 2));
        soundtest::EncodeOptions options;
        options.channels = 2;
        std::vector<uint8_t> mp3 = soundtest::EncodeMp3(stereo, options);
        sounds.push_back(MakeSound(0x2F, mp3, int32_t(stereo.size() / 2)));
    }
    return sounds;
}

void AddChannels(AudioMixer& mixer, std::vector<std::unique_ptr<Sound>>& sounds) {
    for (int i = 0; i < kChannels; ++i) {
        auto* ch = new AudioChannel(nullptr, nullptr);
        ch->sound = &sounds[size_t(i) % sounds.size()]->data;
        ch->loopCount = 1 << 30;
        ch->envelope.count = 2;
        ch->envelope.points[0] = {0, 0, 32768};
        ch->envelope.points[1] = {441000, 32768, 0};
        ch->SetTransform({80, 90, 10, 10, 90});
        mixer.AddChannel(*ch, 9);
        ch->Release();
    }
}

// CPU time per second of output, in percent of one core.
void SetCorePercent(benchmark::State& state, int64_t buffers) {
    state.counters["core_percent"] = benchmark::Counter(double(buffers) * kOutputSecondsPerBuffer / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Mixer(benchmark::State& state, Mix mix) {
    SoundLock lock;
    VirtualTimerHost clock;
    BenchDevice device;
    AudioMixer mixer(lock, device, clock);
    mixer.Init();
    std::vector<std::unique_ptr<Sound>> sounds = MakeSounds(mix);
    AddChannels(mixer, sounds);
    int64_t buffers = 0;
    for (auto _ : state) {
        mixer.Service();
        buffers += device.PlayAll();
    }
    mixer.Shutdown();
    // CPU seconds per second of output, in percent of one core.
    SetCorePercent(state, buffers);
}

// SDL's mixing of the PCM part: the same 32 channels, already at the output format, each
// added with a volume, one output buffer at a time.
void BM_SdlMix(benchmark::State& state) {
    SDL_Init(0);
    const std::vector<int16_t> stereo = soundtest::MakeSignal(soundtest::Signal::Sweep, 44100, 2, 2.0);
    const std::vector<uint8_t> source = Bytes16(stereo);
    std::vector<uint8_t> out(8192);
    size_t at = 0;
    int64_t buffers = 0;
    for (auto _ : state) {
        for (int b = 0; b < WaveOutDevice::kDefaultBufferCount; ++b) {
            std::memset(out.data(), 0, out.size());
            if (at + out.size() > source.size()) at = 0;
            for (int c = 0; c < kChannels; ++c) {
                SDL_MixAudioFormat(out.data(), source.data() + at, AUDIO_S16SYS, uint32_t(out.size()), 100);
            }
            at += out.size();
            benchmark::DoNotOptimize(out.data());
            ++buffers;
        }
    }
    SetCorePercent(state, buffers);
    SDL_Quit();
}

}  // namespace

BENCHMARK_CAPTURE(BM_Mixer, pcm_32_channels, Mix::Pcm);
BENCHMARK_CAPTURE(BM_Mixer, all_codecs_32_channels, Mix::AllCodecs);
BENCHMARK(BM_SdlMix);
BENCHMARK_MAIN();
