#pragma once
// The collected heap: a non-moving, conservative mark-and-sweep collector over 4 KB
// pages of the page heap, with incremental marking behind an insertion write barrier,
// weak cells, finalizers, root ranges and hooks. One collector per player; it belongs to
// the thread that made it (the main thread), whose stack it scans.
//
// Memory from Allocate always reads as zeros. A word (with its three low tag bits
// cleared) keeps an object alive only when it is the object's exact start.

#include <cstddef>
#include <cstdint>

#include "foundation/PageHeap.h"
#include "foundation/SpinLock.h"
#include "foundation/UnreferencedSet.h"
#include "system/Clock.h"

class GarbageCollector;
class SizeClassAllocator;
class RootRange;
class CollectorHook;

// Allocation flags. kGcAny is passed by callers and ignored.
enum GcFlags : uint32_t {
    kGcAny = 1,
    kGcPointers = 2,  // scanned for pointers
    kGcFinalize = 4,  // destructor (a CollectedObject's) runs when it dies
    kGcCounted = 8,   // a CountedObject
    kGcObject = kGcAny | kGcPointers | kGcFinalize,
};

// Base of collected objects with a destructor: the class word comes first, and the
// collector calls the virtual destructor of an unmarked object that has kGcFinalize.
class CollectedObject {
public:
    virtual ~CollectedObject() = default;

    // new (collector) T(...): zeroed, scanned, finalized memory; null (and no
    // constructor call) when the collector has none left.
    static void* operator new(size_t size, GarbageCollector* collector, size_t extra = 0) noexcept;
    static void* operator new(size_t size, GarbageCollector* collector, uint32_t flags, size_t extra) noexcept;
    static void operator delete(void*, GarbageCollector*, size_t) noexcept {}
    static void operator delete(void*, GarbageCollector*, uint32_t, size_t) noexcept {}
    // delete on a collected object: destructor, then the memory goes back at once.
    static void operator delete(void* object) noexcept;
};

// A word that names an object without keeping it alive; reads null once the object is gone.
struct WeakCell {
    void* object;
    void* Get() const { return object; }
};

// A range of memory outside the collected heap whose words are roots while it is linked.
class RootRange {
public:
    RootRange(GarbageCollector* collector, const void* start, size_t size);
    virtual ~RootRange();
    RootRange(const RootRange&) = delete;
    RootRange& operator=(const RootRange&) = delete;

    // Changes the range (and links it again after Clear).
    void Set(const void* start, size_t size);
    // Empties the range and unlinks it.
    void Clear();
    GarbageCollector* Collector() const { return collector; }
    const void* Start() const { return reinterpret_cast<const void*>(start); }
    size_t Size() const { return size; }

private:
    friend class GarbageCollector;
    void Link();
    void Unlink();
    GarbageCollector* collector;
    RootRange* next = nullptr;
    RootRange* prev = nullptr;
    uintptr_t start;
    size_t size;
    bool linked = false;
};

// Told about the phases of collections and purges. Linked at construction.
class CollectorHook {
public:
    explicit CollectorHook(GarbageCollector* collector);
    virtual ~CollectorHook();
    CollectorHook(const CollectorHook&) = delete;
    CollectorHook& operator=(const CollectorHook&) = delete;

    virtual void MarkingFinished() {}              // before finalization
    virtual void CollectionFinished() {}           // after the sweep
    virtual void ObjectAboutToBeDestroyed(void* object) { (void)object; }  // by a purge
    virtual void PurgeStarting() {}
    virtual void PurgeFinished() {}

    GarbageCollector* Collector() const { return collector; }

private:
    friend class GarbageCollector;
    friend class UnreferencedSet;
    GarbageCollector* collector;
    CollectorHook* next = nullptr;
    CollectorHook* prev = nullptr;
};

// A pointer field of a collected object, stored through the write barrier.
template <class T>
class GcPointerField {
public:
    T* Get() const { return value; }
    operator T*() const { return value; }
    T* operator->() const { return value; }
    void Set(T* newValue);
    void CopyFrom(const GcPointerField& other) { Set(other.value); }

private:
    T* value = nullptr;
};

class GarbageCollector {
public:
    static constexpr uint32_t kPageSize = 4096;
    static constexpr uint32_t kPageShift = 12;
    static constexpr uint32_t kSizeClassCount = 40;
    static constexpr uint32_t kLargestSmall = 1968;
    static constexpr uint32_t kSmallHeaderSize = 48;
    static constexpr uint32_t kLargeHeaderSize = 16;
    // The low bits of a word that carry a value's tag; collected objects are 8-aligned,
    // so a word with them cleared is the address it names.
    static constexpr uintptr_t kTagMask = 7;
    // The least time between the end of a collection and the start of the next.
    static constexpr uint64_t kCollectionGapTicks = 1515909;
    static constexpr uint32_t kStepBudgetMs = 10;

