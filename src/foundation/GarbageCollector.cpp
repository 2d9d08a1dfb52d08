/*
 * Implements a mark-and-sweep collector that reads memory conservatively: an aligned word that,
 * without its tag bits, equals an object's start address counts as a reference. Allocate takes
 * items from the available pages of a size class, or a run of pages for larger objects, and both
 * get pages through RequestPages, which is also where collections start and incremental steps run.
 * Collect marks in one go, while StartIncrementalMarking, IncrementalStep and
 * FinishIncrementalMarking spread the work; both ways end in Finish. The flags `marking` and
 * `collecting` steer the rest: the first turns the store barrier on, the second stops nested
 * collections, keeps new objects alive and makes FreeObject leave memory to the sweep.
 */
#include "foundation/GarbageCollector.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <pthread.h>

#include "foundation/Assert.h"
#include "foundation/CountedObject.h"
#include "foundation/StackScanning.h"

// Page layout. Every page the collector holds is entered in the process-wide owner
// table with its kind. A small page holds objects of one size class: a 48-byte header
// (SmallPage), then the four-bit-per-object bitmap when it fits, then the objects, packed
// against the page's end. Items below `bump` were handed out once; freed ones are on
// the page's free list. A large object takes a run of pages: a 16-byte header
// (LargeHeader, which keeps the object's bits in its flags) on the first, continuation
// pages after it.
//
// Phases. Marking starts from cleared mark bits (ClearAllMarks, which first sweeps pages
// still waiting for it), scans the root ranges, then the stack, and drains the mark
// stack: an object is queued (on the stack, or found again by RescanQueued when the
// stack could not grow) before it is scanned and marked. Incremental marking drains in
// steps between page requests, while the write barrier queues whatever is stored into
// an object already marked; its last step scans the roots and the stack again. Finish
// then runs the destructors and clears the weak cells of the unmarked, drains what the
// destructors stored, drops the weak entries whose cell died and sweeps: full pages at
// once, the others when allocation next reaches them. What it keeps true: no object
// that a root, the stack or a marked object names is freed, and a dead object's
// destructor runs once, before its memory is reused.

namespace {

constexpr uint32_t kPage = GarbageCollector::kPageSize;
constexpr uint32_t kObjectBytes = kPage - GarbageCollector::kSmallHeaderSize;  // 4048
// A small object's four bits, one nibble of its page's bitmap (a large object keeps the
// same bits in its header's flags).
constexpr uint32_t kMarked = 1, kQueued = 2, kFinalizeBit = 4, kWeakBit = 8;
constexpr uint32_t kAllObjectBits = kMarked | kQueued | kFinalizeBit | kWeakBit;
constexpr uint32_t kNibbleWidth = 4;
constexpr uint32_t kNibblesPerWord = 32 / kNibbleWidth;
// The bits in every nibble of a bitmap word.
constexpr uint32_t InEveryNibble(uint32_t bits) { return bits * 0x11111111u; }
// What a new marking keeps of each object: whether it is finalized and has a weak cell.
constexpr uint32_t kKeptBetweenMarkings = InEveryNibble(kFinalizeBit | kWeakBit);
static_assert(kKeptBetweenMarkings == 0xCCCCCCCCu, "mark and queued bits cleared in every nibble");
// Flags for large objects only, placed above the four shared bits so that both fit in the header's
// one flags word. A large object without kLargePointers is marked without being scanned.
constexpr uint32_t kLargePointers = 16, kLargeCounted = 32;
constexpr uint32_t kMapSpan = 16384;     // the page span's bounds are multiples of 16 KB
constexpr uint32_t kBatch = 32;          // mark-stack entries between clock reads
constexpr uintptr_t kTombstone = 1;      // removed weak-table key
// Bounds the recursion of ScanRange within one page, and so its use of the native stack; deeper
// objects go to the mark stack.
constexpr int kMaxInlineDepth = 16;
constexpr uint32_t kInitialWeakWords = 32;  // key and cell words, a power of two

// Classes 0-15: 8..128 bytes; 16-39 from 136 to 1968, one per items-per-page count
// where counts are close.
constexpr uint16_t kClassSizes[GarbageCollector::kSizeClassCount] = {
    8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,  104,  112,  120,  128, 136, 144, 160, 168,
    176, 192, 208, 224, 248, 264, 288, 304, 336, 368, 400, 448, 504, 576, 672, 808, 1008, 1344, 1600, 1968};

}  // namespace

// Gives the end of the calling thread's stack, which grows downwards, and caches it per thread. If
// the attributes can't be read the result is 0, the next call tries again, and ScanStackFrom scans
// nothing.
uintptr_t GarbageCollector::ThreadStackTop() {
    static thread_local uintptr_t top = 0;
    if (!top) {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* base = nullptr;
            size_t size = 0;
            pthread_attr_getstack(&attr, &base, &size);
            // The base is the lowest address of the stack, so adding the size gives the address
            // just past its highest byte.
            top = reinterpret_cast<uintptr_t>(base) + size;
            pthread_attr_destroy(&attr);
        }
    }
    return top;
}

// RequestPages starts no collection because of growth while the heap is at or below this size; 512
// pages of 4 KB are 2 MB.
uint32_t GarbageCollector::minimumHeapPages = 512;
bool GarbageCollector::incrementalByDefault = true;
// How many collectors in the process are marking now. SetMarking changes it atomically, as
// collectors on several threads may start and stop at once.
uint32_t GarbageCollector::markingCollectors = 0;
// One word for each 4 KB page of a 32-bit address space, about a million entries. The address
// 0x12345678 uses entry 0x12345. A word is the owning collector's address with the page kind in
// its two low bits, or 0 for a page no collector holds.
uintptr_t GarbageCollector::pageOwners[1u << (32 - kPageShift)] = {};
static_assert(alignof(GarbageCollector) >= 4, "two low bits of a collector's address for the page kind");
static_assert((1u << GarbageCollector::kPageShift) == GarbageCollector::kPageSize, "one owner entry per page");

// Sits at the start of its page, so clearing the low 12 bits of an object's address finds it. The
// constructor asserts its 48 bytes on 32-bit targets; a new field would shrink the room for
// objects and needs kSmallHeaderSize changed with it.
struct GarbageCollector::SmallPage {
    GarbageCollector* collector;
    uint32_t itemSize;
    SizeClassAllocator* allocator;
    // The next item never handed out, or 0 once there is none. Code that needs the end of the used
    // items must then compute it from the item count.
    uintptr_t bump;
    // Free items are linked through their own first word. A page with neither a free item nor a
    // bump address is full.
    void* freeHead;
    // Links all pages of the allocator, while availPrev and availNext link just those with room.
    SmallPage* next;
    SmallPage* prev;
    SmallPage* availPrev;
    SmallPage* availNext;
    // Points behind this header or to a block in a separate bitmap page, depending on the
    // allocator's bitmapInPage.
    uint32_t* bitmap;
    // Items handed out and not yet freed. On a page that still waits for its sweep this includes
    // the dead.
    uint16_t liveCount;
    // Set by Finish on pages with room left. Until SweepPage has run, the mark bits are the only
    // record of which items are dead, so they must not be cleared before.
    uint8_t needsSweep;
    uint8_t onAvailable;
    uintptr_t firstObject;
};

struct GarbageCollector::LargeHeader {
    GarbageCollector* collector;
    // Usable bytes after the header. It fills the run, so adding the header size and dividing by
    // the page size gives the exact page count back.
    uint32_t size;
    uint32_t flags;
    LargeHeader* next;
};

// Holds the pages of one size class for one kind of object, with the numbers worked out once for
// that item size. The three kinds have separate pages, so whether items are scanned or counted is
// known per page and needs no bit per object.
class SizeClassAllocator {
public:
    SizeClassAllocator(GarbageCollector* gc, uint32_t index, uint32_t size, bool pointers, bool isCounted)
        : collector(gc), itemsPerPage(kObjectBytes / size), itemSize(size), classIndex(index),
          holdsPointers(pointers), counted(isCounted) {
        // Half a byte for each item, rounded up to whole words. For 8-byte items: 4048 / 8 = 506
        // items, 253 bytes, rounded to 256.
        bitmapBytes = (itemsPerPage / 2 + itemsPerPage % 2 + 3) & ~3u;
        // The bitmap stays in the page only if the space left over by the items can hold it. Four
        // items of 1008 bytes leave 16 bytes and need 4, so it fits; 506 items of 8 bytes leave
        // none.
        bitmapInPage = bitmapBytes <= kObjectBytes - itemsPerPage * itemSize;
        // index = (offset x m) >> s, exact for every offset inside the page.
        for (uint32_t s = 1; s < 32; ++s) {
            uint32_t m = uint32_t((uint64_t(1) << s) / itemSize + 1);
            if (m >= 8192) break;
            multiplier = m;
            shift = s;
        }
    }
    virtual ~SizeClassAllocator() = default;

