/*
 * Runs callbacks at their due times over a shared list of timers. ThreadTimerHost fires them on
 * its own thread against the monotonic clock, with one lock guarding the list; VirtualTimerHost
 * fires them inside Advance, on a clock that moves only there. Both pick the earliest entry, copy
 * it, reschedule or remove it, and only then call back, so a callback may start or kill timers,
 * its own included.
 */
#include "platform/TimerHost.h"

#include "system/Clock.h"

uint32_t TimerList::Add(uint64_t now, uint32_t intervalMs, bool periodic, TimerHost::Callback callback,
                        void* user, uint32_t firstDelayMs) {
    // Ids skip 0 when the counter wraps, because Start returns 0 for a refused timer. A first
    // delay of 0 means one full interval.
    uint32_t id = nextId++;
    if (nextId == 0) nextId = 1;
    entries.push_back(Entry{id, now + (firstDelayMs ? firstDelayMs : intervalMs), intervalMs, periodic, callback, user});
    return id;
}

bool TimerList::Remove(uint32_t id) {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].id == id) {
            entries.erase(entries.begin() + long(i));
            return true;
        }
    }
    return false;
}

// The pointer leads into the list and is good only until an entry is added or removed.
TimerList::Entry* TimerList::Earliest() {
    Entry* best = nullptr;
    for (Entry& e : entries) {
        if (!best || e.due < best->due) best = &e;  // ties keep the earlier start
    }
    return best;
}

void TimerList::Fired(uint32_t id, uint64_t now) {
    for (Entry& e : entries) {
        if (e.id != id) continue;
        if (e.periodic) {
            // A periodic timer that fell behind skips the missed periods instead of bursting.
            e.due += e.interval;
            // With an interval of 10, due at 100 and handled at 135, the next due time becomes 135
            // rather than 110.
            if (e.due < now) e.due = now;
        } else {
            // Removing shifts the entries under the running loop, so the return below must follow
            // directly.
            Remove(id);
        }
        return;
    }
}

ThreadTimerHost::ThreadTimerHost() : thread([this] { Run(); }) {}

ThreadTimerHost::~ThreadTimerHost() {
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    // The lock is released before the join, since the worker needs it to see the flag and leave.
    changed.notify_all();
    thread.join();
}

ThreadTimerHost& ThreadTimerHost::Shared() {
    // Never destroyed: timers may be killed from static destructors.
    static ThreadTimerHost* host = new ThreadTimerHost();
    return *host;
}

uint64_t ThreadTimerHost::NowMs() { return MonotonicMilliseconds(); }

uint32_t ThreadTimerHost::Start(uint32_t intervalMs, bool periodic, Callback callback, void* user,
                                uint32_t firstDelayMs) {
    if (intervalMs == 0 || !callback) return 0;
    uint32_t id;
    {
        std::lock_guard<std::mutex> hold(lock);
        id = timers.Add(NowMs(), intervalMs, periodic, callback, user, firstDelayMs);
    }
    // The worker may be asleep until a later due time, so it is woken to look for the earliest
    // again.
    changed.notify_all();
    return id;
}

void ThreadTimerHost::Kill(uint32_t id) {
    std::unique_lock<std::mutex> hold(lock);
    timers.Remove(id);
    // Another thread waits until a running callback of this timer has ended, so its user data can
    // be released afterwards. That thread must not hold a lock the callback needs. The timer
    // thread itself skips the wait, which would never end inside its own callback.
    if (std::this_thread::get_id() != thread.get_id()) {
        callbackDone.wait(hold, [&] { return runningId != id; });
    }
    changed.notify_all();
}

void ThreadTimerHost::Run() {
    std::unique_lock<std::mutex> hold(lock);
    while (!stopping) {
        TimerList::Entry* next = timers.Earliest();
        if (!next) {
            changed.wait(hold);
            continue;
        }
        uint64_t now = NowMs();
        if (next->due > now) {
            changed.wait_for(hold, std::chrono::milliseconds(next->due - now));
            // The list may have changed during the sleep, so the earliest entry is looked up
            // afresh after each wake.
            continue;
        }
        TimerList::Entry fire = *next;
        timers.Fired(fire.id, now);
        runningId = fire.id;
        // The callback runs unlocked so that it can call Start and Kill; runningId tells Kill
        // which timer is still busy.
        hold.unlock();
        fire.callback(fire.user);
        hold.lock();
        runningId = 0;
        callbackDone.notify_all();
    }
}

uint32_t VirtualTimerHost::Start(uint32_t intervalMs, bool periodic, Callback callback, void* user,
                                 uint32_t firstDelayMs) {
    if (intervalMs == 0 || !callback) return 0;
    return timers.Add(now, intervalMs, periodic, callback, user, firstDelayMs);
}

void VirtualTimerHost::Kill(uint32_t id) { timers.Remove(id); }

void VirtualTimerHost::Advance(uint64_t ms) {
    uint64_t end = now + ms;
    for (;;) {
        TimerList::Entry* next = timers.Earliest();
        if (!next || next->due > end) break;
        TimerList::Entry fire = *next;
        // The clock steps to each due time, so callbacks see it exactly and timers they start
        // count from there. From 0, an interval of 10 and Advance(35) fire at 10, 20 and 30, then
        // the clock rests at 35.
        now = fire.due;
        timers.Fired(fire.id, now);
        fire.callback(fire.user);
    }
    now = end;
}
