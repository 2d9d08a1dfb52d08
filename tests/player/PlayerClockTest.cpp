#include <gtest/gtest.h>

#include <ctime>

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

TEST(PlayerClock, DatesReadCalendarTimeOnlyFromTheSystemClock) {
    SystemPlayerClock system;
    double before = double(std::time(nullptr)) * 1000;
    double now = system.DateMilliseconds();
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 60000);
    // Any other clock dates from 1970 by its own reading, so dates repeat under it.
    TestPlayerClock test(123456);
    EXPECT_EQ(test.DateMilliseconds(), 123456.0);
}

TEST(PerformanceCounter, RunsAtItsStatedFrequency) {
    uint64_t t0 = PerformanceCounter();
    SleepMilliseconds(50);
    uint64_t ticks = PerformanceCounter() - t0;
    EXPECT_GE(ticks, PerformanceFrequency() * 49 / 1000);
    EXPECT_LT(ticks, PerformanceFrequency() * 2);  // a sleep may overrun, never by seconds
}

}  // namespace
