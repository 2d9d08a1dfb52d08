/*
 * Checks date parsing, text output, reading and setting of components, and the calendar
 * arithmetic, against fixed times in milliseconds since 1970 UTC. Local results depend on the
 * current zone, so tests that need one create an InjectedZone before they call the natives and
 * keep it alive while they do. The round-trip test chains the Text and Parse helpers, so a change
 * to the written form must also be understood by the parser. The last test injects no zone and
 * reads the rule back from the system.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/PlatformServices.h"
#include "TestZones.h"
#include "support/PinnedTimeZone.h"
#include "vm/DateNatives.h"
#include "vm/DateTime.h"

namespace qvx {
namespace {

using namespace DateTime;

using namespace zonetest;

double Parse(const std::u16string& text) { return DateNatives::Parse(text.data(), text.size()); }

std::u16string Text(double t, int form) {
    char16_t out[kDateTextMax];
    size_t n = DateNatives::ToText(t, form, out);
    return std::u16string(out, n);
}

constexpr double k20Feb2007At1430Utc = 1171981800000;
constexpr double k20Feb2007At1330Utc = 1171978200000;
constexpr double k20Feb2007At1930Utc = 1171999800000;

// An offset in the text overrides the zone: 14:30 +0100 is 13:30 UTC under both kUtc and
// kSouthern. Without one the text is local time, so 2:30 PM under kEurope is 13:30 UTC too. 12:00
// AM is hour 0, which lies 14.5 hours before 14:30.
TEST(DateParse, TextsInTheirZones) {
    struct Case {
        const char16_t* text;
        const TimeZoneInfo* zone;
        double expected;  // NaN for a text that does not parse
    } cases[] = {
        {u"2/20/2007 14:30 +0100", &kUtc, k20Feb2007At1330Utc},
        {u"2/20/2007 14:30 +0100", &kSouthern, k20Feb2007At1330Utc},
        {u"2/20/2007 14:30 -0500", &kEurope, k20Feb2007At1930Utc},
        {u"2/20/2007 2:30 PM", &kUtc, k20Feb2007At1430Utc},
        {u"2/20/2007 2:30 PM", &kEurope, k20Feb2007At1330Utc},
        {u"2/20/2007 12:00 AM", &kUtc, k20Feb2007At1430Utc - 14.5 * kMsPerHour},
        {u"Tue Feb 20 14:30:00 GMT 2007", &kEurope, k20Feb2007At1430Utc},
        {u"Feb 20, 2007 14:30", &kUtc, k20Feb2007At1430Utc},
        {u"2/20/2007 10am", &kUtc, NAN},
        {u"2/20", &kUtc, NAN},
        {u"2/20/2007 13:30 PM", &kUtc, NAN},
        {u"2/20/2007 14:30 Xyz", &kUtc, NAN},
        {u"2/20/2007 14:30 Sept", &kUtc, NAN},
        {u"2/20/2007 14:30 +0100 +0200", &kUtc, NAN},
        {u"1/2/3/2007", &kUtc, NAN},
        {u"2007 2008 1/1", &kUtc, NAN},
        {u"", &kUtc, NAN},
    };
    for (const Case& c : cases) {
        InjectedZone zone(*c.zone);
        std::u16string text(c.text);
        double t = Parse(text);
        // NaN is unequal even to itself, so rows that expect it need a test of their own.
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(t)) << std::string(text.begin(), text.end());
        else EXPECT_EQ(t, c.expected) << std::string(text.begin(), text.end());
    }
}

TEST(DateParse, TwoDigitYearsFallInTheNineteenHundreds) {
    InjectedZone zone(kUtc);
    double t = Parse(u"2/20/07");
    EXPECT_EQ(YearFromTime(t), 1907);
    // Months count from 0, so February is 1.
    EXPECT_EQ(MonthFromTime(t), 1);
    EXPECT_EQ(DateFromTime(t), 20);
}

TEST(DateText, FormsOfOneTimeInEurope) {
    InjectedZone zone(kEurope);
    struct Case {
        int form;
        const char16_t* expected;
    } cases[] = {
        {kDateTextFull, u"Tue Feb 20 15:30:00 GMT+0100 2007"},
        {kDateTextDate, u"Tue Feb 20 2007"},
        {kDateTextTime, u"15:30:00 GMT+0100"},
        {kDateTextLocale, u"Tue Feb 20 2007 3:30:00 PM"},
        {kDateTextLocaleDate, u"Tue Feb 20 2007"},
        {kDateTextLocaleTime, u"3:30:00 PM"},
        {kDateTextUtc, u"Tue Feb 20 14:30:00 2007 GMT"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(k20Feb2007At1430Utc, c.form), c.expected) << c.form;
    EXPECT_EQ(Text(NAN, kDateTextFull), u"Invalid Date");
    EXPECT_EQ(Text(NAN, kDateTextUtc), u"Invalid Date");
}

TEST(DateText, OffsetSignAndTwelveHourClock) {
    InjectedZone zone(Zone(300));  // five hours west
    // Taking off 14.5 hours gives 00:00 UTC, and adding 5 gives 05:00 UTC, which is midnight five
    // hours west. The bias counts minutes west of UTC, so a positive 300 is printed as -0500.
    double midnight = k20Feb2007At1430Utc - 14.5 * kMsPerHour + 5 * kMsPerHour;
    EXPECT_EQ(Text(midnight, kDateTextTime), u"00:00:00 GMT-0500");
    EXPECT_EQ(Text(midnight, kDateTextLocaleTime), u"12:00:00 AM");
    EXPECT_EQ(Text(midnight + 12 * kMsPerHour, kDateTextLocaleTime), u"12:00:00 PM");
}

TEST(DateText, FullAndUtcFormsParseBackToTheSameSecond) {
    const TimeZoneInfo* zones[] = {&kUtc, &kOneHourEast, &kEurope, &kSouthern, &kHalfHourDaylight};
    const double times[] = {k20Feb2007At1430Utc + 999, 1184500800000, 946681200000, 1174784400000, 1193533200000};
    for (const TimeZoneInfo* z : zones) {
        InjectedZone zone(*z);
        for (double t : times) {
            // The texts hold no milliseconds, so the expected time is cut down to its second; the
            // first time carries 999 ms to show this. The last one falls in the hour that kEurope
            // passes through twice in October, and the full form stays unambiguous because it
            // prints the offset.
            double second = std::floor(t / 1000) * 1000;
            EXPECT_EQ(Parse(Text(t, kDateTextFull)), second) << t << " bias " << z->bias;
            EXPECT_EQ(Parse(Text(t, kDateTextUtc)), second) << t << " bias " << z->bias;
        }
    }
}

TEST(DateComponents, ConstructionFromComponents) {
    InjectedZone zone(kUtc);
    struct Case {
        double year, month;
        double expected;
    } cases[] = {
        {99, 0, 915148800000},      // 1999
        {-1, 0, -2240524800000},    // 1899
        {2007, 12, 1199145600000},  // January 2008
        {2007, 13, 1201824000000},  // February 2008
        {2007, -13, 1133395200000}, // December 2005
        {2007, NAN, NAN},
    };
    for (const Case& c : cases) {
        double parts[] = {c.year, c.month};
        double t = DateNatives::FromComponents(parts, 2, false);
        double utc = DateNatives::FromComponents(parts, 2, true);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(t));
            EXPECT_TRUE(std::isnan(utc));
        } else {
            EXPECT_EQ(t, c.expected) << c.year << "/" << c.month;
            EXPECT_EQ(utc, t);
        }
    }
}

TEST(DateComponents, ComponentFormIsLocalAndNotClipped) {
    InjectedZone zone(kEurope);
    // Read as local time, 15:30 is 14:30 UTC; read as UTC it stays 15:30, one hour later.
    double parts[] = {2007, 1, 20, 15, 30};
    EXPECT_EQ(DateNatives::FromComponents(parts, 5, false), k20Feb2007At1430Utc);
    EXPECT_EQ(DateNatives::FromComponents(parts, 5, true), k20Feb2007At1430Utc + kMsPerHour);
    double far[] = {300000, 0};
    double t = DateNatives::FromComponents(far, 2, true);
    // The range check is left to TimeClip: the component form returns a finite time beyond the
    // limit.
    EXPECT_GT(t, kTimeValueLimit);
    EXPECT_TRUE(std::isnan(TimeClip(t)));
}

TEST(DateComponents, GettersInEachZone) {
    // Mid-January and mid-July 2007 at 12:00 UTC.
    const double january = 1168862400000, july = 1184500800000;
    struct Case {
        const TimeZoneInfo* zone;
        double t;
        double localHours, offset;
    } cases[] = {
        {&kUtc, january, 12, 0},
        {&kOneHourEast, july, 13, -60},
        {&kEurope, january, 13, -60},
        {&kEurope, july, 14, -120},
        {&kSouthern, january, 23, -660},
        {&kSouthern, july, 22, -600},
        {&kHalfHourDaylight, january, 22, -630},
        {&kHalfHourDaylight, july, 22, -630},
    };
    for (const Case& c : cases) {
        InjectedZone zone(*c.zone);
        // Adding kDateLocalOffset asks for the local reading, while the bare index reads UTC, so
        // the hour below is 12 in each zone. The timezone offset is UTC minus local time in
        // minutes: -660 for kSouthern in January means 11 hours ahead, so noon UTC reads 23.
        EXPECT_EQ(DateNatives::GetComponent(c.t, kDateLocalOffset + kDateHours), c.localHours) << c.zone->bias;
        EXPECT_EQ(DateNatives::GetComponent(c.t, kDateTimezoneOffset), c.offset) << c.zone->bias;
        EXPECT_EQ(DateNatives::GetComponent(c.t, kDateHours), 12);
        EXPECT_EQ(DateNatives::GetComponent(c.t, kDateFullYear), 2007);
        EXPECT_EQ(DateNatives::GetComponent(c.t, kDateTimeValue), c.t);
        EXPECT_TRUE(std::isnan(DateNatives::GetComponent(NAN, kDateLocalOffset + kDateHours)));
    }
    InjectedZone zone(kUtc);
    EXPECT_EQ(DateNatives::GetComponent(january, kDateDay), 1);  // a Monday
    EXPECT_EQ(DateNatives::GetComponent(january, 99), 0);
}

TEST(DateComponents, EuropeanTransitions) {
    InjectedZone zone(kEurope);
    // In spring the last millisecond before the change is 01:59:59.999 local and the next is
    // 03:00. In autumn the clock goes from 02:59:59.999 back to 02:00, so the hour is 2 on both
    // sides.
    const double springForward = 1174784400000, fallBack = 1193533200000;  // 01:00 UTC both
    struct Case {
        double t;
        double localHours;
    } cases[] = {
        {springForward - 1, 1}, {springForward, 3}, {fallBack - 1, 2}, {fallBack, 2}, {fallBack + kMsPerHour, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateNatives::GetComponent(c.t, kDateLocalOffset + kDateHours), c.localHours) << c.t;
}

// The index picks the first component to set, from 1 for the year to 7 for milliseconds, and
// further values fill the ones after it. A negative index works in UTC: -4 with 0 moves 14:30 UTC
// to 00:30, 14 hours back, while 4 moves 15:30 local to 00:30, 15 hours back. Values do not run on
// from the date into the time, so the 99 after 2008, 0, 1 is ignored. From a NaN start, setting
// the year gives a valid time, but setting the month or hour does not.
TEST(DateComponents, Setters) {
    InjectedZone zone(kEurope);
    const double t = k20Feb2007At1430Utc;  // 15:30 local
    struct Case {
        double start;
        int index;
        std::initializer_list<double> values;
        double expected;
    } cases[] = {
        {t, 2, {5}, t + DateTime::MakeDay(2007, 5, 20) * kMsPerDay - DateTime::MakeDay(2007, 1, 20) * kMsPerDay -
                         kMsPerHour},  // June is daylight time
        {t, -4, {0}, t - 14 * kMsPerHour},
        {t, 4, {0}, t - 15 * kMsPerHour},
        {t, 5, {0, 0, 0, 5}, t - 30 * kMsPerMinute},  // the fourth value is ignored past ms
        {t, 7, {250}, t + 250},
        {t, -1, {2008, 0, 1, 99}, MakeDate(MakeDay(2008, 0, 1), 14.5 * kMsPerHour)},
        {t, 3, {NAN}, NAN},
        {t, 1, {2008, NAN}, NAN},
        {NAN, 2, {3}, NAN},
        {NAN, 4, {3}, NAN},
        {NAN, 1, {2000}, 946681200000},  // 2000-01-01 00:00 local
        {t, 1, {1e9}, NAN},              // past TimeClip
    };
    for (const Case& c : cases) {
        std::vector<double> values(c.values);
        double got = DateNatives::SetComponents(c.start, c.index, values.data(), static_cast<int>(values.size()));
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(got)) << c.index;
        else EXPECT_EQ(got, c.expected) << c.index;
    }
}

TEST(DateArithmetic, TimeFunctionsBefore1970AndClip) {
    // Time -1 is the last millisecond of Wednesday, 31 December 1969. Days and remainders must
    // round downward here, since plain truncation would put it on day 0 with a negative time.
    EXPECT_EQ(TimeWithinDay(-1), kMsPerDay - 1);
    EXPECT_EQ(YearFromTime(-1), 1969);
    EXPECT_EQ(MonthFromTime(-1), 11);
    EXPECT_EQ(DateFromTime(-1), 31);
    EXPECT_EQ(WeekDay(-1), 3);
    EXPECT_EQ(HourFromTime(-1), 23);
    EXPECT_EQ(MsFromTime(-1), 999);
    EXPECT_EQ(MakeDay(2000, -1, 1), MakeDay(1999, 11, 1));
    EXPECT_EQ(MakeDay(2000, 1, 29) + 1, MakeDay(2000, 2, 1));  // a leap year
    EXPECT_EQ(MakeDay(1900, 1, 29), MakeDay(1900, 2, 1));      // not one
    EXPECT_TRUE(std::isnan(MakeTime(1, INFINITY, 0, 0)));
    EXPECT_EQ(TimeClip(8.64e15), 8.64e15);
    // The limit itself is valid. 8.64e15 + 1 is still exact in a double, so this is the first
    // whole millisecond past it.
    EXPECT_TRUE(std::isnan(TimeClip(8.64e15 + 1)));
    EXPECT_EQ(TimeClip(-1.5), -1);
}

TEST(DateZone, ReadsTheSystemsEuropeanRuleBack) {
    PinnedTimeZone pinned(kCentralEuropeRule);
    // An injected zone would hide the system's, and a zone already read could be kept, so both are
    // dropped before CurrentZone reads the pinned rule.
    SetTimeZoneForTesting(nullptr);
    ForgetZone();
    const TimeZoneInfo& z = CurrentZone();
    EXPECT_EQ(z.bias, -60);
    EXPECT_EQ(z.daylightBias, -60);
    EXPECT_EQ(z.daylightDate.month, 3);
    // With a day of week given, day 5 means the last such day of the month, here the last Sunday.
    EXPECT_EQ(z.daylightDate.day, 5);
    EXPECT_EQ(z.daylightDate.dayOfWeek, 0);
    EXPECT_EQ(z.daylightDate.hour, 2);
    EXPECT_EQ(z.standardDate.month, 10);
    EXPECT_EQ(z.standardDate.day, 5);
    EXPECT_EQ(z.standardDate.hour, 3);
    // In July both biases add up: -60 and -60 give -120.
    EXPECT_EQ(DateNatives::GetComponent(1184500800000, kDateTimezoneOffset), -120);
    ForgetZone();
}

}  // namespace
}  // namespace qvx
