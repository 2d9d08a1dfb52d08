#include "system/Clock.h"

#include <atomic>
#include <ctime>
#include <sched.h>

namespace {

uint64_t MonotonicNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// "Process start" for the player's clock: the first reading, taken during static
// initialisation at the latest.
uint64_t ProcessStartMs() {
    static const uint64_t start = MonotonicNanoseconds() / 1000000u;
    return start;
}
const uint64_t processStartTaken = ProcessStartMs();

std::atomic<PlayerClock*> installedClock{nullptr};

}  // namespace

uint64_t PerformanceCounter() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds and the fraction separately, so the product never overflows.
    return uint64_t(ts.tv_sec) * kPerformanceFrequency +
           uint64_t(ts.tv_nsec) * kPerformanceFrequency / 1000000000u;
}

uint64_t MonotonicMilliseconds() { return MonotonicNanoseconds() / 1000000u; }

void SleepMilliseconds(uint32_t milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

uint32_t SystemPlayerClock::Milliseconds() {
    return uint32_t(MonotonicMilliseconds() - ProcessStartMs()) & kMask;
}

double SystemPlayerClock::DateMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Whole 100-ns units, as the system's calendar clock counts them.
    return double(int64_t(now.tv_sec) * 10000000 + now.tv_nsec / 100) * 0.0001;
}

PlayerClock& PlayerClock::Current() {
    static SystemPlayerClock systemClock;
    PlayerClock* clock = installedClock.load(std::memory_order_acquire);
    return clock ? *clock : systemClock;
}

PlayerClock* PlayerClock::Install(PlayerClock* clock) {
    return installedClock.exchange(clock, std::memory_order_acq_rel);
}
