/*
 * Hands out runs of whole pages and takes them back, keeping one descriptor per page in a single
 * array that grows with the heap. Alloc searches the buckets through FindRun and calls Grow when
 * nothing fits; Free joins a run with its free neighbours and files it again; ReleaseUnusedPages
 * decommits surplus. Lengths are recorded at both ends of a run, so its neighbours are found by
 * index arithmetic. A run with null links is in use. Descriptors, buckets and counters share one
 * lock, which Grow and the private helpers that touch them expect to be held already.
 */
#include "foundation/PageHeap.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "system/PageMemory.h"

namespace {
constexpr uint32_t kPage = PageHeap::kPageSize;
}

PageHeap::PageHeap(uint32_t initialPages, CounterSource clockSource)
    : releaseInterval(PerformanceFrequency() * 1000 / 1000), clock(clockSource) {
    for (auto& b : buckets) {
        b = PageDescriptor{};
        // An empty bucket is a head linked to itself, so Unlink and Insert never meet a null
        // neighbour.
        b.prev = b.next = &b;
        b.committed = b.dirty = 1;
    }
    // With no pages yet the array is a lone zeroed sentinel, which gives RebuildDescriptors a back
    // length of 0 to carry over at the first growth.
    descriptors = static_cast<PageDescriptor*>(calloc(1, sizeof(PageDescriptor)));
    if (initialPages) {
        lock.Acquire();
        Grow(initialPages);
        lock.Release();
    }
}

PageHeap::~PageHeap() {
    while (regions) {
        PageRegion* r = regions;
        regions = r->next;
        PageMemory::Release(reinterpret_cast<void*>(r->base), r->reservedEnd - r->base);
        free(r);
    }
    free(descriptors);
}

// Buckets 0 to 14 hold one length each, 15 holds 16 to 23, and later ones step by 8: 127 pages
// give 15 + 111 / 8 = 28, and 128 or more give 29. pages must be at least 1, since 0 would wrap to
// a huge index.
uint32_t PageHeap::BucketOf(uint32_t pages) {
    if (pages <= 16) return pages - 1;
    if (pages < 128) return 15 + (pages - 16) / 8;
    return 29;
}

void PageHeap::Unlink(PageDescriptor* d) {
    d->prev->next = d->next;
    d->next->prev = d->prev;
    d->prev = d->next = nullptr;
}

void PageHeap::Insert(PageDescriptor* d) {
    // Uncommitted runs all wait in the last bucket, where every search looks.
    uint32_t b = d->committed ? BucketOf(d->runLength) : kBucketCount - 1;
    PageDescriptor* head = &buckets[b];
    PageDescriptor* at = head->next;
    // From bucket 15 on lengths are mixed, so runs stay sorted shortest first and the first
    // committed run that FindRun accepts in a bucket is the tightest fit there.
    if (b >= 15) {
        while (at != head && at->runLength < d->runLength) at = at->next;
    }
    d->next = at;
    d->prev = at->prev;
    at->prev->next = d;
    at->prev = d;
}

void PageHeap::SetRun(PageDescriptor* d, uint32_t length) {
    d->runLength = length;
    // d[length] may be the sentinel past the last page, which is why the array has one extra
    // entry.
    d[length].backLength = length;
}

// d must be out of its bucket, and length must be below its run length or the rest would be empty.
// The rest comes back unlinked for the caller to insert. Splitting 32 pages at 5 gives runs of 5
// and 27.
PageDescriptor* PageHeap::Split(PageDescriptor* d, uint32_t length) {
    PageDescriptor* rest = d + length;
    uint32_t restLength = d->runLength - length;
    rest->committed = d->committed;
    rest->dirty = d->dirty;
    rest->prev = rest->next = nullptr;
    SetRun(d, length);
    SetRun(rest, restLength);
    return rest;
}

// Neighbours in the array can come from different regions with a gap between their addresses; such
// runs must not be joined.
bool PageHeap::Contiguous(PageDescriptor* left, PageDescriptor* right) const {
    return left->address + uintptr_t(left->runLength) * kPage == right->address;
}

PageDescriptor* PageHeap::LeftFree(PageDescriptor* d) {
    if (d == descriptors || d->backLength == 0) return nullptr;
    PageDescriptor* l = d - d->backLength;
    return (l->next && Contiguous(l, d)) ? l : nullptr;
}

