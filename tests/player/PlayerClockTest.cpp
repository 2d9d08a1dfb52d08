#include <gtest/gtest.h>

#include "system/Clock.h"

namespace {

TEST(PlayerClock, TestClockIsInstalledAndWrapsAt31Bits) {
    TestPlayerClock test(0x7FFFFFF0);
    PlayerClock* previous = PlayerClock::Install(&test);
    EXPECT_EQ(PlayerClock::Current().Milliseconds(), 0x7FFFFFF0u);
    test.Advance(0x20);
    EXPECT_EQ(PlayerClock::Current().Milliseconds(), 0x10u);
    test.Set(0xFFFFFFFF);
    EXPECT_EQ(PlayerClock::Current().Milliseconds(), 0x7FFFFFFFu);
    PlayerClock::Install(previous);
    EXPECT_NE(&PlayerClock::Current(), static_cast<PlayerClock*>(&test));
}

TEST(PlayerClock, SystemClockCountsFromProcessStart) {
    SystemPlayerClock system;
    uint32_t a = system.Milliseconds();
    SleepMilliseconds(20);
    uint32_t b = system.Milliseconds();
    EXPECT_GE(b - a, 19u);
    EXPECT_LT(a, 3600u * 1000u);  // this process started less than an hour ago
    EXPECT_EQ(b & ~PlayerClock::kMask, 0u);
}

TEST(PerformanceCounter, RunsAtItsStatedFrequency) {
    uint64_t t0 = PerformanceCounter();
    SleepMilliseconds(50);
    uint64_t ticks = PerformanceCounter() - t0;
    EXPECT_GE(ticks, PerformanceFrequency() * 49 / 1000);
    EXPECT_LT(ticks, PerformanceFrequency() * 2);  // a sleep may overrun, never by seconds
}

}  // namespace
