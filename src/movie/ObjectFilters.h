#pragma once
// The filter list of a display object, as its place tag or button record gave it.

#include <cstdint>
#include <vector>

#include "render/Filter.h"

class PlacedObject;

// A filter list a script gave a display object: the filters themselves (kinds without
// a file encoding, the displacement map, included) and the encoding of the others, which
// the object's filter bytes point into while the set is its own.
struct ScriptFilterSet {
    FilterList list;
    std::vector<uint8_t> encoded;
};

// Replaces the list with the object's filters (copies of its script set's while its
// filter bytes are that set's); false when it has none.
bool ReadObjectFilters(const PlacedObject& object, FilterList* out);
