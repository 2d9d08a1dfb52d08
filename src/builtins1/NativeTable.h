#pragma once
// The table of native ids: each id selects the dispatcher of one built-in class or
// facility, which receives a NativeCall and switches on the method index. The library
// movie turns (native id, method index) pairs into function objects through the two
// global functions VLnative and VLconstructor, and publishes them with the installer
// (id 1 sets property attributes, id 4 installs named natives).

#include <cstdint>

#include "player/ActionObject.h"
#include "player/NativeClasses.h"
#include "player/ScriptValue.h"

class MoviePlayer;
struct NativeCall;

struct NativeIdEntry {
    uint32_t id;
    NativeDispatcher dispatcher;
};

constexpr int kNativeIdCount = 68;
extern const NativeIdEntry NativeIdTable[kNativeIdCount];

// Native ids served here.
constexpr uint32_t kNativeAttributes = 1;
constexpr uint32_t kNativeInstaller = 4;

// Flags the installer takes from a digit in front of a name.
constexpr uint32_t kInstallHiddenBelow6 = 0x80;
constexpr uint32_t kInstallHiddenBelow7 = 0x400;
constexpr uint32_t kInstallHiddenBelow8 = 0x1000;

// A new function object for (native id, method index) in *out, linked to the global
// "Function"; with withPrototype it also gets a "prototype" object linked to "Object"
// whose "constructor" is the function. An id the table lacks leaves *out unchanged.
void MakeDispatcherFunction(MoviePlayer* player, uint32_t nativeId, int32_t methodIndex, bool withPrototype,
                            ScriptValue* out);

// VLnative (method 0) and VLconstructor (method 1): with exactly two arguments, the
// function object for (ToNumber truncated, ToNumber truncated); else undefined.
void NativeEntryHandler(NativeCall& call);
// Native 1: (object, names or null, flags to set, flags to clear).
void NativeAttributeDispatcher(NativeCall& call);
// Native 4: (target, native id, "a,6b,7c", first method index); method 1 makes accessors.
void NativeInstallerDispatcher(NativeCall& call);
// The dispatcher of a class that is not built yet: every call answers undefined.
void NativeUnbuiltDispatcher(NativeCall& call);
