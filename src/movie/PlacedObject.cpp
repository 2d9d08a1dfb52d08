/*
 * Builds, changes and tears down the nodes of the display tree. A node owns its children, so
 * deleting it deletes the whole subtree. Setters compare with the current extension record and
 * write through Writable, which first gives the node a private copy. Changes travel upwards:
 * Invalidate marks the node and PropagateChanged tells its ancestors. Access by index uses an
 * array that ChildAtIndex rebuilds on demand, so code that relinks children has to leave a stale
 * flag behind.
 */
#include "movie/PlacedObject.h"

#include <new>

#include "foundation/FileVersion.h"
#include "movie/ChildDepthIndex.h"
#include "movie/ChildNameIndex.h"
#include "movie/Definition.h"
#include "movie/DrawingList.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/MovieTextHooks.h"
#include "movie/MovieVideoHooks.h"
#include "movie/SceneRoot.h"
#include "movie/Timeline.h"

namespace {
uint64_t gNextSerial = 1;
}

// Being a local static, the record is built on the first call, so even an object constructed
// during static initialisation finds it ready.
const PlacedObjectExtra& PlacedObject::DefaultExtra() {
    static const PlacedObjectExtra shared;
    return shared;
}

// The cast drops const only to share one pointer type; Writable replaces the pointer before
// anything is written through it.
PlacedObject::PlacedObject() : serial(gNextSerial++), extension(const_cast<PlacedObjectExtra*>(&DefaultExtra())) {
    matrix.a = matrix.d = 0;
}

// The order matters: children go while the scene and timeline are still set, and the character and
// extension record go last because the steps before read them.
PlacedObject::~PlacedObject() {
    // An object deleted without the scene's knowledge still leaves its list.
    if (registration) registration->Remove(this);
    if (scene && scene->trackedObject == this) scene->trackedObject = nullptr;
    if (scene && scene->focusObject == this) scene->focusObject = nullptr;
    if (counted && scene) scene->ObjectDestroyed();
    if (Extra().maskPartner) {
        PlacedObject* partner = Extra().maskPartner;
        // The link is cut on the partner's side before it is invalidated; otherwise its change
        // walk could reach back into this half-destroyed object.
        if (partner->Extra().maskPartner == this) {
            partner->SetMaskPartner(nullptr);
            partner->flags &= ~kIsMask;
            partner->Invalidate(kChanged);
        }
    }
    DestroyChildren();
    if (scene) scene->ForgetButton(this);
    FreeRenderCache();
    FreeBitmapCache();
    // Read before the character may be deleted below, since the text field and decoder are
    // released through its movie.
    Movie* movie = character ? character->owner : nullptr;
    if (Extra().textField && movie) movie->Text().DestroyTextField(Extra().textField);
    if (Extra().videoDecoder && movie) movie->Video().ReleaseDecoderState(Extra().videoDecoder);
    // Many objects only borrow their parent's timeline; the one the timeline names as its own
    // object is the one that disposes of it.
    if (timeline && timeline->ownObject == this) {
        if (timeline->IsMovieRoot()) {
            timeline->ownObject = nullptr;
            // A movie loaded into a clip goes with the clip (a level's movie stays with
            // its player). Its content clear finds no object left to remove.
            if ((flags & kOwnsMovie) && character && character->kind == kKindMovieClip) {
                Movie* owned = timeline->GetMovie();
                // When the player answers true the movie is not deleted here; otherwise it goes at
                // once, after its link to this object was cleared.
                if (!owned->Player().DeferMovieDelete(*owned)) delete owned;
                if (!(flags & kOwnsDefinition)) character = nullptr;
            }
        } else {
            delete timeline;
        }
    }
    timeline = nullptr;
    if (flags & kOwnsDefinition) delete character;
    character = nullptr;
    // The shared default record must survive, so only a private copy is deleted.
    if (HasPrivateExtra()) delete extension;
    childIndex.reset();
    DropListIndexes();
}

// A reference taken from Extra() before the first call still names the shared record afterwards:
// valid to read, but without the new values.
PlacedObjectExtra& PlacedObject::Writable() {
    if (!HasPrivateExtra()) {
        PlacedObjectExtra* own = new PlacedObjectExtra(DefaultExtra());
        extension = own;
    }
    return *extension;
}

void PlacedObject::SetColorTransform(const ColorTransform& cx) {
    if (ColorTransform::Equals(cx, Extra().colorTransform)) return;
    Writable().colorTransform = cx;
}

void PlacedObject::SetClipDepth(uint16_t v) {
    if (v != Extra().clipDepth) Writable().clipDepth = v;
}

