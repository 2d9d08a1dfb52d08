// A parent's child list by depth: the walks along the list, and the depth index that
// replaces them once the list is long. Every change of a child list made elsewhere sets
// kChildListChanged, and the index is only trusted while that mark is clear; changes
// made here keep the index current and leave kChildPositionsStale for the positional
// index (PlacedObject::ChildAtIndex).

#include "movie/ChildDepthIndex.h"

#include <iterator>
#include <new>

#include "movie/ChildNameIndex.h"
#include "movie/PlacedObject.h"
#include "movie/SceneRoot.h"

// Each entry ends up at the last child of its depth. A list with depths 1, 3, 3, 7 gives three
// entries, and the one for 3 points at the second of the two equal children.
bool ChildDepthIndex::Build(PlacedObject* first, uint64_t* steps) {
    lastAt.clear();
    ordered = true;
    for (PlacedObject* c = first; c; c = c->nextSibling) {
        (*steps)++;
        if (!lastAt.empty()) {
            auto last = std::prev(lastAt.end());
            if (last->first > c->depth) {
                // Half an index would give wrong links, so it is emptied. The object itself stays
                // with its parent as a mark that this list cannot be indexed.
                lastAt.clear();
                ordered = false;
                return false;
            }
            if (last->first == c->depth) {
                last->second = c;
                continue;
            }
        }
        // The depths ascend, so the end is the right hint and each insertion takes constant time.
        lastAt.emplace_hint(lastAt.end(), c->depth, c);
    }
    return true;
}

PlacedObject** ChildDepthIndex::RunStart(PlacedObject* parent, std::map<int32_t, PlacedObject*>::iterator at,
                                         std::map<int32_t, PlacedObject*>& runs) {
    // A run of equal depths starts right behind the last child of the next lower depth. This also
    // holds for the end iterator, which gives the link behind the whole list, or firstChild when
    // the index is empty.
    return at == runs.begin() ? &parent->firstChild : &std::prev(at)->second->nextSibling;
}

// In a list with depths 1, 3, 3, 7, depth 3 gives the link behind the 1, or with afterEqual the
// link behind the second 3. Depth 5 also gives the link behind the second 3.
PlacedObject** ChildDepthIndex::LinkFor(PlacedObject* parent, int32_t depth, bool afterEqual) {
    auto at = lastAt.lower_bound(depth);
    if (afterEqual && at != lastAt.end() && at->first == depth) return &at->second->nextSibling;
    return RunStart(parent, at, lastAt);
}

void ChildDepthIndex::Linked(PlacedObject* child, bool afterEqual) {
    auto at = lastAt.lower_bound(child->depth);
    if (at != lastAt.end() && at->first == child->depth) {
        // A child put in front of its equals does not become the last at its depth, so the entry
        // stays as it is.
        if (afterEqual) at->second = child;
        return;
    }
    lastAt.emplace_hint(at, child->depth, child);
}

PlacedObject* ChildDepthIndex::FirstAt(const PlacedObject* parent, int32_t depth) const {
    auto at = lastAt.find(depth);
    if (at == lastAt.end()) return nullptr;
    return at == lastAt.begin() ? parent->firstChild : std::prev(at)->second->nextSibling;
}

// Searches only the run of the child's own depth, so the cost grows with the number of equal
// depths. The before output is written only on success.
PlacedObject** ChildDepthIndex::LinkTo(PlacedObject* parent, PlacedObject* child, PlacedObject** before,
                                       uint64_t* steps) {
    auto at = lastAt.find(child->depth);
    if (at == lastAt.end()) return nullptr;
    PlacedObject* previous = at == lastAt.begin() ? nullptr : std::prev(at)->second;
    PlacedObject** link = RunStart(parent, at, lastAt);
    while (*link != child) {
        // The end of the list or another depth ends the run: the child's depth was changed, or it
        // is not in this list.
        if (!*link || (*link)->depth != child->depth) return nullptr;
        (*steps)++;
        previous = *link;
        link = &previous->nextSibling;
    }
    *before = previous;
    return link;
}

void ChildDepthIndex::Unlinked(PlacedObject* child, PlacedObject* before) {
    auto at = lastAt.find(child->depth);
    // Only the last child of a depth has an entry, so removing another one leaves the index
    // correct.
    if (at == lastAt.end() || at->second != child) return;
    // The child in front takes over the entry if it shares the depth; otherwise that depth has no
    // children left.
    if (before && before->depth == child->depth)
        at->second = before;
    else
        lastAt.erase(at);
}

// The parent's side.

uint64_t* PlacedObject::ChildStepCounter(uint64_t* scratch) const { return scene ? &scene->listSteps : scratch; }

// The result may be an index that failed to build, so callers must check Ordered before using it.
ChildDepthIndex* PlacedObject::CurrentDepthIndex() {
    DropStaleIndexes();
    return depthIndex.get();
}

void PlacedObject::DropStaleIndexes() {
    // The mark stays set here. It is cleared only when an index is built anew from the list.
    if (flags & kChildListChanged) DropListIndexes();
}

