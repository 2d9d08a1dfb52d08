#pragma once
// The dirty region of a render target: at most four pixel rectangles. A fifth is merged
// into the pair whose union grows the covered area least, so that a small change stays a
// small redraw.

#include <cstdint>

#include "foundation/Rect.h"

class DirtyRegion {
public:
    static constexpr int32_t kMaxRects = 4;

    void Clear() { count = 0; }
    // Adds a rectangle (xmax and ymax exclusive); empty ones are ignored, overlapping
    // ones joined.
    void Add(const Rect& r);
    // Limits every rectangle to the bounds, dropping those that fall outside.
    void ClipTo(const Rect& bounds);
    int64_t Area() const;

    int32_t count = 0;
    Rect rects[kMaxRects + 1];

private:
    void MergeCheapestPair();
};
