#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "foundation/CountedObject.h"
#include "foundation/GarbageCollector.h"
#include "foundation/NothrowFailures.h"

namespace {

uint64_t FrozenClock() { return 0; }

// Each collector gets a page heap of its own, and a clock that never opens the time
// gates, so collections happen only where a test asks for them.
class CollectorTest : public ::testing::Test {
protected:
    CollectorTest() : pages(1024, FrozenClock), gc(&pages) { gc.SetClock(FrozenClock); }

    // Keeps pointers where only the root range (not the stack) can see them.
    struct Roots {
        explicit Roots(GarbageCollector* gc, size_t n)
            : slots(new uintptr_t[n]()), count(n), range(gc, slots, n * sizeof(uintptr_t)) {}
        ~Roots() { delete[] slots; }
        uintptr_t* slots;
        size_t count;
        RootRange range;
    };

    // Finalizers of objects still alive at the end run when gc goes, so their
    // counters outlive it.
    int destroyed = 0;
    int counts[8] = {};
    PageHeap pages;
    GarbageCollector gc;
};

struct Finalized : CollectedObject {
    explicit Finalized(int* counter) : destroyed(counter) {}
    ~Finalized() override { ++*destroyed; }
    int* destroyed;
    Finalized* next = nullptr;
};

// Allocations happen in a frame of their own, so no stale copy of the address is left
// in the test's frame when it collects.
__attribute__((noinline)) void FillRoot(GarbageCollector& gc, uintptr_t* slot, size_t size, uint32_t flags,
                                        uintptr_t tag = 0) {
    *slot = reinterpret_cast<uintptr_t>(gc.Allocate(size, flags)) | tag;
}

TEST_F(CollectorTest, AllocationIsZeroedAndAligned) {
    for (size_t size : {1u, 8u, 24u, 128u, 129u, 1968u, 1969u, 4081u, 20000u}) {
        for (uint32_t flags : {0u, 2u, 6u, 14u}) {
            auto* p = static_cast<uint8_t*>(gc.Allocate(size, flags));
            ASSERT_NE(p, nullptr) << size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) & 7, 0u);
            for (size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << size << " at " << i;
            memset(p, 0xAB, size);
            EXPECT_TRUE(gc.OwnsAddress(p));
            EXPECT_EQ(gc.FindObjectStart(p + size - 1), p);
            gc.FreeObject(p);
        }
    }
}

TEST_F(CollectorTest, SizeClassAndLargeBoundaries) {
    void* small = gc.Allocate(1968, 0);
    void* oneLarge = gc.Allocate(1969, 0);
    void* twoLarge = gc.Allocate(4081, 0);
    EXPECT_NE(reinterpret_cast<uintptr_t>(small) & 0xFFF, 16u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(oneLarge) & 0xFFF, 16u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(twoLarge) & 0xFFF, 16u);
    EXPECT_EQ(gc.LargeObjectCount(), 2u);
    EXPECT_EQ(pages.GetRunLength(static_cast<char*>(oneLarge) - 16), 1u);
    EXPECT_EQ(pages.GetRunLength(static_cast<char*>(twoLarge) - 16), 2u);
    // An address in the second page of a large object leads back to its start.
    EXPECT_EQ(gc.FindObjectStart(static_cast<char*>(twoLarge) + 4090), twoLarge);
}

