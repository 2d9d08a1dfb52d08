#pragma once
// The in-place steps the mixer runs on one channel's scratch buffer: format and rate
// conversion, the envelope and the volume transform, and the saturating sums of the
// channels into an output buffer. Counts are in 44 kHz units unless named frames.

#include <cstdint>

#include "sound/VolumeTransform.h"

struct SoundEnvelope {
    static constexpr int kMaxPoints = 8;
    static constexpr int32_t kUnity = 32768;
    struct Point {
        uint32_t position = 0;  // 44 kHz units
        uint16_t left = 0;
        uint16_t right = 0;
    };
    int32_t count = 0;
    Point points[kMaxPoints];
};

// Converts samples (44 kHz units) of buffer from one format (low 4 bits) to another;
// previous is the frame before the buffer in the source format, used when the rate
// doubles. The buffer holds the larger of the two results.
void ConvertSampleFormat(uint8_t* buffer, int32_t samples, uint32_t from, uint32_t to, const uint8_t* previous);
// Applies the envelope to samples of buffer in format, starting at position.
void ApplyEnvelope(uint32_t format, uint8_t* buffer, int32_t samples, uint32_t position, const SoundEnvelope& envelope);
// 16-bit formats only, and only when the transform is not the identity.
void ApplyVolumeTransform(uint8_t* buffer, int32_t frames, uint32_t format, const VolumeTransform& transform);

// Sums count sample arrays into out (samples values each) with saturation. The 16-bit
// form sums three or more through accumulator (at least kAccumulatorSamples entries).
constexpr int kAccumulatorSamples = 1024;
void MixSamples16(int16_t* out, const int16_t* const* inputs, int count, int32_t samples, int32_t* accumulator);
void MixSamples8(uint8_t* out, const uint8_t* const* inputs, int count, int32_t samples);
