#pragma once
// Clocks: a monotonic millisecond clock, the performance counter that the collector's
// time gates read, the player's 31-bit millisecond clock, and a sleep.

#include <cstdint>

// The performance counter runs at this fixed rate (the rate of the classic PC power
// management timer), so that tick counts written as constants keep their length in time.
constexpr uint64_t kPerformanceFrequency = 3579545;

// Monotonic counter in ticks of kPerformanceFrequency.
uint64_t PerformanceCounter();
inline uint64_t PerformanceFrequency() { return kPerformanceFrequency; }

// Monotonic milliseconds (arbitrary origin).
uint64_t MonotonicMilliseconds();

// Blocks the calling thread for that many milliseconds (0 yields).
void SleepMilliseconds(uint32_t milliseconds);

// A source of counter ticks, injectable wherever a component times itself.
using CounterSource = uint64_t (*)();

// The player's clock: milliseconds since process start, kept to 31 bits.
class PlayerClock {
public:
    static constexpr uint32_t kMask = 0x7FFFFFFF;
    virtual ~PlayerClock() = default;
    // now - then on the 31-bit clock, read as signed: the clock wraps every 24.8 days,
    // and times on either side of the wrap still compare.
    static int32_t Elapsed(uint32_t now, uint32_t then) {
        uint32_t d = (now - then) & kMask;
        return int32_t(d << 1) >> 1;
    }
    virtual uint32_t Milliseconds() = 0;

    // The clock the player reads; the system clock unless a test installed another.
    static PlayerClock& Current();
    // Installs a clock (null restores the system clock); answers the previous one.
    static PlayerClock* Install(PlayerClock* clock);
};

// Milliseconds since the process started, masked to 31 bits.
class SystemPlayerClock final : public PlayerClock {
public:
    uint32_t Milliseconds() override;
};

// A clock that moves only when told to.
class TestPlayerClock final : public PlayerClock {
public:
    explicit TestPlayerClock(uint32_t start = 0) : now(start & kMask) {}
    uint32_t Milliseconds() override { return now; }
    void Set(uint32_t milliseconds) { now = milliseconds & kMask; }
    void Advance(uint32_t milliseconds) { now = (now + milliseconds) & kMask; }

private:
    uint32_t now;
};