// The default is 1, so on a fresh object SetBlendMode(1) allocates nothing, while SetBlendMode(3)
// makes the private record.
void PlacedObject::SetBlendMode(uint8_t v) {
    if (v != Extra().blendMode) Writable().blendMode = v;
}

void PlacedObject::SetRatio(uint16_t v) {
    if (v != Extra().ratio) Writable().ratio = v;
}

void PlacedObject::SetTabIndex(int32_t v) {
    if (v != Extra().tabIndex) Writable().tabIndex = v;
}

// Two empty grids count as equal whatever their coordinates; otherwise any difference is stored,
// as the tolerance is 0.
void PlacedObject::SetScalingGrid(const Rect& grid) {
    const Rect& now = Extra().scalingGrid;
    bool same = (grid.IsEmpty() && now.IsEmpty()) || (!grid.IsEmpty() && !now.IsEmpty() && Rect::NearlyEquals(grid, now, 0));
    if (!same) Writable().scalingGrid = grid;
}

void PlacedObject::SetKeptChildren(PlacedObject* child) {
    if (child != Extra().keptChildren) Writable().keptChildren = child;
}

// Sets one side of the pair only; the partner's own pointer has to be set by a separate call.
void PlacedObject::SetMaskPartner(PlacedObject* partner) {
    if (partner != Extra().maskPartner) Writable().maskPartner = partner;
}

// Swaps the pointer without destroying the former field; the destructor releases just the one held
// at the end.
void PlacedObject::SetTextField(void* field) {
    if (field != Extra().textField) Writable().textField = field;
}

void PlacedObject::SetVideoDecoder(void* decoder) {
    if (decoder != Extra().videoDecoder) Writable().videoDecoder = decoder;
}

void PlacedObject::SetFocusRect(int8_t v) {
    if (v != Extra().focusRect) Writable().focusRect = v;
}

void PlacedObject::SetDropTargetPath(const std::string& path) {
    if (path != Extra().dropTargetPath) Writable().dropTargetPath = path;
}

// Filter bytes are compared by address and not copied, so they must outlive their use here.
// Without setFilters the stored list stays as it was.
void PlacedObject::SetCache(bool enabled, const uint8_t* filterBytes, int32_t filterLength, bool setFilters) {
    const PlacedObjectExtra& e = Extra();
    if (e.hasCache && e.cacheEnabled == uint8_t(enabled) &&
        (!setFilters || (e.filters == filterBytes && e.filtersLength == filterLength)))
        return;
    PlacedObjectExtra& w = Writable();
    w.hasCache = 1;
    w.cacheEnabled = enabled;
    if (setFilters) {
        w.filters = filterBytes;
        w.filtersLength = filterBytes ? filterLength : 0;
    }
    // Raised for a disabled cache too, and not lowered here.
    if (scene) scene->bitmapCachingUsed = true;
}

void PlacedObject::SetScriptFilters(std::vector<uint8_t> encoded) {
    if (encoded.size() <= 1) {  // a count byte of 0: no filters
        SetCache(Extra().cacheEnabled != 0, nullptr, 0, true);
        if (Extra().scriptFilters) Writable().scriptFilters.reset();
        return;
    }
    // Moving the shared pointer later leaves the vector's storage in place, so the address handed
    // to SetCache stays good. The old list is released only after the filter pointer has left it.
    auto kept = std::make_shared<const std::vector<uint8_t>>(std::move(encoded));
    SetCache(Extra().cacheEnabled != 0, kept->data(), int32_t(kept->size()), true);
    Writable().scriptFilters = std::move(kept);
}

void PlacedObject::SetOpaqueBackground(bool set, uint32_t rgb) {
    // Zeroing the colour makes all cleared states equal, so clearing twice writes nothing.
    if (!set) rgb = 0;
    if (Extra().hasOpaqueBackground == uint8_t(set) && Extra().opaqueBackground == rgb) return;
    PlacedObjectExtra& w = Writable();
    w.hasOpaqueBackground = set;
    w.opaqueBackground = rgb;
}

void PlacedObject::SetScrollRect(bool set, const int32_t (&xywh)[4]) {
    const PlacedObjectExtra& e = Extra();
    bool same = e.hasScrollRect == uint8_t(set);
    // Coordinates matter only while the rectangle is set; two cleared states are the same at once.
    for (int i = 0; same && set && i < 4; ++i) same = e.scrollRect[i] == xywh[i];
    if (same) return;
    PlacedObjectExtra& w = Writable();
    w.hasScrollRect = set;
    for (int i = 0; i < 4; ++i) w.scrollRect[i] = set ? xywh[i] : 0;
}

