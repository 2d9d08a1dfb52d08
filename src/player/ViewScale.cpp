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
        w = frame.IsEmpty() ? 0 : (frame.xmax - frame.xmin) / 20;
        h = frame.IsEmpty() ? 0 : (frame.ymax - frame.ymin) / 20;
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
    Rect r = Rect::Of(cx - w / 2, cx + w / 2, cy - h / 2, cy + h / 2);
    bool empty = frame.IsEmpty();
    if (!empty) {
        if (r.xmin < frame.xmin) r.Offset(frame.xmin - r.xmin, 0);
        if (r.xmax > frame.xmax) r.Offset(frame.xmax - r.xmax, 0);
        if (r.ymin < frame.ymin) r.Offset(0, frame.ymin - r.ymin);
        if (r.ymax > frame.ymax) r.Offset(0, frame.ymax - r.ymax);
        r.xmin = std::max(r.xmin, frame.xmin);
        r.xmax = std::min(r.xmax, frame.xmax);
        r.ymin = std::max(r.ymin, frame.ymin);
        r.ymax = std::min(r.ymax, frame.ymax);
        empty = r.xmax <= r.xmin || r.ymax <= r.ymin;
    }
    if (empty || (!frame.IsEmpty() && w >= frame.xmax - frame.xmin && h >= frame.ymax - frame.ymin)) {
        if ((viewMode & kScaleModeMask) == kNoScale) viewMode &= ~kScaleModeMask;
        zoomRect.SetEmpty();
    } else {
        zoomRect = r;
    }
    UpdateViewScale(2);
}
