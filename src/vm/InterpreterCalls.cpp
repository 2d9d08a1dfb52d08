// Calls, constructions, the base class's methods, and new functions and classes.
#include <cstdint>
#include <cstring>

#include "vm/DispatchTable.h"
#include "vm/InterpreterFrame.h"
#include "vm/MethodDescriptor.h"
#include "vm/ScriptPool.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace interp {

namespace {

// Calls and constructions take their arguments where they lie on the operand stack:
// argv is the receiver's slot with the arguments after it, as the callee expects them.
void Replace(InterpreterFrame& f, VmValue* argv, VmValue result) {
    f.sp = argv;
    f.Push(result);
}

VmValue CallValueWithReceiver(VmRuntime* rt, VmValue function, int argc, VmValue* argv) {
    if (!IsObjectValue(function)) rt->ThrowError(ErrorClass::Type, kErrNotAFunction, "value");
    return PointerOf<VmObject>(function)->Call(rt, argc, argv);
}

// Pops the arguments of a call by name and the name's runtime parts, and moves the
// arguments down to the receiver: the receiver's slot.
VmValue* PopNamedCall(InterpreterFrame& f, uint32_t nameIndex, uint32_t argc, NameRef* name) {
    VmValue* args = f.sp - argc;
    f.sp = args;
    PopName(f, nameIndex, name);
    VmValue* receiver = f.sp - 1;
    if (receiver + 1 != args) std::memmove(receiver + 1, args, argc * sizeof(VmValue));
    f.sp = receiver + 1 + argc;
    return receiver;
}

// The environment of the declaring type's base class's method by dispatch number.
MethodContext* BaseMethod(InterpreterFrame& f, uint32_t dispatch) {
    DispatchTable* base = f.env->table ? f.env->table->base : nullptr;
    MethodContext* context = base ? base->Entry(f.runtime, dispatch) : nullptr;
    if (!context) f.runtime->ThrowError(ErrorClass::Reference, kErrNoSuchBaseMethod);
    return context;
}

uint32_t BaseBinding(InterpreterFrame& f, const NameRef& name) {
    TypeLayout* base = f.method->owner ? f.method->owner->base : nullptr;
    uint32_t binding = base && name.name ? f.runtime->FindBinding(base, name) : kBindNone;
    if (!binding) f.runtime->ThrowError(ErrorClass::Reference, kErrNoSuchBaseMethod);
    return binding;
}

// 0x45, 0x4E: a method of the base class called on the receiver.
VmValue SuperCall(InterpreterFrame& f, VmValue* argv, uint32_t argc, const NameRef& name) {
    VmRuntime* rt = f.runtime;
    ObjectOf(rt, argv[0]);
    uint32_t binding = BaseBinding(f, name);
    VmValue function;
    switch (BindingTagOf(binding)) {
        case kBindMethod: return CallContext(rt, BaseMethod(f, BindingIndex(binding)), static_cast<int>(argc), argv);
        case kBindAccessor: {
            AccessorPair* pair = AccessorPairOf(binding);
            if (!pair->getter) rt->ThrowError(ErrorClass::Reference, kErrWriteOnly);
            VmValue receiver[1] = {argv[0]};
            function = CallContext(rt, BaseMethod(f, BindingIndex(pair->getter)), 0, receiver);
            break;
        }
        default: function = rt->ReadSlot(ObjectOf(rt, argv[0]), BindingIndex(binding)); break;
    }
    return CallValueWithReceiver(rt, function, static_cast<int>(argc), argv);
}

// 0x04: the name as the base class declares it, read on the object.
VmValue SuperGet(InterpreterFrame& f, VmValue objectValue, const NameRef& name) {
    VmRuntime* rt = f.runtime;
    VmObject* object = ObjectOf(rt, objectValue);
    uint32_t binding = BaseBinding(f, name);
    switch (BindingTagOf(binding)) {
        case kBindMethod: return TagPointer(BaseMethod(f, BindingIndex(binding))->BindTo(rt, objectValue), kTagObject);
        case kBindAccessor: {
            AccessorPair* pair = AccessorPairOf(binding);
            if (!pair->getter) rt->ThrowError(ErrorClass::Reference, kErrWriteOnly);
            VmValue receiver[1] = {objectValue};
            return CallContext(rt, BaseMethod(f, BindingIndex(pair->getter)), 0, receiver);
        }
        default: return rt->ReadSlot(object, BindingIndex(binding));
    }
}

// 0x05: the name as the base class declares it, written on the object.
void SuperSet(InterpreterFrame& f, VmValue objectValue, const NameRef& name, VmValue value) {
    VmRuntime* rt = f.runtime;
    VmObject* object = ObjectOf(rt, objectValue);
    uint32_t binding = BaseBinding(f, name);
    switch (BindingTagOf(binding)) {
        case kBindMethod: rt->ThrowError(ErrorClass::Reference, kErrAssignToMethod);
        case kBindConstant: rt->ThrowError(ErrorClass::Reference, kErrReadOnly);
        case kBindAccessor: {
            AccessorPair* pair = AccessorPairOf(binding);
            if (!pair->setter) rt->ThrowError(ErrorClass::Reference, kErrReadOnly);
            VmValue args[2] = {objectValue, value};
            CallContext(rt, BaseMethod(f, BindingIndex(pair->setter)), 1, args);
            return;
        }
        default: rt->WriteSlot(object, BindingIndex(binding), value); return;
    }
}

// The method's environment in the table (its own when the method has none there yet);
// without a table, the method's environment of its declaring type.
MethodContext* ContextIn(VmRuntime* rt, MethodDescriptor* method, DispatchTable* table) {
    if (!table) return rt->ContextFor(method);
    if (method->context && method->context->table == table) return method->context;
    return DispatchTable::NewContext(rt, method, table);
}

// 0x49: the base class's instance initializer, through the base's dispatch table when
// the method runs through one.
void SuperInit(InterpreterFrame& f, int argc, VmValue* argv) {
    VmRuntime* rt = f.runtime;
    ObjectOf(rt, argv[0]);
    DispatchTable* base = f.env->table ? f.env->table->base : nullptr;
    TypeLayout* baseType = base ? base->type : f.method->owner->base;
    if (!baseType->initializer) return;
    CallContext(rt, ContextIn(rt, baseType->initializer, base), argc, argv);
}

// 0x44: a method of this file called on the receiver, through the dispatch table of
// the receiver's class chain that belongs to the method's type.
VmValue CallDirect(InterpreterFrame& f, uint32_t methodIndex, int argc, VmValue* argv) {
    VmRuntime* rt = f.runtime;
    MethodDescriptor* callee = f.pool->Method(methodIndex);
    DispatchTable* table = IsObjectValue(argv[0]) ? PointerOf<VmObject>(argv[0])->dispatch : nullptr;
    while (table && table->type != callee->owner) table = table->base;
    return CallContext(rt, ContextIn(rt, callee, table), argc, argv);
}

ScopeChain* CurrentChain(InterpreterFrame& f) {
    DomainScope* domain = f.outer ? f.outer->domainScope : nullptr;
    return ScopeChain::New(f.runtime, domain, f.outer, f.scopes, f.scopeDepth);
}

}  // namespace

