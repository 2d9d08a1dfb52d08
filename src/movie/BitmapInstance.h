#pragma once
// Bitmap instances (kind 12): a rectangle that shows a bitmap, placed by a tag from a
// library bitmap or attached by script from a script bitmap. A script bitmap is shown
// through a view that holds a reference to it, presents its pixels as a bitmap
// character the bitmap paints draw, and redraws the object that shows it whenever its
// pixels change. Bitmap fills drawn by script use the same view.

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"
#include "movie/Definition.h"
#include "render/BitmapData.h"

class PlacedObject;
class RasterHost;
class Rasterizer;
struct ShapeTarget;

// Records made by script take this id and tag code.
constexpr uint16_t kIdAttachedBitmap = 0xFFFF;
constexpr uint8_t kTagCodeByScript = 0xFF;

class BitmapDataView : public BitmapDataUser {
public:
    // Holds a reference to `data` (not null) until destroyed; `object` (may come later)
    // is redrawn on every change.
    BitmapDataView(BitmapData* data, PlacedObject* object);
    ~BitmapDataView() override;
    BitmapDataView(const BitmapDataView&) = delete;
    BitmapDataView& operator=(const BitmapDataView&) = delete;

    // The bitmap's pixels as they are now, as a bitmap character; null once the bitmap
    // has no surface (disposed).
    const Definition* Character();
    BitmapData* Data() const { return ref.data; }
    BitmapDataRef& Ref() { return ref; }
    void SetObject(PlacedObject* shownBy) { object = shownBy; }
    PlacedObject* Object() const { return object; }

    void BitmapDataChanged(BitmapData* data, const Rect& changed) override;

private:
    // Asks the stage to redraw only the area of the pixels changed since the object last
    // drew; false when that area cannot stand for the change (the object is redrawn whole).
    bool RedrawDirtyArea();

    BitmapDataRef ref;
    PlacedObject* object;
    Definition character;
};

// The bounds (twips) filled with the bitmap character under the matrix (twips to raster
// units): one to one and snapped to whole pixels where the snapping asks. False when
// there is nothing to draw.
bool AddBitmapRect(const Definition* bitmap, const Rect& bounds, const Matrix& matrix, const ColorTransform& color,
                   bool asClip, uint8_t snapping, bool smoothing, RasterHost* host, Rasterizer* rasterizer,
                   ShapeTarget* target);

// The edges and paint of a bitmap instance for the matrix (twips to raster units):
// its bounds filled with the bitmap, one to one and snapped to whole pixels where its
// snapping asks. False when there is nothing to draw.
bool BuildBitmapEdges(const PlacedObject* object, const Matrix& matrix, const ColorTransform& color, bool asClip,
                      RasterHost* host, Rasterizer* rasterizer, ShapeTarget* target);
