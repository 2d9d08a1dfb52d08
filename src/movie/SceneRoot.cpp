/*
 * Owns the display tree under one root object and changes it as timelines and scripts place, move,
 * swap and remove objects. Timelines register in a slot list that is walked for frame steps and
 * clip events, and the scripts these produce wait in four queues. A removed clip with unload
 * handlers stays in the tree, frozen at a negative depth, until FinishPendingUnloads finds its
 * queues empty. When children are rebuilt, SetChildrenAside must come first and
 * MergeRebuiltChildren after it, as the two share a counter that changes how removal works.
 */
#include "movie/SceneRoot.h"

#include <algorithm>
#include <new>

#include "foundation/FileVersion.h"
#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/MovieSoundHooks.h"
#include "movie/MovieTextHooks.h"
#include "movie/MovieVideoHooks.h"
#include "movie/Timeline.h"
#include "render/RenderTarget.h"

namespace {

bool IsClipKind(int32_t kind) { return kind == kKindSprite || kind == kKindMovieClip; }

}  // namespace

SceneRoot::SceneRoot(MoviePlayerHooks* p) : player(p) { CreateRootObject(); }

// The children go first, while the object list and the scene's pointers still exist for their
// cleanup.
SceneRoot::~SceneRoot() {
    root.DestroyChildren();
    Teardown();
    // Timelines that outlive the tree (movies) keep no link to it.
    std::vector<Timeline*> left;
    // The list is emptied before the links are cut, so an unregister call made while detaching
    // finds no slot and does nothing to the vector being walked.
    left.swap(timelines);
    for (Timeline* t : left)
        if (t) t->AttachToScene(nullptr);
}

// Gives the inert hooks when there is no player, so callers can use the result without a null
// check.
MoviePlayerHooks& SceneRoot::Player() const { return player ? *player : MoviePlayerHooks::inert; }

void SceneRoot::SetBackgroundColor(uint32_t rgba, int32_t priority) {
    // Equal priority loses: the first background tag of a movie stays until the stage
    // is invalidated.
    if (priority <= backgroundPriority) return;
    if (rgba != backgroundColor) {
        backgroundColor = rgba;
        InvalidateAll();
        redraw = true;
    }
    // The priority is raised even when the colour is unchanged, so a later call of the same or
    // lower priority is still refused.
    backgroundPriority = priority;
}

// A background set with priority 0 or 1 falls back to opaque white and can be set anew; one of
// higher priority survives.
void SceneRoot::InvalidateStage() {
    if (backgroundPriority > 1) return;
    backgroundColor = 0xFFFFFFFF;
    backgroundPriority = 0;
    InvalidateAll();
    redraw = true;
}

// The slot number alone proves nothing, since it may be stale or belong to another scene's list.
// The entry at that slot must point back at the timeline, which also keeps the test free of a
// search.
bool SceneRoot::IsRegistered(const Timeline* timeline) const {
    const int32_t slot = timeline->sceneSlot;
    return slot >= 0 && size_t(slot) < timelines.size() && timelines[size_t(slot)] == timeline;
}

void SceneRoot::RegisterTimeline(Timeline* timeline) {
    if (IsRegistered(timeline)) return;
    timeline->sceneSlot = int32_t(timelines.size());
    timelines.push_back(timeline);
}

void SceneRoot::UnregisterTimeline(Timeline* timeline) {
    if (!IsRegistered(timeline)) return;
    // The entry becomes a hole instead of being erased, so the slots of the other timelines and
    // the index of a running walk stay right.
    timelines[size_t(timeline->sceneSlot)] = nullptr;
    timeline->sceneSlot = -1;
    timelineHoles++;
    // Closed once they are half the list (never while a step walks it), so that a
    // removal costs no walk along the list.
    if (!stepping && timelineHoles * 2 > timelines.size()) CompactTimelines();
}

// Slides the remaining timelines down in their old order and rewrites their slots. It must not run
// during a walk, whose index would then skip entries.
void SceneRoot::CompactTimelines() {
    listSteps += timelines.size();
    size_t kept = 0;
    for (Timeline* t : timelines) {
        if (!t) continue;
        t->sceneSlot = int32_t(kept);
        timelines[kept++] = t;
    }
    timelines.resize(kept);
    timelineHoles = 0;
}

void SceneRoot::DropQueuedActions() {
    initQueue.Clear();
    constructQueue.Clear();
    priorityQueue.Clear();
    frameQueue.Clear();
}