    GarbageCollector* collector;
    GarbageCollector::SmallPage* first = nullptr;
    GarbageCollector::SmallPage* last = nullptr;
    // Head of the list Allocate takes from. Full pages are not on it.
    GarbageCollector::SmallPage* available = nullptr;
    uint32_t itemsPerPage;
    uint32_t itemSize;
    uint32_t bitmapBytes;
    uint32_t classIndex;
    bool bitmapInPage;
    // Items on all pages of this allocator, free ones included.
    uint32_t capacity = 0;
    uint32_t pageCount = 0;
    uint32_t multiplier = 1;
    uint32_t shift = 0;
    bool holdsPointers;
    // Counted items keep their contents when freed and are zeroed on their next allocation; the
    // other kinds are zeroed when freed.
    bool counted;
};

// ---- construction ----

GarbageCollector::GarbageCollector(PageHeap* heap)
    : pageHeap(heap), unreferenced(this), incremental(incrementalByDefault) {
    static_assert(sizeof(void*) != 4 || sizeof(SmallPage) == kSmallHeaderSize, "small page header");
    static_assert(sizeof(void*) != 4 || sizeof(LargeHeader) == kLargeHeaderSize, "large header");
    creationTime = Now();
    ownerThread = static_cast<unsigned long>(pthread_self());
    // The step budget in clock ticks. RequestPages also uses it as the least time between two
    // steps, so the program gets to run in between.
    stepTicks = PerformanceFrequency() * kStepBudgetMs / 1000;
    markingCheckPrints = getenv("QVX_CHECK_MARKING") != nullptr;
    markingCheck = markingCheckPrints;
    // Without a weak table the collector works and hands out no weak cells.
    weakTable = new (std::nothrow) uintptr_t[kInitialWeakWords]();
    weakCapacity = weakTable ? kInitialWeakWords : 0;
    markCapacity = 512;
    markStack = new (std::nothrow) MarkEntry[markCapacity];
    // With a capacity of 0 PushMarkGrowing tries again for 512 entries when something is pushed.
    if (!markStack) markCapacity = 0;
    for (uint32_t kind = 0; kind < kAllocatorKinds; ++kind) {
        for (uint32_t i = 0; i < kSizeClassCount; ++i) {
            allocators[kind][i] =
                new SizeClassAllocator(this, i, kClassSizes[i], kind != kPlainKind, kind == kCountedKind);
        }
    }
    // Entry i serves sizes up to (i + 1) * 8. The class sizes ascend, so c only moves forward. A
    // size of 152 has i = 18 and gets class 18, whose items are 160 bytes.
    for (uint32_t i = 0, c = 0; i < kLargestSmall / 8; ++i) {
        while (kClassSizes[c] < (i + 1) * 8) ++c;
        classOfSize[i] = uint8_t(c);
    }
}

// With no object marked, Finish treats all of them as dead: it runs the destructors still due and
// sweeps each page at once. `destroying` is set first so that the sweeps also release the last
// empty page of a class, which is normally kept.
GarbageCollector::~GarbageCollector() {
    destroying = true;
    AbandonMarking();
    // Set by hand because Finish is called without Collect. It keeps destructors that allocate or
    // free from starting a collection or unlinking the pages being walked.
    collecting = true;
    ClearAllMarks();
    Finish(true);
    collecting = false;
    // Pages first: releasing one clears its bitmap block, which lives in a bitmap page.
    for (auto& kind : allocators) {
        for (SizeClassAllocator*& a : kind) {
            while (a->first) ReleaseSmallPage(a->first);
            delete a;
            a = nullptr;
        }
    }
    while (bitmapPages) {
        uintptr_t page = bitmapPages;
        // The link is in the page itself, so it has to be read before the page is given back.
        bitmapPages = *reinterpret_cast<uintptr_t*>(page);
        pageHeap->Free(reinterpret_cast<void*>(page));
    }
    while (largeObjects) FreeLarge(largeObjects);
    delete[] markStack;
    delete[] weakTable;
}

// Enters a run of pages under one collector, or removes it when the entry is 0. The atomic stores
// let other threads look up their own pages in the shared table without reading a half-written
// word.
void GarbageCollector::RecordPageOwner(uintptr_t address, uint32_t count, uintptr_t entry) {
    uintptr_t* at = &pageOwners[address >> kPageShift];
    __atomic_store_n(at, entry, __ATOMIC_RELAXED);
    // The other pages of a run are continuation pages of a large object.
    if (entry) entry = (entry & ~kPageKindBits) | kContinuationPage;
    for (uint32_t i = 1; i < count; ++i) __atomic_store_n(at + i, entry, __ATOMIC_RELAXED);
}

// ---- page kinds ----

GarbageCollector::PageKind GarbageCollector::KindOf(uintptr_t address) const {
    // The process-wide owner table names each page's collector and kind in one word.
    uintptr_t entry = __atomic_load_n(&pageOwners[address >> kPageShift], __ATOMIC_RELAXED);
    // An empty entry and one of another collector both differ from this address, so both give
    // kNoPage.
    return (entry & ~kPageKindBits) == reinterpret_cast<uintptr_t>(this) ? PageKind(entry & kPageKindBits) : kNoPage;
}

// Widens the address span [lowest, highest) to cover the new pages, then records them. The span is
// not narrowed when pages go back, so it is a quick first filter and KindOf has to decide.
bool GarbageCollector::EnterPages(uintptr_t address, uint32_t count, PageKind kind) {
    // The span of the collector's pages, for the quick range tests of scans.
    uintptr_t end = address + uintptr_t(count) * kPage;
    if (address < lowest || end > highest) {
        uintptr_t newLow = address & ~uintptr_t(kMapSpan - 1);
        // Computed in 64 bits because rounding up can pass 4 GB: an end of 0xFFFFE000 becomes
        // 0x100000000, which would be 0 in 32 bits. The bound is then capped at 0xFFFFF000.
        uint64_t newHigh64 = (uint64_t(end) + kMapSpan - 1) & ~uint64_t(kMapSpan - 1);
        // Before the first page the span is empty, and its old bounds must not be merged in.
        if (lowest < highest) {
            if (lowest < newLow) newLow = lowest;
            if (highest > newHigh64) newHigh64 = highest;
        }
        lowest = newLow;
        highest = newHigh64 > 0xFFFFF000u ? 0xFFFFF000u : uintptr_t(newHigh64);
    }
    RecordPageOwner(address, count, reinterpret_cast<uintptr_t>(this) | kind);
    return true;
}

// Gets pages from the heap and decides on the way whether to collect. A call may run a marking
// step or a whole collection, destructors included, so a caller must read page lists after it, and
// an object in use must be reachable from a root, the stack or a marked object. Returns null when
// the heap can't grow.
void* GarbageCollector::RequestPages(uint32_t pages, PageKind kind) {
    uint64_t now = Now();
    uint32_t committed = pageHeap->CommittedPages();
    // The heap grew since the last request, is past its minimum size, and the last collection is
    // long enough ago.
    if (!marking && !collecting && committedAtLastRequest > minimumHeapPages &&
        now - lastCollectionEnd > kCollectionGapTicks && committed > committedAtLastRequest) {
        if (incremental) StartIncrementalMarking();
        else Collect();
    }
    void* p = nullptr;
    if (incremental) {
        if (marking) {
            // Starts a marking once the pages taken since the last collection reach a quarter of
            // those held, for example 250 of 1000. Finish sets pagesTaken back to 0.
            if (now - lastStepEnd > stepTicks) IncrementalStep(kStepBudgetMs);
        } else if (!collecting && pagesHeld > minimumHeapPages && pagesTaken * 4 >= pagesHeld &&
                   now - lastCollectionEnd > kCollectionGapTicks) {
            StartIncrementalMarking();
        }
        p = pageHeap->Alloc(pages, false, true);
        // Ending the marking early may free pages, so the request is tried again before the heap
        // is expanded.
        if (!p && marking && !collecting) {
            FinishIncrementalMarking();
            p = pageHeap->Alloc(pages, false, true);
        }
    } else {
        p = pageHeap->Alloc(pages, false, true);
        if (!p && !collecting && pageHeap->CommittedPages() >= minimumHeapPages && pagesHeld / 4 <= pagesTaken) {
            Collect();
            p = pageHeap->Alloc(pages, false, true);
        }
    }
    if (!p) {
        // Grows by a quarter of the pages held plus the request, but by no more than 4096 pages
        // unless the request itself is larger. With 20000 pages held, a request for one page gives
        // 5001, cut to 4096.
        uint32_t grow = pagesHeld / 4 + pages;
        if (grow > 4096 && pages < 4096) grow = 4096;
        if (grow < pages) grow = pages;
        if (pageHeap->Expand(grow)) p = pageHeap->Alloc(pages, false, true);
        if (!p) return nullptr;
    }
    if (!EnterPages(reinterpret_cast<uintptr_t>(p), pages, kind)) {
        pageHeap->Free(p);
        return nullptr;
    }
    pagesTaken += pages;
    pagesHeld += pages;
    // Read after a possible expansion, so that growth caused by this request doesn't count as
    // growth at the next one.
    committedAtLastRequest = pageHeap->CommittedPages();
    return p;
}

