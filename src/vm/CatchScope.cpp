// The scope objects that hold a handler's caught value, and their types.
#include "vm/MethodDescriptor.h"
#include "vm/ScriptPool.h"
#include "vm/VmRuntime.h"

namespace qvx {

// The type is built on a handler's first entry and kept in method->catchScopes, an array with one
// entry for each handler of the method, so later entries reuse it. A handler that cannot be read
// or names no variable gets the root type itself.
TypeLayout* ScriptPool::CatchScopeType(MethodDescriptor* method, uint32_t handler) {
    ExceptionHandlerInfo info;
    TypeLayout* root = runtime->RootType();
    if (!ReadHandler(method, handler, &info) || !info.variableName) return root;
    VmHeap& heap = runtime->Heap();
    if (!method->catchScopes) {
        auto** types = static_cast<TypeLayout**>(heap.AllocArray(method->exceptionCount, sizeof(TypeLayout*), kVmBlockScanned));
        if (!types) runtime->ThrowOutOfMemory();
        VmHeap::Store(method->catchScopes, types);
    }
    if (TypeLayout* made = method->catchScopes[handler]) return made;
    NameRef name;
    DecodeName(info.variableName, &name);
    VmNamespace* ns = name.IsQualified() && name.ns ? name.ns : runtime->PublicNamespace();
    VmString* variable = name.name ? name.name : runtime->Fixed(VmRuntime::kStrEmpty);
    TypeLayout* type = runtime->NewTypeLayout(root, ns, variable, 1, 0);
    auto* slot = static_cast<SlotDeclaration*>(heap.Allocate(sizeof(SlotDeclaration), kVmBlockScanned));
    if (!type || !slot) runtime->ThrowOutOfMemory();
    VmHeap::Store(type->pool, this);
    type->flags |= kTypeDynamic | kTypeFinal;
    VmHeap::Store(type->methods, root->methods);
    // One untyped variable after the root type's slots.
    slot->slot = type->slotCount;
    VmHeap::Store(type->slotDeclarations, slot);
    type->slotDeclarationCount = 1;
    // The binding holds the slot index above three tag bits: with slotCount at 2, the variable is
    // bound as 2 << 3, or 16, combined with the tag. The count must rise only after this, or
    // binding and declaration would name different slots.
    if (!type->bindings.Set(heap, variable, ns, (type->slotCount << 3) | kBindVariable)) runtime->ThrowOutOfMemory();
    ++type->slotCount;
    // Stored last, so a throw on the way leaves the entry null and the next call starts again.
    VmHeap::Store(method->catchScopes[handler], type);
    return type;
}

VmObject* ScriptPool::NewCatchScope(MethodDescriptor* method, uint32_t handler) {
    TypeLayout* type = CatchScopeType(method, handler);
    VmObject* scope = runtime->NewObject(type, nullptr);
    // No initializer runs for a catch scope: its variable starts undefined here.
    if (type != runtime->RootType()) runtime->WriteSlot(scope, type->slotCount - 1, kVmUndefined);
    return scope;
}

}  // namespace qvx
