// The class-creation and function-creation operations.
#include "vm/DispatchTable.h"
#include "vm/MethodDescriptor.h"
#include "vm/PoolReader.h"
#include "vm/ScopeChain.h"
#include "vm/ScopeRecord.h"
#include "vm/ScriptPool.h"
#include "vm/ValueHashTable.h"
#include "vm/VmClass.h"
#include "vm/VmFunction.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

VmObject* PrototypeOf(VmClass* cls) { return cls ? cls->InstancePrototype() : nullptr; }

DispatchTable* InstanceTableOf(VmClass* cls) { return cls ? cls->InstanceTable() : nullptr; }

// Gives the prototype object its not-enumerable "constructor".
void SetConstructor(VmRuntime* rt, VmObject* prototype, VmObject* constructor) {
    VmValue key = TagPointer(rt->Fixed(VmRuntime::kStrConstructor), kTagString);
    prototype->SetOwnProperty(rt, key, TagPointer(constructor, kTagObject));
    if (ValueHashTable* table = prototype->DynamicProperties()) table->SetEnumerable(key, false);
}

// Whether the method's signature is all untyped, read from the file without resolving.
bool HasUntypedSignature(VmRuntime* rt, const MethodDescriptor* method) {
    const ScriptPool* pool = method->pool;
    PoolReader in(rt, pool->bytes, pool->length, method->signaturePosition);
    for (uint32_t i = 0; i <= method->paramCount; ++i)  // the return type, then each parameter
        if (in.U30() != 0) return false;
    return true;
}

}  // namespace

// The base is checked first, then come the layouts, the class object, its two dispatch tables and
// its state. Storing the class in scope and running its static initializer come last, once the
// object is fully set up.
VmObject* VmRuntime::NewClass(ScriptPool* pool, uint32_t classIndex, VmValue baseClass, ScopeChain* scope) {
    TypeLayout* staticType = pool->Class(classIndex);
    TypeLayout* instanceType = staticType->instanceLayout;
    VmClass* base = nullptr;
    if (instanceType->base) {
        if (IsNullValue(baseClass) || baseClass == kVmUndefined) ThrowError(ErrorClass::Type, kErrNullAccess);
        // Any value that is not a class object becomes null here, so it fails the next test just
        // as a class of the wrong instance type does. Only null and undefined get the Type error
        // above.
        base = IsObjectValue(baseClass) ? dynamic_cast<VmClass*>(PointerOf<VmObject>(baseClass)) : nullptr;
        if (!base || base->InstanceType() != instanceType->base)
            ThrowError(ErrorClass::Verification, kErrBaseClassMismatch);
    }
    ResolveLayout(instanceType);
    ResolveLayout(staticType);

    VmClass* cls = staticType->classFactory ? staticType->classFactory(this, staticType) : VmClass::New(this, staticType);
    if (!cls) ThrowOutOfMemory();
    VmValue self = TagPointer(cls, kTagObject);
    VmClass* classClass = CoreClassObject(kCoreClass);
    // While the first file is still making the core classes, the Class object may not exist; the
    // prototype then stays unset and the class table below gets no parent.
    if (!cls->prototype && classClass) VmHeap::Store(cls->prototype, classClass->InstancePrototype());

    // Both sides' methods see the class object past the creating chain.
    ScopeEntry entry = {self, 0};
    ScopeChain* chain = ScopeChain::New(this, scope ? scope->domainScope : nullptr, scope, &entry, 1);
    DispatchTable* instanceTable =
        DispatchTable::New(this, instanceType, InstanceTableOf(base), chain, pool->domain);
    // The parent table on the class side is that of Class instances, not the base's class table,
    // so this table takes no static methods from the base.
    DispatchTable* classTable = DispatchTable::New(this, staticType, InstanceTableOf(classClass), chain, pool->domain);
    if (!instanceTable || !classTable) ThrowOutOfMemory();
    VmHeap::Store(cls->dispatch, classTable);

    VmClass::State* state = cls->GetState();
    VmObject* prototype = state->prototype;  // a native class's factory makes its own kind
    if (!prototype) {
        prototype = NewObject(RootType(), PrototypeOf(base));
        VmHeap::Store(state->prototype, prototype);
    } else if (!prototype->prototype) {
        // A factory may leave its prototype object unlinked, as DateClass::New does by passing
        // null; the link to the base's prototype is made here.
        VmHeap::Store(prototype->prototype, PrototypeOf(base));
    }
    SetConstructor(this, prototype, cls);
    VmHeap::Store(state->instanceTable, instanceTable);
    VmHeap::Store(state->initializer, DispatchTable::NewContext(this, instanceType->initializer, instanceTable));
    // A class with a factory allocates its own instances and the others take over the base's
    // allocator. In a chain where only the topmost class has a factory, each class below it ends
    // up with that class; with no factory anywhere the allocator is null.
    VmHeap::Store(state->allocator, staticType->classFactory ? cls : base ? base->GetState()->allocator : nullptr);
    // The first file's classes are the class table, by class index.
    if (coreTypes[kCoreObject] && coreTypes[kCoreObject]->pool == pool && classIndex < uint32_t(kCoreClassCount))
        VmHeap::Store(coreClasses[classIndex], cls);

    if (!instanceType->scopeRecord || !staticType->scopeRecord) {
        ScopeRecord* record = ScopeRecord::OfChain(this, scope, staticType);
        ScopeRecord::Record(instanceType, record);
        ScopeRecord::Record(staticType, record);
    }
    // This must precede the static initializer, whose code may already look the class up by name
    // through the scope.
    StoreClassInScope(cls, scope);
    MethodContext* staticInit = DispatchTable::NewContext(this, staticType->initializer, classTable);
    CallContext(this, staticInit, 0, &self);
    return cls;
}

