#pragma once
// Native 106, the Number class: instances of kind 4 hold their value as an owned double.

#include <cstdint>

struct NativeCall;

// Method indexes of native 106.
enum NumberMethod : int32_t {
    kNumberToString = 0,
    kNumberValueOf = 1,
    kNumberConstruct = 2,
};

void NumberDispatcher(NativeCall& call);
