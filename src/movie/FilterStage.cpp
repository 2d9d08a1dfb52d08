/*
 * Keeps the drawn result of a display object in a bitmap of its own and gives its parent that one
 * bitmap. Work happens in two passes over the same object. The dirty-region pass
 * (CollectCachedRegion) compares the object with what its cache recorded, shifts scrolled pixels,
 * gathers dirty rectangles in the cache and reports to the parent. The drawing pass (UpdateCache,
 * then RedrawCache, RunFilters and CompositeCache) repaints those rectangles, reruns the filters
 * if the content was redrawn, and places the bitmap. Both passes work out state and layout afresh
 * with the same functions; the force-redraw flag and the dirty rectangles in BitmapCache carry
 * decisions from the first to the second.
 */
#include "movie/FilterStage.h"

#include <cmath>
#include <new>
#include <vector>

#include "movie/BitmapInstance.h"
#include "movie/Definition.h"
#include "movie/DisplayProperties.h"
#include "movie/DisplayRender.h"
#include "movie/DrawingList.h"
#include "movie/ObjectFilters.h"
#include "movie/PlacedObject.h"
#include "platform/DibSurface.h"
#include "render/BitmapData.h"
#include "render/Filter.h"
#include "render/PixelArithmetic.h"
#include "render/FilterSurface.h"
#include "render/RasterHost.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"
#include "render/RenderTarget.h"

