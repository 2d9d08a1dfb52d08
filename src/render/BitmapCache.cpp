/*
 * Manages the surfaces behind a cached display object: their layout, allocation, dirty areas,
 * scrolling and masking. LayoutFor turns snapped bounds into pixel sizes and an origin,
 * EnsureSurface provides the memory, and MarkAllDirty or ScrollContent tells the target what to
 * redraw, both relying on the current layout. Any new surface or scroll clears filtersCurrent,
 * since the filter output no longer matches the content. Masking works on whichever surface is
 * shown, placed in the parent's pixels.
 */
#include "render/BitmapCache.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/DibSurface.h"
#include "render/BitmapData.h"
#include "render/FilterSurface.h"

namespace {

constexpr int32_t kAlphaShift = 24;
constexpr uint32_t kChannel = 0xFF;

// Integer division truncates toward zero, so negative values are mirrored to round the right way:
// with s = 4, -5 floors to -8 and its ceiling is -4.
int64_t FloorToMultiple(int64_t v, int64_t s) { return (v >= 0 ? v / s : -((-v + s - 1) / s)) * s; }
int64_t CeilToMultiple(int64_t v, int64_t s) { return (v >= 0 ? (v + s - 1) / s : -(-v / s)) * s; }

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// The products are formed in 64 bits and clamped, so a far origin saturates instead of wrapping
// round.
Rect CacheLayout::FilteredInParent() const {
    return Rect::Of(Clamp32(int64_t(origin.x) + int64_t(filteredPixels.xmin) * scale),
                    Clamp32(int64_t(origin.x) + int64_t(filteredPixels.xmax) * scale),
                    Clamp32(int64_t(origin.y) + int64_t(filteredPixels.ymin) * scale),
                    Clamp32(int64_t(origin.y) + int64_t(filteredPixels.ymax) * scale));
}

BitmapCache::BitmapCache(RasterHost* host) : target(host) {}

BitmapCache::~BitmapCache() { ReleaseSurfaces(); }

Rect BitmapCache::SnapOutward(const Rect& r, int32_t s, bool olderThan9) {
    assert(s >= 1);
    if (r.IsEmpty() || r.xmax <= r.xmin || r.ymax <= r.ymin) return Rect::Of(0, 0, 0, 0);
    int64_t xmax = CeilToMultiple(r.xmax, s), ymax = CeilToMultiple(r.ymax, s);
    // With s = 4, a span of 5 to 9 snaps to 4 to 12, and here to 4 to 15. PixelsFor then gives 3
    // pixels instead of 2; at s = 1 nothing is added.
    if (olderThan9) {
        xmax += s - 1;
        ymax += s - 1;
    }
    return Rect::Of(Clamp32(FloorToMultiple(r.xmin, s)), Clamp32(xmax), Clamp32(FloorToMultiple(r.ymin, s)),
                    Clamp32(ymax));
}

int32_t BitmapCache::TruncateToMultiple(int64_t v, int32_t s) {
    assert(s >= 1);
    // Unlike FloorToMultiple this rounds toward zero: -7 with s = 4 becomes -4, not -8.
    return Clamp32(v / s * s);
}

int32_t BitmapCache::PixelsFor(int64_t length, int32_t s) {
    assert(s >= 1 && length >= 0);
    return Clamp32((length + s - 1) / s);
}

CacheLayout BitmapCache::LayoutFor(const Rect& bounds, int32_t tx, int32_t ty, int32_t s) {
    CacheLayout l;
    l.scale = s;
    l.bounds = bounds;
    l.width = PixelsFor(int64_t(bounds.xmax) - bounds.xmin, s);
    l.height = PixelsFor(int64_t(bounds.ymax) - bounds.ymin, s);
    l.origin = Point{TruncateToMultiple(int64_t(tx) + bounds.xmin, s), TruncateToMultiple(int64_t(ty) + bounds.ymin, s)};
    // Starts as the plain content area; a caller with filters replaces it by the area their output
    // covers.
    l.filteredPixels = Rect::Of(0, l.width, 0, l.height);
    return l;
}

bool BitmapCache::MustReallocate(int32_t haveWidth, int32_t haveHeight, int32_t needWidth, int32_t needHeight) {
    if (haveWidth <= 0 || haveHeight <= 0) return true;
    if (needWidth > haveWidth || needHeight > haveHeight) return true;
    // Compares areas without division: for a 100 x 100 surface, a need of 75 x 100 keeps it and 74
    // x 100 does not.
    return int64_t(needWidth) * needHeight * 4 < int64_t(haveWidth) * haveHeight * 3;
}

bool BitmapCache::EnsureSurface(bool filterOutput, int32_t width, int32_t height) {
    BitmapData*& slot = filterOutput ? filtered : surface;
    int32_t& haveWidth = filterOutput ? filteredAllocatedWidth : allocatedWidth;
    int32_t& haveHeight = filterOutput ? filteredAllocatedHeight : allocatedHeight;
    const bool present = slot && slot->IsValid();
    if (present && !MustReallocate(haveWidth, haveHeight, width, height)) return true;
    // Growing surfaces keep their size until the need falls under three quarters.
    if (present && int64_t(width) * height * 4 < int64_t(haveWidth) * haveHeight * 3) haveWidth = haveHeight = 0;
    // Each side takes the larger of old and new, so growing one side does not shrink the other:
    // 100 x 50 with a need of 80 x 60 becomes 100 x 60. After a shrink the old sizes are zero and
    // the need alone counts.
    const int32_t w = std::max(haveWidth, width), h = std::max(haveHeight, height);
    // The old surface goes before the new one is made, so every failure below leaves an empty slot
    // with sizes of zero.
    if (slot) slot->Release(nullptr);
    slot = nullptr;
    haveWidth = haveHeight = 0;
    if (w <= 0 || h <= 0 || !Fits(w, h)) return false;
    BitmapData* made = new (std::nothrow) BitmapData(nullptr, w, h, true, 0);
    if (!made || !made->IsValid()) {
        if (made) made->Release(nullptr);
        flags |= kRebuildFailed;
        return false;
    }
    slot = made;
    haveWidth = w;
    haveHeight = h;
    // A new content surface starts blank and must be drawn in full; a new filter output only has
    // to be filtered again.
    if (!filterOutput) flags |= kForceRedraw;
    filtersCurrent = false;
    return true;
}

void BitmapCache::ReleaseSurfaces() {
    if (surface) surface->Release(nullptr);
    if (filtered) filtered->Release(nullptr);
    surface = filtered = nullptr;
    allocatedWidth = allocatedHeight = filteredAllocatedWidth = filteredAllocatedHeight = 0;
    filtersCurrent = false;
    target.ClearDirty();
}

void BitmapCache::MarkAllDirty() {
    const int32_t s = layout.scale;
    target.ClearDirty();
    target.trackingOn = true;
    target.bounds = Rect::Of(0, layout.width * s, 0, layout.height * s);
    target.AddDirtyRect(target.bounds, false);
}

int32_t BitmapCache::UncoveredStrips(int32_t dx, int32_t dy, int32_t w, int32_t h, int32_t s, Rect out[2]) {
    int32_t n = 0;
    // A scroll farther than the content is cut to its size, so the strip then covers all of it.
    // With dx = 3, dy = -2 on 10 x 8 pixels at s = 1, the strips are the left 3 columns and the
    // bottom 2 rows; they share a corner.
    const int32_t ax = std::min(std::abs(dx), w), ay = std::min(std::abs(dy), h);
    if (ax > 0) out[n++] = dx > 0 ? Rect::Of(0, ax * s, 0, h * s) : Rect::Of((w - ax) * s, w * s, 0, h * s);
    if (ay > 0) out[n++] = dy > 0 ? Rect::Of(0, w * s, 0, ay * s) : Rect::Of(0, w * s, (h - ay) * s, h * s);
    return n;
}

void BitmapCache::ScrollContent(int32_t dx, int32_t dy) {
    if (!surface || !surface->IsValid() || (dx == 0 && dy == 0)) return;
    const int32_t w = layout.width, h = layout.height, s = layout.scale;
    const int32_t rows = h - std::abs(dy), columns = w - std::abs(dx);
    // When the shift leaves no common pixels nothing is copied, and the strips below mark the
    // whole content dirty.
    if (rows > 0 && columns > 0) {
        const int32_t fromX = dx < 0 ? -dx : 0, toX = dx < 0 ? 0 : dx;
        const size_t bytes = size_t(columns) * sizeof(uint32_t);
        auto move = [&](int32_t y) {
            int32_t step = 0;
            uint8_t* dst = DibSurface::RowPointer(surface->Surface(), Rect::Of(toX, toX + columns, y, y + 1), &step);
            uint8_t* src =
                DibSurface::RowPointer(surface->Surface(), Rect::Of(fromX, fromX + columns, y - dy, y - dy + 1), &step);
            // Source and destination overlap within a row when dy is 0, which memcpy would not
            // allow.
            std::memmove(dst, src, bytes);
        };
        // Rows are taken in the order that reads each source row before it is overwritten: from
        // the top when moving up, from the bottom when moving down.
        if (dy < 0) {
            for (int32_t y = 0; y < rows; y++) move(y);
        } else {
            for (int32_t y = h - 1; y >= dy; y--) move(y);
        }
    }
    // Pending rectangles move with the pixels; the strips that came into view are new.
    Rect moved[RenderTarget::kMaxDirty];
    const int32_t count = target.dirtyCount;
    // The rectangles are copied out first because ClearDirty empties the list they stand in; dx
    // and dy are pixels and need the factor s here.
    for (int32_t i = 0; i < count; i++) {
        moved[i] = target.dirtyRects[i];
        moved[i].Offset(dx * s, dy * s);
    }
    target.ClearDirty();
    target.trackingOn = true;
    for (int32_t i = 0; i < count; i++) target.AddDirtyRect(moved[i], false);
    Rect strips[2];
    const int32_t n = UncoveredStrips(dx, dy, w, h, s, strips);
    for (int32_t i = 0; i < n; i++) target.AddDirtyRect(strips[i], false);
    filtersCurrent = false;
}

void BitmapCache::ScaleRowByMaskAlpha(uint32_t* row, const uint32_t* mask, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        const uint32_t a = mask[i] >> kAlphaShift;
        // Full alpha is left out of the product below, which would darken it: 255 x 255 >> 8 is
        // 254.
        if (a == kChannel) continue;
        if (a == 0) {
            row[i] = 0;
            continue;
        }
        uint32_t out = 0;
        // Alpha is scaled along with the colours, so a premultiplied pixel stays consistent: a
        // channel of 200 under mask alpha 128 becomes 100.
        for (int32_t shift = 0; shift < 32; shift += 8) out |= (((row[i] >> shift) & kChannel) * a >> 8) << shift;
        row[i] = out;
    }
}

