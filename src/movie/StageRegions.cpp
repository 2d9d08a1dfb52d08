// The dirty-region pass: display objects marked by PlacedObject::Invalidate add the
// areas they covered and cover now to the stage's render target, whose rectangles the
// stage update then redraws.

#include <algorithm>
#include <cstdlib>
#include <new>

#include "movie/Definition.h"
#include "movie/DisplayProperties.h"
#include "movie/DrawingList.h"
#include "movie/FilterStage.h"
#include "movie/PlacedObject.h"
#include "movie/SceneRoot.h"
#include "movie/StaticText.h"
#include "render/Interpolation.h"
#include "render/BitmapCache.h"
#include "render/RenderTarget.h"

namespace {

bool RotatesOrSkews(const Matrix& m) { return m.b != 0 || m.c != 0; }

// E under M, grown by the widest stroke overhang of F beyond E as it looks under M, for
// scaling and for non-scaling strokes alike (the larger of both covers either).
void PadForStrokes(const Rect& edges, const Rect& full, const Matrix& m, int32_t scale, int32_t version, Rect* out) {
    const Rect& e = edges.IsEmpty() ? full : edges;
    m.TransformRect(e, out);
    if (out->IsEmpty()) return;
    int64_t b = 0;
    if (!full.IsEmpty()) {
        b = std::max({int64_t(e.xmin) - full.xmin, int64_t(full.xmax) - e.xmax, int64_t(e.ymin) - full.ymin,
                      int64_t(full.ymax) - e.ymax, int64_t(0)});
    }
    if (RotatesOrSkews(m)) b = b * 142 / 100;
    b = std::min<int64_t>(b, 0x3FFFFFF);
    const int32_t length = int32_t(2 * b);
    const int32_t scaling = (Matrix::ScaleLength(m, length) + 1) / 2;
    Point v;
    m.TransformDelta(Point{length, length}, &v);
    const int32_t nonScaling = (std::max(std::abs(v.x), std::abs(v.y)) + 1) / 2;
    const int32_t fixedWidth = int32_t(b * scale / 20);
    out->Outset(std::max({scaling, nonScaling, fixedWidth}));
    if (version >= 9) {
        out->xmax += (scale + 1) / 2;
        out->ymax += (scale + 1) / 2;
    }
}

}  // namespace

void PlacedObject::ComputeTransformedBounds(const Matrix& m, int32_t scale, Rect* out) const {
    out->SetEmpty();
    if (drawing && drawing->count > 0) {
        // Drawn content counts with its strokes; its paint is drawn under the character's.
        m.TransformRect(drawing->bounds, out);
        out->Outset(scale);
    }
    const Definition* d = character;
    if (!d) return;
    Rect drawn = *out;
    const int32_t version = GetFileVersion();
    const bool morph = d->kind == kKindMorphShape;
    Rect full = d->bounds, edges = d->edgeBounds;
    if (morph) {
        InterpolateRect(d->bounds, d->morph.endBounds, Extra().ratio, &full);
        if (!d->edgeBounds.IsEmpty() && !d->morph.endEdgeBounds.IsEmpty())
            InterpolateRect(d->edgeBounds, d->morph.endEdgeBounds, Extra().ratio, &edges);
        else
            edges = full;
    }
    if (version < 8 || (d->kind != kKindShape && !morph)) {
        // The old rules, and characters without strokes of their own: the full bounds.
        m.TransformRect(full, out);
    } else {
        PadForStrokes(edges, full, m, scale, version, out);
    }
    if (d->kind == kKindEditText) out->Outset(scale);
    // Selected glyph cells may reach past the text's bounds.
    if (d->kind == kKindStaticText) StaticText::AddSelectedGlyphBounds(d, m, Extra().textSelection, out);
    Rect::Union(*out, drawn, out);
}