void ExecCall(InterpreterFrame& f, uint8_t op) {
    VmRuntime* rt = f.runtime;
    uint32_t first = ReadU30(f.ip);
    switch (op) {
        case 0x04: {
            NameRef name;
            PopName(f, first, &name);
            f.Top() = SuperGet(f, f.Top(), name);
            return;
        }
        case 0x05: {
            NameRef name;
            VmValue value = f.Pop();
            PopName(f, first, &name);
            SuperSet(f, f.Pop(), name, value);
            return;
        }
        case 0x40: f.Push(TagPointer(rt->NewFunction(f.pool, first, CurrentChain(f)), kTagObject)); return;
        case 0x41: {
            VmValue* argv = f.sp - first - 1;
            Replace(f, argv - 1, CallValueWithReceiver(rt, argv[-1], static_cast<int>(first), argv));
            return;
        }
        case 0x42: {
            VmValue* argv = f.sp - first - 1;
            VmValue constructor = argv[0];
            argv[0] = kVmUndefined;
            if (!IsObjectValue(constructor)) rt->ThrowError(ErrorClass::Type, kErrNotAConstructor);
            Replace(f, argv, PointerOf<VmObject>(constructor)->Construct(rt, static_cast<int>(first), argv));
            return;
        }
        case 0x49: {
            VmValue* argv = f.sp - first - 1;
            SuperInit(f, static_cast<int>(first), argv);
            f.sp = argv;
            return;
        }
        case 0x58: {
            VmValue base = CoerceToType(rt, f.Pop(), rt->Core(kCoreClass));
            f.Push(TagPointer(rt->NewClass(f.pool, first, base, CurrentChain(f)), kTagObject));
            return;
        }
        default: break;
    }
    // The two-operand forms: an index and an argument count.
    uint32_t argc = ReadU30(f.ip);
    int count = static_cast<int>(argc);
    NameRef name;
    switch (op) {
        case 0x43:
            // Refused by the verifier wherever it appears.
            rt->ThrowErrorInts(ErrorClass::Verification, kErrInvalidOpcode, op,
                               static_cast<uint32_t>(f.instruction - f.code));
        case 0x44: {
            VmValue* argv = f.sp - argc - 1;
            Replace(f, argv, CallDirect(f, first, count, argv));
            return;
        }
        case 0x4A: {
            VmValue* argv = PopNamedCall(f, first, argc, &name);
            Replace(f, argv, rt->ConstructPropertyOf(argv[0], name, count, argv + 1));
            return;
        }
        case 0x45: case 0x4E: {
            VmValue* argv = PopNamedCall(f, first, argc, &name);
            VmValue result = SuperCall(f, argv, argc, name);
            if (op == 0x45) Replace(f, argv, result);
            else f.sp = argv;
            return;
        }
        case 0x46: case 0x4F: {
            VmValue* argv = PopNamedCall(f, first, argc, &name);
            VmValue result = rt->CallPropertyOf(argv[0], name, count, argv + 1);
            if (op == 0x46) Replace(f, argv, result);
            else f.sp = argv;
            return;
        }
        case 0x4C: {
            VmValue* argv = PopNamedCall(f, first, argc, &name);
            VmValue function = rt->GetPropertyOf(argv[0], name);
            argv[0] = kVmNull;
            Replace(f, argv, CallValueWithReceiver(rt, function, count, argv));
            return;
        }
        default: return;
    }
}

}  // namespace interp
}  // namespace qvx
