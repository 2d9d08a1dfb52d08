#pragma once
// Native 250, the interval timers: 0 starts a repeating timer (function, interval,
// arguments... or object, method name, interval, arguments...) and answers its id, 2 the
// same for a one-shot timer, 1 stops a timer by id.

struct NativeCall;

constexpr unsigned kNativeIntervalTimers = 250;

void IntervalTimerDispatcher(NativeCall& call);