namespace {

constexpr int32_t kTwipsPerPixel = 20;
constexpr uint32_t kRgbMask = 0xFFFFFF;
constexpr uint32_t kOpaqueAlpha = 0xFF000000;
// Changes of the object itself, as opposed to changes of something below it.
constexpr uint32_t kTouched = PlacedObject::kChanged | PlacedObject::kTextRelayout;
// What CollectCachedRegion takes off an object once its changes and those of its children have
// been reported.
constexpr uint32_t kCleared = PlacedObject::kChanged | PlacedObject::kDescendantChanged |
                              PlacedObject::kBlendChangedWhileCached | PlacedObject::kTextRelayout;

bool IsSprite(const PlacedObject* o) {
    const int32_t kind = o->Kind();
    return kind == kKindSprite || kind == kKindMovieClip;
}

// Translation is left out because a move changes where the cache stands, not what it holds. The
// comparison is exact and includes the form, so a switch between fixed and float counts as a
// change even if the scale is the same.
bool SameLinearPart(const Matrix& a, const Matrix& b) {
    return a.form == b.form && a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d;
}

bool FitsFilterSurface(const Rect& r) {
    return !filterpixels::IsEmpty(r) && BitmapCache::Fits(filterpixels::Width(r), filterpixels::Height(r));
}

// The scroll position under the matrix, truncated to whole pixels (raster units).
Point ScrollShift(const Matrix& m, const CacheState& state, int32_t s) {
    // Without a scroll rectangle the shift is zero, so callers can subtract it without testing
    // first.
    if (!state.HasScroll()) return Point{0, 0};
    Point d;
    m.TransformDelta(Point{state.scrollX, state.scrollY}, &d);
    // Whole pixels are needed because a scroll is carried out by shifting kept pixels: at 4 raster
    // units per pixel a shift of 10 becomes 8, which is two pixels.
    return Point{BitmapCache::TruncateToMultiple(d.x, s), BitmapCache::TruncateToMultiple(d.y, s)};
}

// Whether the kept content cannot stand for the object under this layout: everything
// but a move of the whole and a scroll of a rectilinear content redraws it.
bool NeedsWholeRedraw(const PlacedObject* o, const BitmapCache& c, const CacheState& state, const CacheLayout& layout,
                      const Matrix& m) {
    // A cache with no content surface, or one already marked by the dirty-region pass or by an
    // aborted redraw, has nothing that can be reused.
    if (!c.surface || (c.flags & BitmapCache::kForceRedraw)) return true;
    if (!layout.SameGeometry(c.layout) || !SameLinearPart(m, c.matrix)) return true;
    const CacheState& a = c.applied;
    if (a.flags != state.flags || a.background != state.background || a.scrollWidth != state.scrollWidth ||
        a.scrollHeight != state.scrollHeight)
        return true;
    // Under rotation or skew the scroll window no longer lines up with the rows and columns of the
    // bitmap, so shifting its pixels could not reproduce a scroll.
    if ((a.scrollX != state.scrollX || a.scrollY != state.scrollY) && m.IsNonRectilinear()) return true;
    return c.content != o->character || c.ratio != o->Extra().ratio;
}

// A change of the object itself that its kept content cannot stand for: anything but a
// sprite's (moves and colour are applied when it is composited), or a sprite's drawing.
bool OwnContentChanged(const PlacedObject* o, uint32_t pass) {
    if (!(pass & kTouched)) return false;
    // Tested before the sprite case, so a text relayout counts for every kind of object.
    if (pass & PlacedObject::kTextRelayout) return true;
    // A sprite's children report their own changes into the cache. Its drawing has no child to
    // report for it, so a change redraws the content as soon as the drawing has a command.
    if (IsSprite(o)) return o->drawing && o->drawing->count > 0;
    return true;
}

// Each cache rectangle, grown by every filter's reach (from its source and onto its
// output), moved to the cache's place and kept within the filtered area, goes to the
// parent.
void AddParentDirtyRects(const BitmapCache& c, const FilterList& filters, FilterScale at, RenderTarget* parent) {
    // Works from the layout stored in the cache, so it is right only while the object has not
    // moved; CollectCachedRegion calls it in that case alone.
    const int32_t s = c.layout.scale;
    const Rect filtered = c.layout.FilteredInParent();
    for (int32_t i = 0; i < c.target.dirtyCount; i++) {
        Rect r = c.target.ToPixels(c.target.dirtyRects[i]);
        r = filterpixels::Grow(r, 1, 1);
        for (const FilterEffect* f = filters.first; f; f = f->next) {
            Rect reach;
            f->GetOutputRect(c.layout.filteredPixels, r, &reach, 1, at);
            r = filterpixels::Union(r, reach);
            // Mirrors the reach about r, which already includes it. If r is 10..20 and the filter
            // reaches 12..26, r becomes 10..26, the mirror is 8..26, and the union is 8..26.
            const Rect back = Rect::Of(2 * r.xmin - reach.xmin, 2 * r.xmax - reach.xmax, 2 * r.ymin - reach.ymin,
                                       2 * r.ymax - reach.ymax);
            r = filterpixels::Union(r, back);
        }
        // Cache pixels become the parent's raster units: pixel index times scale, from the cache's
        // origin.
        Rect inParent = Rect::Of(c.layout.origin.x + r.xmin * s, c.layout.origin.x + r.xmax * s,
                                 c.layout.origin.y + r.ymin * s, c.layout.origin.y + r.ymax * s);
        Rect::Intersect(inParent, filtered, &inParent);
        if (!filterpixels::IsEmpty(inParent)) parent->AddDirtyRect(inParent, true);
    }
}

// Moves the kept bounds of a cache's content by a scroll (raster units), down to the
// objects drawn into other caches, whose own content stays where it is.
void OffsetContentBounds(PlacedObject* o, int32_t dx, int32_t dy) {
    for (PlacedObject* c = o->firstChild; c; c = c->nextSibling) {
        c->bounds.Offset(dx, dy);
        // A nested cache moves as a block, so its origin shifts along with the bounds and the walk
        // stops there. If they disagreed, the next CollectCachedRegion of that child would either
        // see a move that did not happen or report its dirty rectangles at the old place.
        if (c->bitmapCache) c->bitmapCache->layout.origin = Point{c->bitmapCache->layout.origin.x + dx,
                                                                  c->bitmapCache->layout.origin.y + dy};
        else OffsetContentBounds(c, dx, dy);
    }
}

// The cache's surfaces as its layout needs them: false (the object drawn uncached)
// when they cannot be had.
bool PrepareSurfaces(BitmapCache* c, const CacheLayout& layout, bool filters) {
    // The first argument picks the surface: false for the content, true for the filter output.
    if (!c->EnsureSurface(false, layout.width, layout.height)) return false;
    if (filters && !c->EnsureSurface(true, filterpixels::Width(layout.filteredPixels),
                                     filterpixels::Height(layout.filteredPixels)))
        return false;
    // CompositeCache uses the filtered rectangle whenever this surface exists, so one left over
    // from removed filters would give the plain content the wrong size and place.
    if (!filters && c->filtered) {
        c->filtered->Release(nullptr);
        c->filtered = nullptr;
        c->filteredAllocatedWidth = c->filteredAllocatedHeight = 0;
    }
    return true;
}

// Runs the filters over the content into the filter output: each reads the previous
// one's pixels; one that fails passes its input on unfiltered.
void RunFilters(BitmapCache* c, const FilterList& filters, FilterScale at) {
    // Three things travel together: `current` is the bitmap to read, `area` is where it lies in
    // cache pixels, and `source` is its extent in its own pixels. They advance together, and only
    // when a filter succeeds.
    BitmapData* current = c->surface;
    Rect area = Rect::Of(0, c->layout.width, 0, c->layout.height);
    Rect source = area;
    BitmapData* temporary = nullptr;
    for (FilterEffect* f = filters.first; f; f = f->next) {
        Rect next;
        f->GetOutputRect(area, area, &next, 1, at);
        const bool last = !f->next;
        const int32_t w = filterpixels::Width(next), h = filterpixels::Height(next);
        // The last filter writes straight into the cache's own output; earlier ones get a
        // temporary bitmap that lives until the next successful filter has read it.
        BitmapData* out = last ? c->filtered : new (std::nothrow) BitmapData(nullptr, w, h, true, 0);
        if (!out || !out->IsValid()) {
            if (out && !last) out->Release(nullptr);
            continue;
        }
        const Rect whole = Rect::Of(0, w, 0, h);
        // The output surface is kept between runs, so old pixels are cleared before the filter
        // draws.
        DibSurface::FillRect(out->Surface(), whole, 0);
        // The point says where the input sits inside the output: content at 0..100 with a filter
        // reaching to -5..105 gives 0 - (-5) = 5.
        if (f->Apply(current->Surface(), source, out->Surface(), Point{area.xmin - next.xmin, area.ymin - next.ymin},
                     whole, at)) {
            // The previous temporary can be released only now, because Apply was still reading
            // from it.
            if (temporary) temporary->Release(nullptr);
            temporary = last ? nullptr : out;
            current = out;
            area = next;
            source = whole;
        } else if (!last) {
            out->Release(nullptr);
        }
    }
    if (current != c->filtered) {
        // The last filter failed: its output shows what reached it.
        const Rect whole = Rect::Of(0, filterpixels::Width(c->layout.filteredPixels),
                                    0, filterpixels::Height(c->layout.filteredPixels));
        DibSurface::FillRect(c->filtered->Surface(), whole, 0);
        Rect into;
        DibSurface::Blit(current->Surface(), c->filtered->Surface(), source,
                         Point{area.xmin - c->layout.filteredPixels.xmin, area.ymin - c->layout.filteredPixels.ymin},
                         nullptr, nullptr, true, &into);
    }
    // Released after the copy above, which may have read from it.
    if (temporary) temporary->Release(nullptr);
}

}  // namespace

