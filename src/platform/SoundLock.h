#pragma once
// The lock that guards the mixer against its service timer, and the flag that lets a
// second servicing thread return at once instead of waiting. The lock is recursive:
// the timer's callback holds it while the mixer's service takes it again.

#include <atomic>
#include <mutex>

struct SoundLock {
    std::recursive_mutex mutex;
    std::atomic<bool> serviceBusy{false};
};