// The owner entries are cleared before the heap gets the pages; otherwise a page could be reused
// while the table still names this collector.
void GarbageCollector::ReturnPages(void* pages, uint32_t count) {
    uintptr_t a = reinterpret_cast<uintptr_t>(pages);
    QVX_ASSERT(KindOf(a) == kSmallPage || KindOf(a) == kLargePage);
    QVX_ASSERT(count == 1 || KindOf(a + kPage) == kContinuationPage);
    RecordPageOwner(a, count, 0);
    pagesHeld -= count;
    // During a collection the counter is left alone, as Finish resets it at the end. Elsewhere it
    // stops at 0 instead of wrapping.
    if (!collecting) pagesTaken = pagesTaken > count ? pagesTaken - count : 0;
    pageHeap->Free(pages);
}

// ---- small pages ----

uint32_t GarbageCollector::IndexOf(SmallPage* page, uintptr_t address) const {
    SizeClassAllocator* a = page->allocator;
    // A multiplication and a shift replace the division by the item size. The address must not be
    // below firstObject, or the difference wraps.
    return uint32_t((uint64_t(address - page->firstObject) * a->multiplier) >> a->shift);
}

uint32_t* GarbageCollector::NibbleWord(SmallPage* page, uint32_t index) const {
    return page->bitmap + index / kNibblesPerWord;
}

uint32_t GarbageCollector::GetNibble(SmallPage* page, uint32_t index) const {
    // Eight nibbles share a word: item 13 is in word 1, nibble 5, so its bits are shifted by 20.
    return (*NibbleWord(page, index) >> (index % kNibblesPerWord * kNibbleWidth)) & kAllObjectBits;
}

void GarbageCollector::SetNibbleBits(SmallPage* page, uint32_t index, uint32_t bits) {
    *NibbleWord(page, index) |= bits << (index % kNibblesPerWord * kNibbleWidth);
}

void GarbageCollector::ClearNibbleBits(SmallPage* page, uint32_t index, uint32_t bits) {
    *NibbleWord(page, index) &= ~(bits << (index % kNibblesPerWord * kNibbleWidth));
}

// Puts the page at the head, so the next allocation of the class uses it. The onAvailable flag
// makes a second call harmless, which would otherwise link the page to itself.
void GarbageCollector::PushAvailable(SmallPage* page) {
    if (page->onAvailable) return;
    SizeClassAllocator* a = page->allocator;
    page->availPrev = nullptr;
    page->availNext = a->available;
    if (a->available) a->available->availPrev = page;
    a->available = page;
    page->onAvailable = 1;
}

void GarbageCollector::RemoveAvailable(SmallPage* page) {
    if (!page->onAvailable) return;
    SizeClassAllocator* a = page->allocator;
    if (page->availPrev) page->availPrev->availNext = page->availNext;
    else a->available = page->availNext;
    if (page->availNext) page->availNext->availPrev = page->availPrev;
    page->availPrev = page->availNext = nullptr;
    page->onAvailable = 0;
}

// Hands out a zeroed bitmap for a page that has no room for its own. Free blocks are shared by the
// three kinds, since a class has the same bitmap size in each.
uint32_t* GarbageCollector::AllocBitmapBlock(SizeClassAllocator* a) {
    uint32_t bytes = a->bitmapBytes;
    if (uint32_t* block = bitmapFree[a->classIndex]) {
        bitmapFree[a->classIndex] = *reinterpret_cast<uint32_t**>(block);
        // FreeBitmapBlock zeroed the block, so only the word that held the link needs clearing.
        block[0] = 0;
        return block;
    }
    if (!bitmapPage || bitmapFill + bytes > kPage) {
        if (bitmapPage && bitmapFill < kPage) {
            // Give the rest of the old page to a class whose bitmaps fit into it.
            uint32_t rest = kPage - bitmapFill;
            // One kind is enough to look through, because the free lists are indexed by class
            // alone.
            for (SizeClassAllocator* other : allocators[kPlainKind]) {
                if (!other->bitmapInPage && other->bitmapBytes <= rest) {
                    auto* block = reinterpret_cast<uint32_t*>(bitmapPage + bitmapFill);
                    *reinterpret_cast<uint32_t**>(block) = bitmapFree[other->classIndex];
                    bitmapFree[other->classIndex] = block;
                    break;
                }
            }
        }
        // Taken straight from the heap and not through RequestPages: no collection can start while
        // a small page is half set up, and the page gets no owner entry, so scans never take it
        // for objects.
        void* fresh = pageHeap->Alloc(1, true, true);
        if (!fresh) return nullptr;
        bitmapPage = reinterpret_cast<uintptr_t>(fresh);
        *reinterpret_cast<uintptr_t*>(bitmapPage) = bitmapPages;
        bitmapPages = bitmapPage;
        // The first word links the page into bitmapPages, which the destructor walks, so blocks
        // begin after it.
        bitmapFill = 8;
    }
    auto* block = reinterpret_cast<uint32_t*>(bitmapPage + bitmapFill);
    bitmapFill += bytes;
    return block;
}

void GarbageCollector::FreeBitmapBlock(SizeClassAllocator* a, uint32_t* block) {
    // The whole block is cleared before the link is written, as AllocBitmapBlock relies on
    // everything but the first word being zero.
    memset(block, 0, a->bitmapBytes);
    *reinterpret_cast<uint32_t**>(block) = bitmapFree[a->classIndex];
    bitmapFree[a->classIndex] = block;
}

GarbageCollector::SmallPage* GarbageCollector::NewSmallPage(SizeClassAllocator* a) {
    auto* page = static_cast<SmallPage*>(RequestPages(1, kSmallPage));
    if (!page) return nullptr;
    uintptr_t base = reinterpret_cast<uintptr_t>(page);
    page->collector = this;
    page->itemSize = a->itemSize;
    page->allocator = a;
    // Packs the items so that the last one ends at the page's end. 168 items of 24 bytes take 4032
    // bytes, so the first is at offset 64. Allocate relies on this when it compares `bump` with
    // the page's end.
    page->firstObject = base + kPage - a->itemsPerPage * a->itemSize;
    page->bump = page->firstObject;
    page->freeHead = nullptr;
    page->liveCount = 0;
    page->needsSweep = 0;
    page->onAvailable = 0;
    if (a->bitmapInPage) {
        // Nothing clears this bitmap here, so the page must arrive zeroed.
        page->bitmap = reinterpret_cast<uint32_t*>(base + kSmallHeaderSize);
    } else {
        page->bitmap = AllocBitmapBlock(a);
        if (!page->bitmap) {
            // The page is on no list yet, so giving it back is all the undoing needed.
            ReturnPages(page, 1);
            return nullptr;
        }
    }
    page->next = nullptr;
    page->prev = a->last;
    if (a->last) a->last->next = page;
    else a->first = page;
    a->last = page;
    a->capacity += a->itemsPerPage;
    ++a->pageCount;
    PushAvailable(page);
    return page;
}

// Takes the page off both of its lists and frees its bitmap block before giving it back, because
// links and bitmap pointer are in the page's own header.
void GarbageCollector::ReleaseSmallPage(SmallPage* page) {
    SizeClassAllocator* a = page->allocator;
    QVX_ASSERT(KindOf(reinterpret_cast<uintptr_t>(page)) == kSmallPage && page->collector == this);
    RemoveAvailable(page);
    if (page->prev) page->prev->next = page->next;
    else a->first = page->next;
    if (page->next) page->next->prev = page->prev;
    else a->last = page->prev;
    a->capacity -= a->itemsPerPage;
    --a->pageCount;
    if (!a->bitmapInPage) FreeBitmapBlock(a, page->bitmap);
    ReturnPages(page, 1);
}