void PlacedObject::CollectDirtyRegions(const Matrix& parentMatrix, uint32_t inherited, RenderTarget* target,
                                       const Rect* gridArea) {
    uint32_t pass = inherited;
    if (pass == 0 && !(flags & (kChanged | kDescendantChanged | kTextRelayout))) return;
    Matrix own = matrix, outer = parentMatrix, m;
    Matrix::Concat(own, outer, &m);
    pass |= flags & (kChanged | kBlendChangedWhileCached | kTextRelayout);
    // Under a scaling grid a change of one descendant moves the cells of all, and shapes
    // are drawn distorted: the whole subtree is redrawn, each object over the area of
    // the grid's content (which the distortion keeps).
    Rect ownGridArea;
    if (!Extra().scalingGrid.IsEmpty()) {
        if (flags & kDescendantChanged) pass |= kChanged;
        Rect local;
        ComputeContentBounds(this, &local);
        m.TransformRect(local, &ownGridArea);
        ownGridArea.Outset(target->Scale());
        gridArea = &ownGridArea;
    }
    // A cached object's subtree reports into its cache; its area stands for all of it.
    if (!gridArea && CollectCachedRegion(this, m, &pass, target)) return;
    if (pass & (kChanged | kTextRelayout)) {
        if (flags & kBoundsDrawn) {
            target->AddDirtyRect(bounds, true);
            flags &= ~kBoundsDrawn;
        }
        if (gridArea) bounds = *gridArea;
        else ComputeTransformedBounds(m, target->Scale(), &bounds);
        if ((flags & kIsMask) || Extra().clipDepth) pass |= kPassMaskOrClip;
        if (!(flags & kVisible) && !(pass & kPassMaskOrClip)) pass |= kPassHidden;
        if (!(pass & kPassHidden)) target->AddDirtyRect(bounds, true);
        flags &= ~(kChanged | kDescendantChanged | kBlendChangedWhileCached | kTextRelayout);
    } else {
        flags &= ~(kDescendantChanged | kBlendChangedWhileCached);
    }
    for (PlacedObject* child = firstChild; child; child = child->nextSibling)
        child->CollectDirtyRegions(m, pass, target, gridArea);
}

RenderTarget* SceneRoot::StageTarget() {
    if (!stageTarget) stageTarget = new (std::nothrow) RenderTarget();
    return stageTarget;
}

namespace {

void AddDrawnAreas(PlacedObject* object, RenderTarget* target) {
    if (object->flags & PlacedObject::kBoundsDrawn) target->AddDirtyRect(object->bounds, true);
    // What a cache holds was drawn into the cache: its area covers them.
    if (object->bitmapCache && !(object->flags & PlacedObject::kIsMask)) return;
    for (PlacedObject* c = object->firstChild; c; c = c->nextSibling) AddDrawnAreas(c, target);
}

}  // namespace

void SceneRoot::InvalidateSubtree(PlacedObject* object) {
    if (!stageTarget || !object) return;
    // Inside a cache the areas are the cache's: the nearest cache is drawn again whole
    // (the objects above it learn that a descendant changed).
    for (PlacedObject* a = object->parent; a; a = a->parent) {
        if (a->bitmapCache && !(a->flags & PlacedObject::kIsMask)) {
            a->bitmapCache->flags |= BitmapCache::kForceRedraw;
            a->PropagateChanged();
            a->flags |= PlacedObject::kDescendantChanged;
            return;
        }
    }
    AddDrawnAreas(object, stageTarget);
}

void SceneRoot::InvalidateRect(const Rect& rect) {
    if (RenderTarget* stage = StageTarget()) stage->AddDirtyRect(rect, true);
}

void SceneRoot::InvalidateAll() {
    if (RenderTarget* stage = StageTarget()) stage->AddDirtyRect(stage->bounds, true);
}

void SceneRoot::ResizeStage() {
    if (RenderTarget* stage = StageTarget()) {
        stage->UpdateBounds();
        stage->AddDirtyRect(stage->bounds, true);
    }
    root.Invalidate(PlacedObject::kChanged);
}

