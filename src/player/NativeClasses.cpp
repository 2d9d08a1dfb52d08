#include "player/NativeClasses.h"

namespace {

// Constant-initialised, so that it is null before any registration runs.
const NativeClasses* gRegistered = nullptr;

}  // namespace

bool NativeClasses::Register(const NativeClasses* classes) {
    gRegistered = classes;
    return true;
}

const NativeClasses* NativeClasses::Registered() { return gRegistered; }
