#pragma once
// The heap behind operator new: requests up to 2032 bytes come from 41 size-class
// block pools, larger ones are whole page runs of the page heap.

#include <cstddef>
#include <cstdint>

class PageHeap;
class BlockPool;

class GeneralHeap {
public:
    static constexpr uint32_t kPoolCount = 41;
    static constexpr uint32_t kLargestPooled = 2032;

    explicit GeneralHeap(PageHeap* pageHeap);
    ~GeneralHeap();
    GeneralHeap(const GeneralHeap&) = delete;
    GeneralHeap& operator=(const GeneralHeap&) = delete;

    // The heap of operator new, made on first use over PageHeap::Global(), never destroyed.
    static GeneralHeap& Global();

    // Null when memory runs out or size + 3 overflows.
    void* Allocate(size_t size);
    // Null is ignored; page-aligned pointers are page runs, others pool items.
    void Free(void* pointer);
    // The usable size of a block from this heap.
    size_t UsableSize(const void* pointer);

    // Lets each thread keep a few free items per pool, taken and given back in batches,
    // so that threads seldom meet on a pool's lock. Only the heap of operator new does.
    void EnableThreadCaches() { threadCaches = true; }

    static uint32_t SizeClass(uint32_t size);
    static uint32_t PoolItemSize(uint32_t pool);

    BlockPool* Pool(uint32_t index) const { return pools[index]; }
    PageHeap* Pages() const { return pageHeap; }

    struct ThreadCache;

private:
    friend struct ThreadCache;
    void FlushCache(ThreadCache& cache);
    ThreadCache* CacheOfThisThread();

    PageHeap* pageHeap;
    BlockPool* pools[kPoolCount];
    bool threadCaches = false;
};
