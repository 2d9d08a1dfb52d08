// A parent's child list by name: the walk along the list, and the name index that
// replaces it once the list is long. The index is trusted under the same rule as the
// depth index (ChildDepthIndex.cpp): only while kChildListChanged is clear; the links
// made and undone by depth keep it current, and so do names given through SetName.

#include "movie/ChildNameIndex.h"

#include <new>

#include "foundation/TextHelpers.h"
#include "movie/PlacedObject.h"

// Names that differ only in case share one key; Find then compares the real names, so one index
// serves both case-sensitive and case-insensitive lookups.
std::string ChildNameIndex::Folded(const char* text) {
    std::string folded(text);
    for (char& c : folded) c = char(FoldLower(uint8_t(c)));
    return folded;
}

bool ChildNameIndex::Build(PlacedObject* first, uint64_t* steps) {
    byName.clear();
    frontOrder = backOrder = 0;
    ordered = true;
    const PlacedObject* previous = nullptr;
    for (PlacedObject* c = first; c; previous = c, c = c->nextSibling) {
        (*steps)++;
        if (previous && c->depth < previous->depth) {
            byName.clear();
            ordered = false;
            return false;
        }
        // Children without a name get a place too, so that SetName can add them later without
        // walking the list.
        c->indexedDepth = c->depth;
        c->indexedOrder = ++backOrder;
        if (c->hasName) Add(c);
    }
    return true;
}

void ChildNameIndex::Linked(PlacedObject* child, bool afterEqual) {
    child->indexedDepth = child->depth;
    // Numbers grow at the back and fall at the front, so no other child is renumbered. After a
    // build over three children, one linked behind its equals gets 4 and one linked in front gets
    // -1.
    child->indexedOrder = afterEqual ? ++backOrder : --frontOrder;
    if (child->hasName) Add(child);
}

void ChildNameIndex::Remove(PlacedObject* child) {
    if (!child->hasName) return;
    auto named = byName.find(Folded(child->name.c_str()));
    if (named == byName.end()) return;
    // The place stored at linking is used, not the current depth, so the entry is found even if
    // the depth has changed since.
    auto at = named->second.find(Place(child->indexedDepth, child->indexedOrder));
    if (at == named->second.end() || at->second != child) return;
    named->second.erase(at);
    if (named->second.empty()) byName.erase(named);
}

// The child's indexedDepth and indexedOrder must be set before this call.
void ChildNameIndex::Add(PlacedObject* child) {
    byName[Folded(child->name.c_str())].emplace(Place(child->indexedDepth, child->indexedOrder), child);
}

// Returns the first child under the folded name that passes both the exact comparison and accept;
// a rejected one does not end the search.
PlacedObject* ChildNameIndex::Find(const char* text, bool caseSensitive, Accept accept, void* context,
                                   uint64_t* steps) const {
    (*steps)++;
    auto named = byName.find(Folded(text));
    if (named == byName.end()) return nullptr;
    for (const auto& [place, child] : named->second) {
        (*steps)++;
        if (TextEquals(child->name.c_str(), text, caseSensitive) && accept(child, context)) return child;
    }
    return nullptr;
}

// The parent's side.

void PlacedObject::DropNameIndex() {
    nameIndex.reset();
}

void PlacedObject::IndexNames(uint64_t walked, uint64_t* steps) {
    // An index that failed to build also ends the call here, so an unordered list is not tried
    // again after each long walk.
    if (walked < kIndexedWalk || nameIndex) return;
    // The mark is cleared below: whatever it made stale goes first.
    DropStaleIndexes();
    nameIndex.reset(new (std::nothrow) ChildNameIndex);
    if (!nameIndex) return;
    nameIndex->Build(firstChild, steps);
    flags = (flags & ~kChildListChanged) | kChildPositionsStale;
}

PlacedObject* PlacedObject::FindNamedChild(const char* text, bool caseSensitive,
                                           bool (*accept)(PlacedObject* child, void* context), void* context) {
    if (!text) return nullptr;
    uint64_t scratch = 0;
    uint64_t* steps = ChildStepCounter(&scratch);
    // Without a usable index the list is walked, and a long enough walk builds one for the next
    // lookup.
    if (ChildNameIndex* index = TrustedNameIndex()) return index->Find(text, caseSensitive, accept, context, steps);
    PlacedObject* found = nullptr;
    uint64_t walked = 0;
    for (PlacedObject* c = firstChild; c; c = c->nextSibling) {
        walked++;
        if (c->hasName && TextEquals(c->name.c_str(), text, caseSensitive) && accept(c, context)) {
            found = c;
            break;
        }
    }
    *steps += walked;
    IndexNames(walked, steps);
    return found;
}

void PlacedObject::SetName(const std::string& newName) {
    // An unlinked child may still point at its old parent, so listed is checked before that
    // parent's index is touched.
    ChildNameIndex* index = listed && parent ? parent->TrustedNameIndex() : nullptr;
    // Must come before the name changes, because Remove derives the key from the current name;
    // otherwise the old entry would stay behind.
    if (index) index->Remove(this);
    name = newName;
    hasName = true;
    if (index) index->Add(this);
}

ChildNameIndex* PlacedObject::TrustedNameIndex() {
    DropStaleIndexes();
    // An unordered index counts as none, so callers fall back to walking the list.
    return nameIndex && nameIndex->Ordered() ? nameIndex.get() : nullptr;
}