// Every address of a held page, first or continuation, small or large, leads to the
// collector that holds it, and to none once the page went back or the collector is gone.
TEST_F(CollectorTest, EveryHeldPageLeadsToItsCollector) {
    PageHeap otherPages(1024, FrozenClock);
    auto* other = new GarbageCollector(&otherPages);
    auto* mine = static_cast<char*>(gc.Allocate(40, kGcPointers));
    auto* large = static_cast<char*>(gc.Allocate(3 * 4096, 0));  // four pages
    auto* theirs = static_cast<char*>(other->Allocate(40, kGcPointers));
    auto* theirsLarge = static_cast<char*>(other->Allocate(5000, 0));
    int onStack = 0;
    std::vector<char> outside(64);
    struct Case {
        const void* address;
        GarbageCollector* owner;
    } cases[] = {
        {mine, &gc},
        {mine + 39, &gc},
        {large - 16, &gc},            // the large header
        {large + 4096, &gc},          // a continuation page
        {large + 3 * 4096 - 1, &gc},  // the last byte of the last page
        {theirs, other},
        {theirsLarge + 4500, other},
        {&onStack, nullptr},
        {outside.data(), nullptr},
        {nullptr, nullptr},
        {reinterpret_cast<void*>(~uintptr_t(0)), nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GarbageCollector::FromAddress(c.address), c.owner) << c.address;
        EXPECT_EQ(gc.OwnsAddress(c.address), c.owner == &gc) << c.address;
    }
    gc.FreeObject(large);
    for (uintptr_t offset : {uintptr_t(0), uintptr_t(4096), uintptr_t(3 * 4096 - 1)})
        EXPECT_EQ(GarbageCollector::FromAddress(large + offset), nullptr) << offset;
    GarbageCollector::FreeCollected(theirs);
    EXPECT_EQ(GarbageCollector::FromAddress(theirsLarge), other);
    delete other;
    EXPECT_EQ(GarbageCollector::FromAddress(theirsLarge), nullptr);
    EXPECT_EQ(GarbageCollector::FromAddress(theirs), nullptr);
    EXPECT_EQ(GarbageCollector::FromAddress(mine), &gc);
}

TEST_F(CollectorTest, RootedObjectsSurviveAndOthersDie) {
    Roots roots(&gc, 4);
    gc.SetStackScanning(false);
    FillRoot(gc, &roots.slots[0], 40, kGcPointers);
    FillRoot(gc, &roots.slots[1], 40, kGcPointers);
    FillRoot(gc, &roots.slots[2], 5000, kGcPointers);
    uint32_t before = gc.LiveSmallObjects();
    roots.slots[1] = 0;
    gc.Collect();
    EXPECT_TRUE(gc.IsMarked(reinterpret_cast<void*>(roots.slots[0])));
    EXPECT_TRUE(gc.IsMarked(reinterpret_cast<void*>(roots.slots[2])));
    // Lazily swept: the dead object goes when its page is next swept.
    gc.Allocate(40, kGcPointers);
    EXPECT_LE(gc.LiveSmallObjects(), before);
    roots.slots[2] = 0;
    gc.Collect();
    EXPECT_EQ(gc.LargeObjectCount(), 0u);
}

TEST_F(CollectorTest, InteriorPointersDoNotRetainButTaggedOnesDo) {
    Roots roots(&gc, 8);
    gc.SetStackScanning(false);
    for (int i = 0; i < 8; ++i) {
        roots.slots[i] = reinterpret_cast<uintptr_t>(new (&gc) Finalized(&counts[i]));
    }
    roots.slots[0] += 8;                 // interior of a small object
    for (int tag = 1; tag <= 7; ++tag) roots.slots[tag] |= uintptr_t(tag);
    gc.Collect();
    EXPECT_EQ(counts[0], 1);
    for (int tag = 1; tag <= 7; ++tag) EXPECT_EQ(counts[tag], 0) << tag;
}

TEST_F(CollectorTest, LargeObjectInteriorPointerDoesNotRetain) {
    Roots roots(&gc, 2);
    gc.SetStackScanning(false);
    FillRoot(gc, &roots.slots[0], 6000, kGcPointers);
    FillRoot(gc, &roots.slots[1], 6000, kGcPointers, 5);
    roots.slots[0] += 64;
    gc.Collect();
    EXPECT_EQ(gc.LargeObjectCount(), 1u);
}

__attribute__((noinline)) void* MakeLocalAndCollect(GarbageCollector& gc, int* destroyed) {
    Finalized* local = new (&gc) Finalized(destroyed);
    gc.Collect();
    // Still in use after the collection: the stack held it.
    return local->destroyed == destroyed ? local : nullptr;
}

