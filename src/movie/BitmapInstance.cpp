#include "movie/BitmapInstance.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "movie/DrawingList.h"
#include "movie/PlacedObject.h"
#include "movie/SceneRoot.h"
#include "movie/ShapeEdges.h"
#include "movie/ShapeParser.h"
#include "render/BitmapFill.h"
#include "render/PixelBuffer.h"
#include "render/RasterHost.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"
#include "render/RenderTarget.h"

namespace {

constexpr int32_t kTwipsPerPixel = 20;
constexpr double kPixelsPerTwip = 0.05;
// How far a scale may be from one raster step a pixel and still count as one to one.
constexpr double kOneToOneTolerance = 10.0 / 65536.0;
constexpr int32_t kOne = 0x10000;
const Matrix kPixelsToTwips = Matrix::Fixed(kTwipsPerPixel * kOne, 0, 0, kTwipsPerPixel * kOne, 0, 0);

// An upright matrix whose bitmap pixel becomes exactly one window pixel.
bool MapsPixelsOneToOne(const Matrix& m, int32_t scale) {
    const double unit = scale * kPixelsPerTwip;
    return m.GetB() == 0 && m.GetC() == 0 && std::fabs(m.GetA() - unit) <= kOneToOneTolerance &&
           std::fabs(m.GetD() - unit) <= kOneToOneTolerance;
}

// The nearest multiple of the scale (a power of two).
int32_t SnapToScale(int32_t t, int32_t scale) {
    const int64_t snapped = (int64_t(t) + scale / 2) & ~int64_t(scale - 1);
    return snapped > INT32_MAX ? int32_t(INT32_MAX & ~(scale - 1)) : int32_t(snapped);
}

// The window-to-bitmap matrix of a one-to-one placement: the inverse of its translation
// in whole window pixels. False when that does not fit 16.16.
bool OneToOneBitmapMatrix(const Matrix& m, int32_t scale, Matrix* out) {
    const int64_t x = -int64_t(m.tx / scale) * kOne, y = -int64_t(m.ty / scale) * kOne;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return false;
    *out = Matrix::Fixed(kOne, 0, 0, kOne, int32_t(x), int32_t(y));
    return true;
}

}  // namespace

BitmapDataView::BitmapDataView(BitmapData* data, PlacedObject* shownBy)
    : ref(data, this), object(shownBy), character(nullptr, kIdAttachedBitmap, kKindBitmap, kTagCodeByScript) {
    assert(data);
}

BitmapDataView::~BitmapDataView() = default;  // the reference goes with `ref`

const Definition* BitmapDataView::Character() {
    BitmapData* data = ref.data;
    PixelBuffer*& image = character.bitmap.decoded.image;
    if (!data || !data->IsValid()) return nullptr;
    if (!image && !(image = new (std::nothrow) PixelBuffer)) return nullptr;
    // Seen afresh each time: the bitmap may have been disposed and made again meanwhile.
    image->InitAsSurfaceView(data->Surface(), data->Width(), data->Height());
    character.bounds = character.edgeBounds =
        Rect::Of(0, data->Width() * kTwipsPerPixel, 0, data->Height() * kTwipsPerPixel);
    return &character;
}

void BitmapDataView::BitmapDataChanged(BitmapData*, const Rect& changed) {
    ref.GrowDirty(changed);
    if (!object) return;
    // The stage redraws the pixels changed since the object last drew; those it will
    // have drawn once the redraw is asked for.
    if (!RedrawDirtyArea()) object->Invalidate(PlacedObject::kChanged);
    ref.dirty.SetEmpty();
}

