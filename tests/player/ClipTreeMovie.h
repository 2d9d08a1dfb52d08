#pragma once
// Movies of named clips for the tests of paths and variables: a sprite definition whose
// one frame places the named children.

#include <string>
#include <utility>
#include <vector>

#include "support/MovieWriter.h"

// Sprite ids with instance names, placed at depths 1, 2, ...
inline MovieWriter SpriteWithChildren(int version, const std::vector<std::pair<uint16_t, std::string>>& children) {
    MovieWriter inner(version);
    uint16_t depth = 1;
    for (const auto& [id, name] : children) {
        PlaceSpec place;
        place.flags = 0x2 | 0x20;  // character and name
        place.depth = depth++;
        place.id = id;
        place.name = name;
        inner.Place(place);
    }
    inner.ShowFrame();
    return inner;
}
