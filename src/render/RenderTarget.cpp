/*
 * Collects the areas of a target to repaint as a short list of rectangles in raster units. An
 * added rectangle is clipped to the bounds, appended and possibly merged with another; a finishing
 * pass merges further and splits pairs that still overlap. The bounds follow the target and the
 * scale, so a new target refreshes them before it is marked dirty as a whole.
 */
#include "render/RenderTarget.h"

#include <algorithm>

#include "platform/DibSurface.h"

int32_t DirtyArea(const Rect& r) {
    if (r.IsEmpty() || r.xmax <= r.xmin || r.ymax <= r.ymin) return 0;
    return int32_t(uint32_t(r.xmax - r.xmin) * uint32_t(r.ymax - r.ymin));
}

namespace {

// Touching counts: a rectangle on the edge of the bounds stays as a thin strip.
bool Touches(const Rect& a, const Rect& b) {
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

bool OverlapsStrictly(const Rect& a, const Rect& b) {
    return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

Rect UnionOf(const Rect& a, const Rect& b) {
    return Rect{std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin), std::max(a.ymax, b.ymax)};
}

// Two overlapping rectangles into two disjoint ones covering the same: the top strip,
// the full-width middle band and the bottom strip, the band joined to whichever strip
// wastes less.
void SplitPair(Rect* a, Rect* b, int32_t* areaA, int32_t* areaB) {
    const bool aIsUpper = a->ymin < b->ymin;  // B on ties
    const Rect& upper = aIsUpper ? *a : *b;
    const Rect& lower = aIsUpper ? *b : *a;
    // The strips are copies made before *a and *b are overwritten, since upper, lower, deeper and
    // other refer to those. With A at x 0-10, y 0-10 and B at x 8-18, y 8-12, joining the band
    // upwards wastes 64 and downwards 16, so A becomes x 0-10, y 0-8 and B x 0-18, y 8-12.
    Rect top{upper.xmin, upper.xmax, upper.ymin, lower.ymin};
    const bool bIsDeeper = b->ymax > a->ymax;  // A on ties
    const Rect& deeper = bIsDeeper ? *b : *a;
    const Rect& other = bIsDeeper ? *a : *b;
    Rect bottom{deeper.xmin, deeper.xmax, other.ymax, deeper.ymax};
    Rect middle{std::min(a->xmin, b->xmin), std::max(a->xmax, b->xmax), std::max(a->ymin, b->ymin),
                std::min(a->ymax, b->ymax)};
    const int32_t aT = DirtyArea(top), aB = DirtyArea(bottom), aM = DirtyArea(middle);
    Rect topMiddle = UnionOf(top, middle), middleBottom = UnionOf(middle, bottom);
    const int32_t wasteT = DirtyArea(topMiddle) - aT - aM, wasteB = DirtyArea(middleBottom) - aM - aB;
    if (wasteB > wasteT) {
        *a = topMiddle;
        *b = bottom;
    } else {
        *a = top;
        *b = middleBottom;
    }
    *areaA = DirtyArea(*a);
    *areaB = DirtyArea(*b);
}

}  // namespace

RenderTarget::RenderTarget(RasterHost* host) : rasterizer(host) { UpdateBounds(); }

RenderTarget::~RenderTarget() {
    // Detaches the rasteriser before the bitmap it draws into may be deleted.
    rasterizer.SetTarget(nullptr, nullptr, 0);
    if (target && !targetExternal) delete target;
}

// The result tells whether a pair was merged, not whether the rectangle was stored.
bool RenderTarget::AddDirtyRect(const Rect& rect, bool grow) {
    if (!trackingOn || trackingSuspended || rect.IsEmpty()) return false;
    Rect r = rect;
    if (grow) r.Outset(2 * Scale());
    if (!Touches(r, bounds)) return false;
    Rect clipped{std::max(r.xmin, bounds.xmin), std::min(r.xmax, bounds.xmax), std::max(r.ymin, bounds.ymin),
                 std::min(r.ymax, bounds.ymax)};
    dirtyRects[dirtyCount] = clipped;
    dirtyAreas[dirtyCount] = DirtyArea(clipped);
    dirtyCount++;
    // UnionOf does not look for empty input, so the first rectangle replaces an empty union.
    dirtyUnion = dirtyUnion.IsEmpty() ? clipped : UnionOf(dirtyUnion, clipped);
    return MergeDirtyRects(dirtyCount == kMaxDirty, &dirtyCount, dirtyRects, dirtyAreas) != 0;
}

int RenderTarget::MergeDirtyRects(bool forced, int32_t* count, Rect* rects, int32_t* areas) {
    if (*count < 2) return 0;
    // Unforced, a merge must save area: two 10 x 10 squares overlapping by half cost 150 - 200 =
    // -50 and merge, while two side by side cost 0 and stay apart. Forced, the cheapest pair
    // merges even at a loss, to free a slot in a full list.
    int64_t best = forced ? 0x7FFFFFFF : 0;
    int32_t bi = 0, bj = 0;
    for (int32_t i = 0; i < *count; i++) {
        for (int32_t j = i + 1; j < *count; j++) {
            int64_t cost = int64_t(DirtyArea(UnionOf(rects[i], rects[j]))) - areas[i] - areas[j];
            if (cost < best) {
                best = cost;
                bi = i;
                bj = j;
            }
        }
    }
    // A chosen pair has bj of at least 1, so two zeros mean none was found.
    if (bi == 0 && bj == 0) return 0;
    rects[bi] = UnionOf(rects[bi], rects[bj]);
    areas[bi] = DirtyArea(rects[bi]);
    for (int32_t k = bj; k + 1 < *count; k++) {
        rects[k] = rects[k + 1];
        areas[k] = areas[k + 1];
    }
    (*count)--;
    return 1;
}

void RenderTarget::FinishDirtyRects(int32_t count, Rect* rects, int32_t* areas, int32_t* countOut) {
    while (MergeDirtyRects(false, &count, rects, areas)) {
    }
    for (int32_t i = 0; i + 1 < count; i++) {
        for (int32_t j = i + 1; j < count; j++) {
            if (OverlapsStrictly(rects[i], rects[j])) SplitPair(&rects[i], &rects[j], &areas[i], &areas[j]);
        }
    }
    if (countOut) *countOut = count;
}

void RenderTarget::ClearDirty() {
    dirtyCount = 0;
    dirtyUnion.SetEmpty();
}

void RenderTarget::SetTarget(DibSurface* bitmap) {
    if (target && !targetExternal && target != bitmap) delete target;
    target = bitmap;
    targetFormat = bitmap ? bitmap->format : kNoTargetFormat;
    // An external bitmap stays the caller's to delete.
    targetExternal = true;
    trackingOn = true;
    UpdateBounds();
    AddDirtyRect(bounds, false);
}

void RenderTarget::UpdateBounds() {
    const int32_t k = Scale();
    if (target && target->bits) bounds = Rect{0, target->width * k, 0, target->height * k};
    else bounds = Rect{0, kNoTargetSize * k, 0, kNoTargetSize * k};
}

Rect RenderTarget::ToPixels(const Rect& r) const {
    // Both edges round down: at scale 4, x 5-11 becomes 1-2.
    if (r.IsEmpty()) return r;
    const int shift = Scale() == 4 ? 2 : Scale() == 2 ? 1 : 0;
    return Rect{r.xmin >> shift, r.xmax >> shift, r.ymin >> shift, r.ymax >> shift};
}
