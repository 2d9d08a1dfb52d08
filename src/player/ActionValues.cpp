// The value helpers of the action handlers: pushes, and the conversions of primitive
// values by the running frame's version. Objects convert through their primitive value
// (String, Number and Boolean objects) and otherwise by their kind.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/ActionTable.h"
#include "player/MoviePlayer.h"
#include "player/PropertyEntry.h"
#include "player/ScriptFunction.h"
#include "player/TargetRef.h"

ScriptHeap ActionRunner::Heap(MoviePlayer& player) { return ScriptHeap{&player.collector, &player.outOfMemory}; }

// Interns under a fixed version 6, whatever version the running frame has; PushInterned, by
// contrast, uses the frame's.
ScriptString* ActionRunner::NameOf(MoviePlayer& player, const char* text) {
    return InternTable::StringOf(player.interns.InternText(text, 6));
}

void ActionRunner::PushNumber(MoviePlayer& player, double d) {
    ScriptValue v;
    NewNumberValue(&v, d, Heap(player));
    player.PushValue(v);
}

void ActionRunner::PushBoolean(MoviePlayer& player, bool b) {
    ScriptValue v;
    v.SetBoolean(b);
    player.PushValue(v);
}

void ActionRunner::PushText(MoviePlayer& player, const ActionRun& run, const std::string& text) {
    ScriptValue v;
    // c_str() carries no length, so text after an embedded zero byte does not reach the new
    // string.
    v.SetStringObject(ScriptStringRef::FromText(player.strings, text.c_str(), run.frame->scriptVersion).Get());
    player.PushValue(v);
}

void ActionRunner::PushInterned(MoviePlayer& player, const ActionRun& run, const char* text) {
    player.PushValue(ScriptValue::FromWord(player.interns.InternText(text, run.frame->scriptVersion)));
}

// ToPrimitive reports whether it wrote out; when it did not, the value itself is the answer.
ScriptValue ActionRunner::PrimitiveOf(MoviePlayer& player, const ScriptValue& v, int hint) {
    ScriptValue out;
    return player.script.ToPrimitive(v, &out, hint) ? out : v;
}

double ActionRunner::NumberOf(MoviePlayer& player, const ScriptValue& v) { return player.script.ToNumber(v); }

int32_t ActionRunner::Int32Of(MoviePlayer& player, const ScriptValue& v) { return player.script.ToInt32(v); }

bool ActionRunner::BooleanOf(MoviePlayer& player, const ScriptValue& v) { return player.script.ToBoolean(v); }

// ValueToCString hands over a text that must go back through FreeText, so it is copied into the
// std::string first; a null text gives an empty string.
std::string ActionRunner::TextOf(MoviePlayer& player, const ActionRun& run, const ScriptValue& v) {
    (void)run;
    char* text = player.script.ValueToCString(v);
    std::string result = text ? text : "";
    FreeText(text);
    return result;
}

int ActionRunner::EqualsResult(MoviePlayer& player, const ScriptValue& a, const ScriptValue& b) {
    return player.script.Equals(a, b) ? 1 : 0;
}

// Gives the comparison's own result, or -1 when it is undefined. A caller has to test for -1
// before using the result as a truth value, since -1 also counts as true in C++.
int ActionRunner::LessResult(MoviePlayer& player, const ScriptValue& a, const ScriptValue& b) {
    int r = player.script.LessThan(a, b);
    return r == kCompareUndefined ? -1 : r;
}

ActionObject* ActionRunner::NewPlainObject(MoviePlayer& player) {
    ActionObject* object = ActionObject::New(&player.collector, ActionObject::kMinCapacity);
    if (!object) player.outOfMemory.Raise();
    return object;
}

void ActionRunner::SetArrayElement(MoviePlayer& player, ActionObject* array, int32_t index, const ScriptValue& v) {
    // Digit names intern to the same string whatever the version, so the cache serves.
    array->SetProperty(player.script.InternInteger(index), v, 0);
}

// count and length are independent: with count 2 and length 5, elements 0 and 1 are stored and
// length reads 5. values must hold at least count entries. Null means the object could not be
// allocated.
ActionObject* ActionRunner::NewArrayOf(MoviePlayer& player, const ScriptValue* values, int32_t count, int32_t length) {
    ActionObject* array = NewPlainObject(player);
    if (!array) return nullptr;
    // The array is new and has no prototype, so no inherited setter can take the stores.
    for (int32_t i = 0; i < count; ++i)
        array->SetProperty(player.script.InternInteger(i), values[i], kStoreNoInheritedSetter);
    ScriptValue n;
    NewNumberValue(&n, length, Heap(player));
    array->SetProperty(InternTable::StringOf(player.knownNames.Value(KnownNames::kNameLength)), n,
                       uint32_t(kAttrDontEnum) | kStoreNoInheritedSetter);
    // The kind changes last, so the stores above are made on a plain object.
    array->SetKind(ActionObject::kKindArray);
    return array;
}

// holder is used without a test, so it must not be null.
void ActionRunner::StoreObject(MoviePlayer& player, ActionObject* holder, const char* name, ActionObject* object,
                               uint32_t attributes) {
    ScriptValue v;
    v.SetObjectPointer(object);
    holder->SetProperty(NameOf(player, name), v, attributes);
}

ScriptFrame* ActionRunner::NewCallFrame(MoviePlayer& player) {
    ScriptFrame* frame = nullptr;
    // The pool is tried only while the caches are enabled, and it gives null when it is full, so
    // both cases fall through to the heap. Either frame ends through the same operator delete,
    // which reads the word in front of the frame to tell them apart.
    if (void* room = player.actionCaches.enabled ? player.callFrames.Take() : nullptr)
        frame = new (room) ScriptFrame(&player, &player.collector, ScriptFrame::kPooled);
    else
        frame = new (std::nothrow) ScriptFrame(&player, &player.collector);
    if (!frame) {
        player.outOfMemory.Raise();
        return nullptr;
    }
    // Points into the frame itself, so a frame must not be copied or moved byte by byte.
    frame->actions = &frame->ownActions;
    return frame;
}