void PlacedObject::SetForceSmoothing(bool on) {
    if (uint8_t(on) != Extra().forceSmoothing) Writable().forceSmoothing = on;
}

void PlacedObject::Invalidate(uint32_t bits, int32_t* relayoutResult) {
    // The text field's layout belongs to the text subsystem; without a field the
    // result is 0. Below file version 7 an object already marked is not laid out again.
    Movie* movie = character ? character->owner : nullptr;
    if (void* field = Extra().textField; field && movie) {
        // Taken before the new bits are stored, or every call would look like a repeat.
        const bool marked = (flags & (kChanged | kTextRelayout)) != 0;
        const Movie* timelineMovie = timeline ? timeline->GetMovie() : movie;
        const int version = timelineMovie ? timelineMovie->GetVersion() : movie->GetVersion();
        if (!(marked && version < 7)) movie->Text().Relayout(field, bits, relayoutResult);
        else if (relayoutResult) *relayoutResult = 0;
    } else if (relayoutResult) {
        *relayoutResult = 0;
    }
    if (scene) scene->redraw = true;
    // A changed object builds its edges again (its character's content may differ).
    if (bits & kChanged) FreeRenderCache();
    flags |= bits;
    PropagateChanged();
}

// An ancestor that already has the mark ends the walk, since those above it were told when it was
// set.
void PlacedObject::PropagateChanged() {
    // The start may carry 0x2 itself (its own child list changed): the stop test is for
    // ancestors, which have it only when a walk already reached them.
    for (PlacedObject* o = this; o; o = o->parent) {
        if (o != this) {
            if (o->flags & kDescendantChanged) break;
            o->flags |= kDescendantChanged;
        }
        PlacedObject* partner = o->Extra().maskPartner;
        if ((o->flags & kIsMask) && partner && partner->Extra().hasCache && partner->Extra().cacheEnabled &&
            !(partner->flags & kChanged)) {
            // Marking the partner before the nested walk keeps two linked objects from calling
            // each other without end.
            partner->flags |= kChanged;
            partner->PropagateChanged();
        }
    }
}

// An object counts as within itself; a null argument gives false.
bool PlacedObject::IsWithin(const PlacedObject* other) const {
    for (const PlacedObject* p = this; p; p = p->parent)
        if (p == other) return true;
    return false;
}

int32_t PlacedObject::GetFileVersion() const {
    if (!timeline || !timeline->GetMovie()) return kNewestFileVersion;
    return timeline->Version();
}

int32_t PlacedObject::Kind() const { return character ? character->kind : -1; }

Timeline* PlacedObject::OwnTimeline() const { return timeline && timeline->ownObject == this ? timeline : nullptr; }

void PlacedObject::DestroyChildren() {
    // The whole list is unlisted and unhooked before the first deletion, so code run by a
    // destructor finds no half-removed siblings.
    for (PlacedObject* c = firstChild; c; c = c->nextSibling) c->listed = false;
    PlacedObject* child = firstChild;
    firstChild = nullptr;
    // Before the children go: nothing their destructors ask may find them indexed.
    flags |= kChildListChanged;
    while (child) {
        PlacedObject* next = child->nextSibling;
        if (scene) scene->InvalidateSubtree(child);
        child->DestroyChildren();
        if (scene) {
            scene->redraw = true;
            scene->ForgetObject(child);
        }
        // Cut only after the scene calls, which still see the child attached to its parent.
        child->parent = nullptr;
        delete child;
        child = next;
    }
    // Set again because an index lookup during the deletions would have cleared it.
    flags |= kChildListChanged;
}

// Works from the leaves up: a sprite stays when something below it stayed or it handles unload
// itself. Link advances only past kept children, as a removal already puts the next sibling there.
bool PlacedObject::RemoveChildrenWithUnload() {
    bool keptAny = false;
    PlacedObject** link = &firstChild;
    while (PlacedObject* child = *link) {
        bool keep = child->RemoveChildrenWithUnload();
        if (scene) {
            scene->redraw = true;
            scene->ForgetObject(child);
        }
        Timeline* own = child->OwnTimeline();
        if (child->Kind() == kKindSprite && own) {
            // The flag outlives this pass, so a sprite that stayed is not sent a second unload by
            // a later one.
            if (!own->unloadQueued) {
                own->unloadQueued = true;
                own->clipActions.Dispatch(kClipEventUnload);
            }
            if (own->clipActions.Handles(kClipEventUnload)) keep = true;
        } else if (child->Kind() != kKindEditText) {
            // Other kinds go even when something below them wanted to stay; their destructor takes
            // the rest of the subtree.
            keep = false;
        }
        if (keep) {
            keptAny = true;
            link = &child->nextSibling;
            continue;
        }
        *link = child->nextSibling;
        flags |= kChildListChanged;
        child->listed = false;
        child->parent = nullptr;
        child->nextSibling = nullptr;
        delete child;
        SetKeptChildren(firstChild);
    }
    flags |= kChildListChanged;
    return keptAny;
}

