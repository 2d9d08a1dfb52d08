// A 64-bit time_t here: dates reach 275,000 years either side of 1970, far beyond the
// 32-bit range. No time_t leaves this file.
#define _FILE_OFFSET_BITS 64
#define _TIME_BITS 64

#include "platform/LocalTime.h"

#include <cmath>
#include <ctime>
#include <mutex>

static_assert(sizeof(time_t) == 8, "dates need a 64-bit time_t");

namespace {

constexpr double kMsPerSecond = 1000.0;
// Dates end at 8.64e15 ms either side of 1970; offsets are asked a little beyond that,
// while a local time is turned back into UTC.
constexpr double kOffsetRangeMs = 8.64e15 + 2 * 86400000.0;

void InitialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { tzset(); });
}

}  // namespace

double LocalTime::StandardOffset() {
    InitialiseOnce();
    // The C library keeps the standard offset in seconds west of UTC.
    return -double(timezone) * kMsPerSecond;
}

double LocalTime::DaylightSaving(double t) {
    if (!(std::fabs(t) <= kOffsetRangeMs)) return 0;
    InitialiseOnce();
    time_t seconds = time_t(std::floor(t / kMsPerSecond));
    struct tm local;
    if (!localtime_r(&seconds, &local)) return 0;
    return double(local.tm_gmtoff) * kMsPerSecond - StandardOffset();
}
