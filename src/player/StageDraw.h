#pragma once
// The player's stage bitmap: an offscreen surface in the screen's format and the records
// of what was drawn into it last, so that a frame repaints only what changed.

#include <cstdint>
#include <vector>

#include "foundation/Matrix.h"
#include "movie/DisplayRender.h"
#include "platform/DibSurface.h"
#include "render/Rasterizer.h"

class DirtyRegion;
class PlacedObject;
class RasterHost;
struct ViewTransform;

// The view transform as a matrix from twips to raster units of a bitmap whose top-left
// pixel shows window pixel (originX, originY).
Matrix StageRasterMatrix(const ViewTransform& view, int32_t originX, int32_t originY);
// The stage colour the renderer paints (0xRRGGBB) from the scene's 0xAABBGGRR; white
// when the movie set none.
uint32_t StageBackgroundRgb(uint32_t sceneColor);

class StageDraw {
public:
    explicit StageDraw(RasterHost* host);
    StageDraw(const StageDraw&) = delete;
    StageDraw& operator=(const StageDraw&) = delete;

    // Remakes the bitmap when its size differs; false when it has no pixels. A new
    // bitmap is drawn whole at the next render.
    bool EnsureSize(int32_t width, int32_t height);
    bool HasPixels() const { return bitmap.bits != nullptr; }
    const DibSurface& Bitmap() const { return bitmap; }
    // The next render repaints every pixel.
    void InvalidateAll() { drawn.clear(); }

    // Repaints what changed since the last render; `region` gets the rectangles redrawn
    // (bitmap pixels). False when corrupt shape data stopped the drawing.
    bool RenderChanged(PlacedObject* root, uint32_t backgroundRgb, const Matrix& view, int antiAliasShift,
                       DirtyRegion* region);

private:
    RasterHost* host;
    DibSurface bitmap{nullptr, 0, 0};
    Rasterizer rasterizer;
    std::vector<DisplayRecord> drawn;
    // What the records do not tell: a change of either repaints the whole bitmap.
    uint32_t drawnBackground = 0;
    Matrix drawnView;
    int drawnShift = -1;
};