void PlacedObject::DropListIndexes() {
    // Both indexes depend on the same mark, so they are dropped together.
    DropDepthIndex();
    DropNameIndex();
}

ChildDepthIndex* PlacedObject::OrderedDepthIndex() {
    ChildDepthIndex* index = CurrentDepthIndex();
    return index && index->Ordered() ? index : nullptr;
}

void PlacedObject::DropDepthIndex() {
    depthIndex.reset();
}

void PlacedObject::IndexChildren(uint64_t walked, uint64_t* steps) {
    // A list that was found out of order stays unindexed until it changes elsewhere.
    if (walked < kIndexedWalk || depthIndex) return;
    // The mark is cleared below: whatever it made stale goes first.
    DropStaleIndexes();
    // If memory runs out the parent simply goes on walking its list, and the change mark keeps its
    // value.
    depthIndex.reset(new (std::nothrow) ChildDepthIndex);
    if (!depthIndex) return;
    depthIndex->Build(firstChild, steps);
    flags = (flags & ~kChildListChanged) | kChildPositionsStale;
}

PlacedObject** PlacedObject::DepthLink(int32_t d, bool afterEqual) {
    uint64_t scratch = 0;
    uint64_t* steps = ChildStepCounter(&scratch);
    if (ChildDepthIndex* index = OrderedDepthIndex()) {
        (*steps)++;
        return index->LinkFor(this, d, afterEqual);
    }
    PlacedObject** link = &firstChild;
    uint64_t walked = 0;
    // Stops at the first child at the depth or deeper; with afterEqual it also passes the children
    // at the depth itself.
    while (*link && ((*link)->depth < d || (afterEqual && (*link)->depth == d))) {
        link = &(*link)->nextSibling;
        walked++;
    }
    *steps += walked;
    // Building an index does not move any child, so the link found above stays valid.
    IndexChildren(walked, steps);
    return link;
}

// The link must come from DepthLink for this child's depth and the same afterEqual, or the indexes
// would record a place the child does not have.
void PlacedObject::LinkChildAt(PlacedObject** link, PlacedObject* child, bool afterEqual) {
    child->parent = this;
    child->nextSibling = *link;
    *link = child;
    child->listed = true;
    ChildDepthIndex* index = CurrentDepthIndex();
    if (index && index->Ordered()) index->Linked(child, afterEqual);
    if (nameIndex && nameIndex->Ordered()) nameIndex->Linked(child, afterEqual);
    // With an index at hand, even an unordered one, only the positions become stale. Without one
    // the general change mark is set, which later lets a fresh index be tried.
    flags |= index || nameIndex ? kChildPositionsStale : kChildListChanged;
}

// Returns false, with the list unchanged, when the child is not in it.
bool PlacedObject::UnlinkChild(PlacedObject* child) {
    uint64_t scratch = 0;
    uint64_t* steps = ChildStepCounter(&scratch);
    ChildDepthIndex* index = CurrentDepthIndex();
    PlacedObject* before = nullptr;
    PlacedObject** link = nullptr;
    if (index && index->Ordered()) {
        (*steps)++;
        link = index->LinkTo(this, child, &before, steps);
        // Not where its depth says: the list is walked, and indexed again later.
        if (!link) {
            DropDepthIndex();
            index = nullptr;
        }
    }
    uint64_t walked = 0;
    if (!link) {
        for (link = &firstChild; *link && *link != child; link = &before->nextSibling) {
            before = *link;
            walked++;
        }
        *steps += walked;
        if (!*link) return false;
    }
    *link = child->nextSibling;
    // The child's parent and nextSibling are not cleared, so this flag is what tells that it has
    // left the list.
    child->listed = false;
    if (index && index->Ordered()) index->Unlinked(child, before);
    if (nameIndex && nameIndex->Ordered()) nameIndex->Remove(child);
    flags |= index || nameIndex ? kChildPositionsStale : kChildListChanged;
    // Only a parent without a depth index tries to build one here, including after the index was
    // dropped above.
    if (!index) IndexChildren(walked, steps);
    return true;
}

PlacedObject* PlacedObject::ChildAtDepth(int32_t d) const {
    // A lookup leaves the list alone but may build or drop an index, hence the cast.
    PlacedObject* self = const_cast<PlacedObject*>(this);
    uint64_t scratch = 0;
    uint64_t* steps = ChildStepCounter(&scratch);
    if (ChildDepthIndex* index = self->OrderedDepthIndex()) {
        (*steps)++;
        return index->FirstAt(this, d);
    }
    PlacedObject* found = nullptr;
    uint64_t walked = 0;
    // The list is taken to ascend, so the first deeper child ends the search.
    for (PlacedObject* c = firstChild; c && c->depth <= d; c = c->nextSibling) {
        walked++;
        if (c->depth == d) {
            found = c;
            break;
        }
    }
    *steps += walked;
    self->IndexChildren(walked, steps);
    return found;
}
