#pragma once
// The root of the display tree and the operations that place, move and remove its
// entries, rebuild a clip's children after a backward jump, and queue actions.

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"
#include "foundation/PtrList.h"
#include "movie/ActionFifo.h"
#include "movie/ButtonTracker.h"
#include "movie/PlacedObject.h"

struct Definition;
class Movie;
class MoviePlayerHooks;
class Rasterizer;
class RenderTarget;
class SecurityContext;
class Timeline;
struct ScriptFrame;

// One placement, from a place tag or a script. The constructor leaves the matrix and
// the colour transform for the placer.
struct PlacementData {
    static constexpr uint32_t kMove = 0x1;
    static constexpr uint32_t kCharacter = 0x2;
    static constexpr uint32_t kMatrix = 0x4;
    static constexpr uint32_t kColorTransform = 0x8;
    static constexpr uint32_t kRatio = 0x10;
    static constexpr uint32_t kName = 0x20;
    static constexpr uint32_t kClipDepth = 0x40;
    static constexpr uint32_t kClipActions = 0x80;
    static constexpr uint32_t kFilters = 0x100;
    static constexpr uint32_t kBlendMode = 0x200;
    static constexpr uint32_t kCacheAsBitmap = 0x400;
    static constexpr uint32_t kClassName = 0x800;
    static constexpr uint32_t kImage = 0x1000;
    static constexpr uint32_t kSeparateMovie = 0x10000;
    static constexpr uint32_t kByScript = 0x20000;

    Matrix matrix;
    ColorTransform colorTransform;
    uint32_t flags = 0;
    Definition* character = nullptr;
    Timeline* timeline = nullptr;
    int32_t depth = 0;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    uint8_t scriptSet = 0;
    bool hasName = false;  // the name is undefined without it
    std::string name;
    const uint8_t* clipActions = nullptr;
    int32_t clipActionsLength = 0;
    void* initObject = nullptr;
    int32_t version = 0;
    int32_t baseOffset = 0;
    uint8_t flagByte = 0;
    uint8_t blendMode = 1;
    const uint8_t* filters = nullptr;
    int32_t filtersLength = 0;
    uint8_t cacheAsBitmap = 0;
    void* scriptObject = nullptr;
    SecurityContext* clipActionContext = nullptr;
};

class SceneRoot {
public:
    static constexpr int32_t kOutOfTimelineDepth = -61440;
    static constexpr int32_t kTimelineDepthMax = 0x3fff;
    static constexpr int32_t kDuplicateDepthLimit = 0x7efffffd;
    static constexpr int32_t kMaxNesting = 256;

    explicit SceneRoot(MoviePlayerHooks* player = nullptr);
    ~SceneRoot();
    SceneRoot(const SceneRoot&) = delete;
    SceneRoot& operator=(const SceneRoot&) = delete;

    // The display objects of the scene: each made through NewObject counts until it is
    // destroyed. Past the limit no object is made and the player's out-of-memory path is
    // taken, so that no script (and no nesting of sprites) fills the address space with
    // objects: measured at 0.4-1 KB an object with its timeline and script object,
    // the default keeps them within about 250 MB.
    static constexpr uint32_t kMaxDisplayObjects = 250000;
    // A counted object of this scene, or null (the out-of-memory path taken) past the
    // limit or when memory runs out.
    PlacedObject* NewObject() {
        PlacedObject* object = objectCount < objectLimit ? new (std::nothrow) PlacedObject : nullptr;
        if (!object) return RefuseObject();
        object->scene = this;
        object->counted = true;
        objectCount++;
        return object;
    }
    void ObjectDestroyed() { objectCount--; }
    uint32_t DisplayObjectCount() const { return objectCount; }
    // A lower limit (tests of the refusal); at most kMaxDisplayObjects.
    void SetDisplayObjectLimit(uint32_t count) { objectLimit = count < kMaxDisplayObjects ? count : kMaxDisplayObjects; }

    PlacedObject* PlaceObject(PlacedObject* parent, PlacementData& data);
    PlacedObject* MoveObject(PlacedObject* parent, const PlacementData& data);
    PlacedObject* RemoveAtDepth(PlacedObject* parent, int32_t depth);
    // The two halves of a rebuild: the children go aside (returned), and afterwards the
    // old and the rebuilt lists are merged.
    PlacedObject* SetChildrenAside(PlacedObject* object);
    void MergeRebuiltChildren(PlacedObject* object, PlacedObject* oldChildren);
    void ConstructObject(PlacedObject* object);

