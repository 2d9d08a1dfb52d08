#pragma once
// Coverage runs of anti-aliasing: for each horizontal interval of a pixel row, the
// paints visible on each of its sub-rows.

#include <cstdint>

#include "render/Color16.h"

class RasterPaint;
class Rasterizer;

struct CoverageRun {
    static constexpr int32_t kSlots = 4;
    static constexpr int32_t kSlotPaints = 24;

    int32_t x0;  // first raster x
    int32_t x1;  // raster x just after the run
    CoverageRun* next;
    int32_t recorded;  // sub-rows with at least one visible paint
    uint8_t special;   // some recorded paint's colour varies per pixel
    uint8_t differs;   // some sub-row's paints or count differ from sub-row 0's
    uint8_t nonOpaque;
    uint8_t layered;
    uint8_t counts[kSlots];
    RasterPaint* paints[kSlots][kSlotPaints];

    // Splits the run at raster x; returns the right part, null when the pool is empty.
    CoverageRun* SplitAt(Rasterizer* r, int32_t x);
    // Appends one sub-row slot of the visible paints from the top of the paint list.
    void Record(Rasterizer* r, RasterPaint* top);
    // Sum over the recorded sub-rows of the stack's colour at pixel x (word form).
    void Color(Rasterizer* r, int32_t x, int32_t row, uint32_t* gb, uint32_t* ar);
    // The per-pixel layer compositor: the lowest paints of a slot (topmost first) that
    // share a layer, onto the running colour of pixel x; answers how many remain.
    static int32_t CompositeLayerPixel(Rasterizer* r, RasterPaint** paints, int32_t n, int32_t x, Color16* running,
                                       int32_t level);
};

// The colour of a paint at pixel x of the row, from the reader of its kind once per
// pixel (the paint's stamp); solid paints keep their colour.
const Color16& PaintColourAt(RasterPaint* paint, int32_t x, int32_t row);

static_assert(sizeof(void*) != 4 || sizeof(CoverageRun) == 16 + 4 + 4 + 4 * 24 * 4, "header, flags, counts, paints");
