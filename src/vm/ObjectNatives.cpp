/*
 * Answers the root class's questions about any script value: its class text, its own properties,
 * their enumerability and its place in a prototype chain. Objects are looked up through their
 * type's bindings, their own storage and their prototypes, while primitives are mapped to a core
 * type or class that stands in for them. Property names are interned first, then used as a public
 * name for bindings or as a key for stored properties.
 */
#include "vm/ObjectNatives.h"

#include "vm/ValueHashTable.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

// A null name argument counts as the text "null"; the name is interned.
VmString* InternedName(VmRuntime* rt, VmValue name) {
    // Interning lets callers compare names by pointer, as the namespace case of
    // PropertyIsEnumerable does. Callers never see null, because failure throws here.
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

// Integers and doubles are two tags for one script type, so both give the number type. Other tags,
// objects included, give null, which callers must handle.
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

// The name ToString shows for the receiver.
VmString* ClassNameOf(VmRuntime* rt, VmValue v) {
    if (v == kVmUndefined) return rt->Fixed(VmRuntime::kStrUndefined);
    if (IsNullValue(v)) return rt->Fixed(VmRuntime::kStrNull);
    const TypeLayout* type = nullptr;
    if (IsObjectValue(v)) {
        VmObject* object = PointerOf<VmObject>(v);
        // A class object is itself a VmObject, so it is recognized first and named after the core
        // class type rather than its own type.
        type = dynamic_cast<VmClass*>(object) ? rt->Core(kCoreClass) : object->type;
        // Each function has a type of its own, derived from the function class's.
        if (type && (type->flags2 & kTypeFunctionBinding)) type = rt->Core(kCoreFunction);
    } else {
        type = CoreTypeOf(rt, v);
    }
    // Values with no type, or a type without a name, fall back to the plain object's name.
    return type && type->name ? type->name : rt->InternUtf8("Object");
}

}  // namespace

VmValue ObjectNatives::ToString(VmRuntime* rt, VmValue receiver) {
    VmString* name = ClassNameOf(rt, receiver);
    VmString* open = rt->InternUtf8("[object ");
    VmString* close = rt->OneChar(u']');
    // A null from any step is passed down to the single check below, so no concatenation receives
    // a null part.
    VmString* head = name && open ? rt->Concat(open, name) : nullptr;
    VmString* text = head && close ? rt->Concat(head, close) : nullptr;
    if (!text) rt->ThrowOutOfMemory();
    return rt->StringValue(text);
}

VmValue ObjectNatives::ValueOf(VmRuntime*, VmValue receiver) { return receiver; }

VmValue ObjectNatives::HasOwnProperty(VmRuntime* rt, VmValue receiver, VmValue name) {
    // Answered before the name is converted, so the conversion does not run for these receivers.
    if (IsNullValue(receiver) || receiver == kVmUndefined) return kVmFalse;
    VmString* key = InternedName(rt, name);
    NameRef ref = PublicName(rt, key);
    if (!IsObjectValue(receiver)) {
        TypeLayout* core = CoreTypeOf(rt, receiver);
        // A primitive has no storage of its own here; only bindings of its core type count.
        return MakeBooleanWord(core && rt->FindBinding(core, ref));
    }
    VmObject* object = PointerOf<VmObject>(receiver);
    // Declared members are found through the type; only when that fails is the object's own
    // storage asked.
    if (object->type && rt->FindBinding(object->type, ref)) return kVmTrue;
    uint32_t index;
    // Names that are array indices are keyed as integers, others as tagged strings: "7" becomes
    // the integer 7, "abc" stays a string. The enumerability methods build their keys the same
    // way, and lookups depend on that agreement.
    VmValue k = key->ArrayIndex(&index) ? MakeIntegerWord(static_cast<int32_t>(index)) : TagPointer(key, kTagString);
    return MakeBooleanWord(object->HasOwnProperty(rt, k));
}

VmValue ObjectNatives::PropertyIsEnumerable(VmRuntime* rt, VmValue receiver, VmValue name) {
    if (IsNamespaceValue(receiver)) {
        VmString* key = InternedName(rt, name);
        // Pointer comparison is enough because key is interned.
        return MakeBooleanWord(key == rt->Fixed(VmRuntime::kStrUri) || key == rt->Fixed(VmRuntime::kStrPrefix));
    }
    if (!IsObjectValue(receiver)) return kVmFalse;
    VmObject* object = PointerOf<VmObject>(receiver);
    ValueHashTable* table = object->DynamicProperties();
    // Without a dynamic table the answer is false even for a declared member, and the name is not
    // converted.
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
    // Primitives and objects without a dynamic table both end here, before the name or flag is
    // converted.
    if (!table) rt->ThrowError(ErrorClass::Reference, kErrNotDynamic);
    VmString* key = InternedName(rt, name);
    uint32_t index;
    VmValue k = key->ArrayIndex(&index) ? MakeIntegerWord(static_cast<int32_t>(index)) : TagPointer(key, kTagString);
    table->SetEnumerable(k, rt->ToBoolean(flag));  // nothing happens for a missing property
    return kVmUndefined;
}

VmValue ObjectNatives::IsPrototypeOf(VmRuntime* rt, VmValue receiver, VmValue value) {
    if (!IsObjectValue(receiver)) return kVmFalse;
    VmObject* self = PointerOf<VmObject>(receiver);
    // A primitive's chain starts at its core class's prototype.
    VmObject* first = nullptr;
    if (IsObjectValue(value)) {
        // The walk starts one step above the value, so an object is not reported as its own
        // prototype.
        first = PointerOf<VmObject>(value)->prototype;
    } else if (VmClass* cls = rt->PrimitiveClass(value)) {
        // If the value has no primitive class, first stays null, the loop does not run and the
        // answer is false.
        first = cls->InstancePrototype();
    }
    for (VmObject* p = first; p; p = p->prototype)
        if (p == self) return kVmTrue;
    return kVmFalse;
}

}  // namespace qvx