// Moves the unmarked items of a page to its free list. Returns false if the page became empty and
// was released; the caller must then not touch it, so loops read its next link beforehand.
bool GarbageCollector::SweepPage(SmallPage* page) {
    SizeClassAllocator* a = page->allocator;
    QVX_ASSERT(KindOf(reinterpret_cast<uintptr_t>(page)) == kSmallPage && page->collector == this);
    bool wasFull = !page->freeHead && !page->bump;
    // Items already free are marked so that the loop below skips them. Without this they would be
    // linked a second time and counted off liveCount again.
    for (void* item = page->freeHead; item; item = *static_cast<void**>(item))
        SetNibbleBits(page, IndexOf(page, reinterpret_cast<uintptr_t>(item)), kMarked);
    // Items from `bump` on were never handed out and need no sweep. A bump of 0 means all of them
    // were.
    uintptr_t limit = page->bump ? page->bump : page->firstObject + a->itemsPerPage * a->itemSize;
    uint32_t items = uint32_t((limit - page->firstObject) / a->itemSize);
    for (uint32_t k = 0; k < items; ++k) {
        if (GetNibble(page, k) & kMarked) continue;
        // The dead were finalized before the sweep, and none is still waiting to be scanned.
        QVX_ASSERT(GetNibble(page, k) == 0);
        void* item = reinterpret_cast<void*>(page->firstObject + k * a->itemSize);
        ClearNibbleBits(page, k, kAllObjectBits);
        // Zeroing must come before the link is stored in the item's first word, or the free list
        // would be lost.
        if (!a->counted) memset(item, 0, a->itemSize);
        *static_cast<void**>(item) = page->freeHead;
        page->freeHead = item;
        --page->liveCount;
    }
    page->needsSweep = 0;
    if (wasFull && page->freeHead) PushAvailable(page);
    // An empty page stays if it is the only available one of its class, so that a single object
    // allocated and freed in turn doesn't take and return a page each time.
    if (page->liveCount == 0 && (destroying || !(page->onAvailable && a->available == page && !page->availNext))) {
        ReleaseSmallPage(page);
        return false;
    }
    return true;
}

// ---- allocation ----

void* GarbageCollector::Allocate(size_t size, uint32_t flags, uint32_t) {
    // A larger size would wrap when rounded up below.
    if (size > 0xFFFFFFFFu - 7) return nullptr;
    // Rounds up to a multiple of 8, so 13 becomes 16. A size of 0 gets 8 bytes and thus an address
    // of its own.
    uint32_t rounded = (uint32_t(size) + 7) & ~7u;
    if (rounded == 0) rounded = 8;
    if (rounded > kLargestSmall) return AllocateLarge(rounded, flags);
    // Counted wins over the other flags. An object to be finalized is scanned even if kGcPointers
    // is not given.
    AllocatorKind kind = (flags & kGcCounted)                     ? kCountedKind
                         : (flags & (kGcPointers | kGcFinalize)) ? kScannedKind
                                                                 : kPlainKind;
    // Up to 128 bytes the classes are 8 bytes apart, so 40 gives class 4 directly. Above that the
    // table is used.
    uint32_t cls = rounded <= 128 ? rounded / 8 - 1 : classOfSize[rounded / 8 - 1];
    SizeClassAllocator* a = allocators[kind][cls];
    SmallPage* page;
    for (;;) {
        page = a->available;
        if (!page) {
            page = NewSmallPage(a);
            if (!page) return nullptr;
        }
        if (page->needsSweep) {
            // The sweep may have released the page, so the list head has to be read again.
            if (!SweepPage(page)) continue;
            if (!page->freeHead && !page->bump) {
                RemoveAvailable(page);
                continue;
            }
        }
        break;
    }
    void* item;
    if (page->freeHead) {
        item = page->freeHead;
        // For kinds zeroed when freed, the link is the only word that isn't zero, and the next
        // statement clears it.
        page->freeHead = *static_cast<void**>(item);
        *static_cast<void**>(item) = nullptr;
        // Counted items keep old contents when freed; every caller gets zeros.
        if (a->counted) memset(item, 0, a->itemSize);
    } else {
        // Never handed out since the page came zeroed.
        item = reinterpret_cast<void*>(page->bump);
        page->bump += a->itemSize;
        // The items end exactly at the page's end, so reaching it means that none is left unused.
        if (page->bump >= reinterpret_cast<uintptr_t>(page) + kPage) page->bump = 0;
    }
    uint32_t index = IndexOf(page, reinterpret_cast<uintptr_t>(item));
    // A free item can carry a mark from the last sweep. Left in place, it would make the new
    // object look as if it had been scanned.
    ClearNibbleBits(page, index, kAllObjectBits);
    if (flags & kGcFinalize) SetNibbleBits(page, index, kFinalizeBit);
    // An object allocated by a destructor or hook during a collection has not been seen by the
    // marking, so without the mark the sweep would free it. Objects made during incremental
    // marking start unmarked and are found through the barrier, the roots or the stack.
    if (collecting) SetNibbleBits(page, index, kMarked);
    ++page->liveCount;
    if (!page->freeHead && !page->bump) RemoveAvailable(page);
    // Value words keep their tag in the low bits of an object's address.
    QVX_ASSERT((reinterpret_cast<uintptr_t>(item) & kTagMask) == 0);
    return item;
}

void* GarbageCollector::AllocateLarge(uint32_t size, uint32_t flags) {
    // The header counts towards the run: 4080 bytes fit in one page with it, and 4088 need two.
    uint64_t pages64 = (uint64_t(size) + kLargeHeaderSize + kPage - 1) / kPage;
    // Keeps pages * kPage within 32 bits.
    if (pages64 > 0xFFFFFFFFu / kPage) return nullptr;
    uint32_t pages = uint32_t(pages64);
    auto* header = static_cast<LargeHeader*>(RequestPages(pages, kLargePage));
    if (!header) return nullptr;
    header->collector = this;
    header->size = pages * kPage - kLargeHeaderSize;
    header->flags = 0;
    if (flags & kGcFinalize) header->flags |= kFinalizeBit;
    // Finalized and counted objects are scanned as well, as with small ones.
    if (flags & (kGcPointers | kGcFinalize | kGcCounted)) header->flags |= kLargePointers;
    if (flags & kGcCounted) header->flags |= kLargeCounted;
    if (collecting) header->flags |= kMarked;
    header->next = largeObjects;
    largeObjects = header;
    return reinterpret_cast<uint8_t*>(header) + kLargeHeaderSize;
}

// The list is linked one way, so removing an object walks it from the head.
void GarbageCollector::FreeLarge(LargeHeader* header) {
    for (LargeHeader** at = &largeObjects; *at; at = &(*at)->next) {
        if (*at == header) {
            *at = header->next;
            break;
        }
    }
    ReturnPages(header, (header->size + kLargeHeaderSize) / kPage);
}

void* GarbageCollector::AllocArray(size_t count, size_t size, uint32_t flags, uint32_t typeTag) {
    // Multiplied in 64 bits so that a large count can't wrap to a small allocation. The limit is
    // 2^32 - 16.
    uint64_t total = uint64_t(count) * size;
    if (total > 4294967280u) return nullptr;
    return Allocate(size_t(total), flags, typeTag);
}

void* GarbageCollector::AllocWithExtra(size_t size, GarbageCollector* collector, size_t extra) {
    if (!collector || size > 0xFFFFFFFFu - extra) return nullptr;
    return collector->Allocate(size + extra, kGcObject);
}

// ---- objects ----

bool GarbageCollector::OwnsAddress(const void* address) const {
    return KindOf(reinterpret_cast<uintptr_t>(address)) != kNoPage;
}

// Accepts any address inside an object, as needed for a slot. It checks ranges only, so the result
// can also be an item that is free or was never handed out.
void* GarbageCollector::FindObjectStart(const void* address) const {
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    switch (KindOf(a)) {
        case kSmallPage: {
            auto* page = reinterpret_cast<SmallPage*>(a & ~uintptr_t(kPage - 1));
            QVX_ASSERT(page->collector == this);
            // Addresses below the first object are the header, the bitmap or padding.
            if (a < page->firstObject) return nullptr;
            uint32_t k = IndexOf(page, a);
            return reinterpret_cast<void*>(page->firstObject + k * page->itemSize);
        }
        case kLargePage:
            return reinterpret_cast<void*>((a & ~uintptr_t(kPage - 1)) + kLargeHeaderSize);
        case kContinuationPage:
            return ContinuationStart(a);
        default:
            return nullptr;
    }
}

// Out of line, so that the small-object case above needs no frame of its own.
__attribute__((noinline)) void* GarbageCollector::ContinuationStart(uintptr_t address) const {
    // Steps back one page at a time to the run's first page, so the cost grows with the distance
    // from the object's start.
    uintptr_t p = address & ~uintptr_t(kPage - 1);
    while (KindOf(p) == kContinuationPage) p -= kPage;
    return KindOf(p) == kLargePage ? reinterpret_cast<void*>(p + kLargeHeaderSize) : nullptr;
}