    // Process-wide settings: the heap size in pages below which nothing is collected
    // (the second engine's host raises it to 768), and whether marking is incremental.
    static uint32_t minimumHeapPages;
    static bool incrementalByDefault;

    explicit GarbageCollector(PageHeap* pageHeap = &PageHeap::Global());
    ~GarbageCollector();
    GarbageCollector(const GarbageCollector&) = delete;
    GarbageCollector& operator=(const GarbageCollector&) = delete;

    // Zeroed memory or null. typeTag is carried for callers and not used.
    void* Allocate(size_t size, uint32_t flags, uint32_t typeTag = 0);
    // Null when count x size overflows.
    void* AllocArray(size_t count, size_t size, uint32_t flags, uint32_t typeTag = 0);
    // size + extra bytes, scanned and finalized; null without allocating on overflow.
    static void* AllocWithExtra(size_t size, GarbageCollector* collector, size_t extra);

    // Frees an object now, or (during a collection, or while it waits to be scanned)
    // leaves it to the sweep without running its destructor. Null is ignored.
    void FreeObject(void* object);
    static void FreeCollected(void* object);

    // The collector whose pages hold an address, or null (any address is safe to ask).
    static GarbageCollector* FromAddress(const void* address) {
        uintptr_t entry = __atomic_load_n(&pageOwners[reinterpret_cast<uintptr_t>(address) >> kPageShift], __ATOMIC_RELAXED);
        return reinterpret_cast<GarbageCollector*>(entry & ~kPageKindBits);
    }

    // The start of the object that contains an address of this collector, or null.
    void* FindObjectStart(const void* address) const;
    bool OwnsAddress(const void* address) const;
    // Whether the last marking reached the object (hooks ask it when marking finishes;
    // objects made since read false).
    bool IsMarked(const void* object) const;
    // The exact start of a collected object with neither marked nor queued bit.
    bool IsUnmarkedObject(const void* object) const;
    void QueueForMarking(const void* container, const void* object);

    // Write barriers: store a pointer or a tagged value word while keeping incremental
    // marking correct. Slots outside the collected heap are stored plainly.
    void StoreWithBarrier(void* slot, const void* value);
    // Also moves a reference count from the old counted object to the new one; the
    // container is given by any address inside it.
    void StoreCountedWithBarrier(void* container, void* slot, const void* value);
    void ValueStoreBarrier(const void* container, uintptr_t value);

    // The object's weak cell, made on first request; null only when memory runs out.
    WeakCell* GetWeakCell(void* object);

    // A full collection now: the unreferenced set purged, marking from the roots and the
    // stack, finalization, sweep. Only on the collector's own thread (the one that made
    // it), whose stack is the one scanned; elsewhere nothing happens.
    void Collect();
    bool OnOwnerThread() const;
    // Zeroes the stack below the current position down to the lowest one scanned, so
    // that stale words keep nothing alive.
    void ClearUnusedStack(bool force);

    // Incremental marking, driven by the collector's own page requests; public so that
    // hosts and tests can drive it.
    void StartIncrementalMarking();
    void IncrementalStep(uint32_t budgetMs = kStepBudgetMs);
    void FinishIncrementalMarking();
    // At most this many mark-stack entries per step (0: only the time budget).
    void SetStepEntryLimit(uint32_t entries) { stepEntryLimit = entries; }
    void SetIncremental(bool on) { incremental = on; }
    bool IsMarking() const { return marking; }
    bool IsCollecting() const { return collecting; }
    // Whether collections scan the calling thread's stack (on unless a host keeps no
    // collected pointers on the stack, such as the exact model of the tests).
    void SetStackScanning(bool on) { stackScanning = on; }
    // The mark stack grows no further than this (as if memory ran out; for tests).
    void SetMarkStackLimit(uint32_t entries) { markStackLimit = entries; }
    // Checking an incremental marking: after its last drain every word of a marked object
    // that names an object start must name a marked one; a word that does not is a store
    // that bypassed the write barrier, and the sweep would free what it names (the check
    // keeps it instead). On for tests, or in every collector of a process run with
    // QVX_CHECK_MARKING set (which also prints each miss).
    void SetMarkingCheck(bool on) { markingCheck = on; }
    uint32_t MarkingMisses() const { return markingMisses; }
    // The counter the time gates read.
    void SetClock(CounterSource source) { clock = source; }

