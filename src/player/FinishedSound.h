#pragma once
// A sound that finished playing, waiting on the player's list for its completion event.
// The mixer's thread adds entries; the tick delivers them on the main thread.

#include <atomic>
#include <cstdint>

class MoviePlayer;

class FinishedSound {
public:
    FinishedSound() = default;
    virtual ~FinishedSound() = default;
    FinishedSound(const FinishedSound&) = delete;
    FinishedSound& operator=(const FinishedSound&) = delete;

    // The sound object's "onSoundComplete", or the channel's completion event.
    virtual void Deliver(MoviePlayer& player) = 0;

    void AddRef() { count.fetch_add(1, std::memory_order_relaxed); }
    // Lowers the count; the entry is destroyed at 0.
    void Release() {
        if (count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    FinishedSound* next = nullptr;

private:
    std::atomic<int32_t> count{1};
};
