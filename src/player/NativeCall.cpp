#include "player/NativeCall.h"

#include "foundation/NumberText.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"

int32_t NativeCall::ArgInt(int32_t i, int32_t absent) const {
    return HasArg(i) ? DoubleToInt32(TruncateToInteger(player->script.ToNumber(argv[i]))) : absent;
}

char* NativeCall::NewArgText(int32_t i) const { return HasArg(i) ? player->script.ValueToCString(argv[i]) : nullptr; }

ActionObject* NativeCall::ArgObject(int32_t i) const { return HasArg(i) ? player->script.ToObject(argv[i]) : nullptr; }

void NativeCall::SetResultNumber(double number) {
    NewNumberValue(&result, number, ScriptHeap{&player->collector, &player->outOfMemory});
}

void CallNativeFunction(MoviePlayer* player, ActionObject* function, const ScriptValue& thisValue,
                        Timeline* callingClip, ScriptValue* args, int32_t argc, bool construct, ScriptValue* out) {
    NativeDispatcher dispatcher = function ? function->GetNativeHandler() : nullptr;
    if (!dispatcher) return;
    NativeCall call;
    call.player = player;
    call.callingClip = callingClip;
    call.argc = argc;
    call.argv = args;
    call.constructorFlag = construct ? 1 : 0;
    call.thisValue = thisValue;
    call.methodIndex = int32_t(function->GetNativeData());
    player->nativeNesting++;
    dispatcher(call);
    player->nativeNesting--;
    // A constructor call answers the new object, whatever the dispatcher wrote.
    ScriptValueSlot::Assign(out, construct ? thisValue : call.result);
}
