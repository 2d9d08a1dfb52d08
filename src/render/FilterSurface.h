#pragma once
// What the filters share about surfaces: pixel rectangles (xmax and ymax exclusive) and
// reading and writing a rectangle of a 32-bit surface as premultiplied pixels.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Point.h"
#include "foundation/Rect.h"

class DibSurface;

// A rectangle of premultiplied ARGB pixels, row by row.
struct FilterImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    // False when the pixels cannot be had (sizes above 2,880 a side are never asked).
    bool Init(int32_t w, int32_t h);
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t* Row(int32_t y) { return pixels.data() + size_t(y) * size_t(width); }
    const uint32_t* Row(int32_t y) const { return pixels.data() + size_t(y) * size_t(width); }
};

namespace filterpixels {

inline Rect Of(int32_t x, int32_t y, int32_t w, int32_t h) { return Rect::Of(x, x + w, y, y + h); }
inline int32_t Width(const Rect& r) { return r.xmax - r.xmin; }
inline int32_t Height(const Rect& r) { return r.ymax - r.ymin; }
inline bool IsEmpty(const Rect& r) { return r.IsEmpty() || r.xmax <= r.xmin || r.ymax <= r.ymin; }
// The shared part of two pixel rectangles, or the empty rectangle.
Rect Intersect(const Rect& a, const Rect& b);
// The smallest rectangle holding both (either may be empty).
Rect Union(const Rect& a, const Rect& b);
Rect Grow(const Rect& r, int32_t dx, int32_t dy);
Rect Move(const Rect& r, int32_t dx, int32_t dy);
// The whole surface as a pixel rectangle.
Rect SurfaceRect(const DibSurface* surface);

// Formats 7 and 8.
bool Is32Bit(const DibSurface* surface);
bool IsPremultiplied(const DibSurface* surface);

// The area (which may reach outside the surface) as premultiplied pixels: 0 outside the
// surface, alpha 255 on a surface without alpha.
bool ReadArea(const DibSurface* surface, const Rect& area, FilterImage* out);
// Stores the image at the area's top-left (the part inside the surface), replacing the
// pixels there.
void WriteArea(DibSurface* surface, Point at, const FilterImage& image);

}  // namespace filterpixels
