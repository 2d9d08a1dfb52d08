#pragma once
// Movies of named clips for the tests of paths and variables: a sprite definition whose
// one frame places the named children, and clip "a" placed with its children.

#include <string>
#include <utility>
#include <vector>

#include "asm-lib/MovieWriter.h"

// Sprite ids with instance names, placed at depths 1, 2, ...
inline MovieWriter SpriteWithChildren(int version, const std::vector<std::pair<uint16_t, std::string>>& children) {
    MovieWriter inner(version);
    uint16_t depth = 1;
    for (const auto& [id, name] : children) {
        PlaceRecord place;
        place.flags = 0x2 | 0x20;  // character and name
        place.depth = depth++;
        place.id = id;
        place.name = name;
        inner.Place(place);
    }
    inner.ShowFrame();
    return inner;
}

// Defines an empty sprite (id 2) and sprite 1 holding copies of it under the names, and
// places sprite 1 as "a" at depth 1; the caller ends the frame.
inline MovieWriter& PlaceClipA(MovieWriter& w, int version, const std::vector<std::string>& childNames) {
    std::vector<std::pair<uint16_t, std::string>> children;
    for (const std::string& name : childNames) children.emplace_back(2, name);
    w.DefineSprite(2, SpriteWithChildren(version, {}));
    w.DefineSprite(1, SpriteWithChildren(version, children));
    PlaceRecord place;
    place.flags = 0x2 | 0x20;
    place.id = 1;
    place.name = "a";
    return w.Place(place);
}
