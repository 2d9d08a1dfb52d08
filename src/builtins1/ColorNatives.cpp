/*
 * Lets scripts tint a clip. Each call finds the target clip afresh, copies its current colour
 * transform and either reports from the copy or edits it and stores it back, so whatever a setter
 * doesn't mention keeps its value. Multipliers are held in 256ths and shown to scripts as
 * percentages, while offsets pass through as whole numbers. When no clip is found, the call does
 * nothing.
 */
#include "builtins1/ColorNatives.h"

#include "foundation/ColorTransform.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptGlobals.h"
#include "player/ScriptRuntime.h"

namespace {

// Percent to 8.8 and back.
constexpr double kPercentToMultiplier = 2.56;
// Is exactly 1 / 2.56, so 256 reads back as 100. Other percentages may not survive the round trip:
// 33 is stored as 84 and reads back as 32.8125.
constexpr double kMultiplierToPercent = 0.390625;

// Pointers to members let one loop serve all four channels; the letter begins the names of both
// script properties, such as "ra" and "rb" for red.
struct Channel {
    char letter;
    int16_t ColorTransform::*multiplier;
    int16_t ColorTransform::*offset;
};
constexpr Channel kChannels[] = {
    {'r', &ColorTransform::redMultiplier, &ColorTransform::redOffset},
    {'g', &ColorTransform::greenMultiplier, &ColorTransform::greenOffset},
    {'b', &ColorTransform::blueMultiplier, &ColorTransform::blueOffset},
    {'a', &ColorTransform::alphaMultiplier, &ColorTransform::alphaOffset},
};

// The clip the "target" property of `this` names, relative to the calling clip.
PlacedObject* TargetObject(NativeCall& call) {
    ActionObject* self = call.thisValue.ResolveObject();
    ScriptValue target;
    if (!self || !call.player->script.GetMemberByText(self, "target", &target) || target.IsUndefined()) return nullptr;
    // A value that is a clip is used directly; anything else is turned into text and resolved as a
    // path.
    Timeline* clip = call.player->ClipOfValue(target);
    if (!clip) {
        char* path = call.player->script.ValueToCString(target);
        if (!path) return nullptr;
        clip = call.player->script.ResolveTargetClip(call.callingClip, path, call.callingClip);
        FreeText(path);
    }
    return clip ? clip->GetOwnObject() : nullptr;
}

// The flags are recomputed from the final numbers before the object takes the transform.
// Invalidation and the script-changed flag follow, so edits should go through here rather than
// call SetColorTransform alone.
void Store(PlacedObject* object, ColorTransform cx) {
    cx.UpdateFlags();
    object->SetColorTransform(cx);
    object->Invalidate(PlacedObject::kChanged);
    object->flags |= PlacedObject::kScriptChanged;
}

void SetTransform(NativeCall& call, PlacedObject* object, ColorTransform cx) {
    ActionObject* given = call.HasArg(0) ? call.argv[0].ResolveObject() : nullptr;
    if (!given) return;
    for (const Channel& c : kChannels) {
        const char percent[3] = {c.letter, 'a', 0}, offset[3] = {c.letter, 'b', 0};
        // Starts undefined for each channel, and a missing or undefined property leaves that half
        // of the transform alone. An object with only ra = 50 sets the red multiplier to 128 and
        // changes nothing else.
        ScriptValue v;
        if (call.player->script.GetMemberByText(given, percent, &v) && !v.IsUndefined())
            cx.*c.multiplier = int16_t(DoubleToInt32(TruncateToInteger(call.player->script.ToNumber(v) * kPercentToMultiplier)));
        if (call.player->script.GetMemberByText(given, offset, &v) && !v.IsUndefined())
            cx.*c.offset = int16_t(call.player->script.ToInt32(v));
    }
    Store(object, cx);
}

void GetTransform(NativeCall& call, const ColorTransform& cx) {
    ActionObject* made = call.player->globals.NewScriptObject(ActionObject::kMinCapacity);
    if (!made) return;
    call.player->globals.AttachNamedClassByCString(made, "Object", false);
    for (const Channel& c : kChannels) {
        const char percent[3] = {c.letter, 'a', 0}, offset[3] = {c.letter, 'b', 0};
        made->SetNumberProperty(percent, cx.*c.multiplier * kMultiplierToPercent, 0);
        made->SetNumberProperty(offset, cx.*c.offset, 0);
    }
    call.result.SetObject(made);
}

}  // namespace

void ColorDispatcher(NativeCall& call) {
    PlacedObject* object = TargetObject(call);
    if (!object) return;
    ColorTransform cx = object->Extra().colorTransform;
    switch (call.methodIndex) {
        case kColorSetRgb: {
            if (!call.HasArg(0)) return;
            uint32_t rgb = uint32_t(call.player->script.ToInt32(call.argv[0]));
            // Zero multipliers drop the clip's own colours, leaving the offsets as the flat
            // colour: 0xFF8000 gives 255, 128 and 0. Alpha is left as it was.
            cx.redMultiplier = cx.greenMultiplier = cx.blueMultiplier = 0;
            cx.redOffset = int16_t(rgb >> 16 & 0xFF);
            cx.greenOffset = int16_t(rgb >> 8 & 0xFF);
            cx.blueOffset = int16_t(rgb & 0xFF);
            Store(object, cx);
            break;
        }
        case kColorSetTransform: SetTransform(call, object, cx); break;
        case kColorGetRgb: {
            // Each offset as a signed 16-bit value, not masked.
            uint32_t rgb = uint32_t(int32_t(cx.redOffset)) << 16 | uint32_t(int32_t(cx.greenOffset)) << 8 |
                           uint32_t(int32_t(cx.blueOffset));
            // Only offsets count here, whatever the multipliers are. A blue offset of -1 sets all
            // the higher bits too, so the answer is -1.
            call.SetResultNumber(double(int32_t(rgb)));
            break;
        }
        case kColorGetTransform: GetTransform(call, cx); break;
        default: break;
    }
}