// A main movie that has not shown a frame yet and sits in no object goes to frame 0 instead of
// stepping. The queues are emptied before the unloads are finished, so no frozen clip is held back
// by handlers that will not run.
void SceneRoot::StepWithoutScripts(Movie& main) {
    if (main.GetCurrentFrame() < 0 && !main.GetOwnObject())
        main.GotoFrame(0, false);
    else
        StepFrames();
    DropQueuedActions();
    FinishPendingUnloads();
}

// Walks by index because a step may append timelines, which can move the vector's storage. The
// counter allows nested walks, and the outermost one closes the holes left behind.
void SceneRoot::StepFrames() {
    stepping++;
    // Timelines made during this step (new sprites) ran their first frame already.
    size_t count = timelines.size();
    for (size_t i = 0; i < count && i < timelines.size(); i++)
        if (Timeline* t = timelines[i]; t && !t->Sound().StreamHoldsClip(*t)) t->StepFrame(1, false);
    if (--stepping == 0 && timelineHoles) CompactTimelines();
}

// Returns 1 if at least one timeline took the event, not how many did. Mouse and key events skip
// timelines whose movie the player bars from input; other events reach them.
int SceneRoot::BroadcastClipEvent(uint32_t event) {
    constexpr uint32_t kInputEvents = kClipEventMouseMove | kClipEventMouseDown | kClipEventMouseUp | kClipEventKeyDown |
                                      kClipEventKeyUp;
    int queued = 0;
    stepping++;
    size_t count = timelines.size();
    for (size_t i = 0; i < count && i < timelines.size(); i++) {
        Timeline* t = timelines[i];
        if (!t) continue;
        if ((event & kInputEvents) && Player().RestrictsInputTo(t->GetMovie())) continue;
        if (t->clipActions.Dispatch(event)) queued = 1;
    }
    if (--stepping == 0 && timelineHoles) CompactTimelines();
    return queued;
}

void SceneRoot::QueueFrameActions(const uint8_t* code, int32_t offset, Timeline* timeline, int32_t length) {
    frameQueue.Add(code, offset, timeline, ActionFifoEntry::kNoEvent, nullptr, nullptr, length);
}

void SceneRoot::QueueInitActions(const uint8_t* code, int32_t offset, Timeline* timeline) {
    initQueue.Add(code, offset, timeline, ActionFifoEntry::kNoEvent, nullptr, nullptr, ActionFifoEntry::kUnlimited);
}

void SceneRoot::RemoveActionsOf(const Timeline* timeline) {
    for (ActionFifo* q : {&initQueue, &constructQueue, &frameQueue, &priorityQueue}) q->CancelOf(timeline, false);
    // The four queues hold waiting code; this reaches the frame actions the player already has in
    // hand, and is skipped without a timeline or a top frame.
    if (timeline && topFrame) Player().CancelFrameActionsOf(*timeline);
}

bool SceneRoot::HasActionsOf(const Timeline* timeline) const {
    for (const ActionFifo* q : {&initQueue, &constructQueue, &frameQueue, &priorityQueue})
        if (q->HasEntriesOf(timeline)) return true;
    return false;
}

// Takes the object out of its parent's list without deleting it, so the caller must link it again
// or free it. An object without a parent is left alone, which makes a second call harmless.
void SceneRoot::Unlink(PlacedObject* object) {
    PlacedObject* parent = object->parent;
    if (!parent) return;
    parent->UnlinkChild(object);
    object->nextSibling = nullptr;
    object->parent = nullptr;
    parent->Invalidate(PlacedObject::kDescendantChanged);
}

void SceneRoot::LinkByDepth(PlacedObject* parent, PlacedObject* object, bool afterEqual) {
    parent->LinkChildAt(parent->DepthLink(object->depth, afterEqual), object, afterEqual);
}

// The subtree is invalidated while it is still linked, and the scene's and player's pointers to
// the object are dropped before the memory goes. The pointer is dead on return.
void SceneRoot::Destroy(PlacedObject* object) {
    redraw = true;
    InvalidateSubtree(object);
    ForgetObject(object);
    Unlink(object);
    delete object;
}

PlacedObject* SceneRoot::RefuseObject() {
    Player().ReportOutOfMemory();
    return nullptr;
}

