/*
 * Builds the environments that methods are called through and finds them by dispatch number,
 * interface method or descriptor. A table starts empty; Entry and InterfaceMethod fill it on first
 * use, which fills its base tables too as their entries are asked for. ContextFor starts from a
 * descriptor alone, makes the owner's table if there is none, and keeps the result in the
 * descriptor for the next call.
 */
#include "vm/DispatchTable.h"

#include "vm/ScriptPool.h"
#include "vm/TypeLayout.h"
#include "vm/VmRuntime.h"

namespace qvx {

MethodContext* DispatchTable::NewContext(VmRuntime* runtime, MethodDescriptor* method, DispatchTable* table) {
    // A table of a derived type may serve an inherited method whose base has no table.
    if (method->owner && table && !table->type->IsSubtypeOf(method->owner))
        runtime->ThrowError(ErrorClass::Verification, kErrMalformed);
    auto* context = static_cast<MethodContext*>(runtime->Heap().Allocate(sizeof(MethodContext), kVmBlockScanned));
    if (!context) runtime->ThrowError(ErrorClass::System, kErrOutOfMemory);
    context->method = method;
    context->table = table;
    context->entry = method->entry;
    // Only the declaring type's own table sets the descriptor's environment here; one made for a
    // derived type's table must not become the method's general one.
    if (!method->context && table && table->type == method->owner) VmHeap::Store(method->context, context);
    return context;
}

DispatchTable* DispatchTable::New(VmRuntime* runtime, TypeLayout* type, DispatchTable* base, void* scope,
                                  VmDomain* domain) {
    uint32_t count = type->methodCount;
    auto* table = static_cast<DispatchTable*>(
        runtime->Heap().AllocWithExtra(sizeof(DispatchTable), size_t(count) * sizeof(MethodContext*), kVmBlockScanned));
    if (!table) return nullptr;
    table->type = type;
    table->base = base;
    table->scope = scope;
    table->domain = domain;
    table->count = count;
    // The first table made for a type becomes its registered one, which ContextFor uses; later
    // ones leave it in place.
    if (!type->dispatchTable) VmHeap::Store(type->dispatchTable, table);
    return table;
}

void DispatchTable::Fill(VmRuntime* runtime) {
    // An entry the base has unchanged keeps the base's environment; the others are new.
    for (uint32_t d = 0; d < count; ++d) {
        MethodDescriptor* method = type->methods ? type->methods[d] : nullptr;
        if (!method) continue;
        if (base && d < base->count) {
            // Entry fills the base first if needed, so filling runs down the whole base chain
            // before the comparison. An overridden method differs from the base's and gets an
            // environment of its own below.
            MethodContext* inherited = base->Entry(runtime, d);
            if (inherited && inherited->method == method) {
                VmHeap::Store(entries[d], inherited);
                continue;
            }
        }
        VmHeap::Store(entries[d], NewContext(runtime, method, this));
    }
    // Runs after the entries are complete, because it copies from them.
    for (uint32_t b = 0; (type->flags & kTypeHasInterfaceTable) && b < kInterfaceBucketCount; ++b) {
        uint32_t word = type->interfaceBuckets[b];
        if (BindingTagOf(word) == kBindMethod && BindingIndex(word) < count)
            VmHeap::Store(interfaceTable[b], entries[BindingIndex(word)]);
    }
    // Set last, so a fill that NewContext breaks off by throwing starts again at the next use.
    filled = true;
}

MethodContext* DispatchTable::InterfaceMethod(VmRuntime* runtime, const MethodDescriptor* interfaceMethod,
                                              const VmString* name) {
    if (!filled) Fill(runtime);
    uint32_t word = type->interfaceBuckets[InterfaceBucketOf(name)];
    // A bucket with a single method is answered without comparing interfaceMethod, so the caller
    // must ask only for methods of interfaces the type implements.
    if (BindingTagOf(word) == kBindMethod) return interfaceTable[InterfaceBucketOf(name)];
    if (BindingTagOf(word) != kBindInterface) return nullptr;
    const InterfaceBucket* record = InterfaceBucketRecord(word);
    for (uint32_t i = 0; i < record->count; ++i)
        if (record->entries[i].interfaceMethod == interfaceMethod) return Entry(runtime, record->entries[i].dispatch);
    return nullptr;
}

VmValue CallContext(VmRuntime* runtime, MethodContext* context, int argc, VmValue* argv) {
    return context->Call(runtime, argc, argv);
}

MethodContext* DispatchTable::Entry(VmRuntime* runtime, uint32_t dispatch) {
    if (!filled) Fill(runtime);
    return dispatch < count ? entries[dispatch] : nullptr;
}

MethodContext* VmRuntime::ContextFor(MethodDescriptor* method) {
    if (method->context) return method->context;
    // A method without an owner borrows the table of the core object type, but fails the owner
    // test below and so gets a separate environment.
    TypeLayout* owner = method->owner ? method->owner : coreTypes[kCoreObject];
    DispatchTable* table = owner ? owner->dispatchTable : nullptr;
    if (!table && owner) {
        table = DispatchTable::New(this, owner, nullptr, nullptr, method->pool ? method->pool->domain : nullptr);
        if (!table) ThrowError(ErrorClass::System, kErrOutOfMemory);
    }
    // A method of the table's own dispatch numbers takes that entry; any other (an
    // initializer, a method without a trait) an environment of its own.
    if (table && method->owner == owner && (method->flags & kMethodBound) && method->dispatchNumber < table->count &&
        owner->methods && owner->methods[method->dispatchNumber] == method) {
        MethodContext* entry = table->Entry(this, method->dispatchNumber);
        if (entry && entry->method == method) return entry;
    }
    MethodContext* context = DispatchTable::NewContext(this, method, table);
    // NewContext has already stored the environment when the table's type is the owner; this
    // covers the methods without an owner.
    if (!method->context) VmHeap::Store(method->context, context);
    return context;
}

}  // namespace qvx
