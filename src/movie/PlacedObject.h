#pragma once
// One entry of the display tree: a placed instance of a character at a depth under a
// parent, children kept in ascending depth order. Rarely set properties live in a
// copy-on-write extension record shared by all objects until a setter writes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"
#include "foundation/Point.h"
#include "foundation/Rect.h"
#include "movie/StaticTextSelection.h"

class ChildDepthIndex;
class ChildNameIndex;
struct Definition;
class DrawingList;
struct EdgeCache;
class SceneRoot;
class Timeline;
struct ScaleGridState;

struct PlacedObjectExtra {
    class PlacedObject* keptChildren = nullptr;
    class PlacedObject* maskPartner = nullptr;
    void* textField = nullptr;
    void* videoDecoder = nullptr;
    int32_t tabIndex = -1;
    ColorTransform colorTransform;
    Rect scalingGrid;
    uint16_t decodedFrame = 0;
    uint16_t clipDepth = 0;
    uint8_t blendMode = 1;
    int8_t focusRect = -1;
    uint16_t ratio = 0;
    uint8_t forceSmoothing = 0;
    // The bitmap cache's settings until the cache itself exists: present, enabled, and
    // the raw filter list bytes (in the movie buffer).
    uint8_t hasCache = 0;
    uint8_t cacheEnabled = 0;
    const uint8_t* filters = nullptr;
    int32_t filtersLength = 0;
    // The encoded list a script gave (filters points into it then), shared by the copies
    // of the record.
    std::shared_ptr<const std::vector<uint8_t>> scriptFilters;
    // The slash path of the clip it was last dragged over (empty for none).
    std::string dropTargetPath;
    // A background colour (0xRRGGBB) the cached bitmap is filled with, when set.
    uint32_t opaqueBackground = 0;
    uint8_t hasOpaqueBackground = 0;
    // The part of the content shown (twips: x, y, width, height), when set.
    uint8_t hasScrollRect = 0;
    int32_t scrollRect[4] = {0, 0, 0, 0};
    // What a static text shows selected (StaticTextView sets it).
    StaticTextSelection textSelection;
};

class PlacedObject {
public:
    static constexpr uint32_t kChanged = 0x1;
    static constexpr uint32_t kDescendantChanged = 0x2;
    static constexpr uint32_t kScriptChanged = 0x4;
    static constexpr uint32_t kBoundsDrawn = 0x8;
    static constexpr uint32_t kVisible = 0x10;
    static constexpr uint32_t kConstructed = 0x20;
    static constexpr uint32_t kBeingRemoved = 0x40;  // during the removal (and the constructor call)
    static constexpr uint32_t kPlaceFlagByte = 0x80;
    static constexpr uint32_t kIsMask = 0x200;
    static constexpr uint32_t kPlacedByScript = 0x400;
    // The child list changed: the positional and the depth index are stale. Every
    // change of a list outside the depth-order calls below sets it.
    static constexpr uint32_t kChildListChanged = 0x1000;
    // The child list changed through the depth-order calls: only the positional index
    // is stale.
    static constexpr uint32_t kChildPositionsStale = 0x2000;
    static constexpr uint32_t kNameMadeUp = 0x80000;
    static constexpr uint32_t kTextRelayout = 0x100000;
    static constexpr uint32_t kOwnsDefinition = 0x200000;
    static constexpr uint32_t kOwnsMovie = 0x400000;

    PlacedObject();
    virtual ~PlacedObject();
    PlacedObject(const PlacedObject&) = delete;
    PlacedObject& operator=(const PlacedObject&) = delete;

    const PlacedObjectExtra& Extra() const { return *extension; }
    bool HasPrivateExtra() const { return extension != &DefaultExtra(); }
    static const PlacedObjectExtra& DefaultExtra();

    // Store-if-different setters; the first different value gives the object its own
    // extension record.
    void SetColorTransform(const ColorTransform& cx);
    void SetClipDepth(uint16_t depth);
    void SetBlendMode(uint8_t mode);
    void SetRatio(uint16_t ratio);
    void SetTabIndex(int32_t index);
    void SetScalingGrid(const Rect& grid);
    void SetKeptChildren(PlacedObject* child);
    void SetMaskPartner(PlacedObject* partner);
    void SetTextField(void* field);
    void SetVideoDecoder(void* decoder);
    void SetFocusRect(int8_t value);
    void SetDropTargetPath(const std::string& path);
    void SetCache(bool enabled, const uint8_t* filterBytes, int32_t filterLength, bool setFilters);
    // A filter list from a script, in the encoding of place tags (empty for none).
    void SetScriptFilters(std::vector<uint8_t> encoded);
    // The cache's background colour and scroll rectangle (twips x, y, width, height),
    // each cleared by a false `set`.
    void SetOpaqueBackground(bool set, uint32_t rgb);
    void SetScrollRect(bool set, const int32_t (&xywh)[4]);
    void SetForceSmoothing(bool on);
    // The static-text selection to change in place; callers invalidate.
    StaticTextSelection& WritableTextSelection() { return Writable().textSelection; }