    void QueueFrameActions(const uint8_t* code, int32_t offset, Timeline* timeline, int32_t length);
    void QueueInitActions(const uint8_t* code, int32_t offset, Timeline* timeline);
    // Cancels every entry of the timeline in the four queues and in the lists of the
    // running script frames.
    void RemoveActionsOf(const Timeline* timeline);
    bool HasActionsOf(const Timeline* timeline) const;
    // Removes the clips that waited for their unload handlers, once no entry of theirs
    // is left in the queues (called after the queued actions ran).
    void FinishPendingUnloads();

    // A colour of higher priority than the stored one replaces it (the background tag
    // passes 1); a new colour makes the whole stage dirty.
    void SetBackgroundColor(uint32_t rgba, int32_t priority);
    // Back to opaque white at priority 0 unless a colour above the tags' priority is
    // set; the whole stage dirty. A newly opened movie's first background tag then wins.
    void InvalidateStage();
    uint32_t GetBackgroundColor() const { return backgroundColor; }

    // Timelines stepped by the frame tick, in registration order.
    void RegisterTimeline(Timeline* timeline);
    void UnregisterTimeline(Timeline* timeline);
    // Steps every registered timeline one frame (what the tick does without a player).
    void StepFrames();
    // Empties the four action queues (their code is not run).
    void DropQueuedActions();
    // One frame of `main` with nothing run: the first call shows frame 0, later ones step
    // every timeline; queued actions are dropped and waiting unloads finish. The tools
    // and the tests play movies this way until scripts run.
    void StepWithoutScripts(Movie& main);
    // Sends a clip event to every registered timeline (the player's broadcast, without
    // running what was queued); 1 when anything was queued.
    int BroadcastClipEvent(uint32_t event);
    // Calls f with every registered timeline, in registration order.
    template <class F>
    void ForEachTimeline(F f) {
        stepping++;
        for (size_t i = 0; i < timelines.size(); i++)
            if (Timeline* t = timelines[i]) f(*t);
        if (--stepping == 0 && timelineHoles) CompactTimelines();
    }
    // Frees the edges and paints every object of the tree keeps between frames.
    void FreeCachedEdges();
    // Takes an object out of its parent's list for the second engine (the object lives
    // on, at depth -61440, changed by a script); the areas it and its descendants were
    // drawn in become dirty. Nothing when it has no parent or is not in its parent's
    // list. The second engine's removal events are its caller's to send.
    void DetachChild(PlacedObject* object);
    // The number of the next unnamed instance ("instance" + number), from 1.
    int32_t NextInstanceNumber() { return ++instanceCounter; }
    // Exchanges the objects at depth1 of parent1 and depth2 of parent2, or moves the
    // first to depth2 of parent2 when nothing is there; nothing without the first or a
    // parent, or for equal depths. Moved objects count as changed by a script.
    void SwapDepths(PlacedObject* parent1, int32_t depth1, PlacedObject* parent2, int32_t depth2);
    // Whether two placements look alike: the matrices compared exactly in one number
    // form, and the colour transforms.
    static bool TransformsEqual(const Matrix& m1, const Matrix& m2, const ColorTransform& c1, const ColorTransform& c2);
    // Forgets an object that goes away: it leaves the object list and stops being the
    // tracked object; when it carries the focus rectangle, the rectangle goes (the player
    // forgets it as well).
    void ForgetObject(PlacedObject* object);

    // The focus rectangle (FocusRect.cpp): the object it frames and its area in the
    // root's twips (empty: none). The stage draws it on top of everything and redraws
    // where it was when it moves or goes.
    PlacedObject* focusObject = nullptr;
    Rect focusRect;
    Rect focusRectDrawn;  // raster units of the stage, as last drawn
    // Unless the rectangle is empty, it is taken again from the stage bounds of the
    // object (or, without one, of the focus object).
    void InvalidateFocusRect(PlacedObject* object);

