/*
 * Native getters and a setter for the prototype objects of classes and functions. Each takes its
 * receiver from argv[0] through ReceiverAs, and a receiver of the wrong kind gives null or is
 * ignored instead of raising an error.
 */
#include "vm/PrototypeNatives.h"

#include "vm/VmClass.h"
#include "vm/VmFunction.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

// The receiver is counted in argc, so argc is 0 when there is none; that case and a failed cast
// both give null.
template <typename T>
T* ReceiverAs(int argc, VmValue* argv) {
    return argc > 0 && IsObjectValue(argv[0]) ? dynamic_cast<T*>(PointerOf<VmObject>(argv[0])) : nullptr;
}

VmValue ObjectOrNull(VmObject* object) { return object ? TagPointer(object, kTagObject) : kVmNullObject; }

}  // namespace

VmValue PrototypeNatives::ClassPrototype(VmRuntime*, uint32_t, int argc, VmValue* argv) {
    VmClass* cls = ReceiverAs<VmClass>(argc, argv);
    return ObjectOrNull(cls ? cls->InstancePrototype() : nullptr);
}

VmValue PrototypeNatives::FunctionPrototype(VmRuntime*, uint32_t, int argc, VmValue* argv) {
    VmFunction* function = ReceiverAs<VmFunction>(argc, argv);
    return ObjectOrNull(function ? function->PrototypeObject() : nullptr);
}

VmValue PrototypeNatives::SetFunctionPrototype(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmValue value = argc > 1 ? argv[1] : kVmUndefined;
    VmObject* prototype = nullptr;
    // Null, undefined and a missing argument all clear the prototype. Other non-objects throw
    // before the receiver is looked at.
    if (IsObjectValue(value)) prototype = PointerOf<VmObject>(value);
    else if (!IsNullValue(value) && value != kVmUndefined) rt->ThrowError(ErrorClass::Type, kErrPrototypeNotObject);
    // A function without a prototype object of its own (a bound method) keeps none.
    if (VmFunction* function = ReceiverAs<VmFunction>(argc, argv)) function->SetPrototypeObject(prototype);
    return kVmUndefined;
}

}  // namespace qvx
