// The scene root's view transform: movie twips to raster units of the stage by the scale
// mode and alignment, translations kept on whole pixels.

#include <algorithm>
#include <cmath>

#include "foundation/FixedMath.h"
#include "movie/SceneRoot.h"
#include "render/RenderTarget.h"

namespace {

// A movie's rectangle may be inverted or span the whole 32-bit range: the view is
// worked out in 64 bits.
struct Extent {
    int64_t xmin, xmax, ymin, ymax;
};

// Translations stop this far out: far off any stage, with room left for the objects'
// own offsets before 32 bits wrap.
constexpr int64_t kViewOffsetLimit = int64_t(1) << 30;

int64_t ClampOffset(int64_t v) { return std::clamp(v, -kViewOffsetLimit, kViewOffsetLimit); }
int64_t ClampOffset(double v) {
    return int64_t(std::clamp(v, -double(kViewOffsetLimit), double(kViewOffsetLimit)));
}

// A width or height as a scale divides by it: at least 16 when below 17, and within
// the 32-bit range.
int32_t ScaleExtent(int64_t v) { return int32_t(std::clamp<int64_t>(v < 17 ? 16 : v, 16, INT32_MAX)); }

// The aligned edge, else the centre.
int64_t Anchor(int64_t low, int64_t high, bool alignLow, bool alignHigh) {
    return alignLow ? low : alignHigh ? high : (low + high) >> 1;
}

// A 16.16 product rounded at bit 15.
int64_t MulRound(int64_t v, int32_t scale) { return (v * scale + 0x8000) >> 16; }

}  // namespace

bool SceneRoot::SetViewTransform(const Rect& frame, const Rect& window, int32_t scaleShift, uint32_t mode,
                                 bool floatMatrices) {
    const int32_t s = 1 << std::clamp(scaleShift, 0, 2);
    if (viewLocked && viewScale == s) return false;
    Extent w{window.xmin, window.xmax, window.ymin, window.ymax};
    if (window.IsEmpty() || window.xmax <= window.xmin || window.ymax <= window.ymin) {
        w = frame.IsEmpty() ? Extent{0, 0, 0, 0}
                            : Extent{frame.xmin / 20, frame.xmax / 20, frame.ymin / 20, frame.ymax / 20};
    }
    w = Extent{w.xmin * s, w.xmax * s, w.ymin * s, w.ymax * s};
    const Extent f = frame.IsEmpty() ? Extent{0, 0, 0, 0} : Extent{frame.xmin, frame.xmax, frame.ymin, frame.ymax};
    const int32_t fw = ScaleExtent(f.xmax - f.xmin), fh = ScaleExtent(f.ymax - f.ymin);
    const int32_t ww = ScaleExtent(w.xmax - w.xmin), wh = ScaleExtent(w.ymax - w.ymin);
    const uint32_t scaleMode = mode & kViewScaleModeMask;

    const bool left = mode & kViewAlignLeft, right = mode & kViewAlignRight;
    const bool top = mode & kViewAlignTop, bottom = mode & kViewAlignBottom;
    const int64_t frameX = Anchor(f.xmin, f.xmax, left, right), windowX = Anchor(w.xmin, w.xmax, left, right);
    const int64_t frameY = Anchor(f.ymin, f.ymax, top, bottom), windowY = Anchor(w.ymin, w.ymax, top, bottom);

    Matrix next;
    int64_t tx, ty;
    if (floatMatrices) {
        float sx = float(ww) / float(fw), sy = float(wh) / float(fh);
        if (scaleMode == 0) sx = sy = std::min(sx, sy);
        else if (scaleMode == 1) sx = sy = std::max(sx, sy);
        else if (scaleMode == 3) sx = sy = float(s) * 0.05f;
        tx = ClampOffset(double(windowX) - std::round(double(frameX) * sx));
        ty = ClampOffset(double(windowY) - std::round(double(frameY) * sy));
        next.SetScaleFloat(sx, sy);
    } else {
        // A frame 2^17 times the window's size still keeps the smallest scale, so that
        // the view stays invertible.
        int32_t sx = std::max(FixedDiv(ww, fw), 1), sy = std::max(FixedDiv(wh, fh), 1);
        if (scaleMode == 0) sx = sy = std::min(sx, sy);
        else if (scaleMode == 1) sx = sy = std::max(sx, sy);
        else if (scaleMode == 3) sx = sy = (s << 16) / 20;
        tx = windowX - MulRound(frameX, sx);
        ty = windowY - MulRound(frameY, sy);
        next = Matrix::Fixed(sx, 0, 0, sy, 0, 0);
    }
    // Whole pixels at every raster scale.
    next.tx = int32_t(ClampOffset(tx)) & ~(s - 1);
    next.ty = int32_t(ClampOffset(ty)) & ~(s - 1);
    const uint32_t modeWord = (s != 1 && !smoothingOff ? 1u : 0u) | (thirdModeBit ? 4u : 0u);

    const Matrix& now = viewMatrix;
    const bool same = now.form == next.form && now.a == next.a && now.b == next.b && now.c == next.c &&
                      now.d == next.d && now.tx == next.tx && now.ty == next.ty;
    if (same && viewScale == s && rasterModeWord == modeWord) return false;
    viewMatrix = next;
    viewScale = s;
    rasterModeWord = modeWord;
    if (RenderTarget* stage = StageTarget()) {
        stage->rasterizer.SetScale(s);
        stage->rasterizer.SetQualityFlags(modeWord);
        stage->rasterizer.SetIndexDitherMode(s == 1 ? 1 : 2);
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