    // Buttons (ButtonTracker.cpp). Shows a display state of a button character (not of a
    // sprite acting as one): the records of the old state that the new one lacks go, the
    // new state's records are placed; with force even when the state is shown already.
    void SetButtonState(PlacedObject* button, uint8_t state, bool force);
    // Follows the pointer over the hit object (null: none) with the mouse button down
    // or up, on channel 0 (the pointer) or 1; 1 when a transition was made.
    int TrackButtonMouse(PlacedObject* hit, bool buttonDown, int channel);
    // Makes the transition on the button for the channel's record.
    void ButtonTransition(PlacedObject* button, int transition, int channel);
    // What a transition does: a sprite-button's clip event or label, a button's
    // actions, its handler event and its sound.
    void DoButtonTransition(PlacedObject* button, int transition);
    // Queues the actions of the button's conditions for the key; 1 when any were queued.
    int QueueButtonKeyActions(PlacedObject* button, uint8_t keyCode);
    // A newly placed button shows the state a record kept for its place, else up.
    void ShowPlacedButton(PlacedObject* button);
    // A record pointing at `from` points at `to` (a rebuild kept the old button).
    void MoveButtonTracks(PlacedObject* from, PlacedObject* to);
    // The records and the current button target forget an object that goes away.
    void ForgetButton(PlacedObject* object);
    ButtonTrackRecord& TrackRecordOf(int channel);
    ButtonTrackRecord buttonTracks[2];
    // The hit object while the tracker runs; cleared when it goes away meanwhile.
    PlacedObject* buttonTarget = nullptr;

    // The scene's lifecycle (SceneRoot.cpp). The root object again: identity matrix,
    // visible, scales 100, the root character, drawing into the stage target (one
    // counted reference, kept across calls). Runs at set-up and at every movie reset.
    void CreateRootObject();
    // Frees the root character, ends every object's registration and releases the
    // stage target. Runs once the player is done with the tree (again harmlessly).
    void Teardown();
    // Makes the rasteriser the scene's; answers the one it replaces.
    Rasterizer* SetRasterizer(Rasterizer* newRasterizer);
    // Objects that need to hear when the scene goes; false when no node could be made.
    bool RegisterObject(PlacedObject* object);
    PtrList objectList;
    PlacedObject* trackedObject = nullptr;
    std::unique_ptr<Definition> rootCharacter;
    Rasterizer* rasterizer = nullptr;
    RenderTarget* rootTarget = nullptr;  // the root's counted reference to the stage target

    MoviePlayerHooks& Player() const;

    // The stage update (StageRegions.cpp): the stage's dirty rectangles, made on first
    // use (null when memory runs out), and the areas of objects that go away. The stage
    // update attaches the surface it draws into; whoever destroys that surface while the
    // scene lives detaches it first (SetTarget(nullptr)).
    RenderTarget* StageTarget();
    // Adds where the object and its descendants were drawn.
    void InvalidateSubtree(PlacedObject* object);
    RenderTarget* stageTarget = nullptr;

    // The view transform (SceneView.cpp): movie twips to raster units of the stage for a
    // window (pixels; empty: the frame's own size), log2 of the raster scale and the
    // mode word (scale mode in bits 0-3, alignment bits 0x10 left, 0x20 right, 0x40
    // top, 0x80 bottom). True when the view changed: then the stage is dirty and the
    // root invalidated.
    static constexpr uint32_t kViewScaleModeMask = 0x0F;
    static constexpr uint32_t kViewAlignLeft = 0x10;
    static constexpr uint32_t kViewAlignRight = 0x20;
    static constexpr uint32_t kViewAlignTop = 0x40;
    static constexpr uint32_t kViewAlignBottom = 0x80;
    bool SetViewTransform(const Rect& frame, const Rect& window, int32_t scaleShift, uint32_t mode, bool floatMatrices);
    // The view matrix divided by the raster scale (twips to pixels).
    Matrix ScaleDownMatrix() const;
    Matrix viewMatrix;
    int32_t viewScale = 1;
    uint32_t rasterModeWord = 0;
    bool viewLocked = false;
    bool smoothingOff = false;
    bool thirdModeBit = false;