TEST_F(CollectorTest, ObjectOnlyOnTheStackSurvives) {
    EXPECT_NE(MakeLocalAndCollect(gc, &destroyed), nullptr);
    EXPECT_EQ(destroyed, 0);
}

TEST_F(CollectorTest, ChainsThroughObjectsAreFollowed) {
    Roots roots(&gc, 1);
    gc.SetStackScanning(false);
    // A long chain across pages and classes.
    Finalized* head = nullptr;
    for (int i = 0; i < 5000; ++i) {
        auto* f = new (&gc) Finalized(&destroyed);
        f->next = head;
        head = f;
        roots.slots[0] = reinterpret_cast<uintptr_t>(head);
    }
    head = nullptr;
    gc.Collect();
    EXPECT_EQ(destroyed, 0);
    roots.slots[0] = 0;
    gc.Collect();
    EXPECT_EQ(destroyed, 5000);
}

TEST_F(CollectorTest, WeakCellClearsWhenObjectDies) {
    Roots roots(&gc, 4);
    gc.SetStackScanning(false);
    FillRoot(gc, &roots.slots[0], 32, kGcPointers);
    FillRoot(gc, &roots.slots[1], 32, 0);
    FillRoot(gc, &roots.slots[2], 3000, kGcPointers);
    WeakCell* cells[3];
    for (int i = 0; i < 3; ++i) {
        cells[i] = gc.GetWeakCell(reinterpret_cast<void*>(roots.slots[i]));
        ASSERT_NE(cells[i], nullptr);
        EXPECT_EQ(gc.GetWeakCell(reinterpret_cast<void*>(roots.slots[i])), cells[i]);
    }
    // The cells are kept by a root range of their own.
    RootRange cellRoots(&gc, cells, sizeof(cells));
    void* survivor = reinterpret_cast<void*>(roots.slots[0]);
    roots.slots[1] = roots.slots[2] = 0;
    gc.Collect();
    EXPECT_EQ(cells[0]->Get(), survivor);
    EXPECT_EQ(cells[1]->Get(), nullptr);
    EXPECT_EQ(cells[2]->Get(), nullptr);
}

// A collector whose weak table could not be had still collects and finalizes; it only
// hands out no weak cells.
TEST(CollectorWithoutMemory, NoWeakTableMeansNoWeakCellsAndCollectionsStillFinish) {
    PageHeap pages(1024, FrozenClock);
    NothrowFailures::Arm(0, 1);  // the weak table is the collector's first nothrow allocation
    GarbageCollector gc(&pages);
    NothrowFailures::Disarm();
    gc.SetClock(FrozenClock);
    gc.SetStackScanning(false);
    int destroyed = 0;
    {
        uintptr_t slot = 0;
        RootRange root(&gc, &slot, sizeof(slot));
        slot = reinterpret_cast<uintptr_t>(new (&gc) Finalized(&destroyed));
        EXPECT_EQ(gc.GetWeakCell(reinterpret_cast<void*>(slot)), nullptr);
        gc.Collect();
        EXPECT_EQ(destroyed, 0);
        slot = 0;
        gc.Collect();
    }
    EXPECT_EQ(destroyed, 1);
}

TEST_F(CollectorTest, ExplicitFreeDuringCollectionIsNotFinalized) {
    struct FreesOther : CollectedObject {
        ~FreesOther() override { GarbageCollector::FreeCollected(victim); }
        void* victim = nullptr;
    };
    Roots roots(&gc, 1);
    gc.SetStackScanning(false);
    auto* killer = new (&gc) FreesOther;
    auto* victim = new (&gc) Finalized(&destroyed);
    killer->victim = victim;
    roots.slots[0] = reinterpret_cast<uintptr_t>(victim);  // victim alive, killer dead
    killer = nullptr;
    victim = nullptr;
    gc.Collect();
    EXPECT_EQ(destroyed, 0);
    roots.slots[0] = 0;
    gc.Collect();
    EXPECT_EQ(destroyed, 0);  // freed by the sweep without its destructor
}

