// Stage resize, view scaling and zoom; the stage bitmap and its display.

#include <algorithm>
#include <cmath>
#include <new>

#include "player/PlayerView.h"

#include "player/MoviePlayer.h"
#include "player/StageDraw.h"
#include "render/RenderTarget.h"
#include "render/RasterHost.h"

namespace {

// The player's pixel form of the scene root's view: twips to window pixels.
ViewTransform PixelView(const SceneRoot& scene) {
    // The scene's matrix is scaled up by viewScale for supersampling, so every term is divided by
    // it to reach window pixels. A scale of zero or less counts as 1, which keeps the divisions
    // valid.
    ViewTransform v;
    const int32_t s = scene.viewScale > 0 ? scene.viewScale : 1;
    const Matrix& m = scene.viewMatrix;
    v.scaleX = m.GetA() / s;
    v.scaleY = m.GetD() / s;
    v.offsetX = double(m.tx) / s;
    v.offsetY = double(m.ty) / s;
    // The shift is the base-2 logarithm of the scale: 4 gives 2, 2 gives 1, and other scales give
    // 0.
    v.antiAliasShift = s == 4 ? 2 : s == 2 ? 1 : 0;
    return v;
}

// A frame's width or height in whole pixels (twips / 20, toward zero), worked out in 64
// bits: a header's rectangle may be inverted or span the range.
int32_t PixelSpan(int32_t min, int32_t max) {
    // For example, 0 to 11000 twips gives 550 pixels, and an inverted pair gives a negative size.
    return int32_t(std::clamp<int64_t>((int64_t(max) - min) / 20, INT32_MIN, INT32_MAX));
}

// Moves the span [lo, hi] inside [min, max] (right first, then left) and cuts it there.
void KeepInside(int64_t* lo, int64_t* hi, int64_t min, int64_t max) {
    // With bounds 0 to 300, a span of -50 to 150 becomes 0 to 200, keeping its length. A span of
    // -50 to 350 is too long: it moves to 0 to 400, then to -100 to 300, and the last step cuts it
    // to 0 to 300.
    if (*lo < min) {
        *hi += min - *lo;
        *lo = min;
    }
    if (*hi > max) {
        *lo -= *hi - max;
        *hi = max;
    }
    *lo = std::max(*lo, min);
}

}  // namespace

void MoviePlayer::BroadcastStageResize() { globals.BroadcastToClass("Stage", "onResize", nullptr, 0); }

void MoviePlayer::BroadcastFullScreen(bool on) {
    // The argument lives on this stack frame, so it is valid only while the broadcast call runs.
    ScriptValue argument;
    argument.SetBoolean(on);
    globals.BroadcastToClass("Stage", "onFullScreen", &argument, 1);
}

// An empty zoomRect means no zoom; the view, zoom and menu code all test for that.
PlayerView::PlayerView(MoviePlayer& owner) : player(owner) { zoomRect.SetEmpty(); }

// Defined here because the header only forward-declares StageDraw, and unique_ptr needs the
// complete type to delete it.
PlayerView::~PlayerView() = default;

// A redraw of 0 only recomputes the view, 1 also paints at once through UpdateScreen, and 2 asks
// the window to repaint its client area.
void PlayerView::UpdateViewScale(int redraw) {
    CheckStageResize();
    PixelRect client;
    player.GetClientRect(client);
    Movie* main = player.levels.MainMovie();
    Rect frame = main ? main->GetFrameRect() : Rect();
    // The zoom rectangle stands in for the movie's frame, except in no-scale mode, where it is
    // kept but has no effect.
    if (!zoomRect.IsEmpty() && (viewMode & kScaleModeMask) != kNoScale) frame = zoomRect;
    const Rect window = Rect::Of(client.left, client.right, client.top, client.bottom);
    player.scene.SetViewTransform(frame, window, quality, viewMode, player.globals.UsesFloatMatrices());
    // Must follow SetViewTransform, which sets the matrix this reads. Rendering into the stage
    // bitmap uses this copy.
    transform = PixelView(player.scene);
    if (redraw == 1) UpdateScreen();
    if (redraw == 2) player.InvalidateWindowRect(client);
}

