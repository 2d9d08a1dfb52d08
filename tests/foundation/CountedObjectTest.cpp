#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/CountedObject.h"
#include "foundation/GarbageCollector.h"
#include "foundation/UnreferencedSet.h"

namespace {

uint64_t FrozenClock() { return 0; }

struct Counted : CountedObject {
    explicit Counted(int* counter) : destroyed(counter) {}
    ~Counted() override {
        ++*destroyed;
        CountedSlot::Release(&other);
    }
    int* destroyed;
    Counted* other = nullptr;
};

// Overwrites the dead stack below the caller so that stale copies of addresses from
// earlier calls cannot pin objects in the next purge. Uninstrumented, so that no
// unwritten redzone is left inside its frame.
__attribute__((noinline, no_sanitize_address)) void ScrubStack() {
    volatile char area[32768];
    for (size_t i = 0; i < sizeof(area); ++i) area[i] = 0;
}

// A collector with counted objects named by slots of a heap array, and the steps the cases use.
struct CountedRig {
    CountedRig() : pages(1024, FrozenClock), gc(&pages), objs(new Counted*[kSlots]()) { gc.SetClock(FrozenClock); }
    ~CountedRig() { delete[] objs; }
    CountedRig(const CountedRig&) = delete;
    CountedRig& operator=(const CountedRig&) = delete;
    void Purge() {
        ScrubStack();
        gc.Unreferenced().Purge();
    }
    // Objects are handled only inside these helpers and named only by objs (heap memory
    // the purge does not scan), so the test's own frame holds no stale copies.
    __attribute__((noinline)) void Make(int i) { objs[i] = new (&gc) Counted(&destroyed); }
    __attribute__((noinline)) void MakeChain(int i, int length) {
        Make(i);
        Counted* at = objs[i];
        for (int k = 1; k < length; ++k) {
            Counted* next = new (&gc) Counted(&destroyed);
            CountedSlot::Assign(&at->other, next);
            at = next;
        }
    }
    __attribute__((noinline)) void Forget(int i) { objs[i] = nullptr; }
    __attribute__((noinline)) bool InSet(int i) { return objs[i]->InUnreferencedSet(); }
    __attribute__((noinline)) bool Sticky(int i) { return objs[i]->IsSticky(); }
    __attribute__((noinline)) uint32_t Refs(int i) { return objs[i]->References(); }
    __attribute__((noinline)) uint32_t Word(int i) { return objs[i]->countWord; }
    __attribute__((noinline)) uint32_t SlotIndex(int i) { return Word(i) & CountedObject::kIndexMask; }
    __attribute__((noinline)) void Up(int i, int n = 1) {
        for (int k = 0; k < n; ++k) objs[i]->IncrementCount();
    }
    __attribute__((noinline)) void Down(int i, int n = 1) {
        for (int k = 0; k < n; ++k) objs[i]->DecrementCount();
    }

