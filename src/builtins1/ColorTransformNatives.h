#pragma once
// Native 1105, colour-transform objects (kind 0x25): eight doubles owned by the object,
// red, green, blue and alpha each as a multiplier and an offset, and their conversions
// to and from the display's 8.8 colour transform.

#include <cstdint>

struct ColorTransform;
struct NativeCall;

// Positions in the record.
enum ColorTransformField : int32_t {
    kRedMultiplier = 0,
    kRedOffset = 1,
    kGreenMultiplier = 2,
    kGreenOffset = 3,
    kBlueMultiplier = 4,
    kBlueOffset = 5,
    kAlphaMultiplier = 6,
    kAlphaOffset = 7,
    kColorTransformFields = 8,
};

enum ColorTransformMethod : int32_t {
    kColorTransformConstruct = 0,
    kColorTransformConcat = 1,
    kColorTransformGetAlphaMultiplier = 101,  // each getter's setter follows it
    kColorTransformGetRedMultiplier = 103,
    kColorTransformGetGreenMultiplier = 105,
    kColorTransformGetBlueMultiplier = 107,
    kColorTransformGetAlphaOffset = 109,
    kColorTransformGetRedOffset = 111,
    kColorTransformGetGreenOffset = 113,
    kColorTransformGetBlueOffset = 115,
    kColorTransformGetRgb = 117,
    kColorTransformSetRgb = 118,
};

// Multipliers times 256 and offsets, truncated to 16 bits; the flags follow.
ColorTransform DisplayColorTransform(const double record[kColorTransformFields]);

void ColorTransformDispatcher(NativeCall& call);
