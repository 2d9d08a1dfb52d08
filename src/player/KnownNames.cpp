/*
 * Fills a fixed table of interned names and finds clip events in it. FindClipEvent compares string
 * pointers, not text, so InternAll must have run first and the name must come from the same intern
 * table.
 */
#include "player/KnownNames.h"

#include "player/InternTable.h"

// Index i here is the KnownName of value i, so a text added or moved must be matched in the enum.
// Clip events start at index 33, so "onPress" at 43 is event 10.
const char* const KnownNames::kKnownNameTexts[kKnownNameCount] = {
    "$version", "prototype", "__proto__", "", "null", "undefined", "boolean", "string", "object", "movieclip",
    "function", "number", "false", "true", "callee", "caller", "this", "super", "Object", "constructor", "arguments",
    "__constructor__", "Function", "__resolve", "length", "scroll", "maxscroll", "_global", "_parent", "hitArea",
    "_root", "_listeners", "deleteStream",
    // The clip events, in the order of their event numbers.
    "onLoad", "onEnterFrame", "onUnload", "onMouseMove", "onMouseDown", "onMouseUp", "onKeyDown", "onKeyUp", "onData",
    "onInitialize", "onPress", "onRelease", "onReleaseOutside", "onRollOver", "onRollOut", "onDragOver", "onDragOut",
    "", "onConstruct", "onChanged", "onScroller", "onLoadStart", "onLoadComplete", "onLoadError", "onLoadProgress",
    "onLoadInit"};

void KnownNames::InternAll(InternTable& interns, int version) {
    for (int32_t i = 0; i < kKnownNameCount; i++) values[i] = interns.InternText(kKnownNameTexts[i], version);
}

int32_t KnownNames::FindClipEvent(const ScriptString* name) const {
    if (!name) return -1;
    for (int32_t i = 0; i < kClipEventNames; i++)
        if (InternTable::StringOf(values[kNameFirstClipEvent + i]) == name) return i;
    return -1;
}
