#include "player/StageDraw.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "player/MoviePlayer.h"
#include "render/RasterHost.h"
#include "render/StageUpdate.h"

Matrix StageRasterMatrix(const ViewTransform& view, int32_t originX, int32_t originY) {
    const double factor = double(1 << view.antiAliasShift);
    return Matrix::Fixed(int32_t(std::lround(view.scaleX * factor * 65536)), 0, 0,
                         int32_t(std::lround(view.scaleY * factor * 65536)),
                         int32_t(std::lround((view.offsetX - originX) * factor)),
                         int32_t(std::lround((view.offsetY - originY) * factor)));
}

uint32_t StageBackgroundRgb(uint32_t sceneColor) {
    if (!(sceneColor >> 24)) return 0xFFFFFF;
    return (sceneColor & 0xFF) << 16 | (sceneColor & 0xFF00) | (sceneColor >> 16 & 0xFF);
}

StageDraw::StageDraw(RasterHost* rasterHost) : host(rasterHost), rasterizer(rasterHost) {}

bool StageDraw::EnsureSize(int32_t width, int32_t height) {
    if (bitmap.bits && bitmap.width == width && bitmap.height == height) return true;
    drawn.clear();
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

// The player's screen.

const DibSurface* MoviePlayer::StageBitmap() const {
    return stageDraw && stageDraw->HasPixels() ? &stageDraw->Bitmap() : nullptr;
}

bool MoviePlayer::EnsureStageBitmap(bool render) {
    if (!BeginStagePaint()) return false;
    bool ok = true;
    PixelRect drawable;
    GetDrawableRect(drawable);
    if (!drawable.IsEmpty()) {
        const DibSurface* bitmap = StageBitmap();
        if (!bitmap || bitmap->width != drawable.Width() || bitmap->height != drawable.Height()) {
            if (!stageDraw) stageDraw = new (std::nothrow) StageDraw(DefaultRasterHost());
            ok = stageDraw && stageDraw->EnsureSize(drawable.Width(), drawable.Height());
            if (ok) UpdateViewScale(0);
        }
        drawableRect = drawable;
        if (ok && render) {
            DirtyRegion region;
            ok = stageDraw->RenderChanged(&scene.root, StageBackgroundRgb(scene.GetBackgroundColor()),
                                          StageRasterMatrix(view, drawable.left, drawable.top), view.antiAliasShift,
                                          &region);
            for (int32_t i = 0; i < region.count; i++) unshown.Add(region.rects[i]);
        }
    }
    // The begin is always matched, even when the bitmap could not be made.
    const bool ended = EndStagePaint() != 0;
    return ok && ended;
}

void MoviePlayer::ShowStageRect(const PixelRect& rect) {
    const DibSurface* bitmap = StageBitmap();
    if (!bitmap) return;
    PixelRect r{std::max(rect.left, drawableRect.left), std::max(rect.top, drawableRect.top),
                std::min(rect.right, drawableRect.left + bitmap->width),
                std::min(rect.bottom, drawableRect.top + bitmap->height)};
    if (!r.IsEmpty()) InvalidateWindowRect(r);
}

void MoviePlayer::UpdateScreen() {
    // No second-engine render requests exist yet: only the stage's own changes.
    const bool drawn = EnsureStageBitmap(true);
    if (!StageBitmap()) {
        unshown.Clear();
        PixelRect client;
        GetClientRect(client);
        if (!client.IsEmpty()) PaintRect(client);
        return;
    }
    // A frame cut short by corrupt shape data still shows what was redrawn.
    (void)drawn;
    if (unshown.count && BeginStagePaint()) {
        for (int32_t i = 0; i < unshown.count; i++) {
            const Rect& d = unshown.rects[i];
            ShowStageRect(PixelRect{drawableRect.left + d.xmin, drawableRect.top + d.ymin, drawableRect.left + d.xmax,
                                    drawableRect.top + d.ymax});
        }
        EndStagePaint();
    }
    unshown.Clear();
    CheckAbort();
}

bool MoviePlayer::PaintRect(const PixelRect& rect) {
    bool painted = false;
    if (EnsureStageBitmap(true) && StageBitmap()) {
        if (BeginStagePaint()) {
            ShowStageRect(rect);
            painted = EndStagePaint() != 0;
        }
    } else if (BeginStagePaint()) {
        // No stage bitmap: the window takes the background colour.
        uint32_t c = scene.GetBackgroundColor();
        FillWindowColor(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
        InvalidateWindowRect(rect);
        painted = EndStagePaint() != 0;
    }
    CheckAbort();
    return painted;
}