void PlacedObject::RebuildChildIndex() {
    // Must come before the flags are cleared below: kChildListChanged is also what tells the depth
    // and name indexes that they are stale.
    DropStaleIndexes();
    int32_t count = 0;
    for (PlacedObject* c = firstChild; c; c = c->nextSibling) count++;
    if (count > childIndexCapacity) {
        // Growth is by half from 128: for 300 children the capacity goes 128, 192, 288, 432.
        int32_t capacity = childIndexCapacity == 0 ? 128 : childIndexCapacity;
        while (capacity < count) capacity = capacity < 16 ? capacity * 2 : capacity + capacity / 2;
        PlacedObject** grown = new (std::nothrow) PlacedObject*[size_t(capacity)];
        if (!grown) return;  // the old index stays, still marked stale
        childIndex.reset(grown);
        childIndexCapacity = capacity;
    }
    int32_t i = 0;
    for (PlacedObject* c = firstChild; c; c = c->nextSibling) childIndex[i++] = c;
    childIndexCount = count;
    flags &= ~(kChildListChanged | kChildPositionsStale);
}

// The array is only a cache, so a const lookup may rebuild it. An index out of range gives null.
PlacedObject* PlacedObject::ChildAtIndex(int32_t index) const {
    if (flags & (kChildListChanged | kChildPositionsStale)) const_cast<PlacedObject*>(this)->RebuildChildIndex();
    if (index < 0 || index >= childIndexCount || !childIndex) return nullptr;
    return childIndex[index];
}

// Refuses null, itself and its own ancestors, which would close a loop.
void PlacedObject::InsertChild(PlacedObject* child, int32_t index) {
    if (!child || child == this || IsWithin(child)) return;
    // The child leaves its old list before the index is counted. With A, B, C under this object,
    // moving A to index 1 gives B, A, C.
    if (child->parent) {
        PlacedObject** link = &child->parent->firstChild;
        while (*link && *link != child) link = &(*link)->nextSibling;
        if (*link) *link = child->nextSibling;
        child->listed = false;
        child->parent->flags |= kChildListChanged;
    }
    child->flags |= kChanged | kScriptChanged | kBlendChangedWhileCached;
    child->depth = SceneRoot::kOutOfTimelineDepth;
    PlacedObject** link = &firstChild;
    // A negative index inserts at the front, and one past the end appends.
    for (int32_t i = 0; *link && i < index; i++) link = &(*link)->nextSibling;
    bool atEnd = *link == nullptr;
    child->nextSibling = *link;
    *link = child;
    child->listed = true;
    child->parent = this;
    child->scene = scene;
    // An object without a timeline of its own belongs to its parent's; the old
    // parent's may go away before it does.
    if (!child->OwnTimeline()) child->timeline = timeline;
    // Out of timeline control the list leaves depth order.
    DropListIndexes();
    // An append to a current array with room is entered directly, so adding children one by one
    // does not rebuild it each time.
    if (atEnd && !(flags & (kChildListChanged | kChildPositionsStale)) && childIndexCount < childIndexCapacity) {
        childIndex[childIndexCount++] = child;
    } else {
        flags |= kChildListChanged;
    }
    Invalidate(kDescendantChanged);
}

// Below version 6 the answer is the timeline of the object that owns this one's timeline, with no
// look at kinds or parents.
Timeline* PlacedObject::GetScriptTimeline() const {
    if (timeline && timeline->GetMovie() && timeline->Version() < 6)
        return timeline->ownObject ? timeline->ownObject->timeline : nullptr;
    // From version 6 on, buttons and edit texts are passed over: a text field inside a sprite gets
    // the sprite's timeline.
    for (const PlacedObject* o = this; o; o = o->parent) {
        if (!o->timeline || !o->timeline->ownObject) continue;
        if (o->Kind() == kKindButton || o->Kind() == kKindEditText) continue;
        return o->timeline->ownObject->timeline;
    }
    return nullptr;
}
