#pragma once
// Draws a display tree into a rasteriser: every visible shape and morph shape with its
// ancestors' matrices and colour transforms, sprites through their children, clip layers
// gating the siblings up to their clip depth, and objects masked by another object. The
// edges and paints of a shape drawn as itself stay with its object between frames until
// its matrix, colour, ratio, character or rasteriser changes or it is marked changed;
// clip and nine-sliced shapes are built for one frame. Cached and filtered objects are
// drawn from their bitmap caches (FilterStage.h).

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"
#include "movie/ScaleGridState.h"
#include "movie/ShapeParser.h"
#include "render/Filter.h"
#include "render/EdgeRecord.h"
#include "render/RasterLayerStack.h"

class DibSurface;
class DirtyRegion;
class PixelBuffer;
class PlacedObject;
struct Definition;
class RasterHost;
class RasterPaint;
class Rasterizer;
class BitmapCache;
class BitmapData;
class BitmapDataView;
struct CacheState;

// The mark of a stage that was drawn before: while a list of them is empty, the next
// stage update redraws every pixel.
struct DisplayRecord {
    const PlacedObject* object = nullptr;
};

class DisplayFrame {
public:
    DisplayFrame(RasterHost* host, Rasterizer* rasterizer);
    ~DisplayFrame();
    DisplayFrame(const DisplayFrame&) = delete;
    DisplayFrame& operator=(const DisplayFrame&) = delete;

    // Adds the object and its descendants; `view` maps the root's twips to raster units.
    void AddTree(PlacedObject* root, const Matrix& view);
    // The same under a colour transform, in a layer of the blend mode when it is not
    // normal (drawing into bitmaps).
    void AddTreeBlended(PlacedObject* root, const Matrix& view, const ColorTransform& color, uint8_t blendMode);
    // Every bitmap cache met is drawn again whole (a frame drawn without the dirty-region
    // pass, which tells the caches what changed).
    bool redrawCaches = false;
    // The scale at which filters are computed (SceneRoot::GetFilterScale): AddTree takes
    // it from the view; drawing into bitmaps keeps 1.
    FilterScale filterScale;
    // Frees the frame's edges and paints (after the rasteriser has painted them).
    void Release();
    // Adds every shape built by AddTree again, in the same order with the same clip
    // chains and blend layers, to the rasteriser after its Reset: the next rectangle of
    // one frame is painted without building its edges again.
    void Replay();
    // Corrupt shape data was met: the caller stops the frame's drawing.
    bool aborted = false;
    int32_t shapesAdded = 0;
    // Shapes parsed for this frame (the others came from their objects' kept edges).
    int32_t shapesBuilt = 0;

private:
    // `grid` is the nine-slice state an ancestor passes down (null without).
    void AddObject(PlacedObject* object, const Matrix& parentMatrix, const ColorTransform& parentColor,
                   RasterPaint* clipChain, bool asClip, const ScaleGridState* grid);
    void AddChildren(PlacedObject* parent, const Matrix& matrix, const ColorTransform& color, RasterPaint* clipChain,
                     const ScaleGridState* grid);
    // Parses the object's shape into the target's pool and lists.
    void BuildShape(PlacedObject* object, const Matrix& matrix, const ColorTransform& color, bool asClip,
                    const ScaleGridState* grid, ShapeTarget* target);
    // Builds (or takes from the object's edge cache) and adds one shape; answers its
    // clip paint when built as a clip.
    RasterPaint* AddShapeOf(PlacedObject* object, const Matrix& matrix, const ColorTransform& color,
                            RasterPaint* clipChain, bool asClip, const ScaleGridState* grid);
    // Builds and adds what scripts drew into the object (built for every frame).
    RasterPaint* AddDrawingOf(PlacedObject* object, const Matrix& matrix, const ColorTransform& color,
                              RasterPaint* clipChain, bool asClip, const ScaleGridState* grid);
    // Adds a static text drawn with device fonts into a surface of the frame; false
    // when its outlines are to be drawn instead.
    bool AddStaticTextDevice(PlacedObject* object, const Matrix& matrix, const ColorTransform& color,
                             RasterPaint* clipChain);
    // Adds what an edit text's field draws (built for every frame); answers its clip
    // paint when built as a clip.
    RasterPaint* AddFieldOf(PlacedObject* object, const Matrix& matrix, const ColorTransform& color,
                            RasterPaint* clipChain, bool asClip);
    // Hands a built target to the rasteriser; answers its clip paint when built as a clip.
    RasterPaint* AddBuiltTarget(PlacedObject* object, const ShapeTarget& target, RasterPaint* clipChain, bool asClip);
    // The clip layer's first shape opens its clip paint; the others take that paint.
    void JoinClipLayer(RasterPaint* clip);
    // A cached object (FilterStage.cpp): its cache brought up to date (the rectangles that
    // changed redrawn, the filters run) and added as one bitmap under the colour
    // transform and blend mode. False when it is drawn uncached (nothing cached is asked,
    // nothing to draw, larger than a surface may be, or no surface to be had).
    bool AddCachedObject(PlacedObject* object, const Matrix& matrix, const ColorTransform& color,
                         RasterPaint* clipChain);
    // Draws the object's content into the cache's dirty rectangles, through a frame of
    // the cache's own rasteriser; false when damaged shapes stopped it.
    bool RedrawCache(PlacedObject* object, BitmapCache* cache, const Matrix& content, const CacheState& state);
    // Brings the object's cache up to date for the matrix (whole when asked); null when
    // the object is drawn uncached.
    BitmapCache* UpdateCache(PlacedObject* object, const Matrix& matrix, bool redrawWhole);
    // Adds the shown pixels of the cache (its own, or a masked copy) as one bitmap.
    bool CompositeCache(PlacedObject* object, BitmapCache* cache, BitmapData* shown, const ColorTransform& color,
                        RasterPaint* clipChain);
    // A cached object under a cached mask, neither with an opaque background: its pixels
    // scaled by the mask's alpha. False when the pair is not such a one.
    bool AddAlphaMaskedObject(PlacedObject* object, PlacedObject* mask, const Matrix& parentMatrix,
                              const ColorTransform& parentColor, RasterPaint* clipChain);

