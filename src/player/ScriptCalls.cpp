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
#include "player/ScriptRuntime.h"
#include "player/ScriptFunction.h"
#include "player/SuperValue.h"

// Turns a call request into exactly one value on the action stack: the arguments come off the top,
// argument 0 first, and the result or undefined replaces them. CallFunction settles the function,
// this and the super source, then hands over to CallNative or CallScriptFunction, with FailCall as
// the exit for refused calls. Its return value is no success sign, being false on every path, even
// after a call that ran. The helpers further down therefore note the stack depth before a call and
// look above it for the result.
bool ScriptRuntime::CallFunction(const ScriptValue& thisIn, Timeline* callingClip, const ScriptValue& name,
                                 int32_t count, bool constructor, ActionObject* function, ActionObject* owner,
                                 bool flag, bool inPlace) {
    (void)owner;
    // Registered classes and a clip's init properties come with clip construction.
    (void)flag;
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
        // The object is now the function being called, so it must not also serve as its this.
        thisValue.SetUndefined();
    } else if (thisValue.IsUndefined()) {
        GetVariable(callingClip, name.GetString(), &functionValue, &thisValue, nullptr);
        byName = true;
    } else if (ActionObject* thisObject = ToObject(thisValue)) {
        LookupMember(thisObject, name.GetString(), &functionValue, 0, nullptr,
                     player.CurrentScriptRules().CaseSensitive());
        byName = true;
        // For a super value the search begins one level past its own chain: 1 step reported by
        // SuperChainBase makes start 2, while a plain object keeps start at 0.
        if (SuperChainBase(thisObject, &start) != thisObject) start++;
    }

    // Reaching a limit already refuses the call: if maxNesting were 256, a frameCount of 255
    // passes and 256 does not.
    bool limit = player.scene.frameCount >= player.maxNesting || player.LimitedNesting() >= player.maxNesting ||
                 player.nativeNesting >= player.maxNesting;
    if (limit) player.SetAbortFlag();
    // A lookup that found nothing left functionValue undefined, so it fails here as a non-object.
    if (limit || player.IsAbortRequested() || !functionValue.IsObject()) {
        FailCall(count);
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
        // If no constructor is found, function stays the super value and the call goes on with the
        // caller's constructor flag.
        if (ActionObject* superConstructor = SuperConstructor(player, superBase, steps)) {
            function = superConstructor;
            constructor = true;
            superCall = true;
            thisValue.SetObject(superBase);
            super = {superBase, steps + 1};
        }
    }

    // A super call skips this because its object already exists, and a direct call keeps the this
    // its caller gave.
    if (constructor && !direct && !superCall && !ConstructThis(function, &thisValue, &super)) {
        FailCall(count);
        return false;
    }

    // Both clamps must come before CallNative, which sizes a vector by count: 5 arguments claimed
    // with 3 on the stack become 3, and a negative count becomes 0.
    if (count > int32_t(player.actionStack.Count())) count = int32_t(player.actionStack.Count());
    if (count < 0) count = 0;
    // Read only now, after the lookups that may run script; it is null if the clip went away
    // meanwhile.
    Timeline* clip = calling.Get();

    if (NativeDispatcher dispatcher = function->GetNativeHandler()) {
        CallNative(dispatcher, function, thisValue, clip, count, constructor);
        return false;
    }
    if (ScriptFunction* script = ScriptFunction::AsScriptFunction(function)) {
        // The interpreter runs the body at once and leaves the result on the stack.
        // A this that is a super value stands for its innermost object.
        uint32_t thisSteps = 0;
        ActionObject* base = thisValue.IsObject() ? SuperChainBase(thisValue.GetObject(), &thisSteps) : nullptr;
        if (thisSteps) thisValue.SetObject(base);
        // A super call or a newly constructed object has already set its source, which must not be
        // replaced. Otherwise the level is where the named method was found, or 1 when the
        // function was not read by name.
        if (!super.base && CallMakesSuper(player, script) && (base = thisValue.ResolveObject())) {
            uint32_t level = byName ? FoundLevel(base, start, name.GetString(), function,
                                                 player.CurrentScriptRules().CaseSensitive())
                                    : 1;
            super = {base, level};
        }
        CallScriptFunction(player, script, thisValue, clip, count, constructor && !direct, super, inPlace);
        return false;
    }
    // An object that is neither native nor a script function runs nothing, yet the stack is still
    // balanced; a constructor call yields its new object.
    for (int32_t i = 0; i < count && player.actionStack.Count(); ++i) player.actionStack.Drop();
    player.PushValue(constructor && !direct ? thisValue : ScriptValue());
    return false;
}

// Drops no more than the stack holds, then pushes undefined, so a refused call leaves one result
// like any other.
void ScriptRuntime::FailCall(int32_t count) {
    for (int32_t i = 0; i < count && player.actionStack.Count(); ++i) player.actionStack.Drop();
    player.PushValue(ScriptValue());
}

