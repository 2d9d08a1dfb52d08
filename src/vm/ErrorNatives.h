#pragma once
#include <cstdint>

#include "vm/VmValue.h"

namespace qvx {

class VmRuntime;

// Natives of the library's error classes, in the native calling form: argv[0] the
// receiver, then the arguments; argc counts the receiver.
class ErrorNatives {
public:
    // Error.messageOf (number, texts...): the host's message for the number with up to six
    // texts (each argument through ToString), the empty string when the host has none.
    static VmValue MessageOf(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
};

}  // namespace qvx