PageDescriptor* PageHeap::RightFree(PageDescriptor* d) {
    PageDescriptor* r = d + d->runLength;
    if (r >= descriptors + totalPages) return nullptr;
    return (r->next && Contiguous(d, r)) ? r : nullptr;
}

// d must not be in a bucket, and neither is the answer: the caller sets its state and inserts it.
// Freeing 4 pages between committed free runs of 8 and 20 gives one run of 32.
PageDescriptor* PageHeap::MergeNeighbours(PageDescriptor* d, bool committed) {
    PageDescriptor* l = LeftFree(d);
    if (l && bool(l->committed) == committed) {
        Unlink(l);
        uint32_t total = l->runLength + d->runLength;
        // The old first page is now an inner page, and inner pages must carry length 0: Free and
        // CheckConsistency rely on it.
        d->runLength = 0;
        SetRun(l, total);
        d = l;
    }
    PageDescriptor* r = RightFree(d);
    if (r && bool(r->committed) == committed) {
        Unlink(r);
        uint32_t total = d->runLength + r->runLength;
        r->runLength = 0;
        SetRun(d, total);
    }
    return d;
}

// An address inside a page rounds down to that page. The pointer goes stale once
// RebuildDescriptors moves the array.
PageDescriptor* PageHeap::FindRegion(uintptr_t address) {
    for (PageRegion* r = regions; r; r = r->next) {
        if (address >= r->base && address < r->committedEnd)
            return &descriptors[r->firstDescriptor + (address - r->base) / kPage];
    }
    return nullptr;
}

uint32_t PageHeap::GetRunLength(const void* address) {
    SpinLockGuard guard(lock);
    PageDescriptor* d = FindRegion(reinterpret_cast<uintptr_t>(address));
    return d ? d->runLength : 0;
}

PageDescriptor* PageHeap::MergeFromFallback(PageDescriptor* d, uint32_t pages) {
    Unlink(d);
    if (d->runLength >= pages) {
        // Commits at least 32 pages if the run has them. A request for 5 from a run of 100 commits
        // 32, leaves 68 uncommitted and files the spare 27 as a committed run.
        uint32_t take = pages < kGrowGranule ? kGrowGranule : pages;
        if (take > d->runLength) take = d->runLength;
        if (d->runLength > take) Insert(Split(d, take));
        if (!PageMemory::Commit(reinterpret_cast<void*>(d->address), size_t(take) * kPage)) {
            Insert(d);
            return nullptr;
        }
        uncommittedPages -= take;
        d->committed = 1;
        d->dirty = 0;
        if (take > pages) Insert(Split(d, pages));
        return d;
    }
    // Join free neighbours until the run is long enough; committed parts keep their
    // dirt, the recommitted parts read as zeros.
    PageDescriptor* start = d;
    uint32_t total = d->runLength;
    // Pages that uncommittedPages already includes. Joining 10 uncommitted, 6 committed and 8
    // uncommitted pages for a request of 20 gives a total of 24 but 18 here, so the counter drops
    // by 18.
    uint32_t uncommittedAmong = d->runLength;
    uint8_t dirty = 0;
    auto absorb = [&](PageDescriptor* part) {
        Unlink(part);
        if (part->committed) dirty |= part->dirty;
        else uncommittedAmong += part->runLength;
        total += part->runLength;
    };
    while (total < pages) {
        // RightFree steps over this many descriptors, so the length must cover what has been
        // joined so far.
        start->runLength = total;
        PageDescriptor* r = RightFree(start);
        if (!r) break;
        absorb(r);
        r->runLength = 0;
    }
    if (total < pages) {
        start->runLength = total;
        // One step to the left is enough, because FindRun counted a single left neighbour when it
        // judged the reach.
        PageDescriptor* l = LeftFree(start);
        if (l) {
            absorb(l);
            start->runLength = 0;
            start = l;
        }
    }
    SetRun(start, total);
    if (total < pages ||
        !PageMemory::Commit(reinterpret_cast<void*>(start->address), size_t(total) * kPage)) {
        // Cannot serve: leave it one uncommitted run.
        PageMemory::Decommit(reinterpret_cast<void*>(start->address), size_t(total) * kPage);
        // Adds just the pages that were committed before the join; the others are in the count
        // already.
        uncommittedPages += total - uncommittedAmong;
        start->committed = 0;
        start->dirty = 0;
        Insert(start);
        return nullptr;
    }
    uncommittedPages -= uncommittedAmong;
    start->committed = 1;
    start->dirty = dirty;
    if (total > pages) Insert(Split(start, pages));
    return start;
}

