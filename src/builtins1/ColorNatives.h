#pragma once
// Native 700, the colour class: sets and reads the colour transform of the clip that the
// object's "target" property names, as a colour or as percentages and offsets.

#include <cstdint>

struct NativeCall;

enum ColorMethod : int32_t {
    kColorSetRgb = 0,
    kColorSetTransform = 1,
    kColorGetRgb = 2,
    kColorGetTransform = 3,
};

void ColorDispatcher(NativeCall& call);
