#pragma once
// What the built-in classes give the player: the handler behind the global functions
// VLnative and VLconstructor, and the maker of a native function object by native id.
// The built-in classes register them once per process, before main, in every program
// that links them; a player without them builds its global object without natives.

#include <cstdint>

class MoviePlayer;
struct NativeCall;
struct ScriptValue;

// Method indexes of the native entry handler.
constexpr uint32_t kEntryNative = 0;       // VLnative
constexpr uint32_t kEntryConstructor = 1;  // VLconstructor

// The native id and method index of the Object and Function constructors.
constexpr uint32_t kNativeObject = 101;
constexpr int32_t kObjectConstructorIndex = 9;

struct NativeClasses {
    void (*entryHandler)(NativeCall& call);
    // A new function object for (native id, method index) in *out, linked to the global
    // "Function"; with withPrototype also a "prototype" object linked to "Object". An id
    // without a class leaves *out unchanged.
    void (*makeFunction)(MoviePlayer* player, uint32_t nativeId, int32_t methodIndex, bool withPrototype,
                         ScriptValue* out);

    // Answers true, so that a registration can initialise a variable.
    static bool Register(const NativeClasses* classes);
    // Null until the built-in classes registered.
    static const NativeClasses* Registered();
};
