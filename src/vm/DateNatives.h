#pragma once
// The date class's natives over time values: construction from components, the component
// getters and setters in local time and UTC, the text forms and the parser. No error is
// ever thrown: bad input gives NaN time values and "Invalid Date".

#include <cstddef>
#include <cstdint>

namespace qvx {

enum DateTextForm : int {
    kDateTextFull = 0,        // "Tue Feb 20 14:30:00 GMT+0100 2007"
    kDateTextDate = 1,        // "Tue Feb 20 2007"
    kDateTextTime = 2,        // "14:30:00 GMT+0100"
    kDateTextLocale = 3,      // "Tue Feb 20 2007 2:30:00 PM"
    kDateTextLocaleDate = 4,  // as form 1
    kDateTextLocaleTime = 5,  // "2:30:00 PM"
    kDateTextUtc = 6,         // "Tue Feb 20 13:30:00 2007 GMT"
    kDateTextFormCount = 7
};

// Component indices of GetComponent: 0 to 7 in UTC, 8 to 15 the same in local time.
enum DateComponent : int {
    kDateFullYear = 0, kDateMonth, kDateDate, kDateDay, kDateHours, kDateMinutes, kDateSeconds,
    kDateMilliseconds,
    kDateLocalOffset = 8,  // add to a UTC index for local time
    kDateTimezoneOffset = 16,
    kDateTimeValue = 17,
};

// Room for any text form.
constexpr size_t kDateTextMax = 160;

class DateNatives {
public:
    // Year, month, date, hours, minutes, seconds, ms; the first `count` given (date defaults
    // to 1, the others to 0). A year below 100 gets 1900 added. Local time unless utc; the
    // value is not clipped.
    static constexpr int kComponentCount = 7;
    static double FromComponents(const double* values, int count, bool utc);
    static double GetComponent(double t, int index);
    // A negative index works in UTC; |index| is the first component set (1 full year to
    // 7 ms); the values fill the components from there. The new time value.
    static double SetComponents(double t, int signedIndex, const double* values, int count);
    // The text of a form (DateTextForm); its length. "Invalid Date" for NaN.
    static size_t ToText(double t, int form, char16_t* out);
    static double Parse(const char16_t* units, size_t count);
};

}  // namespace qvx
