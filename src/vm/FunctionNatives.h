#pragma once
#include <cstdint>

#include "vm/VmValue.h"

namespace qvx {

class TypeLayout;
class VmClass;
class VmRuntime;

// Natives of the function class, in the native calling form: argv[0] the receiver, argc
// counting it.
class FunctionNatives {
public:
    // call(thisValue, ...arguments): the receiver called with the this value.
    static VmValue Call(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);
    // apply(thisValue, argumentArray): null or undefined is no arguments, another
    // non-array 1116; the array's elements up to its length are the arguments.
    static VmValue Apply(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);
    // The function class called or constructed: with source text 1066, without arguments
    // a new empty function.
    static VmValue Create(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);
    // The factory of the function class object, whose call and construction are Create.
    static VmClass* NewFunctionClass(VmRuntime* runtime, TypeLayout* staticLayout);
    // The conversion call of a class without a call method (argv[0] the class object): its
    // one argument coerced to the class's instance type; another count is 1112.
    static VmValue ConvertByClass(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);
    // The conversion itself: args (argc of them, the receiver not among them) must be one
    // value, coerced to the instance type.
    static VmValue ConvertToInstance(VmRuntime* runtime, TypeLayout* instanceType, int argc, const VmValue* args);
};

}  // namespace qvx