// Fields that do not apply keep their defaults, so two states can be compared whole to find out
// whether the cache is out of date.
CacheState ObjectCacheState(const PlacedObject& o, FilterList* filters) {
    CacheState state;
    const PlacedObjectExtra& e = o.Extra();
    if (e.hasCache && e.cacheEnabled) state.flags |= CacheState::kCacheAsBitmap;
    if (ReadObjectFilters(o, filters)) state.flags |= CacheState::kFiltersPresent;
    if (e.hasOpaqueBackground) {
        state.flags |= CacheState::kOpaqueBackground;
        // The top byte is dropped here, so it cannot make two equal colours differ; RedrawCache
        // puts full alpha back when it fills.
        state.background = e.opaqueBackground & kRgbMask;
    }
    if (e.hasScrollRect) {
        state.flags |= CacheState::kScrollRect;
        state.scrollX = e.scrollRect[0];
        state.scrollY = e.scrollRect[1];
        state.scrollWidth = e.scrollRect[2];
        state.scrollHeight = e.scrollRect[3];
    }
    return state;
}

// Used by both passes, so that they agree on whether the object is cached and where. On false
// `out` may already be partly written and must not be used.
bool ComputeCacheLayout(const PlacedObject* o, const Matrix& m, int32_t scale, const CacheState& state,
                        const FilterList& filters, FilterScale filterScale, CacheLayout* out) {
    // Clip layers and objects with a nine-slice grid are drawn uncached even when a cache is asked
    // for.
    if (!state.IsCached() || o->Extra().clipDepth || !o->Extra().scalingGrid.IsEmpty()) return false;
    const int32_t s = scale > 0 ? scale : 1;
    Rect local;
    // The window starts at 0 whatever the scroll position, because CacheContentMatrix moves the
    // content under it. A scroll therefore leaves the size of the cache alone.
    if (state.HasScroll()) local = Rect::Of(0, state.scrollWidth, 0, state.scrollHeight);
    else ComputeContentBounds(o, &local, true);
    if (local.IsEmpty() || local.xmax <= local.xmin || local.ymax <= local.ymin) return false;
    Matrix linear = m;
    // With the position taken out, the size of the snapped bounds depends on scale and rotation
    // alone; the position goes to LayoutFor separately.
    linear.tx = linear.ty = 0;
    Rect raster;
    linear.TransformRect(local, &raster);
    const Rect bounds = BitmapCache::SnapOutward(raster, s, o->GetFileVersion() < 9);
    if (bounds.xmax <= bounds.xmin || bounds.ymax <= bounds.ymin) return false;
    *out = BitmapCache::LayoutFor(bounds, m.tx, m.ty, s);
    if (!BitmapCache::Fits(out->width, out->height)) return false;
    // Each filter starts from the area the one before it produced. Every step is checked, not just
    // the last, because RunFilters allocates a bitmap of each intermediate size.
    Rect reach = out->filteredPixels;
    for (const FilterEffect* f = filters.first; f; f = f->next) {
        Rect next;
        f->GetOutputRect(reach, reach, &next, 1, filterScale);
        if (!FitsFilterSurface(next)) return false;
        reach = next;
    }
    out->filteredPixels = reach;
    return true;
}

