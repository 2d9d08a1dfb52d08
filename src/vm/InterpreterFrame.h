#pragma once
// The activation record of one interpreted call and the instruction groups that run on it.
#include <cstdint>

#include "vm/ScopeChain.h"
#include "vm/VmNamespace.h"
#include "vm/VmValue.h"

namespace qvx {

class ScriptPool;
class TypeLayout;
class VmObject;
class VmRuntime;
struct MethodContext;
struct MethodDescriptor;

// Lives on the machine stack of Interpreter::Run; the locals, the scope stack and the
// operand stack are one block on the machine stack below it. Verified code keeps every
// index and depth in bounds, so nothing here is checked again.
struct InterpreterFrame {
    VmRuntime* runtime;
    MethodContext* env;
    MethodDescriptor* method;
    ScriptPool* pool;
    const uint8_t* code;         // offset 0 of the body
    const uint8_t* ip;           // the next byte to decode
    const uint8_t* instruction;  // the running instruction, for the handler search
    VmValue* locals;
    ScopeEntry* scopes;          // the local scope stack
    uint32_t scopeDepth;
    int32_t withIndex;           // innermost with-scope entry, -1 for none
    VmValue* stackBase;
    VmValue* sp;                 // the next free operand slot
    ScopeChain* outer;           // the chain the method closes over, null for none
    bool polls;                  // every method but the built-in library's
    VmValue savedXmlNamespace;

    void Push(VmValue v) { *sp++ = v; }
    VmValue Pop() { return *--sp; }
    VmValue& Top() { return sp[-1]; }
};

// Operand decoding; the verifier has checked that every operand lies inside the code.
inline uint32_t ReadU30(const uint8_t*& ip) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t byte = *ip++;
        value |= (byte & 0x7F) << (7 * i);
        if (!(byte & 0x80)) return value;
    }
    return value | (uint32_t(*ip++) << 28);
}

inline int32_t ReadS24(const uint8_t*& ip) {
    uint32_t raw = uint32_t(ip[0]) | (uint32_t(ip[1]) << 8) | (uint32_t(ip[2]) << 16);
    ip += 3;
    return static_cast<int32_t>(raw << 8) >> 8;
}

namespace interp {

// Each runs one instruction whose opcode byte has been read.
void ExecConversion(InterpreterFrame& f, uint8_t op);
void ExecScope(InterpreterFrame& f, uint8_t op);
void ExecProperty(InterpreterFrame& f, uint8_t op);
void ExecCall(InterpreterFrame& f, uint8_t op);
// Decodes a name operand, taking its runtime name and namespace from the stack.
void PopName(InterpreterFrame& f, uint32_t index, NameRef* out);
// The global object: the outermost scope.
VmValue GlobalObjectOf(InterpreterFrame& f);
// The object a value holds; 1009 for null, 1010 for undefined and other non-objects.
VmObject* ObjectOf(VmRuntime* runtime, VmValue v);
// The arithmetic and comparison operations past their integer fast paths.
void ExecArithmetic(InterpreterFrame& f, uint8_t op);
// Whether a comparison branch 0x0C-0x0F or 0x15-0x18 is taken.
bool CompareBranchTaken(VmRuntime* runtime, uint8_t op, VmValue a, VmValue b);
// The instance type of a class object (1041 for any other value).
TypeLayout* InstanceTypeOf(VmRuntime* runtime, VmValue classValue);
// The value converted to a declared type (null: any type).
VmValue CoerceToType(VmRuntime* runtime, VmValue value, TypeLayout* type);
// The returned value coerced to the method's return type.
VmValue CoerceResult(InterpreterFrame& f, VmValue value);

}  // namespace interp

}  // namespace qvx