// The link must come from DepthLink for the same parent and depth. The version of the movie that
// owns the occupant decides whether a taken depth refuses a newcomer: from 6 on it does, before
// that both objects share the depth. A missing character also sets the player's abort flag.
bool SceneRoot::MayPlace(PlacedObject* parent, PlacedObject* const* link, const PlacementData& data) {
    Definition* character = data.character;
    if (*link && (*link)->depth == data.depth) {
        Definition* taken = (*link)->character;
        if (taken && taken->owner && taken->owner->GetVersion() >= 6) return false;
    }
    if (!character) {
        Player().SetAbortFlag();
        return false;
    }
    Movie* movie = character->owner;
    if (IsClipKind(character->kind)) {
        // A sprite inside itself (directly or further down) would place itself without
        // end: refused, as is nesting deeper than any real movie goes.
        int32_t levels = 0;
        for (PlacedObject* p = parent; p; p = p->parent, levels++)
            if (p->character == character || levels >= kMaxNesting) return false;
    }
    // A whole movie shows under one object only.
    return !(character->kind == kKindMovieClip && movie && movie->ownObject);
}

void SceneRoot::ApplyPlacement(PlacedObject* object, const PlacementData& data) {
    Definition* character = data.character;
    object->character = character;
    object->matrix = data.matrix;
    object->placeVersion = data.version;
    object->SetRatio(data.ratio);
    uint32_t f = PlacedObject::kVisible;
    if (data.flags & PlacementData::kByScript) f |= PlacedObject::kPlacedByScript;
    if (data.scriptSet) f |= PlacedObject::kScriptChanged;
    if (data.flagByte) f |= PlacedObject::kPlaceFlagByte;
    if (character->flags & Definition::kFlagOwnedByObject) f |= PlacedObject::kOwnsDefinition;
    if (character->kind == kKindMovieClip) f |= PlacedObject::kOwnsMovie;
    // The flags are replaced as a whole, so anything set on the object before this call is lost;
    // NameObject and ConstructObject add theirs later.
    object->flags = f;
    object->xScale = object->yScale = 100;
    object->SetScalingGrid(character->ReadScalingGrid());
    object->SetBlendMode(data.blendMode);
    // The cache setting goes first, because the filter call below reads it back and passes it on
    // unchanged.
    if (data.flags & PlacementData::kCacheAsBitmap) object->SetCache(data.cacheAsBitmap != 0, nullptr, 0, false);
    if ((data.flags & PlacementData::kFilters) && data.filters)
        object->SetCache(object->Extra().cacheEnabled, data.filters, data.filtersLength, true);
    ColorTransform cx = data.colorTransform;
    object->SetColorTransform(cx);
}

// Clips, buttons and (from version 6) text fields without a name get one made up, as
// does everything of the second engine's movies.
void SceneRoot::NameObject(PlacedObject* object, const PlacementData& data, int32_t version) {
    const Definition* character = data.character;
    Movie* movie = character->owner;
    const int32_t kind = character->kind;
    bool secondEngine = movie && Player().RunsSecondEngineCode(*movie);
    // The hasName flag decides, not the text, so an empty name that was given is kept. An instance
    // number is used up just when a name is made.
    if (!data.hasName &&
        (kind == kKindSprite || kind == kKindMovieClip || kind == kKindButton || (version >= 6 && kind == kKindEditText) ||
         secondEngine)) {
        object->SetName("instance" + std::to_string(NextInstanceNumber()));
        object->flags |= PlacedObject::kNameMadeUp;
    } else if (data.hasName) {
        object->SetName(data.name);
    }
}

// Fails just when a sprite's timeline cannot be allocated. The out pointer is set for sprites and
// whole movies but not for tagless timelines, so PlaceObject does not send those to a first frame.
bool SceneRoot::GiveOwnTimeline(PlacedObject* object, const PlacementData& data, int32_t version, Timeline** ownOut) {
    Definition* character = data.character;
    Movie* movie = character->owner;
    const int32_t kind = character->kind;
    if (kind == kKindSprite && (character->sprite.state & Definition::kSpriteCacheBits))
        object->SetCache(object->Extra().cacheEnabled != 0, nullptr, 0, false);
    if (kind == kKindSprite || (kind == kKindMovieClip && movie)) {
        // A whole movie loaded into a clip is its own timeline: the record's owner is
        // that movie, which this object then owns.
        const bool wholeMovie = kind == kKindMovieClip;
        Timeline* own = wholeMovie ? static_cast<Timeline*>(movie) : new (std::nothrow) Timeline(movie);
        if (!own) return false;
        own->AttachToScene(this);
        if (wholeMovie) {
            own->ownObject = object;
            own->depth = data.depth;
        } else {
            own->BindSprite(character, object, data.depth);
        }
        object->timeline = own;
        *ownOut = own;
        StartClipEvents(own, data, version);
    } else if (kind == kKindVideo || (version >= 6 && (kind == kKindButton || kind == kKindEditText))) {
        // These have a timeline of their own without tags, for their script object.
        Timeline* tagless = new (std::nothrow) Timeline(movie);
        // Running out of memory is tolerated here: the object keeps the parent's timeline that
        // PlaceObject gave it.
        if (tagless) {
            tagless->AttachToScene(this);
            tagless->MakeTagless(object, data.depth);
            object->timeline = tagless;
        }
    }
    return true;
}

