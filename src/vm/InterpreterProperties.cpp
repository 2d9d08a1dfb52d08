// Properties, slots, enumeration, new objects and the type tests.
#include <cstdint>

#include "vm/InterpreterFrame.h"
#include "vm/MethodDescriptor.h"
#include "vm/ScriptPool.h"
#include "vm/VmArray.h"
#include "vm/VmClass.h"
#include "vm/VmFunction.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace interp {

namespace {

// Instructions whose name operand the property group decodes first.
bool TakesName(uint8_t op) { return op == 0x59 || op == 0x61 || op == 0x66 || op == 0x68 || op == 0x6A || op == 0xB2; }

// Initialization writes constants too; everything else is an ordinary write.
void InitProperty(VmRuntime* rt, VmValue target, const NameRef& name, VmValue value) {
    if (IsObjectValue(target)) {
        VmObject* object = PointerOf<VmObject>(target);
        uint32_t binding = object->type && name.name ? rt->FindBinding(object->type, name) : kBindNone;
        if (BindingTagOf(binding) == kBindConstant) {
            rt->WriteSlot(object, BindingIndex(binding), value);
            return;
        }
    }
    rt->SetPropertyOf(target, name, value);
}

// A fresh scope for a handler's variable, which starts undefined.
VmValue NewCatchScope(InterpreterFrame& f, uint32_t handlerIndex) {
    // The type the verifier proved: the variable is its one slot, so slot access by number
    // and by name meet the same storage.
    return TagPointer(f.pool->NewCatchScope(f.method, handlerIndex), kTagObject);
}

// 0x32: the object and index locals step to the next enumerable property.
void StepEnumeration(InterpreterFrame& f) {
    VmValue& objectLocal = f.locals[ReadU30(f.ip)];
    VmValue& indexLocal = f.locals[ReadU30(f.ip)];
    VmObject* object = IsObjectValue(objectLocal) ? PointerOf<VmObject>(objectLocal) : nullptr;
    auto index = static_cast<uint32_t>(f.runtime->ToInt32(indexLocal));
    bool more = f.runtime->NextEnumeration(&object, &index);
    objectLocal = object ? TagPointer(object, kTagObject) : kVmNullObject;
    indexLocal = f.runtime->UintToValue(more ? index : 0);
    f.Push(MakeBooleanWord(more));
}

// 0x1E, 0x1F, 0x23: the index and the object are popped; non-objects enumerate nothing.
void Enumerate(InterpreterFrame& f, uint8_t op) {
    VmRuntime* rt = f.runtime;
    auto index = static_cast<uint32_t>(rt->ToInt32(f.Pop()));
    VmValue v = f.Pop();
    VmObject* object = IsObjectValue(v) ? PointerOf<VmObject>(v) : nullptr;
    if (op == 0x1F) {
        f.Push(rt->UintToValue(object ? object->NextEnumerationIndex(index) : 0));
    } else if (!object) {
        f.Push(kVmUndefined);
    } else {
        f.Push(op == 0x1E ? rt->EnumerationName(object, index) : rt->EnumerationValue(object, index));
    }
}

// The first delegate of a value: an object's prototype, a primitive's core class's.
VmObject* DelegateOf(VmRuntime* rt, VmValue v) {
    if (IsObjectValue(v)) return PointerOf<VmObject>(v)->prototype;
    CoreType core;
    switch (TagOf(v)) {
        case kTagInteger: case kTagDouble: core = kCoreNumber; break;
        case kTagBoolean: core = kCoreBoolean; break;
        case kTagString: core = kCoreString; break;
        case kTagNamespace: core = kCoreNamespace; break;
        default: return nullptr;
    }
    VmClass* cls = IsNullValue(v) ? nullptr : rt->CoreClassObject(core);
    return cls ? cls->InstancePrototype() : nullptr;
}

// 0xB1: whether the constructor's prototype object delegates for the value (1040 when
// the constructor is neither a class nor a function).
bool InstanceOf(VmRuntime* rt, VmValue value, VmValue constructor) {
    VmObject* object = IsObjectValue(constructor) ? PointerOf<VmObject>(constructor) : nullptr;
    VmObject* prototype;
    if (auto* cls = dynamic_cast<VmClass*>(object)) prototype = cls->InstancePrototype();
    else if (auto* function = dynamic_cast<VmFunction*>(object)) prototype = function->PrototypeObject();
    else rt->ThrowError(ErrorClass::Type, kErrInstanceofRight);
    for (VmObject* o = DelegateOf(rt, value); o; o = o->prototype)
        if (o == prototype) return true;
    return false;
}

}  // namespace