// Inline everywhere: its callers run once per object and keep its results in registers.
__attribute__((always_inline)) inline bool GarbageCollector::LocateObject(uintptr_t a, SmallPage** page, uint32_t* index,
                                                                         LargeHeader** large) const {
    // Succeeds only for the exact start of an item or large object; an address inside one, or at
    // or past `bump`, fails. A free item still passes. For a large object `index` isn't written,
    // so callers test `large` first.
    PageKind kind = KindOf(a);
    if (kind == kSmallPage) {
        auto* p = reinterpret_cast<SmallPage*>(a & ~uintptr_t(kPage - 1));
        if (a < p->firstObject || (p->bump && a >= p->bump)) return false;
        uint32_t k = IndexOf(p, a);
        if (p->firstObject + k * p->itemSize != a) return false;
        *page = p;
        *index = k;
        *large = nullptr;
        return true;
    }
    if (kind == kLargePage && (a & (kPage - 1)) == kLargeHeaderSize) {
        *page = nullptr;
        *large = reinterpret_cast<LargeHeader*>(a - kLargeHeaderSize);
        return true;
    }
    return false;
}

void GarbageCollector::ChangeObjectBits(uintptr_t object, uint32_t set, uint32_t clear) {
    SmallPage* page = nullptr;
    uint32_t index = 0;
    LargeHeader* large = nullptr;
    if (!LocateObject(object, &page, &index, &large)) return;
    if (large) {
        large->flags = (large->flags | set) & ~clear;
    } else {
        SetNibbleBits(page, index, set);
        ClearNibbleBits(page, index, clear);
    }
}

bool GarbageCollector::IsMarked(const void* object) const {
    SmallPage* page = nullptr;
    uint32_t index = 0;
    LargeHeader* large = nullptr;
    if (!LocateObject(reinterpret_cast<uintptr_t>(object), &page, &index, &large)) return false;
    return large ? (large->flags & kMarked) != 0 : (GetNibble(page, index) & kMarked) != 0;
}

// False for an address that is no object as well, so this is not the opposite of IsMarked, which
// also returns false there.
bool GarbageCollector::IsUnmarkedObject(const void* object) const {
    SmallPage* page = nullptr;
    uint32_t index = 0;
    LargeHeader* large = nullptr;
    if (!LocateObject(reinterpret_cast<uintptr_t>(object), &page, &index, &large)) return false;
    uint32_t bits = large ? large->flags : GetNibble(page, index);
    return (bits & (kMarked | kQueued)) == 0;
}

bool GarbageCollector::IsCountedObjectStart(uintptr_t a) const {
    SmallPage* page = nullptr;
    uint32_t index = 0;
    LargeHeader* large = nullptr;
    if (!LocateObject(a, &page, &index, &large)) return false;
    return large ? (large->flags & kLargeCounted) != 0 : page->allocator->counted;
}

void GarbageCollector::QueueForMarking(const void*, const void* object) {
    SmallPage* page = nullptr;
    uint32_t index = 0;
    LargeHeader* large = nullptr;
    uintptr_t a = reinterpret_cast<uintptr_t>(object);
    if (!LocateObject(a, &page, &index, &large)) return;
    if (large) {
        // An object already marked or queued is left alone, which is what ends the marking of
        // cycles. One without pointers is marked at once, as it has nothing to scan.
        if (large->flags & (kMarked | kQueued)) return;
        if (!(large->flags & kLargePointers)) {
            large->flags |= kMarked;
            return;
        }
        large->flags |= kQueued;
        PushMark(a, large->size);
        return;
    }
    if (GetNibble(page, index) & (kMarked | kQueued)) return;
    if (!page->allocator->holdsPointers) {
        SetNibbleBits(page, index, kMarked);
        return;
    }
    // The bit is set before the push. If the mark stack can't grow, it is all that is left for
    // RescanQueued to find the object by.
    SetNibbleBits(page, index, kQueued);
    PushMark(a, page->itemSize);
}

// Frees at once where possible and does not run the destructor. Null and addresses that are no
// object of this collector are ignored.
void GarbageCollector::FreeObject(void* object) {
    if (!object) return;
    SmallPage* page = nullptr;
    uint32_t index = 0;
    LargeHeader* large = nullptr;
    uintptr_t a = reinterpret_cast<uintptr_t>(object);
    if (!LocateObject(a, &page, &index, &large)) return;
    uint32_t bits = large ? large->flags : GetNibble(page, index);
    // A queued object may have an entry on the mark stack with its address and size, and a running
    // collection is walking the pages, so the memory can't be reused yet.
    if (collecting || (marking && (bits & kQueued))) {
        // The sweep frees it; its destructor must not run.
        if (bits & kWeakBit) ClearWeakCellOf(object);
        if (large) large->flags &= ~kFinalizeBit;
        else ClearNibbleBits(page, index, kFinalizeBit);
        return;
    }
    // The cell must lose its object before the memory goes to someone else, or it would name the
    // new object.
    if (bits & kWeakBit) ClearWeakCellOf(object);
    if (large) {
        FreeLarge(large);
        return;
    }
    SizeClassAllocator* alloc = page->allocator;
    bool wasFull = !page->freeHead && !page->bump;
    ClearNibbleBits(page, index, kAllObjectBits);
    if (!alloc->counted) memset(object, 0, alloc->itemSize);
    *static_cast<void**>(object) = page->freeHead;
    page->freeHead = object;
    --page->liveCount;
    if (wasFull) PushAvailable(page);
    // A page still waiting for its sweep is left to SweepPage. As there, the only available page
    // of a class is kept.
    if (page->liveCount == 0 && !page->needsSweep && !(alloc->available == page && !page->availNext))
        ReleaseSmallPage(page);
}

// Needs no collector from the caller, since the address alone leads to its owner.
void GarbageCollector::FreeCollected(void* object) {
    if (GarbageCollector* gc = FromAddress(object)) gc->FreeObject(object);
}

// Adds up liveCount, so the dead on pages not yet swept are included.
uint32_t GarbageCollector::LiveSmallObjects() const {
    uint32_t live = 0;
    for (auto& kind : allocators)
        for (SizeClassAllocator* a : kind)
            for (SmallPage* p = a->first; p; p = p->next) live += p->liveCount;
    return live;
}

uint32_t GarbageCollector::LargeObjectCount() const {
    uint32_t n = 0;
    for (LargeHeader* h = largeObjects; h; h = h->next) ++n;
    return n;
}

// ---- barriers ----

// The one barrier: while marking runs, a pointer stored into an object that marking
// has already reached is queued, or the sweep would free what it names. The container
// is the object's start, or (kFindStart) any address inside it.
template <bool kFindStart>
inline void GarbageCollector::QueueIfStoredIntoMarked(const void* container, uintptr_t value) {
    uintptr_t v = value & ~kTagMask;
    if (!v || !marking) return;
    void* start = kFindStart ? FindObjectStart(container) : const_cast<void*>(container);
    // A container not yet marked needs nothing, because its own scan will read the new value
    // later.
    if (start && IsMarked(start) && IsUnmarkedObject(reinterpret_cast<void*>(v)))
        QueueForMarking(start, reinterpret_cast<void*>(v));
}

void GarbageCollector::StoreWithBarrier(void* slot, const void* value) {
    QueueIfStoredIntoMarked<true>(slot, reinterpret_cast<uintptr_t>(value));
    *static_cast<const void**>(slot) = value;
}

// The container must be the object's start, as no search is made for it here. The tag bits are
// removed before the counts are changed.
void GarbageCollector::StoreCountedWithBarrier(void* container, void* slot, const void* value) {
    QueueIfStoredIntoMarked<false>(container, reinterpret_cast<uintptr_t>(value));
    uintptr_t v = reinterpret_cast<uintptr_t>(value) & ~kTagMask;
    uintptr_t old = *static_cast<uintptr_t*>(slot) & ~kTagMask;
    *static_cast<const void**>(slot) = value;
    // The new reference is added before the old one is dropped. If both are the same object, its
    // count then can't reach 0 in between.
    if (v) CountedObject::AddReference(reinterpret_cast<CountedObject*>(v));
    if (old) CountedObject::DropReference(reinterpret_cast<CountedObject*>(old));
}

void GarbageCollector::ValueStoreBarrier(const void* container, uintptr_t value) {
    QueueIfStoredIntoMarked<true>(container, value);
}

// ---- marking ----

