#pragma once
// Natives 1101 to 1103 and 1107 to 1112: the script filter classes. Each filter object
// (kinds 0x1c to 0x24) owns one renderer filter (render/FilterKinds.h) as its native
// data; the constructors read their arguments through the same setters as the
// properties, which clamp and convert as render/FilterParameters.h says.

#include <cstdint>

struct NativeCall;
struct ScriptValue;
class FilterEffect;

constexpr int32_t kFilterConstruct = 0;
constexpr int32_t kGradientBevelConstruct = 1000;
constexpr int32_t kFilterClone = 1;  // of native 1112

void DropShadowFilterDispatcher(NativeCall& call);     // 1101
void BlurFilterDispatcher(NativeCall& call);           // 1102
void GlowFilterDispatcher(NativeCall& call);           // 1103
void BevelFilterDispatcher(NativeCall& call);          // 1107
void GradientFilterDispatcher(NativeCall& call);       // 1108: glow at index 0, bevel at 1000
void ConvolutionFilterDispatcher(NativeCall& call);    // 1109
void ColorMatrixFilterDispatcher(NativeCall& call);    // 1110
void DisplacementMapFilterDispatcher(NativeCall& call);  // 1111
void FilterCloneDispatcher(NativeCall& call);          // 1112

// The renderer filter of a script filter object, else null.
FilterEffect* ScriptFilterOf(const ScriptValue& value);