TypeLayout* VmRuntime::RootType() {
    // Only a first file without classes leaves the machine without one.
    if (!coreTypes[kCoreObject]) ThrowError(ErrorClass::Verification, kErrUnknownType);
    return coreTypes[kCoreObject];
}

// Walks from the innermost entry outwards and stops at the first match; if no holder declares the
// class, nothing is written and no error raised.
void VmRuntime::StoreClassInScope(VmClass* cls, ScopeChain* scope) {
    // The innermost scope object whose type declares the class's name as a class slot.
    TypeLayout* instanceType = cls->InstanceType();
    TypeLayout* classType = coreTypes[kCoreClass];
    for (uint32_t i = scope ? scope->count : 0; i-- > 0;) {
        VmValue value = scope->entries[i].value;
        if (!IsObjectValue(value)) continue;
        VmObject* holder = PointerOf<VmObject>(value);
        if (!holder->type) continue;
        const TypeLayout* where = nullptr;
        uint32_t binding = FindBindingIn(holder->type, instanceType->name, instanceType->ns, &where);
        if (BindingTagOf(binding) != kBindConstant) continue;
        uint32_t slot = BindingIndex(binding);
        // Without slot types the slot is accepted as it is. Otherwise it must be declared with
        // this class's own static type or the core Class type; a constant of another type that
        // shares the name sends the search further out.
        TypeLayout* declared = holder->type->slotTypes ? holder->type->slotTypes[slot] : cls->type;
        if (declared != cls->type && declared != classType) continue;
        WriteSlot(holder, slot, TagPointer(cls, kTagObject));
        return;
    }
}

TypeLayout* VmRuntime::BindFunctionType(MethodDescriptor* method) {
    TypeLayout* functionType = coreTypes[kCoreFunction];
    // An owner means the method was bound before. If that was by this function, its type is
    // reused, so repeated closures share one; if a class owns the method, it cannot become a
    // function.
    if (method->owner) {
        if (!(method->owner->flags2 & kTypeFunctionBinding))
            ThrowErrorInts(ErrorClass::Verification, kErrFunctionIsMethod, method->index);
        return method->owner;
    }
    TypeLayout* type = NewTypeLayout(functionType, publicNamespace, fixedStrings[kStrFunction], 0, 0);
    if (!type) ThrowOutOfMemory();
    VmHeap::Store(type->pool, method->pool);
    type->flags |= kTypeDynamic | kTypeFinal;
    type->flags2 |= kTypeFunctionBinding;
    if (functionType) VmHeap::Store(type->methods, functionType->methods);
    VmHeap::Store(method->owner, type);
    VmHeap::Store(method->receiverType, coreTypes[kCoreObject]);
    // With three untyped parameters, for example, optionalCount becomes 3 and each default is
    // undefined. One typed parameter, a typed return or a declared default leaves the method's
    // flags as they were.
    if (!(method->flags & kMethodHasOptional) && HasUntypedSignature(this, method)) {
        // Untyped parameters all become optional (undefined) and extra arguments are taken.
        if (method->paramCount > 0) {
            method->pool->ResolveSignature(method);
            auto* defaults = static_cast<VmValue*>(heap.AllocArray(method->paramCount, sizeof(VmValue), kVmBlockScanned));
            if (!defaults) ThrowOutOfMemory();
            for (uint32_t i = 0; i < method->paramCount; ++i) defaults[i] = kVmUndefined;
            VmHeap::Store(method->optionalValues, defaults);
            method->optionalCount = method->paramCount;
            method->flags |= kMethodHasOptional;
        }
        method->flags |= kMethodIgnoresRest;
    }
    return type;
}

VmObject* VmRuntime::NewFunction(ScriptPool* pool, uint32_t methodIndex, ScopeChain* scope) {
    MethodDescriptor* method = pool->Method(methodIndex);
    TypeLayout* type = BindFunctionType(method);
    ResolveLayout(type);
    if (!type->scopeRecord) ScopeRecord::Record(type, ScopeRecord::OfChain(this, scope, nullptr));
    VmClass* functionClass = CoreClassObject(kCoreFunction);
    // The type is shared by all functions made from the method, but the table is new on each call
    // because it carries the scope chain that this closure captured.
    DispatchTable* table = DispatchTable::New(this, type, InstanceTableOf(functionClass), scope, pool->domain);
    if (!table) ThrowOutOfMemory();
    MethodContext* context = DispatchTable::NewContext(this, method, table);
    VmFunction* function = VmFunction::New(this, type, context, PrototypeOf(functionClass));
    VmHeap::Store(function->dispatch, table);
    VmObject* prototype = NewObject(RootType(), PrototypeOf(CoreClassObject(kCoreObject)));
    SetConstructor(this, prototype, function);
    function->SetPrototypeObject(prototype);
    return function;
}

}  // namespace qvx
