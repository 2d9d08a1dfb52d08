#pragma once
// Draws a display tree into a rasteriser: every visible shape, morph shape and drawing
// with its ancestors' matrices and colour transforms, sprites through their children,
// and clip layers gating the siblings up to their clip depth. Edges and paints are built
// for one frame and kept by the frame until it has been painted; objects are never
// cached as bitmaps yet.

#include <cstdint>
#include <vector>

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"
#include "movie/ShapeParser.h"
#include "render/EdgeRecord.h"

class PlacedObject;
class RasterHost;
class RasterPaint;
class Rasterizer;

class DisplayFrame {
public:
    DisplayFrame(RasterHost* host, Rasterizer* rasterizer);
    ~DisplayFrame();
    DisplayFrame(const DisplayFrame&) = delete;
    DisplayFrame& operator=(const DisplayFrame&) = delete;

    // Adds the object and its descendants; `view` maps the root's twips to raster units.
    void AddTree(PlacedObject* root, const Matrix& view);
    // Frees the frame's edges and paints (after the rasteriser has painted them).
    void Release();

    // Corrupt shape data was met: the caller stops the frame's drawing.
    bool aborted = false;
    int32_t shapesAdded = 0;

private:
    void AddObject(PlacedObject* object, const Matrix& parentMatrix, const ColorTransform& parentColor,
                   RasterPaint* clipChain, bool asClip);
    void AddChildren(PlacedObject* parent, const Matrix& matrix, const ColorTransform& color, RasterPaint* clipChain);
    // Builds and adds one shape; answers its clip paint when built as a clip.
    RasterPaint* AddShapeOf(PlacedObject* object, const Matrix& matrix, const ColorTransform& color,
                            RasterPaint* clipChain, bool asClip);

    RasterHost* host;
    Rasterizer* rasterizer;
    EdgePool pool;
    std::vector<ShapeTarget> targets;
    RasterPaint* lastClip = nullptr;
};

// Paints a whole frame into the rasteriser's target: the background (0xRRGGBB), then the
// tree. False when corrupt shape data stopped the drawing.
bool RenderDisplayFrame(PlacedObject* root, uint32_t backgroundRgb, const Matrix& view, Rasterizer* rasterizer,
                        RasterHost* host);