    // Hit testing (HitTest.cpp). `point` is in window pixels; it is scaled by the raster
    // scale to raster units of the stage. The topmost object that takes the mouse, or
    // null (also outside the stage); a non-zero `flags` starts the walk inside a mask.
    PlacedObject* FindMouseTarget(Point point, uint32_t flags);
    // The topmost object under the point (window pixels) by the general hit test.
    PlacedObject* HitTestObjects(Point point);

    // The stage's dirty areas (StageRegions.cpp), in raster units, grown by two pixels.
    void InvalidateRect(const Rect& rect);
    void InvalidateAll();
    // After a stage resize: the bounds again, all of it dirty, the root invalidated.
    void ResizeStage();
    // The redraw regions a debugging view shows (pixels): kept until cleared.
    void AddRedrawRegion(const Rect& pixels);
    void ClearRedrawRegions() { redrawRegionCount = 0; }
    // The pending stage rectangles joined to the list, merged and made disjoint; answers
    // how many rectangles were copied out (at most four).
    int32_t CollectRedrawRegions(Rect* out);
    // The scale at which filters of stage objects are computed (pixels per movie pixel).
    void GetFilterScale(double* sx, double* sy) const;
    int32_t redrawRegionAreas[4] = {};
    Rect redrawRegionRects[4];
    int32_t redrawRegionCount = 0;

    PlacedObject root;
    bool redraw = false;
    bool bitmapCachingUsed = false;
    bool deviceFontUsed = false;
    // Static texts whose fonts this computer has are drawn with its fonts
    // (StaticTextDevice.h); off, every static text draws its outlines.
    bool deviceText = true;
    bool constructing = false;
    bool unloadsPending = false;
    int32_t instanceCounter = 0;
    int32_t rebuilding = 0;
    uint32_t backgroundColor = 0;
    int32_t backgroundPriority = 0;
    int32_t rootCounter = 0;

    ActionFifo initQueue;
    ActionFifo constructQueue;
    ActionFifo frameQueue;
    ActionFifo priorityQueue;

    // The script frames of the action interpreter: the top frame and how many there are.
    ScriptFrame* topFrame = nullptr;
    int32_t frameCount = 0;

    // Links the object under the parent by its depth (behind objects of equal depth
    // with afterEqual).
    void LinkByDepth(PlacedObject* parent, PlacedObject* object, bool afterEqual);
    // Entries passed by the searches of child lists by depth and by the upkeep of the
    // stepped timelines (a count for tests and benchmarks: placing, finding and
    // removing must not walk long lists).
    uint64_t listSteps = 0;

private:
    // Removes the object; true when it stays (frozen) for an unload handler.
    bool RemoveObject(PlacedObject* parent, PlacedObject* object);
    // The clip part of a removal outside a rebuild: children, unload event, freezing.
    bool RemoveClip(PlacedObject* object);
    void Unlink(PlacedObject* object);
    void Destroy(PlacedObject* object);

    bool IsRegistered(const Timeline* timeline) const;
    // Closes the holes that unregistered timelines left, keeping the order.
    void CompactTimelines();

    // Cold and out of line: the placements stay small.
    __attribute__((cold)) PlacedObject* RefuseObject();

    // The steps of PlaceObject. MayPlace: the depth is free to take (or may be taken
    // over), the character exists and does not nest in itself.
    bool MayPlace(PlacedObject* parent, PlacedObject* const* link, const PlacementData& data);
    void ApplyPlacement(PlacedObject* object, const PlacementData& data);
    // version: of the character's movie.
    void NameObject(PlacedObject* object, const PlacementData& data, int32_t version);
    // The object's own timeline (sprites, whole movies) or tagless one (video, buttons
    // and text from version 6) with the clip events; *own is set for the first kind.
    // False when memory ran out for an own timeline.
    bool GiveOwnTimeline(PlacedObject* object, const PlacementData& data, int32_t version, Timeline** own);
    void StartClipEvents(Timeline* own, const PlacementData& data, int32_t version);
    void AttachMedia(PlacedObject* object);

    MoviePlayerHooks* player;
    uint32_t objectCount = 0;
    uint32_t objectLimit = kMaxDisplayObjects;
    std::vector<Timeline*> timelines;  // with holes (null) where timelines went
    size_t timelineHoles = 0;
    int32_t stepping = 0;
};