namespace {

// Whether the object's drawn bounds on the stage stand for its bitmap's pixels alone:
// an attached bitmap of the view's size, drawn and unchanged since, upright on the stage,
// and not inside anything that draws its content elsewhere first (a cached bitmap, a
// mask, a clip layer, a scaling grid).
bool DrawnUprightAndPlain(const PlacedObject* object, const BitmapData* data) {
    const Definition* d = object->character;
    if (!d || d->kind != kKindBitmapInstance || !data || !data->IsValid()) return false;
    if (!(d->bounds == Rect::Of(0, data->Width() * kTwipsPerPixel, 0, data->Height() * kTwipsPerPixel))) return false;
    if (!(object->flags & PlacedObject::kBoundsDrawn) || (object->flags & PlacedObject::kChanged)) return false;
    if (object->drawing && object->drawing->count > 0) return false;
    for (const PlacedObject* o = object; o; o = o->parent) {
        const auto& extra = o->Extra();
        if (extra.hasCache || extra.filtersLength || extra.clipDepth || !extra.scalingGrid.IsEmpty() ||
            (o->flags & PlacedObject::kIsMask))
            return false;
    }
    const Matrix m = object->GetConcatenatedMatrix(false);
    return m.GetB() == 0 && m.GetC() == 0 && m.GetA() != 0 && m.GetD() != 0;
}

// Pixels [from, to) of a side of `pixels` within the span [low, high) that shows the
// whole side, mirrored when the side is flipped; widened to whole units.
void MapSpan(int32_t from, int32_t to, int32_t pixels, int32_t low, int32_t high, bool flipped, int32_t* outLow,
             int32_t* outHigh) {
    const int64_t span = int64_t(high) - low;
    if (flipped) {
        const int32_t f = from;
        from = pixels - to;
        to = pixels - f;
    }
    *outLow = int32_t(low + span * from / pixels);
    *outHigh = int32_t(low + (span * to + pixels - 1) / pixels);
}

}  // namespace

bool BitmapDataView::RedrawDirtyArea() {
    SceneRoot* scene = object->scene;
    RenderTarget* stage = scene ? scene->StageTarget() : nullptr;
    const BitmapData* data = ref.data;
    if (!stage || !stage->trackingOn || stage->trackingSuspended || !DrawnUprightAndPlain(object, data)) return false;
    if (ref.dirty.IsEmpty()) return true;
    const Matrix m = object->GetConcatenatedMatrix(false);
    const Rect& drawn = object->bounds;
    Rect area;
    MapSpan(ref.dirty.xmin, ref.dirty.xmax, data->Width(), drawn.xmin, drawn.xmax, m.GetA() < 0, &area.xmin,
            &area.xmax);
    MapSpan(ref.dirty.ymin, ref.dirty.ymax, data->Height(), drawn.ymin, drawn.ymax, m.GetD() < 0, &area.ymin,
            &area.ymax);
    scene->InvalidateRect(area);
    scene->redraw = true;
    return true;
}

bool AddBitmapRect(const Definition* bitmap, const Rect& bounds, const Matrix& matrix, const ColorTransform& color,
                   bool asClip, uint8_t snapping, bool smoothing, RasterHost* host, Rasterizer* rasterizer,
                   ShapeTarget* target) {
    if (!bitmap || !bitmap->DecodeBitmap()) return false;
    RasterPaint* paint = new (std::nothrow) RasterPaint(rasterizer);
    if (!paint) return false;
    paint->nextPaint = target->paints;
    target->paints = paint;
    const int32_t scale = rasterizer && rasterizer->Scale() > 1 ? rasterizer->Scale() : 1;
    Matrix m = matrix;
    const bool oneToOne = MapsPixelsOneToOne(m, scale);
    if (scale >= 2 && (snapping == BitmapDataRef::kAlways || (snapping == BitmapDataRef::kAuto && oneToOne))) {
        m.tx = SnapToScale(m.tx, scale);
        m.ty = SnapToScale(m.ty, scale);
    }
    if (asClip) {
        paint->SetKind(RasterPaint::kClip);
        paint->blend = RasterPaint::kTranslucent;
    } else {
        Matrix toBitmap;
        if (!oneToOne || !OneToOneBitmapMatrix(m, scale, &toBitmap))
            ComputeBitmapFillMatrix(m, kPixelsToTwips, scale, &toBitmap, host->UsesFloatMatrices());
        const uint8_t type = uint8_t(BitmapFill::kClipped | (smoothing ? 0 : BitmapFill::kNotSmoothed));
        if (!MakeBitmapFillPaint(paint, bitmap, toBitmap, type, color)) return false;
    }
    AddRectEdges(bounds, m, paint, host, target->pool, &target->edges, nullptr);
    return true;
}

bool BuildBitmapEdges(const PlacedObject* object, const Matrix& matrix, const ColorTransform& color, bool asClip,
                      RasterHost* host, Rasterizer* rasterizer, ShapeTarget* target) {
    const Definition* d = object->character;
    BitmapDataView* view = d->bitmapData;
    const Definition* bitmap = view ? view->Character() : d->bitmapSource;
    const uint8_t snapping = view ? view->Ref().snapping : uint8_t(BitmapDataRef::kAuto);
    const bool smoothing = view && view->Ref().smoothing;
    return AddBitmapRect(bitmap, d->bounds, matrix, color, asClip, snapping, smoothing, host, rasterizer, target);
}
