#include "vm/ObjectNatives.h"

#include "vm/ValueHashTable.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

// A null name argument counts as the text "null"; the name is interned.
VmString* InternedName(VmRuntime* rt, VmValue name) {
    VmString* s = rt->ToInternedString(name);
    if (!s) rt->ThrowOutOfMemory();
    return s;
}

NameRef PublicName(VmRuntime* rt, VmString* name) {
    NameRef ref;
    ref.flags = kNameQualified;
    ref.name = name;
    ref.ns = rt->PublicNamespace();
    return ref;
}

TypeLayout* CoreTypeOf(VmRuntime* rt, VmValue v) {
    switch (TagOf(v)) {
        case kTagString: return rt->Core(kCoreString);
        case kTagNamespace: return rt->Core(kCoreNamespace);
        case kTagBoolean: return rt->Core(kCoreBoolean);
        case kTagInteger:
        case kTagDouble: return rt->Core(kCoreNumber);
        default: return nullptr;
    }
}

}  // namespace

VmValue ObjectNatives::HasOwnProperty(VmRuntime* rt, VmValue receiver, VmValue name) {
    if (IsNullValue(receiver) || receiver == kVmUndefined) return kVmFalse;
    VmString* key = InternedName(rt, name);
    NameRef ref = PublicName(rt, key);
    if (!IsObjectValue(receiver)) {
        TypeLayout* core = CoreTypeOf(rt, receiver);
        return MakeBooleanWord(core && rt->FindBinding(core, ref));
    }
    VmObject* object = PointerOf<VmObject>(receiver);
    if (object->type && rt->FindBinding(object->type, ref)) return kVmTrue;
    uint32_t index;
    VmValue k = key->ArrayIndex(&index) ? MakeIntegerWord(static_cast<int32_t>(index)) : TagPointer(key, kTagString);
    return MakeBooleanWord(object->HasOwnProperty(rt, k));
}

VmValue ObjectNatives::PropertyIsEnumerable(VmRuntime* rt, VmValue receiver, VmValue name) {
    if (IsNamespaceValue(receiver)) {
        VmString* key = InternedName(rt, name);
        return MakeBooleanWord(key == rt->Fixed(VmRuntime::kStrUri) || key == rt->Fixed(VmRuntime::kStrPrefix));
    }
    if (!IsObjectValue(receiver)) return kVmFalse;
    VmObject* object = PointerOf<VmObject>(receiver);
    ValueHashTable* table = object->DynamicProperties();
    if (!table) return kVmFalse;
    VmString* key = InternedName(rt, name);
    uint32_t index;
    VmValue k = key->ArrayIndex(&index) ? MakeIntegerWord(static_cast<int32_t>(index)) : TagPointer(key, kTagString);
    VmValue value;
    // What an object holds outside its table (an array's dense elements) is enumerable.
    if (!table->Get(k, &value)) return MakeBooleanWord(object->HasOwnProperty(rt, k));
    return MakeBooleanWord(table->IsEnumerable(k));
}

VmValue ObjectNatives::SetPropertyIsEnumerable(VmRuntime* rt, VmValue receiver, VmValue name, VmValue flag) {
    ValueHashTable* table = IsObjectValue(receiver) ? PointerOf<VmObject>(receiver)->DynamicProperties() : nullptr;
    if (!table) rt->ThrowError(ErrorClass::Reference, kErrNotDynamic);
    VmString* key = InternedName(rt, name);
    uint32_t index;
    VmValue k = key->ArrayIndex(&index) ? MakeIntegerWord(static_cast<int32_t>(index)) : TagPointer(key, kTagString);
    table->SetEnumerable(k, rt->ToBoolean(flag));  // nothing happens for a missing property
    return kVmUndefined;
}

VmValue ObjectNatives::IsPrototypeOf(VmRuntime*, VmValue receiver, VmValue value) {
    if (!IsObjectValue(receiver) || !IsObjectValue(value)) return kVmFalse;
    VmObject* self = PointerOf<VmObject>(receiver);
    for (VmObject* p = PointerOf<VmObject>(value)->prototype; p; p = p->prototype)
        if (p == self) return kVmTrue;
    return kVmFalse;
}

}  // namespace qvx
