#pragma once
// A mixer on the virtual clock, playing into a recording device, and small sounds to
// start on it.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/RecordingWaveOut.h"
#include "platform/SoundLock.h"
#include "platform/TimerHost.h"
#include "sound/AudioMixer.h"

namespace qvx::test {

// A PCM sound that owns its bytes.
struct PcmSound {
    std::vector<uint8_t> bytes;
    SoundData data;

    static std::unique_ptr<PcmSound> Of16(const std::vector<int16_t>& frames, uint32_t format) {
        auto s = std::make_unique<PcmSound>();
        s->bytes.resize(frames.size() * 2);
        std::memcpy(s->bytes.data(), frames.data(), s->bytes.size());
        s->Finish(format | kSound16BitBit);
        return s;
    }
    static std::unique_ptr<PcmSound> Of8(const std::vector<uint8_t>& frames, uint32_t format) {
        auto s = std::make_unique<PcmSound>();
        s->bytes = frames;
        s->Finish(format & ~kSound16BitBit);
        return s;
    }
    void Finish(uint32_t format) {
        data.format = format;
        data.data = bytes.data();
        data.dataLength = static_cast<int32_t>(bytes.size());
        data.sampleCount = data.dataLength / SoundFormatFrameSize(format);
    }
};

constexpr uint32_t kMono44 = 0x0C;
constexpr uint32_t kMono22 = 0x08;
constexpr uint32_t kMono11 = 0x04;
constexpr uint32_t kMono5 = 0x00;
constexpr uint32_t kStereo44 = 0x0D;

struct ChannelRelease {
    void operator()(AudioChannel* c) const { c->Release(); }
};
// The test's own reference to a channel, next to the mixer's.
using ChannelRef = std::unique_ptr<AudioChannel, ChannelRelease>;

struct MixerHarness {
    explicit MixerHarness(uint32_t capabilities = kWaveAllFormats) : device(clock, capabilities) { mixer.Init(); }
    ~MixerHarness() { mixer.Shutdown(); }

    // A channel of the sound, admitted for the version; null when refused.
    static ChannelRef Make(SoundData& sound, AudioChannelHost* host = nullptr) {
        ChannelRef ch(new AudioChannel(host, nullptr));
        ch->sound = &sound;
        return ch;
    }
    ChannelRef Start(SoundData& sound, int32_t version = 9, AudioChannelHost* host = nullptr) {
        return Admit(Make(sound, host), version);
    }
    ChannelRef Admit(ChannelRef ch, int32_t version = 9) {
        if (!mixer.AddChannel(*ch, version)) ch.reset();
        return ch;
    }
    // Runs the clock until the device has played at least frames output frames.
    void PlayFor(int64_t frames) {
        const int64_t frameBytes = SoundFormatFrameSize(device.Format());
        mixer.Service();
        while (static_cast<int64_t>(device.Recording().size()) < frames * frameBytes && device.IsOpen()) {
            clock.Advance(1);
        }
    }
    std::vector<int16_t> Recorded16() const {
        std::vector<int16_t> out(device.Recording().size() / 2);
        std::memcpy(out.data(), device.Recording().data(), out.size() * 2);
        return out;
    }

    SoundLock lock;
    VirtualTimerHost clock;
    RecordingWaveOut device;
    AudioMixer mixer{lock, device, clock};
};

}  // namespace qvx::test
