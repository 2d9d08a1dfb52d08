/*
 * Renders a bitmap, or a display object with its children, into a script bitmap through a
 * rasteriser that lives for that one drawing. Both ways keep one order: aim the rasteriser at the
 * target, add the content, paint the rows, reset, then report the area from BitmapDrawArea to the
 * target's users. Scaled copies are made by the bitmap path and kept by their source. The object
 * path works on the live display tree, so it saves what it changes and puts it back before
 * returning.
 */
#include "movie/BitmapDrawing.h"

#include <algorithm>
#include <new>
#include <vector>

#include "movie/BitmapInstance.h"
#include "movie/DisplayProperties.h"
#include "movie/DisplayRender.h"
#include "movie/PlacedObject.h"
#include "movie/ShapeParser.h"
#include "platform/DibSurface.h"
#include "render/BitmapData.h"
#include "render/PixelArithmetic.h"
#include "render/RasterHost.h"
#include "render/RasterLayerStack.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"

namespace {

constexpr int32_t kTwipsPerPixel = 20;
// The rasteriser's quality bits that drawing into a bitmap takes over.
constexpr uint32_t kSmoothBitmaps = 1;
constexpr uint32_t kHighQualityBitmaps = 4;

// Plain division rounds toward zero, which would be up for negative values: -21 / 20 gives -1,
// while this gives -2. The divisor must be positive.
int32_t FloorDiv(int32_t v, int32_t d) { return v >= 0 ? v / d : -((-int64_t(v) + d - 1) / d); }
// Rounds the other way: 21 / 20 gives 2 and -21 / 20 gives -1.
int32_t CeilDiv(int32_t v, int32_t d) { return v >= 0 ? int32_t((int64_t(v) + d - 1) / d) : -(-v / d); }

// A rasteriser that paints over the bitmap's pixels within the clip.
void AimAtBitmap(Rasterizer* r, BitmapData* target, const BitmapDrawSettings& settings) {
    r->SetTarget(target->Surface(), settings.clipped ? &settings.clip : nullptr, settings.scale);
    // Of the caller's flags only the high-quality bit passes; smoothing comes from its own
    // setting. Flags of 7 with smoothing off therefore become 4.
    r->SetQualityFlags((settings.qualityFlags & kHighQualityBitmaps) | (settings.smoothing ? kSmoothBitmaps : 0));
    r->SetTargetHasContent(true);
    r->SetTransparentTarget(target->Transparent());
    r->Reset();
}

// What drawing an object changes of it and the objects it holds: marks and kept edges.
struct SubtreeState {
    std::vector<std::pair<PlacedObject*, uint32_t>> drawnMarks;

    // Walks the tree with its own stack, so deep nesting does not use up the call stack. It keeps
    // plain pointers: the objects must stay alive until Restore.
    explicit SubtreeState(PlacedObject* root) {
        std::vector<PlacedObject*> stack{root};
        while (!stack.empty()) {
            PlacedObject* o = stack.back();
            stack.pop_back();
            drawnMarks.emplace_back(o, o->flags & PlacedObject::kBoundsDrawn);
            for (PlacedObject* c = o->firstChild; c; c = c->nextSibling) stack.push_back(c);
        }
    }
    // The stage's marks come back; edges kept for the bitmap's rasteriser go (it is gone
    // once the drawing is done).
    void Restore() {
        for (auto& [object, mark] : drawnMarks) {
            // Replaces just the drawn mark; other flags stay as the drawing left them.
            object->flags = (object->flags & ~PlacedObject::kBoundsDrawn) | mark;
            object->FreeRenderCache();
        }
    }
};

}  // namespace

// Rounds outward to whole pixels, adds a pixel on each side and cuts the result to the bitmap and
// clip. At scale 4, raster x from 10 to 50 becomes 2..13, then 1..14.
Rect BitmapDrawArea(const BitmapData& target, const Rect& sourceBounds, const BitmapDrawSettings& settings) {
    Rect area;
    if (sourceBounds.IsEmpty() || !target.IsValid()) return area;
    Rect raster;
    settings.matrix.TransformRect(sourceBounds, &raster);
    // A scale below 1 counts as 1, which also keeps the divisions from dividing by zero.
    const int32_t s = std::max(settings.scale, 1);
    area = Rect::Of(FloorDiv(raster.xmin, s), CeilDiv(raster.xmax, s), FloorDiv(raster.ymin, s), CeilDiv(raster.ymax, s));
    area.Outset(1);
    Rect within;
    Rect::Intersect(area, target.Bounds(), &within);
    if (settings.clipped) Rect::Intersect(within, settings.clip, &within);
    // Rectangles that miss each other, or meet only in a line, become the one empty form.
    if (within.xmin >= within.xmax || within.ymin >= within.ymax) within.SetEmpty();
    return within;
}