// The placement's clip actions, their initialise event, and the load event where it
// comes at once.
void SceneRoot::StartClipEvents(Timeline* own, const PlacementData& data, int32_t version) {
    const Definition* character = data.character;
    if ((data.flags & PlacementData::kClipActions) && data.clipActions) {
        // The handlers must be added before the initialise event is sent, or that event would find
        // none of them.
        own->clipActions.AddBlock(data.clipActions, data.clipActionsLength, data.baseOffset, data.version,
                                  data.clipActionContext);
        own->clipActions.Dispatch(kClipEventInitialize);
    }
    bool ownCharacter = (character->flags & Definition::kFlagOwnedByObject) != 0;
    bool emptyStream = character->kind == kKindSprite && character->sprite.streamLength == 0;
    // From version 6, a sprite with an empty stream or a character owned by its object does not
    // get its load event here; the cleared flag records that it is still due. In other cases the
    // event goes out now and the flag is set.
    if (version >= 6 && (emptyStream || ownCharacter)) {
        own->flags &= uint16_t(~Timeline::kLoadSent);
    } else {
        own->clipActions.Dispatch(kClipEventLoad);
        own->flags |= Timeline::kLoadSent;
    }
}

// Video and text objects get their decoder and field from the movie's services.
void SceneRoot::AttachMedia(PlacedObject* object) {
    Definition* character = object->character;
    Movie* movie = character->owner;
    if (character->kind == kKindVideo && movie)
        object->SetVideoDecoder(movie->Video().CreateDecoderState(*object, *character));
    if (character->kind == kKindEditText && movie) {
        void* field = movie->Text().CreateTextField(*object);
        object->SetTextField(field);
        if (field) movie->Text().SyncFromVariable(field);
    }
}

// Places a character and returns the object, or null when it is refused or memory runs out. The
// checks come before the allocation, so a refusal leaves the tree as it was. The link points into
// the parent's child list, so the object is inserted before later steps can change that list.
PlacedObject* SceneRoot::PlaceObject(PlacedObject* parent, PlacementData& data) {
    if (!parent) return nullptr;
    PlacedObject** link = parent->DepthLink(data.depth, false);
    if (!MayPlace(parent, link, data)) return nullptr;
    PlacedObject* object = NewObject();
    if (!object) return nullptr;
    object->depth = data.depth;
    parent->LinkChildAt(link, object, false);
    Movie* movie = data.character->owner;
    int32_t version = movie ? movie->GetVersion() : kNewestFileVersion;
    ApplyPlacement(object, data);
    NameObject(object, data, version);
    // Starts out with the parent's timeline; GiveOwnTimeline replaces it for kinds that have one
    // of their own.
    object->timeline = parent->timeline;
    object->SetClipDepth((data.flags & PlacementData::kClipDepth) ? data.clipDepth : 0);
    object->Invalidate(PlacedObject::kChanged);

    Timeline* own = nullptr;
    if (!GiveOwnTimeline(object, data, version, &own)) {
        // The object is already linked and named, so it has to go through Destroy instead of a
        // plain delete.
        Destroy(object);
        return nullptr;
    }
    AttachMedia(object);
    if (data.character->kind == kKindButton) ShowPlacedButton(object);
    if (!constructing) ConstructObject(object);
    // The first frame runs last, when the object has its name, look and handlers, since that frame
    // may place children and queue scripts. The skip flag works once: it is cleared whether or not
    // it was set.
    if (own && !(own->flags & Timeline::kSkipStep)) own->GotoFrame(0, false);
    if (own) own->flags &= uint16_t(~Timeline::kSkipStep);
    return object;
}

// Safe to call again, because the constructed flag lets each object through once. The flag is set
// even when no class is registered, so a class registered later does not construct this object.
// Movies below version 6 and those of the second engine are passed over without it.
void SceneRoot::ConstructObject(PlacedObject* object) {
    if (!object || (object->flags & PlacedObject::kConstructed)) return;
    Definition* character = object->character;
    Movie* movie = character ? character->owner : nullptr;
    if (!movie || movie->GetVersion() < 6 || Player().RunsSecondEngineCode(*movie)) return;
    object->flags |= PlacedObject::kConstructed;
    Timeline* own = object->OwnTimeline();
    if (character->kind == kKindSprite && own && Player().HasRegisteredClass(*character))
        constructQueue.Add(nullptr, 0, own, ClipEventIndex(kClipEventConstruct), object, nullptr,
                           ActionFifoEntry::kUnlimited);
}

