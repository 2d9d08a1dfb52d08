#pragma once
// Target paths of the first engine: slash paths (/a/b, ../c, _level1/d), dot paths
// (_root.a.b, _parent.c, _global.x.y) and their mixtures. The resolution against the
// display tree and the levels, and the reverse (a clip's path text), are MoviePlayer
// operations (TargetPath.cpp); what needs no player is here.

#include <cstdint>

#include "player/ValueConversion.h"

class StringBuffer;
class Timeline;

// Flags of ScriptRuntime::ResolveTargetPath.
enum TargetPathFlag : uint32_t {
    kPathColonIsText = 0x1,     // pre-5 code: ':' is an ordinary character
    kPathNoObjectMembers = 0x2,  // refuse member lookups on objects that are not clips
};

// The longest segment; a longer run is cut into consecutive segments.
constexpr int32_t kMaxPathSegment = 127;
// Ancestors a path text collects at most.
constexpr int32_t kMaxPathDepth = 256;

// "_levelN" or "_kibraN" (case rule by caseSensitive): the level number, else -1. Without
// allowTrailing the rest must be an optional '-', digits with at most one '.', an
// optional final '/' and nothing else. No digits name level 0.
int32_t ParseLevelName(const char* text, bool allowTrailing, bool caseSensitive);
// "_global" for the global level, else "_level" and the number.
void AppendLevelName(StringBuffer& buffer, int32_t level);
// The same for UTF-16 text; units beyond ASCII match nothing of the prefix and end the
// number.
int32_t ParseLevelNameWide(const uint16_t* text, bool allowTrailing, bool caseSensitive);

// The absolute form of a variable path seen from the clip (null: level 0): the level
// ("_levelN" or "_global"), then the names, each after '/' but the last, after ':'.
// "_root", "_parent" and dots as separators do not count under the oldest rules.
void AbsoluteVariablePath(Timeline* clip, const char* path, const ScriptRules& rules, StringBuffer& out);

// The separator of a path-and-variable text, or null: the last ':' or '.'; under pre-5
// rules the last '.' when the text from it is ".scroll" or ".maxscroll", else the last ':'.
const char* FindVariableSeparator(const char* text, const ScriptRules& rules);