TEST_F(CollectorTest, IncrementalBarrierKeepsObjectStoredIntoMarkedContainer) {
    Roots roots(&gc, 2);
    gc.SetStackScanning(false);
    auto* container = new (&gc) Finalized(&destroyed);
    roots.slots[0] = reinterpret_cast<uintptr_t>(container);
    auto* loose = new (&gc) Finalized(&destroyed);
    roots.slots[1] = reinterpret_cast<uintptr_t>(loose);
    gc.SetStepEntryLimit(1);
    gc.StartIncrementalMarking();
    ASSERT_TRUE(gc.IsMarking());
    while (!gc.IsMarked(container)) gc.IncrementalStep();
    // Move the only reference into the already scanned container.
    gc.StoreWithBarrier(&container->next, loose);
    roots.slots[1] = 0;
    while (gc.IsMarking()) gc.IncrementalStep();
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(gc.IsMarked(loose));
}

TEST_F(CollectorTest, RefusedPagesGiveNull) {
    PageHeap small(0, FrozenClock);
    small.SetReserveLimit(PageHeap::kRegionPages);  // one 16 MB reservation
    GarbageCollector limited(&small);
    limited.SetClock(FrozenClock);
    EXPECT_EQ(limited.Allocate(PageHeap::kRegionPages * 4096, 0), nullptr);
    EXPECT_EQ(limited.Allocate(size_t(0xFFFFFFFF), 0), nullptr);
    EXPECT_EQ(limited.AllocArray(0x10000, 0x10001, 0), nullptr);
    EXPECT_NE(limited.Allocate(16, 0), nullptr);
}

TEST_F(CollectorTest, DivisionConstantsGiveExactIndexes) {
    // FindObjectStart relies on them for every offset of every class.
    for (size_t size = 8; size <= 1968; size += 8) {
        auto* p = static_cast<char*>(gc.Allocate(size, 0));
        ASSERT_NE(p, nullptr);
        for (size_t off = 0; off < size; ++off) ASSERT_EQ(gc.FindObjectStart(p + off), p) << size << "+" << off;
    }
}

}  // namespace

namespace {

uint64_t fakeTicks = 0;
uint64_t FakeTicks() { return fakeTicks; }

// The collector's own page requests drive it: with the time gates open, a program that
// only allocates garbage keeps a bounded heap.
class CollectorPolicyTest : public ::testing::TestWithParam<bool> {
protected:
    CollectorPolicyTest() : savedMinimum(GarbageCollector::minimumHeapPages) {
        GarbageCollector::minimumHeapPages = 64;
        fakeTicks = 1;
    }
    ~CollectorPolicyTest() override { GarbageCollector::minimumHeapPages = savedMinimum; }
    uint32_t savedMinimum;
};

TEST_P(CollectorPolicyTest, PageRequestsCollectGarbage) {
    PageHeap pages(0, FakeTicks);
    GarbageCollector gc(&pages);
    gc.SetClock(FakeTicks);
    gc.SetIncremental(GetParam());
    gc.SetStackScanning(false);
    // Some live objects, so that marking has work to spread over steps.
    void* live[256] = {};
    RootRange roots(&gc, live, sizeof(live));
    for (void*& p : live) p = gc.Allocate(64, kGcPointers);
    uint32_t maxHeld = 0;
    // 40 MB of garbage in 1000-byte objects, with 5 ms passing every 16 of them.
    for (int i = 0; i < 40000; ++i) {
        ASSERT_NE(gc.Allocate(1000, kGcPointers), nullptr);
        if (i % 16 == 0) fakeTicks += kPerformanceFrequency / 200;
        if (gc.PagesHeld() > maxHeld) maxHeld = gc.PagesHeld();
    }
    EXPECT_GT(gc.Collections(), 10u);
    EXPECT_LT(maxHeld, 2000u);  // 40 MB would be 10,000 pages
    if (GetParam()) {
        EXPECT_GT(gc.Steps(), 0u);
    }
    for (void* p : live) EXPECT_TRUE(gc.IsMarked(p));
}

// Only incremental marking waits for the gap since the last collection; the full
// collector collects whenever the committed pages run out.
TEST_P(CollectorPolicyTest, ClosedTimeGateHoldsIncrementalMarkingBack) {
    PageHeap pages(0, FakeTicks);
    GarbageCollector gc(&pages);
    gc.SetClock(FakeTicks);
    gc.SetIncremental(GetParam());
    gc.SetStackScanning(false);
    // The clock stands still: never more than the gap since the last collection.
    fakeTicks = GarbageCollector::kCollectionGapTicks;
    for (int i = 0; i < 4000; ++i) ASSERT_NE(gc.Allocate(1000, kGcPointers), nullptr);
    if (GetParam()) {
        EXPECT_EQ(gc.Collections(), 0u);
        EXPECT_GT(gc.PagesHeld(), 900u);
    } else {
        EXPECT_GT(gc.Collections(), 0u);
        EXPECT_LT(gc.PagesHeld(), 900u);
    }
}

INSTANTIATE_TEST_SUITE_P(IncrementalAndFull, CollectorPolicyTest, ::testing::Bool());

}  // namespace