// Changes just the properties whose flags are set. An object that a script has changed is left to
// the script, and null is returned as if nothing were there.
PlacedObject* SceneRoot::MoveObject(PlacedObject* parent, const PlacementData& data) {
    if (!parent) return nullptr;
    PlacedObject* object = parent->ChildAtDepth(data.depth);
    if (!object || (object->flags & PlacedObject::kScriptChanged)) return nullptr;
    object->Invalidate(PlacedObject::kChanged);
    if ((data.flags & PlacementData::kCharacter) && data.character) {
        int32_t was = object->Kind(), now = data.character->kind;
        bool special = [](int32_t k) { return k == kKindSprite || k == kKindButton; }(was) ||
                       [](int32_t k) { return k == kKindSprite || k == kKindButton; }(now);
        // A shape may become another shape and a sprite another sprite, but a sprite does not turn
        // into a shape or the reverse. In the refused case the character stays and the matrix,
        // colour and other properties below are still applied.
        if ((was == now || !special) && object->character != data.character) {
            // A record made for this object alone goes with it.
            if (object->flags & PlacedObject::kOwnsDefinition) delete object->character;
            // The new character belongs to someone else, so the flag must go or a later swap would
            // delete it.
            object->flags &= ~PlacedObject::kOwnsDefinition;
            object->character = data.character;
        }
    }
    if (data.flags & PlacementData::kMatrix) object->matrix = data.matrix;
    if (data.flags & PlacementData::kColorTransform) object->SetColorTransform(data.colorTransform);
    if (data.flags & PlacementData::kRatio) object->SetRatio(data.ratio);
    if (data.flags & PlacementData::kBlendMode) object->SetBlendMode(data.blendMode);
    if (data.flags & PlacementData::kCacheAsBitmap) object->SetCache(data.cacheAsBitmap != 0, nullptr, 0, false);
    if (data.flags & PlacementData::kFilters)
        object->SetCache(object->Extra().cacheEnabled, data.filters, data.filtersLength, true);
    return object;
}

// Returns true when the clip must stay in the tree because it or a child has unload handlers
// queued. For a second-engine movie it sends no unload event and does not visit the children, so
// the clip is not kept.
bool SceneRoot::RemoveClip(PlacedObject* object) {
    Timeline* own = object->OwnTimeline();
    if (!own) return false;
    if (own->flags & Timeline::kFrozen) return true;  // already waiting for its unload
    bool kept = false;
    Movie* movie = own->GetMovie();
    if (!(movie && Player().RunsSecondEngineCode(*movie))) {
        // Children go the same way; those waiting for their unload stay.
        for (PlacedObject* child = object->firstChild; child;) {
            // The next sibling is read first, since RemoveObject may delete the child or link it
            // in elsewhere at a negative depth.
            PlacedObject* next = child->nextSibling;
            if (!(child->flags & PlacedObject::kBeingRemoved) && RemoveObject(object, child)) kept = true;
            child = next;
        }
        if (own->clipActions.Dispatch(kClipEventUnload)) kept = true;
    }
    own->flags |= Timeline::kFrozen;
    frameQueue.CancelOf(own, kept);
    priorityQueue.CancelOf(own, kept);
    return kept;
}

// Returns true if the object lives on as a frozen clip and false if it has been deleted. During a
// rebuild even clips are destroyed at once, without unload events.
bool SceneRoot::RemoveObject(PlacedObject* parent, PlacedObject* object) {
    object->flags |= PlacedObject::kBeingRemoved;
    if (!rebuilding && IsClipKind(object->Kind()) && RemoveClip(object)) {
        // Kept, frozen, at a depth where it no longer takes the place of new objects.
        object->flags &= ~PlacedObject::kBeingRemoved;
        if (object->depth >= 0) {
            Unlink(object);
            // Depth 0 becomes -1 and depth 5 becomes -6, so the new depth cannot meet a depth from
            // 0 up. A clip already below zero is not moved again, as the same sum would bring it
            // back.
            object->depth = -1 - object->depth;
            LinkByDepth(parent, object, false);
        }
        unloadsPending = true;
        return true;
    }
    Destroy(object);
    return false;
}