void SceneRoot::AddRedrawRegion(const Rect& pixels) {
    if (redrawRegionCount >= RenderTarget::kMaxDirty)
        RenderTarget::MergeDirtyRects(true, &redrawRegionCount, redrawRegionRects, redrawRegionAreas);
    redrawRegionRects[redrawRegionCount] = pixels;
    redrawRegionAreas[redrawRegionCount] = DirtyArea(pixels);
    redrawRegionCount++;
}

int32_t SceneRoot::CollectRedrawRegions(Rect* out) {
    // The rectangles pending on the stage; the marks of the tree stay for the stage
    // update, which runs the dirty-region pass with the view it draws with.
    if (RenderTarget* stage = stageTarget) {
        for (int32_t i = 0; i < stage->dirtyCount; i++) AddRedrawRegion(stage->ToPixels(stage->dirtyRects[i]));
    }
    RenderTarget::FinishDirtyRects(redrawRegionCount, redrawRegionRects, redrawRegionAreas, &redrawRegionCount);
    for (int32_t i = 0; i < redrawRegionCount; i++) out[i] = redrawRegionRects[i];
    return redrawRegionCount;
}

void SceneRoot::GetFilterScale(double* sx, double* sy) const {
    const Matrix m = ScaleDownMatrix();
    *sx = m.GetA() * 20;
    *sy = m.GetD() * 20;
    const bool suspended = stageTarget && stageTarget->trackingSuspended;
    auto near1 = [](double v) { return v >= 0.9999 && v <= 1.0001; };
    if (suspended && (!near1(*sx) || !near1(*sy))) *sx = *sy = 1.0;
}

// ---- Transforms to the stage ----------------------------------------------------------------

Matrix PlacedObject::GetAncestorMatrix(ColorTransform* colour, bool floatMatrices) const {
    Matrix result;
    result.SetIdentityForm(floatMatrices);
    ColorTransform cx;
    const PlacedObject* top = scene ? &scene->root : nullptr;
    for (const PlacedObject* o = parent; o && o != top; o = o->parent) {
        Matrix own = o->matrix, sum = result;
        Matrix::Concat(sum, own, &result);
        ColorTransform outer = o->Extra().colorTransform;
        outer.Concat(cx);
        cx = outer;
    }
    if (scene) {
        Matrix view = scene->viewMatrix, sum = result;
        Matrix::Concat(sum, view, &result);
    }
    if (colour) *colour = cx;
    return result;
}

Matrix PlacedObject::GetConcatenatedMatrix(bool floatMatrices) const {
    Matrix own = matrix, ancestors = GetAncestorMatrix(nullptr, floatMatrices), m;
    Matrix::Concat(own, ancestors, &m);
    const int32_t s = scene && scene->viewScale > 0 ? scene->viewScale : 1;
    const double k = 20.0 / s;
    Matrix out;
    out.SetFromDoubles(m.GetA() * k, m.GetB() * k, m.GetC() * k, m.GetD() * k, int32_t(int64_t(m.tx) * 20 / s),
                       int32_t(int64_t(m.ty) * 20 / s));
    return out;
}

Rect PlacedObject::GetPixelBounds(bool floatMatrices) const {
    Matrix own = matrix, ancestors = GetAncestorMatrix(nullptr, floatMatrices), m;
    Matrix::Concat(own, ancestors, &m);
    Rect local;
    if (drawing && drawing->count > 0) local = drawing->bounds;
    for (const PlacedObject* c = firstChild; c; c = c->nextSibling) {
        Rect child;
        ComputeDisplayBounds(c, &child);
        Rect::Union(local, child, &local);
    }
    Rect raster;
    m.TransformRect(local, &raster);
    if (raster.IsEmpty()) return Rect{0, 0, 0, 0};
    const int32_t s = scene && scene->viewScale > 0 ? scene->viewScale : 1;
    const int32_t x = raster.xmin / s, y = raster.ymin / s;
    return Rect{x, x + (raster.xmax - raster.xmin + s - 1) / s, y, y + (raster.ymax - raster.ymin + s - 1) / s};
}