namespace {

// Leaves a pattern in a frame well below the caller and answers where it was.
__attribute__((noinline, no_sanitize_address)) uintptr_t PlantDeep() {
    volatile uint32_t area[4096];
    for (uint32_t i = 0; i < 4096; ++i) area[i] = 0xDEADBEEF;
    return reinterpret_cast<uintptr_t>(&area[1024]);
}

__attribute__((noinline, no_sanitize_address)) uint32_t ReadDead(uintptr_t address) {
    return *reinterpret_cast<volatile uint32_t*>(address);
}

__attribute__((noinline)) void CollectDeep(GarbageCollector& gc, int depth) {
    volatile char pad[512];
    pad[0] = char(depth);
    if (depth > 0) CollectDeep(gc, depth - 1);
    else gc.Collect();
    (void)pad[0];
}

TEST_F(CollectorTest, ClearUnusedStackZeroesWhatTheScansSawBelow) {
    CollectDeep(gc, 64);  // the lowest scanned position is now far down
    uintptr_t planted = PlantDeep();
    ASSERT_EQ(ReadDead(planted), 0xDEADBEEFu);
    gc.ClearUnusedStack(true);
    EXPECT_EQ(ReadDead(planted), 0u);
}

}  // namespace

namespace {

TEST_F(CollectorTest, MarkStackThatCannotGrowLosesNothing) {
    gc.SetMarkStackLimit(512);  // never more than the first 512 entries
    gc.SetStackScanning(false);
    Roots roots(&gc, 2000);
    // Many roots whose children sit on other pages: far more queued entries than fit.
    for (size_t i = 0; i < roots.count; ++i) {
        auto* f = new (&gc) Finalized(&destroyed);
        roots.slots[i] = reinterpret_cast<uintptr_t>(f);
    }
    for (size_t i = 0; i < roots.count; ++i) {
        auto* f = reinterpret_cast<Finalized*>(roots.slots[i]);
        f->next = new (&gc, size_t(100)) Finalized(&destroyed);
        f->next->next = new (&gc, size_t(300)) Finalized(&destroyed);
    }
    gc.Collect();
    EXPECT_EQ(destroyed, 0);
    gc.StartIncrementalMarking();
    while (gc.IsMarking()) gc.IncrementalStep();
    EXPECT_EQ(destroyed, 0);
    for (size_t i = 0; i < roots.count; ++i) roots.slots[i] = 0;
    gc.Collect();
    EXPECT_EQ(destroyed, 6000);
}

TEST_F(CollectorTest, ManyWeakCellsSurviveTableGrowthAndTombstones) {
    gc.SetStackScanning(false);
    constexpr int kCount = 3000;
    Roots objects(&gc, kCount);
    Roots cells(&gc, kCount);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kCount; ++i) {
            if (!objects.slots[i]) FillRoot(gc, &objects.slots[i], 24 + (i % 5) * 8, kGcPointers);
            cells.slots[i] = reinterpret_cast<uintptr_t>(gc.GetWeakCell(reinterpret_cast<void*>(objects.slots[i])));
            ASSERT_NE(cells.slots[i], 0u);
        }
        // Every other object dies; its cell must read null, the others keep theirs.
        for (int i = round % 2; i < kCount; i += 2) objects.slots[i] = 0;
        gc.Collect();
        for (int i = 0; i < kCount; ++i) {
            auto* cell = reinterpret_cast<WeakCell*>(cells.slots[i]);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(cell->Get()), objects.slots[i]) << round << " " << i;
            if (objects.slots[i]) {
                ASSERT_EQ(gc.GetWeakCell(reinterpret_cast<void*>(objects.slots[i])), cell);
            }
        }
    }
}

