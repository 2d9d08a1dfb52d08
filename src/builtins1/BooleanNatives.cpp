/*
 * Implements Boolean objects on top of the script's own truth conversion. Construction stores the
 * converted value in the object and stamps its kind, and the other methods read that word back
 * after checking the kind. On an object of another kind they leave the result untouched.
 */
#include "builtins1/BooleanNatives.h"

#include "builtins1/ConversionNatives.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

namespace {

constexpr uint8_t kKind = ActionObject::kKindBoolean;

// Makes `this` a Boolean; another class's instance keeps its own data.
void MakeInstance(NativeCall& call, bool value) {
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    if (!self || (self->GetKind() != ActionObject::kKindPlain && self->GetKind() != kKind)) return;
    if (!self->SetNativeData(value ? 1 : 0)) {
        call.player->outOfMemory.Raise();
        return;
    }
    // Set only after the value is stored, so a plain object whose store failed stays plain.
    self->SetKind(kKind);
}

}  // namespace

void BooleanDispatcher(NativeCall& call) {
    if (call.methodIndex == kBooleanConstruct) {
        bool value = call.HasArg(0) && call.player->script.ToBoolean(call.argv[0]);
        // As a constructor, no argument stores false; as a plain function, no argument leaves the
        // result untouched.
        if (call.constructorFlag)
            MakeInstance(call, value);
        else if (call.HasArg(0))
            call.result.SetBoolean(value);
        return;
    }
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    if (!self || self->GetKind() != kKind) return;
    bool value = self->GetNativeData() != 0;
    switch (call.methodIndex) {
        case kBooleanValueOf:
            call.result.SetBoolean(value);
            break;
        case kBooleanToString:
            call.SetResultText(value ? "true" : "false");
            break;
        default:
            break;
    }
}
