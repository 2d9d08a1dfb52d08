/*
 * A timer keeps its target, an optional method name and the call's arguments in one array
 * registered as a collector root. New fills the array and hands it over; Fire then reads it
 * without changing it, so a repeating timer makes the same call each time. When Target finds
 * nothing live to call, Fire and CheckTarget set the removed flag rather than deleting the timer.
 */
#include "player/ScriptIntervalTimer.h"

#include <new>

#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/ValueStack.h"
#include "system/Clock.h"

ScriptIntervalTimer* ScriptIntervalTimer::New(MoviePlayer& player, ActionObject* target, ScriptString* methodName,
                                              double interval, bool repeating, SecurityContext* context,
                                              const ScriptValue* args, int32_t argCount) {
    // The arguments came off the action stack, which holds no more than its cap.
    if (!target || argCount < 0 || uint32_t(argCount) > ValueStack::kMaxValues) return nullptr;
    // Three arguments make five slots: target in 0, name in 1, arguments in 2 to 4.
    std::unique_ptr<ScriptValue[]> values(new (std::nothrow) ScriptValue[size_t(argCount) + kFirstArgumentSlot]);
    if (!values) {
        player.outOfMemory.Raise();
        return nullptr;
    }
    // A clip's object is stored as its target reference.
    ScriptValue targetValue;
    targetValue.SetObject(target);
    if (targetValue.IsUndefined()) return nullptr;
    values[kTargetSlot].Assign(targetValue);
    if (methodName) {
        ScriptValue name;
        name.SetInternedStringObject(methodName);
        values[kNameSlot].Assign(name);
    }
    for (int32_t i = 0; i < argCount; ++i) values[kFirstArgumentSlot + i].Assign(args[i]);
    auto* timer = new (std::nothrow)
        ScriptIntervalTimer(player, interval, repeating, context, std::move(values), argCount);
    if (!timer) player.outOfMemory.Raise();
    return timer;
}

// Members are initialised in declaration order, so valuesRoot must stay declared after values,
// whose address it takes.
ScriptIntervalTimer::ScriptIntervalTimer(MoviePlayer& owner, double ms, bool repeats, SecurityContext* made,
                                         std::unique_ptr<ScriptValue[]> held, int32_t count)
    : IntervalTimer(owner, ms, repeats, made), values(std::move(held)), argCount(count),
      valuesRoot(&owner.collector, values.get(), sizeof(ScriptValue) * size_t(count + kFirstArgumentSlot)) {}

ScriptIntervalTimer::~ScriptIntervalTimer() {
    // The root is cleared first, so the collector no longer sees the slots while their references
    // are dropped.
    valuesRoot.Clear();
    for (int32_t i = 0; i < argCount + kFirstArgumentSlot; ++i) values[i].Release();
}

ActionObject* ScriptIntervalTimer::Target() const {
    ActionObject* object = values[kTargetSlot].ResolveObject();
    // A clip's object outlives its clip while anything holds it; the clip is what counts.
    if (object && object->IsClipObject() && !object->GetTimeline()) return nullptr;
    return object;
}

void ScriptIntervalTimer::CheckTarget() {
    if (!Target()) removed = true;
}

void ScriptIntervalTimer::Fire() {
    ActionObject* target = Target();
    if (!target) {
        removed = true;
        return;
    }
    // Taken before the arguments are pushed, so truncating to it later drops anything the call
    // leaves above.
    uint32_t depth = player.actionStack.Count();
    // The first argument is popped first.
    for (int32_t i = argCount - 1; i >= 0; --i) player.PushValue(values[kFirstArgumentSlot + i]);
    const ScriptValue& name = values[kNameSlot];
    // Without a name the target itself is passed as the function, with an undefined this; with
    // one, the target becomes this and the name selects the method.
    if (name.IsUndefined()) {
        player.script.CallFunctionAndFlush(ScriptValue(), nullptr, ScriptValue(), argCount, false, target, nullptr,
                                           false);
    } else {
        ScriptValue thisValue;
        thisValue.CopyConstruct(values[kTargetSlot]);
        player.script.CallFunctionAndFlush(thisValue, nullptr, name, argCount, false, nullptr, nullptr, false);
    }
    player.TruncateStack(depth);
    if (player.view.updateAfterEventPending) {
        // Cleared before the update, so a request raised while the screen updates stays pending.
        player.view.updateAfterEventPending = false;
        player.view.UpdateScreen();
    }
    // The next call is due one interval after this one finished.
    startTime = PlayerClock::Current().Milliseconds();
    if (!repeating) removed = true;
}