// Keeps the linear part and replaces the translation, so that the corner of the bounds lands on
// pixel 0 of the cache. With xmin at -40 and a scroll shift of 20, tx is 40 - 20 = 20.
Matrix CacheContentMatrix(const Matrix& m, const CacheState& state, const CacheLayout& layout) {
    Matrix c = m;
    const Point shift = ScrollShift(m, state, layout.scale);
    c.tx = -layout.bounds.xmin - shift.x;
    c.ty = -layout.bounds.ymin - shift.y;
    return c;
}

FilterScale FilterScaleOfView(const Matrix& view, int32_t scale) {
    const double perPixel = double(kTwipsPerPixel) / double(scale > 0 ? scale : 1);
    FilterScale at{std::fabs(view.GetA()) * perPixel, std::fabs(view.GetD()) * perPixel};
    // Written as a negated test so that NaN is caught along with zero, which a view turned by 90
    // degrees yields here.
    if (!(at.sx > 0) || !std::isfinite(at.sx)) at.sx = 1.0;
    if (!(at.sy > 0) || !std::isfinite(at.sy)) at.sy = 1.0;
    return at;
}

bool CollectCachedRegion(PlacedObject* o, const Matrix& m, uint32_t* pass, RenderTarget* target) {
    // A mask's cache is drawn whole wherever it masks: its area is that of its shapes.
    if (o->flags & PlacedObject::kIsMask) return false;
    FilterList filters;
    const CacheState state = ObjectCacheState(*o, &filters);
    const FilterScale at{target->filterScaleX, target->filterScaleY};
    CacheLayout layout;
    BitmapCache* c = o->bitmapCache;
    // An object in a mask or clip pass, or one whose cache could not be rebuilt, goes uncached
    // just like one that has no layout.
    const bool cached = !(*pass & PlacedObject::kPassMaskOrClip) && !(c && (c->flags & BitmapCache::kRebuildFailed)) &&
                        ComputeCacheLayout(o, m, target->Scale(), state, filters, at, &layout);
    if (!cached) {
        if (c) {
            // Drawn uncached from now on: where it was and what it holds are redrawn.
            o->FreeBitmapCache();
            *pass |= PlacedObject::kChanged;
        }
        return false;
    }
    if (!c) {
        c = o->bitmapCache = new (std::nothrow) BitmapCache(nullptr);
        if (!c) return false;
    }
    const Matrix content = CacheContentMatrix(m, state, layout);
    RenderTarget& own = c->target;
    own.rasterizer.SetScale(layout.scale);
    own.trackingOn = true;
    // In raster units, starting at 0, to match what the content matrix produces for the children.
    own.bounds = Rect::Of(0, layout.width * layout.scale, 0, layout.height * layout.scale);
    own.filterScaleX = at.sx;
    own.filterScaleY = at.sy;
    // Changed filters force a whole redraw although the content is the same: RunFilters runs again
    // only after RedrawCache has marked the filter output as out of date.
    bool whole = NeedsWholeRedraw(o, *c, state, layout, m) || OwnContentChanged(o, *pass) ||
                 c->filterBytes != o->Extra().filters || c->filterLength != o->Extra().filtersLength;
    if (!whole && (c->applied.scrollX != state.scrollX || c->applied.scrollY != state.scrollY)) {
        // A scroll shifts the kept pixels; only the strips that came into view are drawn.
        const Point before = ScrollShift(m, c->applied, layout.scale), after = ScrollShift(m, state, layout.scale);
        // At scale 4, a shift going from 8 to 20 gives (8 - 20) / 4 = -3: the kept pixels move
        // three to the left.
        const int32_t dx = (before.x - after.x) / layout.scale, dy = (before.y - after.y) / layout.scale;
        c->ScrollContent(dx, dy);
        OffsetContentBounds(o, dx * layout.scale, dy * layout.scale);
        // Recorded now so that UpdateCache finds the applied state equal to the new one; otherwise
        // it would redraw everything and the shift would be wasted.
        c->applied.scrollX = state.scrollX;
        c->applied.scrollY = state.scrollY;
        if (!IsSprite(o) || (o->drawing && o->drawing->count > 0)) whole = true;
        else *pass |= PlacedObject::kChanged;  // every pixel of it moved
    }
    const Rect filtered = layout.FilteredInParent();
    const bool visible = (o->flags & PlacedObject::kVisible) && !(*pass & PlacedObject::kPassHidden);
    // The stored bounds are the filtered area of the last pass. The flags are tested as well,
    // since a colour change alters the composited result without moving it.
    const bool moved = !(filtered == o->bounds) || (*pass & kTouched);
    // Hands the decision to UpdateCache, which makes its own comparison but does not see the pass
    // flags.
    if (whole) c->flags |= BitmapCache::kForceRedraw;
    // What the object holds reports into the cache, under the cache's matrix.
    for (PlacedObject* child = o->firstChild; child; child = child->nextSibling)
        child->CollectDirtyRegions(content, whole ? PlacedObject::kChanged : 0, &own);
    // Both the old and the new place are reported, so this has to come before the bounds are
    // overwritten below. The old place matters only if something was drawn there.
    if (whole || moved) {
        if (o->flags & PlacedObject::kBoundsDrawn) target->AddDirtyRect(o->bounds, true);
        if (visible) target->AddDirtyRect(filtered, true);
        o->flags &= ~PlacedObject::kBoundsDrawn;
    } else if (visible) {
        AddParentDirtyRects(*c, filters, at, target);
    }
    o->bounds = filtered;
    // Last, because the tests above and the reports of the children depend on the state before
    // this point.
    o->flags &= ~kCleared;
    return true;
}

