#pragma once
// The time arithmetic of dates. A time value is ms since 1 January 1970 UTC in a double;
// the day, year, month and time functions are the standard ones of the language, with
// the date class's own few departures noted at each. NaN goes through every function.

#include <cstdint>

namespace DateArithmetic {

constexpr double kSecondsPerMinute = 60;
constexpr double kMinutesPerHour = 60;
constexpr double kHoursPerDay = 24;
constexpr double kMsPerSecond = 1000.0;
constexpr double kMsPerMinute = kSecondsPerMinute * kMsPerSecond;
constexpr double kMsPerHour = kMinutesPerHour * kMsPerMinute;
constexpr double kMsPerDay = kHoursPerDay * kMsPerHour;
// The largest time value either side of 1970 that a date may hold.
constexpr double kTimeRange = 8.64e15;
// From this file version a negative TimeWithinDay counts from the start of its day.
constexpr int kPositiveTimeWithinDayVersion = 8;

double Day(double t);
// For version 7 and lower a negative remainder is kept as it is.
double TimeWithinDay(double t, int version);
double DayFromYear(double year);
double TimeFromYear(double year);
bool InLeapYear(double year);
double YearFromTime(double t);
double MonthFromTime(double t);
double DateFromTime(double t);
double WeekDay(double t);
// Rounds to the nearest hour's edge first: floor((t + 0.5) / ms per hour).
double HourFromTime(double t);
double MinFromTime(double t);
double SecFromTime(double t);
double MsFromTime(double t);
// The number of days of month m (0 to 11, other values taken modulo 12 into the
// following or earlier years) of the year.
double DaysInMonth(double year, double month);

double MakeTime(double hour, double minute, double second, double ms);
double MakeDay(double year, double month, double date);
double MakeDate(double day, double time);
double TimeClip(double t);

// LocalTime(t) and UTC(t) by the zone of the platform's local time.
double ToLocalTime(double t);
double ToUtc(double local);

}  // namespace DateArithmetic
