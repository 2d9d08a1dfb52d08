#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/GarbageCollector.h"
#include "vm/VmValue.h"

namespace qvx {

// Block flags as the machine asks for them.
enum VmBlockFlags : uint32_t {
    kVmBlockScanned = 0x01,    // holds pointers to other blocks
    kVmBlockCounted = 0x02,    // carries a reference count word
    kVmBlockFinalized = 0x04,  // a CollectedObject whose destructor runs when it dies
};

// The one place the machine allocates collected memory: the runtime's collector. Blocks
// are not counted by the collector (the machine keeps its own count words). Only blocks
// that natives ask to be finalized run a destructor: those hold a CollectedObject that
// owns memory outside the heap (a compiled pattern). Marking is incremental: every store of a pointer or a
// value word into a block goes through Store, so that a block marking has already
// scanned cannot hide what is stored into it later.
class VmHeap {
public:
    VmHeap();
    ~VmHeap();
    VmHeap(const VmHeap&) = delete;
    VmHeap& operator=(const VmHeap&) = delete;

    // Zeroed, 8-byte aligned memory, or null.
    void* Allocate(size_t size, uint32_t flags);
    // Null, without allocating, when size plus extra overflows.
    void* AllocWithExtra(size_t size, size_t extra, uint32_t flags);
    // Null when the product overflows.
    void* AllocArray(size_t count, size_t elementSize, uint32_t flags);
    void FreeObject(void* block);

    // Whether the last mark phase reached the block.
    bool IsMarked(const void* block) const { return collector.IsMarked(block); }
    // Keeps a block alive as long as the heap (constant-pool strings, the fixed names).
    void Pin(const void* block);

    GarbageCollector& Collector() { return collector; }

    // The write barrier. Plain stores while no collector marks; slots outside collected
    // memory (the stack, roots) are stored plainly too, since marking rescans those.
    // A block just allocated may be filled plainly until the next allocation: it is
    // unmarked until marking reaches it, and marking only advances inside allocation.
    template <class T, class U>
    static void Store(T*& slot, U* value) {
        Barrier(&slot, reinterpret_cast<uintptr_t>(value));
        slot = value;
    }
    static void Store(VmValue& slot, VmValue value) {
        Barrier(&slot, value);
        slot = value;
    }
    // Copies whole words into a block, each through the barrier.
    static void StoreRange(void* to, const void* from, size_t bytes) {
        __builtin_memmove(to, from, bytes);
        if (!GarbageCollector::AnyMarking()) return;
        const auto* words = static_cast<const uint32_t*>(to);
        for (size_t i = 0; i < bytes / sizeof(uint32_t); ++i) Barrier(words + i, words[i]);
    }
    // Keeps a block visible to the stack scan up to this point of a function that goes on
    // reading it through an inner pointer (a string's units) while it allocates.
    static void KeepAlive(const void* block) { asm volatile("" : : "g"(block) : "memory"); }
    // For a slot of raw words (the fixed slots of an object).
    static void StoreWord(void* slot, uint32_t word) {
        Barrier(slot, word);
        __builtin_memcpy(slot, &word, sizeof word);
    }

private:
    static void Barrier(const void* slot, uintptr_t value) {
        if (!GarbageCollector::AnyMarking()) return;
        if (GarbageCollector* gc = GarbageCollector::FromAddress(slot)) gc->ValueStoreBarrier(slot, value);
    }
    static uint32_t CollectorFlags(uint32_t flags) {
        return kGcAny | ((flags & kVmBlockScanned) ? uint32_t(kGcPointers) : 0u) |
               ((flags & kVmBlockFinalized) ? uint32_t(kGcFinalize) : 0u);
    }
    GarbageCollector collector;
    const void** pinned = nullptr;  // a scanned block; this heap lives inside a root range
    uint32_t pinnedCount = 0;
    uint32_t pinnedCapacity = 0;
};

}  // namespace qvx