    UnreferencedSet& Unreferenced() { return unreferenced; }
    bool suppression = false;  // see UnreferencedSet::Add

    PageHeap* Pages() const { return pageHeap; }

    // Statistics.
    uint32_t PagesHeld() const { return pagesHeld; }
    uint32_t Collections() const { return collections; }
    uint32_t Steps() const { return steps; }
    uint32_t LiveSmallObjects() const;
    uint32_t LargeObjectCount() const;

    // For the unreferenced set's stack pin: the exact start of a live counted object.
    bool IsCountedObjectStart(uintptr_t address) const;
    // The collector recorded in a collected page (the address must be collected).
    static GarbageCollector* OfCollected(const void* address) {
        return *reinterpret_cast<GarbageCollector* const*>(reinterpret_cast<uintptr_t>(address) &
                                                           ~uintptr_t(kPageSize - 1));
    }
    // The end of the calling thread's stack (its highest address).
    static uintptr_t ThreadStackTop();
    // Nonzero while some collector marks incrementally (barriers are free otherwise).
    static bool AnyMarking() { return __atomic_load_n(&markingCollectors, __ATOMIC_RELAXED) != 0; }

private:
    friend class SizeClassAllocator;
    friend class RootRange;
    friend class CollectorHook;
    friend class UnreferencedSet;
    struct MarkEntry {
        uintptr_t address;
        uint32_t size;
    };
    struct SmallPage;
    struct LargeHeader;
    enum PageKind : uint8_t { kNoPage = 0, kSmallPage = 1, kContinuationPage = 2, kLargePage = 3 };
    // An owner-table entry: the collector's address with the page's kind in these bits.
    static constexpr uintptr_t kPageKindBits = 3;
    // The three sets of size-class allocators: scanned objects, counted objects (scanned
    // too; freed items keep their contents) and plain data that is never scanned.
    enum AllocatorKind : uint32_t { kScannedKind = 0, kCountedKind = 1, kPlainKind = 2, kAllocatorKinds = 3 };

    void* RequestPages(uint32_t pages, PageKind kind);
    void ReturnPages(void* pages, uint32_t count);
    bool EnterPages(uintptr_t address, uint32_t count, PageKind kind);
    PageKind KindOf(uintptr_t address) const;
    static void RecordPageOwner(uintptr_t address, uint32_t count, uintptr_t entry);

    SmallPage* NewSmallPage(SizeClassAllocator* allocator);
    uint32_t* AllocBitmapBlock(SizeClassAllocator* allocator);
    void FreeBitmapBlock(SizeClassAllocator* allocator, uint32_t* block);
    bool SweepPage(SmallPage* page);  // false when the page was released
    void ReleaseSmallPage(SmallPage* page);
    void PushAvailable(SmallPage* page);
    void RemoveAvailable(SmallPage* page);
    void* AllocateLarge(uint32_t size, uint32_t flags);
    void FreeLarge(LargeHeader* header);

    uint32_t* NibbleWord(SmallPage* page, uint32_t index) const;
    uint32_t GetNibble(SmallPage* page, uint32_t index) const;
    void SetNibbleBits(SmallPage* page, uint32_t index, uint32_t bits);
    void ClearNibbleBits(SmallPage* page, uint32_t index, uint32_t bits);
    uint32_t IndexOf(SmallPage* page, uintptr_t address) const;
    void* ContinuationStart(uintptr_t address) const;
    // Finds the page and index (or the large header) of an exact object start.
    bool LocateObject(uintptr_t address, SmallPage** page, uint32_t* index, LargeHeader** large) const;

    void ChangeObjectBits(uintptr_t object, uint32_t set, uint32_t clear);
    // The barrier of every store above: the container by its start, or by any address
    // inside it (kFindStart).
    template <bool kFindStart>
    void QueueIfStoredIntoMarked(const void* container, uintptr_t value);

    void ScanRange(uintptr_t start, size_t size, int depth = 0);
    // Once per object that marking reaches: the room check inline, growing the stack not.
    void PushMark(uintptr_t address, uint32_t size) {
        if (markCount < markCapacity) markStack[markCount++] = MarkEntry{address, size};
        else PushMarkGrowing(address, size);
    }
    void PushMarkGrowing(uintptr_t address, uint32_t size);
    void Drain();
    void RescanQueued();
    void ScanRoots();
    void ScanStack();
    void ScanStackFrom(uintptr_t start);
    void ClearAllMarks();
    void Finish(bool destroying);
    void FinalizeObject(void* object, bool finalize, bool weak);
    void AbandonMarking();
    uint32_t CountMarkingMisses();
    uint32_t MissesInObject(uintptr_t start, uint32_t size);
    void SetMarking(bool on);