// The shift is applied before the outer transform, so it is measured in the object's own twips: a
// scroll position of 200 moves the children 200 twips to the left whatever the scale.
Matrix ScrolledChildTransform(const PlacedObject* o, const Matrix& transform) {
    const PlacedObjectExtra& e = o->Extra();
    if (!e.hasScrollRect) return transform;
    Matrix shift = Matrix::Fixed(0x10000, 0, 0, 0x10000, -e.scrollRect[0], -e.scrollRect[1]);
    Matrix outer = transform, out;
    // The shift starts out in fixed form and is converted so that both matrices have the same form
    // when concatenated.
    if (outer.IsFloat()) shift.ToFloat();
    Matrix::Concat(shift, outer, &out);
    return out;
}

// True means that this test does not rule the point out, not that something was hit; the objects
// below still have to be tested.
bool HitTestCached(const PlacedObject* o, const Matrix& transform, Point point) {
    if (o->flags & PlacedObject::kIsMask) return true;
    FilterList filters;
    const CacheState state = ObjectCacheState(*o, &filters);
    if (!state.IsCached() || o->Extra().clipDepth) return true;
    Matrix inverse;
    // A transform that cannot be inverted, such as a scale of zero, leaves no area to hit.
    if (!Matrix::Invert(transform, &inverse, transform.IsFloat())) return false;
    Point local;
    inverse.TransformPoint(point, &local);
    if (state.HasScroll()) {
        // The far edges are outside: with a width of 200, x = 199 hits and x = 200 misses. The
        // content bounds below include their far edges. The window is fixed at 0, so the scroll
        // position plays no part.
        return local.x >= 0 && local.x < state.scrollWidth && local.y >= 0 && local.y < state.scrollHeight;
    }
    Rect bounds;
    ComputeContentBounds(o, &bounds, true);
    return !bounds.IsEmpty() && local.x >= bounds.xmin && local.x <= bounds.xmax && local.y >= bounds.ymin &&
           local.y <= bounds.ymax;
}

