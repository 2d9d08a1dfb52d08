#pragma once
// Timers that fire on a thread of their own: the multimedia timers of the frame tick,
// the mixer and the script intervals, and the window timers (which only post). A
// callback runs on the timer thread and must only post a message or set a flag.
// The real host is one thread; the virtual host fires due timers when a test moves
// its clock.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class TimerHost {
public:
    using Callback = void (*)(void* user);

    virtual ~TimerHost() = default;
    // The host's millisecond clock (arbitrary origin).
    virtual uint64_t NowMs() = 0;
    // Starts a timer; 0 when it cannot (an interval of 0 is refused, as the system does).
    // The first event comes after firstDelayMs when that is not 0, else after the interval.
    virtual uint32_t Start(uint32_t intervalMs, bool periodic, Callback callback, void* user,
                           uint32_t firstDelayMs = 0) = 0;
    // Stops it; when the callback is running on another thread, waits for it to return,
    // so that after Kill the callback's user data may be freed.
    virtual void Kill(uint32_t id) = 0;
};

class TimerList {
public:
    struct Entry {
        uint32_t id;
        uint64_t due;
        uint32_t interval;
        bool periodic;
        TimerHost::Callback callback;
        void* user;
    };
    uint32_t Add(uint64_t now, uint32_t intervalMs, bool periodic, TimerHost::Callback callback, void* user,
                 uint32_t firstDelayMs);
    bool Remove(uint32_t id);
    // The entry due first (earliest due time, then the one started first).
    Entry* Earliest();
    // After its callback: a periodic entry's next due time, a one-shot entry removed.
    void Fired(uint32_t id, uint64_t now);
    bool Empty() const { return entries.empty(); }

private:
    std::vector<Entry> entries;
    uint32_t nextId = 1;
};

// Our own timer thread over the monotonic clock.
class ThreadTimerHost final : public TimerHost {
public:
    ThreadTimerHost();
    ~ThreadTimerHost() override;
    uint64_t NowMs() override;
    uint32_t Start(uint32_t intervalMs, bool periodic, Callback callback, void* user,
                   uint32_t firstDelayMs = 0) override;
    void Kill(uint32_t id) override;

    // The process's timer thread, started on first use.
    static ThreadTimerHost& Shared();

private:
    void Run();

    std::mutex lock;
    std::condition_variable changed;
    std::condition_variable callbackDone;
    TimerList timers;
    uint32_t runningId = 0;
    bool stopping = false;
    std::thread thread;
};

// Time moves only in Advance, which fires every timer that falls due on the way, in
// order of due time, on the calling thread.
class VirtualTimerHost final : public TimerHost {
public:
    explicit VirtualTimerHost(uint64_t startMs = 0) : now(startMs) {}
    uint64_t NowMs() override { return now; }
    uint32_t Start(uint32_t intervalMs, bool periodic, Callback callback, void* user,
                   uint32_t firstDelayMs = 0) override;
    void Kill(uint32_t id) override;
    void Advance(uint64_t ms);
    bool HasTimers() const { return !timers.Empty(); }

private:
    uint64_t now;
    TimerList timers;
};
