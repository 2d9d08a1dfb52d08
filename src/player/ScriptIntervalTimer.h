#pragma once
// The first engine's timer: a function, or the method of that name on an object, called
// with stored arguments. What it calls and the arguments are counted references held as
// a root of the collector, so a function made only for the timer lives as long as the
// timer; a clip is held by its target reference, so the timer stops once the clip has
// gone.

#include <cstdint>
#include <memory>

#include "foundation/GarbageCollector.h"
#include "player/IntervalTimer.h"
#include "player/ScriptValue.h"

class ActionObject;
class ScriptString;

class ScriptIntervalTimer final : public IntervalTimer {
public:
    // methodName null: the target is the function called. Null when memory runs out.
    static ScriptIntervalTimer* New(MoviePlayer& player, ActionObject* target, ScriptString* methodName,
                                    double interval, bool repeating, SecurityContext* context,
                                    const ScriptValue* args, int32_t argCount);
    ~ScriptIntervalTimer() override;

    void Fire() override;
    void CheckTarget() override;

private:
    // The target, the method name (or undefined), then the arguments.
    static constexpr int32_t kTargetSlot = 0;
    static constexpr int32_t kNameSlot = 1;
    static constexpr int32_t kFirstArgumentSlot = 2;

    ScriptIntervalTimer(MoviePlayer& player, double interval, bool repeating, SecurityContext* context,
                        std::unique_ptr<ScriptValue[]> values, int32_t argCount);
    // The live target object, else null.
    ActionObject* Target() const;

    std::unique_ptr<ScriptValue[]> values;
    int32_t argCount;
    RootRange valuesRoot;
};
