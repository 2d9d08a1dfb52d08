#pragma once
#include <cstddef>
#include <cstdint>

namespace qvx {

// Block flags as the collector takes them.
enum VmBlockFlags : uint32_t {
    kVmBlockScanned = 0x01,    // holds pointers to other blocks
    kVmBlockCounted = 0x02,    // carries a reference count
    kVmBlockFinalized = 0x04,  // has a destructor to run
};

// The one place the machine allocates collected memory. Until the collector is in the
// tree, blocks are tracked in a list and freed with the heap; the mark bit stands in for
// the collector's mark so that the intern sweep can be driven by tests.
class VmHeap {
public:
    // Refused sizes: larger than this is treated as a failed allocation.
    static constexpr size_t kMaxBlockSize = 256u * 1024u * 1024u;

    VmHeap() = default;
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

    static void SetMarked(const void* block, bool marked);
    static bool IsMarked(const void* block);
    // Clears every mark (the start of a mark phase in tests).
    void ClearMarks();

    size_t LiveBlocks() const { return liveBlocks; }

private:
    struct BlockHeader;
    BlockHeader* first = nullptr;
    size_t liveBlocks = 0;
};

}  // namespace qvx