void PlayerView::CheckStageResize() {
    PixelRect client;
    player.GetClientRect(client);
    int32_t w, h;
    bool resized = false;
    if ((viewMode & kScaleModeMask) == kNoScale) {
        w = client.Width();
        h = client.Height();
        // A stored size of 0 counts as a change, so the first measurement is announced. During a
        // reset the size is still stored below, but no event goes out.
        resized = (stageWidth == 0 || stageHeight == 0 || w != stageWidth || h != stageHeight) && !player.resetting;
    } else {
        Movie* main = player.levels.MainMovie();
        Rect frame = main ? main->GetFrameRect() : Rect();
        // In the scaling modes the stage size is the movie's own frame, whatever the window does,
        // so resized stays false and no event is sent.
        w = frame.IsEmpty() ? 0 : PixelSpan(frame.xmin, frame.xmax);
        h = frame.IsEmpty() ? 0 : PixelSpan(frame.ymin, frame.ymax);
    }
    // Stored before the broadcast, so that whatever the event runs reads the new size.
    stageWidth = w;
    stageHeight = h;
    if (resized) player.BroadcastStageResize();
}

void PlayerView::SetQuality(int q) {
    quality = std::clamp(q, int(kQualityLow), int(kQualityHigh));
    // An explicit choice ends automatic quality, which could otherwise change it again.
    autoQuality = false;
    UpdateViewScale(2);
}

void PlayerView::ShowActualSize() {
    zoomRect.SetEmpty();
    // Only the low four bits are replaced, so the alignment bits survive: 0x12 becomes 0x13.
    viewMode = (viewMode & ~kScaleModeMask) | kNoScale;
    UpdateViewScale(2);
}

void PlayerView::ShowAll() {
    if ((viewMode & kScaleModeMask) == kNoScale) viewMode &= ~kScaleModeMask;
    zoomRect.SetEmpty();
    UpdateViewScale(2);
}

// The factor is 16.16 fixed point and scales the visible area, not the picture: 0x8000 halves the
// area shown and so doubles the magnification.
void PlayerView::Zoom(int32_t factor, const Point* windowPoint) {
    PixelRect client;
    player.GetClientRect(client);
    // Window pixels to movie twips: the inverse of the view in pixels.
    Matrix toMovie;
    if (!Matrix::Invert(player.scene.ScaleDownMatrix(), &toMovie, player.scene.viewMatrix.IsFloat())) return;
    Rect visible;
    toMovie.TransformRect(Rect::Of(client.left, client.right, client.top, client.bottom), &visible);
    if (visible.IsEmpty()) return;
    int64_t w = int64_t(visible.xmax) - visible.xmin;
    int64_t h = int64_t(visible.ymax) - visible.ymin;
    int32_t cx, cy;
    if (windowPoint) {
        Point c;
        toMovie.TransformPoint(*windowPoint, &c);
        cx = c.x;
        cy = c.y;
    } else {
        cx = int32_t((int64_t(visible.xmin) + visible.xmax) / 2);
        cy = int32_t((int64_t(visible.ymin) + visible.ymax) / 2);
    }
    // Adding 0x8000 before the shift rounds to nearest: a width of 3 at factor 0x8000 gives 2, not
    // 1.
    int64_t w2 = (w * factor + 0x8000) >> 16;
    int64_t h2 = (h * factor + 0x8000) >> 16;
    auto clampI = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX / 2)); };
    SetZoomRect(clampI(w2), clampI(h2), cx, cy);
}

