/*
 * Applies the effect of one decoded instruction to the current abstract frame, checking its
 * operands on the way. Transfer switches on the opcode, does the simple cases itself and hands
 * scopes, properties, calls and branches to their own methods. They all edit the same frame in
 * place through Pop, Push, Top, Local and Scope, which keep the depths within the method's limits.
 * Operands that are still needed must therefore be copied or checked before the next push
 * overwrites them. A failed check throws and ends the pass, so a half-changed frame is not used
 * further.
 */
#include <cstdio>
#include <cstdlib>

#include "vm/MethodDescriptor.h"
#include "vm/TypeLayout.h"
#include "vm/Verifier.h"
#include "vm/VmRuntime.h"

namespace qvx {

// Moves the depth alone; the popped slots keep their contents until a later push overwrites them.
void Verifier::Pop(uint32_t count) {
    if (count > static_cast<uint32_t>(current->stackDepth)) FailInts(kErrStackUnderflow, count);
    current->stackDepth -= static_cast<int32_t>(count);
}

// With 3 locals, 2 scope entries and a stack depth of 1, the new entry lands in slot 3 + 2 + 1 =
// 6. It starts with the with-scope and killed marks cleared.
void Verifier::Push(TypeLayout* type, bool notNull) {
    if (static_cast<uint32_t>(current->stackDepth) >= maxStack) FailInts(kErrStackOverflow, maxStack);
    current->slots[shape.StackBase() + current->stackDepth++] = FrameSlot{type, notNull, false, false};
}

// Counts down from the top, so 0 is the topmost entry. The reference points into the live frame:
// after a pop and a push it shows the new entry, which is why callers copy the slot first.
FrameSlot& Verifier::Top(uint32_t below) {
    if (below >= static_cast<uint32_t>(current->stackDepth)) FailInts(kErrStackUnderflow, below + 1);
    return current->slots[shape.StackBase() + current->stackDepth - 1 - below];
}

// The reference allows writing to the local as well; a call that ignores the result serves as a
// bounds check.
FrameSlot& Verifier::Local(uint32_t index) {
    if (index >= shape.locals) FailInts(kErrLocalIndex, index);
    return current->slots[index];
}

NameRef Verifier::Name(uint32_t index) {
    NameRef name;
    pool->DecodeName(index, &name);
    return name;
}

// Demands the very same type: a subtype or an unproved value is refused too. Whether the value may
// be null is not looked at.
void Verifier::RequireType(const FrameSlot& slot, TypeLayout* required) {
    if (slot.type == required) return;
    char found[64], want[64];
    Fail(kErrOperandType, TypeText(slot.type, found, sizeof found), TypeText(required, want, sizeof want));
}

// Pops the runtime parts of a name: the name on top, its namespace below.
void Verifier::PopName(const NameRef& name) {
    if (name.flags & kNameRuntimeName) {
        // A runtime name that comes with a qualifier must be proved a string; any other runtime
        // name may have any type.
        if (name.flags & kNameQualified) RequireType(Top(), Core(kCoreString));
        Pop(1);
    }
    if (name.flags & kNameRuntimeNamespace) {
        RequireType(Top(), Core(kCoreNamespace));
        Pop(1);
    }
}

void Verifier::RefuseAttribute(const Instruction& ins, const NameRef& name, uint32_t nameIndex) {
    if (name.flags & kNameAttribute) FailInts(kErrNameKind, ins.opcode, nameIndex);
}

void Verifier::RequireBase() {
    if (!method->owner->base) FailInts(kErrNoBase, method->index);
}

void Verifier::RequireXmlNamespaceFlag() {
    if (!(method->flags & kMethodSetsXmlNamespace)) FailInts(kErrXmlNamespaceFlag, method->index);
}

// Slots count from 1: with a slotCount of 3, slots 1 to 3 pass, while 4 fails because 4 - 1 is not
// below 3. The layout is resolved before its count is read. The walk over the bases refuses the
// type as soon as one ancestor declares slots in another pool, even when the requested slot is not
// one of those.
void Verifier::CheckSlot(TypeLayout* type, uint32_t slot) {
    if (!type) FailInts(kErrSlotIndex, slot, 0);
    runtime->ResolveLayout(type);
    if (slot == 0 || slot - 1 >= type->slotCount) {
        char index[16], count[16], name[64];
        std::snprintf(index, sizeof index, "%u", slot);
        std::snprintf(count, sizeof count, "%u", type->slotCount);
        Fail(kErrSlotIndex, index, count, TypeText(type, name, sizeof name));
    }
    // Slot numbers of another file's types may change with that file.
    for (const TypeLayout* t = type; t; t = t->base)
        if (t->slotDeclarationCount && t->pool != pool) {
            char name[64];
            Fail(kErrForeignBinding, TypeText(type, name, sizeof name));
        }
}

TypeLayout* Verifier::SlotType(TypeLayout* type, uint32_t slot) {
    CheckSlot(type, slot);
    // CheckSlot has already resolved the layout and bounded the number, so the index is in range.
    // A type without a slotTypes table gives any type.
    return type->slotTypes ? type->slotTypes[slot - 1] : nullptr;
}

// The signature is resolved before the counts are read. With 3 parameters of which 1 is optional,
// 2 or 3 arguments pass, 1 fails, and 4 pass only if the callee carries one of the three flags.
bool Verifier::AcceptsArgumentCount(MethodDescriptor* callee, uint32_t given) {
    callee->pool->ResolveSignature(callee);
    uint32_t required = callee->paramCount - callee->optionalCount;
    bool takesMore = (callee->flags & (kMethodNeedsRest | kMethodNeedsArguments | kMethodIgnoresRest)) != 0;
    return given >= required && (given <= callee->paramCount || takesMore);
}

// The method a name binds on a proved type, when it can be known before the run.
MethodDescriptor* Verifier::BoundMethod(TypeLayout* type, const NameRef& name) {
    // Null means that nothing is proved, not that the code is wrong; the caller then treats the
    // result as any type.
    if (!type || RuntimeParts(name)) return nullptr;
    runtime->ResolveLayout(type);
    uint32_t binding = runtime->FindBinding(type, name);
    if (BindingTagOf(binding) != kBindMethod || !type->methods) return nullptr;
    uint32_t dispatch = BindingIndex(binding);
    return dispatch < type->methodCount ? type->methods[dispatch] : nullptr;
}

// The expected number in the message is the full parameter count, optional parameters included,
// even when too few arguments were given.
void Verifier::CheckArgumentCount(MethodDescriptor* callee, uint32_t given) {
    if (!AcceptsArgumentCount(callee, given)) {
        char m[16], expected[16], count[16];
        std::snprintf(m, sizeof m, "%u", callee->index);
        std::snprintf(expected, sizeof expected, "%u", callee->paramCount);
        std::snprintf(count, sizeof count, "%u", given);
        Fail(kErrArgumentCount, m, expected, count);
    }
}

// A class is made inside the scope of its base's class object.
void Verifier::CheckClassScope(uint32_t classIndex) {
    // Without a local scope entry, or for a class that has not been read yet, nothing is judged
    // here.
    if (current->scopeDepth == 0 || classIndex >= pool->classesRead) return;
    TypeLayout* base = pool->instances[classIndex] ? pool->instances[classIndex]->base : nullptr;
    if (!base) return;
    // Refused when the scope is proved to be something else; a scope proved only an object
    // or a class is left to the run, which checks the base class value itself (1108).
    TypeLayout* scope = Scope(static_cast<uint32_t>(current->scopeDepth - 1)).type;
    bool mayBeBase = !scope || scope == Core(kCoreObject) || scope == Core(kCoreClass) || scope->instanceLayout == base;
    if (!mayBeBase) Fail(kErrMalformed);
}

void Verifier::TransferScope(const Instruction& ins) {
    switch (ins.opcode) {
        case 0x1C:
        case 0x30: {
            FrameSlot value = Top();
            Pop(1);
            // The limit is tested before the write, because the entry after the last scope slot is
            // the bottom of the operand stack.
            if (static_cast<uint32_t>(current->scopeDepth) + 1 > shape.scopeSize)
                FailInts(kErrScopeOverflow, shape.scopeSize);
            // This has to come before the depth grows: the check uses the current depth as the
            // position of the entry about to be pushed.
            CheckRecordedScope(value);
            bool with = ins.opcode == 0x1C;
            // Remembers the outermost with scope; nested ones leave the index alone.
            if (with && current->withIndex < 0) current->withIndex = current->scopeDepth;
            Scope(static_cast<uint32_t>(current->scopeDepth++)) = FrameSlot{value.type, true, with, false};
            break;
        }
        case 0x1D:
            if (current->scopeDepth < 1) FailInts(kErrScopeUnderflow, 0);
            --current->scopeDepth;
            // Forgets the with scope once its entry is gone. With withIndex 1, popping from depth
            // 3 to 2 keeps it, and popping from 2 to 1 resets it to -1.
            if (current->withIndex >= current->scopeDepth) current->withIndex = -1;
            break;
        case 0x65: {
            if (ins.a >= static_cast<uint32_t>(current->scopeDepth)) FailInts(kErrScopeIndex, ins.a);
            FrameSlot entry = Scope(ins.a);
            Push(entry.type, entry.knownNotNull);
            break;
        }
        case 0x64:
        case 0x6E: {
            // GlobalScopeType reads local scope entry 0 when there are no outer scopes, so one of
            // the two must exist first.
            if (!outerCount && current->scopeDepth < 1) FailInts(kErrScopeIndex, 0);
            TypeLayout* global = GlobalScopeType();
            if (ins.opcode == 0x64)
                Push(global, true);
            else
                Push(SlotType(global, ins.a), false);
            break;
        }
        case 0x6F: {
            if (!outerCount && current->scopeDepth < 1) Fail(kErrNoGlobalScope);
            Pop(1);
            CheckSlot(GlobalScopeType(), ins.a);
            break;
        }
        default: break;
    }
}

void Verifier::TransferProperty(const Instruction& ins) {
    NameRef name = Name(ins.a);
    switch (ins.opcode) {
        case 0x5D:
        case 0x5E:
        case 0x60:
            // This opcode takes no runtime name parts, so its name must be complete in the pool.
            if (ins.opcode == 0x60 && RuntimeParts(name)) FailInts(kErrNameKind, ins.opcode, ins.a);
            PopName(name);
            if (outerCount + static_cast<uint32_t>(current->scopeDepth) == 0) FailInts(kErrNoScope, ins.a);
            // The scope found decides both results: 0x60 pushes the type of the value bound there,
            // the others push the scope itself. If the search proves nothing, the object type
            // stands in for the scope.
            if (TypeLayout* scope = ResolveScopeName(name); ins.opcode == 0x60)
                Push(BindingType(scope ? scope : Core(kCoreObject), name), false);
            else
                Push(scope ? scope : Core(kCoreObject), true);
            break;
        case 0x5F: {
            // The name must be qualified, with its name and its namespace both present, and must
            // not be an attribute.
            if (!name.IsQualified() || (name.flags & kNameAttribute) || !name.name || !name.ns)
                FailInts(kErrNameKind, ins.opcode, ins.a);
            TypeLayout* global = DefiningScriptType(name);
            Push(global ? global : Core(kCoreObject), true);
            break;
        }
        case 0x66: {
            // The runtime parts lie above the receiver, so they must be popped before Top can read
            // the receiver's type.
            PopName(name);
            TypeLayout* receiver = Top().type;
            Pop(1);
            Push(RuntimeParts(name) ? nullptr : BindingType(receiver, name), false);
            break;
        }
        case 0x59:
            PopName(name);
            Pop(1);
            Push(nullptr, false);
            break;
        case 0x6A:
            PopName(name);
            Pop(1);
            Push(Core(kCoreBoolean), false);
            break;
        case 0x61:
        case 0x68:
            // From the top down the stack holds the value, the runtime parts of the name, then the
            // object.
            Pop(1);
            PopName(name);
            Pop(1);
            break;
        case 0x04:
        case 0x05:
            RefuseAttribute(ins, name, ins.a);
            RequireBase();
            // The storing form has its value on top of the name parts, so that comes off first;
            // the reading form pushes a result of any type at the end.
            if (ins.opcode == 0x05) Pop(1);
            PopName(name);
            Pop(1);
            if (ins.opcode == 0x04) Push(nullptr, false);
            break;
        default: break;
    }
}

void Verifier::TransferCall(const Instruction& ins) {
    switch (ins.opcode) {
        case 0x41: Pop(ins.a + 2); Push(nullptr, false); break;
        case 0x42: {
            // A proved class constructs its instance type.
            TypeLayout* constructor = Top(ins.a).type;
            TypeLayout* instance = constructor ? constructor->instanceLayout : nullptr;
            Pop(ins.a + 1);
            Push(instance, instance != nullptr);
            break;
        }
        case 0x49:
            RequireBase();
            // RequireBase has ensured that the base exists. A base without an initializer gets no
            // argument count check.
            if (MethodDescriptor* init = method->owner->base->initializer) CheckArgumentCount(init, ins.a);
            Pop(ins.a + 1);
            break;
        // Every path through this case throws, so control does not run on into the next one.
        case 0x43: {
            if (ins.a == 0) Fail(kErrDispatchZero);
            FrameSlot receiver = Top(ins.b);
            if (!receiver.type) Fail(kErrMalformed);
            char name[64];
            Fail(kErrForeignBinding, TypeText(receiver.type, name, sizeof name));
        }
        case 0x44: {
            MethodDescriptor* callee = pool->Method(ins.a);
            if (!callee->owner) FailInts(kErrReceiverUnknown, ins.a, method->index);
            // Also resolves the callee's signature, so the return type pushed below is known by
            // then.
            CheckArgumentCount(callee, ins.b);
            Pop(ins.b + 1);
            Push(callee->returnType, false);
            break;
        }
        case 0x45:
        case 0x4E:
        case 0x46:
        case 0x4C:
        case 0x4F:
        case 0x4A: {
            NameRef name = Name(ins.a);
            RefuseAttribute(ins, name, ins.a);
            bool super = ins.opcode == 0x45 || ins.opcode == 0x4E;
            if (super) RequireBase();
            // The order mirrors the stack: arguments on top, then the runtime parts of the name,
            // then the receiver.
            Pop(ins.b);
            PopName(name);
            // A super call looks up the method on the base of the declaring type, whatever type
            // the receiver on the stack is proved to have.
            TypeLayout* receiver = super ? method->owner->base : Top().type;
            Pop(1);
            TypeLayout* result = nullptr;
            if (ins.opcode != 0x4A) {
                MethodDescriptor* callee = BoundMethod(receiver, name);
                // A wrong argument count is an error here for super calls alone. For the other
                // calls it just leaves the result untyped, as the method found may not be the one
                // that runs.
                if (callee && super) CheckArgumentCount(callee, ins.b);
                if (callee && AcceptsArgumentCount(callee, ins.b)) result = callee->returnType;
            } else if (TypeLayout* cls = ClassHeldBy(receiver, name)) {
                // The name is bound to a known class, so the result is a non-null instance of it.
                Push(cls->instanceLayout, true);
                break;
            }
            // These two opcodes leave no result on the stack.
            if (ins.opcode != 0x4E && ins.opcode != 0x4F) Push(result, false);
            break;
        }
        default: break;
    }
}

void Verifier::TransferBranch(const Instruction& ins) {
    uint8_t op = ins.opcode;
    if (op == 0x1B) {
        RequireType(Top(), Core(kCoreInt));
        Pop(1);
        // Offsets of this opcode count from its own start, unlike the other branches, which count
        // from the next instruction.
        MergeInto(static_cast<int32_t>(ins.start) + ins.branch);
        // Skips the opcode byte and the 3-byte default offset, then the case count, to reach the
        // case offsets. For a start of 100 the count begins at 104. There is one more offset than
        // caseCount says, so a count of 2 reads three.
        uint32_t pos = ins.start + 1 + 3;
        ReadU30(&pos, false);
        for (uint32_t i = 0; i <= ins.caseCount; ++i) MergeInto(static_cast<int32_t>(ins.start) + ReadS24(&pos));
        return;
    }
    // The operands go before the merge, so that the target and the fall-through path both see the
    // stack without them.
    if (op == 0x11 || op == 0x12)
        Pop(1);
    else if (op != 0x10)
        Pop(2);
    // With the next instruction at 44 and a branch of 6, the target is 50.
    MergeInto(static_cast<int32_t>(ins.next) + ins.branch);
}

void Verifier::Transfer(const Instruction& ins) {
    uint8_t op = ins.opcode;
    TypeLayout* intType = Core(kCoreInt);
    TypeLayout* uintType = Core(kCoreUint);
    TypeLayout* number = Core(kCoreNumber);
    TypeLayout* boolean = Core(kCoreBoolean);
    TypeLayout* string = Core(kCoreString);
    TypeLayout* object = Core(kCoreObject);
    // Unary and binary operators by result.
    auto unary = [&](TypeLayout* type, bool notNull) { Pop(1); Push(type, notNull); };
    // The result of a binary operator made this way is not marked non-null, numbers included.
    auto binary = [&](TypeLayout* type) { Pop(2); Push(type, false); };
    switch (op) {
        case 0x01: case 0x02: case 0x09: case 0xEF: case 0xF0: case 0xF1: case 0xF2: case 0xF3: break;
        case 0x03: case 0x29: Pop(1); break;
        case 0x04: case 0x05: case 0x59: case 0x5D: case 0x5E: case 0x5F: case 0x60: case 0x61: case 0x66:
        case 0x68: case 0x6A: TransferProperty(ins); break;
        case 0x06:
            // Entry 0 of a pool is not accepted: with a count of 5, indexes 1 to 4 pass. The other
            // pool constants below follow the same rule.
            if (ins.a == 0 || ins.a >= pool->stringCount) FailInts(kErrPoolIndex, ins.a, pool->stringCount);
            RequireXmlNamespaceFlag();
            break;
        case 0x07: RequireXmlNamespaceFlag(); Pop(1); break;
        // The local falls back to any type, not known to be non-null.
        case 0x08: Local(ins.a) = FrameSlot{}; break;
        case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11: case 0x12: case 0x13: case 0x14:
        case 0x15: case 0x16: case 0x17: case 0x18: case 0x19: case 0x1A: case 0x1B: TransferBranch(ins); break;
        case 0x1C: case 0x1D: case 0x30: case 0x64: case 0x65: case 0x6E: case 0x6F: TransferScope(ins); break;
        case 0x1E: case 0x23: case 0x1F:
            // The index on top must be proved an int; the word below it may have any type.
            RequireType(Top(), intType);
            Pop(2);
            Push(op == 0x1F ? intType : nullptr, false);
            break;
        case 0x20: Push(Core(kCoreNull), false); break;
        case 0x21: Push(Core(kCoreVoid), false); break;
        case 0x24: case 0x25: Push(intType, true); break;
        case 0x2D:
            if (ins.a == 0 || ins.a >= pool->intCount) FailInts(kErrPoolIndex, ins.a, pool->intCount);
            Push(intType, true);
            break;
        case 0x2E:
            if (ins.a == 0 || ins.a >= pool->uintCount) FailInts(kErrPoolIndex, ins.a, pool->uintCount);
            Push(uintType, true);
            break;
        case 0x2F:
            if (ins.a == 0 || ins.a >= pool->doubleCount) FailInts(kErrPoolIndex, ins.a, pool->doubleCount);
            Push(number, true);
            break;
        case 0x28: Push(number, true); break;
        case 0x2C:
            if (ins.a == 0 || ins.a >= pool->stringCount) FailInts(kErrPoolIndex, ins.a, pool->stringCount);
            Push(string, pool->String(ins.a) != nullptr);
            break;
        case 0x31:
            if (ins.a == 0 || ins.a >= pool->nsCount) FailInts(kErrPoolIndex, ins.a, pool->nsCount);
            Push(Core(kCoreNamespace), pool->Namespace(ins.a) != nullptr);
            break;
        case 0x26: case 0x27: Push(boolean, true); break;
        case 0x2A: {
            FrameSlot top = Top();
            // The placeholder makes Push do the overflow check; the copy then replaces it and
            // carries over all the marks of the original.
            Push(nullptr, false);
            Top() = top;
            break;
        }
        case 0x2B: {
            FrameSlot top = Top();
            Top() = Top(1);
            Top(1) = top;
            break;
        }
        case 0x32: {
            if (ins.a == ins.b) FailInts(kErrSameLocal, ins.a);
            FrameSlot& index = Local(ins.b);
            // Called for its bounds check, so a bad index is reported before the type of the other
            // local.
            Local(ins.a);
            RequireType(index, intType);
            // The object local may hold something else afterwards, so what was proved of it is
            // dropped. The index local keeps its int type.
            Local(ins.a) = FrameSlot{};
            Push(boolean, false);
            break;
        }
        case 0x40: {
            MethodDescriptor* callee = pool->Method(ins.a);
            TypeLayout* function = Core(kCoreFunction);
            // A callee that has an owner is accepted only when that owner is the function type or
            // derives from it.
            if (callee->owner && !(function && callee->owner->IsSubtypeOf(function)))
                FailInts(kErrFunctionIsMethod, ins.a);
            // The function closes over this method's scopes and the live scope entries.
            TypeLayout* type = runtime->BindFunctionType(callee);
            RecordScopes(type, nullptr);
            Push(type, true);
            break;
        }
        case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x49: case 0x4A: case 0x4C:
        case 0x4E: case 0x4F: TransferCall(ins); break;
        case 0x47: break;
        case 0x48: Pop(1); break;
        case 0x55:
            // Looks at the deeper word of each pair: with 2 pairs, the entries 1 and 3 below the
            // top must be strings, and then 4 words are popped. Top also fails here if the stack
            // is too short.
            for (uint32_t i = 0; i < ins.a; ++i) RequireType(Top(2 * i + 1), string);
            Pop(2 * ins.a);
            Push(object, true);
            break;
        case 0x56: Pop(ins.a); Push(Core(kCoreArray), true); break;
        case 0x57:
            if (!(method->flags & kMethodNeedsActivation)) Fail(kErrNoActivation);
            Push(method->activation, true);
            break;
        case 0x58:
            if (ins.a >= pool->classCount) FailInts(kErrClassIndexRange, ins.a, pool->classCount);
            CheckClassScope(ins.a);
            Pop(1);
            // Passing the class as both arguments records the scopes for its static and its
            // instance side, with the class itself as the innermost entry.
            RecordScopes(pool->Class(ins.a), pool->Class(ins.a));
            Push(pool->Class(ins.a), true);
            break;
        case 0x5A:
            // The operand is an index into the method's exception handlers, so it is bounded by
            // their number before the catch scope type is asked for.
            if (ins.a >= handlerCount) Fail(kErrNoActivation);
            Push(pool->CatchScopeType(method, ins.a), true);
            break;
        case 0x62: case 0xD0: case 0xD1: case 0xD2: case 0xD3: {
            // The short forms carry the index in the opcode: 0xD2 - 0xD0 reads local 2.
            FrameSlot local = Local(op == 0x62 ? ins.a : op - 0xD0u);
            Push(nullptr, false);
            Top() = FrameSlot{local.type, local.knownNotNull, false, false};
            break;
        }
        case 0x63: case 0xD4: case 0xD5: case 0xD6: case 0xD7: {
            FrameSlot& local = Local(op == 0x63 ? ins.a : op - 0xD4u);
            FrameSlot value = Top();
            Pop(1);
            // The local takes on the type and nullness of the value, whatever it held before, and
            // is no longer marked killed.
            local = FrameSlot{value.type, value.knownNotNull, false, false};
            break;
        }
        // The new type is set without regard to the old one, so the local counts as a number from
        // here on.
        case 0x92: case 0x94: Local(ins.a) = FrameSlot{number, false, false, false}; break;
        case 0xC2: case 0xC3: Local(ins.a) = FrameSlot{intType, false, false, false}; break;
        case 0x6C: {
            TypeLayout* type = Top().type;
            Pop(1);
            Push(SlotType(type, ins.a), false);
            break;
        }
        // The object lies below the value, and its slot is checked while both are still on the
        // stack.
        case 0x6D: CheckSlot(Top(1).type, ins.a); Pop(2); break;
        case 0x70: case 0x71: case 0x72: case 0x95: unary(string, true); break;
        case 0x85: unary(string, false); break;
        case 0x73: case 0x83: case 0x97: case 0xC4: case 0xC0: case 0xC1: unary(intType, false); break;
        case 0xA5: case 0xA6: case 0xA8: case 0xA9: case 0xAA: case 0xC5: case 0xC6: case 0xC7:
            binary(intType);
            break;
        case 0x74: case 0x88: unary(uintType, false); break;
        case 0xA7: binary(uintType); break;
        case 0x75: case 0x84: case 0x90: case 0x91: case 0x93: unary(number, false); break;
        case 0xA1: case 0xA2: case 0xA3: case 0xA4: binary(number); break;
        case 0x76: case 0x81: case 0x96: unary(boolean, false); break;
        case 0xAB: case 0xAC: case 0xAD: case 0xAE: case 0xAF: case 0xB0: case 0xB1: case 0xB3: case 0xB4:
            binary(boolean);
            break;
        case 0xA0: {
            FrameSlot right = Top(), left = Top(1);
            // A string that may be null does not count, so such an operand beside an int gives the
            // object type. A non-null string on either side makes the result a string, and two
            // numeric operands make it a number.
            auto isString = [&](const FrameSlot& s) { return s.type == string && s.knownNotNull; };
            auto isNumeric = [](const FrameSlot& s) { return s.type && (s.type->flags & kTypeNumeric); };
            Pop(2);
            if (isString(left) || isString(right))
                Push(string, true);
            else if (isNumeric(left) && isNumeric(right))
                Push(number, false);
            else
                Push(object, true);
            break;
        }
        case 0x80: case 0x86: case 0xB2: {
            TypeLayout* type = pool->ResolveType(ins.a, false);
            if (!type) FailInts(kErrUnknownType, ins.a);
            FrameSlot value = Top();
            Pop(1);
            if (op == 0xB2)
                Push(boolean, false);
            else if (op == 0x86 && value.type && value.type->IsSubtypeOf(type))
                Push(value.type, value.knownNotNull);
            else
                Push(op == 0x86 && (type->flags & kTypeMachine) ? object : type, false);
            break;
        }
        case 0x82: unary(nullptr, false); break;
        case 0x89: unary(object, false); break;
        case 0x87: {
            TypeLayout* cls = Top().type;
            TypeLayout* instance = cls ? cls->instanceLayout : nullptr;
            // The class operand decides the result type: its instance type, object in place of a
            // machine type, or any type when the class is not known.
            binary(instance && (instance->flags & kTypeMachine) ? object : instance);
            break;
        }
        // Changes nothing; the call to Top makes an empty stack an error.
        case 0x77: case 0x78: Top(); break;
        default: break;
    }
}

}  // namespace qvx