// Clearing the pointer lets both passes create a new cache later; calling this without a cache
// does nothing.
void PlacedObject::FreeBitmapCache() {
    delete bitmapCache;
    bitmapCache = nullptr;
}

// False asks the caller to draw the object uncached. True means it has been dealt with, including
// when the frame was aborted and nothing was added.
bool DisplayFrame::AddCachedObject(PlacedObject* object, const Matrix& m, const ColorTransform& color,
                                   RasterPaint* clipChain) {
    if (object->flags & PlacedObject::kIsMask) return false;
    BitmapCache* c = UpdateCache(object, m, false);
    if (!c) return false;
    if (!aborted) CompositeCache(object, c, c->Shown(), color, clipChain);
    return true;
}

// Brings the cache up to date for this matrix and returns it, or null when the object must be
// drawn uncached. After a failed redraw the cache is still returned, with `aborted` set, so
// callers check that before using the pixels.
BitmapCache* DisplayFrame::UpdateCache(PlacedObject* object, const Matrix& m, bool redrawWhole) {
    FilterList filters;
    const CacheState state = ObjectCacheState(*object, &filters);
    if (!state.IsCached()) return nullptr;
    BitmapCache* c = object->bitmapCache;
    if (c && (c->flags & BitmapCache::kRebuildFailed)) return nullptr;
    CacheLayout layout;
    if (!ComputeCacheLayout(object, m, rasterizer->Scale(), state, filters, filterScale, &layout)) return nullptr;
    if (!c && !(c = object->bitmapCache = new (std::nothrow) BitmapCache(nullptr))) return nullptr;
    const uint32_t quality = rasterizer->QualityFlags();
    c->target.rasterizer.SetScale(layout.scale);
    // Compares with the records of the last completed update, so it must run before the layout is
    // replaced below. The full state comparison also catches a scroll that the dirty-region pass
    // did not carry out by shifting.
    bool whole = redrawWhole || redrawCaches || NeedsWholeRedraw(object, *c, state, layout, m) ||
                 c->qualityFlags != quality || !(c->applied == state);
    if (!PrepareSurfaces(c, layout, filters.count > 0)) {
        c->ReleaseSurfaces();
        return nullptr;
    }
    whole = whole || (c->flags & BitmapCache::kForceRedraw);
    // Stored before the redraw because RedrawCache and RunFilters take sizes and scale from it.
    c->layout = layout;
    if (whole) c->MarkAllDirty();
    // On failure the records below keep their old values, and the force-redraw flag set by
    // RedrawCache survives.
    if (c->target.dirtyCount > 0 && !RedrawCache(object, c, CacheContentMatrix(m, state, layout), state)) return c;
    if (filters.count > 0 && !c->filtersCurrent) {
        RunFilters(c, filters, filterScale);
        c->filtersCurrent = true;
    }
    // From here on the records describe the pixels now held; both passes compare against them next
    // time.
    c->applied = state;
    c->matrix = m;
    c->content = object->character;
    c->ratio = object->Extra().ratio;
    c->filterBytes = object->Extra().filters;
    c->filterLength = object->Extra().filtersLength;
    c->qualityFlags = quality;
    c->flags &= ~(BitmapCache::kForceRedraw | BitmapCache::kMarkedForRebuild);
    c->flags |= BitmapCache::kVisibleAtUpdate;
    if (filters.count > 0) c->flags |= BitmapCache::kFiltersAtUpdate;
    else c->flags &= ~BitmapCache::kFiltersAtUpdate;
    return c;
}

