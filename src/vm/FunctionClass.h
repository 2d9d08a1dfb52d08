#pragma once
#include "vm/VmClass.h"

namespace qvx {

// The class object of the library's function class: calling or constructing it makes a
// function (FunctionNatives::Create: 1066 for source text).
class FunctionClass : public VmClass {
public:
    // The native class factory the library's class table names.
    static VmClass* Make(VmRuntime* runtime, TypeLayout* staticLayout);

    VmValue Call(VmRuntime* runtime, int argc, VmValue* argv) override;
    VmValue Construct(VmRuntime* runtime, int argc, VmValue* argv) override;
};

}  // namespace qvx