void GarbageCollector::PushMarkGrowing(uintptr_t address, uint32_t size) {
    QVX_ASSERT(markCount <= markCapacity && markCapacity <= markStackLimit);
    if (markCount == markCapacity) {
        // Doubles from 512 entries up to markStackLimit. Past the limit, or without memory, the
        // entry is dropped and markOverflow is set.
        uint32_t grown = markCapacity ? markCapacity * 2 : 512;
        auto* fresh = grown <= markStackLimit ? new (std::nothrow) MarkEntry[grown] : nullptr;
        if (!fresh) {
            // The object keeps its queued bit; RescanQueued finds it.
            markOverflow = true;
            return;
        }
        if (markCount) memcpy(fresh, markStack, sizeof(MarkEntry) * markCount);
        delete[] markStack;
        markStack = fresh;
        markCapacity = grown;
    }
    markStack[markCount++] = MarkEntry{address, size};
}

// Reads each aligned word of a range and marks or queues the objects named. The range can be a
// root, a stack or an object; an object is marked and taken out of the queue before its words are
// read, so one that refers to itself is not scanned again.
QVX_NO_ASAN void GarbageCollector::ScanRange(uintptr_t start, size_t size, int depth) {
    bytesScanned += size;
    ++rangesScanned;
    // Remembers the page of a small object being scanned, so that neighbours on it can be scanned
    // at once. It stays 0 for roots, stacks and large objects.
    uintptr_t selfPage = 0;
    {
        SmallPage* page = nullptr;
        uint32_t index = 0;
        LargeHeader* large = nullptr;
        if (LocateObject(start, &page, &index, &large)) {
            if (large) large->flags = (large->flags | kMarked) & ~kQueued;
            else {
                SetNibbleBits(page, index, kMarked);
                ClearNibbleBits(page, index, kQueued);
                selfPage = reinterpret_cast<uintptr_t>(page);
            }
        }
    }
    // The start is rounded up and the end down to whole words, so 0x1001 begins at 0x1004. An end
    // that wraps past the address space is cut to its top.
    uintptr_t first = (start + 3) & ~uintptr_t(3);
    uintptr_t end = start + size;
    if (end < start) end = UINTPTR_MAX;
    end &= ~uintptr_t(3);
    for (uintptr_t p = first; p < end; p += 4) {
        uintptr_t v = *reinterpret_cast<const volatile uintptr_t*>(p) & ~kTagMask;
        // Most words are no pointers, and this rejects them without a table lookup.
        if (v < lowest || v >= highest) continue;
        PageKind kind = KindOf(v);
        if (kind == kSmallPage) {
            auto* page = reinterpret_cast<SmallPage*>(v & ~uintptr_t(kPage - 1));
            if (v < page->firstObject || (page->bump && v >= page->bump)) continue;
            uint32_t k = IndexOf(page, v);
            // Only an object's start keeps it alive. A pointer into its middle is passed over.
            if (page->firstObject + k * page->itemSize != v) continue;
            if (GetNibble(page, k) & (kMarked | kQueued)) continue;
            if (!page->allocator->holdsPointers) {
                SetNibbleBits(page, k, kMarked);
            } else if (reinterpret_cast<uintptr_t>(page) == selfPage && depth < kMaxInlineDepth) {
                ScanRange(v, page->itemSize, depth + 1);
            } else {
                SetNibbleBits(page, k, kQueued);
                PushMark(v, page->itemSize);
            }
        } else if (kind == kLargePage) {
            if ((v & (kPage - 1)) != kLargeHeaderSize) continue;
            auto* large = reinterpret_cast<LargeHeader*>(v - kLargeHeaderSize);
            if (large->flags & (kMarked | kQueued)) continue;
            if (!(large->flags & kLargePointers)) {
                large->flags |= kMarked;
            } else {
                large->flags |= kQueued;
                PushMark(v, large->size);
            }
        }
    }
}

// Walks every page that can hold queued objects and scans those not yet marked, so it is costly
// and runs only after an overflow. Plain objects are left out as they are never queued.
void GarbageCollector::RescanQueued() {
    // After a mark stack that could not grow: find the queued objects it dropped.
    markOverflow = false;
    for (AllocatorKind kind : {kScannedKind, kCountedKind}) {
        for (SizeClassAllocator* a : allocators[kind]) {
            for (SmallPage* page = a->first; page; page = page->next) {
                for (uint32_t k = 0; k < a->itemsPerPage; ++k) {
                    if ((GetNibble(page, k) & (kMarked | kQueued)) == kQueued)
                        ScanRange(page->firstObject + k * a->itemSize, a->itemSize);
                }
            }
        }
    }
    for (LargeHeader* h = largeObjects; h; h = h->next) {
        if ((h->flags & (kMarked | kQueued)) == kQueued)
            ScanRange(reinterpret_cast<uintptr_t>(h) + kLargeHeaderSize, h->size);
    }
}

// Runs until the mark stack is empty and no entry was dropped. A rescan can fill the stack or
// overflow again, hence the outer loop; it ends because each object scanned is marked.
void GarbageCollector::Drain() {
    for (;;) {
        QVX_ASSERT(markCount <= markCapacity);
        while (markCount) {
            MarkEntry e = markStack[--markCount];
            ScanRange(e.address, e.size);
        }
        if (!markOverflow) break;
        RescanQueued();
    }
}

// Scans under the lock, so the list of roots can't change meanwhile. What it queues is left for
// the caller to drain.
void GarbageCollector::ScanRoots() {
    SpinLockGuard guard(rootsLock);
    for (RootRange* r = roots; r; r = r->next)
        if (r->size) ScanRange(r->start, r->size);
}

QVX_NO_ASAN __attribute__((noinline)) void GarbageCollector::ScanStackFrom(uintptr_t start) {
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // Starts no higher than this frame, so the callers' frames are covered whatever address was
    // passed in.
    if (here < start) start = here;
    uintptr_t top = ThreadStackTop();
    if (!top || start >= top) return;
    // Keeps the deepest address scanned so far, from which ClearUnusedStack starts.
    if (!lowestStack || start < lowestStack) lowestStack = start;
    ScanRange(start, top - start);
}

__attribute__((noinline)) void GarbageCollector::ScanStack() {
    if (stackScanning) {
        // Callee-saved registers may hold the only copy of a pointer: spill them here,
        // inside the scanned part of the stack.
        jmp_buf registers;
        setjmp(registers);
        ScanStackFrom(reinterpret_cast<uintptr_t>(&registers));
        // Tells the compiler that the saved registers are still in use, so they can't be dropped
        // before the scan has read them.
        __asm__ volatile("" : : "r"(&registers) : "memory");
    }
    // Drains even when stack scanning is off, as the callers have just queued what the roots name.
    Drain();
}

// Zeroes stack below the current frame, so pointers left behind by calls that returned don't keep
// dead objects alive. Without `force` it works once for each incremental marking, and only after a
// stack has been scanned.
QVX_NO_ASAN __attribute__((noinline)) void GarbageCollector::ClearUnusedStack(bool force) {
    if (!OnOwnerThread() || (!force && (stackCleared || !lowestStack))) return;
    stackCleared = true;
    if (!lowestStack) return;
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // Keep clear of this frame and anything a signal might push meanwhile.
    uintptr_t stop = here > 1024 ? here - 1024 : 0;
    for (uintptr_t p = lowestStack & ~uintptr_t(3); p < stop; p += 4)
        *reinterpret_cast<volatile uintptr_t*>(p) = 0;
}

void GarbageCollector::ClearAllMarks() {
    for (auto& kind : allocators) {
        for (SizeClassAllocator* a : kind) {
            SmallPage* page = a->first;
            while (page) {
                SmallPage* next = page->next;
                // The sweep has to come first: on these pages the old marks still separate the
                // living from the dead. It may release the page, so `next` was read before.
                if (page->needsSweep && !SweepPage(page)) {
                    page = next;
                    continue;
                }
                uint32_t words = a->bitmapBytes / 4;
                for (uint32_t w = 0; w < words; ++w) page->bitmap[w] &= kKeptBetweenMarkings;
                page = next;
            }
        }
    }
    for (LargeHeader* h = largeObjects; h; h = h->next) h->flags &= ~(kMarked | kQueued);
}

void GarbageCollector::SetMarking(bool on) {
    // Calls that change nothing return here. Finish and its callers both switch marking off, and
    // the shared count must go down only once.
    if (marking == on) return;
    marking = on;
    if (on) __atomic_add_fetch(&markingCollectors, 1, __ATOMIC_RELAXED);
    else __atomic_sub_fetch(&markingCollectors, 1, __ATOMIC_RELAXED);
}

