#pragma once
#include "vm/VmValue.h"

namespace qvx {

class VmRuntime;

// Natives of the root object class; the receiver may be any value.
class ObjectNatives {
public:
    static VmValue HasOwnProperty(VmRuntime* rt, VmValue receiver, VmValue name);
    static VmValue PropertyIsEnumerable(VmRuntime* rt, VmValue receiver, VmValue name);
    static VmValue SetPropertyIsEnumerable(VmRuntime* rt, VmValue receiver, VmValue name, VmValue flag);
    static VmValue IsPrototypeOf(VmRuntime* rt, VmValue receiver, VmValue value);
};

}  // namespace qvx
