#pragma once
// The display-object properties that clips and buttons share in script: tab index,
// filters, bitmap caching and blend mode. Each getter writes the call's result; each
// setter takes the call's first argument.

#include <cstdint>

class PlacedObject;
struct NativeCall;

// Undefined while none is set (-1).
void GetTabIndexValue(NativeCall& call, const PlacedObject& object);
// Null or undefined clear it; anything else is truncated.
void SetTabIndexValue(NativeCall& call, PlacedObject& object);

// A new array of the object's filters (empty while no filter list can be read).
void GetFiltersValue(NativeCall& call, const PlacedObject& object);
void SetFilters(NativeCall& call, PlacedObject& object);
// True while the object's cache is on or it has filters.
void GetCacheAsBitmapValue(NativeCall& call, const PlacedObject& object);
void SetCacheAsBitmap(NativeCall& call, PlacedObject& object);
// The mode's name.
void GetBlendModeValue(NativeCall& call, const PlacedObject& object);
// A mode number or name; null or undefined give "normal"; anything else changes nothing.
void SetBlendModeProperty(NativeCall& call, PlacedObject& object);

// The blend mode of argument i (there): a mode number or name, null or undefined
// "normal"; 0 for anything else.
int32_t BlendModeOfArgument(NativeCall& call, int32_t i);
// The blend mode a name gives, or 0.
int32_t BlendModeByName(const char* name);
// "normal" ... "hardlight" for modes 1 to 14, else null.
const char* BlendModeName(int32_t mode);

// The script-changed rule of the setters: the object gets the script-changed flag
// when it has no timeline or its movie is of version 9 or later.
void MarkChangedByScript(PlacedObject& object);
