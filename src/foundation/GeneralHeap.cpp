/*
 * Serves each request either from the page heap, as a whole run of pages, or from one of a fixed
 * set of block pools chosen by size class. Freeing needs no size: a page-aligned address marks a
 * page run, and otherwise the block header names the owning pool. With thread caches on, pooled
 * requests go first to a per-thread stack of free items, which trades with the pools in batches; a
 * cache serves a single heap.
 */
#include "foundation/GeneralHeap.h"

#include <cstdlib>
#include <new>

#include "foundation/BlockPool.h"
#include "foundation/PageHeap.h"
#include "foundation/SpinLock.h"

namespace {

// Pool 0: up to 4 bytes; pools 1-16: 8k bytes; pools 17-40: one pool per items-per-
// block count (4064 div size), a few neighbouring counts sharing the larger pool.
constexpr uint16_t kPoolSizes[GeneralHeap::kPoolCount] = {
    4,   8,   16,  24,  32,  40,  48,  56,  64,  72,   80,   88,   96,  104,
    112, 120, 128, 144, 160, 176, 184, 192, 200, 208,  224,  232,  248, 264,
    288, 312, 336, 368, 400, 448, 504, 576, 672, 808, 1016, 1352, 2032};

struct CountTable {
    uint8_t pool[32];
    constexpr CountTable() : pool() {
        for (uint32_t count = 2; count < 32; ++count) {
            // The size that lets count items fill a block, cut to a multiple of 8: count 5 gives
            // 812, cut to 808, which is pool 37. Where no pool has that exact size, the next
            // larger one is taken.
            uint32_t need = (BlockPool::kItemBytes / count) & ~7u;
            uint32_t p = 17;
            while (p < GeneralHeap::kPoolCount - 1 && kPoolSizes[p] < need) ++p;
            pool[count] = uint8_t(p);
        }
    }
};
constexpr CountTable kCountTable;

constexpr bool PoolsCoverEverySize() {
    for (uint32_t size = 129; size <= GeneralHeap::kLargestPooled; ++size) {
        uint32_t rounded = (size + 7) & ~7u;
        if (kPoolSizes[kCountTable.pool[BlockPool::kItemBytes / rounded]] < rounded) return false;
    }
    return true;
}
static_assert(PoolsCoverEverySize(), "every size maps to a pool at least as large");

// Thread caches find an item's pool again from its item size.
constexpr bool PoolsMapToThemselves() {
    for (uint32_t p = 17; p < GeneralHeap::kPoolCount; ++p)
        if (kCountTable.pool[BlockPool::kItemBytes / kPoolSizes[p]] != p) return false;
    return true;
}
static_assert(PoolsMapToThemselves(), "each pool is the size class of its own item size");

constexpr uint32_t kCacheItems = 64;
constexpr uint32_t kCacheBatch = 32;

}  // namespace

struct GeneralHeap::ThreadCache {
    GeneralHeap* heap = nullptr;
    bool finished = false;
    uint8_t count[kPoolCount] = {};
    // Only the first count[pool] slots of a row hold items; the rest stay uninitialised.
    void* items[kPoolCount][kCacheItems];
    ~ThreadCache() {
        // At thread exit the cached items go back to their pools.
        if (heap) heap->FlushCache(*this);
        finished = true;
    }
};

namespace {
thread_local GeneralHeap::ThreadCache threadCache;
}

// The first heap to ask claims this thread's cache for good. A null result, as for a second heap,
// sends the caller straight to the pool.
GeneralHeap::ThreadCache* GeneralHeap::CacheOfThisThread() {
    ThreadCache* cache = &threadCache;
    if (cache->finished) return nullptr;
    if (!cache->heap) cache->heap = this;
    return cache->heap == this ? cache : nullptr;
}

void GeneralHeap::FlushCache(ThreadCache& cache) {
    for (uint32_t i = 0; i < kPoolCount; ++i) {
        pools[i]->FreeBatch(cache.items[i], cache.count[i]);
        cache.count[i] = 0;
    }
}

// Above 128 the size must be rounded to 8 before dividing: 676 becomes 680, which fits 5 times and
// gives the 808-byte pool, while 676 itself would fit 6 times and give 672, too small.
uint32_t GeneralHeap::SizeClass(uint32_t size) {
    if (size <= 4) return 0;
    if (size <= 128) return (size + 7) / 8;
    return kCountTable.pool[BlockPool::kItemBytes / ((size + 7) & ~7u)];
}

uint32_t GeneralHeap::PoolItemSize(uint32_t pool) { return kPoolSizes[pool]; }

GeneralHeap::GeneralHeap(PageHeap* heap) : pageHeap(heap) {
    for (uint32_t i = 0; i < kPoolCount; ++i) {
        // malloc, since this heap serves operator new and cannot use it to build itself.
        void* record = malloc(sizeof(BlockPool));
        pools[i] = record ? new (record) BlockPool(heap, kPoolSizes[i]) : nullptr;
        if (!pools[i]) {
            // Out of memory before anything runs: nothing sensible remains to do.
            abort();
        }
    }
}

GeneralHeap::~GeneralHeap() {
    for (BlockPool* pool : pools) {
        pool->~BlockPool();
        free(pool);
    }
}

void* GeneralHeap::Allocate(size_t size) {
    if (size > 0xFFFFFFFFu - 3) return nullptr;
    // Size 0 stays 0 here and still gets an item from pool 0.
    uint32_t rounded = (uint32_t(size) + 3) & ~3u;
    if (rounded > kLargestPooled)
        return pageHeap->Alloc(uint32_t((uint64_t(rounded) + PageHeap::kPageSize - 1) / PageHeap::kPageSize), true, false);
    uint32_t pool = SizeClass(rounded);
    if (threadCaches) {
        if (ThreadCache* cache = CacheOfThisThread()) {
            uint8_t& n = cache->count[pool];
            // An empty row is refilled with up to 32 items; null is returned only when the pool
            // gives none.
            if (n == 0) n = uint8_t(pools[pool]->AllocateBatch(cache->items[pool], kCacheBatch));
            return n ? cache->items[pool][--n] : nullptr;
        }
    }
    return pools[pool]->Allocate();
}

void GeneralHeap::Free(void* pointer) {
    if (!pointer) return;
    if ((reinterpret_cast<uintptr_t>(pointer) & (PageHeap::kPageSize - 1)) == 0) {
        pageHeap->Free(pointer);
        return;
    }
    BlockPool* owner = BlockPool::HeaderOf(pointer)->owner;
    uint32_t pool = SizeClass(owner->ItemSize());
    // Only this heap's own blocks enter its caches.
    if (threadCaches && pools[pool] == owner) {
        if (ThreadCache* cache = CacheOfThisThread()) {
            uint8_t& n = cache->count[pool];
            // A full cache gives back its upper half and keeps 32 items, so that alternating frees
            // and allocations at the limit do not go to the pool each time.
            if (n == kCacheItems) {
                owner->FreeBatch(cache->items[pool] + kCacheBatch, kCacheItems - kCacheBatch);
                n = kCacheBatch;
            }
            cache->items[pool][n++] = pointer;
            return;
        }
    }
    owner->FreeBlock(pointer);
}

size_t GeneralHeap::UsableSize(const void* pointer) {
    if (!pointer) return 0;
    if ((reinterpret_cast<uintptr_t>(pointer) & (PageHeap::kPageSize - 1)) == 0)
        return size_t(pageHeap->GetRunLength(pointer)) * PageHeap::kPageSize;
    return BlockPool::HeaderOf(pointer)->itemSize;
}