    // Marks the object for redraw (bits 0x1, or 0x100000 when its text needs layout);
    // ancestors learn that a descendant changed. Without a text field a given result
    // receives 0.
    void Invalidate(uint32_t bits, int32_t* relayoutResult = nullptr);
    // Marks every ancestor with 0x2, up to the first that has it; a changed mask makes
    // its partner recache when that one has an active bitmap cache.
    void PropagateChanged();

    // Display properties (DisplayProperties.cpp). A whole new matrix; the cached scale,
    // rotation and skew angles follow it unless the object's movie is older than 9.
    void SetMatrix(const Matrix& m);
    // The cached values from the current matrix (after placement and timeline moves);
    // a flipped matrix shows as a turn of about 180 degrees, never as a negative scale.
    void SyncScaleRotation(bool floatMatrices);
    // Property 2 x scale, 3 y scale (percent), 8 width, 9 height (pixels), 10 rotation
    // (degrees): the cached values change and the matrix is rebuilt from them. Callers
    // invalidate.
    void SetScaleRotationProperty(int32_t index, double value, bool floatMatrices);
    // Makes `mask` the mask of this object, or removes the mask (null); false for the
    // object itself.
    bool SetMask(PlacedObject* mask);

    // Transforms to the stage (StageRegions.cpp), through the scene's view matrix. The
    // matrix and colour transform from the parent's space to raster units of the stage
    // (the parent applied first, the root object's own matrix never).
    Matrix GetAncestorMatrix(ColorTransform* colour, bool floatMatrices) const;
    // The object's own space to stage twips.
    Matrix GetConcatenatedMatrix(bool floatMatrices) const;
    // The children's area in stage pixels, 0,0,0,0 when there is none.
    Rect GetPixelBounds(bool floatMatrices) const;

    // The stage update (StageRegions.cpp). Flags only the dirty-region pass carries
    // down: an invisible ancestor, a mask or clip layer above.
    static constexpr uint32_t kPassHidden = 0x20000;
    static constexpr uint32_t kPassMaskOrClip = 0x4000000;
    // The area the object's own content covers under the matrix (raster units of a
    // rasteriser at `scale`): the character's bounds, morphs at their ratio, with the
    // overhang of strokes padded for the matrix.
    void ComputeTransformedBounds(const Matrix& m, int32_t scale, Rect* out) const;
    // The dirty-region pass: the old and new areas of every changed object (and of
    // everything under it) go to the target; the marks are cleared. `gridArea` is the
    // area of a gridded ancestor, which every object below it takes as its own.
    void CollectDirtyRegions(const Matrix& parentMatrix, uint32_t inherited, class RenderTarget* target,
                             const Rect* gridArea = nullptr);
    bool IsWithin(const PlacedObject* other) const;
    // The file version of the movie behind the object's timeline; 9 without one.
    int32_t GetFileVersion() const;

    // The child list by depth (ChildDepthIndex.cpp); a long list in depth order is
    // searched through a depth index. The first child at exactly the depth, or null.
    PlacedObject* ChildAtDepth(int32_t depth) const;
    // The link where a child of the depth goes: in front of the first child at that
    // depth or deeper; with afterEqual, behind the children at that depth.
    PlacedObject** DepthLink(int32_t depth, bool afterEqual);
    // Links the child (its depth set) at the link DepthLink just gave for that depth.
    void LinkChildAt(PlacedObject** link, PlacedObject* child, bool afterEqual);
    // Takes the child out of the list (its parent link stays); false when it is not
    // in it.
    bool UnlinkChild(PlacedObject* child);
    // A walk past this many children indexes the list (by depth, or by name).
    static constexpr uint64_t kIndexedWalk = 32;

    // The child list by name (ChildNameIndex.cpp); a long list in depth order is
    // searched through a name index. The first child in list order whose name equals
    // the text (by the case rule) and that accept takes, or null.
    PlacedObject* FindNamedChild(const char* text, bool caseSensitive, bool (*accept)(PlacedObject* child, void* context),
                                 void* context);
    // Gives the object its name, keeping its parent's name index.
    void SetName(const std::string& newName);
    int32_t Kind() const;
    // The timeline this object owns (a sprite's), or null.
    Timeline* OwnTimeline() const;

    // Destroys the children and their subtrees, adding their areas to the dirty region.
    void DestroyChildren();
    // The removal pass for content that goes while scripts may still run: sprites queue
    // their unload event once; those with an unload handler (or with one below) stay,
    // everything else goes. True when anything stayed.
    bool RemoveChildrenWithUnload();
    // The children in list order, for access by index.
    void RebuildChildIndex();
    PlacedObject* ChildAtIndex(int32_t index) const;
    // Moves a child under this object in front of the child at the index, out of
    // timeline control (depth -61440), as the second engine places children.
    void InsertChild(PlacedObject* child, int32_t index);
    // The timeline that scripts of this object run in, or null.
    Timeline* GetScriptTimeline() const;
    SceneRoot* GetSceneRoot() const { return scene; }

