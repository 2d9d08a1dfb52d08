/*
 * Keeps the verifier's abstract frames: it allocates and copies them, merges them where control
 * paths meet, and holds one per code offset in a sorted table. The first state to reach a target
 * is copied in whole, and later ones are merged slot by slot, which can weaken what the target has
 * proved. On a backward edge a loss of type is an error, since the code after the target was
 * already checked against it. Mismatches throw through the runtime, while failed allocations come
 * back as null.
 */
#include "vm/VerifierState.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vm/TypeLayout.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

constexpr uint32_t kFirstTableCapacity = 128;

[[noreturn]] void Incompatible(VmRuntime* runtime, const TypeLayout* a, const TypeLayout* b) {
    char ta[64], tb[64];
    runtime->ThrowError(ErrorClass::Verification, kErrIncompatibleTypes, TypeText(a, ta, sizeof ta),
                        TypeText(b, tb, sizeof tb));
}

// A killed slot on either side leaves the target's slot as it was. Otherwise the types widen to
// their common base, and the slot stays known non-null when both sides are.
void MergeSlot(VmRuntime* runtime, const FrameSlot& in, FrameSlot* slot, bool backward) {
    if (in.killed || slot->killed) return;
    if (in.withScope != slot->withScope) Incompatible(runtime, in.type, slot->type);
    TypeLayout* type = in.type == slot->type ? slot->type : runtime->CommonBase(slot->type, in.type);
    bool notNull = in.knownNotNull && slot->knownNotNull;
    if (backward) {
        if (type != slot->type) Incompatible(runtime, slot->type, in.type);
        bool numeric = slot->type && (slot->type->flags & kTypeNumeric);
        // Losing the non-null fact on a backward edge is refused for typed slots, except numeric
        // ones, where only the type has to hold.
        if (slot->type && !numeric && notNull != slot->knownNotNull) Incompatible(runtime, slot->type, in.type);
    }
    slot->type = type;
    slot->knownNotNull = notNull;
}

}  // namespace

// Writes into the caller's buffer, cutting long names to fit, and returns that buffer, so two
// names in one message need two buffers.
const char* TypeText(const TypeLayout* type, char* buffer, size_t size) {
    char* name = type && type->name ? type->name->ToUtf8() : nullptr;
    std::snprintf(buffer, size, "%s", name ? name : "*");
    std::free(name);
    return buffer;
}

FrameState* NewFrameState(VmRuntime* runtime, uint32_t frameSize) {
    VmHeap& heap = runtime->Heap();
    auto* state = static_cast<FrameState*>(heap.Allocate(sizeof(FrameState), kVmBlockScanned));
    if (!state) return nullptr;
    state->slots = static_cast<FrameSlot*>(heap.AllocArray(frameSize ? frameSize : 1, sizeof(FrameSlot), kVmBlockScanned));
    if (!state->slots) return nullptr;
    // Index 0 is a real scope entry, so having no with scope needs its own value.
    state->withIndex = -1;
    return state;
}

void CopyFrameState(const FrameShape& shape, const FrameState& from, FrameState* to) {
    // The target keeps its own slot array, offset and loop mark; without this both states would
    // share one array and later edits to either would show in both.
    FrameSlot* slots = to->slots;
    int32_t offset = to->offset;
    bool loopHeader = to->loopHeader;
    *to = from;
    to->slots = slots;
    to->offset = offset;
    to->loopHeader = loopHeader;
    std::memcpy(slots, from.slots, shape.frameSize * sizeof(FrameSlot));
}

void MergeFrameState(VmRuntime* runtime, const FrameShape& shape, const FrameState& incoming, FrameState* target,
                     bool backward) {
    if (!target->initialised) {
        CopyFrameState(shape, incoming, target);
        target->initialised = true;
        // The body of a loop is checked before the state at its backward branch is known. Dropping
        // non-null facts for locals and stack entries here lets a maybe-null value arrive later
        // without changing the header.
        if (target->loopHeader) {
            for (uint32_t i = 0; i < shape.locals; ++i) target->slots[i].knownNotNull = false;
            for (int32_t i = 0; i < target->stackDepth; ++i) target->slots[shape.StackBase() + i].knownNotNull = false;
        }
        return;
    }
    // Depths are compared first because the loops below use the target's depths to index both
    // states.
    if (incoming.stackDepth != target->stackDepth)
        runtime->ThrowErrorInts(ErrorClass::Verification, kErrStackDepthMismatch, incoming.stackDepth,
                                target->stackDepth);
    if (incoming.scopeDepth != target->scopeDepth)
        runtime->ThrowErrorInts(ErrorClass::Verification, kErrScopeDepthMismatch, incoming.scopeDepth,
                                target->scopeDepth);
    for (uint32_t i = 0; i < shape.locals; ++i) MergeSlot(runtime, incoming.slots[i], &target->slots[i], backward);
    for (int32_t i = 0; i < target->scopeDepth; ++i)
        MergeSlot(runtime, incoming.slots[shape.locals + i], &target->slots[shape.locals + i], backward);
    for (int32_t i = 0; i < target->stackDepth; ++i)
        MergeSlot(runtime, incoming.slots[shape.StackBase() + i], &target->slots[shape.StackBase() + i], backward);
}

// Gives the first index whose offset is not below the one asked for, or count. With offsets 0, 8
// and 20, asking for 8 gives 1, 9 gives 2 and 21 gives 3.
uint32_t BlockStateTable::LowerBound(int32_t offset) const {
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (states[mid]->offset < offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

FrameState* BlockStateTable::Find(int32_t offset) const {
    uint32_t at = LowerBound(offset);
    return at < count && states[at]->offset == offset ? states[at] : nullptr;
}

// Does not look for an existing entry: a second state for an offset goes in front of the first,
// and Find then returns the new one.
FrameState* BlockStateTable::Insert(VmRuntime* runtime, int32_t offset, uint32_t frameSize) {
    if (count == capacity) {
        uint32_t grown = capacity ? capacity * 2 : kFirstTableCapacity;
        auto** bigger =
            static_cast<FrameState**>(runtime->Heap().AllocArray(grown, sizeof(FrameState*), kVmBlockScanned));
        if (!bigger) return nullptr;
        if (count) std::memcpy(bigger, states, count * sizeof(FrameState*));
        states = bigger;
        capacity = grown;
    }
    // The state is made before any entry moves, so running out of memory leaves the entries as
    // they were.
    FrameState* state = NewFrameState(runtime, frameSize);
    if (!state) return nullptr;
    state->offset = offset;
    uint32_t at = LowerBound(offset);
    std::memmove(states + at + 1, states + at, (count - at) * sizeof(FrameState*));
    states[at] = state;
    ++count;
    return state;
}

void BlockStateTable::Remove(int32_t offset) {
    uint32_t at = LowerBound(offset);
    if (at >= count || states[at]->offset != offset) return;
    std::memmove(states + at, states + at + 1, (count - at - 1) * sizeof(FrameState*));
    --count;
}

}  // namespace qvx
