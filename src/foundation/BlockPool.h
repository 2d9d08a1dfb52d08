#pragma once
// A pool of fixed-size items carved from 4 KB blocks of the page heap. Each block
// starts with a 32-byte header that names its pool, so items are freed without a size.

#include <cstdint>

#include "foundation/SpinLock.h"

class PageHeap;
class BlockPool;

struct BlockHeader {
    void* freeHead;           // free items, linked through their first word
    uintptr_t bump;           // next never-used item, 0 once the block is carved
    BlockHeader* next;        // all blocks of the pool
    BlockHeader* prev;
    uint16_t used;
    uint16_t itemSize;
    BlockHeader* prevFree;    // blocks with a free item
    BlockHeader* nextFree;
    BlockPool* owner;
};
static_assert(sizeof(void*) != 4 || sizeof(BlockHeader) == 32, "block header is 32 bytes");

class BlockPool {
public:
    static constexpr uint32_t kBlockSize = 4096;
    static constexpr uint32_t kHeaderSize = 32;
    static constexpr uint32_t kItemBytes = kBlockSize - kHeaderSize;  // 4064

    BlockPool(PageHeap* pageHeap, uint32_t itemSize);
    ~BlockPool() { FreeAll(); }
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    void* Allocate();
    void FreeBlock(void* item);
    // Several items under one lock (thread caches): the count taken, or freed.
    uint32_t AllocateBatch(void** items, uint32_t count);
    void FreeBatch(void* const* items, uint32_t count);
    bool AddBlock();
    void ReleaseBlock(BlockHeader* block);
    void FreeAll();

    static BlockHeader* HeaderOf(const void* item) {
        return reinterpret_cast<BlockHeader*>(reinterpret_cast<uintptr_t>(item) & ~uintptr_t(kBlockSize - 1));
    }

    uint32_t ItemSize() const { return itemSize; }
    uint32_t ItemsPerBlock() const { return itemsPerBlock; }
    uint32_t Capacity() const { return capacity; }
    BlockHeader* FirstBlock() const { return first; }
    BlockHeader* FreeBlocks() const { return freeBlocks; }

private:
    void* AllocateLocked();
    void FreeLocked(void* item);
    void PushFree(BlockHeader* block);
    void UnlinkFree(BlockHeader* block);

    PageHeap* pageHeap;
    uint32_t itemsPerBlock;
    uint32_t itemSize;
    BlockHeader* first = nullptr;
    BlockHeader* last = nullptr;
    BlockHeader* freeBlocks = nullptr;
    uint32_t capacity = 0;
    SpinLock lock;
};
