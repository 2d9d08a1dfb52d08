/*
 * Reads and writes four display properties on a placed object for script. Getters take the value
 * from the object's extra data and leave the call's result alone when there is nothing to report.
 * Setters return at once without an argument; those for filters, caching and blend mode change the
 * object first, then invalidate it where its look changes, and last apply the shared
 * script-changed rule.
 */
#include "builtins1/DisplayPropertyNatives.h"
#include "builtins1/FilterArrays.h"

#include <cstring>

#include "foundation/TextHelpers.h"
#include "movie/PlacedObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

namespace {

constexpr int32_t kNoTabIndex = -1;
constexpr int32_t kBlendNormal = 1;
// By mode number from 1.
constexpr const char* kBlendModeNames[] = {"normal", "layer",      "multiply", "screen", "lighten",
                                           "darken", "difference", "add",      "subtract", "invert",
                                           "alpha",  "erase",      "overlay",  "hardlight"};
constexpr int32_t kBlendModeCount = int32_t(sizeof(kBlendModeNames) / sizeof(kBlendModeNames[0]));
constexpr int32_t kScriptChangedFromVersion = 9;

}  // namespace

// The comparison is case-sensitive and the result is the table index plus one, so "layer" at index
// 1 gives 2. A null name skips the loop and gives 0.
int32_t BlendModeByName(const char* name) {
    for (int32_t i = 0; name && i < kBlendModeCount; ++i)
        if (std::strcmp(name, kBlendModeNames[i]) == 0) return i + 1;
    return 0;
}

const char* BlendModeName(int32_t mode) { return mode >= 1 && mode <= kBlendModeCount ? kBlendModeNames[mode - 1] : nullptr; }

void MarkChangedByScript(PlacedObject& object) {
    if (!object.timeline || object.GetFileVersion() >= kScriptChangedFromVersion) object.flags |= PlacedObject::kScriptChanged;
}

void GetTabIndexValue(NativeCall& call, const PlacedObject& object) {
    int32_t index = object.Extra().tabIndex;
    if (index != kNoTabIndex) call.SetResultNumber(index);
}

void SetTabIndexValue(NativeCall& call, PlacedObject& object) {
    if (call.argc < 1) return;
    bool clear = call.argv[0].IsNullOrUndefined();
    object.SetTabIndex(clear ? kNoTabIndex : call.ArgInt(0, kNoTabIndex));
}

void GetFiltersValue(NativeCall& call, const PlacedObject& object) { GetFiltersArray(call, object); }

void SetFilters(NativeCall& call, PlacedObject& object) {
    if (call.argc < 1) return;
    SetFiltersFromArray(call, object);
    object.Invalidate(PlacedObject::kChanged);
    MarkChangedByScript(object);
}

void GetCacheAsBitmapValue(NativeCall& call, const PlacedObject& object) {
    const PlacedObjectExtra& e = object.Extra();
    // Filters count only while the object has a cache record, even if script never switched
    // caching on.
    call.result.SetBoolean(e.hasCache && (e.cacheEnabled || e.filtersLength > 0));
}

void SetCacheAsBitmap(NativeCall& call, PlacedObject& object) {
    if (call.argc < 1) return;
    bool on = call.player->script.ToBoolean(call.argv[0]);
    bool was = object.Extra().hasCache && object.Extra().cacheEnabled;
    // The present filters are passed back in, so that only the caching switch changes.
    object.SetCache(on, object.Extra().filters, object.Extra().filtersLength, false);
    // Setting the same state again costs no redraw, yet the object is still marked below.
    if (on != was) object.Invalidate(PlacedObject::kChanged);
    MarkChangedByScript(object);
}

void GetBlendModeValue(NativeCall& call, const PlacedObject& object) {
    if (const char* name = BlendModeName(object.Extra().blendMode)) call.SetResultText(name);
}

// Reads argv[i] without a count check, so the caller must make sure the argument exists.
int32_t BlendModeOfArgument(NativeCall& call, int32_t i) {
    const ScriptValue& v = call.argv[i];
    int32_t mode = 0;
    if (v.IsNullOrUndefined()) {
        mode = kBlendNormal;
    } else if (v.IsNumber()) {
        int32_t n = call.ArgInt(i, 0);
        // A number outside the table, such as 15, has no name and becomes 0.
        mode = BlendModeName(n) ? n : 0;
    } else if (char* name = call.NewArgText(i)) {
        mode = BlendModeByName(name);
        FreeText(name);
    }
    return mode;
}

void SetBlendModeProperty(NativeCall& call, PlacedObject& object) {
    if (call.argc < 1) return;
    const int32_t mode = BlendModeOfArgument(call, 0);
    // An unknown mode leaves the object without even the script-changed mark.
    if (mode == 0) return;
    if (mode != object.Extra().blendMode) {
        object.SetBlendMode(uint8_t(mode));
        object.Invalidate(PlacedObject::kChanged);
        if (object.Extra().hasCache && object.Extra().cacheEnabled) object.flags |= PlacedObject::kBlendChangedWhileCached;
    }
    MarkChangedByScript(object);
}
