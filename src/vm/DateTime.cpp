/*
 * Splits time values into calendar and clock parts, builds them again from parts, and moves them
 * between UTC and local time. The calendar work rests on day numbers: DayFromYear gives a year's
 * first day and YearFromTime inverts it, and the month and date functions start from there. Local
 * time adds the zone's fixed offset, then the daylight hour. The overloads without a zone argument
 * share one cached zone record.
 */
#include "vm/DateTime.h"

#include <cmath>
#include <ctime>

#include "vm/NumberFormat.h"

namespace qvx {
namespace DateTime {

namespace {

// Days before each month, in a common and in a leap year.
constexpr int kDaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// The remainder of a by b with the sign of b (b positive).
double PositiveModulo(double a, double b) {
    // fmod keeps the sign of a, so a negative remainder is moved up by b: -1 by 1000 gives 999.
    double r = std::fmod(a, b);
    return r < 0 ? r + b : r;
}

bool IsLeap(double year) { return DaysInYear(year) == 366; }

double DayWithinYear(double t) { return Day(t) - DayFromYear(YearFromTime(t)); }

// Beyond this many years the transition rules are not worked out: such values lie far past
// TimeClip's range, and the rule's year must fit the system's integer.
constexpr double kRuleYearLimit = 1e6;

struct ZoneCache {
    TimeZoneInfo zone;
    double stampMinute = NAN;  // the UTC minute (ms / 60000) the record was read in
};

ZoneCache& Cache() {
    static ZoneCache cache;
    return cache;
}

}  // namespace

double Day(double t) { return std::floor(t / kMsPerDay); }
double TimeWithinDay(double t) { return PositiveModulo(t, kMsPerDay); }

double DaysInYear(double year) {
    if (std::fmod(year, 4) != 0) return 365;
    if (std::fmod(year, 100) != 0) return 366;
    if (std::fmod(year, 400) != 0) return 365;
    return 366;
}

double DayFromYear(double year) {
    // The offsets make each leap term step in the year after the one it counts: 1973 gives 1095 +
    // 1 = 1096, the 1 being 29 February 1972.
    return 365 * (year - 1970) + std::floor((year - 1969) / 4) - std::floor((year - 1901) / 100) +
           std::floor((year - 1601) / 400);
}

double TimeFromYear(double year) { return kMsPerDay * DayFromYear(year); }

double YearFromTime(double t) {
    if (!std::isfinite(t)) return NAN;
    // The average year length gives only a first guess, which the loops correct. At exactly 365
    // days, the start of 1971, the guess is 1970 and the second loop moves it on.
    double year = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
    while (TimeFromYear(year) > t) year -= 1;
    while (TimeFromYear(year + 1) <= t) year += 1;
    return year;
}

bool InLeapYear(double t) { return IsLeap(YearFromTime(t)); }

double MonthFromTime(double t) {
    if (!std::isfinite(t)) return NAN;
    double day = DayWithinYear(t);
    const int* before = kDaysBeforeMonth[InLeapYear(t) ? 1 : 0];
    int month = 0;
    while (month < 11 && day >= before[month + 1]) ++month;
    return month;
}

double DateFromTime(double t) {
    if (!std::isfinite(t)) return NAN;
    int month = static_cast<int>(MonthFromTime(t));
    return DayWithinYear(t) - kDaysBeforeMonth[InLeapYear(t) ? 1 : 0][month] + 1;
}

double WeekDay(double t) {
    if (!std::isfinite(t)) return NAN;
    // Day 0 was a Thursday, hence the 4 with Sunday as 0; day -1 gives 3, Wednesday.
    return PositiveModulo(Day(t) + 4, 7);
}

double HourFromTime(double t) { return std::isfinite(t) ? PositiveModulo(std::floor(t / kMsPerHour), 24) : NAN; }
double MinFromTime(double t) { return std::isfinite(t) ? PositiveModulo(std::floor(t / kMsPerMinute), 60) : NAN; }
double SecFromTime(double t) { return std::isfinite(t) ? PositiveModulo(std::floor(t / kMsPerSecond), 60) : NAN; }
double MsFromTime(double t) { return std::isfinite(t) ? PositiveModulo(t, kMsPerSecond) : NAN; }

double MakeTime(double hour, double minute, double second, double ms) {
    if (!std::isfinite(hour) || !std::isfinite(minute) || !std::isfinite(second) || !std::isfinite(ms)) return NAN;
    return NumberToInteger(hour) * kMsPerHour + NumberToInteger(minute) * kMsPerMinute +
           NumberToInteger(second) * kMsPerSecond + NumberToInteger(ms);
}

double MakeDay(double year, double month, double date) {
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return NAN;
    double y = NumberToInteger(year);
    double m = NumberToInteger(month);
    double d = NumberToInteger(date);
    // Months outside 0 to 11 carry into the year: month 13 of 2023 becomes month 1 of 2024, and
    // month -1 becomes month 11 of 2022.
    double ym = y + std::floor(m / 12);
    int mn = static_cast<int>(PositiveModulo(m, 12));
    double first = DayFromYear(ym) + kDaysBeforeMonth[IsLeap(ym) ? 1 : 0][mn];
    return first + d - 1;
}

double MakeDate(double day, double time) {
    if (!std::isfinite(day) || !std::isfinite(time)) return NAN;
    return day * kMsPerDay + time;
}

double TimeClip(double t) {
    if (!std::isfinite(t) || std::fabs(t) > kTimeValueLimit) return NAN;
    return NumberToInteger(t);
}

double LocalTZA(const TimeZoneInfo& zone) { return -double(zone.bias) * kMsPerMinute; }

double DaylightSavingTA(double t, const TimeZoneInfo& zone) {
    if (zone.daylightBias != -60 || zone.daylightDate.month == 0 || !std::isfinite(t)) return 0;
    double year = YearFromTime(t);
    if (std::fabs(year) > kRuleYearLimit) return 0;
    int32_t y = static_cast<int32_t>(year);
    double start = TransitionTime(y, zone.daylightDate);
    // The hour comes off so that end is in standard time like s, which leaves daylight time out.
    double end = TransitionTime(y, zone.standardDate) - kMsPerHour;
    double s = t + LocalTZA(zone);
    // An end before the start means that daylight time spans the new year, as in the southern
    // hemisphere, so both ends of the year count.
    bool daylight = end <= start ? (s < end || s >= start) : (start <= s && s < end);
    return daylight ? kMsPerHour : 0;
}

double LocalTime(double t, const TimeZoneInfo& zone) {
    return t + LocalTZA(zone) + DaylightSavingTA(t, zone);
}

double Utc(double local, const TimeZoneInfo& zone) {
    double tza = LocalTZA(zone);
    // The daylight test adds tza back, so it compares local itself with the rules. With a bias of
    // 300 in daylight time, local 12:00 becomes 17:00, then 16:00 UTC.
    return local - tza - DaylightSavingTA(local - tza, zone);
}

const TimeZoneInfo& CurrentZone() {
    ZoneCache& cache = Cache();
    double now = CurrentTimeValue();
    double minute = std::floor(now / kMsPerMinute);
    // A NaN stamp equals no minute, so the first use and the one after ForgetZone read the zone.
    // The record is overwritten in place, so references returned earlier show the new zone.
    if (!(minute == cache.stampMinute)) {
        tzset();
        cache.zone = ReadSystemTimeZone(static_cast<int32_t>(YearFromTime(now)));
        cache.stampMinute = minute;
    }
    return cache.zone;
}

void ForgetZone() { Cache().stampMinute = NAN; }

double LocalTime(double t) { return LocalTime(t, CurrentZone()); }
double Utc(double local) { return Utc(local, CurrentZone()); }

double CurrentTimeValue() { return std::floor(CurrentTimeMs()); }

}  // namespace DateTime
}  // namespace qvx