PlacedObject* SceneRoot::RemoveAtDepth(PlacedObject* parent, int32_t depth) {
    if (!parent) return nullptr;
    PlacedObject* object = parent->ChildAtDepth(depth);
    if (!object || (object->flags & PlacedObject::kBeingRemoved)) return nullptr;
    RemoveObject(parent, object);
    return object;  // gone unless it waits for its unload
}

// Destroys the frozen clips for which neither they nor their direct children have queued actions,
// and keeps the pending flag set while others wait.
void SceneRoot::FinishPendingUnloads() {
    if (!unloadsPending) return;
    bool still = false;
    // Walk the tree for frozen clips whose queued handlers have all run.
    std::vector<PlacedObject*> stack{&root};
    std::vector<PlacedObject*> done;
    while (!stack.empty()) {
        PlacedObject* p = stack.back();
        stack.pop_back();
        for (PlacedObject* c = p->firstChild; c; c = c->nextSibling) {
            Timeline* own = c->OwnTimeline();
            if (own && (own->flags & Timeline::kFrozen) && c->depth < 0) {
                bool waiting = HasActionsOf(own);
                for (PlacedObject* g = c->firstChild; g && !waiting; g = g->nextSibling)
                    if (g->OwnTimeline() && HasActionsOf(g->OwnTimeline())) waiting = true;
                if (waiting)
                    still = true;
                else
                    done.push_back(c);
            } else {
                // Frozen clips are not searched further, so the list of finished clips cannot hold
                // both a clip and something inside it, which would be deleted twice.
                stack.push_back(c);
            }
        }
    }
    // Destroying waits until the walk is over, because it unlinks objects from the very lists
    // being walked.
    for (PlacedObject* c : done) Destroy(c);
    unloadsPending = still;
}

// Empties the object's child list and returns the old one, so that the frame's children can be
// placed afresh. The caller must hand the result to MergeRebuiltChildren, which also takes the
// rebuild counter back down.
PlacedObject* SceneRoot::SetChildrenAside(PlacedObject* object) {
    PlacedObject* old = object->firstChild;
    for (PlacedObject* c = old; c; c = c->nextSibling) c->listed = false;
    object->firstChild = nullptr;
    object->flags |= PlacedObject::kChildListChanged;
    rebuilding++;
    return old;
}

