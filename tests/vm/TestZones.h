#pragma once
// Zone records the date tests install, and the guard that installs one.
#include "platform/PlatformServices.h"
#include "vm/DateTime.h"

namespace qvx::zonetest {

// Installs a zone record for the date natives for its life; the cache forgets it after.
class InjectedZone {
public:
    explicit InjectedZone(const TimeZoneInfo& zone) {
        SetTimeZoneForTesting(&zone);
        DateTime::ForgetZone();
    }
    ~InjectedZone() {
        SetTimeZoneForTesting(nullptr);
        DateTime::ForgetZone();
    }
    InjectedZone(const InjectedZone&) = delete;
    InjectedZone& operator=(const InjectedZone&) = delete;
};

inline TimeZoneRule DayOfWeekRule(int month, int day, int hour) {
    TimeZoneRule rule;
    rule.month = month;
    rule.dayOfWeek = 0;
    rule.day = day;
    rule.hour = hour;
    return rule;
}

inline TimeZoneInfo Zone(int bias, int daylightBias = 0, TimeZoneRule daylight = {}, TimeZoneRule standard = {}) {
    TimeZoneInfo z;
    z.bias = bias;
    z.daylightBias = daylightBias;
    z.daylightDate = daylight;
    z.standardDate = standard;
    return z;
}

inline const TimeZoneInfo kUtc = Zone(0);
inline const TimeZoneInfo kOneHourEast = Zone(-60);
// Last Sunday of March 02:00 to last Sunday of October 03:00.
inline const TimeZoneInfo kEurope = Zone(-60, -60, DayOfWeekRule(3, 5, 2), DayOfWeekRule(10, 5, 3));
// Ten hours east; daylight time from the first Sunday of October to the first of April.
inline const TimeZoneInfo kSouthern = Zone(-600, -60, DayOfWeekRule(10, 1, 2), DayOfWeekRule(4, 1, 3));
// A half-hour daylight shift, which the date class never applies.
inline const TimeZoneInfo kHalfHourDaylight = Zone(-630, -30, DayOfWeekRule(10, 1, 2), DayOfWeekRule(4, 1, 2));

}  // namespace qvx::zonetest
