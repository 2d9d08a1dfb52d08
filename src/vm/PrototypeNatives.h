#pragma once
#include <cstdint>

#include "vm/VmValue.h"

namespace qvx {

class VmRuntime;

// The prototype property of class objects and function objects, in the native calling
// form: argv[0] the receiver, then the arguments; argc counts the receiver.
class PrototypeNatives {
public:
    // A class's prototype object: the delegate of its instances.
    static VmValue ClassPrototype(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
    // A function's prototype object, the delegate of what it constructs; null for functions
    // that construct nothing (bound methods).
    static VmValue FunctionPrototype(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
    // Sets it: an object, or null and undefined to clear it; another value is 1049.
    static VmValue SetFunctionPrototype(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
};

}  // namespace qvx
