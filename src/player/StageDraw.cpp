/*
 * Repaints the stage bitmap by comparing each frame with the records of the one before. EnsureSize
 * has to give the bitmap pixels before RenderChanged can paint; without them it returns false and
 * leaves the region empty. Empty records are the signal for a whole repaint, and they follow a new
 * size, a changed background, view or antialiasing shift, or a drawing that was cut short.
 */
#include "player/StageDraw.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "player/MoviePlayer.h"
#include "render/RasterHost.h"
#include "render/StageUpdate.h"

Matrix StageRasterMatrix(const ViewTransform& view, int32_t originX, int32_t originY) {
    // A shift of 2 gives factor 4, so a scale of 0.05 becomes 0.2, stored as 13107 in 16.16.
    const double factor = double(1 << view.antiAliasShift);
    return Matrix::Fixed(int32_t(std::lround(view.scaleX * factor * 65536)), 0, 0,
                         int32_t(std::lround(view.scaleY * factor * 65536)),
                         int32_t(std::lround((view.offsetX - originX) * factor)),
                         int32_t(std::lround((view.offsetY - originY) * factor)));
}

// A zero top byte counts as no colour: 0x00112233 gives white, 0xFF112233 gives 0x332211.
uint32_t StageBackgroundRgb(uint32_t sceneColor) {
    if (!(sceneColor >> 24)) return 0xFFFFFF;
    return (sceneColor & 0xFF) << 16 | (sceneColor & 0xFF00) | (sceneColor >> 16 & 0xFF);
}

StageDraw::StageDraw(RasterHost* rasterHost) : host(rasterHost), rasterizer(rasterHost) {}

bool StageDraw::EnsureSize(int32_t width, int32_t height) {
    if (bitmap.bits && bitmap.width == width && bitmap.height == height) return true;
    drawn.clear();
    // Detached first, because the bitmap it draws into is about to be remade.
    rasterizer.SetTarget(nullptr, nullptr, 0);
    return bitmap.CreateScreenCompatible(width, height);
}

bool StageDraw::RenderChanged(PlacedObject* root, uint32_t backgroundRgb, const Matrix& view, int antiAliasShift,
                              DirtyRegion* region) {
    region->Clear();
    if (!bitmap.bits) return false;
    const bool sameView = view.a == drawnView.a && view.b == drawnView.b && view.c == drawnView.c &&
                          view.d == drawnView.d && view.tx == drawnView.tx && view.ty == drawnView.ty;
    if (backgroundRgb != drawnBackground || antiAliasShift != drawnShift || !sameView) drawn.clear();
    drawnBackground = backgroundRgb;
    drawnView = view;
    drawnShift = antiAliasShift;
    rasterizer.SetTarget(&bitmap, nullptr, 1 << antiAliasShift);
    bool ok = RenderChangedRects(root, backgroundRgb, view, &rasterizer, host, &drawn, region);
    // A frame cut short is drawn whole next time.
    if (!ok) drawn.clear();
    return ok;
}
