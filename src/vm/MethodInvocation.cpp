// Calls from the value world: the argument count check, coercion into an argument block in
// machine representation on the stack, the entry point, and the result back as a value.
#include <cstdio>
#include <cstring>

#include "foundation/Assert.h"
#include "vm/ArgumentBlock.h"
#include "vm/DispatchTable.h"
#include "vm/ScriptPool.h"
#include "vm/Trampolines.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

// A block is packed in 4-byte words. A number takes two of them without padding, so it may lie at
// an address that is not a multiple of 8.
constexpr uint32_t kWordBytes = 4;
constexpr uint32_t kNumberBytes = 8;
constexpr uintptr_t kProbeStep = 4096;
// A host that sets no stack limit still gets no block that could step off the stack.
constexpr uint64_t kLargestBlockWithoutLimit = 1u << 20;
// Any one of these flags lets a call pass more arguments than there are declared parameters.
constexpr uint32_t kTakesExtraArguments = kMethodNeedsArguments | kMethodNeedsRest | kMethodIgnoresRest;

// Index 0 is the receiver, so parameter types are shifted down by one. The signature must be
// resolved before this is called.
TypeLayout* DeclaredType(const MethodDescriptor* method, int index) {
    return index == 0 ? method->receiverType : method->paramTypes[index - 1];
}

uint32_t ParametersGiven(const MethodDescriptor* method, int argc) {
    return static_cast<uint32_t>(argc) < method->paramCount ? static_cast<uint32_t>(argc) : method->paramCount;
}

// With three parameters, one of them optional, 2 or 3 arguments pass; 4 pass only if the method
// takes extra ones. The error reports the full parameter count as expected, optional ones
// included.
void CheckArgumentCount(VmRuntime* rt, const MethodDescriptor* method, int argc) {
    uint32_t given = static_cast<uint32_t>(argc);
    uint32_t required = method->paramCount - method->optionalCount;
    bool takesMore = (method->flags & kTakesExtraArguments) != 0;
    if (given >= required && (given <= method->paramCount || takesMore)) return;
    char index[16], expected[16], count[16];
    std::snprintf(index, sizeof index, "%u", method->index);
    std::snprintf(expected, sizeof expected, "%u", method->paramCount);
    std::snprintf(count, sizeof count, "%u", given);
    rt->ThrowError(ErrorClass::Argument, kErrArgumentCount, index, expected, count);
}

// Touches the block page by page from its top, so that the stack grows in order.
void ProbeStack(uint8_t* block, uint64_t bytes) {
    // For 10000 bytes this writes at offsets 5904 and 1808, and a block of up to 4096 bytes is not
    // touched. Where the stack grows through a guard page, a first write further down would fault.
    // The volatile access keeps the compiler from dropping the writes.
    for (uint64_t offset = bytes; offset > kProbeStep; offset -= kProbeStep)
        *static_cast<volatile uint8_t*>(block + offset - kProbeStep) = 0;
}

}  // namespace

// ---- Machine representation ---------------------------------------------------------

MachineKind ArgumentBlock::KindOf(const VmRuntime* rt, const TypeLayout* type) {
    // These types can hold values of different kinds, so the tagged value word travels unchanged.
    if (!type || type == rt->Core(kCoreObject) || type == rt->Core(kCoreVoid)) return MachineKind::kWord;
    if (type == rt->Core(kCoreNumber)) return MachineKind::kNumber;
    if (type == rt->Core(kCoreInt)) return MachineKind::kInteger;
    if (type == rt->Core(kCoreUint)) return MachineKind::kUnsigned;
    if (type == rt->Core(kCoreBoolean)) return MachineKind::kBoolean;
    if (type == rt->Core(kCoreString)) return MachineKind::kString;
    if (type == rt->Core(kCoreNamespace)) return MachineKind::kNamespace;
    return MachineKind::kObject;
}