    // One shape as it went to the rasteriser: the blend layers as they stood before.
    struct AddedShape {
        EdgeRecord* edges;
        RasterPaint* paints;
        RasterPaint* clipChain;
        std::unique_ptr<RasterLayerStack> layers;
    };

    RasterHost* host;
    Rasterizer* rasterizer;
    EdgePool pool;
    std::vector<ShapeTarget> targets;
    std::vector<AddedShape> added;
    // Pixels drawn outside the rasteriser for this frame (device text), shown by paints.
    std::vector<std::unique_ptr<PixelBuffer>> surfaces;
    RasterPaint* lastClip = nullptr;
    PlacedObject* treeRoot = nullptr;
    Matrix treeView;
    RasterLayerStack layers;
    // The cache bitmaps the frame's shapes show, kept until Release.
    std::vector<std::unique_ptr<BitmapDataView>> cacheViews;
    // The object whose cache this frame draws: here it is drawn as its content (no
    // cache, mask, colour transform or blend mode of its own).
    const PlacedObject* contentRoot = nullptr;
};

// Parses a shape or morph shape object's content for the matrix into the target (the
// render walk's and the hit tests' one way to build edges); false for corrupt data.
// `fillsOnly` drops the strokes.
bool BuildObjectShape(const PlacedObject* object, const Matrix& matrix, const ColorTransform& color, bool asClip,
                      bool fillsOnly, const ScaleGridState* grid, RasterHost* host, Rasterizer* rasterizer,
                      ShapeTarget* target);

// Paints a whole frame into the rasteriser's target: the background (0xRRGGBB), then the
// tree. False when corrupt shape data stopped the drawing.
bool RenderDisplayFrame(PlacedObject* root, uint32_t backgroundRgb, const Matrix& view, Rasterizer* rasterizer,
                        RasterHost* host);

// The stage update of one frame: the dirty-region pass over the marks of the tree (every
// pixel while `previous` is empty, or when the surface or scale changed) gives at most
// four rectangles, and only those are repainted. The region tells what was redrawn (in
// pixels); `previous` is marked as drawn.
bool RenderChangedRects(PlacedObject* root, uint32_t backgroundRgb, const Matrix& view, Rasterizer* rasterizer,
                        RasterHost* host, std::vector<DisplayRecord>* previous, DirtyRegion* region);
