#pragma once
// The arithmetic of the sound class: pan and transform percentages over the mixer's
// volume transform, and the conversions of sample counts to milliseconds.
#include <cstdint>

#include "sound/VolumeTransform.h"

// The script's names of the four percentages, mapped by position onto the transform:
// "lr" is the right input to the left output, "rl" the left input to the right output.
struct SoundTransformField {
    const char* name;
    int32_t VolumeTransform::*field;
};
extern const SoundTransformField kSoundTransformFields[4];

// 100 - |ll| when ll is not 100; else |rr| - 100 when rr is not 100; else 0.
int32_t SoundPan(const VolumeTransform& transform);
// Resets the matrix to straight through, then turns the pan (truncated) away from one side.
void SetSoundPan(VolumeTransform* transform, double pan);

// An event sound's length in milliseconds: its frames in 44 kHz units, rounded.
uint32_t SoundDurationMs(uint32_t format, int32_t sampleCount);
// A position in 44 kHz samples in milliseconds, rounded; capped at a known duration.
uint32_t SoundPositionMs(uint32_t samples, bool durationKnown, uint32_t durationMs);
// Bytes loaded, never more than the total.
int32_t SoundLoadedBytes(int32_t loaded, int32_t total);
