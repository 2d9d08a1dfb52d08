#pragma once
// The record a native dispatcher receives, and the conventions every dispatcher follows
// for its arguments and results: a missing argument takes the dispatcher's default,
// numbers are truncated toward zero, a value that gives no text makes the operation do
// nothing, and no dispatcher raises an error (a failure leaves the result as it was).

#include <cstdint>

#include "player/ActionObject.h"
#include "player/ScriptValue.h"

class MoviePlayer;
class Timeline;

struct NativeCall {
    MoviePlayer* player = nullptr;
    Timeline* callingClip = nullptr;  // resolves relative target paths
    int32_t argc = 0;
    ScriptValue* argv = nullptr;  // argv[0] is the first argument in source order
    int32_t constructorFlag = 0;
    ScriptValue result;  // undefined on entry; holds no count, like the action stack
    ScriptValue thisValue;
    int32_t methodIndex = 0;

    bool HasArg(int32_t i) const { return i >= 0 && i < argc; }
    // The number truncated toward zero to 32 bits.
    int32_t ArgInt(int32_t i, int32_t absent) const;
    // The argument's text by the player's conversion (FreeText); null when it was not given
    // or memory ran out.
    char* NewArgText(int32_t i) const;
    // The argument converted to an object (clip references resolved, primitives wrapped);
    // null for undefined, null and a missing argument.
    ActionObject* ArgObject(int32_t i) const;

    // Results as on the action stack (no reference counted). Numbers: integral values
    // within 29 bits inline, others boxed.
    void SetResultNumber(double number);
    // A new string of the text, encoded by the running version's rule (legacy text below 6).
    void SetResultText(const char* text);
    // ScriptRules::RunningVersion of the running code.
    int32_t RunningVersion() const;

    // Every native call goes through here: builds the record (a this that is a super
    // value stands for its innermost object), raises the player's native nesting counter
    // around the dispatcher, and answers the call's value, counting no reference: a
    // constructor call answers `this`, whatever the dispatcher wrote, other calls the result.
    static ScriptValue Run(MoviePlayer* player, NativeDispatcher dispatcher, int32_t methodIndex,
                           const ScriptValue& thisValue, Timeline* callingClip, ScriptValue* args, int32_t argc,
                           bool construct);
};

// A new native function object for (dispatcher, method index), linked to the running
// context's "Function"; null when memory runs out.
ActionObject* NewNativeFunction(MoviePlayer* player, NativeDispatcher dispatcher, int32_t methodIndex);

// Calls a native function object (its extras hold the dispatcher and the method index)
// with arguments in source order. The player's native nesting counter is raised for the
// call. A constructor call answers `this` and drops what the dispatcher wrote. *out is
// assigned (it counts a reference).
void CallNativeFunction(MoviePlayer* player, ActionObject* function, const ScriptValue& thisValue,
                        Timeline* callingClip, ScriptValue* args, int32_t argc, bool construct, ScriptValue* out);
