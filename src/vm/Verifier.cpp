/*
 * Checks a method's bytecode in one forward pass, following the types of locals, scope entries and
 * operand stack in a frame state. Setup must come first: it sizes the frame, types the entry state
 * and reads the exception table. Run then decodes one instruction after another, merges current
 * into the handlers that cover it and applies its effect. States waiting at branch targets, labels
 * and handlers live in blocks, and EnterBlock makes them current when the pass arrives. A
 * violation leaves through a thrown verification error.
 */
#include "vm/Verifier.h"

#include <cstdio>

#include "vm/MethodDescriptor.h"
#include "vm/ScopeRecord.h"
#include "vm/TypeLayout.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

constexpr int64_t kLargestSize = INT32_MAX;
constexpr uint32_t kU30Limit = 1u << 30;
constexpr uint8_t kOpKill = 0x08;
constexpr uint8_t kOpLabel = 0x09;
constexpr uint8_t kOpFarJump = 0xEE;
constexpr uint8_t kOpPushShort = 0x25;

}  // namespace

void Verifier::Verify(VmRuntime* runtime, MethodDescriptor* method) {
    Verifier verifier(runtime, method);
    verifier.Setup();
    verifier.Run();
}

Verifier::Verifier(VmRuntime* rt, MethodDescriptor* m) : runtime(rt), method(m), pool(m->pool) {}

// Callers continue as though this cannot return: the code after a failed check uses the values
// that the check refused.
void Verifier::Fail(int number, const char* a1, const char* a2, const char* a3) {
    runtime->ThrowError(ErrorClass::Verification, number, a1, a2, a3);
}

void Verifier::FailInts(int number, uint32_t a1) { runtime->ThrowErrorInts(ErrorClass::Verification, number, a1); }

void Verifier::FailInts(int number, uint32_t a1, uint32_t a2) {
    runtime->ThrowErrorInts(ErrorClass::Verification, number, a1, a2);
}

TypeLayout* Verifier::Core(CoreType which) const { return runtime->Core(which); }

void Verifier::Setup() {
    // Sizes come from the file: summed wide, and anything past a signed word is refused.
    int64_t locals = method->localCount;
    // Only scopes beyond the initial depth need room in the frame: a maximum of 6 over an initial
    // 2 gives 4. With 3 locals and a stack of 5 the frame has 12 slots.
    int64_t scope = int64_t(method->maxScopeDepth) - int64_t(method->initScopeDepth);
    int64_t stack = method->maxStack;
    if (scope < 0 || scope > kLargestSize || locals + scope > kLargestSize || locals + scope + stack > kLargestSize)
        Fail(kErrMalformed);
    shape.locals = method->localCount;
    shape.scopeSize = static_cast<uint32_t>(scope);
    shape.frameSize = static_cast<uint32_t>(locals + scope + stack);
    maxStack = method->maxStack;
    if (!method->owner) Fail(kErrNoDeclaringType);
    code = pool->bytes + method->codePosition;
    codeLength = method->codeLength;
    // Must precede SetEntryState, which reads the parameter types.
    pool->ResolveSignature(method);
    current = NewFrameState(runtime, shape.frameSize);
    // Handler states are built in scratch, so that current survives the merge unchanged.
    scratch = NewFrameState(runtime, shape.frameSize);
    if (!current || !scratch) runtime->ThrowOutOfMemory();
    SetEntryState();
    // Only an initializer runs before its type's scopes are known.
    outer = method->owner->scopeRecord;
    if (!outer && method->owner->initializer != method) FailInts(kErrNoScopeRecord, method->index);
    outerCount = outer ? outer->count : 0;
    ReadExceptionTable();
}

void Verifier::SetEntryState() {
    current->initialised = true;
    uint32_t params = method->paramCount;
    // The receiver is an instance of the declaring type.
    Local(0) = FrameSlot{method->owner, true, false, false};
    for (uint32_t i = 0; i < params; ++i) Local(i + 1).type = method->paramTypes[i];
    if (method->flags & (kMethodNeedsRest | kMethodNeedsArguments)) {
        // The array takes the local behind the last parameter: with two parameters the receiver is
        // 0, the parameters are 1 and 2, and the array is 3.
        Local(params + 1) = FrameSlot{Core(kCoreArray), true, false, false};
    } else {
        Local(params);
    }
}

