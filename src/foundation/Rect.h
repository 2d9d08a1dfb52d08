#pragma once
// Rectangles in twips. Edges are inclusive in every containment and overlap test.

#include <cstdint>

#include "foundation/Point.h"

struct Rect {
    // An empty rectangle has all four edges at this value; operations test xmin.
    static constexpr int32_t kEmptyCoord = 0x7FFFFFF;
    static constexpr int32_t kUnboundedMin = -4194304;  // 0xFFC00000
    static constexpr int32_t kUnboundedMax = 4194303;   // 0x3FFFFF

    int32_t xmin = kEmptyCoord;
    int32_t xmax = kEmptyCoord;
    int32_t ymin = kEmptyCoord;
    int32_t ymax = kEmptyCoord;

    bool IsEmpty() const { return xmin == kEmptyCoord; }
    void SetEmpty() { xmin = xmax = ymin = ymax = kEmptyCoord; }
    void SetUnbounded() {
        xmin = ymin = kUnboundedMin;
        xmax = ymax = kUnboundedMax;
    }

    // The edges as given, in field order.
    static constexpr Rect Of(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
        Rect r;
        r.xmin = xmin;
        r.xmax = xmax;
        r.ymin = ymin;
        r.ymax = ymax;
        return r;
    }
    // Each axis sorted.
    static Rect FromPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    void Offset(int32_t dx, int32_t dy);
    // Move all edges in (or out) by n; a result with xmax < xmin or ymax < ymin is empty.
    void Inset(int32_t n);
    void Outset(int32_t n);
    // All four edges times k, with the same emptiness rule.
    void Scale(int32_t k);

    void IncludePoint(Point p);

    static void Intersect(const Rect& a, const Rect& b, Rect* out);
    static void Union(const Rect& a, const Rect& b, Rect* out);
    static bool Overlaps(const Rect& a, const Rect& b);
    bool ContainsPoint(Point p) const;
    bool ContainsRect(const Rect& r) const;
    static bool NearlyEquals(const Rect& a, const Rect& b, int32_t tolerance);

    // 0..3 the corners (xmin, ymax), (xmax, ymax), (xmax, ymin), (xmin, ymin); 4..7 the
    // midpoints of the edges in the same turn; anything else the centre.
    void GetAnchorPoint(int index, Point* out) const;

    int32_t DistanceTo(const Rect& other) const;
    int32_t DiagonalLength() const;

    // Maps each edge linearly from the frame `from` to the frame `to`.
    static void MapBetween(const Rect& from, const Rect& to, Rect* inout);

    bool operator==(const Rect&) const = default;
};

static_assert(sizeof(Rect) == 16, "xmin, xmax, ymin, ymax");
