#pragma once
// Native 103, the Date class: a date is an object of kind 8 whose owned double is its
// time value (ms since 1970 UTC). Method indexes 0 to 20 are the local getters and
// setters, getTime, setTime, getTimezoneOffset, toString and setYear; 128 + n is the UTC
// form of n; 256 is the constructor (called as a function, the text of the current
// time) and 257 Date.UTC. Behaviour follows the file version of the calling clip's movie.

#include <cstdint>

struct NativeCall;

constexpr uint32_t kNativeDate = 103;

namespace DateMethod {
enum : int32_t {
    kGetFullYear = 0,
    kGetYear = 1,
    kGetMonth = 2,
    kGetDate = 3,
    kGetDay = 4,
    kGetHours = 5,
    kGetMinutes = 6,
    kGetSeconds = 7,
    kGetMilliseconds = 8,
    kSetFullYear = 9,
    kSetMonth = 10,
    kSetDate = 11,
    kSetHours = 12,
    kSetMinutes = 13,
    kSetSeconds = 14,
    kSetMilliseconds = 15,
    kGetTime = 16,
    kSetTime = 17,
    kGetTimezoneOffset = 18,
    kToString = 19,
    kSetYear = 20,
    // Added to a local method's index for its UTC form.
    kUtcForm = 128,
    kConstructor = 256,
    kUtc = 257,
};
}  // namespace DateMethod

void DateDispatcher(NativeCall& call);
