#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/GarbageCollector.h"

namespace qvx {

// Block flags as the machine asks for them.
enum VmBlockFlags : uint32_t {
    kVmBlockScanned = 0x01,    // holds pointers to other blocks
    kVmBlockCounted = 0x02,    // carries a reference count word
    kVmBlockFinalized = 0x04,  // has a destructor to run
};

// The one place the machine allocates collected memory: the runtime's collector. Blocks
// are neither finalized nor counted by the collector yet (the machine keeps its own count
// words and runs no destructors), and marking is not incremental, because the machine's
// stores go without write barriers so far.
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

private:
    static uint32_t CollectorFlags(uint32_t flags) {
        return kGcAny | ((flags & kVmBlockScanned) ? uint32_t(kGcPointers) : 0u);
    }
    GarbageCollector collector;
    const void** pinned = nullptr;  // a scanned block; this heap lives inside a root range
    uint32_t pinnedCount = 0;
    uint32_t pinnedCapacity = 0;
};

}  // namespace qvx
