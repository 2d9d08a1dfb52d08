/*
 * Creates class objects and makes instances from them. Allocate only reserves memory; New places
 * the object in it and then calls InitInstance, and the State must be filled in before Construct
 * can use it. Construct takes the prototype, the dispatch table and the initializer from that
 * State.
 */
#include "vm/VmClass.h"

#include <new>

#include "vm/DispatchTable.h"
#include "vm/FunctionNatives.h"
#include "vm/TypeLayout.h"
#include "vm/VmRuntime.h"

namespace qvx {

void* VmClass::Allocate(VmRuntime* runtime, TypeLayout* staticLayout, size_t extra) {
    // Static layouts are dynamic: the state goes after the property table.
    if (!(staticLayout->flags & kTypeDynamic)) runtime->ThrowError(ErrorClass::Verification, kErrMalformed);
    // The extra kNativeStateAlign bytes pay for the gap that rounding the state's start up to 8
    // can open.
    return runtime->AllocateInstance(staticLayout, sizeof(State) + kNativeStateAlign + extra);
}

VmClass* VmClass::New(VmRuntime* runtime, TypeLayout* staticLayout) {
    auto* object = new (Allocate(runtime, staticLayout, 0)) VmClass();
    runtime->InitInstance(object, staticLayout, nullptr);
    return object;
}

VmClass::State* VmClass::GetState() const { return reinterpret_cast<State*>(NativeState()); }

TypeLayout* VmClass::InstanceType() const { return type->instanceLayout; }

VmObject* VmClass::NewInstance(VmRuntime* runtime, TypeLayout* instanceType, VmObject* prototype) {
    return runtime->NewObject(instanceType, prototype);
}

VmValue VmClass::Construct(VmRuntime* runtime, int argc, VmValue* argv) {
    State* state = GetState();
    // A subclass of a native class goes through that class's NewInstance, so its instances get the
    // native memory shape.
    VmClass* maker = state->allocator ? state->allocator : this;
    VmObject* instance = maker->NewInstance(runtime, InstanceType(), state->prototype);
    VmHeap::Store(instance->dispatch, state->instanceTable);
    VmValue self = TagPointer(instance, kTagObject);
    // The receiver slot is overwritten, so argv must be writable and hold argc + 1 words.
    argv[0] = self;
    CallContext(runtime, state->initializer, argc, argv);
    return self;
}

VmValue VmClass::Call(VmRuntime* runtime, int argc, VmValue* argv) {
    return FunctionNatives::ConvertToInstance(runtime, InstanceType(), argc, argv + 1);
}

}  // namespace qvx
