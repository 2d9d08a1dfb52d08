#pragma once
// Drawing into script bitmaps: another bitmap, or a display object with everything it
// holds, rendered by the rasteriser into the bitmap's pixels under a matrix, colour
// transform, blend mode and clip rectangle. The users of the bitmap are told of the
// changed area.

#include <cstdint>

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"
#include "foundation/Rect.h"

class BitmapData;
class PlacedObject;
class RasterHost;

struct BitmapDrawSettings {
    // The source's twips to the bitmap's raster units (`scale` per pixel).
    Matrix matrix;
    ColorTransform color;
    uint8_t blendMode = 1;  // normal
    bool clipped = false;
    Rect clip;  // pixels of the bitmap, when clipped
    bool smoothing = false;
    int32_t scale = 1;          // raster units per pixel: 1, 2 or 4
    uint32_t qualityFlags = 0;  // the stage rasteriser's (high-quality bitmaps)
};

// The area of the bitmap that a source of these bounds (twips) covers under the
// settings, in pixels; empty when it covers none.
Rect BitmapDrawArea(const BitmapData& target, const Rect& sourceBounds, const BitmapDrawSettings& settings);

// Draws the source bitmap (which may be the target) into the target.
void DrawBitmapIntoBitmap(BitmapData* target, BitmapData* source, const BitmapDrawSettings& settings,
                          RasterHost* host);
// The bitmap resampled to width x height pixels (its format, drawn without smoothing at
// (width + 1) / own width across and (height + 1) / own height down), kept by the bitmap
// and made again only after a change or for another size. Null for an invalid bitmap or
// size; the bitmap holds the reference.
BitmapData* GetScaledCopy(BitmapData* bitmap, int32_t width, int32_t height, RasterHost* host);
// Draws the object as if it stood at the settings' matrix; the object keeps its own
// place, and its edges are built again for the stage. False when its shapes are damaged.
bool DrawObjectIntoBitmap(BitmapData* target, PlacedObject* object, const BitmapDrawSettings& settings,
                          RasterHost* host);
