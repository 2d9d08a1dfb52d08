#include "sound/SpeechTables.h"

#include <cmath>

#include "foundation/Assert.h"

const int16_t kSpeechBandEdges[kSpeechBandCount + 1] = {0,  2,  4,  6,  8,  10, 12, 14,  16,  19,  22,  25,
                                                        29, 33, 38, 44, 50, 57, 65, 74, 84, 96, 110, 124};
static_assert(kSpeechCodedCoefficients == 124);

// Steps of 832 level units (about 1.8 dB of RMS) from silence to beyond full scale.
const int32_t kSpeechFirstLevels[1 << kSpeechFirstLevelBits] = {
    0,     832,   1664,  2496,  3328,  4160,  4992,  5824,  6656,  7488,  8320,  9152,  9984,
    10816, 11648, 12480, 13312, 14144, 14976, 15808, 16640, 17472, 18304, 19136, 19968, 20800,
    21632, 22464, 23296, 24128, 24960, 25792, 26624, 27456, 28288, 29120, 29952, 30784, 31616,
    32448, 33280, 34112, 34944, 35776, 36608, 37440, 38272, 39104, 39936, 40768, 41600, 42432,
    43264, 44096, 44928, 45760, 46592, 47424, 48256, 49088, 49920, 50752, 51584, 52416};

// Fine steps near zero (320 units, about 1.2 dB of RMS) for neighbouring bands of
// similar energy; coarse ones up to most of the level range, because a tone can rise
// out of near silence within one band.
const int32_t kSpeechLevelSteps[1 << kSpeechLevelStepBits] = {
    -40960, -32768, -24576, -16384, -12288, -9216, -6912, -5120, -3840, -2816, -2048,
    -1536,  -1024,  -640,   -320,   0,      320,   640,   1024,  1536,  2048,  2816,
    3840,   5120,   6912,   9216,   12288,  16384, 24576, 32768, 40960, 49152};

namespace {

// The outermost quantiser value for each bit count: wide enough at 6 bits for the
// peak of a tone in the widest band.
constexpr float kQuantiserRange[kSpeechMaxCoefficientBits + 1] = {0.0f, 0.8f, 1.5f, 2.4f, 3.2f, 4.0f, 4.8f};

struct Tables {
    float quantisers[kSpeechMaxCoefficientBits + 1][1 << kSpeechMaxCoefficientBits];
    float window[kSpeechFrameSamples];

    Tables() {
        for (int b = 1; b <= kSpeechMaxCoefficientBits; ++b) {
            const int count = 1 << b;
            const float step = 2.0f * kQuantiserRange[b] / static_cast<float>(count - 1);
            for (int i = 0; i < count; ++i)
                quantisers[b][i] = (static_cast<float>(i) - static_cast<float>(count - 1) * 0.5f) * step;
        }
        for (int n = 0; n < kSpeechFrameSamples; ++n)
            window[n] = static_cast<float>(std::sin(M_PI * (n + 0.5) / kSpeechFrameSamples));
    }
};

const Tables& TheTables() {
    static const Tables tables;
    return tables;
}

}  // namespace

int SpeechQuantiserCount(int bits) {
    QVX_ASSERT(bits >= 1 && bits <= kSpeechMaxCoefficientBits);
    return 1 << bits;
}

const float* SpeechQuantiserValues(int bits) {
    QVX_ASSERT(bits >= 1 && bits <= kSpeechMaxCoefficientBits);
    return TheTables().quantisers[bits];
}

const float* SpeechWindow() { return TheTables().window; }
