#include "movie/FilterStage.h"

#include <cmath>
#include <new>
#include <vector>

#include "movie/BitmapDrawing.h"
#include "movie/BitmapInstance.h"
#include "movie/DisplayProperties.h"
#include "movie/DisplayRender.h"
#include "movie/ObjectFilters.h"
#include "movie/PlacedObject.h"
#include "platform/DibSurface.h"
#include "render/BitmapData.h"
#include "render/Filter.h"
#include "render/RasterHost.h"
#include "render/Rasterizer.h"
#include "render/RenderTarget.h"

namespace {

constexpr int32_t kTwipsPerPixel = 20;
constexpr int32_t kMaxFilterSide = BitmapData::kMaxSide;

// The object whose content is being drawn for its filters: inside that drawing it is
// drawn as itself (the player draws on the main thread only).
const PlacedObject* contentBeingFiltered = nullptr;

int64_t FloorDiv(int64_t v, int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }
int64_t CeilDiv(int64_t v, int64_t d) { return v >= 0 ? (v + d - 1) / d : -(-v / d); }

bool FitsFilterSurface(const Rect& r) {
    return !r.IsEmpty() && r.xmax > r.xmin && r.ymax > r.ymin && int64_t(r.xmax) - r.xmin <= kMaxFilterSide &&
           int64_t(r.ymax) - r.ymin <= kMaxFilterSide;
}

FilterScale ScaleOf(const Matrix& m, int32_t scale) {
    const double perPixel = double(kTwipsPerPixel) / double(scale);
    return FilterScale{std::hypot(m.GetA(), m.GetB()) * perPixel, std::hypot(m.GetC(), m.GetD()) * perPixel};
}

}  // namespace

FilteredImage::FilteredImage(BitmapData* d) : data(d), view(new (std::nothrow) BitmapDataView(d, nullptr)) {}

FilteredImage::~FilteredImage() {
    view.reset();
    data->Release(nullptr);
}

bool FilteredStageArea(const PlacedObject* object, const Matrix& matrix, int32_t scale, FilterList* filters,
                       Rect* contentPixels, Rect* filteredPixels) {
    if (object == contentBeingFiltered || !ReadObjectFilters(*object, filters)) return false;
    Rect local, raster;
    ComputeContentBounds(object, &local, true);
    if (local.IsEmpty()) return false;
    matrix.TransformRect(local, &raster);
    const int32_t s = scale > 0 ? scale : 1;
    // A pixel more on each side for the anti-aliased edges.
    const int64_t xmin = FloorDiv(raster.xmin, s) - 1, xmax = CeilDiv(raster.xmax, s) + 1;
    const int64_t ymin = FloorDiv(raster.ymin, s) - 1, ymax = CeilDiv(raster.ymax, s) + 1;
    if (xmax - xmin > kMaxFilterSide || ymax - ymin > kMaxFilterSide) return false;
    *contentPixels = Rect::Of(int32_t(xmin), int32_t(xmax), int32_t(ymin), int32_t(ymax));
    Rect reach = *contentPixels;
    const FilterScale at = ScaleOf(matrix, s);
    for (const FilterEffect* f = filters->first; f; f = f->next) {
        Rect next;
        f->GetOutputRect(reach, reach, &next, 1, at);
        if (!FitsFilterSurface(next)) return false;
        reach = next;
    }
    *filteredPixels = reach;
    return FitsFilterSurface(*contentPixels);
}

