#pragma once
// A player's sound played into a recording device on a clock that moves with the
// player's; the recording starts at the player clock's time. The rigs of the sound
// tests add their player on top.

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/RecordingWaveOut.h"
#include "platform/SoundLock.h"
#include "platform/TimerHost.h"
#include "sound/AudioMixer.h"
#include "support/PlayerFixtures.h"

struct SoundRecordingRig {
    static constexpr int32_t kOutputRate = 44100;

    explicit SoundRecordingRig(TestPlayerClock& playerClock)
        : clock(playerClock), start(playerClock.Milliseconds()), audioClock(start) {
        mixer.Init();
        device.KeepTimeline(start);
    }
    ~SoundRecordingRig() { mixer.Shutdown(); }

    // Moves the player's clock and the audio clock together.
    void Advance(uint32_t ms) {
        clock.Advance(ms);
        audioClock.Advance(ms);
    }
    // The left channel of what the device played, from the start.
    std::vector<int16_t> Left() {
        std::vector<uint8_t> raw = device.TimelineUntil(audioClock.NowMs());
        std::vector<int16_t> left(raw.size() / 4);
        for (size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], raw.data() + 4 * i, 2);
        return left;
    }
    double MsOfSample(size_t i) const { return start + i * 1000.0 / kOutputRate; }

    TestPlayerClock& clock;
    uint32_t start;
    VirtualTimerHost audioClock;
    RecordingWaveOut device{audioClock};
    SoundLock lock;
    AudioMixer mixer{lock, device, audioClock};
};
