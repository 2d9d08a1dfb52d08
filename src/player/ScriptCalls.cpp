// The player's call operation: finding the function, the recursion limit, constructor
// calls, natives run at once and script functions run by the interpreter, and the
// arguments object of a running function.
#include "player/ScriptCalls.h"

#include <vector>

#include "foundation/TextHelpers.h"
#include "movie/Timeline.h"
#include "movie/WeakTimeline.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptFunction.h"
#include "player/SuperValue.h"

bool MoviePlayer::CallFunction(const ScriptValue& thisIn, Timeline* callingClip, const ScriptValue& name,
                               int32_t count, bool constructor, ActionObject* function, ActionObject* owner, bool flag,
                               bool inPlace) {
    (void)owner;
    // Finding the function may run getters, which may remove the calling clip.
    WeakTimeline calling(callingClip);
    ScriptValue thisValue;
    thisValue.CopyConstruct(thisIn.Effective());
    ScriptValue functionValue;
    bool direct = function != nullptr;
    // Where a read by name started: the level of this (past a super value's chain).
    bool byName = false;
    uint32_t start = 0;
    if (direct) {
        functionValue.SetObjectPointer(function);
    } else if (!name.IsNonEmptyInternedString()) {
        // An object value called directly.
        functionValue.CopyConstruct(thisValue);
        thisValue.SetUndefined();
    } else if (thisValue.IsUndefined()) {
        GetVariable(callingClip, name.GetString(), &functionValue, &thisValue, nullptr);
        byName = true;
    } else if (ActionObject* thisObject = ToObject(thisValue)) {
        LookupMember(thisObject, name.GetString(), &functionValue, 0, nullptr,
                     CurrentScriptRules().CaseSensitive());
        byName = true;
        if (SuperChainBase(thisObject, &start) != thisObject) start++;
    }

    bool limit = scene.frameCount >= maxNesting || LimitedNesting() >= maxNesting || nativeNesting >= maxNesting;
    if (limit) SetAbortFlag();
    if (limit || IsAbortRequested() || !functionValue.IsObject()) {
        for (int32_t i = 0; i < count && actionStack.Count(); ++i) actionStack.Drop();
        PushValue(ScriptValue());
        return false;
    }
    function = functionValue.GetObject();

    // A super value calls the constructor of the class it stands for, on the same this;
    // that constructor's own super is one level further up.
    SuperSource super;
    bool superCall = false;
    uint32_t steps = 0;
    ActionObject* superBase = SuperChainBase(function, &steps);
    if (steps) {
        if (ActionObject* superConstructor = SuperConstructor(*this, superBase, steps)) {
            function = superConstructor;
            constructor = true;
            superCall = true;
            thisValue.SetObject(superBase);
            super = {superBase, steps + 1};
        }
    }

    if (constructor && !direct && !superCall) {
        ActionObject* made = ActionObject::NewScriptObject(objectHost, ActionObject::kMinCapacity);
        if (!made) {
            for (int32_t i = 0; i < count && actionStack.Count(); ++i) actionStack.Drop();
            PushValue(ScriptValue());
            return false;
        }
        ScriptValue prototype;
        if (GetMemberByText(function, "prototype", &prototype)) made->SetProto(prototype, 0);
        ScriptValue functionRef;
        functionRef.SetObjectPointer(function);
        if (!CurrentScriptRules().CaseSensitive())
            made->SetPropertyByText("constructor", functionRef, kConstructorAttributes);
        made->SetPropertyByText("__constructor__", functionRef, kHiddenConstructorAttributes);
        // Registered classes and a clip's init properties come with clip construction.
        (void)flag;
        thisValue.SetObjectPointer(made);
        super = {made, 1};
    }

    if (count > int32_t(actionStack.Count())) count = int32_t(actionStack.Count());
    if (count < 0) count = 0;
    Timeline* clip = calling.Get();

    if (NativeDispatcher dispatcher = function->GetNativeHandler()) {
        std::vector<ScriptValue> args(static_cast<size_t>(count));
        RootRange argsRoot(&collector, args.data(), args.size() * sizeof(ScriptValue));
        for (int32_t i = 0; i < count; ++i) PopValue(&args[size_t(i)]);
        NativeCall call;
        call.player = this;
        call.callingClip = clip;
        call.argc = count;
        call.argv = args.data();
        call.constructorFlag = constructor ? 1 : 0;
        uint32_t thisSteps = 0;
        ActionObject* thisObject = thisValue.IsObject() ? SuperChainBase(thisValue.GetObject(), &thisSteps) : nullptr;
        if (thisObject)
            call.thisValue.SetObject(thisObject);
        else
            call.thisValue.CopyConstruct(thisValue);
        call.methodIndex = int32_t(function->GetNativeData());
        nativeNesting++;
        dispatcher(call);
        nativeNesting--;
        PushValue(constructor ? call.thisValue : call.result);
        return false;
    }
    if (ScriptFunction* script = ScriptFunction::AsScriptFunction(function)) {
        // The interpreter runs the body at once and leaves the result on the stack.
        // A this that is a super value stands for its innermost object.
        uint32_t thisSteps = 0;
        ActionObject* base = thisValue.IsObject() ? SuperChainBase(thisValue.GetObject(), &thisSteps) : nullptr;
        if (thisSteps) thisValue.SetObject(base);
        if (!super.base && CallMakesSuper(*this, script) && (base = thisValue.ResolveObject())) {
            uint32_t level = byName ? FoundLevel(base, start, name.GetString(), function,
                                                 CurrentScriptRules().CaseSensitive())
                                    : 1;
            super = {base, level};
        }
        CallScriptFunction(*this, script, thisValue, clip, count, constructor && !direct, super, inPlace);
        return false;
    }
    for (int32_t i = 0; i < count && actionStack.Count(); ++i) actionStack.Drop();
    PushValue(constructor && !direct ? thisValue : ScriptValue());
    return false;
}

