#pragma once
// Small services the player takes from the system: random bytes, the floating-point
// primitives with the script rules for powers, the time zone and the clock, a thread's
// stack base, the processor speed and processes started from argument vectors.

#include <cstdint>
#include <string>
#include <vector>

bool GetRandomBytes(void* buffer, size_t count);

// Floating-point primitives (double precision). TruncateDoubleToInt64 and FixedDiv are
// the foundation's (TruncateDouble.h, FixedMath.h).
double Floor(double x);
double Ceil(double x);
double Fabs(double x);
double Sqrt(double x);
double Sin(double x);
double Cos(double x);
double Tan(double x);
double Atan(double x);
double Atan2(double y, double x);
double Asin(double x);
double Acos(double x);
double Exp(double x);
double Log(double x);
double Fmod(double x, double y);
double Frexp(double x, int* exponent);
double IntegerPower(double x, int64_t n);
// Powers as scripts define them; the second form tells an integral exponent by its
// rounded 32-bit integer instead of its truncated 64-bit one.
double PowWithScriptRules(double x, double y);
double PowWithScriptRules32(double x, double y);

// A time-zone rule as the system reports it: month 0 means no rule. With year 0 the
// rule is "the day-th dayOfWeek (0 Sunday) of month", day 5 being the last one;
// otherwise it is that date.
struct TimeZoneRule {
    int32_t year = 0;
    int32_t month = 0;
    int32_t dayOfWeek = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t milliseconds = 0;
};

struct TimeZoneInfo {
    int32_t bias = 0;          // minutes, UTC minus local standard time
    int32_t daylightBias = 0;  // minutes added to bias during daylight time (-60 for one hour)
    TimeZoneRule standardDate; // when daylight time ends, in local daylight time
    TimeZoneRule daylightDate; // when it starts, in local standard time
};

// Local time zone offset in ms (LocalTZA) and the daylight offset at t (ms since 1970 UTC).
double LocalTimeZoneOffset();
double DaylightSavingOffset(double t);
double CurrentTimeMs();
// The transition of a rule in year y, in ms of local time since 1970.
double TransitionTime(int32_t year, const TimeZoneRule& rule);
// The system's zone as such rules, read from the C library for the given year.
TimeZoneInfo ReadSystemTimeZone(int32_t year);
// Installs a fixed zone (tests) that ReadSystemTimeZone and the local-time functions
// answer; null goes back to the system's.
void SetTimeZoneForTesting(const TimeZoneInfo* info);

// The lowest address of the calling thread's stack reservation; 0 when unknown.
uintptr_t GetStackAllocationBase();

// Whether the byte starts a double-byte keystroke: the system code page is a multi-byte
// one and the byte leads in the input code page (the system's until the input method
// supplies its own).
bool IsInputLeadByte(uint8_t byte);
void SetInputCodePageSource(uint32_t (*source)());

// The processor speed in MHz, 500 when the system does not say.
int32_t ReadProcessorSpeed();

// Starts a program with these arguments (argv[0] is the program, looked up on PATH when
// it has no "/"); never through a shell. Answers the process id, or -1. With a folder,
// the process starts there.
int32_t SpawnProcess(const std::vector<std::string>& argv, const std::string& folder = std::string());
// Waits at most timeoutMs for the process to end; its exit status, or -1 when it did not
// end in time or cannot be waited for. A process left running is reaped later by the
// caller or the system.
int32_t WaitProcess(int32_t pid, uint32_t timeoutMs);
// Starts a program nobody waits for: it is collected when it ends, so no finished child
// stays behind. The process id, or -1.
int32_t SpawnDetachedProcess(const std::vector<std::string>& argv, const std::string& folder = std::string());
