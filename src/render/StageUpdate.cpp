/*
 * Collects changed rectangles in a short list in which no two touch. Add joins a new rectangle
 * with whatever it touches and stores the result; when that makes five, MergeCheapestPair unites
 * two and sends the union back through Add, which restores the rule. Area can therefore sum the
 * rectangles without counting a pixel twice.
 */
#include "render/StageUpdate.h"

#include <algorithm>

namespace {

int64_t AreaOf(const Rect& r) {
    if (r.IsEmpty() || r.xmax <= r.xmin || r.ymax <= r.ymin) return 0;
    return (int64_t(r.xmax) - r.xmin) * (int64_t(r.ymax) - r.ymin);
}

// The comparisons are inclusive, so rectangles that merely share an edge, such as 0 to 10 and 10
// to 20, are joined too.
bool Touch(const Rect& a, const Rect& b) {
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

}  // namespace

void DirtyRegion::Add(const Rect& in) {
    if (AreaOf(in) == 0) return;
    Rect r = in;
    // Join everything the new rectangle touches, until nothing more does.
    for (bool joined = true; joined;) {
        joined = false;
        for (int32_t i = 0; i < count; i++) {
            if (!Touch(rects[i], r)) continue;
            Rect::Union(rects[i], r, &r);
            rects[i] = rects[--count];
            joined = true;
            break;
        }
    }
    rects[count++] = r;
    if (count > kMaxRects) MergeCheapestPair();
}

void DirtyRegion::MergeCheapestPair() {
    int32_t bestI = 0, bestJ = 1;
    int64_t bestGrowth = INT64_MAX;
    for (int32_t i = 0; i < count; i++) {
        for (int32_t j = i + 1; j < count; j++) {
            Rect u;
            Rect::Union(rects[i], rects[j], &u);
            int64_t growth = AreaOf(u) - AreaOf(rects[i]) - AreaOf(rects[j]);
            if (growth < bestGrowth) {
                bestGrowth = growth;
                bestI = i;
                bestJ = j;
            }
        }
    }
    Rect u;
    Rect::Union(rects[bestI], rects[bestJ], &u);
    rects[bestI] = u;
    // bestJ is above bestI, so filling its slot from the end leaves the union in place.
    rects[bestJ] = rects[--count];
    // The union may now touch another rectangle.
    Rect joined = rects[bestI];
    // Three of five rectangles remain here, so Add stores at most a fourth and does not merge
    // again.
    rects[bestI] = rects[--count];
    Add(joined);
}

void DirtyRegion::ClipTo(const Rect& bounds) {
    int32_t kept = 0;
    for (int32_t i = 0; i < count; i++) {
        Rect r = rects[i];
        r.xmin = std::max(r.xmin, bounds.xmin);
        r.xmax = std::min(r.xmax, bounds.xmax);
        r.ymin = std::max(r.ymin, bounds.ymin);
        r.ymax = std::min(r.ymax, bounds.ymax);
        if (r.xmax > r.xmin && r.ymax > r.ymin) rects[kept++] = r;
    }
    count = kept;
}

int64_t DirtyRegion::Area() const {
    int64_t a = 0;
    for (int32_t i = 0; i < count; i++) a += AreaOf(rects[i]);
    return a;
}
