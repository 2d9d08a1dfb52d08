/*
 * Drops a channel's counted references, stops it through its mixer and turns the frames the device
 * has finished into the stream frame sounding now.
 */
#include "sound/AudioChannel.h"

#include <algorithm>

#include "sound/AudioMixer.h"
#include "sound/SoundDecoder.h"

AudioChannel::~AudioChannel() {
    if (scriptObject) scriptObject->Release();
    if (positionLink) positionLink->Release();
}

void AudioChannel::Release() {
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void AudioChannel::SetTransform(const VolumeTransform& t) {
    if (!ownTransform) ownTransform = std::make_unique<VolumeTransform>();
    *ownTransform = t;
}

void AudioChannel::Stop() {
    AudioMixer* m = mixer;
    if (!m) return;
    stopMark.store(1, std::memory_order_relaxed);
    m->Sweep();
}

int32_t AudioChannel::StreamFrame(uint32_t nowMs, int32_t origin) const {
    if (!mixer || !sound || sound->sampleCount <= 0) return 0;
    constexpr uint32_t kMaxElapsedMs = 63;
    constexpr int64_t kUnitsPerMs = 44;
    int64_t elapsed = 0;
    if (!HasEnded()) {
        // Completion times have 31 bits, so the masked difference survives their wrap; the 63 ms
        // cap bounds the estimate when no buffer completes.
        uint32_t since = (nowMs - lastCompletion.load(std::memory_order_relaxed)) & 0x7FFFFFFFu;
        elapsed = std::min(since, kMaxElapsedMs) * kUnitsPerMs;
    }
    const int32_t count = sound->sampleCount;
    // Half a block is added to round to the nearest: with 1000 samples a block, 2600 played and
    // nothing elapsed, 3100 / 1000 gives 3.
    int64_t frames = count / 2 + (elapsed >> SoundFormatRateShift(sound->format)) + Played() - origin;
    // Rounded down: a sound short of its origin is on the frames before it.
    return static_cast<int32_t>(frames >= 0 ? frames / count : -((-frames + count - 1) / count));
}
