/*
 * Puts a finished pixel surface into a shape target as a bitmap paint, and readies such surfaces
 * before they are drawn on. PrepareSurface gives the surface its size and clears it, then
 * AddSurfacePaint links a paint to the target's list and adds the rectangle edges that carry it.
 * The paint keeps a bare pointer to the surface.
 */
#include "movie/SurfacePaint.h"

#include <cstring>
#include <new>

#include "movie/ShapeEdges.h"
#include "movie/ShapeParser.h"
#include "render/BitmapFill.h"
#include "render/PixelBuffer.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"

namespace {
constexpr int32_t kFixedOne = 0x10000;
}

RasterPaint* AddSurfacePaint(PixelBuffer* surface, const Rect& pixels, const ColorTransform& color, RasterHost* host,
                             Rasterizer* rasterizer, ShapeTarget* target) {
    RasterPaint* paint = new (std::nothrow) RasterPaint(rasterizer);
    if (!paint) return nullptr;
    paint->SetKind(RasterPaint::kBitmap);
    BitmapFill* fill = static_cast<BitmapFill*>(paint->kindData);
    // The paint is not in the target's list yet, so deleting it undoes everything done so far.
    if (!fill) {
        delete paint;
        return nullptr;
    }
    fill->image = surface;
    // The translation brings the rectangle's corner to bitmap pixel 0,0: with xmin 30, device
    // column 30 shows column 0.
    fill->matrix = Matrix::Fixed(kFixedOne, 0, 0, kFixedOne, -pixels.xmin * kFixedOne, -pixels.ymin * kFixedOne);
    fill->fillFlags = BitmapFill::kClipped | BitmapFill::kNotSmoothed;
    fill->colourTransform = color;
    paint->blend = RasterPaint::kTranslucent;
    paint->colour.Set(0, 0, 0, 255);
    paint->depthKey = 1;
    paint->prepared = 0;
    paint->nextPaint = target->paints;
    target->paints = paint;
    if (rasterizer && rasterizer->Target()) paint->ChoosePainters();
    // Edges are in the rasteriser's scaled units: at scale 4 an xmin of 10 becomes 40.
    const int32_t s = rasterizer && rasterizer->Scale() > 0 ? rasterizer->Scale() : 1;
    AddRectEdges(Rect::Of(pixels.xmin * s, pixels.xmax * s, pixels.ymin * s, pixels.ymax * s), Matrix(), paint, host,
                 target->pool, &target->edges, nullptr);
    return paint;
}

bool PrepareSurface(PixelBuffer* surface, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    if (surface->width != width || surface->height != height || !surface->HasPixels()) {
        surface->Free();
        if (!surface->Init(PixelBuffer::kArgb32, width, height, nullptr, 0, false)) {
            surface->Free();
            return false;
        }
    } else {
        // A reused buffer still holds the last drawing.
        std::memset(surface->bits, 0, size_t(surface->rowBytes) * size_t(height));
    }
    surface->hasAlpha = 1;
    return true;
}