void PlayerView::SetZoomRect(int32_t w, int32_t h, int32_t cx, int32_t cy) {
    if ((viewMode & kScaleModeMask) == kNoScale) viewMode &= ~kScaleModeMask;
    PixelRect client;
    player.GetClientRect(client);
    // The size is in twips and the client in pixels, so this limits magnification to about one
    // twip per window pixel: an 800-pixel window asks for at least 800 twips.
    w = std::max(w, client.Width());
    h = std::max(h, client.Height());
    Movie* main = player.levels.MainMovie();
    Rect frame = main ? main->GetFrameRect() : Rect();
    // In 64 bits: a centre far out or a frame spanning the range cannot overflow; what
    // is kept lies inside the frame.
    int64_t x0 = int64_t(cx) - w / 2, x1 = int64_t(cx) + w / 2;
    int64_t y0 = int64_t(cy) - h / 2, y1 = int64_t(cy) + h / 2;
    bool empty = frame.IsEmpty();
    if (!empty) {
        KeepInside(&x0, &x1, frame.xmin, frame.xmax);
        KeepInside(&y0, &y1, frame.ymin, frame.ymax);
        empty = x1 <= x0 || y1 <= y0;
    }
    // Only a request covering the frame on both axes cancels the zoom. If one axis covers it,
    // KeepInside has cut that axis to the frame and the zoom stands.
    const bool whole =
        !frame.IsEmpty() && w >= int64_t(frame.xmax) - frame.xmin && h >= int64_t(frame.ymax) - frame.ymin;
    if (empty || whole) {
        if ((viewMode & kScaleModeMask) == kNoScale) viewMode &= ~kScaleModeMask;
        zoomRect.SetEmpty();
    } else {
        zoomRect = Rect::Of(int32_t(x0), int32_t(x1), int32_t(y0), int32_t(y1));
    }
    UpdateViewScale(2);
}

const DibSurface* PlayerView::StageBitmap() const {
    return stageDraw && stageDraw->HasPixels() ? &stageDraw->Bitmap() : nullptr;
}

// An empty drawable rectangle can still return true with no bitmap made, so callers test
// StageBitmap as well.
bool PlayerView::EnsureStageBitmap(bool render) {
    if (!player.BeginStagePaint()) return false;
    bool ok = true;
    PixelRect drawable;
    player.GetDrawableRect(drawable);
    if (!drawable.IsEmpty()) {
        const DibSurface* bitmap = StageBitmap();
        if (!bitmap || bitmap->width != drawable.Width() || bitmap->height != drawable.Height()) {
            if (!stageDraw) stageDraw.reset(new (std::nothrow) StageDraw(DefaultRasterHost()));
            ok = stageDraw && stageDraw->EnsureSize(drawable.Width(), drawable.Height());
            // The argument must be 0 here: 1 would come back into this method through
            // UpdateScreen.
            if (ok) UpdateViewScale(0);
        }
        drawableRect = drawable;
        if (ok && render) {
            DirtyRegion region;
            ok = stageDraw->RenderChanged(&player.scene.root, StageBackgroundRgb(player.scene.GetBackgroundColor()),
                                          StageRasterMatrix(transform, drawable.left, drawable.top),
                                          transform.antiAliasShift, &region);
            // Rectangles are queued even when rendering failed partway, and they stay queued until
            // UpdateScreen shows them.
            for (int32_t i = 0; i < region.count; i++) unshown.Add(region.rects[i]);
        }
    }
    // The begin is always matched, even when the bitmap could not be made.
    const bool ended = player.EndStagePaint() != 0;
    return ok && ended;
}

void PlayerView::ShowStageRect(const PixelRect& rect) {
    const DibSurface* bitmap = StageBitmap();
    if (!bitmap) return;
    // Clips the window rectangle to the area the bitmap covers: with the bitmap at left 10 and 100
    // wide, 0 to 50 becomes 10 to 50.
    PixelRect r{std::max(rect.left, drawableRect.left), std::max(rect.top, drawableRect.top),
                std::min(rect.right, drawableRect.left + bitmap->width),
                std::min(rect.bottom, drawableRect.top + bitmap->height)};
    if (!r.IsEmpty()) player.InvalidateWindowRect(r);
}

void PlayerView::UpdateScreen() {
    // No second-engine render requests exist yet: only the stage's own changes.
    const bool drawn = EnsureStageBitmap(true);
    if (!StageBitmap()) {
        // With no bitmap, queued rectangles have nothing to refer to. PaintRect tries once more,
        // then falls back to the background colour, and makes the CheckAbort call itself.
        unshown.Clear();
        PixelRect client;
        player.GetClientRect(client);
        if (!client.IsEmpty()) PaintRect(client);
        return;
    }
    // A frame cut short by corrupt shape data still shows what was redrawn.
    (void)drawn;
    if (unshown.count && player.BeginStagePaint()) {
        for (int32_t i = 0; i < unshown.count; i++) {
            const Rect& d = unshown.rects[i];
            // Queued rectangles are relative to the bitmap, so the drawable's corner is added: x 5
            // with left 10 is window x 15.
            ShowStageRect(PixelRect{drawableRect.left + d.xmin, drawableRect.top + d.ymin, drawableRect.left + d.xmax,
                                    drawableRect.top + d.ymax});
        }
        player.EndStagePaint();
    }
    unshown.Clear();
    player.CheckAbort();
}

