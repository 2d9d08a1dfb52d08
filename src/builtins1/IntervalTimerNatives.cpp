// Native 250: setInterval (0), clearInterval (1) and setTimeout (2).
#include "builtins1/IntervalTimerNatives.h"

#include "player/ActionObject.h"
#include "player/IntervalTimer.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptIntervalTimer.h"

namespace {

// Timers record the code's context from this file version on; older movies may stop
// any timer.
constexpr int kFirstContextVersion = 8;

// Creates a timer and answers its id; each unusable argument returns early and leaves the result
// unset.
void Start(NativeCall& call, bool repeating) {
    if (call.argc < 2 || call.argv[1].IsUndefined()) return;
    ActionObject* target = call.argv[0].ResolveObject();
    if (!target) return;
    ScriptString* methodName = nullptr;
    // Index of the interval, which also fixes where the passed arguments begin. For (function, 50,
    // "a") it is 1 and "a" is passed from index 2; for (object, "name", 50, "a") it is 2 and "a"
    // is passed from index 3.
    int32_t intervalArg = 1;
    if (!target->IsFunction()) {
        if (call.argc < 3 || call.argv[2].IsUndefined()) return;
        methodName = call.player->script.ToInternedName(call.argv[1]);
        if (!methodName) return;
        intervalArg = 2;
    }
    MoviePlayer& player = *call.player;
    double interval = player.script.ToInt32(call.argv[intervalArg]);
    SecurityContext* context = player.RunningSecurityContext();
    // A null context makes Stop skip its access check for this timer.
    if (player.ContextFileVersion(context) < kFirstContextVersion) context = nullptr;
    const int32_t firstPassed = intervalArg + 1;
    ScriptIntervalTimer* timer = ScriptIntervalTimer::New(player, target, methodName, interval, repeating, context,
                                                          call.argv + firstPassed, call.argc - firstPassed);
    if (!timer) return;
    // An id of 0 means the timer was not added, and the result stays unset.
    if (int32_t id = player.intervalTimers.Add(timer)) call.SetResultNumber(id);
}

void Stop(NativeCall& call) {
    if (call.argc < 1 || call.argv[0].IsUndefined()) return;
    MoviePlayer& player = *call.player;
    int32_t id = player.script.ToInt32(call.argv[0]);
    IntervalTimer* timer = player.intervalTimers.Find(id);
    if (!timer) return;
    // A timer the running code may not access keeps running, and the script gets no sign of the
    // refusal.
    if (timer->context && !player.ContextCanAccess(player.RunningSecurityContext(), timer->context)) return;
    player.intervalTimers.Remove(id);
}

}  // namespace

void IntervalTimerDispatcher(NativeCall& call) {
    switch (call.methodIndex) {
        case 0: Start(call, true); break;
        case 1: Stop(call); break;
        case 2: Start(call, false); break;
        default: break;
    }
}