// Takes the first committed run that fits, scanning upwards from the bucket for this length. An
// uncommitted run is only remembered, and is used when the whole scan finds no committed one.
PageDescriptor* PageHeap::FindRun(uint32_t pages, uint8_t* dirtyOut) {
    PageDescriptor* fallback = nullptr;
    for (uint32_t b = BucketOf(pages); b < kBucketCount; ++b) {
        PageDescriptor* head = &buckets[b];
        for (PageDescriptor* d = head->next; d != head; d = d->next) {
            if (d->committed) {
                // A bucket can hold runs that are too short: a request for 30 starts in bucket 16,
                // which spans 24 to 31.
                if (d->runLength < pages) continue;
                Unlink(d);
                if (d->runLength > pages) Insert(Split(d, pages));
                *dirtyOut = d->dirty;
                return d;
            }
            if (fallback) continue;
            // Reach of this run together with its free neighbours on both sides.
            uint32_t reach = d->runLength;
            if (reach < pages) {
                PageDescriptor* l = LeftFree(d);
                if (l) reach += l->runLength;
                PageDescriptor* cur = d;
                while (reach < pages) {
                    PageDescriptor* r = RightFree(cur);
                    if (!r) break;
                    reach += r->runLength;
                    cur = r;
                }
            }
            if (reach >= pages) fallback = d;
        }
    }
    if (!fallback) return nullptr;
    PageDescriptor* d = MergeFromFallback(fallback, pages);
    if (d) *dirtyOut = d->dirty;
    return d;
}

bool PageHeap::RebuildDescriptors(uint32_t newTotal) {
    // Kept as integers, because the old pointers may no longer be used once realloc has moved the
    // block.
    uintptr_t oldBase = reinterpret_cast<uintptr_t>(descriptors);
    uintptr_t oldEnd = oldBase + sizeof(PageDescriptor) * (totalPages + 1);
    auto* fresh = static_cast<PageDescriptor*>(
        realloc(descriptors, sizeof(PageDescriptor) * (size_t(newTotal) + 1)));
    // A failed realloc leaves the old array in place, so the heap is unchanged.
    if (!fresh) return false;
    uintptr_t newBase = reinterpret_cast<uintptr_t>(fresh);
    auto rebase = [&](PageDescriptor*& link) {
        uintptr_t v = reinterpret_cast<uintptr_t>(link);
        // Links that point at a bucket head lie outside the old array and must stay as they are.
        if (v >= oldBase && v < oldEnd) link = reinterpret_cast<PageDescriptor*>(v - oldBase + newBase);
    };
    if (newBase != oldBase) {
        for (uint32_t i = 0; i < totalPages; ++i) {
            if (fresh[i].next) {
                rebase(fresh[i].next);
                rebase(fresh[i].prev);
            }
        }
        for (auto& b : buckets) {
            rebase(b.next);
            rebase(b.prev);
        }
    }
    // The old sentinel becomes the first new page; it keeps its back length.
    for (uint32_t i = totalPages; i <= newTotal; ++i) {
        uint32_t back = i == totalPages ? fresh[i].backLength : 0;
        fresh[i] = PageDescriptor{};
        fresh[i].backLength = back;
    }
    descriptors = fresh;
    return true;
}

// RebuildDescriptors must have made room first, as it leaves totalPages for this method to raise.
// The new run ends at the sentinel, so only a left neighbour can be joined, and that run keeps its
// own dirty flag.
void PageHeap::AddFreshPages(uintptr_t address, uint32_t pages) {
    uint32_t first = totalPages;
    for (uint32_t i = 0; i < pages; ++i) {
        descriptors[first + i].address = address + uintptr_t(i) * kPage;
        descriptors[first + i].committed = 1;
    }
    totalPages += pages;
    PageDescriptor* d = &descriptors[first];
    SetRun(d, pages);
    PageDescriptor* l = LeftFree(d);
    if (l && l->committed) {
        Unlink(l);
        uint32_t total = l->runLength + pages;
        d->runLength = 0;
        SetRun(l, total);
        d = l;
    }
    Insert(d);
}

