#pragma once
#include "vm/VmValue.h"

namespace qvx {

class VmRuntime;
struct MethodContext;

// Runs a verified method body one instruction at a time.
class Interpreter {
public:
    // argv holds argc + 1 value words, the receiver first, each already coerced to its
    // declared type. The result is coerced to the method's return type.
    static VmValue Run(VmRuntime* runtime, MethodContext* env, int argc, VmValue* argv);
};

}  // namespace qvx
