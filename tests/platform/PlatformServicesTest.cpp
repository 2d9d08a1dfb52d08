/*
 * Checks the numeric, time zone, process and input services that the platform layer offers as free
 * functions. Power and daylight saving results are compared with fixed values, the latter under a
 * zone set for the test. Other tests read the real system: the TZ variable, the clock, the stack
 * and child processes. Several change state of the whole process and must put it back, or later
 * tests would see it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/PlatformServices.h"
#include "platform/TempFolder.h"
#include "system/Clock.h"
#include "system/CodePage.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kHour = 3600000.0;
}  // namespace

TEST(PowWithScriptRules, EdgeCases) {
    struct Case {
        double x, y, expected;
    };
    // These rules part from C's pow, which gives 1 for 1 to an infinite power and for -1 to an
    // infinite power; here both are NaN. 1.0 / 3 is not integral, so -8 to that power is NaN and
    // not -2.
    const Case kCases[] = {
        {-8, 1.0 / 3, kNaN}, {-2, 3, -8},   {1, kInf, kNaN},  {-1, -kInf, kNaN}, {0.5, -kInf, kInf},
        {0.5, kInf, 0},      {2, kInf, kInf}, {2, -kInf, 0},  {0, -1, kInf},     {kNaN, 0, 1},
        {2, kNaN, kNaN},     {-2, 2, 4},    {2, -2, 0.25},    {4, 0.5, 2},       {0, 0.5, 0},
        {0, -0.5, kInf},     {-3, 1e20, kInf},  // integral but past the 64-bit range: even
        {-0.5, 1e20, 0},
    };
    for (const Case& c : kCases) {
        for (double (*pow)(double, double) : {PowWithScriptRules, PowWithScriptRules32}) {
            double got = pow(c.x, c.y);
            // NaN is unequal to itself, so EXPECT_EQ could never pass for it.
            if (std::isnan(c.expected)) {
                EXPECT_TRUE(std::isnan(got)) << c.x << " ^ " << c.y;
            } else {
                EXPECT_EQ(got, c.expected) << c.x << " ^ " << c.y;
            }
        }
    }
}

TEST(PowWithScriptRules, TheTwoFormsTellIntegralExponentsApart) {
    // 2^40 is integral for the 64-bit form only; both agree in value for positive x.
    EXPECT_EQ(PowWithScriptRules(1.0000001, 1099511627776.0), IntegerPower(1.0000001, 1099511627776LL));
    EXPECT_EQ(PowWithScriptRules32(-2, 3), -8);
    EXPECT_EQ(IntegerPower(3, -2), 1.0 / 9);
    EXPECT_EQ(IntegerPower(-2, 0), 1);
}

TEST(FloatingPointPrimitives, FollowTheirRules) {
    EXPECT_EQ(Exp(-kInf), 0);
    EXPECT_EQ(Exp(kInf), kInf);
    EXPECT_DOUBLE_EQ(Asin(0.5), std::asin(0.5));
    EXPECT_DOUBLE_EQ(Acos(0.5), std::acos(0.5));
    int exponent = 0;
    // Three times the smallest subnormal is 3 * 2^-1074, which splits into 0.75 and the exponent
    // -1072. The exponent bits of a subnormal are all zero, so reading them alone would not give
    // this.
    double subnormal = std::numeric_limits<double>::denorm_min() * 3;
    double mantissa = Frexp(subnormal, &exponent);
    EXPECT_EQ(std::ldexp(mantissa, exponent), subnormal);
    EXPECT_GE(mantissa, 0.5);
    EXPECT_LT(mantissa, 1.0);
}

namespace {

// timegm reads the fields as UTC, so the TZ setting plays no part. The struct counts years from
// 1900 and months from 0.
double Utc(int year, int month, int day, int hour) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    return double(timegm(&t)) * 1000.0;
}

}  // namespace

// A year of 0 marks the day-of-week form: {0, 3, 0, 2, 2} means March, Sunday, the second one, at
// 02:00. With a year given, the fourth field is the day of the month.
TEST(TransitionTime, DayOfWeekRules) {
    // March 1st 2026 is a Sunday: the second Sunday is March 8th.
    EXPECT_EQ(TransitionTime(2026, TimeZoneRule{0, 3, 0, 2, 2, 0, 0, 0}), Utc(2026, 3, 8, 2));
    // The fifth Sunday of March 2026 does not exist: the last one, the 29th.
    EXPECT_EQ(TransitionTime(2026, TimeZoneRule{0, 3, 0, 5, 1, 0, 0, 0}), Utc(2026, 3, 29, 1));
    // December's last Wednesday, with the month's end in the next year.
    EXPECT_EQ(TransitionTime(2026, TimeZoneRule{0, 12, 3, 5, 0, 0, 0, 0}), Utc(2026, 12, 30, 0));
    // The absolute form is the date itself.
    EXPECT_EQ(TransitionTime(2026, TimeZoneRule{2026, 7, 0, 4, 12, 30, 0, 0}), Utc(2026, 7, 4, 12) + 30 * 60000.0);
}

namespace {

// Biases are minutes added to local time to get UTC: 300 is five hours behind, and -60 more in
// summer makes it four. Each change is given in the time in force just before it.
TimeZoneInfo Eastern() {
    TimeZoneInfo z;
    z.bias = 300;
    z.daylightBias = -60;
    z.daylightDate = TimeZoneRule{0, 3, 0, 2, 2, 0, 0, 0};
    z.standardDate = TimeZoneRule{0, 11, 0, 1, 2, 0, 0, 0};
    return z;
}

// Sets the test zone for one scope; the destructor removes it even when a failed ASSERT leaves the
// test early.
class ZoneGuard {
public:
    explicit ZoneGuard(const TimeZoneInfo& z) { SetTimeZoneForTesting(&z); }
    ~ZoneGuard() { SetTimeZoneForTesting(nullptr); }
};

}  // namespace

TEST(DaylightSavingOffset, NorthernZone) {
    ZoneGuard zone(Eastern());
    EXPECT_EQ(LocalTimeZoneOffset(), -5 * kHour);
    EXPECT_EQ(DaylightSavingOffset(Utc(2026, 1, 15, 12)), 0);
    EXPECT_EQ(DaylightSavingOffset(Utc(2026, 7, 15, 12)), kHour);
    // March 8th 2026, 02:00 local standard time = 07:00 UTC.
    EXPECT_EQ(DaylightSavingOffset(Utc(2026, 3, 8, 7) - 1), 0);
    EXPECT_EQ(DaylightSavingOffset(Utc(2026, 3, 8, 7)), kHour);
    // November 1st 2026, 02:00 daylight time = 01:00 standard = 06:00 UTC.
    EXPECT_EQ(DaylightSavingOffset(Utc(2026, 11, 1, 6) - 1), kHour);
    EXPECT_EQ(DaylightSavingOffset(Utc(2026, 11, 1, 6)), 0);
}

TEST(DaylightSavingOffset, SouthernZoneSpansTheNewYear) {
    TimeZoneInfo z;
    z.bias = -600;
    z.daylightBias = -60;
    // Daylight time starts in October and ends in April, so the start lies after the end within a
    // calendar year. A plain test for "between start and end" would be wrong in January, June and
    // December alike.
    z.daylightDate = TimeZoneRule{0, 10, 0, 1, 2, 0, 0, 0};
    z.standardDate = TimeZoneRule{0, 4, 0, 1, 3, 0, 0, 0};
    ZoneGuard zone(z);
    EXPECT_EQ(DaylightSavingOffset(Utc(2026, 1, 15, 0)), kHour);
    EXPECT_EQ(DaylightSavingOffset(Utc(2026, 6, 15, 0)), 0);
    EXPECT_EQ(DaylightSavingOffset(Utc(2026, 12, 15, 0)), kHour);
}

TEST(DaylightSavingOffset, IsZeroUnlessTheDaylightBiasIsOneHour) {
    TimeZoneInfo z = Eastern();
    // The dates are still Eastern's and July lies between them, so only the half-hour bias can
    // make the result 0.
    z.daylightBias = -30;
    ZoneGuard zone(z);
    EXPECT_EQ(DaylightSavingOffset(Utc(2026, 7, 15, 12)), 0);
    EXPECT_EQ(DaylightSavingOffset(kNaN), 0);
}

TEST(ReadSystemTimeZone, ReadsTheRulesOfThePosixZone) {
    const char* saved = std::getenv("TZ");
    std::string keep = saved ? saved : "";
    ::setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    // The C library takes up a changed TZ for certain only after tzset, so one follows every
    // change, the final restore included.
    tzset();
    TimeZoneInfo z = ReadSystemTimeZone(2026);
    // EST5 is five hours west, so 300 minutes. M3.2.0 is month 3, week 2, day 0, and a rule
    // without a time means 02:00.
    EXPECT_EQ(z.bias, 300);
    EXPECT_EQ(z.daylightBias, -60);
    EXPECT_EQ(z.daylightDate.month, 3);
    EXPECT_EQ(z.daylightDate.dayOfWeek, 0);
    EXPECT_EQ(z.daylightDate.day, 2);
    EXPECT_EQ(z.daylightDate.hour, 2);
    EXPECT_EQ(z.standardDate.month, 11);
    EXPECT_EQ(z.standardDate.day, 1);
    EXPECT_EQ(z.standardDate.hour, 2);
    ::setenv("TZ", "UTC0", 1);
    tzset();
    TimeZoneInfo utc = ReadSystemTimeZone(2026);
    EXPECT_EQ(utc.bias, 0);
    // Month 0 marks a zone without daylight saving.
    EXPECT_EQ(utc.daylightDate.month, 0);
    if (saved) ::setenv("TZ", keep.c_str(), 1);
    else ::unsetenv("TZ");
    tzset();
}

TEST(PlatformServices, ClockRandomStackAndSpeed) {
    double now = CurrentTimeMs();
    EXPECT_NEAR(now, double(std::time(nullptr)) * 1000.0, 5000.0);
    uint8_t a[32] = {}, b[32] = {};
    ASSERT_TRUE(GetRandomBytes(a, sizeof a));
    ASSERT_TRUE(GetRandomBytes(b, sizeof b));
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    int local = 0;
    uintptr_t base = GetStackAllocationBase();
    ASSERT_NE(base, 0u);
    // The base is the stack's lowest address, so a local variable lies above it, here by less than
    // 256 MiB.
    EXPECT_LT(base, uintptr_t(&local));
    EXPECT_LT(uintptr_t(&local) - base, uintptr_t(256u << 20));
    EXPECT_GT(ReadProcessorSpeed(), 0);
}

TEST(SpawnProcess, ArgumentsReachTheProgramUntouchedByAShell) {
    TempFolder tmp;
    std::string name = tmp.Path() + "/a;b $(echo x) `y` 'q'";
    // A shell would end the command at the semicolon and leave a file named a; passed on as it is,
    // the whole text is one file name.
    int32_t pid = SpawnProcess({"touch", name});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitProcess(pid, 5000), 0);
    struct stat st;
    EXPECT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(::stat((tmp.Path() + "/a").c_str(), &st), -1);
    EXPECT_EQ(SpawnProcess({"/nonexistent/program"}), -1);
    EXPECT_EQ(SpawnProcess({}), -1);
    // A program that does not end in time is left to run; the wait is bounded.
    int32_t sleeper = SpawnProcess({"sleep", "1"});
    ASSERT_GT(sleeper, 0);
    EXPECT_EQ(WaitProcess(sleeper, 10), -1);
    // The timed-out wait must leave the child waitable, so that this second wait can still collect
    // its exit code.
    EXPECT_EQ(WaitProcess(sleeper, 5000), 0);
}

// The state letter of /proc/<pid>/stat, or 0 when the process is gone altogether.
static char ProcessState(int32_t pid) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return 0;
    char line[512] = {};
    size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    // The program name stands in parentheses and may itself hold spaces or a ')', so the search is
    // for the last one; the state letter follows it after one space.
    const char* close = std::strrchr(line, ')');
    return n && close && close[1] == ' ' ? close[2] : 0;
}

TEST(SpawnDetachedProcess, AFinishedProgramLeavesNoZombie) {
    int32_t pid = SpawnDetachedProcess({"true"});
    ASSERT_GT(pid, 0);
    char state = 'R';
    // Allows up to 500 * 10 ms = 5 s. A zombie keeps its /proc entry, so the state would stay 'Z'
    // and never become 0.
    for (int i = 0; i < 500 && state; i++) {
        state = ProcessState(pid);
        if (state) SleepMilliseconds(10);
    }
    EXPECT_EQ(state, 0) << "the child is still listed, state " << state;
    EXPECT_EQ(SpawnDetachedProcess({"/nonexistent/program"}), -1);
}

TEST(IsInputLeadByte, OnlyWithAMultiByteSystemCodePage) {
    // The code page is a setting of the whole process, so it is kept here and restored at the end,
    // after the input source is cleared.
    uint32_t saved = SystemAnsiCodePage();
    SetSystemAnsiCodePage(kCodePageWestern);
    EXPECT_FALSE(IsInputLeadByte(0x82));
    SetSystemAnsiCodePage(kCodePageJapanese);
    EXPECT_TRUE(IsInputLeadByte(0x82));
    EXPECT_FALSE(IsInputLeadByte('A'));
    // An input method with a single-byte code page has no lead bytes.
    SetInputCodePageSource([]() -> uint32_t { return kCodePageWestern; });
    EXPECT_FALSE(IsInputLeadByte(0x82));
    SetInputCodePageSource(nullptr);
    SetSystemAnsiCodePage(saved);
}
