#pragma once
// The tag codes of a movie's tag streams, their names and which handlers take them, from
// one list (TagCodes.def) that the timeline, the tools and the movie writer share.

#include <cstddef>
#include <cstdint>

enum TagCode : int {
#define QVX_TAG(code, name, text, kind) kTagCode##name = code,
#define QVX_UNNAMED_TAG(code, kind)
#include "movie/TagCodes.def"
#undef QVX_TAG
#undef QVX_UNNAMED_TAG
};

// Which of the timeline's handlers takes a tag.
enum class TagHandlerKind : uint8_t {
    kNone,        // skipped by its length
    kDefinition,  // a definition handler
    kControl,     // a control handler
    kCode,        // second-engine code: its position is kept for the hand-over
    kIgnored,     // taken by the definition table to do nothing (or read elsewhere)
};

// Codes from this one on have no handler.
constexpr int kTagCodeLimit = 90;

struct TagName {
    int code;
    const char* name;
};

// Every code the movie model names, in ascending order of code.
extern const TagName kTagNames[];
extern const size_t kTagNameCount;

// The name of a tag code; null for a code without one.
const char* TagNameOf(int code);

constexpr TagHandlerKind TagHandlerKindOf(int code) {
    switch (code) {
#define QVX_TAG(code, name, text, kind) \
    case code:                          \
        return TagHandlerKind::k##kind;
#define QVX_UNNAMED_TAG(code, kind) QVX_TAG(code, Unnamed, "", kind)
#include "movie/TagCodes.def"
#undef QVX_TAG
#undef QVX_UNNAMED_TAG
    default:
        return TagHandlerKind::kNone;
    }
}
