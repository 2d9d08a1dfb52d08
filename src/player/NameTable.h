#pragma once
// Open-addressing tables keyed by interned names: PropertyTable (PropertyTable.h) holds
// {name, value word} pairs; PropertyIndex (PropertyIndex.h) holds entry numbers of an
// object's entry array. Both hash a name by the address of its lowercase link, so names
// that differ only in letter case share a probe sequence; with the case flag only the
// very same string matches. These are their shared helpers.

#include <cstdint>

#include "foundation/GarbageCollector.h"
#include "player/PropertyEntry.h"
#include "player/PropertyIndex.h"
#include "player/PropertyTable.h"

class ScriptString;

namespace name_table {
constexpr uint32_t kFirstStep = 7;
// The lowercase link, or the name itself when it has none.
ScriptString* LowerOf(ScriptString* name);
uint32_t HashOf(ScriptString* name);
// Names that differ only in letter case share their lowercase link.
bool SameLowerName(ScriptString* key, ScriptString* name);
inline bool NamesMatch(ScriptString* key, ScriptString* name, bool caseSensitive) {
    return key == name || (!caseSensitive && SameLowerName(key, name));
}
uint32_t CapacityFor(uint32_t size);
// Whether one more used slot needs a rebuild first.
inline bool NeedsRebuild(uint32_t capacity, uint32_t used) { return uint64_t(capacity) * 4 <= uint64_t(used + 1) * 5; }
}  // namespace name_table