bool DisplayFrame::AddAlphaMaskedObject(PlacedObject* object, PlacedObject* mask, const Matrix& parentMatrix,
                                        const ColorTransform& parentColor, RasterPaint* clipChain) {
    if (!rasterizer || (mask->flags & PlacedObject::kIsMask) == 0) return false;
    FilterList ownFilters, maskFilters;
    const CacheState own = ObjectCacheState(*object, &ownFilters), masking = ObjectCacheState(*mask, &maskFilters);
    if (!own.IsCached() || !masking.IsCached() || own.HasBackground() || masking.HasBackground()) return false;
    // The mask may hang under a different parent, so its matrix is built up from its own ancestors
    // rather than from parentMatrix.
    Matrix maskParent = AccumulatedMatrix(mask->parent, treeRoot ? treeRoot->parent : nullptr, &treeView);
    Matrix maskOwn = mask->matrix, maskMatrix;
    Matrix::Concat(maskOwn, maskParent, &maskMatrix);
    // The mask is never drawn itself, and its subtree reports to nothing: drawn whole.
    BitmapCache* masker = UpdateCache(mask, maskMatrix, true);
    // No mask bitmap gives false, so the caller can draw another way; an aborted frame gives true,
    // as there is nothing more to draw.
    if (!masker || aborted) return masker != nullptr;
    Matrix placed = object->matrix, parent = parentMatrix, m;
    Matrix::Concat(placed, parent, &m);
    BitmapCache* c = UpdateCache(object, m, false);
    if (!c) return false;
    if (aborted) return true;
    // The mask is applied to a copy because the cache's pixels are reused in later frames and must
    // stay unmasked.
    BitmapData* masked = BitmapData::Clone(nullptr, c->Shown());
    if (!masked || !masked->IsValid()) {
        if (masked) masked->Release(nullptr);
        return true;  // nothing shows rather than the unmasked pixels
    }
    // The two caches have different origins, so they are matched by their positions in the
    // parent's pixels.
    BitmapCache::ApplyMaskTo(masked, c->ShownInParentPixels(), *masker);
    ColorTransform color = parentColor;
    color.Concat(object->Extra().colorTransform);
    CompositeCache(object, c, masked, color, clipChain);
    masked->Release(nullptr);  // the frame's view holds it
    return true;
}

