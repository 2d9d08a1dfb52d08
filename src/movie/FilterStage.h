#pragma once
// Cached objects on the stage: an object that is cached as a bitmap, has filters, an
// opaque background or a scroll rectangle is drawn, with everything it holds, into a
// bitmap cache of its own (render/BitmapCache.h); the filters run over that bitmap and
// the result goes to its parent as one bitmap. Later frames composite the kept bitmap:
// a move by whole pixels redraws nothing inside it, a change of what it holds redraws
// only the rectangles that changed there, and a scroll shifts its pixels. The content is
// drawn at the object's position snapped to whole pixels, so a frame's picture never
// depends on the frames before it.

#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/Point.h"
#include "foundation/Rect.h"
#include "render/BitmapCache.h"
#include "render/Filter.h"

class PlacedObject;
class RenderTarget;

// The cache state that the object's properties ask for; its filters are read into
// `filters`.
CacheState ObjectCacheState(const PlacedObject& object, FilterList* filters);

// Where the object's cache stands under the matrix (the object's own matrix included,
// raster units at scale s), its filters reaching out by the filter scale. False when it
// is drawn uncached: nothing cached is asked, it is a mask or a clip layer, or a side
// would pass the largest surface.
bool ComputeCacheLayout(const PlacedObject* object, const Matrix& matrix, int32_t scale, const CacheState& state,
                        const FilterList& filters, FilterScale filterScale, CacheLayout* out);

// The object's content twips to the cache's raster units.
Matrix CacheContentMatrix(const Matrix& matrix, const CacheState& state, const CacheLayout& layout);

// The dirty-region pass of a cached object: its subtree reports into its cache, and the
// parent learns what that changes of the filtered area (or the whole area when it moved
// or is redrawn whole). False (nothing done) for objects drawn uncached; a cache that
// is dropped leaves the object marked as changed.
bool CollectCachedRegion(PlacedObject* object, const Matrix& matrix, uint32_t* pass, RenderTarget* target);

// The filter scale of objects drawn under the view (raster units at scale s): the view's
// own scale in pixels per pixel of the movie.
FilterScale FilterScaleOfView(const Matrix& view, int32_t scale);

// The cached-bitmap test of hit testing: a point (stage raster units) outside the area
// the object's cache shows, or outside its scroll rectangle, misses the object and
// everything it holds. True for objects drawn uncached. `transform` maps the object's
// own space to the stage.
bool HitTestCached(const PlacedObject* object, const Matrix& transform, Point point);

// The transform under which the children of the object are hit and placed: the scroll
// rectangle's position moves them.
Matrix ScrolledChildTransform(const PlacedObject* object, const Matrix& transform);
