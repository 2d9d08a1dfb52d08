/*
 * Clips pixel rectangles and copies 32-bit surface pixels to and from a FilterImage. ReadArea and
 * WriteArea intersect the requested area with the surface first, so callers may ask for areas that
 * reach past its edges. Empty rectangles stay empty through the rectangle helpers, which lets
 * callers chain them and test once at the end.
 */
#include "render/FilterSurface.h"

#include <new>

#include "platform/DibSurface.h"

bool FilterImage::Init(int32_t w, int32_t h) {
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    // resize fills new elements only, so without clearing first a reused image would keep old
    // pixels.
    pixels.clear();
    const size_t n = size_t(width) * size_t(height);
    pixels.resize(n, 0u);
    return pixels.size() == n;
}

namespace filterpixels {

Rect Intersect(const Rect& a, const Rect& b) {
    if (IsEmpty(a) || IsEmpty(b)) return Rect();
    Rect r = Rect::Of(a.xmin > b.xmin ? a.xmin : b.xmin, a.xmax < b.xmax ? a.xmax : b.xmax,
                      a.ymin > b.ymin ? a.ymin : b.ymin, a.ymax < b.ymax ? a.ymax : b.ymax);
    // Rectangles that merely touch, such as 0..10 and 10..20, share no pixel and give the plain
    // empty rectangle.
    return IsEmpty(r) ? Rect() : r;
}

Rect Union(const Rect& a, const Rect& b) {
    if (IsEmpty(a)) return IsEmpty(b) ? Rect() : b;
    if (IsEmpty(b)) return a;
    return Rect::Of(a.xmin < b.xmin ? a.xmin : b.xmin, a.xmax > b.xmax ? a.xmax : b.xmax,
                    a.ymin < b.ymin ? a.ymin : b.ymin, a.ymax > b.ymax ? a.ymax : b.ymax);
}

Rect Grow(const Rect& r, int32_t dx, int32_t dy) {
    // A margin must not turn nothing into an area.
    if (IsEmpty(r)) return r;
    return Rect::Of(r.xmin - dx, r.xmax + dx, r.ymin - dy, r.ymax + dy);
}

Rect Move(const Rect& r, int32_t dx, int32_t dy) {
    if (IsEmpty(r)) return r;
    return Rect::Of(r.xmin + dx, r.xmax + dx, r.ymin + dy, r.ymax + dy);
}

// A null surface gives the empty rectangle, so reads return zeros and writes do nothing.
Rect SurfaceRect(const DibSurface* s) { return s ? Of(0, 0, s->width, s->height) : Rect(); }

bool Is32Bit(const DibSurface* s) {
    return s && s->bits && (s->format == SurfaceFormat::kRgb32 || s->format == SurfaceFormat::kArgb32);
}

// Unlike Is32Bit this does not look at bits, so callers that need pixels test for them separately.
bool IsPremultiplied(const DibSurface* s) { return s && s->format == SurfaceFormat::kArgb32; }

bool ReadArea(const DibSurface* s, const Rect& area, FilterImage* out) {
    if (!out->Init(Width(area), Height(area))) return false;
    const Rect inside = Intersect(area, SurfaceRect(s));
    // Still a success: Init has already zeroed the image.
    if (IsEmpty(inside) || !Is32Bit(s)) return true;
    // The top byte of kRgb32 pixels is not alpha, so it is forced to 255.
    const uint32_t opaque = IsPremultiplied(s) ? 0 : 0xFF000000u;
    for (int32_t y = inside.ymin; y < inside.ymax; y++) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(s->TopDownRow(y));
        uint32_t* to = out->Row(y - area.ymin) - area.xmin;
        for (int32_t x = inside.xmin; x < inside.xmax; x++) to[x] = row[x] | opaque;
    }
    return true;
}

void WriteArea(DibSurface* s, Point at, const FilterImage& image) {
    const Rect area = Of(at.x, at.y, image.width, image.height);
    const Rect inside = Intersect(area, SurfaceRect(s));
    // Pixels are stored as they are, without blending or any change to the top byte.
    if (IsEmpty(inside) || !Is32Bit(s)) return;
    for (int32_t y = inside.ymin; y < inside.ymax; y++) {
        uint32_t* row = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(s->TopDownRow(y)));
        const uint32_t* from = image.Row(y - at.y) - at.x;
        for (int32_t x = inside.xmin; x < inside.xmax; x++) row[x] = from[x];
    }
}

}  // namespace filterpixels
