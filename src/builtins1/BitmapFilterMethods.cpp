/*
 * Backs the two filter natives of script bitmaps. Each one converts the script's arguments in
 * order and answers a negative code at the first one it can't use. Applying a filter then works
 * out which pixels it may touch, runs it from the source surface into the destination bitmap and
 * reports the touched part as changed. The rectangle query asks the filter the same question about
 * its reach, but touches no bitmap.
 */
#include "builtins1/BitmapFilterMethods.h"

#include "builtins1/BitmapDataNatives.h"
#include "builtins1/FilterNatives.h"
#include "builtins1/GeometryObjects.h"
#include "foundation/Point.h"
#include "foundation/Rect.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptGlobals.h"
#include "render/BitmapData.h"
#include "render/Filter.h"

namespace {

// Shares its value with kBitmapDataDrawRefused, so a code has meaning only together with the
// method that returned it.
constexpr int32_t kNotAFilter = -5;
constexpr int32_t kFilterFailed = -6;
constexpr int32_t kNoFilterForRect = -2;

}  // namespace

void ApplyFilterMethod(NativeCall& call, BitmapData* self) {
    const BitmapData* source = call.HasArg(0) ? ScriptBitmapDataOf(call.argv[0]) : nullptr;
    if (!source) return call.SetResultNumber(kBitmapDataNotABitmap);
    if (!source->IsValid()) return call.SetResultNumber(kBitmapDataNoSurface);
    Rect rect;
    if (!call.HasArg(1) || !call.player->globals.RectFromObject(call.argv[1], &rect))
        return call.SetResultNumber(kBitmapDataBadArgument);
    Point at{0, 0};
    // A missing or unreadable point means the origin and is no error, unlike the rectangle above.
    if (!call.HasArg(2) || !call.player->globals.PointFromObject(call.argv[2], &at)) at = Point{0, 0};
    FilterEffect* filter = call.HasArg(3) ? ScriptFilterOf(call.argv[3]) : nullptr;
    if (!filter) return call.SetResultNumber(kNotAFilter);
    const FilterScale unscaled{1.0, 1.0};
    Rect reach;
    // The target area is the source rectangle's size moved to the point: 10..30 by 0..20 placed at
    // (5, 5) gives 5..25 by 5..25.
    filter->GetOutputRect(self->Bounds(), Rect::Of(at.x, at.x + rect.xmax - rect.xmin, at.y, at.y + rect.ymax - rect.ymin),
                          &reach, 1, unscaled);
    if (!filter->Apply(source->Surface(), rect, self->Surface(), at, self->Bounds(), unscaled))
        return call.SetResultNumber(kFilterFailed);
    Rect changed;
    Rect::Intersect(reach, self->Bounds(), &changed);
    if (!changed.IsEmpty() && changed.xmax > changed.xmin && changed.ymax > changed.ymin) self->NotifyChanged(changed);
    call.SetResultNumber(0);
}

void GenerateFilterRectMethod(NativeCall& call) {
    Rect rect;
    if (!call.HasArg(0) || !call.player->globals.RectFromObject(call.argv[0], &rect)) return;
    FilterEffect* filter = call.HasArg(1) ? ScriptFilterOf(call.argv[1]) : nullptr;
    if (!filter) return call.SetResultNumber(kNoFilterForRect);
    Rect out;
    filter->GetOutputRect(rect, rect, &out, 1, FilterScale{1.0, 1.0});
    NewRectangleObject(call, out.xmin, out.ymin, out.xmax - out.xmin, out.ymax - out.ymin, &call.result);
}
