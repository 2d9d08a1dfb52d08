// Stage resize, view scaling and zoom.

#include <algorithm>
#include <cmath>

#include "player/MoviePlayer.h"

namespace {

// The player's pixel form of the scene root's view: twips to window pixels.
ViewTransform PixelView(const SceneRoot& scene) {
    ViewTransform v;
    const int32_t s = scene.viewScale > 0 ? scene.viewScale : 1;
    const Matrix& m = scene.viewMatrix;
    v.scaleX = m.GetA() / s;
    v.scaleY = m.GetD() / s;
    v.offsetX = double(m.tx) / s;
    v.offsetY = double(m.ty) / s;
    v.antiAliasShift = s == 4 ? 2 : s == 2 ? 1 : 0;
    return v;
}

// A frame's width or height in whole pixels (twips / 20, toward zero), worked out in 64
// bits: a header's rectangle may be inverted or span the range.
int32_t PixelSpan(int32_t min, int32_t max) {
    return int32_t(std::clamp<int64_t>((int64_t(max) - min) / 20, INT32_MIN, INT32_MAX));
}

// Moves the span [lo, hi] inside [min, max] (right first, then left) and cuts it there.
void KeepInside(int64_t* lo, int64_t* hi, int64_t min, int64_t max) {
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

void MoviePlayer::UpdateViewScale(int redraw) {
    CheckStageResize();
    PixelRect client;
    GetClientRect(client);
    Movie* main = MainMovie();
    Rect frame = main ? main->GetFrameRect() : Rect();
    if (!zoomRect.IsEmpty() && (viewMode & kScaleModeMask) != kNoScale) frame = zoomRect;
    const Rect window = Rect::Of(client.left, client.right, client.top, client.bottom);
    scene.SetViewTransform(frame, window, quality, viewMode, UsesFloatMatrices());
    view = PixelView(scene);
    if (redraw == 1) UpdateScreen();
    if (redraw == 2) InvalidateWindowRect(client);
}

void MoviePlayer::CheckStageResize() {
    PixelRect client;
    GetClientRect(client);
    int32_t w, h;
    bool resized = false;
    if ((viewMode & kScaleModeMask) == kNoScale) {
        w = client.Width();
        h = client.Height();
        resized = (stageWidth == 0 || stageHeight == 0 || w != stageWidth || h != stageHeight) && !resetting;
    } else {
        Movie* main = MainMovie();
        Rect frame = main ? main->GetFrameRect() : Rect();
        w = frame.IsEmpty() ? 0 : PixelSpan(frame.xmin, frame.xmax);
        h = frame.IsEmpty() ? 0 : PixelSpan(frame.ymin, frame.ymax);
    }
    stageWidth = w;
    stageHeight = h;
    if (resized) BroadcastStageResize();
}

void MoviePlayer::SetQuality(int q) {
    quality = std::clamp(q, int(kQualityLow), int(kQualityHigh));
    autoQuality = false;
    UpdateViewScale(2);
}

void MoviePlayer::ShowActualSize() {
    zoomRect.SetEmpty();
    viewMode = (viewMode & ~kScaleModeMask) | kNoScale;
    UpdateViewScale(2);
}

void MoviePlayer::ShowAll() {
    if ((viewMode & kScaleModeMask) == kNoScale) viewMode &= ~kScaleModeMask;
    zoomRect.SetEmpty();
    UpdateViewScale(2);
}

void MoviePlayer::Zoom(int32_t factor, const Point* windowPoint) {
    PixelRect client;
    GetClientRect(client);
    // Window pixels to movie twips: the inverse of the view in pixels.
    Matrix toMovie;
    if (!Matrix::Invert(scene.ScaleDownMatrix(), &toMovie, scene.viewMatrix.IsFloat())) return;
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
    int64_t w2 = (w * factor + 0x8000) >> 16;
    int64_t h2 = (h * factor + 0x8000) >> 16;
    auto clampI = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX / 2)); };
    SetZoomRect(clampI(w2), clampI(h2), cx, cy);
}

void MoviePlayer::SetZoomRect(int32_t w, int32_t h, int32_t cx, int32_t cy) {
    if ((viewMode & kScaleModeMask) == kNoScale) viewMode &= ~kScaleModeMask;
    PixelRect client;
    GetClientRect(client);
    w = std::max(w, client.Width());
    h = std::max(h, client.Height());
    Movie* main = MainMovie();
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
    const bool whole = !frame.IsEmpty() && w >= int64_t(frame.xmax) - frame.xmin && h >= int64_t(frame.ymax) - frame.ymin;
    if (empty || whole) {
        if ((viewMode & kScaleModeMask) == kNoScale) viewMode &= ~kScaleModeMask;
        zoomRect.SetEmpty();
    } else {
        zoomRect = Rect::Of(int32_t(x0), int32_t(x1), int32_t(y0), int32_t(y1));
    }
    UpdateViewScale(2);
}