void DrawBitmapIntoBitmap(BitmapData* target, BitmapData* source, const BitmapDrawSettings& settings,
                          RasterHost* host) {
    if (!target || !target->IsValid() || !source || !source->IsValid()) return;
    if (!host) host = DefaultRasterHost();
    // A bitmap drawn into itself is read from a copy.
    BitmapData* staged = source == target ? BitmapData::Clone(nullptr, source) : nullptr;
    // A null copy is normal for two different bitmaps and a failure only for a self-draw, which
    // then leaves the target unchanged and reports nothing.
    if (source == target && (!staged || !staged->IsValid())) {
        if (staged) staged->Release(nullptr);
        return;
    }
    {
        // The view holds a reference to the bitmap it shows. The block ends the view and the
        // rasteriser before the staged copy is released below.
        BitmapDataView view(staged ? staged : source, nullptr);
        const Rect bounds = Rect::Of(0, source->Width() * kTwipsPerPixel, 0, source->Height() * kTwipsPerPixel);
        Rasterizer r(host);
        AimAtBitmap(&r, target, settings);
        EdgePool pool;
        ShapeTarget shape;
        shape.pool = &pool;
        if (AddBitmapRect(view.Character(), bounds, settings.matrix, settings.color, false, BitmapDataRef::kNever,
                          settings.smoothing, host, &r, &shape)) {
            RasterLayerStack layers;
            // If the layer cannot be pushed, the shape is still drawn, but without its blend mode.
            const bool layered = settings.blendMode > kBlendNormal && layers.Push(settings.blendMode, 0);
            r.AddShape(shape.edges, shape.paints, nullptr, layered ? &layers : nullptr);
            r.PaintRows();
        }
        // The rasteriser was given these edges and paints, so it is reset before they are freed.
        r.Reset();
        FreeEdgeList(&pool, shape.edges);
        FreeRasterPaintList(shape.paints);
        target->NotifyChanged(BitmapDrawArea(*target, bounds, settings));
    }
    if (staged) staged->Release(nullptr);
}

// Returns the kept copy while it is current. Otherwise a new one is drawn and handed to the
// bitmap, so the caller must not release the result.
BitmapData* GetScaledCopy(BitmapData* bitmap, int32_t width, int32_t height, RasterHost* host) {
    if (!bitmap || !bitmap->IsValid()) return nullptr;
    if (BitmapData* current = bitmap->CurrentScaledCopy(width, height)) return current;
    BitmapData* copy = new (std::nothrow) BitmapData(nullptr, width, height, bitmap->Transparent(), 0);
    if (!copy || !copy->IsValid()) {
        if (copy) copy->Release(nullptr);
        // A failed attempt also drops the copy kept before, which no longer fits.
        bitmap->KeepScaledCopy(nullptr);
        return nullptr;
    }
    // From 100 pixels to 50, the factor across is 51 / 2000 = 0.0255 pixels a twip, so the
    // source's right edge lands at 51, one pixel beyond the copy.
    BitmapDrawSettings settings;
    settings.matrix.ToFloat();
    // Source twips to the copy's pixels.
    settings.matrix.SetFromDoubles(double(width + 1) / (double(bitmap->Width()) * kTwipsPerPixel), 0, 0,
                                   double(height + 1) / (double(bitmap->Height()) * kTwipsPerPixel), 0, 0);
    DrawBitmapIntoBitmap(copy, bitmap, settings, host);
    bitmap->KeepScaledCopy(copy);
    return copy;
}

bool DrawObjectIntoBitmap(BitmapData* target, PlacedObject* object, const BitmapDrawSettings& settings,
                          RasterHost* host) {
    // Having nothing to draw counts as success; false is kept for a frame that was aborted.
    if (!target || !target->IsValid() || !object) return true;
    if (!host) host = DefaultRasterHost();
    SubtreeState state(object);
    const Matrix own = object->matrix;
    // The object's own matrix gives way to an identity of the same number form, so that
    // settings.matrix alone places it. The bounds are measured while the identity stands, to agree
    // with what is drawn.
    object->matrix.SetIdentityForm(own.IsFloat());
    Rect bounds;
    ComputeContentBounds(object, &bounds, true);
    bool drawn;
    {
        Rasterizer r(host);
        AimAtBitmap(&r, target, settings);
        DisplayFrame frame(host, &r);
        frame.AddTreeBlended(object, settings.matrix, settings.color, settings.blendMode);
        drawn = !frame.aborted;
        // An aborted frame paints no rows, but the reset, the restoring and the change report
        // still run.
        if (drawn) r.PaintRows();
        r.Reset();
    }
    // Done after the block has destroyed the frame and rasteriser, because Restore frees edges
    // that were kept for them.
    object->matrix = own;
    state.Restore();
    target->NotifyChanged(BitmapDrawArea(*target, bounds, settings));
    return drawn;
}
