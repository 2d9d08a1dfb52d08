/*
 * Wraps C library and kernel calls for random bytes, math, time zones, stack bounds and child
 * processes, and adds its own rules where a plain call is not enough. The power functions try
 * exact integer exponents first and leave the rest to a shared fallback. The local-time functions
 * scan the C library's offsets for a year, turn the changes into month-and-weekday rules, and keep
 * the result in a mutex-guarded cache until the local date changes. An installed test zone
 * overrides both the cache and the scan. Spawned processes are collected either by a polling wait
 * or by a detached thread.
 */
#include "platform/PlatformServices.h"

#include <pthread.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "foundation/TruncateDouble.h"
#include "system/Clock.h"
#include "system/CodePage.h"

extern char** environ;

bool GetRandomBytes(void* buffer, size_t count) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // advances by what arrived and retries on EINTR. After a failure the buffer may be partly
        // filled.
        ssize_t got = getrandom(out, count, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out += got;
        count -= size_t(got);
    }
    return true;
}

double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
double Fabs(double x) { return std::fabs(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Atan(double x) { return std::atan(x); }
double Atan2(double y, double x) { return std::atan2(y, x); }
// For |x| > 1 the square root is NaN, which atan2 passes on, so out-of-range input answers NaN. At
// x = 1 it is atan2(1, 0), a quarter turn.
double Asin(double x) { return std::atan2(x, std::sqrt(1 - x * x)); }
double Acos(double x) { return std::atan2(std::sqrt(1 - x * x), x); }
double Log(double x) { return std::log(x); }
double Fmod(double x, double y) { return std::fmod(x, y); }

double Exp(double x) {
    if (std::isinf(x)) return x < 0 ? 0.0 : x;
    return std::exp(x);
}

double Frexp(double x, int* exponent) {
    // Subnormals are scaled into the normal range first.
    if (x != 0 && std::fabs(x) < std::numeric_limits<double>::min()) {
        // Multiplying by a power of two is exact here, so only the exponent needs correcting. For
        // 2^-1074 the scaled value is 2^-1020, giving 0.5 and -1019; less 54 that is -1073, and
        // 0.5 * 2^-1073 is the input again.
        double m = std::frexp(x * 18014398509481984.0, exponent);  // 2^54
        *exponent -= 54;
        return m;
    }
    return std::frexp(x, exponent);
}

// Squares repeatedly and multiplies in the squares whose bit is set in the exponent. For 3^5
// (binary 101) the result takes 3, skips 9, then takes 81, giving 243. A negative exponent takes
// the reciprocal only at the end.
double IntegerPower(double x, int64_t n) {
    // Negating in unsigned arithmetic keeps the smallest int64_t defined: it becomes 2^63, where a
    // signed negation would overflow.
    uint64_t k = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
    double result = 1;
    double square = x;
    while (k) {
        if (k & 1) result *= square;
        square *= square;
        k >>= 1;
    }
    return n < 0 ? 1 / result : result;
}

namespace {

// Expects y to be neither NaN nor zero; both callers settle those first. Integral exponents arrive
// only when they are too large for the caller's integer form.
double PowRest(double x, double y) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    double inf = std::numeric_limits<double>::infinity();
    double ax = std::fabs(x);
    if (std::isinf(y)) {
        // C's pow answers 1 for a base of 1 or -1 with an infinite exponent; here it is NaN, so
        // this must be tested before the library is used.
        if (ax == 1 || std::isnan(x)) return nan;
        if (y > 0) return ax > 1 ? inf : 0.0;
        return ax > 1 ? 0.0 : inf;
    }
    if (x < 0) {
        if (y != std::floor(y)) return nan;
        double magnitude = std::pow(ax, y);
        // An odd exponent keeps the base's sign. From the 32-bit form, y = 2147483649 gets here
        // with remainder 1 and negates the magnitude; for negative odd y the remainder is -1,
        // which also counts.
        return std::fmod(y, 2) != 0 ? -magnitude : magnitude;
    }
    if (x > 0) return std::pow(x, y);
    if (x == 0) return y < 0 ? inf : 0.0;
    return nan;
}

}  // namespace

double PowWithScriptRules(double x, double y) {
    if (std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
    // Comes before any look at x, so even a NaN base answers 1.
    if (y == 0) return 1;
    int64_t n = TruncateDoubleToInt64(y);
    // The round trip through the integer proves y integral: 2.5 truncates to 2, differs, and goes
    // to PowRest.
    if (std::isfinite(y) && double(n) == y) return IntegerPower(x, n);
    return PowRest(x, y);
}

double PowWithScriptRules32(double x, double y) {
    if (std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
    if (y == 0) return 1;
    // The range test must precede the cast, since converting an out-of-range double to int32_t is
    // undefined. An exponent of -2147483648 therefore goes to PowRest.
    if (std::isfinite(y) && std::fabs(y) <= 2147483647.0) {
        int32_t n = int32_t(std::nearbyint(y));
        if (double(n) == y) return IntegerPower(x, n);
    }
    return PowRest(x, y);
}

// ---- Time zone and clock ----

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kMsPerHour = 3600000.0;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int32_t m, int32_t d) {
    // Years are counted from March, so a leap day falls at the end of its year and January and
    // February belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps the year of the 400-year era within 0 to
    // 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 moves day 0 to 1970-01-01. For that date y is 1969, era 4
    // and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// Adding 11 keeps the remainder positive for days before 1970: day 0 gives 4 (Thursday), day -1
// gives 3.
int32_t WeekDayOfDays(int64_t days) { return int32_t(((days % 7) + 11) % 7); }  // 1970-01-01 was a Thursday

// The inverse of DaysFromCivil, keeping only the year. The time must be finite, since it is cast
// to an integer.
int32_t YearOfMs(double t) {
    // Floor, not truncation, puts -1 ms on day -1 and so in 1969.
    int64_t days = int64_t(std::floor(t / kMsPerDay));
    // Civil from days.
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t doe = days - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int32_t m = int32_t(mp < 10 ? mp + 3 : mp - 9);
    return int32_t(y + (m <= 2));
}

// The system's rules for the year, whatever test zone is installed.
TimeZoneInfo ReadZoneRules(int32_t year);

struct ZoneCache {
    // Guards every other field. It is not recursive, so code holding it must not call a function
    // that takes it.
    std::mutex lock;
    bool haveTest = false;
    TimeZoneInfo test;
    TimeZoneInfo info;
    // The local day number of the last read; the minimum value matches no real day and forces a
    // read.
    int64_t readOnDay = std::numeric_limits<int64_t>::min();
};

ZoneCache& Zone() {
    // Never deleted, so the cache stays usable by code that runs during program exit.
    static ZoneCache* cache = new ZoneCache();
    return *cache;
}

// The zone info, read again when the local date changed since the last read.
TimeZoneInfo RefreshTimeZone() {
    ZoneCache& z = Zone();
    std::lock_guard<std::mutex> hold(z.lock);
    if (z.haveTest) return z.test;
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    int64_t day = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    if (day != z.readOnDay) {
        // Runs with the lock held, which works because ReadZoneRules does not touch the cache.
        // ReadSystemTimeZone here would deadlock.
        z.info = ReadZoneRules(local.tm_year + 1900);
        z.readOnDay = day;
    }
    return z.info;
}

long OffsetAt(time_t t, bool* dst) {
    struct tm local;
    localtime_r(&t, &local);
    if (dst) *dst = local.tm_isdst > 0;
    return local.tm_gmtoff;
}

// The rule for a transition at instant `at` (the first second of the new offset), in the
// local time of the offset before it, in day-of-week form.
TimeZoneRule RuleAt(time_t at, long offsetBefore) {
    time_t localSeconds = at + offsetBefore;
    // Rounds down, so an instant before 1970 still gets a second of the day between 0 and 86399.
    int64_t days = int64_t(localSeconds >= 0 ? localSeconds / 86400 : (localSeconds - 86399) / 86400);
    int64_t secondOfDay = int64_t(localSeconds) - days * 86400;
    struct tm civil;
    time_t midnight = time_t(days * 86400);
    // The seconds already include the local offset, so they are broken down as UTC to avoid
    // shifting them twice.
    gmtime_r(&midnight, &civil);
    TimeZoneRule rule;
    rule.month = civil.tm_mon + 1;
    rule.dayOfWeek = civil.tm_wday;
    rule.day = (civil.tm_mday - 1) / 7 + 1;
    int32_t monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int32_t year = civil.tm_year + 1900;
    if ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) monthDays[1] = 29;
    // A weekday with no later occurrence in the month is reported as the last one. In a 31-day
    // month the 25th becomes 5, while the 24th stays 4 because the 31st still follows.
    if (civil.tm_mday + 7 > monthDays[civil.tm_mon]) rule.day = 5;  // the last one of the month
    rule.hour = int32_t(secondOfDay / 3600);
    rule.minute = int32_t(secondOfDay / 60 % 60);
    rule.second = int32_t(secondOfDay % 60);
    return rule;
}

// The first second in (from, to] whose offset differs from the one at from.
time_t FindChange(time_t from, time_t to) {
    long start = OffsetAt(from, nullptr);
    // Bisects with `from` kept at the starting offset and `to` at a different one, so the caller
    // must pass a span whose ends differ. A day takes at most 17 halvings.
    while (to - from > 1) {
        time_t mid = from + (to - from) / 2;
        if (OffsetAt(mid, nullptr) == start) from = mid; else to = mid;
    }
    return to;
}

}  // namespace

TimeZoneInfo ReadSystemTimeZone(int32_t year) {
    ZoneCache& z = Zone();
    {
        std::lock_guard<std::mutex> hold(z.lock);
        if (z.haveTest) return z.test;
    }
    return ReadZoneRules(year);
}

namespace {

TimeZoneInfo ReadZoneRules(int32_t year) {
    TimeZoneInfo info;
    time_t begin = time_t(DaysFromCivil(year, 1, 1) * 86400);
    time_t end = time_t(DaysFromCivil(year + 1, 1, 1) * 86400);
    bool dst = false;
    long first = OffsetAt(begin, &dst);
    long standard = first;
    long daylight = first;
    time_t toDaylight = 0, toStandard = 0;
    long previous = first;
    bool previousDst = dst;
    // Day steps find each change; a search narrows it to the second.
    for (time_t t = begin + 86400; t <= end; t += 86400) {
        bool nowDst = false;
        long offset = OffsetAt(t, &nowDst);
        if (offset != previous) {
            time_t at = FindChange(t - 86400, t);
            // Only a change of both the offset and the daylight flag makes a rule. An offset
            // change with the flag unchanged just becomes the new value to compare with.
            if (nowDst && !previousDst) {
                toDaylight = at;
                daylight = offset;
                standard = previous;
                info.daylightDate = RuleAt(at, previous);
            } else if (!nowDst && previousDst) {
                toStandard = at;
                standard = offset;
                daylight = previous;
                info.standardDate = RuleAt(at, previous);
            }
            previous = offset;
            previousDst = nowDst;
        }
    }
    // Both transitions are needed to describe daylight time; with only one, the half-filled rules
    // are discarded.
    if (!toDaylight || !toStandard) {
        // No daylight time this year: one fixed offset.
        info = TimeZoneInfo();
        long offset = dst ? OffsetAt(begin + 183 * 86400, nullptr) : first;
        info.bias = int32_t(-offset / 60);
        return info;
    }
    // The system counts seconds east of UTC and bias counts minutes west, hence the sign: an
    // offset of 3600 gives -60, and daylight time at 7200 gives a daylightBias of -60.
    info.bias = int32_t(-standard / 60);
    info.daylightBias = int32_t(-(daylight - standard) / 60);
    return info;
}

}  // namespace

void SetTimeZoneForTesting(const TimeZoneInfo* info) {
    ZoneCache& z = Zone();
    std::lock_guard<std::mutex> hold(z.lock);
    z.haveTest = info != nullptr;
    if (info) z.test = *info;
    // Forces a fresh read of the system's rules once the test zone is removed.
    z.readOnDay = std::numeric_limits<int64_t>::min();
}

double TransitionTime(int32_t year, const TimeZoneRule& rule) {
    double timeOfDay = ((rule.hour * 60.0 + rule.minute) * 60.0 + rule.second) * 1000.0 + rule.milliseconds;
    // A nonzero rule.year only marks the rule as a fixed date; the date is built in the year
    // passed in.
    if (rule.year != 0) {
        return double(DaysFromCivil(year, rule.month, rule.day)) * kMsPerDay + timeOfDay;
    }
    int64_t first = DaysFromCivil(year, rule.month, 1);
    int64_t next = rule.month == 12 ? DaysFromCivil(year + 1, 1, 1) : DaysFromCivil(year, rule.month + 1, 1);
    int64_t d = first;
    int32_t weekday = WeekDayOfDays(d);
    if (weekday != rule.dayOfWeek) d += ((rule.dayOfWeek - weekday) % 7 + 7) % 7;
    // Day 5 may run past the month, and the loop below steps back a week. For the last Sunday of
    // October 2024, the first Sunday is the 6th, plus 28 days is November 3, and one step back
    // gives October 27.
    d += int64_t(rule.day - 1) * 7;
    while (d >= next) d -= 7;
    return double(d) * kMsPerDay + timeOfDay;
}

double LocalTimeZoneOffset() { return -double(RefreshTimeZone().bias) * 60000.0; }

double DaylightSavingOffset(double t) {
    TimeZoneInfo info = RefreshTimeZone();
    // Only a daylight shift of exactly one hour is applied; any other shift, or no rule, counts as
    // no daylight time.
    if (info.daylightBias != -60 || info.daylightDate.month == 0) return 0;
    if (!std::isfinite(t)) return 0;
    int32_t y = YearOfMs(t);
    double start = TransitionTime(y, info.daylightDate);
    // The end rule is in local daylight time; taking off the hour puts both bounds in standard
    // time, like `local` below.
    double end = TransitionTime(y, info.standardDate) - kMsPerHour;
    double local = t - info.bias * 60000.0;
    if (end > start) return start <= local && local < end ? kMsPerHour : 0;
    // Here daylight time spans the new year, as in the southern hemisphere, so standard time is
    // the stretch between end and start.
    return end <= local && local < start ? 0 : kMsPerHour;
}

double CurrentTimeMs() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Whole 100-ns units, as the system clock gives them.
    return double(int64_t(now.tv_sec) * 10000000 + now.tv_nsec / 100) * 0.0001;
}