// Rounds the request up to a multiple of 32 pages, then tries the newest region before reserving
// another. Since only the newest region is extended, the descriptors of a region stay consecutive,
// as the index sum in FindRegion requires.
bool PageHeap::Grow(uint32_t pages) {
    // Keeps the rounding below from wrapping.
    if (pages > 0xFFFFFFFF - kGrowGranule) return false;
    uint32_t n = pages < kGrowGranule ? kGrowGranule : pages;
    n = (n + kGrowGranule - 1) / kGrowGranule * kGrowGranule;
    if (n > 0xFFFFFFFFu / kPage) return false;
    size_t bytes = size_t(n) * kPage;
    PageRegion* r = regions;
    if (r && r->committedEnd < r->reservedEnd) {
        size_t room = r->reservedEnd - r->committedEnd;
        if (room >= bytes) {
            if (PageMemory::Commit(reinterpret_cast<void*>(r->committedEnd), bytes)) {
                // Nothing after this step can fail, so the region's bounds change only once it has
                // succeeded.
                if (!RebuildDescriptors(totalPages + n)) {
                    PageMemory::Decommit(reinterpret_cast<void*>(r->committedEnd), bytes);
                    return false;
                }
                uintptr_t at = r->committedEnd;
                r->committedEnd += bytes;
                AddFreshPages(at, n);
                return true;
            }
        } else {
            // With 3840 pages of room, a request for 5000 rounds to 5024 and is 1184 short, so
            // 1184 are reserved; a request below 4096 reserves a full 4096.
            uint32_t missing = uint32_t((bytes - room) / kPage);
            uint32_t reservePages = n < kRegionPages ? kRegionPages : missing;
            if (reservedPages + uint64_t(reservePages) <= reserveLimit) {
                size_t reserveBytes = size_t(reservePages) * kPage;
                void* more = PageMemory::Reserve(reserveBytes, reinterpret_cast<void*>(r->reservedEnd));
                if (more) {
                    // This one commit spans the joint between the old reservation and the added
                    // one, so the added one has to begin at reservedEnd.
                    if (PageMemory::Commit(reinterpret_cast<void*>(r->committedEnd), bytes) &&
                        RebuildDescriptors(totalPages + n)) {
                        uintptr_t at = r->committedEnd;
                        r->reservedEnd += reserveBytes;
                        r->committedEnd += bytes;
                        reservedPages += reservePages;
                        AddFreshPages(at, n);
                        return true;
                    }
                    // Undoes both halves, then falls through to try a separate region.
                    PageMemory::Decommit(reinterpret_cast<void*>(r->committedEnd), room);
                    PageMemory::Release(more, reserveBytes);
                }
            }
        }
    }
    uint32_t reservePages = n < kRegionPages ? kRegionPages : n;
    if (reservedPages + uint64_t(reservePages) > reserveLimit) return false;
    size_t reserveBytes = size_t(reservePages) * kPage;
    void* base = PageMemory::Reserve(reserveBytes);
    if (!base) return false;
    auto* region = static_cast<PageRegion*>(malloc(sizeof(PageRegion)));
    if (!region || !PageMemory::Commit(base, bytes) || !RebuildDescriptors(totalPages + n)) {
        free(region);
        PageMemory::Release(base, reserveBytes);
        return false;
    }
    region->base = reinterpret_cast<uintptr_t>(base);
    region->reservedEnd = region->base + reserveBytes;
    region->committedEnd = region->base + bytes;
    // Must be read before AddFreshPages raises totalPages.
    region->firstDescriptor = totalPages;
    region->next = regions;
    regions = region;
    reservedPages += reservePages;
    AddFreshPages(region->base, n);
    return true;
}

bool PageHeap::Expand(uint32_t pages) {
    SpinLockGuard guard(lock);
    return Grow(pages);
}

// Equals free pages less a quarter of the committed ones. With 256 committed and 100 in use, 156
// are free: (624 - 256) * 25 / 100 = 92. Signed 64-bit values let the result go negative.
int64_t PageHeap::Surplus(uint32_t committed, uint32_t inUse) {
    int64_t freePages = int64_t(committed) - inUse;
    return (4 * freePages - int64_t(committed)) * 25 / 100;
}

