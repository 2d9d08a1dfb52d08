/*
 * Checks the calendar arithmetic behind script dates as plain functions on doubles, with no player
 * involved. Times are milliseconds since 1970, months count from 0, and days are whole days since
 * 1970. The tests go from known year starts and leap days to times before 1970, then to the
 * building functions and to values far outside the range of dates, where results must still be
 * finite, in range or NaN.
 */
#include "builtins1/DateArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace DateArithmetic;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(DateArithmetic, YearsStartWhereTheCalendarSays) {
    struct Case {
        double year, start;  // ms since 1970 of 1 January
    };
    const Case kCases[] = {
        {1, -62135596800000},  {1600, -11676096000000}, {1900, -2208988800000}, {1970, 0},
        {2000, 946684800000},  {2100, 4102444800000},   {9999, 253370764800000},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(TimeFromYear(c.year), c.start) << c.year;
        EXPECT_EQ(YearFromTime(c.start), c.year) << c.year;
        // One millisecond before a year starts must be 31 December of the year before, which
        // catches boundaries off by one.
        EXPECT_EQ(YearFromTime(c.start - 1), c.year - 1) << c.year;
        EXPECT_EQ(MonthFromTime(c.start - 1), 11) << c.year;
        EXPECT_EQ(DateFromTime(c.start - 1), 31) << c.year;
    }
    // The first and last dates.
    EXPECT_EQ(YearFromTime(-kTimeRange), -271821);
    EXPECT_EQ(YearFromTime(kTimeRange), 275760);
}

TEST(DateArithmetic, LeapDays) {
    struct Case {
        double year;
        bool leap;
    };
    // The Gregorian rule also holds for year 0 and earlier: 0 and -4 are leap years, -100 is not.
    for (Case c : {Case{1900, false}, Case{2000, true}, Case{2004, true}, Case{2007, false}, Case{0, true},
                   Case{-4, true}, Case{-100, false}}) {
        EXPECT_EQ(InLeapYear(c.year), c.leap) << c.year;
        EXPECT_EQ(DaysInMonth(c.year, 1), c.leap ? 29 : 28) << c.year;
    }
    // 29 February 2000 and 1 March 1900.
    EXPECT_EQ(MonthFromTime(951782400000), 1);
    EXPECT_EQ(DateFromTime(951782400000), 29);
    EXPECT_EQ(MonthFromTime(-2203891200000), 2);
    EXPECT_EQ(DateFromTime(-2203891200000), 1);
    // Months outside 0 to 11 count into the next or the earlier years.
    EXPECT_EQ(DaysInMonth(2007, 13), 29);
    EXPECT_EQ(DaysInMonth(2008, -11), 28);
}

TEST(DateArithmetic, ComponentsOfTimesBefore1970AreNonNegative) {
    // One millisecond before 1970 is a Wednesday, 3 when Sunday is 0.
    EXPECT_EQ(WeekDay(-1), 3);
    EXPECT_EQ(MsFromTime(-1), 999);
    EXPECT_EQ(SecFromTime(-1), 59);
    EXPECT_EQ(MinFromTime(-1), 59);
    EXPECT_EQ(HourFromTime(-1), 23);
    // The second argument decides the sign: with 8 the time wraps into the day, with 7 it stays
    // -1.
    EXPECT_EQ(TimeWithinDay(-1, 8), kMsPerDay - 1);
    EXPECT_EQ(TimeWithinDay(-1, 7), -1);
}

TEST(DateArithmetic, MakeFunctionsTruncateAndPassNaN) {
    // Each part is truncated first: 1 h, 2 min, 3 s and 4 ms make 3723004.
    EXPECT_EQ(MakeTime(1.9, 2.9, 3.9, 4.9), 3723004);
    EXPECT_EQ(MakeDay(2007, 0, 1.9), 13514);
    // Month 12 of 2006 and month -12 of 2008 are both January 2007, day 13514.
    EXPECT_EQ(MakeDay(2006, 12, 1), 13514);
    EXPECT_EQ(MakeDay(2008, -12, 1), 13514);
    EXPECT_TRUE(std::isnan(MakeDay(2007, kNaN, 1)));
    EXPECT_TRUE(std::isnan(MakeDay(INFINITY, 0, 1)));
    EXPECT_TRUE(std::isnan(MakeTime(0, kNaN, 0, 0)));
    EXPECT_TRUE(std::isnan(TimeClip(kTimeRange + 1)));
    EXPECT_EQ(TimeClip(-kTimeRange), -kTimeRange);
    EXPECT_EQ(TimeClip(-1.5), -1);
}

TEST(DateArithmetic, FarBeyondTheRangeOfDatesEveryFunctionEnds) {
    for (double t : {1e300, -1e300, 1e20, std::numeric_limits<double>::max()}) {
        double year = YearFromTime(t);
        EXPECT_TRUE(std::isfinite(year)) << t;
        double month = MonthFromTime(t);
        // At this size a double cannot resolve single days, so NaN is accepted for the month, but
        // no number outside 0 to 11.
        EXPECT_TRUE(std::isnan(month) || (month >= 0 && month < 12)) << t;
    }
    EXPECT_TRUE(std::isnan(YearFromTime(kNaN)));
    EXPECT_TRUE(std::isnan(YearFromTime(INFINITY)));
    EXPECT_TRUE(std::isnan(DateFromTime(kNaN)));
}

}  // namespace
