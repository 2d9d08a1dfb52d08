#pragma once
// Filters on the stage: an object with a filter list is drawn, with everything it holds,
// into a bitmap of its own, the filters run over it, and the result goes to the stage
// as one bitmap; the dirty-region pass redraws the whole filtered area whenever the object
// or anything it holds changes.

#include <cstdint>
#include <memory>

#include "foundation/Matrix.h"
#include "foundation/Rect.h"

class BitmapData;
class BitmapDataView;
class FilterList;
class PlacedObject;
class RenderTarget;

// A filtered bitmap that a frame's shapes show, with the view that makes it a character.
struct FilteredImage {
    explicit FilteredImage(BitmapData* data);  // takes over the creation reference
    ~FilteredImage();
    FilteredImage(const FilteredImage&) = delete;
    FilteredImage& operator=(const FilteredImage&) = delete;
    BitmapData* data;
    std::unique_ptr<BitmapDataView> view;
};

// Where a filtered object stands, in stage pixels: its content, and its content grown by
// each filter in turn. False when it has no filters, no content, or either area is
// larger than a filter surface may be (it is then drawn without filters).
bool FilteredStageArea(const PlacedObject* object, const Matrix& matrix, int32_t scale, FilterList* filters,
                       Rect* contentPixels, Rect* filteredPixels);

// The dirty-region pass of an object with filters that changed, or whose descendants
// did: its old and new filtered areas are redrawn, and what it holds is visited as
// changed. False (nothing done) for other objects.
bool CollectFilteredRegion(PlacedObject* object, const Matrix& matrix, uint32_t* pass, RenderTarget* target);