// Repaints just the dirty rectangles of the content surface, through a nested frame that uses the
// cache's own rasterizer.
bool DisplayFrame::RedrawCache(PlacedObject* object, BitmapCache* c, const Matrix& content, const CacheState& state) {
    const int32_t s = c->layout.scale;
    DibSurface* surface = c->surface->Surface();
    Rasterizer& r = c->target.rasterizer;
    c->target.FinishOwnDirtyRects();
    const Rect whole = Rect::Of(0, c->layout.width, 0, c->layout.height);
    const uint32_t fill = state.HasBackground() ? kOpaqueAlpha | state.background : 0;
    DisplayFrame frame(host, &r);
    frame.filterScale = filterScale;
    frame.contentRoot = object;
    bool drawn = true, built = false;
    // The object's own matrix is in the content matrix: it stands at the identity here.
    const Matrix own = object->matrix;
    // Must be restored after the loop and not sooner, since each area may build or replay the
    // object. Leaving the matrix in place would apply it twice.
    object->matrix.SetIdentityForm(own.IsFloat());
    for (int32_t i = 0; i < c->target.dirtyCount && drawn; i++) {
        const Rect area = filterpixels::Intersect(c->target.ToPixels(c->target.dirtyRects[i]), whole);
        if (filterpixels::IsEmpty(area)) continue;
        // Cleared first because the content is blended over what is there; without this,
        // translucent pixels would build up with each redraw.
        DibSurface::FillRect(surface, area, fill);
        c->redrawnPixels += int64_t(filterpixels::Width(area)) * filterpixels::Height(area);
        r.SetTarget(surface, &area, s);
        r.SetQualityFlags(rasterizer->QualityFlags());
        r.SetTargetHasContent(true);
        r.SetTransparentTarget(true);
        r.Reset();
        // The first non-empty area builds the edges and paints, and later areas replay them. The
        // colour transform is the identity because CompositeCache applies the parent's colour, so
        // a colour change needs no new content.
        if (!built) frame.AddObject(object, content, ColorTransform(), nullptr, false, nullptr);
        else frame.Replay();
        built = true;
        drawn = !frame.aborted;
        if (drawn) r.PaintRows();
        r.Reset();
    }
    object->matrix = own;
    c->redraws++;
    // Cleared even after a failure; the force-redraw flag set below makes the next update mark
    // everything dirty again.
    c->target.ClearDirty();
    c->filtersCurrent = false;
    if (!drawn) {
        // Damaged shapes: the frame stops, and the content is drawn again next time.
        c->flags |= BitmapCache::kForceRedraw;
        aborted = true;
        host->SetAbortFlag();
    }
    return drawn;
}

bool DisplayFrame::CompositeCache(PlacedObject* object, BitmapCache* c, BitmapData* shown, const ColorTransform& color,
                                  RasterPaint* clipChain) {
    std::unique_ptr<BitmapDataView> view(new (std::nothrow) BitmapDataView(shown, nullptr));
    // Without a view nothing is shown, yet the object counts as dealt with, so it is not drawn
    // uncached instead.
    if (!view || !view->Character()) return true;
    const int32_t s = c->layout.scale;
    const Rect pixels = c->filtered ? c->layout.filteredPixels : Rect::Of(0, c->layout.width, 0, c->layout.height);
    Matrix place;
    // Maps the bitmap's twips to the parent's raster units. At scale 4 the factor is 4 / 20 = 0.2,
    // so 100 pixels, or 2000 twips, cover 400 units, which is 100 pixels again and no resampling.
    place.SetFromDoubles(double(s) / kTwipsPerPixel, 0, 0, double(s) / kTwipsPerPixel,
                         c->layout.origin.x + pixels.xmin * s, c->layout.origin.y + pixels.ymin * s);
    const Rect twips =
        Rect::Of(0, filterpixels::Width(pixels) * kTwipsPerPixel, 0, filterpixels::Height(pixels) * kTwipsPerPixel);
    ShapeTarget shape;
    shape.pool = &pool;
    // The blend mode applies to the cached (and filtered) result as a whole.
    uint8_t blend = object->Extra().blendMode;
    // Taken before the push, so that PopTo below closes the layer opened here and leaves the outer
    // ones open.
    const uint8_t outerLayers = layers.count;
    if (blend > kBlendNormal && !layers.Push(blend, uint16_t(rasterizer->DepthCounter() >> 16))) blend = kBlendNormal;
    if (AddBitmapRect(view->Character(), twips, place, color, false, BitmapDataRef::kAlways, false, host, rasterizer,
                      &shape)) {
        targets.push_back(shape);
        AddBuiltTarget(object, shape, clipChain, false);
    }
    layers.PopTo(outerLayers);
    // The paints just added refer to this bitmap until the frame is painted, so the frame keeps
    // the view; AddAlphaMaskedObject relies on that when it releases its copy.
    cacheViews.push_back(std::move(view));
    return true;
}
