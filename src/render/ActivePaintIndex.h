#pragma once
// Express lanes over the rasteriser's active paint list. The list is in depth order, top
// first, and a crossing must find its place in it; with many overlapping shapes the walk
// from the top made each crossing cost as much as the shapes above it. Upper lanes
// that skip ever more paints (a skip list) find the place in about log n steps, and the
// topmost occluding paint is kept at hand, so that neither insertion nor removal walks.

#include <cstdint>

#include "render/ActivePaintLanes.h"
#include "render/RasterPaint.h"

class ActivePaintIndex {
public:
    static constexpr int32_t kUpperLanes = ActivePaintLanes::kUpperLanes;
    // Below this many paints the plain walk is cheaper, so new paints get no lanes.
    static constexpr int32_t kLanesFrom = 16;

    // Finds where p goes in the list that starts at head: returns the paint it goes after
    // (null for the top) and remembers its neighbours in every lane for Link.
    RasterPaint* Place(RasterPaint* p, RasterPaint* head) {
        if (lanedCount > 0) return PlaceInLanes(p, head);
        // Every upper lane is empty: p's neighbours there are the lane heads.
        for (RasterPaint*& q : placed) q = nullptr;
        RasterPaint* after = nullptr;
        for (RasterPaint* q = head; q && q->depthKey >= p->depthKey; q = q->nextActive) after = q;
        return after;
    }
    // Links p into the upper lanes at the place found by the last Place (when the list is
    // long), and notes it when it is the topmost occluder. The caller links the bottom lane.
    void Link(RasterPaint* p);
    // Unlinks p from the upper lanes; next is its successor in the bottom lane, from which
    // the next occluder is searched when p was the topmost.
    void Unlink(RasterPaint* p, RasterPaint* next);
    void Clear();

    // The topmost active occluding paint, or null.
    RasterPaint* FirstOccluder() const { return firstOccluder; }
    // Whether a comes before b in the list: higher depth first, then earlier insertion.
    static bool Precedes(const RasterPaint* a, const RasterPaint* b);

private:
    RasterPaint* PlaceInLanes(RasterPaint* p, RasterPaint* head);
    uint8_t DrawLanes();

    RasterPaint* heads[kUpperLanes] = {};
    RasterPaint* placed[kUpperLanes] = {};
    RasterPaint* firstOccluder = nullptr;
    int32_t count = 0;
    int32_t lanedCount = 0;
    uint64_t nextSequence = 0;
    uint32_t seed = 0x9E3779B9u;
};
