#pragma once
// A display object's bitmap cache: the object and what it holds are drawn into a surface
// of their own, and later frames composite that surface instead of rasterising the
// content again; only the rectangles that changed inside it are redrawn. The cache also
// holds the filter output, and the shifted pixels of a scrolled content. Positions are
// raster units (pixels times the scale factor s) unless named pixels.

#include <cstdint>

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"
#include "foundation/Point.h"
#include "foundation/Rect.h"
#include "render/RenderTarget.h"

class BitmapData;
class RasterHost;

// What the object's setters ask of the cache.
struct CacheState {
    static constexpr uint32_t kCacheAsBitmap = 0x2;
    static constexpr uint32_t kOpaqueBackground = 0x4;
    static constexpr uint32_t kScrollRect = 0x8;
    static constexpr uint32_t kFiltersPresent = 0x10;
    static constexpr uint32_t kCachedFlags = 0x1E;
    static constexpr uint32_t kNoBackground = 0xFFFFFFFF;

    uint32_t flags = 0;
    int32_t scrollX = 0;  // twips: the top-left of the visible part of the content
    int32_t scrollY = 0;
    int32_t scrollWidth = 0;
    int32_t scrollHeight = 0;
    uint32_t background = kNoBackground;  // 0xRRGGBB

    bool IsCached() const { return (flags & kCachedFlags) != 0; }
    bool HasScroll() const { return (flags & kScrollRect) != 0; }
    bool HasBackground() const { return (flags & kOpaqueBackground) != 0; }
    bool operator==(const CacheState& o) const = default;
};

// Where a cache stands for one matrix: its bounds relative to the matrix translation
// (snapped outward to multiples of s), the same grown by the filters, the origin of its
// pixel (0, 0) in the parent, and the sizes in pixels.
struct CacheLayout {
    Rect bounds;
    // Pixels relative to the cache's pixel (0, 0): the area the filters' output covers.
    Rect filteredPixels;
    Point origin;
    int32_t width = 0;
    int32_t height = 0;
    int32_t scale = 1;

    // The filtered area in the parent's raster units.
    Rect FilteredInParent() const;
    bool SameGeometry(const CacheLayout& o) const {
        return bounds == o.bounds && filteredPixels == o.filteredPixels && width == o.width && height == o.height &&
               scale == o.scale;
    }
};

class BitmapCache {
public:
    // Larger surfaces than this a side are never made: the object is drawn uncached.
    static constexpr int32_t kMaxSide = 2880;
    // The record's flags.
    static constexpr uint32_t kRebuildFailed = 0x2;
    static constexpr uint32_t kVisibleAtUpdate = 0x4;
    static constexpr uint32_t kMarkedForRebuild = 0x8;
    static constexpr uint32_t kFiltersAtUpdate = 0x10;
    static constexpr uint32_t kForceRedraw = 0x20;

    explicit BitmapCache(RasterHost* host);
    ~BitmapCache();
    BitmapCache(const BitmapCache&) = delete;
    BitmapCache& operator=(const BitmapCache&) = delete;

    // Bounds relative to the translation, snapped outward to multiples of s; movies older
    // than 9 get s - 1 more on the right and bottom. Empty stays (0, 0, 0, 0).
    static Rect SnapOutward(const Rect& relative, int32_t s, bool olderThan9);
    // v divided by s with truncation toward zero, times s.
    static int32_t TruncateToMultiple(int64_t v, int32_t s);
    // ceil(length / s) for a length of zero or more.
    static int32_t PixelsFor(int64_t length, int32_t s);
    // The layout of bounds (relative to the translation) at the translation, with the
    // filtered pixels given by the caller.
    static CacheLayout LayoutFor(const Rect& bounds, int32_t tx, int32_t ty, int32_t s);
    static bool Fits(int32_t widthPixels, int32_t heightPixels) {
        return widthPixels <= kMaxSide && heightPixels <= kMaxSide;
    }
    // A surface of `have` must be made anew for a need of `need`: missing, too small
    // either way, or the need under three quarters of its area.
    static bool MustReallocate(int32_t haveWidth, int32_t haveHeight, int32_t needWidth, int32_t needHeight);

    // Makes sure the cache surface (or the filter output) holds at least the size;
    // false (and the rebuild-failed flag) when it cannot be had. A new surface means a
    // full redraw.
    bool EnsureSurface(bool filterOutput, int32_t width, int32_t height);
    // Frees both surfaces; sizes go back to none.
    void ReleaseSurfaces();
    bool HasSurface() const { return surface != nullptr; }

    // The cache's dirty list covers the whole content (raster units of the cache).
    void MarkAllDirty();
    // Moves the content's pixels by (dx, dy) pixels and marks the strips that came into
    // view dirty; the pending dirty rectangles move along.
    void ScrollContent(int32_t dx, int32_t dy);
    // The strips a scroll by (dx, dy) pixels uncovers in a content of w x h pixels
    // (raster units at s): at most two; answers their number.
    static int32_t UncoveredStrips(int32_t dx, int32_t dy, int32_t w, int32_t h, int32_t s, Rect out[2]);

    // Scales this cache's content by the alpha of the mask cache where the two overlap
    // (both placed at their origins), clearing it everywhere else.
    void ApplyCachedMask(const BitmapCache& mask);
    // The same for pixels standing at `where` (pixels of the parent) in place of this
    // cache's own.
    static void ApplyMaskTo(BitmapData* pixels, const Rect& where, const BitmapCache& mask);
    // Pixel by pixel: alpha 0 gives 0, 255 keeps the pixel, otherwise each channel
    // becomes c x a >> 8.
    static void ScaleRowByMaskAlpha(uint32_t* row, const uint32_t* mask, int32_t count);

    // The surface the parent shows: the filter output when there are filters.
    BitmapData* Shown() const { return filtered ? filtered : surface; }
    // Where the shown pixels stand in the parent, in pixels.
    Rect ShownInParentPixels() const;

    // The dirty list and the rasteriser the content is drawn with.
    RenderTarget target;
    BitmapData* surface = nullptr;
    BitmapData* filtered = nullptr;
    // The sizes the surfaces were made at (kept until the need falls far below them).
    int32_t allocatedWidth = 0, allocatedHeight = 0;
    int32_t filteredAllocatedWidth = 0, filteredAllocatedHeight = 0;
    uint32_t flags = 0;
    // As last drawn.
    CacheLayout layout;
    CacheState applied;
    Matrix matrix;
    const void* content = nullptr;  // the character and ratio the content was drawn for
    uint16_t ratio = 0;
    const uint8_t* filterBytes = nullptr;
    int32_t filterLength = 0;
    uint32_t qualityFlags = 0;
    // The filter output was made from the content as it is now.
    bool filtersCurrent = false;
    // How often the content was drawn, and how many of its pixels (what the cache saves).
    int32_t redraws = 0;
    int64_t redrawnPixels = 0;
};
