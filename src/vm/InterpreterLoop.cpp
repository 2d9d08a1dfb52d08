// The interpreter's entry: the frame on the machine stack, the prologue, the try frame
// around bodies with handlers, and the dispatch loop with the instructions that need no
// help from the object model.
#include <alloca.h>

#include <cstdint>

#include "vm/DispatchTable.h"
#include "vm/Interpreter.h"
#include "vm/InterpreterFrame.h"
#include "vm/MethodDescriptor.h"
#include "vm/ScriptPool.h"
#include "vm/VmArray.h"
#include "vm/VmOpcodeTable.h"
#include "vm/VmRuntime.h"

namespace qvx {

using namespace interp;

namespace {

// Without a limit from the host a frame larger than this is still refused: its size
// comes from the body header, and the machine stack cannot hold it.
constexpr uint64_t kLargestFrameWithoutLimit = 1u << 20;

// Scopes share one block of VmValue words with the locals and operands, so their size is counted
// in words.
constexpr uint32_t kScopeEntryWords = sizeof(ScopeEntry) / sizeof(VmValue);

// Only scopes above initScopeDepth need room. The comparison keeps the unsigned subtraction from
// wrapping when the maximum is the smaller, and the sum is formed in 64 bits. With 3 locals, scope
// depths 5 and 3, and 4 operands, the frame is 7 words plus two scope entries.
uint64_t FrameBytes(const MethodDescriptor* m) {
    uint64_t scope = m->maxScopeDepth > m->initScopeDepth ? m->maxScopeDepth - m->initScopeDepth : 0;
    return (uint64_t(m->localCount) + scope * kScopeEntryWords + m->maxStack) * sizeof(VmValue);
}

// The frame test compiled code makes: the stack pointer minus the whole frame against
// the limit, so that a frame from a hostile header cannot step over it.
void CheckStack(VmRuntime* rt, uint64_t bytes) {
    // The stack grows downwards, so this function's frame address approximates where the new block
    // will begin.
    auto sp = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    // The size is added to the limit, as subtracting a huge size from sp could wrap. With limit
    // 1000 and 200 bytes, an sp of 1100 is below 1200 and overflows. A zero limit means none was
    // set.
    if (rt->stackLimit ? sp < rt->stackLimit + bytes : bytes > kLargestFrameWithoutLimit) rt->OnStackOverflow();
}

// Fills the locals in the order receiver, declared parameters, then the rest or arguments array.
// argv[0] is the receiver and argc does not count it, so parameter i lives in local i + 1.
void Prologue(InterpreterFrame& f, int argc, VmValue* argv) {
    MethodDescriptor* m = f.method;
    VmRuntime* rt = f.runtime;
    f.pool->ResolveSignature(m);
    for (uint32_t i = 0; i < m->localCount; ++i) f.locals[i] = kVmUndefined;
    uint32_t given = argc < 0 ? 0 : static_cast<uint32_t>(argc);
    uint32_t params = m->paramCount;
    uint32_t copied = given < params ? given : params;
    // The bound is inclusive because of the receiver: with 2 arguments for 3 parameters, locals 0
    // to 2 are copied. Surplus arguments are left for the arrays below.
    for (uint32_t i = 0; i <= copied; ++i) f.locals[i] = argv[i];
    if (m->flags & kMethodHasOptional) {
        uint32_t firstOptional = params - m->optionalCount;
        // Defaults fill only the optional parameters not supplied. With 3 parameters, 2 optional
        // and 1 given, locals 2 and 3 take optional values 0 and 1. A missing required parameter
        // stays undefined.
        for (uint32_t i = copied < firstOptional ? firstOptional : copied; i < params; ++i)
            f.locals[i + 1] = m->optionalValues[i - firstOptional];
    }
    if (m->flags & kMethodNeedsRest) {
        uint32_t extra = given > params ? given - params : 0;
        // Skips the receiver and the declared parameters: 5 arguments for 3 parameters leave
        // argv[4] and argv[5], stored in local 4. With no surplus the count is zero.
        VmArray* rest = VmArray::NewFrom(rt, argv + 1 + params, extra);
        f.locals[params + 1] = TagPointer(rest, kTagObject);
    } else if (m->flags & kMethodNeedsArguments) {
        // Takes every given argument, not just the surplus, and is built only when the method has
        // no rest array.
        VmArray* arguments = f.env->NewArguments(rt, static_cast<int>(given), argv);
        f.locals[params + 1] = TagPointer(arguments, kTagObject);
    }
}

// Polling on taken branches lets a running loop be interrupted. It happens before ip moves, while
// f.instruction still names the branch.
void TakeBranch(InterpreterFrame& f, int32_t offset) {
    if (f.polls) f.runtime->PollInterrupt();
    f.ip += offset;
}

// The offset is decoded even when the branch is not taken, so that ip passes the operand. It
// counts from the byte after the operand: a branch at 10 with offset 6 goes to 20.
void Branch(InterpreterFrame& f, bool taken) {
    int32_t offset = ReadS24(f.ip);
    if (taken) TakeBranch(f, offset);
}

// Offsets here count from the start of the instruction, unlike those of branches. The table holds
// caseCount + 1 entries of three bytes, so with caseCount 2, index 2 reads the entry at byte 6 and
// index 3 keeps the default. A negative index becomes a large unsigned number and also takes the
// default.
void TableSwitch(InterpreterFrame& f) {
    const uint8_t* start = f.instruction;
    int32_t offset = ReadS24(f.ip);
    uint32_t caseCount = ReadU30(f.ip);
    auto index = static_cast<uint32_t>(f.runtime->ToInt32(f.Pop()));
    if (index <= caseCount) {
        const uint8_t* entry = f.ip + 3 * index;
        offset = ReadS24(entry);
    }
    f.ip = start + offset;
}

// Operands of instructions that only carry information for debuggers.
void SkipOperands(InterpreterFrame& f, uint8_t op) {
    // The operands have no effect, but must be consumed so that ip lands on the next opcode.
    switch (FindOpcode(op)->shape) {
        case OperandShape::kU30: ReadU30(f.ip); break;
        case OperandShape::kDebug:
            ++f.ip;
            ReadU30(f.ip);
            ++f.ip;
            ReadU30(f.ip);
            break;
        default: break;
    }
}

// The xor clears the tag bits of a word that is tagged as an integer, so one masked test of the
// combined words covers both operands.
bool BothIntegers(VmValue a, VmValue b) { return (((a ^ kTagInteger) | (b ^ kTagInteger)) & kVmTagMask) == 0; }

// Runs until a return instruction; throws leave through the runtime's innermost frame.
VmValue Loop(InterpreterFrame& f) {
    VmRuntime* rt = f.runtime;
    for (;;) {
        // Recorded before decoding, because a throw may come after ip has passed the operands and
        // the handler search needs the offset of this instruction.
        f.instruction = f.ip;
        uint8_t op = *f.ip++;
        switch (op) {
            case 0x01: case 0x02: case 0x09: case 0x82: case 0xF3: break;
            // Throw does not come back, so control never falls into the next case.
            case 0x03: rt->Throw(f.Pop());
            case 0x08: f.locals[ReadU30(f.ip)] = kVmUndefined; break;
            case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x15: case 0x16: case 0x17: case 0x18: {
                // The right operand was pushed last and is popped first; the declarators run in
                // this order.
                VmValue b = f.Pop(), a = f.Pop();
                Branch(f, CompareBranchTaken(rt, op, a, b));
                break;
            }
            case 0x10: Branch(f, true); break;
            case 0x11: case 0x12: {
                VmValue v = f.Pop();
                bool truth = IsBooleanValue(v) ? BooleanPayload(v) : rt->ToBoolean(v);
                // One comparison serves both opcodes: 0x11 branches on true, 0x12 on false.
                Branch(f, truth == (op == 0x11));
                break;
            }
            case 0x13: case 0x14: {
                VmValue b = f.Pop(), a = f.Pop();
                Branch(f, (rt->Equals(a, b) == kVmTrue) == (op == 0x13));
                break;
            }
            case 0x19: case 0x1A: {
                VmValue b = f.Pop(), a = f.Pop();
                Branch(f, (rt->StrictEquals(a, b) == kVmTrue) == (op == 0x19));
                break;
            }
            case 0x1B: TableSwitch(f); break;
            case 0x20: f.Push(kVmNull); break;
            case 0x21: f.Push(kVmUndefined); break;
            case 0x24: f.Push(MakeIntegerWord(static_cast<int8_t>(*f.ip++))); break;
            // Only the low 16 bits count, and they are sign-extended: 65535 pushes -1.
            case 0x25: f.Push(MakeIntegerWord(static_cast<int16_t>(ReadU30(f.ip) & 0xFFFF))); break;
            case 0x26: f.Push(kVmTrue); break;
            case 0x27: f.Push(kVmFalse); break;
            case 0x28: f.Push(rt->NaNValue()); break;
            case 0x29: --f.sp; break;
            case 0x2A: f.sp[0] = f.sp[-1]; ++f.sp; break;
            case 0x2B: {
                VmValue top = f.sp[-1];
                f.sp[-1] = f.sp[-2];
                f.sp[-2] = top;
                break;
            }
            case 0x2C: f.Push(rt->StringValue(f.pool->String(ReadU30(f.ip)))); break;
            case 0x2D: f.Push(rt->IntToValue(f.pool->Integer(ReadU30(f.ip)))); break;
            case 0x2E: f.Push(rt->UintToValue(f.pool->Unsigned(ReadU30(f.ip)))); break;
            case 0x2F: f.Push(f.pool->Double(ReadU30(f.ip))); break;
            case 0x31: {
                VmNamespace* ns = f.pool->Namespace(ReadU30(f.ip));
                // A null pointer is not tagged; the null namespace has its own constant.
                f.Push(ns ? TagPointer(ns, kTagNamespace) : kVmNullNamespace);
                break;
            }
            case 0x47: return kVmUndefined;
            case 0x48: return CoerceResult(f, f.Pop());
            case 0x62: f.Push(f.locals[ReadU30(f.ip)]); break;
            case 0x63: f.locals[ReadU30(f.ip)] = f.Pop(); break;
            // The local's number is part of the opcode: 0xD2 pushes local 2.
            case 0xD0: case 0xD1: case 0xD2: case 0xD3: f.Push(f.locals[op - 0xD0]); break;
            case 0xD4: case 0xD5: case 0xD6: case 0xD7: f.locals[op - 0xD4] = f.Pop(); break;
            case 0xA0: {
                VmValue b = f.Pop(), a = f.Top();
                f.Top() = BothIntegers(a, b) ? rt->IntToValue(IntegerPayload(a) + IntegerPayload(b)) : rt->Add(a, b);
                break;
            }
            case 0xC5: {
                VmValue b = f.Pop(), a = f.Top();
                if (!BothIntegers(a, b)) {
                    // ExecArithmetic finds its operands on the stack, so b goes back above a,
                    // which was never popped.
                    f.Push(b);
                    ExecArithmetic(f, op);
                } else {
                    f.Top() = rt->IntToValue(IntegerPayload(a) + IntegerPayload(b));
                }
                break;
            }
            case 0x90: case 0x91: case 0x92: case 0x93: case 0x94: case 0x96: case 0x97:
            case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA5: case 0xA6: case 0xA7: case 0xA8: case 0xA9:
            case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAE: case 0xAF: case 0xB0:
            case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC4: case 0xC6: case 0xC7:
                ExecArithmetic(f, op);
                break;
            case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77: case 0x78:
            case 0x80: case 0x81: case 0x83: case 0x84: case 0x85: case 0x86: case 0x87: case 0x88: case 0x89:
            case 0x95:
                ExecConversion(f, op);
                break;
            case 0x06: case 0x07: case 0x1C: case 0x1D: case 0x30: case 0x5D: case 0x5E: case 0x5F: case 0x60:
            case 0x64: case 0x65:
                ExecScope(f, op);
                break;
            case 0x1E: case 0x1F: case 0x23: case 0x32: case 0x55: case 0x56: case 0x57: case 0x59: case 0x5A:
            case 0x61: case 0x66: case 0x68: case 0x6A: case 0x6C: case 0x6D: case 0x6E: case 0x6F: case 0xB1:
            case 0xB2: case 0xB3: case 0xB4:
                ExecProperty(f, op);
                break;
            case 0x04: case 0x05: case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x49:
            case 0x4A: case 0x4C: case 0x4E: case 0x4F: case 0x58:
                ExecCall(f, op);
                break;
            case 0xEE: {
                // Code the runtime generated elsewhere in the file; the verifier checked the range.
                uint32_t address = ReadU30(f.ip);
                ReadU30(f.ip);
                if (f.polls) rt->PollInterrupt();
                // The base moves together with ip, so the offsets later passed to the handler
                // search count from the new address.
                f.code = f.pool->bytes + address;
                f.ip = f.code;
                break;
            }
            case 0xEF: case 0xF0: case 0xF1: case 0xF2: SkipOperands(f, op); break;
            default: break;
        }
    }
}

// The handler for the throw the frame caught, entered; false when none takes it.
bool EnterHandler(InterpreterFrame& f, ExceptionRecord* caught) {
    // Locals keep their values across the throw, but the handler starts with an empty scope stack
    // and only the caught value as operand. On false the frame is untouched, and the caller must
    // pass the throw on.
    auto offset = static_cast<uint32_t>(f.instruction - f.code);
    int handler = f.pool->FindHandler(f.method, offset, caught->value, caught->IsCatchable());
    if (handler < 0) return false;
    ExceptionHandlerInfo info;
    f.pool->ReadHandler(f.method, static_cast<uint32_t>(handler), &info);
    f.sp = f.stackBase;
    f.Push(caught->value);
    f.scopeDepth = 0;
    // Reset with the depth, or it would name a scope entry that is no longer in use.
    f.withIndex = -1;
    f.ip = f.code + info.target;
    return true;
}

// A new try frame for each handler entered, as a throw inside a handler must reach
// the handlers of this method again.
VmValue RunProtected(InterpreterFrame& f) {
    for (;;) {
        TryFrame frame;
        frame.Enter(f.runtime);
        // Null on the direct pass, which goes on to Loop; a throw returns here a second time with
        // its record.
        if (ExceptionRecord* caught = frame.SaveJumpContext()) {
            frame.RestoreForCatch();
            // Undoes a namespace change made before the throw, for the handler as well as for the
            // caller reached by Rethrow, since Run restores it only on a normal return.
            if (f.method->flags & kMethodSetsXmlNamespace) f.runtime->defaultXmlNamespace = f.savedXmlNamespace;
            // A method may be here only because it sets the namespace; without handlers its throws
            // go straight on.
            if (!f.method->exceptionCount || !EnterHandler(f, caught)) f.runtime->Rethrow(caught);
            continue;
        }
        VmValue result = Loop(f);
        // The try frame is local to this loop pass, so it must not remain the runtime's innermost
        // frame after the return.
        frame.Leave();
        return result;
    }
}

}  // namespace

// Lays out locals, scopes and operands in one block, fills the locals and runs the body.
// Everything f points to in that block dies when this call returns.
VmValue Interpreter::Run(VmRuntime* runtime, MethodContext* env, int argc, VmValue* argv) {
    MethodDescriptor* m = env->method;
    uint64_t bytes = FrameBytes(m);
    // Must precede alloca, which reports no failure when the stack is too small.
    CheckStack(runtime, bytes);
    auto* words = static_cast<VmValue*>(alloca(static_cast<size_t>(bytes) + sizeof(VmValue)));
    InterpreterFrame f;
    f.runtime = runtime;
    f.env = env;
    f.method = m;
    f.pool = m->pool;
    f.code = m->pool->bytes + m->codePosition;
    f.ip = f.code;
    f.instruction = f.code;
    f.locals = words;
    f.scopes = reinterpret_cast<ScopeEntry*>(words + m->localCount);
    f.scopeDepth = 0;
    f.withIndex = -1;
    // Counted back from the end of the block, which leaves the operand stack exactly maxStack
    // words after the locals and scopes.
    f.stackBase = words + (bytes / sizeof(VmValue) - m->maxStack);
    f.sp = f.stackBase;
    f.outer = env->table ? static_cast<ScopeChain*>(env->table->scope) : nullptr;
    f.polls = !(m->flags & kMethodBuiltin);
    f.savedXmlNamespace = runtime->defaultXmlNamespace;
    // Runs before any try frame of this call is entered, so an error raised here goes to the
    // caller and not to the method's own handlers.
    Prologue(f, argc, argv);
    VmValue result;
    // Other methods skip the cost of a try frame, and their throws pass directly to an outer one.
    if (m->exceptionCount || (m->flags & kMethodSetsXmlNamespace)) {
        result = RunProtected(f);
    } else {
        result = Loop(f);
    }
    if (m->flags & kMethodSetsXmlNamespace) runtime->defaultXmlNamespace = f.savedXmlNamespace;
    return result;
}

}  // namespace qvx
