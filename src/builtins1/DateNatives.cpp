/*
 * Runs script calls on dates: one dispatcher sorts them by method index into construction, a UTC
 * calculation from components, and methods on an existing date. The only state is the double
 * attached to the date object, which is NaN for an invalid date. A component setter turns that
 * value into local time unless it is a UTC form, splits it into seven components, replaces some,
 * joins them again, converts back and stores the clipped result. Component getters follow the
 * first half of that path and store nothing.
 */
#include "builtins1/DateNatives.h"

#include <cmath>
#include <cstdio>

#include "builtins1/DateArithmetic.h"
#include "builtins1/NativeDouble.h"
#include "foundation/NumberText.h"
#include "movie/Timeline.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "system/Clock.h"

using namespace DateArithmetic;

namespace {

// Equal to kFieldCount, so argument i can fill component i directly; raising it alone would let
// TimeFromComponents write past its array.
constexpr int kMaxArguments = 7;
constexpr double kYearBase = 1900;
constexpr double kTwoDigitYears = 100;
// From version 7 setMonth without a date keeps the day within the new month.
constexpr int kClampedDayVersion = 7;
// From version 8 a new date of the current time is a whole millisecond.
constexpr int kWholeMillisecondVersion = 8;
constexpr const char* kInvalidDate = "Invalid Date";
// Three letters a name with no separators: month 3 starts at offset 9, "Apr", and the %.3s of the
// format ends it there.
constexpr const char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr const char kDayNames[] = "SunMonTueWedThuFriSat";
constexpr int kNameLength = 3;

// The components a setter replaces, in the order of the setters' arguments.
enum Field { kYear, kMonth, kDate, kHours, kMinutes, kSeconds, kMs, kFieldCount };

int CallVersion(const NativeCall& call) {
    return call.callingClip ? call.callingClip->Version() : call.RunningVersion();
}

double CurrentTime() { return PlayerClock::Current().DateMilliseconds(); }

// The arguments as numbers, up to the first undefined one; the rest read as NaN.
struct DateArguments {
    double value[kMaxArguments];
    int count = 0;

