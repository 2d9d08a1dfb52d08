#pragma once
// A raster edge: a quadratic segment or line whose y never turns back, in raster
// units with 16-bit coordinates, naming the paints on its two sides.

#include <cstdint>

#include "render/RecordPool.h"

struct Curve;
class RasterPaint;

struct EdgeRecord {
    // Fill rules.
    static constexpr uint8_t kRuleTwoPaints = 0;  // both paints toggle
    static constexpr uint8_t kRuleOnePaint = 1;   // paint A toggles
    static constexpr uint8_t kRuleWinding = 2;    // paint A's count changes by the direction

    EdgeRecord* next = nullptr;
    EdgeRecord* bucketNext = nullptr;
    RasterPaint* paintA = nullptr;  // null marks a failed build
    RasterPaint* paintB = nullptr;
    int16_t x1 = 0, y1 = 0;  // top anchor
    int16_t cx = 0, cy = 0;
    int16_t x2 = 0, y2 = 0;  // bottom anchor, y2 > y1
    uint8_t isLine = 0;
    uint8_t fillRule = 0;
    int8_t direction = 1;
    uint16_t tag = 0;

    // Stores the curve's six coordinates (which the caller has brought into the
    // 16-bit range) and marks the edge straight when the curve is nearly flat.
    void SetCurve(const Curve& curve);
};

static_assert(sizeof(void*) != 4 || sizeof(EdgeRecord) == 36, "four links, six 16-bit coordinates, three bytes, tag");

using EdgePool = RecordPool<EdgeRecord, 256>;

// Returns every edge of a list to the pool.
void FreeEdgeList(EdgePool* pool, EdgeRecord* head);
