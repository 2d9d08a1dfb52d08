// Conversion and type-test instructions, and the coercion of returned values.
#include <cstdint>

#include "vm/InterpreterFrame.h"
#include "vm/MethodDescriptor.h"
#include "vm/ScriptPool.h"
#include "vm/VmRuntime.h"
#include "vm/XmlEscape.h"

namespace qvx {
namespace interp {

namespace {

// A null string here is read as a failed allocation and ends in the out-of-memory throw, so no
// conversion puts a tagged null pointer on the stack. Callers that want the null string use
// kVmNullString directly.
VmValue StringResult(VmRuntime* rt, VmString* s) {
    if (!s) rt->ThrowOutOfMemory();
    return TagPointer(s, kTagString);
}

void RequireObject(VmRuntime* rt, VmValue v) {
    if (IsNullValue(v)) rt->ThrowError(ErrorClass::Type, kErrNullAccess);
    if (v == kVmUndefined) rt->ThrowError(ErrorClass::Type, kErrUndefinedAccess);
}

// Either core type may be null, so each is tested before IsSubtypeOf. Subclasses of both types
// pass as well.
bool IsXmlValue(VmRuntime* rt, VmValue v) {
    if (!IsObjectValue(v)) return false;
    TypeLayout* type = PointerOf<VmObject>(v)->type;
    TypeLayout* xml = rt->Core(kCoreXml);
    TypeLayout* list = rt->Core(kCoreXmlList);
    return type && ((xml && type->IsSubtypeOf(xml)) || (list && type->IsSubtypeOf(list)));
}

}  // namespace

// The value converted to a declared type: the machine types convert, null and undefined
// become the type's null, any other value must be of the type (1034).
VmValue CoerceToType(VmRuntime* rt, VmValue v, TypeLayout* type) {
    if (!type) return v;
    if (type == rt->Core(kCoreVoid)) return kVmUndefined;
    if (type == rt->Core(kCoreNumber)) return rt->ToNumberValue(v);
    if (type == rt->Core(kCoreInt)) return rt->IntToValue(rt->ToInt32(v));
    if (type == rt->Core(kCoreUint)) return rt->UintToValue(rt->ToUint32(v));
    if (type == rt->Core(kCoreBoolean)) return rt->ToBooleanValue(v);
    if (type == rt->Core(kCoreString)) {
        // Tested before ToString, so that null and undefined become the null string and are never
        // turned into text.
        if (IsNullValue(v) || v == kVmUndefined) return kVmNullString;
        return StringResult(rt, rt->ToString(v));
    }
    // Undefined is the one value this type replaces; a null type above lets even undefined through
    // unchanged.
    if (type == rt->Core(kCoreObject)) return v == kVmUndefined ? kVmNullObject : v;
    // Must come before the type test, which would otherwise decide whether a null is accepted. A
    // null of another tag, such as the null string, also leaves as the object null.
    if (IsNullValue(v) || v == kVmUndefined) return kVmNullObject;
    if (!rt->IsOfType(v, type)) rt->ThrowError(ErrorClass::Type, kErrCoerce);
    return v;
}

// A class object is recognized by its type having an instanceLayout. Callers use the result
// without a test, because every other value, null included, throws here.
TypeLayout* InstanceTypeOf(VmRuntime* rt, VmValue classValue) {
    TypeLayout* type = IsObjectValue(classValue) ? PointerOf<VmObject>(classValue)->type : nullptr;
    if (!type || !type->instanceLayout) rt->ThrowError(ErrorClass::Type, kErrNotAClass);
    return type->instanceLayout;
}

VmValue CoerceResult(InterpreterFrame& f, VmValue value) { return CoerceToType(f.runtime, value, f.method->returnType); }

void ExecConversion(InterpreterFrame& f, uint8_t op) {
    VmRuntime* rt = f.runtime;
    // A reference into the operand stack, so most cases convert in place and leave the depth
    // unchanged. It is bound before the switch: after a Pop it names the popped slot.
    VmValue& v = f.Top();
    switch (op) {
        case 0x70: v = StringResult(rt, rt->ToString(v)); return;
        case 0x71: case 0x72: {
            XmlEscapeKind kind = op == 0x71 ? XmlEscapeKind::kElement : XmlEscapeKind::kAttribute;
            VmString* text = rt->ToString(v);
            // A null text skips the escaping and reaches StringResult as null, which raises the
            // same out-of-memory error.
            v = StringResult(rt, text ? EscapeXml(*rt, text, kind, false) : nullptr);
            return;
        }
        case 0x73: case 0x83: v = rt->IntToValue(rt->ToInt32(v)); return;
        case 0x74: case 0x88: v = rt->UintToValue(rt->ToUint32(v)); return;
        case 0x75: case 0x84: v = rt->ToNumberValue(v); return;
        case 0x76: case 0x81: v = rt->ToBooleanValue(v); return;
        // Only a check: the value stays on the stack as it was.
        case 0x77: RequireObject(rt, v); return;
        case 0x78:
            if (!IsXmlValue(rt, v)) rt->ThrowError(ErrorClass::Type, kErrXmlFilterOperand);
            return;
        case 0x80: v = CoerceToType(rt, v, f.pool->ResolveType(ReadU30(f.ip), false)); return;
        // Differs from 0x70, which hands null and undefined to ToString like any other value.
        case 0x85: v = IsNullValue(v) || v == kVmUndefined ? kVmNullString : StringResult(rt, rt->ToString(v)); return;
        case 0x86: {
            TypeLayout* type = f.pool->ResolveType(ReadU30(f.ip), false);
            // A failed test gives null where 0x80 would throw.
            if (!rt->IsOfType(v, type)) v = kVmNullObject;
            return;
        }
        case 0x87: {
            TypeLayout* type = InstanceTypeOf(rt, f.Pop());
            // Reads Top again because the class has just been popped, and the value under test is
            // now on top.
            if (!rt->IsOfType(f.Top(), type)) f.Top() = kVmNullObject;
            return;
        }
        case 0x89: if (v == kVmUndefined) v = kVmNullObject; return;
        case 0x95: v = StringResult(rt, rt->TypeOf(v)); return;
        default: return;
    }
}

}  // namespace interp
}  // namespace qvx
