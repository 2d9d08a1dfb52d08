/*
 * Works out where the focused object lies on the stage and turns that area into filled bands for
 * the rasterizer. ComputeStageBounds yields the rectangle kept in the scene's focusRect, and
 * FocusRectInRaster maps the kept value rather than measuring the object again, so
 * InvalidateFocusRect has to run for a change of the object to show. FocusRectShape builds its
 * edges and paints in the constructor, passes them on in AddTo and frees them in the destructor.
 */
#include "movie/FocusRect.h"

#include <algorithm>

#include "foundation/ColorTransform.h"
#include "movie/ButtonRecords.h"
#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/DisplayProperties.h"
#include "movie/PlacedObject.h"
#include "movie/SceneRoot.h"
#include "movie/ShapeEdges.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"

namespace {

// What a button's hit-area records cover in the button's space.
void HitAreaBounds(const PlacedObject* button, Rect* out) {
    out->SetEmpty();
    const Definition* d = button->character;
    const Movie* movie = d->owner;
    if (!movie) return;
    ButtonRecordReader reader(*d);
    ButtonRecord r;
    while (reader.Next(&r)) {
        if (!(r.flags & ButtonRecord::kHitArea)) continue;
        const Definition* c = movie->FindDefinition(r.characterId);
        if (!c || c->bounds.IsEmpty()) continue;
        Rect placed;
        r.matrix.TransformRect(c->bounds, &placed);
        // Several hit-area records grow one enclosing rectangle, so gaps between them count as
        // covered.
        Rect::Union(*out, placed, out);
    }
}

}  // namespace

void ComputeStageBounds(const PlacedObject* object, Rect* out) {
    out->SetEmpty();
    if (!object) return;
    const int32_t kind = object->Kind();
    if (kind != kKindSprite && kind != kKindMovieClip && kind != kKindButton) return;
    Rect local;
    if (kind == kKindButton) HitAreaBounds(object, &local);
    else ComputeContentBounds(object, &local);
    AccumulatedMatrix(object, nullptr, nullptr).TransformRect(local, out);
}

Rect FocusRectInRaster(const SceneRoot* scene, const Matrix& view) {
    Rect raster;
    if (!scene || !scene->focusObject || scene->focusRect.IsEmpty()) return raster;
    view.TransformRect(scene->focusRect, &raster);
    // Edges keep 16-bit raster units: what lies beyond is off every stage bitmap anyway.
    constexpr int32_t kLimit = 32000;
    // Clamping each side alone keeps the sides within range in place: -50000 to 400 becomes -32000
    // to 400.
    raster.xmin = std::clamp(raster.xmin, -kLimit, kLimit);
    raster.xmax = std::clamp(raster.xmax, -kLimit, kLimit);
    raster.ymin = std::clamp(raster.ymin, -kLimit, kLimit);
    raster.ymax = std::clamp(raster.ymax, -kLimit, kLimit);
    return raster;
}

FocusRectShape::FocusRectShape(Rasterizer* rasterizer, RasterHost* host, const Rect& r) {
    if (r.IsEmpty()) return;
    uint32_t depth = 0;
    RasterPaint* paint = AddSolidPaint(rasterizer, &paints, ColorTransform(), &depth, kColorRgba);
    if (!paint) return;
    // A scale of zero or less counts as 1; at scale 4 a band is 3 * 4 = 12 units wide.
    const int32_t t = kWidthPixels * (rasterizer->Scale() > 0 ? rasterizer->Scale() : 1);
    const Rect bands[4] = {Rect::Of(r.xmin, r.xmin + t, r.ymin, r.ymax), Rect::Of(r.xmax - t, r.xmax, r.ymin, r.ymax),
                           Rect::Of(r.xmin, r.xmax, r.ymin, r.ymin + t), Rect::Of(r.xmin, r.xmax, r.ymax - t, r.ymax)};
    for (const Rect& band : bands) AddRectEdges(band, Matrix(), paint, host, &pool, &edges, nullptr);
}

FocusRectShape::~FocusRectShape() {
    FreeEdgeList(&pool, edges);
    FreeRasterPaintList(paints);
}

void FocusRectShape::AddTo(Rasterizer* rasterizer) {
    // No edges exist after an empty rectangle or when no paint could be made.
    if (edges) rasterizer->AddShape(edges, paints, nullptr, nullptr);
}

void SceneRoot::InvalidateFocusRect(PlacedObject* object) {
    // An empty rectangle stays empty: this call refreshes a focus rectangle but does not start
    // one.
    if (focusRect.IsEmpty()) return;
    ComputeStageBounds(object ? object : focusObject, &focusRect);
}
