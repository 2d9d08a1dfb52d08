#pragma once
// A timer that raises a flag once; the main thread polls the flag (script intervals,
// script timeouts). Pausing keeps the time that remains, so a resume finishes the
// interrupted interval.

#include <atomic>
#include <cstdint>

#include "platform/TimerHost.h"

class OneShotTimer {
public:
    explicit OneShotTimer(TimerHost& host = ThreadTimerHost::Shared()) : host(host) {}
    ~OneShotTimer() { Stop(); }
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    void Start(uint32_t ms, std::atomic<int32_t>* flag);
    void Pause();
    // With no time left the flag is raised at once (the system has no zero-length timer).
    void Resume();
    void Stop();

    uint32_t Interval() const { return interval; }
    bool Running() const { return timerId != 0; }

private:
    static void Fire(void* user);
    double NowMs() const { return double(host.NowMs() & 0x7FFFFFFF); }

    TimerHost& host;
    uint32_t timerId = 0;
    std::atomic<int32_t>* flag = nullptr;
    uint32_t interval = 0;
    double pauseTime = 0;
    double startTime = 0;
};
