#pragma once
// The filters as scripts make them: each kind with its script defaults, and the clamps
// and conversions every script argument and property goes through.

#include <cstdint>

#include "render/FilterKinds.h"

namespace filterparams {

constexpr double kMaxBlur = 255.0;
constexpr int32_t kMaxQuality = 15;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;

// A new filter of the kind with the defaults of its script constructor; null when
// memory runs out.
FilterEffect* NewScriptFilter(FilterKind kind);

// Blur amounts 0..255 (NaN as 0).
double ClampBlur(double value);
int32_t ClampQuality(int32_t value);
// trunc(value x 256) within 0..0xFF00.
int32_t StrengthOf(double value);
double StrengthValue(int32_t strength);
// An alpha 0..1 as trunc(alpha x 255); a gradient stop's as trunc(alpha x 255 + 0.5).
uint8_t AlphaByteOf(double alpha);
uint8_t GradientAlphaByteOf(double alpha);
// The colour's low 24 bits replaced, or its alpha byte.
inline uint32_t WithRgb(uint32_t argb, uint32_t rgb) { return (argb & 0xFF000000u) | (rgb & 0xFFFFFFu); }
inline uint32_t WithAlpha(uint32_t argb, uint8_t alpha) { return (argb & 0xFFFFFFu) | uint32_t(alpha) << 24; }

// "inner", "outer", and anything else "full" (compared byte by byte).
void SetBevelType(ShadowFilterBase* params, const char* text);
const char* BevelTypeName(const ShadowFilterBase& params);
// "clamp" 1, "ignore" 2, "color" 3, anything else "wrap" 0 (compared in lower case);
// names of 0..3 and "unknown" for any other value.
int32_t DisplacementModeOf(const char* text);
const char* DisplacementModeName(int32_t mode);
// -65535..65535 as a float (NaN as 0).
float ClampDisplacementScale(double value);

// A gradient's stops from script arrays: the colours set the count (at most 16), missing
// alphas are 255, the ratios may lower the count; the ramp is rebuilt.
void SetGradientColors(ShadowFilter* filter, const uint32_t* rgb, int32_t count);
void SetGradientAlphas(ShadowFilter* filter, const double* alphas, int32_t count);
void SetGradientRatios(ShadowFilter* filter, const int32_t* ratios, int32_t count);

}  // namespace filterparams
