/*
 * Answers the natives that script objects share, along with class registration and function calls.
 * ObjectDispatcher sends construction off first, because Construct must see a missing value
 * itself; the other methods work on `this` converted to an object and end without a result when
 * the conversion gives none. Call and apply differ only in how they gather arguments: both choose
 * the this object through ExplicitThis and end in Invoke, which makes the access check. Answers go
 * to call.result, except that a constructor call given a value replaces call.thisValue.
 */
#include "builtins1/ObjectNatives.h"

#include <vector>

#include "builtins1/ConversionNatives.h"
#include "builtins1/ListenerBroadcast.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/PropertyEntry.h"
#include "player/ScriptObjectHost.h"
#include "player/ValueStack.h"

namespace {

ScriptString* ArgName(const NativeCall& call, int32_t i) { return call.player->script.ToInternedName(call.argv[i]); }

// The own property of that name under the running case rule, or null.
PropertyEntry* OwnEntry(ActionObject* object, const NativeCall& call, int32_t i) {
    // A missing argument gives null here, so both property tests answer false for it.
    return call.HasArg(i) ? object->FindSlotCurrentCase(ArgName(call, i)) : nullptr;
}

// The walk starts one step above the object, and kMaxChain ends it even if the chain loops. For an
// object whose prototype is b and whose next is c, asking about c compares b, then c, and answers
// true.
bool IsPrototypeOf(ActionObject* prototype, ActionObject* object) {
    uint32_t walked = 0;
    for (ActionObject* p = object->GetPrototype(); p && walked < ActionObject::kMaxChain; p = p->GetPrototype(), ++walked)
        if (p == prototype) return true;
    return false;
}

// A function is registered as the class; null or undefined passes on a null class object under the
// symbol, and other values are refused before the name is interned. Both arguments are read
// unchecked, so the caller must test argc first.
bool RegisterClass(NativeCall& call) {
    const ScriptValue& constructor = call.argv[1];
    ActionObject* classObject = nullptr;
    if (constructor.IsObject() && constructor.GetObject()->IsFunction())
        classObject = constructor.GetObject();
    else if (!constructor.IsNullOrUndefined())
        return false;
    ScriptString* symbol = ArgName(call, 0);
    if (!symbol) return false;
    call.player->globals.RegisterClass(symbol, classObject);
    return true;
}

void Construct(NativeCall& call) {
    bool absent = !call.HasArg(0) || call.argv[0].IsNullOrUndefined();
    // A constructor call without a value keeps the object the interpreter made for it.
    if (call.constructorFlag && absent) return;
    // Object(5) leaves its wrapper in the result, while new Object(5) puts it in thisValue,
    // replacing the object made for the call.
    ActionObject* wrapped = WrapAsObject(call.player, call.HasArg(0) ? &call.argv[0] : nullptr);
    if (!wrapped) return;
    if (call.constructorFlag)
        call.thisValue.SetObject(wrapped);
    else
        call.result.SetObject(wrapped);
}

// The this object of call and apply: the first argument as an object, else the global
// object.
ActionObject* ExplicitThis(NativeCall& call) {
    ActionObject* object = call.ArgObject(0);
    return object ? object : call.player->globals.GetGlobalObject(true);
}

// Calls the function `this` with the this object and the arguments in source order,
// unless the running movie may not reach that object.
void Invoke(NativeCall& call, ActionObject* thisObject, const ScriptValue* args, int32_t count) {
    ScriptObjectHost* host = ScriptObjectHost::OfCollector(&call.player->collector);
    // A refused call leaves call.result as it was.
    if (!host || !thisObject || !ActionObject::CanAccess(host, thisObject, 0)) return;
    host->CallFunction(call.thisValue.GetObject(), thisObject, args, count, &call.result);
}

void CallWithArguments(NativeCall& call) {
    ActionObject* thisObject = ExplicitThis(call);
    // The first argument is the this object, so argc 3 passes two values from argv + 1, and argc 0
    // or 1 passes a null pointer with count 0.
    int32_t count = call.argc > 1 ? call.argc - 1 : 0;
    Invoke(call, thisObject, count ? call.argv + 1 : nullptr, count);
}

void ApplyWithArray(NativeCall& call) {
    ActionObject* thisObject = ExplicitThis(call);
    ActionObject* array = call.ArgObject(1);
    int32_t length = array ? array->GetLength() : 0;
    // This must come before the unsigned comparison below, where a length of -1 would read as
    // 4294967295 and raise out of memory.
    if (length < 0) length = 0;
    // No script holds more values than the action stack does: the call could not be made.
    if (uint32_t(length) > ValueStack::kMaxValues) {
        call.player->outOfMemory.Raise();
        return;
    }
    std::vector<ScriptValue> args(static_cast<size_t>(length));
    // The values sit in heap memory, so the range is registered with the collector while elements
    // are read and the function runs. It covers a fixed address and size: the vector must not grow
    // after this point.
    RootRange held(&call.player->collector, args.data(), args.size() * sizeof(ScriptValue));
    for (int32_t i = 0; i < length; ++i) array->GetElement(i, &args[size_t(i)]);
    Invoke(call, thisObject, args.data(), length);
}

void TextOfObject(NativeCall& call, ActionObject* self) {
    call.SetResultText(self->IsFunction() ? "[type Function]" : "[object Object]");
}

}  // namespace

