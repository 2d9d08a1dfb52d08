#pragma once
// The well-known names the player interns once and keeps for its life: the names the
// interpreter and the built-in objects look up, and the clip events in their order.

#include <cstdint>

#include "foundation/GarbageCollector.h"

class InternTable;
class ScriptString;

class KnownNames {
public:
    enum KnownName : int32_t {
        kNameVersion, kNamePrototype, kNameProto, kNameEmpty, kNameNull, kNameUndefined, kNameBoolean, kNameString,
        kNameObject, kNameMovieClip, kNameFunction, kNameNumber, kNameFalse, kNameTrue, kNameCallee, kNameCaller,
        kNameThis, kNameSuper, kNameObjectClass, kNameConstructor, kNameArguments, kNameConstructorLink,
        kNameFunctionClass, kNameResolve, kNameLength, kNameScroll, kNameMaxScroll, kNameGlobal, kNameParent,
        kNameHitArea, kNameRoot, kNameListeners, kNameDeleteStream,
        kNameFirstClipEvent,  // "onLoad", then the other clip events in their order
        kNameLastClipEvent = kNameFirstClipEvent + 25,
        kKnownNameCount
    };
    static constexpr int32_t kClipEventNames = kNameLastClipEvent - kNameFirstClipEvent + 1;
    static const char* const kKnownNameTexts[kKnownNameCount];

    explicit KnownNames(GarbageCollector* collector) : root(collector, values, sizeof values) {}
    // Interns every name by the rules of a movie of the version.
    void InternAll(InternTable& interns, int version);
    // An interned value (tag 5); the names stay interned for the player's life.
    uint32_t Value(KnownName name) const { return values[name]; }
    // The index (0-25) of the clip event the string names, or -1.
    int32_t FindClipEvent(const ScriptString* name) const;

private:
    uint32_t values[kKnownNameCount] = {};
    RootRange root;
};
