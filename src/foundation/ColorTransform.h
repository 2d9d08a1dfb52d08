#pragma once
// The colour transform record shared by the movie model and the renderer: per channel
// an 8.8 multiplier (256 is 1.0) and an offset added after multiplying.

#include <cstdint>

struct ColorTransform {
    static constexpr int32_t kHasMultipliers = 1;  // some multiplier is not 256
    static constexpr int32_t kHasOffsets = 2;      // some offset is not 0

    int32_t flags = 0;
    int16_t alphaMultiplier = 256;
    int16_t alphaOffset = 0;
    int16_t redMultiplier = 256;
    int16_t redOffset = 0;
    int16_t greenMultiplier = 256;
    int16_t greenOffset = 0;
    int16_t blueMultiplier = 256;
    int16_t blueOffset = 0;

    void SetIdentity() { *this = ColorTransform(); }

    void UpdateFlags() {
        flags = 0;
        if (alphaMultiplier != 256 || redMultiplier != 256 || greenMultiplier != 256 ||
            blueMultiplier != 256)
            flags |= kHasMultipliers;
        if (alphaOffset != 0 || redOffset != 0 || greenOffset != 0 || blueOffset != 0)
            flags |= kHasOffsets;
    }
};

static_assert(sizeof(ColorTransform) == 20, "flags word and four 16-bit pairs");