void Verifier::ReadExceptionTable() {
    handlerCount = method->exceptionCount;
    if (!handlerCount) return;
    VmHeap& heap = runtime->Heap();
    handlers = static_cast<ExceptionHandlerInfo*>(heap.AllocArray(handlerCount, sizeof(ExceptionHandlerInfo), 0));
    handlerTypes = static_cast<TypeLayout**>(heap.AllocArray(handlerCount, sizeof(TypeLayout*), kVmBlockScanned));
    if (!handlers || !handlerTypes) runtime->ThrowOutOfMemory();
    for (uint32_t i = 0; i < handlerCount; ++i) {
        ExceptionHandlerInfo& h = handlers[i];
        pool->ReadHandler(method, i, &h);
        // A handler may not begin before the end of its range, so the forward pass meets the range
        // first. A target equal to codeLength passes here, but its block is never reached and Run
        // fails at the end.
        if (!(h.start <= h.end && h.end <= h.target && h.target <= codeLength)) Fail(kErrExceptionRange);
        handlerTypes[i] = pool->ResolveType(h.typeName, false);
        // Handlers with the same target share one state, which is counted once.
        FrameState* target = blocks.Find(static_cast<int32_t>(h.target));
        if (!target) {
            target = blocks.Insert(runtime, static_cast<int32_t>(h.target), shape.frameSize);
            if (!target) runtime->ThrowOutOfMemory();
            ++blocksCreated;
        }
        // Keeps EnterBlock from removing the state.
        target->loopHeader = true;
    }
}

void Verifier::Run() {
    uint32_t pc = 0;
    bool reachable = true;
    while (pc < codeLength) {
        Instruction ins{};
        ins.opcode = code[pc];
        ins.info = FindOpcode(ins.opcode);
        if (!ins.info || ins.opcode == kOpFarJump) {
            // A far jump leaves a body that lies inside its file, which every body here does.
            char m[16], op[16], at[16];
            std::snprintf(m, sizeof m, "%u", method->index);
            std::snprintf(op, sizeof op, "%u", ins.opcode);
            std::snprintf(at, sizeof at, "%u", pc);
            Fail(kErrInvalidOpcode, m, op, at);
        }
        // A label that no earlier branch has targeted gets an empty state here, which EnterBlock
        // fills from current.
        if (ins.opcode == kOpLabel && !blocks.Find(static_cast<int32_t>(pc))) {
            if (!blocks.Insert(runtime, static_cast<int32_t>(pc), shape.frameSize)) runtime->ThrowOutOfMemory();
            ++blocksCreated;
        }
        if (FrameState* block = blocks.Find(static_cast<int32_t>(pc))) {
            if (ins.opcode == kOpLabel) block->loopHeader = true;
            EnterBlock(pc);
            reachable = true;
        } else if (previousEndsFlow) {
            reachable = false;
        }
        // Unreachable code is decoded too, since its length is needed to find the next
        // instruction; its operands must therefore be well formed.
        Decode(pc, &ins);
        if (reachable) {
            // Comes before Transfer because a throwing instruction hands the handler the locals as
            // they were before its effect. In dead code previousEndsFlow keeps its value, so the
            // code stays unreachable until the next block.
            MergeIntoHandlers(ins);
            Transfer(ins);
            previousEndsFlow = ins.info->endsFlow;
        }
        pc = ins.next;
    }
    if (!previousEndsFlow || codeLength == 0) Fail(kErrFallsOffEnd);
    // The pass visits instruction starts only. With instructions at 6 and 9, a branch to 7 creates
    // a block that is never reached, and the two counts differ.
    if (blocksReached != blocksCreated) Fail(kErrBranchTarget);
}

void Verifier::EnterBlock(uint32_t pc) {
    FrameState* block = blocks.Find(static_cast<int32_t>(pc));
    ++blocksReached;
    // Current flows in when the previous instruction falls through. A block without a state takes
    // it as well, as when a label after a jump is reached by later backward branches alone.
    if (!previousEndsFlow || !block->initialised) MergeFrameState(runtime, shape, *current, block, false);
    CopyFrameState(shape, *block, current);
    current->offset = static_cast<int32_t>(pc);
    for (uint32_t i = 0; i < shape.locals; ++i) current->slots[i].killed = false;
    // MergeIntoHandlers left the thrown value untyped; at the handler's start it gets the type
    // that the exception table declares.
    for (uint32_t i = 0; i < handlerCount; ++i)
        if (handlers[i].target == pc && current->stackDepth > 0) Top() = FrameSlot{handlerTypes[i], false, false, false};
    // Without the loop header mark no backward branch may come here, so the state is dropped; such
    // a branch then finds none and fails in MergeInto.
    if (!block->loopHeader) blocks.Remove(static_cast<int32_t>(pc));
}

void Verifier::MergeIntoHandlers(const Instruction& ins) {
    for (uint32_t i = 0; i < handlerCount; ++i) {
        const ExceptionHandlerInfo& h = handlers[i];
        // The end of the range is inclusive.
        if (ins.start < h.start || ins.start > h.end) continue;
        current->insideProtectedRange = true;
        // The first instruction is merged even if it cannot throw, so a handler whose range is
        // reached gets a state.
        if (!ins.info->mayThrow && ins.start != h.start) continue;
        // The handler sees the locals, no scope entries and the thrown value.
        if (maxStack < 1) FailInts(kErrStackOverflow, 1);
        CopyFrameState(shape, *current, scratch);
        scratch->scopeDepth = 0;
        scratch->withIndex = -1;
        scratch->stackDepth = 1;
        scratch->slots[shape.StackBase()] = FrameSlot{nullptr, false, false, false};
        FrameState* target = blocks.Find(static_cast<int32_t>(h.target));
        if (!target) continue;
        MergeFrameState(runtime, shape, *scratch, target, false);
        if (ins.start == h.start) MarkKilledLocals(h, target);
    }
}

