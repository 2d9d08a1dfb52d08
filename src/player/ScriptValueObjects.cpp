// The value operations that need script objects and their weak handles.
#include "foundation/FileVersion.h"
#include "player/ActionObject.h"
#include "player/ScriptObjectHost.h"
#include "player/ScriptString.h"
#include "player/ScriptValue.h"
#include "player/TargetRef.h"

// Access is asked before the clip test, so a refused clip gives undefined and not a handle. An
// object without a host is not asked about.
void ScriptValue::SetObject(ActionObject* object) {
    if (!object) {
        SetUndefined();
        return;
    }
    ScriptObjectHost* host = ScriptObjectHost::OfObject(object);
    if (host && !ActionObject::CanAccess(host, object, 0)) {
        SetUndefined();
        return;
    }
    if (object->GetTimeline()) {
        // The handle outlives the clip; without memory for it the value is undefined.
        SetClipRef(object->GetTargetRef());
        return;
    }
    SetObjectPointer(object);
}

// The new value is complete before Assign releases the old one, so an object that only this slot
// held can be assigned to it again.
void ScriptValue::AssignObject(ActionObject* object) {
    ScriptValue fresh;
    fresh.SetObject(object);
    Assign(fresh);
}

void ScriptValue::SetClip(ScriptObjectHost& host, Timeline* clip) {
    ActionObject* object = clip ? host.ClipObjectOf(clip) : nullptr;
    SetClipRef(object ? object->GetTargetRef() : nullptr);
}

void ScriptValue::SetString(ScriptStringHost& host, const char* text, int fileVersion) {
    // Where a null text is let through, it becomes the empty string below.
    if (!text && !HasUnicodeText(fileVersion)) return;
    SetStringObject(ScriptStringRef::FromText(host, text ? text : "", fileVersion).Get());
}

bool ScriptValue::IsNonEmptyInternedString() const { return IsInternedString() && GetString()->Length() != 0; }

ActionObject* ScriptValue::ResolveObject() const {
    // GetType and the getters below both read through a cell, so a cell resolves as its real
    // value. A clip reference resolves anew at each call and can give null once its clip is gone.
    switch (GetType()) {
        case kTypeClip:
            return GetClipRef() ? GetClipRef()->Resolve(false) : nullptr;
        case kTypeObject:
            return GetObject();
        default:
            return nullptr;
    }
}

Timeline* ScriptValue::GetDisplayObject() const {
    ActionObject* object = ResolveObject();
    return object ? object->GetTimeline() : nullptr;
}
