#pragma once
// A surface the renderer draws into with its own rasteriser, and the few rectangles of
// it that changed since the last render: the stage, and every bitmap cache. Changed
// areas are kept as at most three rectangles between additions (a fourth is merged at
// once into the pair whose union adds the least area) with their areas beside them, and
// made disjoint before rendering. Rectangles are in raster units (pixels times the
// rasteriser's scale factor).

#include <cstdint>

#include "foundation/Rect.h"
#include "render/Rasterizer.h"

class DibSurface;
class RasterHost;

class RenderTarget {
public:
    static constexpr int32_t kMaxDirty = 4;
    // The drawable area without a target bitmap, in pixels a side.
    static constexpr int32_t kNoTargetSize = 2000;
    // The target format code when there is no target.
    static constexpr SurfaceFormat kNoTargetFormat = SurfaceFormat::kOther32;

    explicit RenderTarget(RasterHost* host = nullptr);
    virtual ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    void AddRef() { refCount++; }
    // Destroys the target when the last reference goes.
    void Release() {
        if (--refCount <= 0) delete this;
    }

    // Adds a changed area; `grow` widens it by two pixels on every side. Answers
    // whether a merge happened.
    bool AddDirtyRect(const Rect& rect, bool grow);
    // Merges the cheapest pair of a list: forced, whatever it costs; otherwise only a
    // pair whose union is smaller than the two together. 1 when it merged.
    static int MergeDirtyRects(bool forced, int32_t* count, Rect* rects, int32_t* areas);
    // Merges while that saves area, then makes overlapping rectangles disjoint.
    static void FinishDirtyRects(int32_t count, Rect* rects, int32_t* areas, int32_t* countOut = nullptr);
    // Finishes the own list before rendering.
    void FinishOwnDirtyRects() { FinishDirtyRects(dirtyCount, dirtyRects, dirtyAreas, &dirtyCount); }
    // Empties the list and its union (after every render).
    void ClearDirty();

    // Attaches a bitmap that belongs to someone else: tracking starts and the whole
    // bounds become dirty.
    void SetTarget(DibSurface* bitmap);
    void UpdateBounds();
    // A raster-unit rectangle in whole pixels (shifted right by the scale's bits).
    Rect ToPixels(const Rect& raster) const;
    int32_t Scale() const { return rasterizer.Scale() > 0 ? rasterizer.Scale() : 1; }

    int32_t refCount = 0;
    Rasterizer rasterizer;
    bool targetExternal = false;
    bool trackingOn = false;
    DibSurface* target = nullptr;
    SurfaceFormat targetFormat = kNoTargetFormat;
    Rect bounds;
    Rect dirtyUnion;
    int32_t dirtyCount = 0;
    int32_t dirtyAreas[kMaxDirty] = {};
    Rect dirtyRects[kMaxDirty];
    bool contentChanged = true;
    bool trackingSuspended = false;
    // The scale at which the filters of the objects drawn into the target are computed.
    double filterScaleX = 1.0;
    double filterScaleY = 1.0;
};

// Width times height of a rectangle as the dirty list keeps it (0 when empty).
int32_t DirtyArea(const Rect& r);