    // Stopping at the first undefined argument loses the later ones too: setHours(5, undefined,
    // 30) gives a count of 1, so the minutes and seconds keep their old values.
    explicit DateArguments(const NativeCall& call) {
        for (double& v : value) v = MakeNaN();
        int n = call.argc < kMaxArguments ? call.argc : kMaxArguments;
        while (count < n && !call.argv[count].IsUndefined()) {
            value[count] = call.player->script.ToNumber(call.argv[count]);
            count++;
        }
    }
    bool Given(int i) const { return i < count; }
};

// The components of a time value, by Field.
void Decompose(double t, double* fields) {
    fields[kYear] = YearFromTime(t);
    fields[kMonth] = MonthFromTime(t);
    fields[kDate] = DateFromTime(t);
    fields[kHours] = HourFromTime(t);
    fields[kMinutes] = MinFromTime(t);
    fields[kSeconds] = SecFromTime(t);
    fields[kMs] = MsFromTime(t);
}

// Components out of range carry over as in the language's own date functions: month 12 is January
// of the next year.
double ComponentTime(const double* fields) {
    return MakeDate(MakeDay(fields[kYear], fields[kMonth], fields[kDate]),
                    MakeTime(fields[kHours], fields[kMinutes], fields[kSeconds], fields[kMs]));
}

// The constructor's and Date.UTC's components: month 0, date 1 and zero time unless
// given, and 1900 added to any year below 100.
double TimeFromComponents(const NativeCall& call) {
    // Unlike in DateArguments, an undefined argument does not end the list here; it is converted
    // like the others.
    double fields[kFieldCount] = {0, 0, 1, 0, 0, 0, 0};
    int n = call.argc < kMaxArguments ? call.argc : kMaxArguments;
    for (int i = 0; i < n; i++) fields[i] = call.player->script.ToNumber(call.argv[i]);
    // Negative years are below 100 as well, so -5 becomes 1895, 99 becomes 1999 and 100 stays. NaN
    // fails the comparison and goes on to give an invalid time.
    if (fields[kYear] < kTwoDigitYears) fields[kYear] += kYearBase;
    return ComponentTime(fields);
}

void FormatDateText(double t, char* out, size_t size) {
    double local = std::isnan(t) ? t : ToLocalTime(t);
    double month = MonthFromTime(local);
    double weekDay = WeekDay(local);
    // The negated form also catches NaN, which fails each comparison. Past this point the casts to
    // int and the offsets into the name tables are in range.
    if (!(month >= 0 && month < 12 && weekDay >= 0 && weekDay < 7)) {
        std::snprintf(out, size, "%s", kInvalidDate);
        return;
    }
    // Minutes ahead of UTC. 330 prints as +0530 (330 / 60 is 5, remainder 30) and -210 as -0330,
    // the sign being printed apart from the magnitude.
    double offset = TruncateToInteger((local - t) / kMsPerMinute);
    double magnitude = std::fabs(offset);
    // The values are whole numbers; + 0.0 keeps a negative zero from printing its sign.
    std::snprintf(out, size, "%.3s %.3s %.0f %02.0f:%02.0f:%02.0f GMT%c%02.0f%02.0f %.0f",
                  kDayNames + int(weekDay) * kNameLength, kMonthNames + int(month) * kNameLength,
                  DateFromTime(local) + 0.0, HourFromTime(local) + 0.0, MinFromTime(local) + 0.0,
                  SecFromTime(local) + 0.0, offset >= 0 ? '+' : '-', std::floor(magnitude / kMinutesPerHour) + 0.0,
                  std::fmod(magnitude, kMinutesPerHour) + 0.0, YearFromTime(local) + 0.0);
}

void SetResultDateText(NativeCall& call, double t) {
    char text[96];
    FormatDateText(t, text, sizeof text);
    call.SetResultText(text);
}

// Without the constructor flag the arguments are ignored and the result is text. With it the time
// goes into the this object and no result is set.
void Construct(NativeCall& call) {
    if (!call.constructorFlag) {
        SetResultDateText(call, CurrentTime());
        return;
    }
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    if (!self) return;
    double t;
    if (call.argc == 0) {
        t = CurrentTime();
        // Rounds to the nearest millisecond, so 12.5 becomes 13; earlier versions keep any
        // fraction the clock gives.
        if (CallVersion(call) >= kWholeMillisecondVersion) t = std::floor(t + 0.5);
    } else if (call.argc == 1) {
        // A lone argument is a time value, not a year, and is stored as converted, neither clipped
        // nor truncated.
        t = call.player->script.ToNumber(call.argv[0]);
    } else {
        t = TimeClip(ToUtc(TimeFromComponents(call)));
    }
    // An object that already holds a date value is overwritten in place; attaching is for one that
    // has none yet.
    if (double* value = NativeDoubleOf(self, ActionObject::kKindDate))
        *value = t;
    else
        AttachNativeDouble(self, ActionObject::kKindDate, t);
}

double Getter(int32_t method, double t) {
    switch (method) {
        case DateMethod::kGetFullYear: return YearFromTime(t);
        // 2005 gives 105 and 1899 gives -1.
        case DateMethod::kGetYear: return YearFromTime(t) - kYearBase;
        case DateMethod::kGetMonth: return MonthFromTime(t);
        case DateMethod::kGetDate: return DateFromTime(t);
        case DateMethod::kGetDay: return WeekDay(t);
        case DateMethod::kGetHours: return HourFromTime(t);
        case DateMethod::kGetMinutes: return MinFromTime(t);
        case DateMethod::kGetSeconds: return SecFromTime(t);
        default: return MsFromTime(t);
    }
}

// The first component each setter replaces, and how many it takes.
struct SetterShape {
    Field first;
    int count;
};

// Each shape stays within kFieldCount, and none crosses from the date components into the time
// ones. Set relies on that split when it picks which half of the value to rebuild.
SetterShape ShapeOf(int32_t method) {
    switch (method) {
        case DateMethod::kSetFullYear:
        case DateMethod::kSetYear: return {kYear, 3};
        case DateMethod::kSetMonth: return {kMonth, 2};
        case DateMethod::kSetDate: return {kDate, 1};
        case DateMethod::kSetHours: return {kHours, 4};
        case DateMethod::kSetMinutes: return {kMinutes, 3};
        case DateMethod::kSetSeconds: return {kSeconds, 2};
        default: return {kMs, 1};
    }
}

// The new time value (local, or UTC for the UTC forms) of a component setter on t.
double Set(int32_t method, double t, const DateArguments& args, int version) {
    SetterShape shape = ShapeOf(method);
    bool setsYear = shape.first == kYear;
    // Setting the year of an invalid date starts from 1970.
    if (setsYear && std::isnan(t)) t = 0;
    double fields[kFieldCount];
    Decompose(t, fields);
    for (int i = 0; i < shape.count; i++) {
        // The first component is replaced even when its argument is missing, so setHours() writes
        // NaN and makes the date invalid. Later ones keep their old value unless given.
        if (i == 0 || args.Given(i)) fields[shape.first + i] = args.value[i];
    }
    // Only setYear maps short years: 99 gives 1999, while -1 and 100 stay. setFullYear(99) means
    // the year 99.
    if (method == DateMethod::kSetYear && fields[kYear] >= 0 && TruncateToInteger(fields[kYear]) < kTwoDigitYears)
        fields[kYear] += kYearBase;
    if (method == DateMethod::kSetMonth) {
        // A missing or non-numeric month counts as January instead of making the date invalid.
        if (std::isnan(fields[kMonth])) fields[kMonth] = 0;
        if (!args.Given(1) && version >= kClampedDayVersion) {
            // On 31 March 2005, setMonth(1) finds 28 days and gives 28 February; below version 7
            // day 31 carries over to 3 March.
            double days = DaysInMonth(fields[kYear], TruncateToInteger(fields[kMonth]));
            if (fields[kDate] > days) fields[kDate] = days;
        }
    }
    // Date setters keep the time of day, time setters keep the day. For local forms t is already
    // local, so the two halves are cut at local midnight.
    if (shape.first <= kDate)
        return MakeDate(MakeDay(fields[kYear], fields[kMonth], fields[kDate]), TimeWithinDay(t, version));
    return MakeDate(Day(t), MakeTime(fields[kHours], fields[kMinutes], fields[kSeconds], fields[kMs]));
}

// Returns the clipped value, so the script's result is what the date now holds: NaN when the time
// is out of range.
double Store(double* value, double t) {
    *value = TimeClip(t);
    return *value;
}

// Covers 0 to 15 and 20, the methods that read or replace components.
bool HasUtcForm(int32_t method) { return method <= DateMethod::kSetMilliseconds || method == DateMethod::kSetYear; }

// A method of a date object: local at index n, UTC at kUtcForm + n.
void Member(NativeCall& call, double* value) {
    // Index 137 splits into the UTC form and method 9, setFullYear; from here on only the local
    // index is compared.
    bool utc = call.methodIndex >= DateMethod::kUtcForm;
    int32_t method = utc ? call.methodIndex - DateMethod::kUtcForm : call.methodIndex;
    double t = *value;
    if (utc && !HasUtcForm(method)) {
        // These indexes store the value clipped, except toString's, which does nothing.
        if (method != DateMethod::kToString) call.SetResultNumber(Store(value, t));
        return;
    }
    switch (method) {
        case DateMethod::kGetTime: call.SetResultNumber(t); return;
        // Without an argument value[0] is NaN, so the date becomes invalid.
        case DateMethod::kSetTime: call.SetResultNumber(Store(value, DateArguments(call).value[0])); return;
        // Positive when local time is behind UTC: three hours behind gives 180, the opposite sign
        // to the offset in the date's text.
        case DateMethod::kGetTimezoneOffset: call.SetResultNumber((t - ToLocalTime(t)) / kMsPerMinute); return;
        case DateMethod::kToString: SetResultDateText(call, t); return;
        default: break;
    }
    if (method <= DateMethod::kGetMilliseconds) {
        call.SetResultNumber(std::isnan(t) ? t : Getter(method, utc ? t : ToLocalTime(t)));
    } else if (HasUtcForm(method)) {
        DateArguments args(call);
        int version = CallVersion(call);
        if (utc) {
            call.SetResultNumber(Store(value, Set(method, t, args, version)));
        } else {
            double local = std::isnan(t) ? t : ToLocalTime(t);
            // The conversion back comes after the change, so the zone offset applied is the one
            // for the new local time, not for the old.
            call.SetResultNumber(Store(value, ToUtc(Set(method, local, args, version))));
        }
    } else {
        // The other local indexes store the value clipped after a round trip to local time.
        call.SetResultNumber(Store(value, std::isnan(t) ? t : ToUtc(ToLocalTime(t))));
    }
}

}  // namespace

void DateDispatcher(NativeCall& call) {
    if (call.methodIndex == DateMethod::kConstructor) {
        Construct(call);
        return;
    }
    if (call.methodIndex == DateMethod::kUtc) {
        // The components count as UTC, so there is no zone conversion, and the value is not
        // clipped. With fewer than two arguments the result is left unset.
        if (call.argc >= 2) call.SetResultNumber(TimeFromComponents(call));
        return;
    }
    // Indexes from 258 up stop here too, so Member sees 0 to 255.
    if (call.methodIndex < 0 || call.methodIndex >= DateMethod::kConstructor) return;
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    // A this value that holds no date double ends the call without a result.
    if (double* value = NativeDoubleOf(self, ActionObject::kKindDate)) Member(call, value);
}
