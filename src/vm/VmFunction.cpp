/*
 * Creates function objects and runs them as calls or constructors. New stores the method
 * environment in the State behind the property table, and SetPrototypeObject can add the delegate
 * for constructed objects later. Call and Construct both run that environment through CallContext.
 */
#include "vm/VmFunction.h"

#include <new>

#include "vm/DispatchTable.h"
#include "vm/TypeLayout.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"

namespace qvx {

VmFunction* VmFunction::New(VmRuntime* runtime, TypeLayout* functionType, MethodContext* context,
                            VmObject* delegate) {
    if (!(functionType->flags & kTypeDynamic)) runtime->ThrowError(ErrorClass::Verification, kErrMalformed);
    void* memory = runtime->AllocateInstance(functionType, sizeof(State) + kNativeStateAlign);
    auto* function = new (memory) VmFunction();
    runtime->InitInstance(function, functionType, delegate);
    VmHeap::Store(function->GetState()->context, context);
    // The callee of the arguments objects of its calls.
    if (context && !context->function) VmHeap::Store(context->function, function);
    return function;
}

VmFunction::State* VmFunction::GetState() const { return reinterpret_cast<State*>(NativeState()); }

void VmFunction::SetPrototypeObject(VmObject* prototype) { VmHeap::Store(GetState()->prototypeObject, prototype); }

VmValue VmFunction::Call(VmRuntime* runtime, int argc, VmValue* argv) {
    return CallContext(runtime, Context(), argc, argv);
}

VmValue VmFunction::Construct(VmRuntime* runtime, int argc, VmValue* argv) {
    VmObject* prototype = PrototypeObject();
    // Without a prototype object of its own, the function uses the one of the core Object class,
    // or null while that class does not exist.
    if (!prototype) {
        VmClass* objectClass = runtime->CoreClassObject(kCoreObject);
        prototype = objectClass ? objectClass->InstancePrototype() : nullptr;
    }
    VmObject* made = runtime->NewObject(runtime->RootType(), prototype);
    VmValue self = TagPointer(made, kTagObject);
    argv[0] = self;
    VmValue result = CallContext(runtime, Context(), argc, argv);
    // A primitive result is dropped: a constructor returning 5 still yields the new object.
    return IsObjectValue(result) ? result : self;
}

}  // namespace qvx