uintptr_t GetStackAllocationBase() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* base = nullptr;
    size_t size = 0;
    int ok = pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    return ok == 0 ? uintptr_t(base) : 0;
}

namespace {
std::atomic<uint32_t (*)()> inputCodePageSource{nullptr};
}

void SetInputCodePageSource(uint32_t (*source)()) { inputCodePageSource.store(source); }

bool IsInputLeadByte(uint8_t byte) {
    if (!CodePageIsMultiByte(SystemAnsiCodePage())) return false;
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces the source.
    uint32_t (*source)() = inputCodePageSource.load();
    return CodePageIsLeadByte(source ? source() : SystemAnsiCodePage(), byte);
}

int32_t ReadProcessorSpeed() {
    FILE* f = std::fopen("/proc/cpuinfo", "r");
    if (!f) return 500;
    char line[256];
    int32_t mhz = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "cpu MHz", 7) != 0) continue;
        const char* colon = std::strchr(line, ':');
        // Takes the first processor's line only and drops the fraction: 2899.998 becomes 2899.
        if (colon) mhz = int32_t(std::strtod(colon + 1, nullptr));
        break;
    }
    std::fclose(f);
    return mhz > 0 ? mhz : 500;
}

int32_t SpawnProcess(const std::vector<std::string>& argv, const std::string& folder) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which outlive the spawn call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The directory change happens in the child before the program is started, so a relative
    // argv[0] containing "/" is resolved from that folder.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    int rc = argv[0].find('/') == std::string::npos
                 ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                 : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? int32_t(pid) : -1;
}

int32_t SpawnDetachedProcess(const std::vector<std::string>& argv, const std::string& folder) {
    const int32_t pid = SpawnProcess(argv, folder);
    // The detached thread collects the child, so the returned id must not be passed to
    // WaitProcess, which would compete for the exit status.
    if (pid > 0) std::thread([pid] { waitpid(pid_t(pid), nullptr, 0); }).detach();
    return pid;
}

int32_t WaitProcess(int32_t pid, uint32_t timeoutMs) {
    if (pid <= 0) return -1;
    uint64_t deadline = MonotonicMilliseconds() + timeoutMs;
    for (;;) {
        int status = 0;
        pid_t got = waitpid(pid_t(pid), &status, WNOHANG);
        // A process ended by a signal answers 128 plus the signal number, for example 137 for
        // signal 9.
        if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        if (got < 0) return -1;
        // Tested after the first waitpid, so a timeout of 0 still polls once.
        if (MonotonicMilliseconds() >= deadline) return -1;
        SleepMilliseconds(5);
    }
}
