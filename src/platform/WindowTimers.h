#pragma once
// Window timers (numbered per window, each posts its timer message, never more than one
// waiting) and the frame timer: a periodic multimedia timer whose callback only posts the
// tick, with window timer 1 at the same interval when that timer cannot be had, and
// window timer 3 for the caret.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/MessageQueue.h"
#include "platform/TimerHost.h"

class WindowTimers {
public:
    WindowTimers(MessageQueue& queue, TimerHost& host) : queue(queue), host(host) {}
    ~WindowTimers();
    WindowTimers(const WindowTimers&) = delete;
    WindowTimers& operator=(const WindowTimers&) = delete;

    // Starts or restarts window timer `id`; false when the host refuses. The first event
    // comes after firstDelayMs when that is not 0.
    bool Set(uint32_t id, uint32_t intervalMs, uint32_t firstDelayMs = 0);
    void Kill(uint32_t id);
    bool IsSet(uint32_t id) const;

private:
    struct Slot {
        WindowTimers* owner;
        uint32_t id;
        uint32_t hostId;
    };
    static void Fire(void* user);

    MessageQueue& queue;
    TimerHost& host;
    std::vector<std::unique_ptr<Slot>> slots;
};

class FrameTimer {
public:
    FrameTimer(MessageQueue& queue, TimerHost& multimediaHost, WindowTimers& windowTimers)
        : queue(queue), host(multimediaHost), windowTimers(windowTimers) {}
    ~FrameTimer() { Stop(); }
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

    // True when the last window timer started (the caret's, or timer 1 in the fallback)
    // was created.
    bool Start(uint32_t tickMs, uint32_t caretMs);
    void Stop();
    // A pause keeps the intervals and where the tick stood; the resume completes the
    // interrupted interval before the ticks go on.
    void Pause();
    void Resume();
    bool UsesMultimediaTimer() const { return multimediaId != 0; }

private:
    static void Tick(void* user);
    bool StartTimers(uint32_t firstDelayMs);

    MessageQueue& queue;
    TimerHost& host;
    WindowTimers& windowTimers;
    uint32_t multimediaId = 0;
    uint32_t tickInterval = 0;
    uint32_t caretInterval = 0;
    uint64_t phaseStart = 0;   // a time at which a tick was due
    uint32_t remainingAtPause = 0;
    bool running = false;
    bool paused = false;
};