bool MoviePlayer::CallNamedMethod(ActionObject* object, const char* name, int32_t argCount) {
    ScriptValue thisValue;
    thisValue.SetObject(object);
    ScriptValue nameValue;
    nameValue.SetInternedStringObject(Intern(name));
    return CallFunction(thisValue, nullptr, nameValue, argCount, false, nullptr, nullptr, false);
}

int32_t MoviePlayer::CallFunctionAndFlush(const ScriptValue& thisValue, Timeline* clip, const ScriptValue& name,
                                          int32_t argCount, bool constructor, ActionObject* function,
                                          ActionObject* owner, bool flag) {
    if (!CallFunction(thisValue, clip, name, argCount, constructor, function, owner, flag)) return 0;
    RunActions(1);
    return 1;
}

bool MoviePlayer::CallAndGetResult(ActionObject* function, const ScriptValue& thisValue, const ScriptValue* args,
                                   int32_t argCount, ScriptValue* out) {
    out->SetUndefined();
    if (!function) return false;
    uint32_t depth = actionStack.Count();
    // The first argument is the first popped.
    for (int32_t i = argCount - 1; i >= 0; --i) PushValue(args[i]);
    CallFunctionAndFlush(thisValue, nullptr, ScriptValue(), argCount, false, function, nullptr, false);
    if (actionStack.Count() > depth) PopValue(out);
    while (actionStack.Count() > depth) actionStack.Drop();
    return true;
}

bool MoviePlayer::CallAndGetMethodResult(ActionObject* object, const char* name, ScriptValue* out) {
    out->SetUndefined();
    uint32_t depth = actionStack.Count();
    if (CallNamedMethod(object, name, 0)) RunActions(1);
    if (actionStack.Count() > depth) PopValue(out);
    while (actionStack.Count() > depth) actionStack.Drop();
    return !out->IsUndefined();
}

bool MoviePlayer::BuildArgumentsObject(ScriptFrame* frame, ScriptValue* out) {
    out->SetUndefined();
    if (!frame) return false;
    ActionObject* array = NewArray(0);
    if (!array) return false;
    ScriptValue callee;
    callee.SetObject(frame->Function());
    array->SetProperty(InternTable::StringOf(KnownNameValue(kNameCallee)), callee, kArgumentsLinkAttributes);
    ScriptValue caller;
    ActionObject* callerFunction = frame->previous ? frame->previous->Function() : nullptr;
    if (callerFunction)
        caller.SetObject(callerFunction);
    else
        caller.SetNull();
    array->SetProperty(InternTable::StringOf(KnownNameValue(kNameCaller)), caller, kArgumentsLinkAttributes);
    for (int32_t i = 0; i < frame->argumentCount; ++i) array->PushElement(frame->arguments[i]);
    out->SetObject(array);
    return true;
}
