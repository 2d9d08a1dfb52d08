#include "builtins1/DateArithmetic.h"

#include <cmath>

#include "foundation/NumberText.h"
#include "platform/LocalTime.h"

namespace DateArithmetic {

namespace {

constexpr int kMonths = 12;
constexpr double kDaysPerWeek = 7;
// 1 January 1970 was a Thursday.
constexpr double kWeekDayOfDayZero = 4;
// Cumulative days before each month, common and leap years.
constexpr int16_t kDaysBeforeMonth[2][kMonths + 1] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// a modulo b made non-negative by adding b; NaN for a NaN argument or a zero b.
double PositiveModulo(double a, double b) {
    double r = std::fmod(a, b);
    return r < 0 ? r + b : r;
}

const int16_t* DaysBeforeMonth(double year) { return kDaysBeforeMonth[InLeapYear(year) ? 1 : 0]; }

// The year of a time and the day within it, found once for the month and the date.
struct YearPosition {
    double year;
    double dayWithinYear;
    const int16_t* daysBefore;
};

YearPosition PositionInYear(double t) {
    double year = YearFromTime(t);
    return {year, Day(t) - DayFromYear(year), DaysBeforeMonth(year)};
}

// The first month whose cumulative days exceed the day within the year; -1 when none
// does (far outside the range of dates, where days are no longer whole doubles apart).
int MonthOf(const YearPosition& p) {
    for (int m = 0; m < kMonths; m++) {
        if (p.dayWithinYear < p.daysBefore[m + 1]) return m;
    }
    return -1;
}

}  // namespace

double Day(double t) { return std::floor(t / kMsPerDay); }

double TimeWithinDay(double t, int version) {
    double r = std::fmod(t, kMsPerDay);
    return r < 0 && version >= kPositiveTimeWithinDayVersion ? r + kMsPerDay : r;
}

double DayFromYear(double y) {
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
           std::floor((y - 1601) / 400);
}

double TimeFromYear(double y) { return kMsPerDay * DayFromYear(y); }

bool InLeapYear(double y) {
    return (std::fmod(y, 4) == 0 && std::fmod(y, 100) != 0) || std::fmod(y, 400) == 0;
}

double YearFromTime(double t) {
    if (!std::isfinite(t)) return MakeNaN();
    // The year lies between what years of 366 and of 365 days give.
    double a = std::floor(t / (366 * kMsPerDay)) + 1970;
    double b = std::floor(t / (365 * kMsPerDay)) + 1970;
    double low = a < b ? a : b;
    double high = a < b ? b : a;
    // The largest year that starts at or before t. Far outside the range of dates the
    // years are no longer whole doubles apart, and the search ends where it stops moving.
    while (low < high) {
        double middle = std::floor(low + (high - low + 1) / 2);
        double nextLow = low;
        double nextHigh = high;
        if (TimeFromYear(middle) <= t)
            nextLow = middle;
        else
            nextHigh = middle - 1;
        if (nextLow == low && nextHigh == high) break;
        low = nextLow;
        high = nextHigh;
    }
    return low;
}

double MonthFromTime(double t) {
    if (!std::isfinite(t)) return MakeNaN();
    int m = MonthOf(PositionInYear(t));
    return m < 0 ? MakeNaN() : m;
}

double DateFromTime(double t) {
    if (!std::isfinite(t)) return MakeNaN();
    YearPosition p = PositionInYear(t);
    int m = MonthOf(p);
    return m < 0 ? MakeNaN() : p.dayWithinYear - p.daysBefore[m] + 1;
}

double WeekDay(double t) { return PositiveModulo(Day(t) + kWeekDayOfDayZero, kDaysPerWeek); }

double HourFromTime(double t) { return PositiveModulo(std::floor((t + 0.5) / kMsPerHour), kHoursPerDay); }

double MinFromTime(double t) { return PositiveModulo(std::floor(t / kMsPerMinute), kMinutesPerHour); }

double SecFromTime(double t) { return PositiveModulo(std::floor(t / kMsPerSecond), kSecondsPerMinute); }

double MsFromTime(double t) { return PositiveModulo(t, kMsPerSecond); }

double DaysInMonth(double year, double month) {
    double y = year + std::floor(month / kMonths);
    double m = std::floor(PositiveModulo(month, kMonths));
    if (!std::isfinite(y) || !(m >= 0 && m < kMonths)) return MakeNaN();
    const int16_t* before = DaysBeforeMonth(y);
    return before[int(m) + 1] - before[int(m)];
}

double MakeTime(double hour, double minute, double second, double ms) {
    return TruncateToInteger(hour) * kMsPerHour + TruncateToInteger(minute) * kMsPerMinute +
           TruncateToInteger(second) * kMsPerSecond + TruncateToInteger(ms);
}

double MakeDay(double year, double month, double date) {
    year = TruncateToInteger(year);
    month = TruncateToInteger(month);
    date = TruncateToInteger(date);
    double y = year + std::floor(month / kMonths);
    double m = PositiveModulo(month, kMonths);
    if (!std::isfinite(y) || !(m >= 0 && m < kMonths)) return MakeNaN();
    return DayFromYear(y) + DaysBeforeMonth(y)[int(m)] + date - 1;
}

double MakeDate(double day, double time) { return day * kMsPerDay + time; }

double TimeClip(double t) {
    if (!std::isfinite(t) || std::fabs(t) > kTimeRange) return MakeNaN();
    return TruncateToInteger(t);
}

double ToLocalTime(double t) { return t + LocalTime::StandardOffset() + LocalTime::DaylightSaving(t); }

double ToUtc(double local) {
    double standard = LocalTime::StandardOffset();
    return local - standard - LocalTime::DaylightSaving(local - standard);
}

}  // namespace DateArithmetic
