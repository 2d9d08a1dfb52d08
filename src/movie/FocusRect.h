#pragma once
// The keyboard focus rectangle as the stage draws it: a band of opaque yellow three
// pixels wide along the inside of the focused object's stage bounds, on top of
// everything else.

#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/Rect.h"
#include "render/EdgeRecord.h"

class PlacedObject;
class RasterHost;
class RasterPaint;
class Rasterizer;
class SceneRoot;

// The area a focus rectangle frames, in the twips of the scene's root (the root's own
// matrix applied): sprites and loaded movies by their content, buttons by their hit
// area. Every other kind has none (empty).
void ComputeStageBounds(const PlacedObject* object, Rect* out);

// The scene's focus rectangle in raster units under `view` (the root's twips to raster
// units), empty when none is to be drawn.
Rect FocusRectInRaster(const SceneRoot* scene, const Matrix& view);

class FocusRectShape {
public:
    static constexpr uint32_t kColorRgba = 0xFF00FFFF;  // red and green full, opaque
    static constexpr int32_t kWidthPixels = 3;

    // The four bands of the raster rectangle, each kWidthPixels times the rasteriser's
    // scale wide; nothing for an empty rectangle.
    FocusRectShape(Rasterizer* rasterizer, RasterHost* host, const Rect& raster);
    ~FocusRectShape();
    FocusRectShape(const FocusRectShape&) = delete;
    FocusRectShape& operator=(const FocusRectShape&) = delete;

    // Adds the bands after everything else of one rectangle's drawing.
    void AddTo(Rasterizer* rasterizer);

private:
    EdgePool pool;
    EdgeRecord* edges = nullptr;
    RasterPaint* paints = nullptr;
};
