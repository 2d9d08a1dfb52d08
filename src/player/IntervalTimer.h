#pragma once
// A timer that a script engine starts: called every interval milliseconds (or once),
// polled by the player's tick. The first engine's timers are ScriptIntervalTimers; the
// second engine adds its own kinds on this record and IntervalTimerRegistry::Add.

#include <cstdint>

class IntervalTimerRegistry;
class MoviePlayer;
class SecurityContext;

class IntervalTimer {
public:
    // Starts now.
    IntervalTimer(MoviePlayer& player, double interval, bool repeating, SecurityContext* context);
    virtual ~IntervalTimer() = default;
    IntervalTimer(const IntervalTimer&) = delete;
    IntervalTimer& operator=(const IntervalTimer&) = delete;

    // Calls what the timer runs; start time becomes the time after the call, and a
    // one-shot timer marks itself removed.
    virtual void Fire() = 0;
    // Marks the timer removed when what it calls has gone.
    virtual void CheckTarget() {}
    // 0 until the registry took it.
    int32_t Id() const { return id; }

    double interval;  // milliseconds
    MoviePlayer& player;
    uint32_t startTime;  // the player clock, 31 bits
    bool removed = false;
    bool repeating;
    // The context of the code that made it, for the stop rule; null when none was recorded.
    SecurityContext* context;

private:
    friend class IntervalTimerRegistry;
    int32_t id = 0;
    // Counted in the registry's fast count.
    bool countedFast = false;
};
