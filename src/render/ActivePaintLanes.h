#pragma once
// Where an active paint sits in the express lanes of the active paint list.

#include <cstdint>

class RasterPaint;

// A paint's links in the upper lanes; the bottom lane is the list itself.
struct ActivePaintLanes {
    static constexpr int32_t kUpperLanes = 3;
    RasterPaint* next[kUpperLanes] = {};
    RasterPaint* prev[kUpperLanes] = {};
    // Upper lanes this paint is in while active.
    uint8_t lanes = 0;
    // Order of insertion among paints of equal depth: later ones lie below.
    uint64_t sequence = 0;
};
