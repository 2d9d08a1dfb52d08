#include "player/NativeCall.h"

#include "foundation/NumberText.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/SuperValue.h"

int32_t NativeCall::ArgInt(int32_t i, int32_t absent) const {
    return HasArg(i) ? DoubleToInt32(TruncateToInteger(player->script.ToNumber(argv[i]))) : absent;
}

char* NativeCall::NewArgText(int32_t i) const { return HasArg(i) ? player->script.ValueToCString(argv[i]) : nullptr; }

ActionObject* NativeCall::ArgObject(int32_t i) const { return HasArg(i) ? player->script.ToObject(argv[i]) : nullptr; }

void NativeCall::SetResultNumber(double number) {
    NewNumberValue(&result, number, ScriptHeap{&player->collector, &player->outOfMemory});
}

ScriptValue NativeCall::Run(MoviePlayer* player, NativeDispatcher dispatcher, int32_t methodIndex,
                             const ScriptValue& thisValue, Timeline* callingClip, ScriptValue* args, int32_t argc,
                             bool construct) {
    NativeCall call;
    call.player = player;
    call.callingClip = callingClip;
    call.argc = argc;
    call.argv = args;
    call.constructorFlag = construct ? 1 : 0;
    uint32_t thisSteps = 0;
    ActionObject* thisObject = thisValue.IsObject() ? SuperChainBase(thisValue.GetObject(), &thisSteps) : nullptr;
    if (thisObject)
        call.thisValue.SetObject(thisObject);
    else
        call.thisValue.CopyConstruct(thisValue);
    call.methodIndex = methodIndex;
    player->nativeNesting++;
    dispatcher(call);
    player->nativeNesting--;
    return construct ? call.thisValue : call.result;
}

void CallNativeFunction(MoviePlayer* player, ActionObject* function, const ScriptValue& thisValue,
                        Timeline* callingClip, ScriptValue* args, int32_t argc, bool construct, ScriptValue* out) {
    NativeDispatcher dispatcher = function ? function->GetNativeHandler() : nullptr;
    if (!dispatcher) return;
    ScriptValueSlot::Assign(out, NativeCall::Run(player, dispatcher, int32_t(function->GetNativeData()), thisValue,
                                                 callingClip, args, argc, construct));
}
