/*
 * Builds the built-in library's class objects and equips their prototypes, in native code.
 * MakeClasses walks the library pool, creates a class for every record and writes it into the
 * matching slot of the global object. A static initializer instead receives one class object as
 * argv[0] and puts functions or a name on that class's instance prototype. The function bodies
 * come from the same pool, addressed by method number, and close over the chain found in the
 * class's dispatch table. Input of the wrong shape ends in a Verification error, and the code
 * after each check relies on ThrowError not returning.
 */
#include "vm/LibraryInitializers.h"

#include "vm/BuiltinLibrary.h"
#include "vm/DispatchTable.h"
#include "vm/ScopeChain.h"
#include "vm/ScriptPool.h"
#include "vm/ValueHashTable.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

// The receiver as an object; the library file gives every initializer one.
VmObject* Receiver(VmRuntime* rt, int argc, VmValue* argv) {
    // argc is tested first, so argv[0] is not read when the call has no receiver at all.
    if (argc < 1 || !IsObjectValue(argv[0])) rt->ThrowError(ErrorClass::Verification, kErrMalformed);
    return PointerOf<VmObject>(argv[0]);
}

VmClass* ReceiverClass(VmRuntime* rt, int argc, VmValue* argv) {
    // Receiver accepts any object, the global object included; the cast narrows that to class
    // objects and gives null for the rest.
    auto* cls = dynamic_cast<VmClass*>(Receiver(rt, argc, argv));
    if (!cls) rt->ThrowError(ErrorClass::Verification, kErrMalformed);
    return cls;
}

ScriptPool* LibraryPool(VmRuntime* rt) {
    BuiltinLibrary* library = rt->Builtins();
    if (!library || !library->pool) rt->ThrowError(ErrorClass::Verification, kErrMalformed);
    return library->pool;
}

// A property of the object that a for-in loop does not visit.
void SetHidden(VmRuntime* rt, VmObject* object, const char* name, VmValue value) {
    // The value is stored before the flag is cleared, because enumerability belongs to an entry of
    // the dynamic table. The table is fetched after the store, so one that the store creates is
    // seen too.
    VmString* key = rt->InternUtf8(name);
    if (!key) rt->ThrowOutOfMemory();
    VmValue keyValue = TagPointer(key, kTagString);
    object->SetOwnProperty(rt, keyValue, value);
    if (ValueHashTable* table = object->DynamicProperties()) table->SetEnumerable(keyValue, false);
}

// A function of a library method on the class's prototype, closing over the class's chain.
void SetPrototypeFunction(VmRuntime* rt, VmClass* cls, const char* name, uint32_t method) {
    // A class without a dispatch table yields a null chain. The method number is an index into the
    // library's pool, whatever class is passed.
    auto* chain = static_cast<ScopeChain*>(cls->dispatch ? cls->dispatch->scope : nullptr);
    VmObject* function = rt->NewFunction(LibraryPool(rt), method, chain);
    SetHidden(rt, cls->InstancePrototype(), name, TagPointer(function, kTagObject));
}

void SetPrototypeName(VmRuntime* rt, VmClass* cls) {
    SetHidden(rt, cls->InstancePrototype(), "name", rt->StringValue(cls->InstanceType()->name));
}

// The class number of a library class's base, -1 for none.
int BaseNumber(const ScriptPool* pool, const TypeLayout* instance) {
    // The base test sits in the loop condition, so a class without a base falls straight through
    // to -1. A base that is missing from the pool gives -1 as well; MakeClasses tells the two
    // apart by looking at instance->base again.
    for (uint32_t c = 0; instance->base && c < pool->classCount; ++c)
        if (pool->instances[c] == instance->base) return static_cast<int>(c);
    return -1;
}

}  // namespace

