#pragma once
// Native 251, the String class: the constructor, the conversions and the text methods
// over the engine's immutable UTF-16 strings, with the rules that change by version.
// Also the small argument and result helpers that the Array natives share.

#include <cstdint>

#include "player/ScriptString.h"

class MoviePlayer;
struct NativeCall;

// Method indexes of native 251.
enum StringMethod : int32_t {
    kStringConstructor = 0,
    kStringToString = 1,
    kStringValueOf = 2,
    kStringToUpperCase = 3,
    kStringToLowerCase = 4,
    kStringCharAt = 5,
    kStringCharCodeAt = 6,
    kStringConcat = 7,
    kStringIndexOf = 8,
    kStringLastIndexOf = 9,
    kStringSlice = 10,
    kStringSubstring = 11,
    kStringSplit = 12,
    kStringSubstr = 13,
    kStringFromCharCode = 14,
};

void StringDispatcher(NativeCall& call);

// An argument that is there and not undefined (a null counts as given).
bool ArgGiven(const NativeCall& call, int32_t i);
int32_t ArgInt32(const NativeCall& call, int32_t i);
ScriptStringRef ArgString(const NativeCall& call, int32_t i);
// The string as the call's result (tagged interned when it is).
void SetResultString(NativeCall& call, ScriptStringRef string);

// The slice rule of both classes: a negative index counts from the end and is then at
// least 0; an index past the end is the end.
int32_t SliceIndex(int64_t index, int32_t length);
