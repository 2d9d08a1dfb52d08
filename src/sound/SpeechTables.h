#pragma once
// The speech codec's constants. They are this codec's own design: the encoder and
// the decoder share them, and frames made with other tables do not decode here.
#include <cstdint>

constexpr int kSpeechFrameSamples = 256;
constexpr int kSpeechHalfSamples = 128;         // one transform block
constexpr int kSpeechFrameBytes = 64;
constexpr int kSpeechCodedCoefficients = 124;   // 124..127 of each half are always 0
constexpr int kSpeechBandCount = 23;
constexpr int kSpeechHalfBits = 198;
constexpr int kSpeechFirstLevelBits = 6;
constexpr int kSpeechLevelStepBits = 5;
constexpr int kSpeechMaxCoefficientBits = 6;
constexpr int kSpeechStateValues = 64;          // the folded overlap carried between blocks
static_assert(kSpeechFirstLevelBits + (kSpeechBandCount - 1) * kSpeechLevelStepBits + 2 * kSpeechHalfBits ==
              kSpeechFrameBytes * 8);

// Coefficient k belongs to band n when edges[n] <= k < edges[n + 1]. Narrow bands
// at the bottom, where speech keeps its pitch and formants.
extern const int16_t kSpeechBandEdges[kSpeechBandCount + 1];

// Levels are ln(mean square) x kSpeechLevelConstant, rounded. A coefficient's scale is
// 2^(level x kSpeechScaleConstant), which makes the scale the band's RMS, and the two
// constants together give the bit allocation one bit per doubling of the RMS.
constexpr double kSpeechLevelConstant = 8192.0 / (6.0 * 0.69314718055994531);
constexpr double kSpeechScaleConstant = 3.0 / 8192.0;
// Levels rebuilt from a frame stay in this range, so that no bit pattern can make a
// scale overflow a float.
constexpr int32_t kSpeechLowestLevel = -8192;
constexpr int32_t kSpeechHighestLevel = 65535;

// The first band's level (6-bit index) and the steps from band to band (5-bit index).
extern const int32_t kSpeechFirstLevels[1 << kSpeechFirstLevelBits];
extern const int32_t kSpeechLevelSteps[1 << kSpeechLevelStepBits];

// The sorted quantiser values for b = 1..6 bits, in units of the coefficient's scale:
// 2^b values spread evenly over +-range(b).
int SpeechQuantiserCount(int bits);
const float* SpeechQuantiserValues(int bits);

// Coefficients that get no bits are noise: scale x one of these, by a pseudo-random draw.
constexpr float kSpeechNoiseHigh = 0.25f;
constexpr float kSpeechNoiseLow = -0.25f;
constexpr int32_t kSpeechNoiseThreshold = 0;  // a draw below it takes kSpeechNoiseLow

// The 256-point sine window: w[n]^2 + w[n + 128]^2 = 1, so overlap-add restores the input.
const float* SpeechWindow();
