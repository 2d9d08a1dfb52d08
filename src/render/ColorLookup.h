#pragma once
// Per-channel colour tables built from a colour transform, applied to premultiplied
// pixel runs (bitmap fills, layers, surface transforms).

#include <cstdint>

#include "foundation/ColorTransform.h"
#include "render/Color16.h"

struct ColorLookup {
    static constexpr uint8_t kDirect = 0;        // tables applied to the channels as they are
    static constexpr uint8_t kUnpremultiply = 1; // un-premultiply, apply, premultiply
    static constexpr uint8_t kAlphaScale = 3;    // all four channels scaled by the alpha multiplier

    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    uint8_t alpha[256];  // entry 0 is always 0
    uint8_t mode = kUnpremultiply;
    int16_t multipliers[4] = {256, 256, 256, 256};  // blue, green, red, alpha
    int16_t offsets[4] = {};

    // The lookup of layers: mode 3 when only alpha changes, else tables in mode 1.
    void Build(const ColorTransform& t);
    // The four tables from the transform (alpha entry 0 forced to 0), in the given mode.
    void BuildTables(const ColorTransform& t, uint8_t tableMode);
    static void Apply(const ColorLookup& lookup, Color16* pixels, int32_t count);
};
