/*
 * Implements call, apply and construction for functions, and the conversion done by calling a
 * class. Two counting conventions meet here: the natives count the receiver in argc, while an
 * object's own Call and Construct do not, so counts shift by one or two where control passes
 * between them. Functions made here do nothing when called, since source text is refused.
 */
#include "vm/FunctionNatives.h"

#include <new>

#include "vm/TypeLayout.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

constexpr int kReceiverAndThis = 2;

// What the function class makes without source text: a function that does nothing.
class EmptyFunction : public VmObject {
public:
    VmValue Call(VmRuntime*, int, VmValue*) override { return kVmUndefined; }
    VmValue Construct(VmRuntime* runtime, int, VmValue*) override {
        // Constructing the empty function gives a fresh plain object, whatever the arguments.
        return TagPointer(runtime->NewObject(runtime->Core(kCoreObject), nullptr), kTagObject);
    }
};

// The function class: called or constructed, it makes a function (never from text).
class FunctionClass : public VmClass {
public:
    VmValue Call(VmRuntime* runtime, int argc, VmValue* argv) override {
        // The added 1 counts the receiver, as Create expects: no arguments gives 1 and makes a
        // function, one text gives 2 and throws.
        return FunctionNatives::Create(runtime, 0, argc + 1, argv);
    }
    VmValue Construct(VmRuntime* runtime, int argc, VmValue* argv) override {
        return FunctionNatives::Create(runtime, 0, argc + 1, argv);
    }
};

VmObject* FunctionOf(VmRuntime* rt, VmValue receiver) {
    // Only being an object is checked; what a call then does is up to that object's Call.
    if (!IsObjectValue(receiver)) rt->ThrowError(ErrorClass::Type, kErrNotAFunction, "value");
    return PointerOf<VmObject>(receiver);
}

bool IsArray(VmRuntime* rt, VmValue value) {
    TypeLayout* array = rt->Core(kCoreArray);
    return array && IsObjectValue(value) && rt->IsOfType(value, array);
}

}  // namespace

VmValue FunctionNatives::Call(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmObject* function = FunctionOf(rt, argv[0]);
    if (argc < kReceiverAndThis) {
        // Call still needs a word for the this value, so undefined stands in. Otherwise f.call(o,
        // 1, 2) has argc 4 and passes on 2 arguments starting at o.
        VmValue thisOnly = kVmUndefined;
        return function->Call(rt, 0, &thisOnly);
    }
    // argv[1] onwards is already the call's form: the this value, then the arguments.
    return function->Call(rt, argc - kReceiverAndThis, argv + 1);
}

VmValue FunctionNatives::Apply(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmObject* function = FunctionOf(rt, argv[0]);
    VmValue thisValue = argc > 1 ? argv[1] : kVmUndefined;
    VmValue list = argc > kReceiverAndThis ? argv[2] : kVmUndefined;
    if (IsNullValue(list) || list == kVmUndefined) return function->Call(rt, 0, &thisValue);
    if (!IsArray(rt, list)) rt->ThrowError(ErrorClass::Type, kErrApplyArguments);
    NameRef length;
    length.flags = kNameQualified;
    length.name = rt->Fixed(VmRuntime::kStrLength);
    length.ns = rt->PublicNamespace();
    // The length is read once and fixes the size of the block. The byte count is worked out in 64
    // bits, since a length of 4294967295 plus the this word would wrap to 0 in 32.
    uint32_t count = rt->ToUint32(rt->GetPropertyOf(list, length));
    // The count is the script's: the room is checked before the block is made.
    uint64_t bytes = (uint64_t(count) + 1) * sizeof(VmValue);
    rt->CheckStackRoom(bytes);
    // The block belongs to this stack frame, so the call that uses it has to be made before this
    // method returns.
    auto* words = static_cast<VmValue*>(__builtin_alloca(static_cast<size_t>(bytes)));
    words[0] = thisValue;
    for (uint32_t i = 0; i < count; ++i) words[i + 1] = kVmUndefined;  // scanned while the reads allocate
    for (uint32_t i = 0; i < count; ++i) words[i + 1] = rt->GetIndex(list, i);
    return function->Call(rt, static_cast<int>(count), words);
}

VmValue FunctionNatives::Create(VmRuntime* rt, uint32_t, int argc, VmValue*) {
    if (argc > 1) rt->ThrowError(ErrorClass::Evaluation, kErrFunctionFromText);
    TypeLayout* type = rt->Core(kCoreFunction);
    if (!type) rt->ThrowError(ErrorClass::Verification, kErrMalformed);
    auto* function = new (rt->AllocateInstance(type, 0)) EmptyFunction();
    VmClass* functionClass = rt->CoreClassObject(kCoreFunction);
    // Must follow the construction above, whose empty parentheses clear the object's fields first.
    // Without a class object the function gets no prototype.
    rt->InitInstance(function, type, functionClass ? functionClass->InstancePrototype() : nullptr);
    return TagPointer(function, kTagObject);
}

VmClass* FunctionNatives::NewFunctionClass(VmRuntime* rt, TypeLayout* staticLayout) {
    auto* cls = new (VmClass::Allocate(rt, staticLayout, 0)) FunctionClass();
    rt->InitInstance(cls, staticLayout, nullptr);
    return cls;
}

VmValue FunctionNatives::ConvertByClass(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    // The receiver's type is the class's static type, and its instanceLayout describes the
    // instances; an object without one is not a class and is refused.
    TypeLayout* classType = IsObjectValue(argv[0]) ? PointerOf<VmObject>(argv[0])->type : nullptr;
    if (!classType || !classType->instanceLayout) rt->ThrowError(ErrorClass::Type, kErrNotAFunction, "value");
    return ConvertToInstance(rt, classType->instanceLayout, argc - 1, argv + 1);
}

VmValue FunctionNatives::ConvertToInstance(VmRuntime* rt, TypeLayout* instanceType, int argc, const VmValue* args) {
    if (argc != 1) rt->ThrowError(ErrorClass::Argument, kErrConversionArgumentCount);
    // ConvertByClass has already ruled out a null type, so this check serves callers that come
    // here directly.
    if (!instanceType) rt->ThrowError(ErrorClass::Type, kErrNotAFunction, "value");
    return rt->Coerce(args[0], instanceType);
}

}  // namespace qvx
