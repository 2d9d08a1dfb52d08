/*
 * Checks the standard offset and the daylight saving part that LocalTime reports, with a zone
 * pinned for each check. Instants are milliseconds since 1970 in UTC, worked out by civil-date
 * arithmetic without the C library, so the expected values do not depend on the zone under test.
 * The table stands on both sides of Berlin's transitions and goes far into the past and future;
 * the other tests cover times that are no date and past rules.
 */
#include "platform/LocalTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "support/PinnedTimeZone.h"

namespace {

constexpr double kHour = 3600000.0;
constexpr double kMsPerDay = 86400000.0;

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February count as the last months of the year before, which puts the leap day at
    // the year's end. For 1970-01-01: y 1969, era 4, yoe 369, doy 306, and the sum before the last
    // term is 719468, giving day 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 first: year -1 falls in
    // era -1 with yoe 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

double Utc(int64_t y, int m, int d, int h, int minute = 0) {
    return double(DaysFromCivil(y, m, d)) * kMsPerDay + h * kHour + minute * 60000.0;
}

struct OffsetCase {
    const char* name;
    const char* zone;
    double t;
    double standard;
    double daylight;
};

TEST(LocalTime, OffsetsByTheZoneAndTheDateAsked) {
    const OffsetCase kCases[] = {
        {"BerlinWinter", BerlinZone(), Utc(2007, 1, 15, 12), kHour, 0},
        {"BerlinSummer", BerlinZone(), Utc(2007, 7, 15, 12), kHour, kHour},
        {"BerlinJustBeforeSpring", BerlinZone(), Utc(2007, 3, 25, 1) - 1, kHour, 0},
        {"BerlinSpring", BerlinZone(), Utc(2007, 3, 25, 1), kHour, kHour},
        {"BerlinJustBeforeAutumn", BerlinZone(), Utc(2007, 10, 28, 1) - 1, kHour, kHour},
        {"BerlinAutumn", BerlinZone(), Utc(2007, 10, 28, 1), kHour, 0},
        // Far beyond 2038: the zone's present rule still holds.
        {"BerlinSummerOfYear200000", BerlinZone(), Utc(200000, 7, 1, 12), kHour, kHour},
        {"BerlinWinterOfYear200000", BerlinZone(), Utc(200000, 12, 1, 12), kHour, 0},
        {"JapanSummer", kJapanRule, Utc(2007, 7, 15, 12), 9 * kHour, 0},
        {"JapanBefore1970", kJapanRule, Utc(1900, 7, 1, 0), 9 * kHour, 0},
        {"JapanAtTheFirstDate", kJapanRule, -8.64e15, 9 * kHour, 0},
        {"IndiaHalfHour", kIndiaRule, Utc(2007, 1, 1, 0), 5.5 * kHour, 0},
    };
    for (const OffsetCase& c : kCases) {
        PinnedTimeZone pinned(c.zone);
        EXPECT_EQ(LocalTime::StandardOffset(), c.standard) << c.name;
        EXPECT_EQ(LocalTime::DaylightSaving(c.t), c.daylight) << c.name;
    }
}

TEST(LocalTime, NoDaylightSavingOutsideTheRangeOfDates) {
    PinnedTimeZone pinned(BerlinZone());
    for (double t : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), 1e300, Utc(2007, 7, 1, 0) + 1e17}) {
        EXPECT_EQ(LocalTime::DaylightSaving(t), 0) << t;
    }
}

TEST(LocalTime, PastOffsetsOfTheZoneDatabase) {
    if (std::string(BerlinZone()) != "Europe/Berlin") GTEST_SKIP() << "no zone database";
    PinnedTimeZone pinned("Europe/Berlin");
    // No daylight saving from 1950 to 1979; mean solar time (+0:53:28) before 1893.
    EXPECT_EQ(LocalTime::DaylightSaving(Utc(1975, 7, 1, 12)), 0);
    EXPECT_EQ(LocalTime::DaylightSaving(Utc(1980, 7, 1, 12)), kHour);
    // The daylight part is what remains after the standard hour: 3208 s - 3600 s = -392 s, so it
    // can be negative.
    EXPECT_EQ(LocalTime::DaylightSaving(Utc(1880, 7, 1, 12)), (53 * 60 + 28) * 1000.0 - kHour);
}

}  // namespace