    // Hit tests (HitTest.cpp). Points are raster units of the stage; `transform` maps the
    // object's own space there, `parentTransform` its parent's space. `grid` is the
    // nine-slice state an ancestor passes down (null without).
    // Only a sprite with a timeline acts as a button: one with a button event handler.
    bool HandlesMouseEvents() const;
    // The exact test of the object's own content (edit text: its bounds); as a button,
    // the winding test of its whole subtree, for objects that handle mouse events.
    bool HitTestShape(const Matrix& transform, const ScaleGridState* grid, Point point, bool asButton);
    // The winding test of a clip layer or mask with its subtree. With `membership` the
    // answer is this object when the point is inside, else null; without it the sibling
    // at which a walk of the children goes on. `counter` is null at the top.
    PlacedObject* HitTestClip(const Matrix& parentTransform, const ScaleGridState* grid, Point point, bool membership,
                              int32_t* counter);
    // Every object of the subtree under the point: each hit is written to `result` (the
    // topmost remains) and appended to `hits` when given.
    void HitTestTree(PlacedObject** result, const Matrix& parentTransform, const ScaleGridState* grid, Point point,
                     bool ignoreVisibility, bool asButton, std::vector<PlacedObject*>* hits);
    // The mouse-target walk: `result` becomes the topmost button, sprite with button
    // handlers or edit text under the point.
    void FindMouseTargetIn(PlacedObject** result, const Matrix& parentTransform, Point point, bool inMask);
    // Passes a mouse action at the point to the object's text field (pressed with
    // `flag`) and invalidates the object.
    void ForwardTextMouse(Point point, bool flag);

    static constexpr uint32_t kBlendChangedWhileCached = 0x40000;

    // The edges and paints of the object's own content as the render walk last built
    // them (DisplayRender.cpp), kept between frames while nothing they depend on
    // changed; freed by a change mark, by the scene root and with the object.
    EdgeCache* edgeCache = nullptr;
    void FreeRenderCache();
    // The bitmap cache of a cached, filtered or scrolled object (FilterStage.cpp), made by
    // the stage walk that first draws it so; freed when it is drawn uncached and with the
    // object.
    class BitmapCache* bitmapCache = nullptr;
    void FreeBitmapCache();
    // What scripts drew into the object, made on its first drawing command; drawn under
    // its children.
    std::unique_ptr<DrawingList> drawing;

    uint64_t serial;  // tells a new object from an old one at a reused address
    PlacedObject* parent = nullptr;
    PlacedObject* nextSibling = nullptr;
    PlacedObject* firstChild = nullptr;
    // In its parent's child list. Children set aside while their parent's frame is rebuilt
    // keep their parent link, unlisted, so whether a clip is in the scene is read upwards
    // through listed links without walking any list.
    bool listed = false;
    // Made by the scene's NewObject, which counts it until it is destroyed.
    bool counted = false;
    // Where the parent's name index filed the child (the index's to keep).
    int32_t indexedDepth = 0;
    int64_t indexedOrder = 0;
    // Given through SetName, which the parent's name index follows.
    std::string name;
    bool hasName = false;
    Definition* character = nullptr;
    int32_t depth = 0;
    Timeline* timeline = nullptr;
    SceneRoot* scene = nullptr;
    Matrix matrix;
    uint32_t flags = 0;
    double rotation = 0;
    int32_t skewX = 0;
    int32_t skewY = 0;
    double xScale = 0;
    double yScale = 0;
    Rect bounds;
    // The version governing the placement (the placing movie's).
    int32_t placeVersion = 0;
    // The display state a button shows (ButtonRecords.h), 0 before the first.
    uint8_t buttonState = 0;
    // The scene list the object is registered in (SceneRoot::RegisterObject), or null.
    class PtrList* registration = nullptr;
    std::unique_ptr<PlacedObject*[]> childIndex;
    int32_t childIndexCount = 0;
    int32_t childIndexCapacity = 0;

private:
    // HitTestClip with the object's own matrix already in the transform.
    PlacedObject* HitTestClipAt(const Matrix& transform, const ScaleGridState* grid, Point point, bool membership,
                                int32_t* counter);
    // The depth index while the list has not changed behind it, else null.
    ChildDepthIndex* CurrentDepthIndex();
    ChildDepthIndex* OrderedDepthIndex();
    void DropDepthIndex();
    void DropNameIndex();
    // Both indexes go when the list changed behind them (kChildListChanged), or at once.
    void DropStaleIndexes();
    void DropListIndexes();
    // The name index while it can be trusted and the list is in depth order, else null.
    ChildNameIndex* TrustedNameIndex();
    // After a walk of `walked` children by name: a long list gets its name index.
    void IndexNames(uint64_t walked, uint64_t* steps);
    // After a walk of `walked` children: a long list gets its depth index.
    void IndexChildren(uint64_t walked, uint64_t* steps);
    // The scene's count of list steps, or the scratch word without a scene.
    uint64_t* ChildStepCounter(uint64_t* scratch) const;
    std::unique_ptr<ChildDepthIndex> depthIndex;
    std::unique_ptr<ChildNameIndex> nameIndex;
    PlacedObjectExtra& Writable();
    PlacedObjectExtra* extension;
};
