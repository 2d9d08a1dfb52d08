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
    // "[object Name]", Name being the receiver's class: its type's, "Class" for a class
    // object, the core class's for a primitive; null and undefined give their own texts.
    static VmValue ToString(VmRuntime* rt, VmValue receiver);
    // The receiver itself.
    static VmValue ValueOf(VmRuntime* rt, VmValue receiver);
};

}  // namespace qvx