// Merges two lists sorted by depth. With old depths 1 and 3 and new depths 1 and 2, the pair at 1
// is compared, the new 2 is added and the old 3 is dropped. Old objects are kept where possible,
// so their timelines and script state survive.
void SceneRoot::MergeRebuiltChildren(PlacedObject* object, PlacedObject* oldList) {
    // Lowered at the start so that the removals at the end can treat clips normally and send their
    // unload events.
    rebuilding--;
    PlacedObject* newList = object->firstChild;
    object->firstChild = nullptr;
    PlacedObject* merged = nullptr;
    PlacedObject** tailLink = &merged;
    auto append = [&](PlacedObject* o) {
        o->nextSibling = nullptr;
        o->parent = object;
        *tailLink = o;
        tailLink = &o->nextSibling;
    };
    std::vector<PlacedObject*> dropped;  // old objects replaced: removed as a clip is
    std::vector<PlacedObject*> discarded;  // new objects that an old one stands for
    PlacedObject* o = oldList;
    PlacedObject* n = newList;
    while (o || n) {
        // Objects detached from the timeline are carried over wherever they stand, without
        // comparing depths.
        if (o && o->depth == kOutOfTimelineDepth) {
            PlacedObject* next = o->nextSibling;
            append(o);
            o = next;
            continue;
        }
        if (o && (!n || o->depth < n->depth)) {
            PlacedObject* next = o->nextSibling;
            // The timeline rules just the depths from 0 to its maximum. Frozen clips below zero
            // and objects above the maximum have no counterpart in the new list and are kept.
            if (o->depth >= 0 && o->depth <= kTimelineDepthMax)
                dropped.push_back(o);
            else
                append(o);
            o = next;
            continue;
        }
        if (n && (!o || n->depth < o->depth)) {
            PlacedObject* next = n->nextSibling;
            append(n);
            n = next;
            continue;
        }
        // Same depth.
        PlacedObject* nextOld = o->nextSibling;
        PlacedObject* nextNew = n->nextSibling;
        const uint32_t byScript = PlacedObject::kPlacedByScript;
        bool sameKind = o->character == n->character && o->Extra().ratio == n->Extra().ratio &&
                        o->Extra().clipDepth == n->Extra().clipDepth && (o->flags & byScript) == (n->flags & byScript);
        bool sameLook = Matrix::NearlyEqualsFixed(o->matrix, n->matrix, 0) &&
                        ColorTransform::Equals(o->Extra().colorTransform, n->Extra().colorTransform) &&
                        o->matrix.form == n->matrix.form;
        int32_t version = o->GetFileVersion();
        int32_t kind = o->Kind();
        bool keepOld = false;
        bool takeLook = false;
        // With the same character, ratio, clip depth and origin, an equal look keeps the old
        // object. With a different look, sprites are kept and take the new look, as are buttons,
        // text fields and videos from version 6; other kinds are replaced. Two clips of different
        // characters can also be matched, if their ratio and script-changed flag agree.
        if (sameKind) {
            if (sameLook) {
                keepOld = true;
            } else if (kind == kKindSprite || (version >= 6 && (kind == kKindButton || kind == kKindEditText || kind == kKindVideo))) {
                keepOld = true;
                takeLook = true;
            }
        } else if (IsClipKind(kind) && IsClipKind(n->Kind()) && o->Extra().ratio == n->Extra().ratio &&
                   (o->flags & PlacedObject::kScriptChanged) == (n->flags & PlacedObject::kScriptChanged)) {
            keepOld = true;
            takeLook = !sameLook;
        }
        if (keepOld) {
            if (takeLook && !(o->flags & PlacedObject::kScriptChanged)) {
                o->matrix = n->matrix;
                o->SetColorTransform(n->Extra().colorTransform);
                o->Invalidate(PlacedObject::kChanged);
            }
            // From version 9, an object changed by script also keeps its own blend mode and
            // filters; in older versions the timeline's values overwrite them.
            if (!((o->flags & PlacedObject::kScriptChanged) && version >= 9)) {
                o->SetBlendMode(n->Extra().blendMode);
                if (n->Extra().hasCache)
                    o->SetCache(n->Extra().cacheEnabled, n->Extra().filters, n->Extra().filtersLength, true);
            }
            append(o);
            // Must happen while the new object still exists, as it is deleted further down.
            MoveButtonTracks(n, o);
            discarded.push_back(n);
        } else {
            dropped.push_back(o);
            append(n);
        }
        o = nextOld;
        n = nextNew;
    }
    object->firstChild = merged;
    for (PlacedObject* c = merged; c; c = c->nextSibling) c->listed = true;
    object->flags |= PlacedObject::kChildListChanged;
    object->Invalidate(PlacedObject::kDescendantChanged);
    for (PlacedObject* d : discarded) {
        // The new object's sibling link may still lead to one that is now in the merged list, so
        // its links are cleared before the delete.
        d->listed = false;
        d->parent = nullptr;
        d->nextSibling = nullptr;
        delete d;
    }
    // Replaced old objects are removed as the timeline would remove them; they are
    // linked again for the moment so that the removal finds them.
    for (PlacedObject* d : dropped) {
        LinkByDepth(object, d, true);
        RemoveObject(object, d);
    }
    // Kept objects pass through unchanged if they were constructed before, so this affects the
    // newly placed ones.
    for (PlacedObject* c = object->firstChild; c; c = c->nextSibling) ConstructObject(c);
}

// Exchanges the objects at two depths, possibly under different parents. With nothing at the first
// depth it does nothing; with nothing at the second, the first object simply moves there.
void SceneRoot::SwapDepths(PlacedObject* parent1, int32_t depth1, PlacedObject* parent2, int32_t depth2) {
    if (!parent1 || !parent2 || depth1 == depth2) return;
    PlacedObject* first = parent1->ChildAtDepth(depth1);
    if (!first) return;
    PlacedObject* second = parent2->ChildAtDepth(depth2);
    auto moveTo = [this](PlacedObject* object, PlacedObject* parent, int32_t depth) {
        object->Invalidate(PlacedObject::kChanged);
        Unlink(object);
        object->depth = depth;
        LinkByDepth(parent, object, false);
        object->scene = this;
        // A clip's own timeline has to follow the new depth, while an object without one now
        // belongs to its new parent's timeline.
        if (Timeline* own = object->OwnTimeline())
            own->depth = depth;
        else
            object->timeline = parent->timeline;
        // Marked as changed by script, so MoveObject will no longer alter it from the timeline.
        object->flags |= PlacedObject::kScriptChanged | PlacedObject::kBlendChangedWhileCached;
        object->Invalidate(PlacedObject::kChanged);
    };
    // Both leave their lists first, so neither finds the other at its new depth.
    if (second) Unlink(second);
    moveTo(first, parent2, depth2);
    if (second) moveTo(second, parent1, depth1);
}

