#pragma once
// Pixels drawn outside the rasteriser (the platform's text output) shown on the stage in
// their place in the drawing order: the surface becomes one bitmap paint over its
// rectangle of device pixels.

#include "foundation/ColorTransform.h"
#include "foundation/Rect.h"

class PixelBuffer;
class RasterHost;
class RasterPaint;
class Rasterizer;
struct ShapeTarget;

// Adds the rectangle's edges with a paint that shows `surface` (32-bit premultiplied,
// exactly the rectangle's size) through the colour transform. The surface must outlive
// the target's paints. Answers the paint, null when it could not be made.
RasterPaint* AddSurfacePaint(PixelBuffer* surface, const Rect& pixels, const ColorTransform& color, RasterHost* host,
                             Rasterizer* rasterizer, ShapeTarget* target);

// Makes `surface` a cleared 32-bit surface of the size, keeping its pixels when the size
// is unchanged; false when it cannot be had.
bool PrepareSurface(PixelBuffer* surface, int32_t width, int32_t height);