ActionObject* WrapAsObject(MoviePlayer* player, const ScriptValue* value) {
    if (value && !value->IsNullOrUndefined()) return player->script.ToObject(*value);
    ActionObject* object = player->globals.NewScriptObject(0);
    if (object) player->globals.AttachNamedClassByCString(object, "Object", false);
    return object;
}

void ObjectDispatcher(NativeCall& call) {
    if (call.methodIndex == kObjectConstruct) {
        Construct(call);
        return;
    }
    ActionObject* self = call.player->script.ToObject(call.thisValue);
    if (!self) return;
    switch (call.methodIndex) {
        case kObjectWatch:
            call.result.SetBoolean(false);
            // The false set above stands for fewer than two arguments. The third is optional and
            // is replaced by a default ScriptValue.
            if (call.argc >= 2)
                call.result.SetBoolean(self->Watch(ArgName(call, 0), call.argv[1],
                                                   call.HasArg(2) ? call.argv[2] : ScriptValue()));
            break;
        case kObjectUnwatch:
            call.result.SetBoolean(call.HasArg(0) && self->Unwatch(ArgName(call, 0)));
            break;
        case kObjectAddProperty:
            call.result.SetBoolean(false);
            if (call.argc >= 3) call.result.SetBoolean(self->AddAccessor(ArgName(call, 0), call.argv[1], call.argv[2], 0));
            break;
        case kObjectValueOf:
            call.result.SetObject(self);
            break;
        case kObjectToString:
            TextOfObject(call, self);
            break;
        case kObjectHasOwnProperty: {
            PropertyEntry* entry = OwnEntry(self, call, 0);
            // An entry marked kAttrHiddenFrom6 counts as not owned here; the enumerability test
            // below looks only at kAttrDontEnum.
            call.result.SetBoolean(entry && !(entry->Attributes() & kAttrHiddenFrom6));
            break;
        }
        case kObjectIsPrototypeOf: {
            call.result.SetBoolean(false);
            ActionObject* object = call.ArgObject(0);
            call.result.SetBoolean(object && IsPrototypeOf(self, object));
            break;
        }
        case kObjectPropertyIsEnumerable: {
            PropertyEntry* entry = OwnEntry(self, call, 0);
            call.result.SetBoolean(entry && !(entry->Attributes() & kAttrDontEnum));
            break;
        }
        case kObjectRegisterClass:
            call.result.SetBoolean(call.argc >= 2 && RegisterClass(call));
            break;
        case kObjectCall:
        case kObjectApply:
            // The test on thisValue matters although self is already an object: Invoke calls
            // thisValue's own object, not self, so a primitive that was merely wrapped must stop
            // here.
            if (!call.thisValue.IsObject() || !self->IsFunction()) return;
            if (call.methodIndex == kObjectCall)
                CallWithArguments(call);
            else
                ApplyWithArray(call);
            break;
        case kObjectBroadcast:
            BroadcastToListeners(call);
            break;
        default:
            break;
    }
}
