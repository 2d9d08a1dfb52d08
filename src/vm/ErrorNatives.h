#pragma once
#include <cstdint>

#include "vm/VmValue.h"

namespace qvx {

class VmObject;
class VmRuntime;

// Natives of the library's error classes, in the native calling form: argv[0] the
// receiver, then the arguments; argc counts the receiver.
class ErrorNatives {
public:
    // Error.messageOf (number, texts...): the host's message for the number with up to six
    // texts (each argument through ToString), the empty string when the host has none.
    static VmValue MessageOf(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
    // The constructor of every error class (message, number): the message through
    // ToString, the empty string when it is missing or undefined; the number through
    // ToInt32, 0 when missing.
    static VmValue Construct(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
    // Error.prototype.toString: the receiver's name ("Error" when undefined) and message
    // (the empty string when undefined or the null string of its slot) as "name: message",
    // either alone when the other is empty. A receiver that is not an object is 1009 or
    // 1010 for null and undefined, else 1034.
    static VmValue ToString(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
    // What the constructor stores, for the errors the machine makes itself.
    static void Initialize(VmRuntime* rt, VmObject* error, VmString* message, int32_t number);

    // The slots Error declares first: every error class derives from it.
    static constexpr uint32_t kMessageSlot = 0;
    static constexpr uint32_t kNumberSlot = 1;
};

}  // namespace qvx
