#pragma once
// Native 107, the Boolean class: instances of kind 5 keep their truth value (0 or 1) as
// their native data word.

#include <cstdint>

struct NativeCall;

// Method indexes of native 107.
enum BooleanMethod : int32_t {
    kBooleanValueOf = 0,
    kBooleanToString = 1,
    kBooleanConstruct = 2,
};

void BooleanDispatcher(NativeCall& call);