VmObject* ObjectOf(VmRuntime* rt, VmValue v) {
    if (IsObjectValue(v)) return PointerOf<VmObject>(v);
    rt->ThrowError(ErrorClass::Type, IsNullValue(v) ? kErrNullAccess : kErrUndefinedAccess);
}

void ExecProperty(InterpreterFrame& f, uint8_t op) {
    VmRuntime* rt = f.runtime;
    NameRef name;
    if (TakesName(op)) {
        uint32_t index = ReadU30(f.ip);
        // A written value lies above the name's runtime parts.
        VmValue value = op == 0x61 || op == 0x68 ? f.Pop() : kVmUndefined;
        PopName(f, index, &name);
        VmValue& target = f.Top();
        switch (op) {
            case 0x59:
                // Only XML values have descendants, and the XML classes that make them
                // are not part of this machine yet.
                rt->ThrowError(ErrorClass::Type, kErrDescendantsOfNonObject);
            case 0x61: rt->SetPropertyOf(f.Pop(), name, value); return;
            case 0x66: target = rt->GetPropertyOf(target, name); return;
            case 0x68: InitProperty(rt, f.Pop(), name, value); return;
            case 0x6A: target = rt->DeletePropertyOf(target, name); return;
            default: target = MakeBooleanWord(rt->IsOfType(target, f.pool->ResolveType(index, false))); return;
        }
    }
    switch (op) {
        case 0x1E: case 0x1F: case 0x23: Enumerate(f, op); return;
        case 0x32: StepEnumeration(f); return;
        case 0x55: {
            uint32_t count = ReadU30(f.ip);
            VmValue* pairs = f.sp - 2 * count;
            VmObject* object = rt->NewLiteralObject(pairs, count);
            f.sp = pairs;
            f.Push(TagPointer(object, kTagObject));
            return;
        }
        case 0x56: {
            uint32_t count = ReadU30(f.ip);
            VmValue* values = f.sp - count;
            VmArray* array = VmArray::NewFrom(rt, values, count);
            f.sp = values;
            f.Push(TagPointer(array, kTagObject));
            return;
        }
        case 0x57: f.Push(TagPointer(rt->NewObject(f.method->activation, nullptr), kTagObject)); return;
        case 0x5A: f.Push(NewCatchScope(f, ReadU30(f.ip))); return;
        case 0x6C: {
            uint32_t slot = ReadU30(f.ip) - 1;
            f.Top() = rt->ReadSlot(ObjectOf(rt, f.Top()), slot);
            return;
        }
        case 0x6D: {
            uint32_t slot = ReadU30(f.ip) - 1;
            VmValue value = f.Pop();
            rt->WriteSlot(ObjectOf(rt, f.Pop()), slot, value);
            return;
        }
        case 0x6E: {
            uint32_t slot = ReadU30(f.ip) - 1;
            f.Push(rt->ReadSlot(ObjectOf(rt, GlobalObjectOf(f)), slot));
            return;
        }
        case 0x6F: {
            uint32_t slot = ReadU30(f.ip) - 1;
            rt->WriteSlot(ObjectOf(rt, GlobalObjectOf(f)), slot, f.Pop());
            return;
        }
        case 0xB1: {
            VmValue constructor = f.Pop();
            f.Top() = MakeBooleanWord(InstanceOf(rt, f.Top(), constructor));
            return;
        }
        case 0xB3: {
            TypeLayout* type = InstanceTypeOf(rt, f.Pop());
            f.Top() = MakeBooleanWord(rt->IsOfType(f.Top(), type));
            return;
        }
        case 0xB4: {
            VmValue object = f.Pop();
            f.Top() = rt->HasPropertyIn(f.Top(), object);
            return;
        }
        default: return;
    }
}

}  // namespace interp
}  // namespace qvx