bool CollectFilteredRegion(PlacedObject* o, const Matrix& m, uint32_t* pass, RenderTarget* target) {
    if (!(*pass & (PlacedObject::kChanged | PlacedObject::kTextRelayout)) &&
        !(o->flags & PlacedObject::kDescendantChanged))
        return false;
    FilterList filters;
    Rect content, filtered;
    const int32_t s = target->Scale();
    if (!FilteredStageArea(o, m, s, &filters, &content, &filtered)) return false;
    if (o->flags & PlacedObject::kBoundsDrawn) {
        target->AddDirtyRect(o->bounds, true);
        o->flags &= ~PlacedObject::kBoundsDrawn;
    }
    o->bounds = Rect::Of(filtered.xmin * s, filtered.xmax * s, filtered.ymin * s, filtered.ymax * s);
    if ((o->flags & PlacedObject::kIsMask) || o->Extra().clipDepth) *pass |= PlacedObject::kPassMaskOrClip;
    if (!(o->flags & PlacedObject::kVisible) && !(*pass & PlacedObject::kPassMaskOrClip))
        *pass |= PlacedObject::kPassHidden;
    if (!(*pass & PlacedObject::kPassHidden)) target->AddDirtyRect(o->bounds, true);
    o->flags &= ~(PlacedObject::kChanged | PlacedObject::kDescendantChanged | PlacedObject::kBlendChangedWhileCached |
                  PlacedObject::kTextRelayout);
    // What it holds is drawn inside the filtered bitmap: visited as changed.
    *pass |= PlacedObject::kChanged;
    return true;
}

bool DisplayFrame::AddFilteredObject(PlacedObject* object, const Matrix& m, const ColorTransform& parentColor,
                                     RasterPaint* clipChain) {
    FilterList filters;
    Rect content, filtered;
    const int32_t s = rasterizer->Scale() > 0 ? rasterizer->Scale() : 1;
    if (!FilteredStageArea(object, m, s, &filters, &content, &filtered)) return false;
    const int32_t w = content.xmax - content.xmin, h = content.ymax - content.ymin;
    BitmapData* current = new (std::nothrow) BitmapData(nullptr, w, h, true, 0);
    if (!current) return false;
    if (!current->IsValid()) {
        current->Release(nullptr);
        return false;
    }
    BitmapDrawSettings settings;
    settings.matrix = m;
    settings.matrix.tx -= content.xmin * s;
    settings.matrix.ty -= content.ymin * s;
    settings.color = parentColor;
    settings.scale = s;
    settings.qualityFlags = rasterizer->QualityFlags();
    const PlacedObject* outer = contentBeingFiltered;
    contentBeingFiltered = object;
    const bool drawn = DrawObjectIntoBitmap(current, object, settings, host);
    contentBeingFiltered = outer;
    if (!drawn) {
        current->Release(nullptr);
        aborted = true;
        host->SetAbortFlag();
        return true;
    }
    // Each filter reads the previous one's bitmap; one that fails is left out, so its
    // input shows unfiltered.
    Rect at = content;
    const FilterScale scale = ScaleOf(m, s);
    for (FilterEffect* f = filters.first; f; f = f->next) {
        Rect next;
        f->GetOutputRect(at, at, &next, 1, scale);
        BitmapData* out = new (std::nothrow)
            BitmapData(nullptr, next.xmax - next.xmin, next.ymax - next.ymin, true, 0);
        if (!out) continue;
        const Rect whole = Rect::Of(0, next.xmax - next.xmin, 0, next.ymax - next.ymin);
        if (out->IsValid() && f->Apply(current->Surface(), current->Bounds(), out->Surface(),
                                       Point{at.xmin - next.xmin, at.ymin - next.ymin}, whole, scale)) {
            current->Release(nullptr);
            current = out;
            at = next;
        } else {
            out->Release(nullptr);
        }
    }
    std::unique_ptr<FilteredImage> image(new (std::nothrow) FilteredImage(current));
    if (!image || !image->view || !image->view->Character()) return true;
    Matrix place;
    place.SetFromDoubles(double(s) / kTwipsPerPixel, 0, 0, double(s) / kTwipsPerPixel, at.xmin * s, at.ymin * s);
    ShapeTarget shape;
    shape.pool = &pool;
    const Rect twips = Rect::Of(0, current->Width() * kTwipsPerPixel, 0, current->Height() * kTwipsPerPixel);
    if (AddBitmapRect(image->view->Character(), twips, place, ColorTransform(), false, BitmapDataRef::kAlways, false,
                      host, rasterizer, &shape)) {
        targets.push_back(shape);
        AddBuiltTarget(object, shape, clipChain, false);
    }
    filteredImages.push_back(std::move(image));
    return true;
}
