/*
 * Carries calls from script to native dispatchers and makes the function objects that lead to
 * them. A function object stores a dispatcher and a method index; CallNativeFunction reads them
 * back, and Run packs them with this and the arguments into a record on its own stack. The
 * dispatcher reads and answers through that record, so it must not keep its address after
 * returning. DefineNativeAccessor uses the same function objects as getter and setter pairs on a
 * prototype.
 */
#include "player/NativeCall.h"

#include <cstring>

#include "foundation/NumberText.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/ScriptObjectHost.h"
#include "player/SuperValue.h"

// The default covers only an argument that was not passed; an explicit undefined is converted like
// other values. 2.9 gives 2 and -2.9 gives -2.
int32_t NativeCall::ArgInt(int32_t i, int32_t absent) const {
    return HasArg(i) ? DoubleToInt32(TruncateToInteger(player->script.ToNumber(argv[i]))) : absent;
}

char* NativeCall::NewArgText(int32_t i) const { return HasArg(i) ? player->script.ValueToCString(argv[i]) : nullptr; }

ActionObject* NativeCall::ArgObject(int32_t i) const { return HasArg(i) ? player->script.ToObject(argv[i]) : nullptr; }

void NativeCall::SetResultText(const char* text) { result.SetString(player->strings, text, RunningVersion()); }

int32_t NativeCall::RunningVersion() const { return player->CurrentScriptRules().RunningVersion(); }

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
    // Without an object at the base of the chain, this is copied as it was given.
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
    // A null or non-native function leaves *out as it was.
    if (!dispatcher) return;
    // *out is written only after the dispatcher has returned, so it may be the same value as an
    // argument.
    ScriptValueSlot::Assign(out, NativeCall::Run(player, dispatcher, int32_t(function->GetNativeData()), thisValue,
                                                 callingClip, args, argc, construct));
}

ActionObject* NewNativeFunction(MoviePlayer* player, NativeDispatcher dispatcher, int32_t methodIndex) {
    ActionObject* function = player->globals.NewScriptObject(0);
    if (!function) return nullptr;
    // The handler and index live in storage that can fail to allocate; the half-made function is
    // then left to the collector.
    if (!function->SetNativeHandler(dispatcher) || !function->SetNativeData(uint32_t(methodIndex))) {
        player->outOfMemory.Raise();
        return nullptr;
    }
    // The link follows the context running now, so a caller making functions for another context
    // must enter that one first.
    player->globals.AttachNamedClassByCString(function, "Function", true);
    return function;
}

namespace {

// The running security context is the given one until the scope ends.
class ContextScope {
public:
    ContextScope(ScriptObjectHost* host, SecurityContext* context) : host(host) {
        if (host) host->EnterContext(context);
    }
    ~ContextScope() {
        if (host) host->LeaveContext();
    }
    // A copy would leave the same scope twice.
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    ScriptObjectHost* host;
};

}  // namespace

// The names lie one after another, each ended by NUL, with an empty name closing the list. Method
// indexes go in pairs: with firstIndex 4 the first name gets getter 4 and setter 5, the second 6
// and 7. False also means that the prototype already had its accessors.
bool ActionObject::DefineNativeAccessor(MoviePlayer& player, ActionObject* object, const char* names,
                                        NativeDispatcher dispatcher, int32_t firstIndex) {
    ActionObject* prototype = object ? object->GetPrototype() : nullptr;
    if (!prototype || !names || (prototype->flags & kFlagNativeAccessorsDone)) return false;
    // The functions are the prototype's, whoever made the first instance.
    ContextScope scope(ScriptObjectHost::OfCollector(&player.collector), prototype->GetSecurityContext());
    int32_t index = firstIndex;
    for (const char* name = names; *name; name += std::strlen(name) + 1, index += 2) {
        ActionObject* getter = NewNativeFunction(&player, dispatcher, index);
        ScriptValue getterValue;
        getterValue.SetObjectPointer(getter);
        // The getter is held by nothing yet while the setter is made.
        RootRange held(&player.collector, &getterValue, sizeof getterValue);
        ActionObject* setter = getter ? NewNativeFunction(&player, dispatcher, index + 1) : nullptr;
        // A missing getter leaves the setter null too, so one test covers both.
        if (!setter) return false;
        ScriptValue setterValue;
        setterValue.SetObjectPointer(setter);
        ScriptString* interned = InternTable::StringOf(player.interns.InternText(name, player.GetScriptVersion()));
        if (!prototype->AddAccessor(interned, getterValue, setterValue, 0)) return false;
    }
    // Set only after the last name, so a run that failed midway can be repeated from the first
    // one.
    prototype->flags |= kFlagNativeAccessorsDone;
    return true;
}