TEST_F(CollectorTest, LiveHeapAcrossSeveralRegions) {
    gc.SetStackScanning(false);
    constexpr int kBlocks = 12;  // 12 x 2 MB: beyond the first 16 MB reservation
    Roots roots(&gc, kBlocks);
    for (int i = 0; i < kBlocks; ++i) FillRoot(gc, &roots.slots[i], 2 * 1024 * 1024, kGcPointers);
    for (int i = 0; i < kBlocks; ++i) {
        auto* p = reinterpret_cast<char*>(roots.slots[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(gc.FindObjectStart(p + 2 * 1024 * 1024 - 1), p);
    }
    gc.Collect();
    EXPECT_EQ(gc.LargeObjectCount(), uint32_t(kBlocks));
    for (int i = 0; i < kBlocks; ++i) EXPECT_TRUE(gc.IsMarked(reinterpret_cast<void*>(roots.slots[i])));
}

}  // namespace

namespace {

__attribute__((noinline)) bool CollectFromAnotherThreadKeepsMainStackObjects(GarbageCollector& gc, int* destroyed) {
    Finalized* local = new (&gc) Finalized(destroyed);
    std::thread worker([&gc] { gc.Collect(); });
    worker.join();
    return local->destroyed == destroyed && *destroyed == 0;
}

TEST_F(CollectorTest, OnlyTheOwnerThreadCollects) {
    uint32_t before = gc.Collections();
    EXPECT_TRUE(CollectFromAnotherThreadKeepsMainStackObjects(gc, &destroyed));
    EXPECT_EQ(gc.Collections(), before);
}

}  // namespace

// The marking check counts a reference that reached an already marked object without
// the barrier (the sweep would free what it names), and nothing for the same store made
// through the barrier.
TEST_F(CollectorTest, MarkingCheckCountsStoresThatBypassedTheBarrier) {
    struct Case {
        bool throughBarrier;
        uint32_t misses;
    } cases[] = {{true, 0}, {false, 1}};
    for (const Case& c : cases) {
        Roots roots(&gc, 1);
        gc.SetStackScanning(false);
        gc.SetMarkingCheck(true);
        auto* container = new (&gc) Finalized(&destroyed);
        roots.slots[0] = reinterpret_cast<uintptr_t>(container);
        gc.SetStepEntryLimit(1);
        gc.StartIncrementalMarking();
        while (gc.IsMarking() && !gc.IsMarked(container)) gc.IncrementalStep();
        ASSERT_TRUE(gc.IsMarking());
        auto* fresh = new (&gc) Finalized(&destroyed);  // made during the marking: unmarked
        const uint32_t before = gc.MarkingMisses();
        if (c.throughBarrier) gc.StoreWithBarrier(&container->next, fresh);
        else container->next = fresh;
        fresh = nullptr;
        while (gc.IsMarking()) gc.IncrementalStep();
        EXPECT_EQ(gc.MarkingMisses() - before, c.misses) << c.throughBarrier;
        container->next = nullptr;
        gc.Collect();
    }
}
