#pragma once
// The time arithmetic of second-engine dates: time values are ms since 1970-01-01 UTC in a
// double, NaN for an invalid date, and the day, year, month and time functions are the
// language's standard ones. Local time comes from the system's zone through a cache that
// is read again whenever the wall-clock minute changed since it was filled.

#include <cstdint>

#include "platform/PlatformServices.h"

namespace qvx {
namespace DateTime {

constexpr double kMsPerSecond = 1000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerDay = 86400000.0;
// TimeClip's limit either side of 1970.
constexpr double kTimeValueLimit = 8.64e15;

double Day(double t);
// Never negative: a time before 1970 counts from the start of its own day.
double TimeWithinDay(double t);
double DaysInYear(double year);
double DayFromYear(double year);
double TimeFromYear(double year);
double YearFromTime(double t);
bool InLeapYear(double t);
double MonthFromTime(double t);
double DateFromTime(double t);
double WeekDay(double t);
double HourFromTime(double t);
double MinFromTime(double t);
double SecFromTime(double t);
double MsFromTime(double t);

// Each part goes through NumberToInteger; any NaN or infinite part gives NaN.
double MakeTime(double hour, double minute, double second, double ms);
// The month is taken modulo 12 into the following or earlier years.
double MakeDay(double year, double month, double date);
double MakeDate(double day, double time);
double TimeClip(double t);

// Daylight time (one hour) applies only to a zone whose daylight bias is exactly -60
// minutes and that has a daylight rule; t is UTC.
double DaylightSavingTA(double t, const TimeZoneInfo& zone);
double LocalTZA(const TimeZoneInfo& zone);
double LocalTime(double t, const TimeZoneInfo& zone);
double Utc(double local, const TimeZoneInfo& zone);

// The process's zone record: filled on first use and read again (after tzset, so that a
// changed system zone shows) when the UTC minute differs from the one it was read in.
// Main thread only.
const TimeZoneInfo& CurrentZone();
// Forgets the record, so that the next use reads the zone again (a test that installs
// another zone calls this).
void ForgetZone();

// LocalTime and UTC in the current zone.
double LocalTime(double t);
double Utc(double local);

// The system clock's UTC time in whole ms since 1970.
double CurrentTimeValue();

}  // namespace DateTime
}  // namespace qvx
