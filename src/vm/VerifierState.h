#pragma once
#include <cstddef>
#include <cstdint>

namespace qvx {

class TypeLayout;
class VmRuntime;

// What the verifier has proved about one local, scope entry or stack entry.
struct FrameSlot {
    TypeLayout* type;  // null: any type
    bool knownNotNull;
    bool withScope;
    bool killed;
};

// The abstract frame at one code offset: locals 0..L-1, then the local scope entries,
// then the operand stack entries. Collected memory, found through the verifier.
struct FrameState {
    int32_t offset;
    int32_t scopeDepth;
    int32_t stackDepth;
    int32_t withIndex;  // -1 when no with-scope entry is pushed
    bool initialised;
    bool loopHeader;
    bool insideProtectedRange;
    FrameSlot* slots;
};

// The block states of one pass, sorted by code offset.
class BlockStateTable {
public:
    FrameState* Find(int32_t offset) const;
    // Null when out of memory.
    FrameState* Insert(VmRuntime* runtime, int32_t offset, uint32_t frameSize);
    void Remove(int32_t offset);

private:
    uint32_t LowerBound(int32_t offset) const;
    FrameState** states = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

// Frame shape shared by every state of a pass.
struct FrameShape {
    uint32_t locals;      // L
    uint32_t scopeSize;   // S
    uint32_t frameSize;   // F = L + S + M
    uint32_t StackBase() const { return locals + scopeSize; }
};

// A type's name for error texts ("*" for any type).
const char* TypeText(const TypeLayout* type, char* buffer, size_t size);

FrameState* NewFrameState(VmRuntime* runtime, uint32_t frameSize);
void CopyFrameState(const FrameShape& shape, const FrameState& from, FrameState* to);

// Merges the incoming state into a target (1030, 1031, 1068); a backward target must not
// change (1068).
void MergeFrameState(VmRuntime* runtime, const FrameShape& shape, const FrameState& incoming, FrameState* target,
                     bool backward);

}  // namespace qvx