// Drops the mark stack but leaves the queued bits set. ClearAllMarks must run before anything is
// marked again, or those objects would be skipped as queued without ever being scanned.
void GarbageCollector::AbandonMarking() {
    SetMarking(false);
    markCount = 0;
    markOverflow = false;
    drained = false;
}

// Scans the roots and does a first step. The stack is left for the last step, since it changes all
// the time and the barrier doesn't watch it.
void GarbageCollector::StartIncrementalMarking() {
    if (marking || collecting) return;
    stepCountAtStart = steps;
    stackCleared = false;
    SetMarking(true);
    ClearAllMarks();
    uint64_t t0 = Now();
    ScanRoots();
    markingTime += Now() - t0;
    IncrementalStep(kStepBudgetMs);
}

void GarbageCollector::IncrementalStep(uint32_t budgetMs) {
    if (!marking || collecting) return;
    // The step after the one that emptied the mark stack ends the marking, so the pause of the
    // last step isn't added to a full one. Objects the barrier queued in between are drained
    // there.
    if (markCount == 0 || drained) {
        if (markOverflow) RescanQueued();
        FinishIncrementalMarking();
        return;
    }
    ++steps;
    uint64_t start = Now();
    uint64_t deadline = start + uint64_t(budgetMs) * PerformanceFrequency() / 1000;
    uint32_t done = 0;
    for (;;) {
        uint32_t batch = kBatch;
        // A limit of 0 means none. With a limit of 40, the batches are 32 and 8 entries.
        if (stepEntryLimit && stepEntryLimit - done < batch) batch = stepEntryLimit - done;
        QVX_ASSERT(markCount <= markCapacity);
        while (batch-- && markCount) {
            MarkEntry e = markStack[--markCount];
            ScanRange(e.address, e.size);
            ++done;
        }
        if (markCount == 0) {
            drained = true;
            break;
        }
        if (stepEntryLimit && done >= stepEntryLimit) break;
        // The clock is read only between batches, so a step can run past its budget by up to one
        // batch.
        if (Now() >= deadline) break;
    }
    lastStepEnd = Now();
    markingTime += lastStepEnd - start;
}

// Only the owner thread may finish, because ScanStack covers the stack of the calling thread. On
// an early return `drained` is unchanged, so a later step tries again.
void GarbageCollector::FinishIncrementalMarking() {
    if (!marking || collecting || unreferenced.IsPurging() || !OnOwnerThread()) return;
    drained = false;
    uint64_t t0 = Now();
    // Stores into roots need not pass the barrier, so the roots are read again, and what they name
    // now is marked.
    ScanRoots();
    ScanStack();
    if (markingCheck) markingMisses += CountMarkingMisses();
    collecting = true;
    // Marking stays on during Finish: the barrier then queues what destructors store into marked
    // objects, and the Drain in Finish marks it before the sweep.
    Finish(false);
    collecting = false;
    SetMarking(false);
    markingTime += Now() - t0;
    lastMarkingTime = Now();
}

// ---- the marking check ----

uint32_t GarbageCollector::MissesInObject(uintptr_t start, uint32_t size) {
    // Reads words as ScanRange does. Once marking is complete, a marked object can't name an
    // unmarked one, so each such word counts as a miss.
    uint32_t misses = 0;
    for (uintptr_t p = start; p + 4 <= start + size; p += 4) {
        uintptr_t v = *reinterpret_cast<const uintptr_t*>(p) & ~kTagMask;
        if (v < lowest || v >= highest || !IsUnmarkedObject(reinterpret_cast<void*>(v))) continue;
        ++misses;
        // Kept, so that the run goes on to report instead of freeing storage in use.
        QueueForMarking(nullptr, reinterpret_cast<void*>(v));
        if (markingCheckPrints)
            fprintf(stderr, "marking missed %#lx (word +%lu of the marked object %#lx, %u bytes)\n",
                    static_cast<unsigned long>(v), static_cast<unsigned long>(p - start),
                    static_cast<unsigned long>(start), size);
    }
    return misses;
}

// Must run after the mark stack is drained and before Finish, while nothing has been finalized or
// freed.
uint32_t GarbageCollector::CountMarkingMisses() {
    uint32_t misses = 0;
    for (auto& kind : allocators) {
        for (SizeClassAllocator* a : kind) {
            if (!a->holdsPointers) continue;
            for (SmallPage* page = a->first; page; page = page->next) {
                // Free items may carry a mark from a sweep; their links are no references.
                bool isFree[kObjectBytes / 8] = {};
                for (void* item = page->freeHead; item; item = *static_cast<void**>(item))
                    isFree[IndexOf(page, reinterpret_cast<uintptr_t>(item))] = true;
                uintptr_t limit = page->bump ? page->bump : page->firstObject + a->itemsPerPage * a->itemSize;
                for (uint32_t k = 0; page->firstObject + (k + 1) * a->itemSize <= limit; ++k) {
                    if (isFree[k] || !(GetNibble(page, k) & kMarked)) continue;
                    misses += MissesInObject(page->firstObject + k * a->itemSize, a->itemSize);
                }
            }
        }
    }
    for (LargeHeader* h = largeObjects; h; h = h->next)
        if ((h->flags & kMarked) && (h->flags & kLargePointers))
            misses += MissesInObject(reinterpret_cast<uintptr_t>(h) + kLargeHeaderSize, h->size);
    // Objects that a missed one refers to are marked here too, so that they survive with it.
    if (misses) Drain();
    return misses;
}

bool GarbageCollector::OnOwnerThread() const {
    return pthread_equal(static_cast<pthread_t>(ownerThread), pthread_self()) != 0;
}

// Does a whole collection in one go. The test for purging keeps a collection from starting inside
// the Purge below.
void GarbageCollector::Collect() {
    if (collecting || unreferenced.IsPurging() || !OnOwnerThread()) return;
    unreferenced.Purge();
    // Gives up an incremental marking under way; ClearAllMarks then removes the bits it left and
    // marking starts over.
    AbandonMarking();
    collecting = true;
    ClearAllMarks();
    ScanRoots();
    ScanStack();
    Finish(false);
    collecting = false;
    SetMarking(false);
}

// The weak cell is cleared first, so that a destructor can no longer reach its own object through
// it. An object with the finalize bit must have its CollectedObject at its start address, because
// of the cast.
void GarbageCollector::FinalizeObject(void* object, bool finalize, bool weak) {
    if (weak) ClearWeakCellOf(object);
    if (finalize) static_cast<CollectedObject*>(object)->~CollectedObject();
}

void GarbageCollector::Finish(bool destroying_) {
    ++collections;
    for (CollectorHook* h = hooks; h; h = h->next) h->MarkingFinished();

    // Finalize and clear weak cells of the dead.
    for (auto& kind : allocators) {
        for (SizeClassAllocator* a : kind) {
            for (SmallPage* page = a->first; page; page = page->next) {
                uint32_t words = a->bitmapBytes / 4;
                for (uint32_t w = 0; w < words; ++w) {
                    uint32_t bits = page->bitmap[w];
                    // The mark bit's place of each nibble: finalize or weak, and not marked.
                    static_assert(kFinalizeBit == kMarked << 2 && kWeakBit == kMarked << 3);
                    // Finds the dead of eight items at once. A nibble 0100 (finalize, not marked)
                    // gives 1 at the mark bit's place; 0101 gives 0 because it is marked. The mask
                    // removes bits shifted in from the neighbouring nibble.
                    uint32_t wanted = ((bits >> 2) | (bits >> 3)) & ~bits & InEveryNibble(kMarked);
                    if (!wanted) continue;
                    for (uint32_t n = 0; n < kNibblesPerWord; ++n) {
                        if (!(wanted & (kMarked << (n * kNibbleWidth)))) continue;
                        uint32_t k = w * kNibblesPerWord + n;
                        // The bitmap is rounded up to whole words, so its last nibbles can lie
                        // past the last item.
                        if (k >= a->itemsPerPage) break;
                        // Read again, because a destructor run earlier in this word may have freed
                        // this object and so cancelled its finalization.
                        uint32_t nib = GetNibble(page, k);
                        // Cleared before the destructor runs, so that it can't run a second time.
                        ClearNibbleBits(page, k, kFinalizeBit);
                        FinalizeObject(reinterpret_cast<void*>(page->firstObject + k * a->itemSize),
                                       (nib & kFinalizeBit) != 0, (nib & kWeakBit) != 0);
                    }
                }
            }
        }
    }
    for (LargeHeader* h = largeObjects; h; h = h->next) {
        if (h->flags & kMarked) continue;
        bool finalize = (h->flags & kFinalizeBit) != 0, weak = (h->flags & kWeakBit) != 0;
        h->flags &= ~kFinalizeBit;
        if (finalize || weak) FinalizeObject(reinterpret_cast<uint8_t*>(h) + kLargeHeaderSize, finalize, weak);
    }
    // Objects that destructors stored into live ones survive.
    if (!destroying_) Drain();

    // Entries whose cell died go.
    for (uint32_t i = 0; i < weakCapacity; i += 2) {
        uintptr_t key = weakTable[i];
        if (key == 0 || key == kTombstone) continue;
        // An unmarked cell is about to be swept, so its entry must go first or the table would
        // name freed memory. The object may live on and gets a new cell on the next request.
        // Removal moves no entries, so the loop can continue.
        if (!IsMarked(reinterpret_cast<void*>(weakTable[i + 1]))) {
            ChangeObjectBits(key, 0, kWeakBit);
            WeakRemoveAt(int(i));
        }
    }

    // Sweep: full pages now, the others when allocation reaches them.
    for (auto& kind : allocators) {
        for (SizeClassAllocator* a : kind) {
            SmallPage* page = a->first;
            while (page) {
                SmallPage* next = page->next;
                // Full pages are not on the available list, so allocation would never reach them
                // and their dead would stay. The next link was read before, as the sweep can
                // release the page.
                if (destroying_ || (!page->freeHead && !page->bump)) SweepPage(page);
                else page->needsSweep = 1;
                page = next;
            }
        }
    }
    LargeHeader** at = &largeObjects;
    while (*at) {
        LargeHeader* h = *at;
        if (h->flags & kMarked) {
            at = &h->next;
            continue;
        }
        // The loop above has already cleared the bits of dead large objects, so here only the
        // memory is left to return.
        QVX_ASSERT(!(h->flags & (kQueued | kFinalizeBit | kWeakBit)));
        *at = h->next;
        ReturnPages(h, (h->size + kLargeHeaderSize) / kPage);
    }

    SetMarking(false);
    for (CollectorHook* h = hooks; h; h = h->next) h->CollectionFinished();
    pagesTaken = 0;
    lastCollectionEnd = Now();
}

