#pragma once
// Local time by the zone of the C library (TZ, else the system's zone; a changed TZ
// counts from the next tzset): the standard offset from UTC and what the zone adds to it
// at a given instant, from the zone's rules for that date. Times are ms since 1970 UTC
// held in doubles; offsets are ms, east of UTC positive.

class LocalTime {
public:
    // LocalTZA: the zone's standard offset.
    static double StandardOffset();
    // DaylightSavingTA(t): the zone's full offset at UTC time t less the standard offset
    // (daylight saving, or an offset the zone kept before its present rules). 0 for a t
    // that is NaN, infinite or beyond the range of dates.
    static double DaylightSaving(double t);
};