Rect BitmapCache::ShownInParentPixels() const {
    const int32_t s = layout.scale;
    // The division is exact for an origin from LayoutFor, which is a multiple of the scale.
    const int32_t x = layout.origin.x / s, y = layout.origin.y / s;
    if (filtered) return filterpixels::Move(layout.filteredPixels, x, y);
    return Rect::Of(x, x + layout.width, y, y + layout.height);
}

void BitmapCache::ApplyCachedMask(const BitmapCache& mask) {
    if (BitmapData* own = Shown()) ApplyMaskTo(own, ShownInParentPixels(), mask);
}

void BitmapCache::ApplyMaskTo(BitmapData* own, const Rect& ownRect, const BitmapCache& mask) {
    if (!own || !own->IsValid()) return;
    const int32_t w = filterpixels::Width(ownRect), h = filterpixels::Height(ownRect);
    BitmapData* other = mask.Shown();
    // Without a usable mask surface the rectangle stays empty, so every row below is cleared.
    const Rect maskRect = other && other->IsValid() ? mask.ShownInParentPixels() : Rect();
    const Rect overlap = filterpixels::Intersect(ownRect, maskRect);
    for (int32_t y = 0; y < h; y++) {
        int32_t step = 0;
        uint32_t* row = reinterpret_cast<uint32_t*>(DibSurface::RowPointer(own->Surface(), Rect::Of(0, w, y, y + 1), &step));
        const int32_t py = ownRect.ymin + y;
        if (filterpixels::IsEmpty(overlap) || py < overlap.ymin || py >= overlap.ymax) {
            std::memset(row, 0, size_t(w) * sizeof(uint32_t));
            continue;
        }
        // Columns of the row that lie under the mask: own pixels at 10 to 20 and a mask at 14 to
        // 30 give 4 to 10, so the first four pixels are cleared and none at the right.
        const int32_t from = overlap.xmin - ownRect.xmin, to = overlap.xmax - ownRect.xmin;
        std::memset(row, 0, size_t(from) * sizeof(uint32_t));
        std::memset(row + to, 0, size_t(w - to) * sizeof(uint32_t));
        const uint32_t* maskRow = reinterpret_cast<const uint32_t*>(DibSurface::RowPointer(
            other->Surface(), Rect::Of(overlap.xmin - maskRect.xmin, overlap.xmax - maskRect.xmin, py - maskRect.ymin,
                                       py - maskRect.ymin + 1), &step));
        ScaleRowByMaskAlpha(row + from, maskRow, to - from);
    }
}