    bool WeakInsert(uintptr_t key, WeakCell* cell);
    int WeakFind(uintptr_t key) const;
    void WeakRemoveAt(int index);
    bool WeakRebuild();
    void ClearWeakCellOf(void* object);

    uint64_t Now() const { return clock(); }

    // Field order follows the record the rest of the player knows.
    uint64_t creationTime;
    uint64_t markingTime = 0;
    uint32_t stepCountAtStart = 0;
    uint32_t steps = 0;
    uint32_t rangesScanned = 0;
    uint32_t collections = 0;
    uint64_t bytesScanned = 0;
    uint64_t lastMarkingTime = 0;
    bool drained = false;
    uint32_t* bitmapFree[kSizeClassCount] = {};
    uintptr_t bitmapPage = 0;
    uint32_t bitmapFill = 0;
    uintptr_t bitmapPages = 0;  // list through the first word of each
    uintptr_t* weakTable = nullptr;
    uint32_t weakCapacity = 0;  // words
    uint32_t weakUsed = 0;
    uint32_t weakDeleted = 0;
    bool destroying = false;
    uint32_t committedAtLastRequest = 0;
    bool stackCleared = true;
    uintptr_t lowestStack = 0;
    bool marking = false;
    MarkEntry* markStack = nullptr;
    uint32_t markCount = 0;
    uint32_t markCapacity = 0;
    bool markOverflow = false;
    uint64_t lastStepEnd = 0;
    uint64_t lastCollectionEnd = 0;
    uint64_t stepTicks;
    uintptr_t lowest = 0xFFFFFFFF;
    uintptr_t highest = 0;
    uint32_t pagesHeld = 0;
    SizeClassAllocator* allocators[kAllocatorKinds][kSizeClassCount] = {};
    LargeHeader* largeObjects = nullptr;
    PageHeap* pageHeap;
    uint32_t pagesTaken = 0;
    bool collecting = false;
    SpinLock rootsLock;
    RootRange* roots = nullptr;
    CollectorHook* hooks = nullptr;
    UnreferencedSet unreferenced;

    bool incremental;
    bool stackScanning = true;
    uint32_t stepEntryLimit = 0;
    uint32_t markStackLimit = 0xFFFFFFFFu / sizeof(MarkEntry);
    // The marking check.
    bool markingCheck = false;
    bool markingCheckPrints = false;
    uint32_t markingMisses = 0;
    CounterSource clock = PerformanceCounter;
    uint8_t classOfSize[kLargestSmall / 8];
    unsigned long ownerThread;

    static uint32_t markingCollectors;
    // The owner of every 4 KB page of the address space that some collector holds, with
    // the page's kind in the two low bits, entered when the collector takes pages and
    // cleared when it returns them; zero-filled memory that the system maps only where it
    // is written.
    static uintptr_t pageOwners[1u << (32 - kPageShift)];
};

// Several root ranges come and go with every script call: inline.

inline RootRange::RootRange(GarbageCollector* gc, const void* rangeStart, size_t rangeSize)
    : collector(gc), start(reinterpret_cast<uintptr_t>(rangeStart)), size(rangeSize) {
    Link();
}

inline RootRange::~RootRange() { Unlink(); }

inline void RootRange::Link() {
    if (linked || !collector) return;
    SpinLockGuard guard(collector->rootsLock);
    prev = nullptr;
    next = collector->roots;
    if (next) next->prev = this;
    collector->roots = this;
    linked = true;
}

inline void RootRange::Unlink() {
    if (!linked) return;
    SpinLockGuard guard(collector->rootsLock);
    if (prev) prev->next = next;
    else collector->roots = next;
    if (next) next->prev = prev;
    next = prev = nullptr;
    linked = false;
}

inline void RootRange::Set(const void* rangeStart, size_t rangeSize) {
    if (collector) {
        SpinLockGuard guard(collector->rootsLock);
        start = reinterpret_cast<uintptr_t>(rangeStart);
        size = rangeSize;
    }
    Link();
}

inline void RootRange::Clear() {
    Unlink();
    start = 0;
    size = 0;
}

template <class T>
void GcPointerField<T>::Set(T* newValue) {
    if (!value && !newValue) return;
    if (GarbageCollector::AnyMarking()) {
        if (GarbageCollector* gc = GarbageCollector::FromAddress(this)) {
            gc->StoreWithBarrier(&value, newValue);
            return;
        }
    }
    value = newValue;
}
