#include "builtins1/ListenerBroadcast.h"

#include <vector>

#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

namespace {

constexpr int kLastLiveListVersion = 6;

// The lowest index in [from, length) that an own entry of the list is named by, else
// length. A list whose length runs far past its elements is walked in steps of its
// entries, not of its length.
int32_t NextNamedIndex(ActionObject* list, int32_t from, int32_t length) {
    int32_t next = length;
    PropertyIterator it(list, false);
    while (PropertyEntry* e = it.NextEntry()) {
        const int32_t* n = e->Name()->CachedInteger();
        if (n && *n >= from && *n < next) next = *n;
    }
    return next;
}

// Calls visit(element) on each element present, in index order, while it answers true;
// the length is read again at every step, so a list that changes is walked as it is now.
template <class Visit>
void ForEachElement(ActionObject* list, Visit visit) {
    for (int32_t i = 0; i < list->GetLength();) {
        ScriptValue element;
        if (!list->GetElement(i, &element)) {
            i = NextNamedIndex(list, i + 1, list->GetLength());
            continue;
        }
        if (!visit(element)) return;
        ++i;
    }
}

// Calls the method on the element when it converts to an object; false once the scripts
// have been stopped.
bool CallListener(NativeCall& call, const ScriptValue& element, ScriptString* name) {
    MoviePlayer& player = *call.player;
    if (player.IsAbortRequested()) return false;
    ScriptValue listener;
    listener.SetObject(player.script.ToObject(element));
    if (listener.IsUndefined()) return true;
    uint32_t depth = player.actionStack.Count();
    // The first argument after the name is popped first.
    for (int32_t i = call.argc - 1; i >= 1; --i) player.PushValue(call.argv[i]);
    ScriptValue nameValue;
    nameValue.SetInternedStringObject(name);
    player.script.CallFunctionAndFlush(listener, call.callingClip, nameValue, call.argc - 1, false, nullptr, nullptr,
                                       false);
    while (player.actionStack.Count() > depth) player.actionStack.Drop();
    call.result.SetBoolean(1);
    return true;
}

void WalkLive(NativeCall& call, ActionObject* list, ScriptString* name) {
    ForEachElement(list, [&](const ScriptValue& element) { return CallListener(call, element, name); });
}

void WalkCopy(NativeCall& call, ActionObject* list, ScriptString* name) {
    // Only present elements are kept, so the copy is no longer than the list's entries.
    std::vector<ScriptValue> copy(list->EntryCount());
    size_t count = 0;
    ForEachElement(list, [&](const ScriptValue& element) {
        copy[count++] = element;
        return count < copy.size();
    });
    // Listeners the handlers drop from the list stay alive until the copy is walked.
    RootRange held(&call.player->collector, copy.data(), copy.size() * sizeof(ScriptValue));
    for (size_t i = 0; i < count; ++i)
        if (!CallListener(call, copy[i], name)) return;
}

}  // namespace

void BroadcastToListeners(NativeCall& call) {
    MoviePlayer& player = *call.player;
    ActionObject* self = player.script.ToObject(call.thisValue);
    if (!self || call.argc < 1) return;
    // Handlers may replace the list and drop the name's last holder: both are held here.
    struct {
        ScriptValue list, name;
    } held;
    RootRange root(&player.collector, &held, sizeof held);
    player.script.GetMemberByText(self, "_listeners", &held.list);
    ActionObject* list = player.script.ToObject(held.list);
    if (!list) return;
    held.list.SetObjectPointer(list);
    ScriptString* name = player.script.ToInternedName(call.argv[0]);
    if (!name) return;
    held.name.SetInternedStringObject(name);
    if (call.RunningVersion() <= kLastLiveListVersion)
        WalkLive(call, list, name);
    else
        WalkCopy(call, list, name);
}