// Fails only when the object cannot be made. Without a "prototype" member on the function, the
// object keeps the prototype it was created with.
bool ScriptRuntime::ConstructThis(ActionObject* function, ScriptValue* thisValue, SuperSource* super) {
    ActionObject* made = ActionObject::NewScriptObject(player.objectHost, ActionObject::kMinCapacity);
    if (!made) return false;
    ScriptValue prototype;
    if (GetMemberByText(function, "prototype", &prototype)) made->SetProto(prototype, 0);
    ScriptValue functionRef;
    functionRef.SetObjectPointer(function);
    if (!player.CurrentScriptRules().CaseSensitive())
        made->SetPropertyByText("constructor", functionRef, kConstructorAttributes);
    made->SetPropertyByText("__constructor__", functionRef, kHiddenConstructorAttributes);
    thisValue->SetObjectPointer(made);
    *super = {made, 1};
    return true;
}

void ScriptRuntime::CallNative(NativeDispatcher dispatcher, ActionObject* function, const ScriptValue& thisValue,
                               Timeline* clip, int32_t count, bool constructor) {
    std::vector<ScriptValue> args(static_cast<size_t>(count));
    // The vector's storage is on the general heap, so the collector needs this range to see the
    // values while the native runs. The range holds a raw pointer, so args must not be resized
    // after this.
    RootRange argsRoot(&player.collector, args.data(), args.size() * sizeof(ScriptValue));
    for (int32_t i = 0; i < count; ++i) player.PopValue(&args[size_t(i)]);
    player.PushValue(NativeCall::Run(&player, dispatcher, int32_t(function->GetNativeData()), thisValue, clip,
                                     args.data(), count, constructor));
}

bool ScriptRuntime::CallNamedMethod(ActionObject* object, const char* name, int32_t argCount) {
    ScriptValue thisValue;
    thisValue.SetObject(object);
    ScriptValue nameValue;
    // CallFunction takes only a non-empty interned string as a name; with an empty one it would
    // call the object itself.
    nameValue.SetInternedStringObject(Intern(name));
    return CallFunction(thisValue, nullptr, nameValue, argCount, false, nullptr, nullptr, false);
}

int32_t ScriptRuntime::CallFunctionAndFlush(const ScriptValue& thisValue, Timeline* clip, const ScriptValue& name,
                                            int32_t argCount, bool constructor, ActionObject* function,
                                            ActionObject* owner, bool flag) {
    // A script body has already run inside CallFunction, so 0 here does not mean that the call
    // failed.
    if (!CallFunction(thisValue, clip, name, argCount, constructor, function, owner, flag)) return 0;
    player.RunActions(1);
    return 1;
}

bool ScriptRuntime::CallAndGetResult(ActionObject* function, const ScriptValue& thisValue, const ScriptValue* args,
                                     int32_t argCount, ScriptValue* out) {
    out->SetUndefined();
    if (!function) return false;
    // Taken before the arguments are pushed: at depth 4, two arguments make 6, the call leaves 5,
    // and popping the result restores 4.
    uint32_t depth = player.actionStack.Count();
    // The first argument is the first popped.
    for (int32_t i = argCount - 1; i >= 0; --i) player.PushValue(args[i]);
    CallFunctionAndFlush(thisValue, nullptr, ScriptValue(), argCount, false, function, nullptr, false);
    if (player.actionStack.Count() > depth) player.PopValue(out);
    while (player.actionStack.Count() > depth) player.actionStack.Drop();
    // True says only that there was a function to call; a refused call also ends here, with out
    // undefined.
    return true;
}

bool ScriptRuntime::CallAndGetMethodResult(ActionObject* object, const char* name, ScriptValue* out) {
    out->SetUndefined();
    uint32_t depth = player.actionStack.Count();
    if (CallNamedMethod(object, name, 0)) player.RunActions(1);
    if (player.actionStack.Count() > depth) player.PopValue(out);
    while (player.actionStack.Count() > depth) player.actionStack.Drop();
    // A method that returns undefined cannot be told from one that is missing.
    return !out->IsUndefined();
}

bool ScriptRuntime::BuildArgumentsObject(ScriptFrame* frame, ScriptValue* out) {
    out->SetUndefined();
    if (!frame) return false;
    ActionObject* array = player.globals.NewArray(0);
    if (!array) return false;
    ScriptValue callee;
    callee.SetObject(frame->Function());
    array->SetProperty(InternTable::StringOf(player.knownNames.Value(KnownNames::kNameCallee)), callee,
                       kArgumentsLinkAttributes);
    ScriptValue caller;
    // Null when this is the outermost frame or the frame below runs code without a function.
    ActionObject* callerFunction = frame->previous ? frame->previous->Function() : nullptr;
    if (callerFunction)
        caller.SetObject(callerFunction);
    else
        caller.SetNull();
    array->SetProperty(InternTable::StringOf(player.knownNames.Value(KnownNames::kNameCaller)), caller,
                       kArgumentsLinkAttributes);
    // Counts the arguments passed, not the parameters declared: a function with one parameter
    // called with three values gets three elements.
    for (int32_t i = 0; i < frame->argumentCount; ++i) array->PushElement(frame->arguments[i]);
    out->SetObject(array);
    return true;
}
