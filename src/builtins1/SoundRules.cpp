/*
 * Stateless arithmetic that turns pan, sample counts and byte counts into the numbers scripts see.
 * The pan is not stored: it is written into the volume matrix and worked out again from there.
 */
#include "builtins1/SoundRules.h"

#include <cmath>
#include <cstdlib>

#include "foundation/NumberText.h"
#include "sound/SoundData.h"

const SoundTransformField kSoundTransformFields[4] = {
    {"ll", &VolumeTransform::leftToLeft},
    {"lr", &VolumeTransform::rightToLeft},
    {"rr", &VolumeTransform::rightToRight},
    {"rl", &VolumeTransform::leftToRight},
};

namespace {
constexpr int32_t kFull = 100;
constexpr double kMillisecondsPerSample = 1000.0 / 44100.0;
}  // namespace

int32_t SoundPan(const VolumeTransform& t) {
    // Left is tested first, so it decides when both sides differ from 100. A left of 70 reads as
    // pan 30; a right of 70 alone reads as -30.
    if (t.leftToLeft != kFull) return kFull - std::abs(t.leftToLeft);
    if (t.rightToRight != kFull) return std::abs(t.rightToRight) - kFull;
    return 0;
}

void SetSoundPan(VolumeTransform* t, double pan) {
    const int32_t p = DoubleToInt32(TruncateToInteger(pan));
    t->leftToLeft = kFull;
    t->rightToLeft = 0;
    t->rightToRight = kFull;
    t->leftToRight = 0;
    if (p > 0) t->leftToLeft = kFull - p;
    if (p < 0) t->rightToRight = kFull + p;
}

uint32_t SoundDurationMs(uint32_t format, int32_t sampleCount) {
    // The shift scales samples up to 44100 a second: 11025 samples with shift 2 make 44100 units,
    // so 1000 ms.
    const double units = static_cast<double>(static_cast<uint32_t>(sampleCount)) * (1 << SoundFormatRateShift(format));
    return static_cast<uint32_t>(units * kMillisecondsPerSample + 0.5);
}

uint32_t SoundPositionMs(uint32_t samples, bool durationKnown, uint32_t durationMs) {
    const uint32_t ms = static_cast<uint32_t>(samples * kMillisecondsPerSample + 0.5);
    return durationKnown && ms > durationMs ? durationMs : ms;
}

int32_t SoundLoadedBytes(int32_t loaded, int32_t total) { return loaded > total ? total : loaded; }