// ---- weak cells ----

int GarbageCollector::WeakFind(uintptr_t key) const {
    // Open addressing over pairs of words, the key at an even index and its cell after it. With 32
    // words, the key 0x1048 gives 0x824 & 31 = 4. The capacity must be a power of two for the
    // mask; with 0 words both loops are skipped and -1 is returned.
    uint32_t mask = weakCapacity - 1;
    uint32_t i = uint32_t((key >> 1) & mask) & ~1u;
    uint32_t step = 16;
    for (uint32_t probes = 0; probes < weakCapacity / 2; ++probes) {
        uintptr_t k = weakTable[i];
        if (k == key) return int(i);
        // An empty slot ends the search, but a tombstone doesn't, since the key may have been
        // placed past an entry removed later.
        if (k == 0) return -1;
        i = (i + step) & mask;
        // Steps of 16, 18, 20 and so on are even, so the index stays on a key.
        step += 2;
    }
    // The probe sequence may not visit each slot, so the whole table is searched before giving up.
    for (uint32_t j = 0; j < weakCapacity; j += 2)
        if (weakTable[j] == key) return int(j);
    return -1;
}

// Makes a new table without tombstones: twice the size if more than half the slots are live, half
// if less than a tenth are. With 32 words, 9 live entries give 64 words and one gives 16. If
// memory is short, the old table stays in use.
bool GarbageCollector::WeakRebuild() {
    uint32_t live = weakUsed - weakDeleted;
    uint32_t capacity = weakCapacity;
    if (live * 4 > capacity) capacity *= 2;
    else if (live * 20 < capacity && capacity > 16) capacity /= 2;
    auto* fresh = new (std::nothrow) uintptr_t[capacity]();
    if (!fresh) return false;
    uintptr_t* old = weakTable;
    uint32_t oldCapacity = weakCapacity;
    weakTable = fresh;
    weakCapacity = capacity;
    // Reset before the entries go over, because WeakInsert counts them again. The new size leaves
    // enough room that it doesn't rebuild in turn.
    weakUsed = weakDeleted = 0;
    for (uint32_t i = 0; i < oldCapacity; i += 2) {
        if (old[i] == 0 || old[i] == kTombstone) continue;
        WeakInsert(old[i], reinterpret_cast<WeakCell*>(old[i + 1]));
    }
    delete[] old;
    return true;
}

// Does not look for the key, so the caller must first make sure with WeakFind that it is absent.
// It fills empty slots only and never reuses a tombstone.
bool GarbageCollector::WeakInsert(uintptr_t key, WeakCell* cell) {
    // Rebuilds when more than three quarters of the slots would be used, tombstones included as
    // they lengthen searches too. With 32 words, or 16 slots, that is at the 13th entry.
    if (weakCapacity * 3 < (weakUsed + 1) * 8 && !WeakRebuild()) return false;
    // Taken after the rebuild, which may have changed the capacity.
    uint32_t mask = weakCapacity - 1;
    uint32_t i = uint32_t((key >> 1) & mask) & ~1u;
    uint32_t step = 16;
    for (uint32_t probes = 0;; ++probes) {
        if (probes >= weakCapacity / 2) {
            for (i = 0; i < weakCapacity && weakTable[i] != 0; i += 2) {
            }
            if (i >= weakCapacity) return false;
            break;
        }
        if (weakTable[i] == 0) break;
        i = (i + step) & mask;
        step += 2;
    }
    weakTable[i] = key;
    weakTable[i + 1] = reinterpret_cast<uintptr_t>(cell);
    ++weakUsed;
    return true;
}

// The slot stays counted in weakUsed until a rebuild, because the tombstone keeps later entries of
// its probe path reachable.
void GarbageCollector::WeakRemoveAt(int index) {
    weakTable[index] = kTombstone;
    weakTable[index + 1] = 0;
    ++weakDeleted;
}

void GarbageCollector::ClearWeakCellOf(void* object) {
    uintptr_t key = reinterpret_cast<uintptr_t>(object);
    int i = WeakFind(key);
    if (i >= 0) {
        reinterpret_cast<WeakCell*>(weakTable[i + 1])->object = nullptr;
        WeakRemoveAt(i);
    }
    ChangeObjectBits(key, 0, kWeakBit);
}

// Gives the same cell for an object as long as its entry lasts, and null if there is no table, no
// memory or no such object. The allocation can start a collection, so the caller must keep the
// object reachable.
WeakCell* GarbageCollector::GetWeakCell(void* object) {
    SmallPage* page = nullptr;
    uint32_t index = 0;
    LargeHeader* large = nullptr;
    uintptr_t key = reinterpret_cast<uintptr_t>(object);
    if (!object || !weakTable || !LocateObject(key, &page, &index, &large)) return nullptr;
    int i = WeakFind(key);
    if (i >= 0) return reinterpret_cast<WeakCell*>(weakTable[i + 1]);
    // Allocated with no flags and therefore not scanned, so the cell's pointer doesn't keep its
    // object alive.
    auto* cell = static_cast<WeakCell*>(Allocate(sizeof(WeakCell), 0));
    if (!cell) return nullptr;
    cell->object = object;
    if (!WeakInsert(key, cell)) {
        FreeObject(cell);
        return nullptr;
    }
    // The allocation may have swept the page; the object is live, so it is still there.
    ChangeObjectBits(key, kWeakBit, 0);
    return cell;
}

// ---- roots and hooks ----

CollectorHook::CollectorHook(GarbageCollector* gc) : collector(gc) {
    // New hooks go to the head, so they are called first. Finish reads a hook's next link after
    // calling it, so a hook has to outlive its own callback.
    next = gc->hooks;
    if (next) next->prev = this;
    gc->hooks = this;
}

CollectorHook::~CollectorHook() {
    if (prev) prev->next = next;
    else collector->hooks = next;
    if (next) next->prev = prev;
}

// ---- collected objects ----

void* CollectedObject::operator new(size_t size, GarbageCollector* collector, size_t extra) noexcept {
    // Declared noexcept, so when this returns null the new expression yields null and the
    // constructor isn't run.
    return GarbageCollector::AllocWithExtra(size, collector, extra);
}

void* CollectedObject::operator new(size_t size, GarbageCollector* collector, uint32_t flags, size_t extra) noexcept {
    // Takes the flags from the caller instead of kGcObject. The size is checked before the sum is
    // made, so it can't wrap.
    if (!collector || size > 0xFFFFFFFFu - extra) return nullptr;
    return collector->Allocate(size + extra, flags);
}

// Reached by an explicit delete, after the destructor has run. Finish calls destructors directly
// and leaves the memory to the sweep.
void CollectedObject::operator delete(void* object) noexcept { GarbageCollector::FreeCollected(object); }