// Locals the range clears may hold anything when the handler runs; they take no part in
// its merges.
void Verifier::MarkKilledLocals(const ExceptionHandlerInfo& handler, FrameState* state) {
    // Scans the range ahead of the main pass. The caller has matched handler.start with the
    // current instruction, so decoding begins on an instruction boundary.
    uint32_t pc = handler.start;
    while (pc <= handler.end && pc < codeLength) {
        Instruction ins{};
        ins.opcode = code[pc];
        // An invalid opcode is reported when the pass reaches it.
        ins.info = FindOpcode(ins.opcode);
        if (!ins.info) return;
        Decode(pc, &ins);
        if (ins.opcode == kOpKill) {
            // Transfer has not seen this instruction yet, so the index must be checked before it
            // addresses a slot.
            if (ins.a >= shape.locals) FailInts(kErrLocalIndex, ins.a);
            state->slots[ins.a] = FrameSlot{nullptr, false, false, true};
        }
        pc = ins.next;
    }
}

void Verifier::MergeInto(int32_t target) {
    bool backward = target <= current->offset;
    FrameState* state = blocks.Find(target);
    if (!state) {
        // A backward target has its state fixed already; without one the branch lands
        // where no label or handler is, counted as a target inside an instruction.
        if (backward || target > static_cast<int32_t>(codeLength)) Fail(kErrBranchTarget);
        state = blocks.Insert(runtime, target, shape.frameSize);
        if (!state) runtime->ThrowOutOfMemory();
        ++blocksCreated;
    }
    // A forward target equal to codeLength gets this far, but no instruction starts there, so the
    // block counts in Run differ.
    MergeFrameState(runtime, shape, *current, state, backward);
}

uint8_t Verifier::ReadByte(uint32_t* pos) {
    if (*pos >= codeLength) Fail(kErrCodeOverrun);
    return code[(*pos)++];
}

// Reads seven bits a byte, lowest first, while the high bit is set: AC 02 gives 44 + 2 * 128 =
// 300. The fifth byte ends the number whatever its high bit says, and its upper four bits are lost
// in the shift.
uint32_t Verifier::ReadU30(uint32_t* pos, bool anyValue) {
    uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        uint32_t byte = ReadByte(pos);
        if (i == 4) {
            value |= byte << 28;
            break;
        }
        value |= (byte & 0x7F) << (7 * i);
        if (!(byte & 0x80)) break;
    }
    if (!anyValue && value >= kU30Limit) Fail(kErrMalformed);
    return value;
}

int32_t Verifier::ReadS24(uint32_t* pos) {
    uint32_t b0 = ReadByte(pos), b1 = ReadByte(pos), b2 = ReadByte(pos);
    uint32_t raw = b0 | (b1 << 8) | (b2 << 16);
    // Shifting up and back down copies bit 23 into the top byte: FE FF FF becomes 0xFFFFFE and
    // then -2.
    return static_cast<int32_t>(raw << 8) >> 8;
}

// Needs ins->info to be set, as the operand shape decides what is read. Reads go through ReadByte,
// so an operand cut off by the end of the code fails.
void Verifier::Decode(uint32_t pc, Instruction* ins) {
    ins->start = pc;
    uint32_t pos = pc + 1;
    switch (ins->info->shape) {
        case OperandShape::kU30: ins->a = ReadU30(&pos, ins->opcode == kOpPushShort); break;
        case OperandShape::kS8:
        // The byte is kept as read, so a signed operand is not yet extended.
        case OperandShape::kU8: ins->a = ReadByte(&pos); break;
        case OperandShape::kBranch: ins->branch = ReadS24(&pos); break;
        case OperandShape::kU30Pair:
            ins->a = ReadU30(&pos, ins->opcode == kOpFarJump);
            ins->b = ReadU30(&pos, false);
            break;
        case OperandShape::kDebug:
            ins->a = ReadByte(&pos);
            ReadU30(&pos, false);
            ReadByte(&pos);
            ReadU30(&pos, false);
            break;
        case OperandShape::kTableSwitch: {
            ins->branch = ReadS24(&pos);
            ins->caseCount = ReadU30(&pos, false);
            // The whole case table must lie inside the code.
            if (uint64_t(ins->caseCount + 1ull) * 3 > codeLength - pos) Fail(kErrCodeOverrun);
            // The table has one offset more than caseCount: a count of 2 skips 9 bytes. The
            // offsets are passed over here, not stored.
            pos += (ins->caseCount + 1) * 3;
            break;
        }
        default: break;
    }
    ins->next = pos;
}

}  // namespace qvx
