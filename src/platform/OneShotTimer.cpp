/*
 * Arms a host timer whose callback stores 1 in the caller's flag, which must therefore outlive the
 * timer.
 */
#include "platform/OneShotTimer.h"

void OneShotTimer::Fire(void* user) { static_cast<std::atomic<int32_t>*>(user)->store(1); }

void OneShotTimer::Start(uint32_t ms, std::atomic<int32_t>* target) {
    Stop();
    flag = target;
    interval = ms;
    startTime = NowMs();
    pauseTime = 0;
    if (!flag) return;
    timerId = host.Start(interval, false, Fire, flag);
}

void OneShotTimer::Pause() {
    pauseTime = NowMs();
    Stop();
}

void OneShotTimer::Resume() {
    // An interval of 500 started at 1000 and paused at 1200 leaves 300, which becomes the new
    // interval for a later pause.
    double remaining = double(interval) - (pauseTime - startTime);
    interval = remaining > 0 ? uint32_t(remaining) : 0;
    startTime = NowMs();
    pauseTime = 0;
    if (!flag) return;
    if (interval == 0) {
        flag->store(1);
        return;
    }
    timerId = host.Start(interval, false, Fire, flag);
}

void OneShotTimer::Stop() {
    if (timerId) host.Kill(timerId);
    timerId = 0;
}
