// The scene root's view transform: movie twips to raster units of the stage by the scale
// mode and alignment, translations kept on whole pixels.

#include <algorithm>
#include <cmath>

#include "foundation/FixedMath.h"
#include "movie/SceneRoot.h"
#include "render/RenderTarget.h"

namespace {

int32_t AtLeast16(int32_t v) { return v < 17 ? std::max(v, 16) : v; }

// A 16.16 product rounded at bit 15.
int32_t MulRound(int32_t v, int32_t scale) { return int32_t((int64_t(v) * scale + 0x8000) >> 16); }

}  // namespace

bool SceneRoot::SetViewTransform(const Rect& frame, const Rect& window, int32_t scaleShift, uint32_t mode,
                                 bool floatMatrices) {
    const int32_t s = 1 << std::clamp(scaleShift, 0, 2);
    if (viewLocked && viewScale == s) return false;
    Rect w = window;
    if (w.IsEmpty() || w.xmax <= w.xmin || w.ymax <= w.ymin) {
        w = frame.IsEmpty() ? Rect{0, 0, 0, 0} : Rect{frame.xmin / 20, frame.xmax / 20, frame.ymin / 20, frame.ymax / 20};
    }
    w = Rect{w.xmin * s, w.xmax * s, w.ymin * s, w.ymax * s};
    const Rect f = frame.IsEmpty() ? Rect{0, 0, 0, 0} : frame;
    const int32_t fw = AtLeast16(f.xmax - f.xmin), fh = AtLeast16(f.ymax - f.ymin);
    const int32_t ww = AtLeast16(w.xmax - w.xmin), wh = AtLeast16(w.ymax - w.ymin);
    const uint32_t scaleMode = mode & kViewScaleModeMask;

    // Anchors: an aligned edge, else the centres.
    const int32_t frameX = (mode & kViewAlignLeft) ? f.xmin : (mode & kViewAlignRight) ? f.xmax : (f.xmin + f.xmax) >> 1;
    const int32_t windowX = (mode & kViewAlignLeft) ? w.xmin : (mode & kViewAlignRight) ? w.xmax : (w.xmin + w.xmax) >> 1;
    const int32_t frameY = (mode & kViewAlignTop) ? f.ymin : (mode & kViewAlignBottom) ? f.ymax : (f.ymin + f.ymax) >> 1;
    const int32_t windowY = (mode & kViewAlignTop) ? w.ymin : (mode & kViewAlignBottom) ? w.ymax : (w.ymin + w.ymax) >> 1;

    Matrix next;
    int32_t tx, ty;
    if (floatMatrices) {
        float sx = float(ww) / float(fw), sy = float(wh) / float(fh);
        if (scaleMode == 0) sx = sy = std::min(sx, sy);
        else if (scaleMode == 1) sx = sy = std::max(sx, sy);
        else if (scaleMode == 3) sx = sy = float(s) * 0.05f;
        tx = windowX - int32_t(std::lround(double(frameX) * sx));
        ty = windowY - int32_t(std::lround(double(frameY) * sy));
        next.SetScaleFloat(sx, sy);
    } else {
        int32_t sx = FixedDiv(ww, fw), sy = FixedDiv(wh, fh);
        if (scaleMode == 0) sx = sy = std::min(sx, sy);
        else if (scaleMode == 1) sx = sy = std::max(sx, sy);
        else if (scaleMode == 3) sx = sy = (s << 16) / 20;
        tx = windowX - MulRound(frameX, sx);
        ty = windowY - MulRound(frameY, sy);
        next = Matrix::Fixed(sx, 0, 0, sy, 0, 0);
    }
    // Whole pixels at every raster scale.
    next.tx = tx & ~(s - 1);
    next.ty = ty & ~(s - 1);
    const uint32_t modeWord = (s != 1 && !smoothingOff ? 1u : 0u) | (thirdModeBit ? 4u : 0u);

    const Matrix& now = viewMatrix;
    const bool same = now.form == next.form && now.a == next.a && now.b == next.b && now.c == next.c &&
                      now.d == next.d && now.tx == next.tx && now.ty == next.ty;
    if (same && viewScale == s && rasterModeWord == modeWord) return false;
    viewMatrix = next;
    viewScale = s;
    rasterModeWord = modeWord;
    if (RenderTarget* stage = StageTarget()) {
        stage->rasterizer.scale = s;
        stage->rasterizer.qualityFlags = modeWord;
        stage->rasterizer.indexDitherMode = s == 1 ? 1 : 2;
        stage->UpdateBounds();
        stage->AddDirtyRect(stage->bounds, false);
    }
    root.Invalidate(PlacedObject::kChanged);
    return true;
}

Matrix SceneRoot::ScaleDownMatrix() const {
    Matrix m = viewMatrix;
    const int32_t s = viewScale > 0 ? viewScale : 1;
    const int32_t tx = m.tx / s, ty = m.ty / s;
    if (m.IsFloat()) {
        m.SetScaleFloat(m.Af() / float(s), m.Df() / float(s));
    } else {
        m.a /= s;
        m.d /= s;
    }
    m.tx = tx;
    m.ty = ty;
    return m;
}
