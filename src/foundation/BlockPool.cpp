/*
 * Hands out fixed-size items from page heap blocks and gives a block back once its last item is
 * freed. Blocks sit on two lists: one of all blocks, and one of those that still have a free item,
 * from whose head allocation takes. A block leaves the second list when it fills and returns on
 * the next free. The public allocate and free calls take the lock and leave the work to the Locked
 * methods, which expect it to be held.
 */
#include "foundation/BlockPool.h"

#include "foundation/PageHeap.h"

// The division rounds down: 24-byte items give 4064 / 24 = 169 per block, with 8 bytes left over.
BlockPool::BlockPool(PageHeap* heap, uint32_t size)
    : pageHeap(heap), itemsPerBlock(kItemBytes / size), itemSize(size) {}

void BlockPool::PushFree(BlockHeader* block) {
    block->prevFree = nullptr;
    block->nextFree = freeBlocks;
    if (freeBlocks) freeBlocks->prevFree = block;
    freeBlocks = block;
}

void BlockPool::UnlinkFree(BlockHeader* block) {
    if (block->prevFree) block->prevFree->nextFree = block->nextFree;
    else freeBlocks = block->nextFree;
    if (block->nextFree) block->nextFree->prevFree = block->prevFree;
    block->prevFree = block->nextFree = nullptr;
}

bool BlockPool::AddBlock() {
    // The page must start on a 4096-byte boundary, since HeaderOf finds the header by clearing the
    // low 12 bits of an item's address.
    auto* block = static_cast<BlockHeader*>(pageHeap->Alloc(1, true, false));
    if (!block) return false;
    capacity += itemsPerBlock;
    block->freeHead = nullptr;
    block->bump = reinterpret_cast<uintptr_t>(block) + kHeaderSize;
    block->used = 0;
    block->itemSize = uint16_t(itemSize);
    block->owner = this;
    block->next = nullptr;
    block->prev = last;
    if (last) last->next = block;
    else first = block;
    last = block;
    PushFree(block);
    return true;
}

void* BlockPool::Allocate() {
    SpinLockGuard guard(lock);
    return AllocateLocked();
}

uint32_t BlockPool::AllocateBatch(void** items, uint32_t count) {
    SpinLockGuard guard(lock);
    uint32_t n = 0;
    while (n < count && (items[n] = AllocateLocked())) ++n;
    // May be less than count when memory runs out; the items before that point are valid and
    // belong to the caller.
    return n;
}

void BlockPool::FreeBatch(void* const* items, uint32_t count) {
    SpinLockGuard guard(lock);
    for (uint32_t i = 0; i < count; ++i) FreeLocked(items[i]);
}

void* BlockPool::AllocateLocked() {
    if (!freeBlocks && !AddBlock()) return nullptr;
    BlockHeader* block = freeBlocks;
    ++block->used;
    void* item;
    // Freed items are reused before new ones are carved. With no freed item, those carved so far
    // are all in use, so used reaching itemsPerBlock means the last one was just carved and bump
    // becomes 0.
    if (block->freeHead) {
        item = block->freeHead;
        block->freeHead = *static_cast<void**>(item);
    } else {
        item = reinterpret_cast<void*>(block->bump);
        block->bump = block->used < itemsPerBlock ? block->bump + itemSize : 0;
    }
    if (block->used == itemsPerBlock) {
        UnlinkFree(block);
        // Keep a block ready; a failure here shows at the next allocation.
        if (!freeBlocks) AddBlock();
    }
    return item;
}

void BlockPool::FreeBlock(void* item) {
    SpinLockGuard guard(lock);
    FreeLocked(item);
}

void BlockPool::FreeLocked(void* item) {
    BlockHeader* block = HeaderOf(item);
    *static_cast<void**>(item) = block->freeHead;
    block->freeHead = item;
    // A full block is on no free list, so it must be linked again before the count drops;
    // ReleaseBlock unlinks it unconditionally, even when a block holds a single item.
    if (block->used == itemsPerBlock) PushFree(block);
    if (--block->used == 0) ReleaseBlock(block);
}

void BlockPool::ReleaseBlock(BlockHeader* block) {
    UnlinkFree(block);
    if (block->prev) block->prev->next = block->next;
    else first = block->next;
    if (block->next) block->next->prev = block->prev;
    else last = block->prev;
    capacity -= itemsPerBlock;
    pageHeap->Free(block);
}

// Returns the blocks even if items are still in use, so those pointers die here. It takes no lock:
// no other thread may be using the pool.
void BlockPool::FreeAll() {
    while (first) {
        BlockHeader* block = first;
        first = block->next;
        pageHeap->Free(block);
    }
    last = freeBlocks = nullptr;
    capacity = 0;
}
