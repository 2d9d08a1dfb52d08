#pragma once
// Draws a display tree into a rasteriser: every visible shape and morph shape with its
// ancestors' matrices and colour transforms, sprites through their children, clip layers
// gating the siblings up to their clip depth, and objects masked by another object. The
// edges and paints of a shape drawn as itself stay with its object between frames until
// its matrix, colour, ratio, character or rasteriser changes or it is marked changed;
// clip and nine-sliced shapes are built for one frame. Objects are never cached as
// bitmaps yet.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"
#include "movie/ScaleGridState.h"
#include "movie/ShapeParser.h"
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
struct FilteredImage;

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
    // An object with filters (FilterStage.cpp): drawn with what it holds into a bitmap,
    // filtered, and added as that bitmap. False when it is drawn as it is (no filters,
    // nothing to draw, or larger than a filter surface may be).
    bool AddFilteredObject(PlacedObject* object, const Matrix& matrix, const ColorTransform& parentColor,
                           RasterPaint* clipChain);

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
    // The filtered bitmaps the frame's shapes show, kept until Release.
    std::vector<std::unique_ptr<FilteredImage>> filteredImages;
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