uint32_t ArgumentBlock::ToWord(VmRuntime* rt, MachineKind kind, TypeLayout* type, VmValue value) {
    switch (kind) {
        case MachineKind::kWord:
            // A parameter declared Object cannot hold undefined and gets null; an untyped one
            // keeps undefined.
            return type && value == kVmUndefined && type == rt->Core(kCoreObject) ? kVmNullObject : value;
        case MachineKind::kInteger:
        case MachineKind::kUnsigned:
            return static_cast<uint32_t>(rt->ToInt32(value));  // the same bits
        case MachineKind::kBoolean:
            return rt->ToBoolean(value) ? 1 : 0;
        default: {
            // Pointers travel without their tag, and null or undefined as 0. The declared type
            // tells the receiving side which tag to put back.
            VmValue coerced = rt->Coerce(value, type);
            return IsNullValue(coerced) || coerced == kVmUndefined ? 0 : coerced & ~kVmTagMask;
        }
    }
}

VmValue ArgumentBlock::FromWord(VmRuntime* rt, MachineKind kind, uint32_t word) {
    switch (kind) {
        case MachineKind::kInteger: return rt->IntToValue(static_cast<int32_t>(word));
        case MachineKind::kUnsigned: return rt->UintToValue(word);
        case MachineKind::kBoolean: return MakeBooleanWord(word != 0);
        // Strings, namespaces and objects have different null words, so a zero pointer must become
        // the null of its own kind.
        case MachineKind::kString: return word ? word | kTagString : kVmNullString;
        case MachineKind::kNamespace: return word ? word | kTagNamespace : kVmNullNamespace;
        case MachineKind::kObject: return word ? word | kTagObject : kVmNullObject;
        default: return word;
    }
}

uint64_t ArgumentBlock::Size(const VmRuntime* rt, const MethodDescriptor* method, int argc) {
    uint32_t extra = static_cast<uint32_t>(argc) - ParametersGiven(method, argc);
    // The descriptor's size counts the receiver as one word.
    uint64_t receiver = KindOf(rt, method->receiverType) == MachineKind::kNumber ? kNumberBytes - kWordBytes : 0;
    // A descriptor size of 16 with two extra arguments and a receiver that is no number gives 24.
    // The sum is 64 bits wide, so a huge argument count cannot wrap it to a small block.
    return uint64_t(method->argumentBlockSize) + receiver + uint64_t(extra) * kWordBytes;
}

void ArgumentBlock::Fill(VmRuntime* rt, const MethodDescriptor* method, int argc, const VmValue* argv,
                         uint32_t* block, uint64_t bytes) {
    auto* at = reinterpret_cast<uint8_t*>(block);
    int typed = static_cast<int>(ParametersGiven(method, argc));
    // The bound is inclusive because entry 0 is the receiver. Conversions therefore run in order,
    // receiver first, and one that throws leaves the later ones undone.
    for (int i = 0; i <= typed; ++i) {
        TypeLayout* type = DeclaredType(method, i);
        MachineKind kind = KindOf(rt, type);
        if (kind == MachineKind::kNumber) {
            double d = rt->ToNumber(argv[i]);
            // Copied bytewise, since a double here may be aligned to 4 bytes only.
            std::memcpy(at, &d, kNumberBytes);
            at += kNumberBytes;
            continue;
        }
        uint32_t word = ToWord(rt, kind, type, argv[i]);
        std::memcpy(at, &word, kWordBytes);
        at += kWordBytes;
    }
    // Missing optional parameters keep their room; the callee's prologue fills them.
    for (int i = typed; i < argc; ++i) {
        // Extra arguments have no declared type and stay value words. With two parameters and four
        // arguments, argv[3] and argv[4] are copied.
        std::memcpy(at, &argv[i + 1], kWordBytes);
        at += kWordBytes;
    }
    QVX_ASSERT(uint64_t(at - reinterpret_cast<uint8_t*>(block)) <= bytes);
}

// Converts the block in place and returns it as an array of argc + 1 values, receiver first. The
// machine form is gone afterwards.
VmValue* ArgumentBlock::ToValues(VmRuntime* rt, const MethodDescriptor* method, int argc, uint32_t* block) {
    // Each value word is no wider than its machine form, so the words never overtake the reads.
    auto* from = reinterpret_cast<const uint8_t*>(block);
    int typed = static_cast<int>(ParametersGiven(method, argc));
    for (int i = 0; i <= argc; ++i) {
        // Arguments past the declared parameters were stored as value words, so they are read back
        // unchanged.
        MachineKind kind = i <= typed ? KindOf(rt, DeclaredType(method, i)) : MachineKind::kWord;
        VmValue value;
        if (kind == MachineKind::kNumber) {
            double d;
            std::memcpy(&d, from, kNumberBytes);
            from += kNumberBytes;
            value = rt->DoubleToValue(d);
        } else {
            uint32_t word;
            std::memcpy(&word, from, kWordBytes);
            from += kWordBytes;
            value = FromWord(rt, kind, word);
        }
        block[i] = value;
    }
    return block;
}

