// The primitive an object gives where a number or a string is needed: its valueOf and
// toString, in the order the hint asks for.
#include "vm/VmObject.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

NameRef PublicName(VmRuntime* rt, VmRuntime::FixedString which) {
    NameRef ref;
    ref.flags = kNameQualified;
    ref.name = rt->Fixed(which);
    ref.ns = rt->PublicNamespace();
    return ref;
}

// Whether the object has something of the name to call: a binding of its type, or a
// function on itself or along its prototypes. Looked up without the read rule's errors,
// so that a sealed object without one falls through to the other conversion.
bool HasConversion(VmRuntime* rt, VmObject* object, const NameRef& name) {
    uint32_t binding = object->type ? rt->FindBinding(object->type, name) : kBindNone;
    if (BindingTagOf(binding) == kBindVariable || BindingTagOf(binding) == kBindConstant)
        return IsObjectValue(rt->ReadSlot(object, BindingIndex(binding)));
    if (binding) return true;
    VmValue key = TagPointer(name.name, kTagString);
    for (VmObject* o = object; o; o = o->prototype) {
        VmValue value;
        if (o->GetOwnProperty(rt, key, &value)) return IsObjectValue(value);
    }
    return false;
}

// Calls the conversion of the name when there is one: true when it gave a primitive.
bool TryConversion(VmRuntime* rt, VmObject* object, VmRuntime::FixedString which, bool* any, VmValue* result) {
    NameRef name = PublicName(rt, which);
    if (!HasConversion(rt, object, name)) return false;
    *any = true;
    VmValue value = rt->CallPropertyOf(TagPointer(object, kTagObject), name, 0, nullptr);
    if (IsObjectValue(value)) return false;
    *result = value;
    return true;
}

VmValue Primitive(VmRuntime* rt, VmObject* object, VmRuntime::FixedString first, VmRuntime::FixedString second) {
    bool any = false;
    VmValue result = kVmUndefined;
    if (TryConversion(rt, object, first, &any, &result) || TryConversion(rt, object, second, &any, &result))
        return result;
    if (any) rt->ThrowError(ErrorClass::Type, kErrNoPrimitive);
    // An object of a machine without the library, whose classes give every object both.
    return TagPointer(rt->Fixed(VmRuntime::kStrObject), kTagString);
}

}  // namespace

VmValue VmObject::NumberPrimitive(VmRuntime* runtime) {
    return Primitive(runtime, this, VmRuntime::kStrValueOf, VmRuntime::kStrToString);
}

VmValue VmObject::StringPrimitive(VmRuntime* runtime) {
    return Primitive(runtime, this, VmRuntime::kStrToString, VmRuntime::kStrValueOf);
}

}  // namespace qvx