VmValue LibraryInitializers::MakeClasses(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmObject* global = Receiver(rt, argc, argv);
    ScriptPool* pool = LibraryPool(rt);
    // Nothing is open on the script's scope stack: the classes close over its own chain.
    auto* chain = static_cast<ScopeChain*>(global->dispatch ? global->dispatch->scope : nullptr);
    for (uint32_t c = 0; c < pool->classCount; ++c) {
        TypeLayout* instance = pool->instances[c];
        int base = BaseNumber(pool, instance);
        // Bases come first in the file, so a base is in the table when its subclass is made.
        VmClass* baseClass = base >= 0 ? rt->CoreClass(base) : nullptr;
        // Only a class that has a base can fail here. With c = 3, a base numbered 5 or 3 is
        // refused because it is not made yet, and so is a base outside the pool (-1).
        if (instance->base && (base < 0 || static_cast<uint32_t>(base) >= c || !baseClass))
            rt->ThrowError(ErrorClass::Verification, kErrMalformed);
        VmValue baseValue = baseClass ? TagPointer(baseClass, kTagObject) : kVmNullObject;
        VmObject* cls = rt->NewClass(pool, c, baseValue, chain);
        // The slot is found by the class's name and namespace in the global object's type. The
        // binding must be a constant one, since its index is then used directly as the slot
        // number.
        uint32_t binding = rt->FindBindingIn(global->type, instance->name, instance->ns);
        if (BindingTagOf(binding) != kBindConstant) rt->ThrowError(ErrorClass::Verification, kErrMalformed);
        rt->WriteSlot(global, BindingIndex(binding), TagPointer(cls, kTagObject));
    }
    return kVmUndefined;
}

void LibraryInitializers::SetHiddenProperty(VmRuntime* rt, VmObject* object, const char* name, VmValue value) {
    SetHidden(rt, object, name, value);
}

VmValue LibraryInitializers::Nothing(VmRuntime*, uint32_t, int, VmValue*) { return kVmUndefined; }

// Each name is paired with a method number from the header, so renumbering the library's methods
// means changing those constants as well.
VmValue LibraryInitializers::ObjectStatic(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmClass* cls = ReceiverClass(rt, argc, argv);
    SetPrototypeFunction(rt, cls, "hasOwnProperty", kProtoHasOwnProperty);
    SetPrototypeFunction(rt, cls, "propertyIsEnumerable", kProtoPropertyIsEnumerable);
    SetPrototypeFunction(rt, cls, "setPropertyIsEnumerable", kProtoSetPropertyIsEnumerable);
    SetPrototypeFunction(rt, cls, "isPrototypeOf", kProtoIsPrototypeOf);
    SetPrototypeFunction(rt, cls, "toString", kProtoObjectToString);
    SetPrototypeFunction(rt, cls, "valueOf", kProtoObjectValueOf);
    return kVmUndefined;
}

VmValue LibraryInitializers::FunctionStatic(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmClass* cls = ReceiverClass(rt, argc, argv);
    SetPrototypeFunction(rt, cls, "call", kProtoFunctionCall);
    SetPrototypeFunction(rt, cls, "apply", kProtoFunctionApply);
    return kVmUndefined;
}

VmValue LibraryInitializers::ErrorStatic(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    VmClass* cls = ReceiverClass(rt, argc, argv);
    SetPrototypeFunction(rt, cls, "toString", kProtoErrorToString);
    SetPrototypeName(rt, cls);
    return kVmUndefined;
}

void LibraryInitializers::SetPrototypeFunctions(VmRuntime* rt, int argc, VmValue* argv, const LibraryMember* members,
                                                int count) {
    // The receiver is checked even if no row is flagged. Rows without the flag are passed over and
    // get nothing on the prototype.
    VmClass* cls = ReceiverClass(rt, argc, argv);
    for (int i = 0; i < count; ++i)
        if (members[i].prototypeFunction)
            SetPrototypeFunction(rt, cls, members[i].name, static_cast<uint32_t>(members[i].method));
}

VmValue LibraryInitializers::ErrorClassStatic(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    // Only the name is set; the toString function is installed by ErrorStatic alone.
    SetPrototypeName(rt, ReceiverClass(rt, argc, argv));
    return kVmUndefined;
}

}  // namespace qvx
