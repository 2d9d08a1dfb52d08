#pragma once
// The named children of one display object by name, kept for long child lists in depth
// order: each name, its letters folded to one case, leads to its children in list
// order. A search by name then reads the children of that name only, however many
// others the list holds; the list itself stays the one record of the order.
//
// The list's order is the depth and, within a depth, an order number: children indexed
// together are numbered in list order, and a child linked later in front of its depth
// gets a number below all others, one linked behind its depth a number above. Each
// child keeps where it was filed, so it is found again even when its depth changed.
// PlacedObject decides when the index can be trusted (ChildNameIndex.cpp).

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

class PlacedObject;

class ChildNameIndex {
public:
    using Accept = bool (*)(PlacedObject* child, void* context);

    // Indexes the list from its first child; false (and nothing indexed) when the list
    // is not in ascending depth order. Every child looked at adds one to steps.
    bool Build(PlacedObject* first, uint64_t* steps);
    bool Ordered() const { return ordered; }

    // The child now stands in front of the children of its depth, or behind them with
    // afterEqual.
    void Linked(PlacedObject* child, bool afterEqual);
    // The child leaves the list, or changes its name (Add files it again).
    void Remove(PlacedObject* child);
    void Add(PlacedObject* child);
    // The first child in list order whose name equals the text (by the case rule) and
    // that accept takes; every child looked at adds one to steps.
    PlacedObject* Find(const char* text, bool caseSensitive, Accept accept, void* context, uint64_t* steps) const;

private:
    using Place = std::pair<int32_t, int64_t>;  // depth, order number
    static std::string Folded(const char* text);

    std::unordered_map<std::string, std::map<Place, PlacedObject*>> byName;
    int64_t frontOrder = 0;  // below every order number given
    int64_t backOrder = 0;   // above every one
    bool ordered = false;
};
