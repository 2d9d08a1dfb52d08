#pragma once
// The process-wide page allocator: address space reserved from the system in large
// regions, handed out as runs of whole 4 KB pages. Free runs sit in 30 buckets by
// length; surplus free pages go back to the system after they have lasted a second.

#include <cstddef>
#include <cstdint>

#include "foundation/SpinLock.h"
#include "system/Clock.h"

struct PageDescriptor {
    uintptr_t address;         // the page
    uint32_t runLength;        // on the first page of a run, 0 elsewhere
    uint32_t backLength;       // on the page after a run: the length of that run
    PageDescriptor* prev;      // bucket links, both null while the run is in use
    PageDescriptor* next;
    uint8_t committed;
    uint8_t dirty;             // may hold old data: zero before handing out zeroed
};

struct PageRegion {
    PageRegion* next;
    uintptr_t base;
    uintptr_t reservedEnd;
    uintptr_t committedEnd;
    uint32_t firstDescriptor;
};

class PageHeap {
public:
    static constexpr uint32_t kPageSize = 4096;
    static constexpr uint32_t kBucketCount = 30;
    static constexpr uint32_t kRegionPages = 4096;     // 16 MB reservations
    static constexpr uint32_t kGrowGranule = 32;
    static constexpr uint32_t kInitialPages = 256;

    // Grows itself by initialPages at once (0: start empty). The clock times the
    // release of surplus pages; tests pass their own.
    explicit PageHeap(uint32_t initialPages = kInitialPages, CounterSource clock = PerformanceCounter);
    ~PageHeap();
    PageHeap(const PageHeap&) = delete;
    PageHeap& operator=(const PageHeap&) = delete;

    // The heap behind operator new and the collectors; made on first use, never destroyed.
    static PageHeap& Global();

    // A run of pages, or null. grow: reserve or commit more when nothing fits.
    // zero: the run reads as zeros.
    void* Alloc(uint32_t pages, bool grow, bool zero);
    // Returns the run that starts at address; addresses in no region are ignored.
    void Free(void* address);
    // The descriptor of an address's page, or null (caller holds the lock or owns the run).
    PageDescriptor* FindRegion(uintptr_t address);
    // The run length recorded for the page of an address (0 when none).
    uint32_t GetRunLength(const void* address);
    // Adds at least pages committed pages (lock held).
    bool Grow(uint32_t pages);
    // Grow under the lock, for clients that decide themselves when the heap grows.
    bool Expand(uint32_t pages);
    // Free pages beyond a quarter of the committed ones (negative: none).
    static int64_t Surplus(uint32_t committed, uint32_t inUse);
    // Decommits free pages beyond a quarter of the committed ones once that surplus has
    // lasted one release interval. Called once per frame.
    void ReleaseUnusedPages();

    uint32_t UncommittedPages() const { return uncommittedPages; }
    uint32_t CommittedPages() const { return totalPages - uncommittedPages; }
    uint32_t PagesInUse() const { return pagesInUse; }
    uint64_t ReleaseInterval() const { return releaseInterval; }
    // Refuses every further reservation (tests of exhaustion).
    void SetReserveLimit(uint32_t maxPages) { reserveLimit = maxPages; }
    // Checks every invariant of the descriptors and buckets; for tests.
    bool CheckConsistency();

    // Code buffers of the second engine commit through the same primitives.
    uint32_t codeBytesCommitted = 0;
    bool guardPagesEnabled = true;

private:
    static uint32_t BucketOf(uint32_t pages);
    PageDescriptor* FindRun(uint32_t pages, uint8_t* dirtyOut);
    void Unlink(PageDescriptor* d);
    void Insert(PageDescriptor* d);
    void SetRun(PageDescriptor* d, uint32_t length);
    PageDescriptor* Split(PageDescriptor* d, uint32_t length);
    PageDescriptor* LeftFree(PageDescriptor* d);
    PageDescriptor* RightFree(PageDescriptor* d);
    // Joins the free neighbours of the same committed state; answers the joined run.
    PageDescriptor* MergeNeighbours(PageDescriptor* d, bool committed);
    bool Contiguous(PageDescriptor* left, PageDescriptor* right) const;
    bool RebuildDescriptors(uint32_t newTotal);
    void AddFreshPages(uintptr_t address, uint32_t pages);
    PageDescriptor* MergeFromFallback(PageDescriptor* d, uint32_t pages);

    PageRegion* regions = nullptr;
    PageDescriptor* descriptors = nullptr;  // totalPages + 1 (the sentinel)
    uint32_t totalPages = 0;
    uint32_t uncommittedPages = 0;
    PageDescriptor buckets[kBucketCount];
    uint32_t pagesInUse = 0;
    uint64_t releaseTimerStart = 0;
    uint64_t releaseInterval;
    uint32_t reserveLimit = 0xFFFFFFFF;
    uint32_t reservedPages = 0;
    CounterSource clock;
    SpinLock lock;
};