bool PlayerView::PaintRect(const PixelRect& rect) {
    bool painted = false;
    if (EnsureStageBitmap(true) && StageBitmap()) {
        if (player.BeginStagePaint()) {
            ShowStageRect(rect);
            painted = player.EndStagePaint() != 0;
        }
    } else if (player.BeginStagePaint()) {
        // No stage bitmap: the window takes the background colour.
        uint32_t c = player.scene.GetBackgroundColor();
        // Bytes go out lowest first: 0x332211 passes 0x11, 0x22, 0x33.
        player.FillWindowColor(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
        player.InvalidateWindowRect(rect);
        painted = player.EndStagePaint() != 0;
    }
    player.CheckAbort();
    return painted;
}

const char* PlayerView::GetQualityName() const {
    switch (quality) {
        case kQualityLow: return "LOW";
        case kQualityMedium: return "MEDIUM";
        // "BEST" is not a level of its own but the high level with bestQuality set; at lower
        // levels that flag does not show.
        case kQualityHigh: return bestQuality ? "BEST" : "HIGH";
        default: return nullptr;
    }
}

void PlayerView::FreeOffscreenBitmap() {
    stageDraw.reset();
    // The next paint makes a new bitmap, drawn whole.
    player.scene.redraw = true;
}

void PlayerView::InvalidateRedrawRegions() {
    Rect regions[RenderTarget::kMaxDirty];
    const int32_t count = player.scene.CollectRedrawRegions(regions);
    for (int32_t i = 0; i < count; i++)
        player.InvalidateWindowRect(PixelRect{regions[i].xmin, regions[i].ymin, regions[i].xmax, regions[i].ymax});
    player.scene.ClearRedrawRegions();
}

void PlayerView::UpdateMenuState(MenuState& out) {
    // Reset first, so without a main movie the caller gets the default state rather than old
    // words.
    out = MenuState();
    Movie* main = player.levels.MainMovie();
    if (!main) return;
    // Most words below are gated by this, so those commands stay off until the header is parsed
    // and the status is 0.
    const int32_t loaded = main->GetStatus() == 0 && main->IsMovieHeaderParsed() ? 1 : 0;
    const bool zoomed = !zoomRect.IsEmpty();
    const bool noScale = (viewMode & PlayerView::kScaleModeMask) == PlayerView::kNoScale;
    int32_t* w = out.words;
    w[0] = w[2] = w[6] = loaded;
    w[1] = loaded && !zoomed && !noScale;
    w[4] = loaded && zoomed;
    w[7] = noScale;
    // These three are on even with nothing loaded; of words 9, 11 and 13, at most one is set, for
    // the current level.
    w[8] = w[10] = w[12] = 1;
    w[9] = quality == PlayerView::kQualityHigh;
    w[11] = quality == PlayerView::kQualityLow;
    w[13] = quality == PlayerView::kQualityMedium;
    w[14] = w[22] = loaded && main->GetFrameCount() > 1;
    w[15] = (main->flags & Timeline::kPlaying) != 0;
    w[16] = w[20] = loaded && main->GetCurrentFrame() > 0;
    w[18] = loaded && (main->flags & Timeline::kEndSeen) == 0;
    w[23] = loaded && (main->flags & Timeline::kLoop) != 0;
    // Set when the lookup gives a negative result, that is, when the movie has no such label.
    w[36] = loaded && main->FindFrameLabel("!#p", 0, false) < 0;
    // The edit commands follow the focused text field.
    const uint32_t edit = player.text.FocusedEditMenuFlags();
    // Each comparison turns a mask bit into exactly 0 or 1.
    w[26] = (edit & EditMenuFlag::kCut) != 0;
    w[28] = (edit & EditMenuFlag::kCopy) != 0;
    w[30] = (edit & EditMenuFlag::kPaste) != 0;
    w[32] = (edit & EditMenuFlag::kClear) != 0;
    w[34] = (edit & EditMenuFlag::kSelectAll) != 0;
}