// Compares exactly, without tolerance. Matrices held in different forms are both turned to float
// first, on copies, so the arguments keep their form.
bool SceneRoot::TransformsEqual(const Matrix& m1, const Matrix& m2, const ColorTransform& c1, const ColorTransform& c2) {
    Matrix a = m1, b = m2;
    if (a.form != b.form) {
        a.ToFloat();
        b.ToFloat();
    }
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty &&
           ColorTransform::Equals(c1, c2);
}

// Takes an object out of the tree without deleting it and gives it the depth that
// MergeRebuiltChildren recognises and keeps. If the parent's list does not contain the object,
// nothing changes.
void SceneRoot::DetachChild(PlacedObject* object) {
    PlacedObject* parent = object ? object->parent : nullptr;
    if (!parent) return;
    PlacedObject* c = parent->firstChild;
    while (c && c != object) c = c->nextSibling;
    if (!c) return;
    object->Invalidate(PlacedObject::kChanged);
    object->flags |= PlacedObject::kScriptChanged;
    object->depth = kOutOfTimelineDepth;
    Unlink(object);
    InvalidateSubtree(object);
    ForgetObject(object);
    // Focus held inside the object goes with it.
    if (focusObject && focusObject->IsWithin(object)) {
        PlacedObject* focused = focusObject;
        focusObject = nullptr;
        focusRect.SetEmpty();
        Player().ForgetFocusObject(focused);
    }
    redraw = true;
}

void SceneRoot::CreateRootObject() {
    root.scene = this;
    root.matrix = Matrix();
    root.rotation = 0;
    root.skewX = root.skewY = 0;
    root.xScale = root.yScale = 100;
    root.flags = PlacedObject::kVisible;
    root.character = rootCharacter.get();
    RenderTarget* target = StageTarget();
    if (target == rootTarget) return;
    // The new target is counted before the old one is released, and an unchanged target returns
    // earlier without touching the counts.
    if (target) target->AddRef();
    if (rootTarget) rootTarget->Release();
    rootTarget = target;
}

void SceneRoot::Teardown() {
    // The root must not keep pointing at the character that is freed on the next line.
    if (root.character == rootCharacter.get()) root.character = nullptr;
    rootCharacter.reset();
    PtrListIterator it(&objectList);
    while (void* value = it.Next()) {
        // Clearing the back pointer keeps a later ForgetObject from reaching into this list for an
        // object that outlives the scene.
        static_cast<PlacedObject*>(value)->registration = nullptr;
        objectList.Remove(value);
    }
    it.Detach();
    trackedObject = nullptr;
    focusObject = nullptr;
    // The root's reference is the scene's own; a target nobody counted goes with it.
    if (rootTarget) {
        // When both pointers name the same target, the stage pointer is cleared so that the target
        // is released once and not deleted as well.
        if (stageTarget == rootTarget) stageTarget = nullptr;
        rootTarget->Release();
        rootTarget = nullptr;
    }
    delete stageTarget;
    stageTarget = nullptr;
}

// Swaps the pointer and returns the old one; neither rasterizer is freed here, so the caller has
// to look after the previous one.
Rasterizer* SceneRoot::SetRasterizer(Rasterizer* newRasterizer) {
    Rasterizer* previous = rasterizer;
    rasterizer = newRasterizer;
    return previous;
}

// An object is in one list at a time, and its registration names that list. It leaves the old list
// before joining this one, so if the insertion fails it is in neither and false is returned.
bool SceneRoot::RegisterObject(PlacedObject* object) {
    if (!object) return false;
    if (object->registration == &objectList) return true;
    if (object->registration) object->registration->Remove(object);
    object->registration = nullptr;
    if (!objectList.PushFront(object)) return false;
    object->registration = &objectList;
    return true;
}

// Clears the scene's and the player's pointers to this one object and takes it off its list; it
// must run before the object is deleted. The tree links stay, so Unlink is a separate step, and
// descendants are not covered.
void SceneRoot::ForgetObject(PlacedObject* object) {
    if (!object) return;
    if (trackedObject == object) trackedObject = nullptr;
    if (focusObject == object) {
        focusObject = nullptr;
        focusRect.SetEmpty();
    }
    Player().ForgetFocusObject(object);
    Player().ForgetDraggedObject(*object);
    ForgetButton(object);
    if (object->registration) {
        object->registration->Remove(object);
        object->registration = nullptr;
    }
}