    static constexpr int kSlots = 16;
    int destroyed = 0;
    PageHeap pages;
    GarbageCollector gc;
    Counted** objs;
};

class CountedObjectTest : public ::testing::Test, public CountedRig {};

TEST_F(CountedObjectTest, NewObjectWaitsInTheSetAndDiesUnnamed) {
    Make(0);
    EXPECT_TRUE(InSet(0));
    EXPECT_EQ(Refs(0), 0u);
    EXPECT_EQ(gc.Unreferenced().Count(), 1u);
    Forget(0);
    Purge();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(gc.Unreferenced().Count(), 0u);
}

TEST_F(CountedObjectTest, GainingAReferenceLeavesTheSetAndLosingItComesBack) {
    Make(0);
    Make(1);
    uint32_t slotBefore = SlotIndex(0);
    Up(0);
    EXPECT_FALSE(InSet(0));
    EXPECT_EQ(Refs(0), 1u);
    Make(2);  // takes the freed slot
    EXPECT_EQ(SlotIndex(2), slotBefore);
    Down(0);
    EXPECT_TRUE(InSet(0));
    EXPECT_NE(SlotIndex(0), slotBefore);
    EXPECT_EQ(gc.Unreferenced().Count(), 3u);
}

TEST_F(CountedObjectTest, SaturatedCountSticks) {
    Make(0);
    Up(0, 253);
    EXPECT_FALSE(Sticky(0));
    Up(0);  // the 254th reference
    EXPECT_TRUE(Sticky(0));
    EXPECT_EQ(Word(0) & CountedObject::kCountMask, 255u);
    Down(0, 300);
    EXPECT_TRUE(Sticky(0));
    EXPECT_EQ(Word(0) & CountedObject::kCountMask, 255u);
    EXPECT_FALSE(InSet(0));
}

TEST_F(CountedObjectTest, DestructorCascadeFinishesInOnePurge) {
    MakeChain(0, 10);  // each holds the next
    EXPECT_EQ(gc.Unreferenced().Count(), 1u);  // only the head is unreferenced
    Forget(0);
    Purge();
    EXPECT_EQ(destroyed, 10);
    EXPECT_EQ(gc.Unreferenced().Count(), 0u);
}

__attribute__((noinline)) int SurvivesWhileNamed(CountedObjectTest* test, GarbageCollector& gc, int* destroyed) {
    Counted* local = new (&gc) Counted(destroyed);
    test->Purge();
    // Still intact: the purge saw the local.
    return local->destroyed == destroyed ? *destroyed : -1;
}

TEST_F(CountedObjectTest, ObjectNamedOnTheStackSurvivesUntilNotNamed) {
    EXPECT_EQ(SurvivesWhileNamed(this, gc, &destroyed), 0);
    EXPECT_EQ(gc.Unreferenced().Count(), 1u);
    Purge();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(CountedObjectTest, CountedSlotAssignMovesReferences) {
    Make(0);
    Make(1);
    Counted** slot = &objs[2];
    CountedSlot::Assign(slot, objs[0]);
    EXPECT_EQ(Refs(0), 1u);
    CountedSlot::Assign(slot, objs[0]);  // same object: nothing changes
    EXPECT_EQ(Refs(0), 1u);
    CountedSlot::Assign(slot, objs[1]);
    EXPECT_EQ(Refs(0), 0u);
    EXPECT_TRUE(InSet(0));
    EXPECT_EQ(Refs(1), 1u);
    CountedSlot::Assign(slot, reinterpret_cast<Counted*>(1));  // stored, not counted
    EXPECT_EQ(reinterpret_cast<uintptr_t>(*slot), 1u);
    EXPECT_EQ(Refs(1), 0u);
    CountedSlot::Release(slot);
    EXPECT_EQ(*slot, nullptr);
}

TEST_F(CountedObjectTest, FullSetPurgesThenMakesCountsSticky) {
    gc.Unreferenced().SetSlotLimit(64);
    Counted* held[64];  // on the stack: every one is pinned
    for (Counted*& h : held) h = new (&gc) Counted(&destroyed);
    EXPECT_EQ(gc.Unreferenced().UsedSlots(), 64u);
    Make(0);
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(Sticky(0));
    EXPECT_EQ(Word(0) & CountedObject::kInSet, 0u);
    EXPECT_EQ(Word(0) & CountedObject::kIndexMask, 0u);
    // The collector reclaims it once nothing names it.
    Forget(0);
    for (Counted*& h : held) h->IncrementCount();
    gc.SetStackScanning(false);
    gc.Collect();
    EXPECT_GE(destroyed, 1);
}

constexpr int kMany = 6000;  // more than the first table holds

// Runs body on a thread of its own whose stack is newly mapped and so all zero: a collector
// made there scans no word that earlier code left on a stack.
template <typename F>
void RunOnFreshStack(F body) {
    constexpr size_t kStackBytes = 8u << 20;  // a default thread stack
    void* stack = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    ASSERT_NE(stack, MAP_FAILED);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, kStackBytes);
    pthread_t thread;
    auto run = [](void* f) -> void* {
        (*static_cast<F*>(f))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    munmap(stack, kStackBytes);
}

// The objects are named only in this frame, which the next purge's stack scrub clears, so
// no copy of one is left in the frame of the case.
__attribute__((noinline)) void FillFreeAndRefillSlots(GarbageCollector& gc, int* destroyed) {
    Counted* held[kMany];  // pinned by the stack through every purge
    for (Counted*& h : held) h = new (&gc) Counted(destroyed);
    EXPECT_GT(gc.Unreferenced().CapacitySlots(), 4096u);
    EXPECT_EQ(gc.Unreferenced().Count(), uint32_t(kMany));
    // Free every third slot, then fill them again.
    for (int i = 0; i < kMany; i += 3) held[i]->IncrementCount();
    uint32_t used = gc.Unreferenced().UsedSlots();
    for (int i = 0; i < kMany; i += 3) held[i]->DecrementCount();
    EXPECT_EQ(gc.Unreferenced().UsedSlots(), used);
    for (int i = 0; i < kMany; ++i)
        ASSERT_EQ(gc.Unreferenced().Count() > 0 && held[i]->InUnreferencedSet(), true) << i;
    for (Counted*& h : held) h = nullptr;
}

// On a fresh stack for the same reason as the purge-rate case below: a stale word of an
// earlier case can name one of its objects.
TEST_F(CountedObjectTest, SlotsStayValidAcrossTableGrowth) {
    RunOnFreshStack([] {
        auto rig = std::make_unique<CountedRig>();
        FillFreeAndRefillSlots(rig->gc, &rig->destroyed);
        rig->Purge();
        EXPECT_EQ(rig->destroyed, kMany);
        EXPECT_EQ(rig->gc.Unreferenced().Count(), 0u);
    });
}

struct RecordingHook : CollectorHook {
    using CollectorHook::CollectorHook;
    void PurgeStarting() override { events.push_back('s'); }
    void ObjectAboutToBeDestroyed(void*) override { events.push_back('d'); }
    void PurgeFinished() override { events.push_back('f'); }
    void MarkingFinished() override { events.push_back('m'); }
    void CollectionFinished() override { events.push_back('c'); }
    std::string events;
};

struct PurgeCounter : CollectorHook {
    using CollectorHook::CollectorHook;
    void PurgeStarting() override { ++purges; }
    int purges = 0;
};

// Purges that the additions start, while each new object is dropped at once.
__attribute__((noinline)) int PurgesForGarbage(CountedRig* test, PurgeCounter& hook, int objects) {
    const int before = hook.purges;
    for (int i = 0; i < objects; ++i) {
        test->Make(0);
        test->Forget(0);
    }
    return hook.purges - before;
}

// The same while every new object stays named on the stack, so purges destroy nothing.
__attribute__((noinline)) int PurgesForSurvivors(GarbageCollector& gc, PurgeCounter& hook, int* destroyed) {
    constexpr int kHeld = 40000;
    Counted* held[kHeld];
    const int before = hook.purges;
    for (Counted*& h : held) h = new (&gc) Counted(destroyed);
    const int purges = hook.purges - before;
    for (Counted*& h : held) h = nullptr;
    return purges;
}

// A purge scans the whole stack, so one that finds little to destroy is not repeated as
// soon; once purges destroy most of the set again they come every margin additions.
// Its objects land where earlier cases' did, and a word those cases left in the frames
// above a case body can name one and keep it; so it runs on a fresh stack.
TEST_F(CountedObjectTest, PurgesThatDestroyLittleComeLessOften) {
    RunOnFreshStack([] {
        auto rig = std::make_unique<CountedRig>();  // made on this thread: its purges scan this stack
        PurgeCounter hook(&rig->gc);
        const int garbage = PurgesForGarbage(rig.get(), hook, 40000);
        EXPECT_GE(garbage, 40000 / int(UnreferencedSet::kPurgeMargin) - 1);
        // With one margin for every purge these would be more than the garbage's.
        EXPECT_LT(PurgesForSurvivors(rig->gc, hook, &rig->destroyed), garbage);
        rig->Purge();
        EXPECT_EQ(rig->gc.Unreferenced().Count(), 0u);
        EXPECT_NEAR(PurgesForGarbage(rig.get(), hook, 40000), garbage, 1);
        rig->Purge();
        EXPECT_EQ(rig->destroyed, 3 * 40000);
        EXPECT_EQ(rig->gc.Unreferenced().Count(), 0u);
    });
}

TEST_F(CountedObjectTest, HooksSeePurgeAndCollectionPhases) {
    RecordingHook hook(&gc);
    Make(0);
    Make(1);
    Forget(0);
    Forget(1);
    Purge();
    EXPECT_EQ(hook.events, "sddf");
    hook.events.clear();
    gc.SetStackScanning(false);
    gc.Collect();
    EXPECT_EQ(hook.events, "mc");
}

}  // namespace

namespace {

struct Box : CollectedObject {
    Counted* held = nullptr;
    GcPointerField<Box> link;
    Counted* slot = nullptr;  // stored through CountedSlot
};

TEST_F(CountedObjectTest, CountedStoreMovesCountsAndPassesTheBarrier) {
    gc.SetStackScanning(false);
    Box** root = new Box*[1]();
    RootRange range(&gc, root, sizeof(Box*));
    root[0] = new (&gc) Box;
    Make(0);
    Make(1);
    Make(2);
    gc.SetStepEntryLimit(1);
    gc.StartIncrementalMarking();
    while (gc.IsMarking() && !gc.IsMarked(root[0])) gc.IncrementalStep();
    ASSERT_TRUE(gc.IsMarking());
    gc.StoreCountedWithBarrier(root[0], &root[0]->held, objs[0]);
    EXPECT_EQ(Refs(0), 1u);
    gc.StoreCountedWithBarrier(root[0], &root[0]->held, objs[1]);
    EXPECT_EQ(Refs(0), 0u);
    EXPECT_TRUE(InSet(0));
    EXPECT_EQ(Refs(1), 1u);
    // The field store passes the same barrier.
    Box* other = new (&gc) Box;
    root[0]->link.Set(other);
    other = nullptr;
    // So does a counted slot inside a collected object; one outside is stored plainly.
    CountedSlot::Assign(&root[0]->slot, objs[2]);
    EXPECT_EQ(Refs(2), 1u);
    Counted* outside = nullptr;
    CountedSlot::Assign(&outside, objs[2]);
    EXPECT_EQ(outside, objs[2]);
    EXPECT_EQ(Refs(2), 2u);
    CountedSlot::Release(&outside);
    Forget(1);
    Forget(2);
    while (gc.IsMarking()) gc.IncrementalStep();
    EXPECT_TRUE(gc.IsMarked(root[0]->held));
    EXPECT_TRUE(gc.IsMarked(root[0]->link.Get()));
    EXPECT_TRUE(gc.IsMarked(root[0]->slot));
    EXPECT_EQ(root[0]->slot->References(), 1u);
    delete[] root;
}

}  // namespace
