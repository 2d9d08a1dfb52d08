#pragma once
// The children of one display object by depth, kept for long child lists in depth
// order: the last child at each depth, in a search tree. A placement, a lookup or an
// unlink by depth then finds its place in O(log n) instead of walking the list; the
// list itself stays the one record of the order. PlacedObject decides when the index
// can be trusted (ChildDepthIndex.cpp).

#include <cstdint>
#include <map>

class PlacedObject;

class ChildDepthIndex {
public:
    // Indexes the list from its first child; false (and nothing indexed) when the list
    // is not in ascending depth order. Every child looked at adds one to steps.
    bool Build(PlacedObject* first, uint64_t* steps);
    bool Ordered() const { return ordered; }

    // The link to the first child at the depth or deeper; with afterEqual, the link
    // behind the last child at the depth.
    PlacedObject** LinkFor(PlacedObject* parent, int32_t depth, bool afterEqual);
    // The child now stands at the link LinkFor gave for its depth.
    void Linked(PlacedObject* child, bool afterEqual);
    // The first child at exactly the depth, or null.
    PlacedObject* FirstAt(const PlacedObject* parent, int32_t depth) const;
    // The link that points at the child and the child in front of it (null for the
    // first); null when the child is not where its depth says. Adds the children
    // passed at its depth to steps.
    PlacedObject** LinkTo(PlacedObject* parent, PlacedObject* child, PlacedObject** before, uint64_t* steps);
    // The child left the link LinkTo gave.
    void Unlinked(PlacedObject* child, PlacedObject* before);

private:
    // The link to the first child of the depth the entry stands for.
    static PlacedObject** RunStart(PlacedObject* parent, std::map<int32_t, PlacedObject*>::iterator at,
                                   std::map<int32_t, PlacedObject*>& runs);

    std::map<int32_t, PlacedObject*> lastAt;
    bool ordered = false;
};
