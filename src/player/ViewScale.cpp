// Stage resize, view scaling and zoom.

#include <algorithm>
#include <cmath>

#include "player/MoviePlayer.h"

ViewTransform ComputeViewTransform(const Rect& frame, const PixelRect& client, uint32_t viewMode, int quality) {
    ViewTransform v;
    v.antiAliasShift = quality;
    if (frame.IsEmpty()) return v;
    const double fw = double(frame.xmax) - frame.xmin;
    const double fh = double(frame.ymax) - frame.ymin;
    const double cw = client.Width();
    const double ch = client.Height();
    uint32_t mode = viewMode & MoviePlayer::kScaleModeMask;
    if (mode != MoviePlayer::kNoScale && (fw <= 0 || fh <= 0 || cw <= 0 || ch <= 0)) mode = MoviePlayer::kNoScale;
    switch (mode) {
    case 0:  // show all
        v.scaleX = v.scaleY = std::min(cw / fw, ch / fh);
        break;
    case 1:  // no border
        v.scaleX = v.scaleY = std::max(cw / fw, ch / fh);
        break;
    case 2:  // exact fit
        v.scaleX = cw / fw;
        v.scaleY = ch / fh;
        break;
    default:  // no scale: one pixel per 20 twips
        v.scaleX = v.scaleY = 1.0 / 20;
        break;
    }
    const double shownW = fw * v.scaleX;
    const double shownH = fh * v.scaleY;
    double x = (viewMode & MoviePlayer::kAlignLeft)    ? 0
               : (viewMode & MoviePlayer::kAlignRight) ? cw - shownW
                                                       : std::trunc((cw - shownW) / 2);
    double y = (viewMode & MoviePlayer::kAlignTop)      ? 0
               : (viewMode & MoviePlayer::kAlignBottom) ? ch - shownH
                                                        : std::trunc((ch - shownH) / 2);
    v.offsetX = client.left + x - frame.xmin * v.scaleX;
    v.offsetY = client.top + y - frame.ymin * v.scaleY;
    return v;
}

void MoviePlayer::UpdateViewScale(int redraw) {
    CheckStageResize();
    PixelRect client;
    GetClientRect(client);
    Movie* main = MainMovie();
    Rect frame = main ? main->GetFrameRect() : Rect();
    if (!zoomRect.IsEmpty() && (viewMode & kScaleModeMask) != kNoScale) frame = zoomRect;
    view = ComputeViewTransform(frame, client, viewMode, quality);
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
    if (view.scaleX <= 0 || view.scaleY <= 0) return;
    // Window pixels to movie twips.
    auto toX = [&](double px) { return int32_t(std::trunc((px - view.offsetX) / view.scaleX)); };
    auto toY = [&](double py) { return int32_t(std::trunc((py - view.offsetY) / view.scaleY)); };
    Rect visible = Rect::Of(toX(client.left), toX(client.right), toY(client.top), toY(client.bottom));
    int64_t w = int64_t(visible.xmax) - visible.xmin;
    int64_t h = int64_t(visible.ymax) - visible.ymin;
    int32_t cx, cy;
    if (windowPoint) {
        cx = toX(windowPoint->x);
        cy = toY(windowPoint->y);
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