// ---- Calls ---------------------------------------------------------------------------

void VmRuntime::CheckStackRoom(uint64_t bytes) {
    auto sp = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    // The limit is the lowest usable address. Adding the size to it, instead of subtracting the
    // size from the stack pointer, avoids going below zero for a large block.
    if (stackLimit ? sp >= stackLimit + bytes : bytes <= kLargestBlockWithoutLimit) return;
    OnStackOverflow();
    // A host hook that returns must not let the frame run off the stack.
    ThrowError(ErrorClass::System, kErrStackOverflow);
}

// Here argc does not count the receiver, although argv[0] holds it. The count is checked first, so
// a wrong call fails before any argument is converted.
VmValue MethodContext::Call(VmRuntime* rt, int argc, VmValue* argv) {
    MethodDescriptor* m = method;
    CheckArgumentCount(rt, m, argc);
    // Must come before the size and the fill, which read the parameter types and block size that
    // this resolves.
    m->pool->ResolveSignature(m);
    uint64_t bytes = ArgumentBlock::Size(rt, m, argc);
    rt->CheckStackRoom(bytes);
    // The memory lasts until this function returns, so it has to be allocated here and not in a
    // helper.
    auto* block = static_cast<uint32_t*>(__builtin_alloca(static_cast<size_t>(bytes)));
    // Comes before the fill, which starts at the block's low end and would otherwise touch the
    // furthest page first.
    ProbeStack(reinterpret_cast<uint8_t*>(block), bytes);
    ArgumentBlock::Fill(rt, m, argc, argv, block, bytes);
    // The method and each of its environments hold an entry of their own; an environment without
    // one takes over the method's.
    if (!m->entry) m->entry = Trampolines::InitialEntry(rt, m);
    // A stale trampoline here finds the descriptor's final entry and refreshes ours.
    if (!entry) entry = m->entry;
    // The return type selects the entry's form. The two forms return their results differently, so
    // calling through the wrong one would yield garbage.
    MachineKind kind = ArgumentBlock::KindOf(rt, m->returnType);
    if (kind == MachineKind::kNumber) return rt->DoubleToValue(NumberEntry(entry)(this, argc, block));
    return ArgumentBlock::FromWord(rt, kind, WordEntry(entry)(this, argc, block));
}

VmValue VmRuntime::Coerce(VmValue value, TypeLayout* type) {
    if (!type) return value;
    bool isNull = IsNullValue(value) || value == kVmUndefined;
    if (type == coreTypes[kCoreObject]) return value == kVmUndefined ? kVmNullObject : value;
    if (type == coreTypes[kCoreBoolean]) return ToBooleanValue(value);
    if (type == coreTypes[kCoreNumber]) return ToNumberValue(value);
    if (type == coreTypes[kCoreInt]) return IntToValue(ToInt32(value));
    if (type == coreTypes[kCoreUint]) return UintToValue(ToUint32(value));
    if (type == coreTypes[kCoreString]) {
        if (isNull) return kVmNullString;
        VmString* text = ToString(value);
        // A null string here means that memory ran out, not that the value was null, which was
        // handled above.
        if (!text) ThrowOutOfMemory();
        return StringValue(text);
    }
    // The primitive types have returned by now, so null and undefined fit any type left, each as
    // the null word of that type.
    if (isNull) {
        if (type == coreTypes[kCoreVoid]) return kVmUndefined;
        return type == coreTypes[kCoreNamespace] ? kVmNullNamespace : kVmNullObject;
    }
    // Class types are only checked, never converted: a value of another type throws.
    if (IsOfType(value, type)) return value;
    ThrowError(ErrorClass::Type, kErrCoerce);
}

}  // namespace qvx
