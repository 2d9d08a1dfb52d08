#include "vm/FunctionClass.h"

#include <new>

#include "vm/FunctionNatives.h"
#include "vm/VmRuntime.h"

namespace qvx {

VmClass* FunctionClass::Make(VmRuntime* runtime, TypeLayout* staticLayout) {
    auto* cls = new (VmClass::Allocate(runtime, staticLayout, 0)) FunctionClass();
    runtime->InitInstance(cls, staticLayout, nullptr);
    return cls;
}

// argv[0] is the receiver's slot, argc the arguments after it; the native counts both.
VmValue FunctionClass::Call(VmRuntime* runtime, int argc, VmValue* argv) {
    return FunctionNatives::Create(runtime, 0, argc + 1, argv);
}

VmValue FunctionClass::Construct(VmRuntime* runtime, int argc, VmValue* argv) {
    return FunctionNatives::Create(runtime, 0, argc + 1, argv);
}

}  // namespace qvx
