#pragma once
// A one-word lock for short critical sections: 0 free, 1 held. A waiting thread yields
// its time slice between attempts.

#include <cstdint>
#include <sched.h>

class SpinLock {
public:
    void Acquire() {
        for (;;) {
            uint32_t expected = 0;
            if (__atomic_compare_exchange_n(&word, &expected, 1u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
                return;
            // Holders keep the lock for a few instructions: watch it briefly before
            // giving up the time slice.
            for (int i = 0; i < kSpins && __atomic_load_n(&word, __ATOMIC_RELAXED); ++i) __builtin_ia32_pause();
            if (__atomic_load_n(&word, __ATOMIC_RELAXED)) sched_yield();
        }
    }
    void Release() { __atomic_exchange_n(&word, 0u, __ATOMIC_RELEASE); }

private:
    static constexpr int kSpins = 128;
    uint32_t word = 0;
};

// Holds a SpinLock for the life of a scope.
class SpinLockGuard {
public:
    explicit SpinLockGuard(SpinLock& lock) : held(lock) { held.Acquire(); }
    ~SpinLockGuard() { held.Release(); }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
    SpinLock& held;
};