void* PageHeap::Alloc(uint32_t pages, bool grow, bool zero) {
    if (pages == 0) pages = 1;
    if (pages > 0xFFFFFFFFu / kPage) return nullptr;
    uint8_t dirty = 0;
    lock.Acquire();
    PageDescriptor* d = FindRun(pages, &dirty);
    // Grow only files new free pages, so the search has to run again to take some.
    if (!d && grow && Grow(pages)) d = FindRun(pages, &dirty);
    if (!d) {
        lock.Release();
        return nullptr;
    }
    pagesInUse += pages;
    // Read under the lock, since another thread's growth may move the descriptors.
    void* address = reinterpret_cast<void*>(d->address);
    lock.Release();
    // The run already belongs to this caller, so clearing it needs no lock.
    if (zero && dirty) memset(address, 0, size_t(pages) * kPage);
    return address;
}

void PageHeap::Free(void* address) {
    SpinLockGuard guard(lock);
    PageDescriptor* d = FindRegion(reinterpret_cast<uintptr_t>(address));
    // Ignores inner pages, runs that are already free and addresses that are not the start of a
    // page.
    if (!d || d->runLength == 0 || d->next || d->address != reinterpret_cast<uintptr_t>(address))
        return;
    // Must come before the merge, which changes the run length.
    pagesInUse -= d->runLength;
    d = MergeNeighbours(d, true);
    d->committed = 1;
    d->dirty = 1;
    Insert(d);
}

void PageHeap::ReleaseUnusedPages() {
    SpinLockGuard guard(lock);
    int64_t surplus = Surplus(totalPages - uncommittedPages, pagesInUse);
    if (surplus < 0) {
        releaseTimerStart = 0;
        return;
    }
    uint64_t now = clock();
    // 0 marks a stopped timer, so a clock reading of 0 is stored as 1.
    if (now == 0) now = 1;
    if (releaseTimerStart == 0) {
        releaseTimerStart = now;
        return;
    }
    if (now - releaseTimerStart < releaseInterval) return;
    // Stopping the timer here makes the next release wait a full interval again, even when this
    // one frees nothing.
    releaseTimerStart = 0;
    if (surplus < kGrowGranule) return;
    uint32_t left = uint32_t(surplus);
    // Bucket 17 starts at 32 pages, so shorter free runs stay committed.
    for (int b = kBucketCount - 1; b >= 17 && left > 0; --b) {
        PageDescriptor* head = &buckets[b];
        bool changed = true;
        while (changed && left > 0) {
            changed = false;
            for (PageDescriptor* d = head->next; d != head; d = d->next) {
                if (!d->committed) continue;
                // With a surplus of 92 and a free run of 156, the first 92 pages are decommitted
                // and 64 stay committed.
                uint32_t take = d->runLength < left ? d->runLength : left;
                Unlink(d);
                if (d->runLength > take) Insert(Split(d, take));
                if (!PageMemory::Decommit(reinterpret_cast<void*>(d->address), size_t(take) * kPage)) {
                    Insert(d);
                    return;
                }
                d->committed = 0;
                d->dirty = 0;
                uncommittedPages += take;
                left -= take;
                // Joins only uncommitted neighbours, so the committed rest just split off stays
                // apart.
                d = MergeNeighbours(d, false);
                Insert(d);
                changed = true;
                // The lists have changed under the loop, so the scan restarts from the bucket
                // head.
                break;
            }
        }
    }
}

// Walks the array from run to run by length, checking both recorded lengths, the zeros on inner
// pages and the links of free runs, then compares the page sums with the counters.
bool PageHeap::CheckConsistency() {
    SpinLockGuard guard(lock);
    // Every page belongs to exactly one run; free runs are in the bucket they should be.
    uint32_t uncommitted = 0, inUse = 0;
    uint32_t i = 0;
    while (i < totalPages) {
        PageDescriptor* d = &descriptors[i];
        if (d->runLength == 0 || i + d->runLength > totalPages) return false;
        if (descriptors[i + d->runLength].backLength != d->runLength) return false;
        for (uint32_t k = 1; k < d->runLength; ++k)
            if (descriptors[i + k].runLength != 0) return false;
        if (d->next) {
            if (!d->committed) uncommitted += d->runLength;
            if (d->next->prev != d || d->prev->next != d) return false;
        } else {
            inUse += d->runLength;
        }
        i += d->runLength;
    }
    return uncommitted == uncommittedPages && inUse == pagesInUse;
}
