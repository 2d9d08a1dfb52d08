/*
 * Checks the 32-bit tagged word that holds a script value, the counts it keeps on objects, the
 * cells that pair a value with an interned name, and the value stack. Small integers and special
 * values live in the word itself, while other numbers go into boxes allocated from the collector.
 * Plain sets and copies take no reference, while the Assign calls do, and an object whose count
 * falls to zero waits in the collector's unreferenced set. Running out of memory or stack room
 * raises a flag that the tests read and clear.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/CountedObject.h"
#include "foundation/GarbageCollector.h"
#include "player/OutOfMemory.h"
#include "player/ScriptValue.h"
#include "player/ValueCell.h"
#include "player/ValueStack.h"

namespace {

// Time stands still for the page heap and the collector, so their work cannot vary with the speed
// of the machine.
uint64_t FrozenClock() { return 0; }

// The least a counted object can be. Tests store its address as an ActionObject pointer but read
// its counts only through this type.
struct TestObject : CountedObject {};

class ScriptValueTest : public ::testing::Test {
protected:
    ScriptValueTest() : pages(512, FrozenClock), gc(&pages), heap{&gc, &oom} { gc.SetClock(FrozenClock); }
    // Declaration order matters: the collector is built on the pages and destroyed before them,
    // and the heap refers to both the collector and the flag.
    PageHeap pages;
    GarbageCollector gc;
    OutOfMemoryFlag oom;
    ScriptHeap heap;
};

// Three bits of the word are the tag, which leaves 29 for the integer: -268435456 to 268435455, or
// -2^28 to 2^28 - 1. One step outside either end the number becomes a boxed double, which holds
// every int32 exactly.
TEST_F(ScriptValueTest, IntegersInlineWithin29Bits) {
    struct Case {
        int32_t n;
        bool inlined;
    } cases[] = {{0, true},           {1, true},          {-1, true},         {268435455, true},
                 {-268435456, true},  {268435456, false}, {-268435457, false}, {INT32_MAX, false},
                 {INT32_MIN, false}};
    for (const Case& c : cases) {
        ScriptValue v;
        v.SetInt32(c.n, heap);
        EXPECT_EQ(v.Tag() == ScriptValue::kTagInteger, c.inlined) << c.n;
        EXPECT_EQ(v.GetType(), c.inlined ? ScriptValue::kTypeInteger : ScriptValue::kTypeDouble) << c.n;
        EXPECT_TRUE(v.IsNumber());
        EXPECT_EQ(v.GetNumber(), double(c.n)) << c.n;
    }
}

// A double is stored inline when it is whole and within the 29-bit range, so 1.0 is an integer
// while 0.5 and 268435456.0 get boxes.
TEST_F(ScriptValueTest, NumbersRoundTripThroughBoxes) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double d;
        bool inlined;
    } cases[] = {{1.0, true},   {-0.0, true},      {0.5, false},        {-2.5, false},  {268435455.0, true},
                 {268435456.0, false}, {-268435456.0, true}, {1e300, false}, {-1e-300, false}, {inf, false},
                 {-inf, false}, {4294967296.0, false}};
    for (const Case& c : cases) {
        ScriptValue v;
        v.SetNumber(c.d, heap);
        EXPECT_EQ(v.Tag() == ScriptValue::kTagInteger, c.inlined) << c.d;
        EXPECT_EQ(v.GetNumber(), c.d) << c.d;
        if (!c.inlined) {
            EXPECT_EQ(v.Tag(), uint32_t(ScriptValue::kTagDouble));
            EXPECT_TRUE(gc.OwnsAddress(v.GetObjectPointer()));
        }
    }
    // Checked apart from the table because -0.0 == 0.0, so the comparison there cannot see the
    // lost sign. NaN is apart too, since it equals nothing, not even itself.
    ScriptValue minusZero;
    minusZero.SetNumber(-0.0, heap);
    EXPECT_EQ(minusZero.word, 0u);  // the integer 0, sign dropped
    EXPECT_FALSE(std::signbit(minusZero.GetNumber()));
    ScriptValue nan;
    nan.SetNumber(std::nan(""), heap);
    EXPECT_EQ(nan.Tag(), uint32_t(ScriptValue::kTagDouble));
    EXPECT_TRUE(std::isnan(nan.GetNumber()));
    EXPECT_FALSE(oom.IsRaised());
}

// The words 2, 10, 18 and 50 share the low three bits 010, the tag, and differ only above them.
// False and true are 32 apart, a single bit, and any nonzero argument such as 7 must give exactly
// 50.
TEST_F(ScriptValueTest, SpecialWords) {
    ScriptValue v;
    EXPECT_EQ(v.word, 2u);
    EXPECT_TRUE(v.IsUndefined() && v.IsNullOrUndefined());
    v.SetBoolean(7);
    EXPECT_EQ(v.word, 50u);
    EXPECT_TRUE(v.GetBoolean());
    EXPECT_EQ(v.GetType(), ScriptValue::kTypeBoolean);
    v.SetBoolean(0);
    EXPECT_EQ(v.word, 18u);
    EXPECT_FALSE(v.GetBoolean());
    v.AssignNull();
    EXPECT_EQ(v.word, 10u);
    EXPECT_TRUE(v.IsNull() && v.IsNullOrUndefined() && !v.IsUndefined());
    EXPECT_FALSE(v.IsNumber());
}

// Uses a small heap of its own, so that exhausting it leaves the fixture's collector alone.
TEST_F(ScriptValueTest, FailedBoxingGivesUndefinedAndRaisesTheFlag) {
    PageHeap tiny(0, FrozenClock);
    tiny.SetReserveLimit(PageHeap::kRegionPages);
    GarbageCollector small(&tiny);
    small.SetClock(FrozenClock);
    // Take almost everything, then boxes until none is left.
    ASSERT_NE(small.Allocate((PageHeap::kRegionPages - 64) * 4096, 0), nullptr);
    OutOfMemoryFlag flag;
    ScriptHeap smallHeap{&small, &flag};
    ScriptValue v;
    int boxes = 0;
    // Adding 0.25 keeps each number fractional, so each needs a box. The bound only stops the loop
    // if the flag never rises: a million boxes of 8 bytes would far exceed the 64 pages, 262144
    // bytes, left over.
    while (!flag.IsRaised() && boxes < 1000000) {
        v.SetNumber(0.25 + boxes, smallHeap);
        ++boxes;
    }
    EXPECT_TRUE(flag.IsRaised());
    EXPECT_EQ(v.word, ScriptValue::kUndefinedWord);
    flag.Clear();
    // An integer too large for the word needs a box as well, so it fails in the same way. The flag
    // was cleared first so that this failure shows by itself.
    v.SetInt32(INT32_MAX, smallHeap);
    EXPECT_TRUE(flag.IsRaised());
    EXPECT_TRUE(v.IsUndefined());
}

// The object starts with no references; the first counted assignment brings it to 1.
__attribute__((noinline)) TestObject* MakeObject(GarbageCollector& gc) { return new (&gc) TestObject; }

TEST_F(ScriptValueTest, AssignmentKeepsCounts) {
    TestObject* object = MakeObject(gc);
    ScriptValue a, b;
    a.AssignObjectPointer(reinterpret_cast<ActionObject*>(object));
    EXPECT_EQ(object->References(), 1u);
    a.Assign(a);  // itself: no change
    EXPECT_EQ(object->References(), 1u);
    b.Assign(a);
    EXPECT_EQ(object->References(), 2u);
    // The raw copy overwrites the word without releasing what it held. The counts still balance
    // because b already held this same object: its earlier reference is the one that Release gives
    // back, from 2 to 1.
    b.CopyConstruct(a);  // a copy takes no count
    EXPECT_EQ(object->References(), 2u);
    b.Release();
    EXPECT_TRUE(b.IsUndefined());
    EXPECT_EQ(object->References(), 1u);
    EXPECT_FALSE(object->InUnreferencedSet());
    // The last release does not destroy the object at once, so its count can still be read here.
    a.Release();
    EXPECT_EQ(object->References(), 0u);
    EXPECT_TRUE(object->InUnreferencedSet());
    EXPECT_TRUE(a.IsUndefined());
}

// A collected container with value slots, as script objects will be.
struct Holder : CountedObject {
    // Returns the references the slots still hold when the holder is destroyed; without this the
    // counts of their objects would stay too high.
    ~Holder() override {
        ScriptValue::ClearCollectedSlot(&slot);
        ScriptValue::ClearCollectedSlot(&other);
    }
    ScriptValue slot;
    ScriptValue other;
};

TEST_F(ScriptValueTest, SlotAssignmentInCollectedObjectCounts) {
    auto* holder = new (&gc) Holder;
    TestObject* object = MakeObject(gc);
    ScriptValue value;
    // SetObjectPointer takes no reference, so the count of 1 below comes from the slot alone.
    value.SetObjectPointer(reinterpret_cast<ActionObject*>(object));
    ScriptValueSlot::Assign(&holder->slot, value);
    EXPECT_EQ(object->References(), 1u);
    ScriptValueSlot::Assign(&holder->slot, value);  // same value: nothing
    EXPECT_EQ(object->References(), 1u);
    // Clearing drops the reference and leaves the word 0, which is not the undefined word, 2.
    ScriptValue::ClearCollectedSlot(&holder->slot);
    EXPECT_EQ(holder->slot.word, 0u);
    EXPECT_EQ(object->References(), 0u);
}

TEST_F(ScriptValueTest, CellPairsRealValueWithInternedName) {
    auto* holder = new (&gc) Holder;
    TestObject* object = MakeObject(gc);
    ScriptValue value;
    value.SetObjectPointer(reinterpret_cast<ActionObject*>(object));
    ScriptValueSlot::Assign(&holder->slot, value);
    // Any collected word tagged 5 stands for an interned string here.
    void* fakeString = gc.Allocate(16, 0);
    ScriptValue name;
    name.SetInternedStringObject(static_cast<ScriptString*>(fakeString));
    // The slot now points to a cell that holds the object and the name. GetType and GetObject read
    // through it, so code that knows nothing of cells still sees the object.
    holder->slot.AttachCellInCollected(name, heap);
    ASSERT_EQ(holder->slot.Tag(), uint32_t(ScriptValue::kTagCell));
    EXPECT_EQ(holder->slot.GetType(), ScriptValue::kTypeObject);  // readers see the real value
    EXPECT_EQ(holder->slot.GetObject(), reinterpret_cast<ActionObject*>(object));
    EXPECT_EQ(holder->slot.GetPairSecondary().word, name.word);
    EXPECT_EQ(object->References(), 1u);  // moved into the cell, not doubled
    // Fetched while still attached, since the slot no longer leads to the cell after the next
    // attach.
    ValueCell* cell = holder->slot.GetCell();
    EXPECT_EQ(cell->References(), 1u);
    // A value that is not interned takes the cell away again.
    ScriptValue number;
    number.SetInt32(3, heap);
    // The slot takes the object back with a reference of its own, while the dropped cell keeps the
    // one it has until it is destroyed: 1 + 1 = 2.
    holder->slot.AttachCellInCollected(number, heap);
    EXPECT_EQ(holder->slot.GetType(), ScriptValue::kTypeObject);
    EXPECT_EQ(holder->slot.Tag(), uint32_t(ScriptValue::kTagObject));
    EXPECT_EQ(object->References(), 2u);  // the slot's and the dropped cell's, until it dies
    EXPECT_EQ(cell->References(), 0u);
    EXPECT_TRUE(cell->InUnreferencedSet());
    // A value without a cell has no name to give and answers undefined.
    EXPECT_EQ(ScriptValue{}.GetPairSecondary().word, ScriptValue::kUndefinedWord);
}

// Popping an empty stack overwrites the output with undefined instead of leaving the old value.
// Growth happens on a push to a full stack: 128 values fit in 128 slots, and the 129th doubles
// them to 256.
TEST_F(ScriptValueTest, StackPopsUndefinedWhenEmptyAndDoublesWhenFull) {
    ValueStack stack(&gc, &oom);
    ScriptValue out;
    out.SetBoolean(1);
    stack.Pop(&out);
    EXPECT_TRUE(out.IsUndefined());
    ScriptValue v;
    for (int i = 0; i < 128; ++i) {
        v.SetInt32(i, heap);
        stack.Push(v);
    }
    EXPECT_EQ(stack.Capacity(), 128u);
    v.SetInt32(128, heap);
    stack.Push(v);
    EXPECT_EQ(stack.Capacity(), 256u);
    EXPECT_EQ(stack.Count(), 129u);
    EXPECT_EQ(stack.Size(), 256u * 4);  // the root range follows the array
    // Slot 200 lies in the new half, above the 129 values; the collector scans it as well, so it
    // must hold a valid word.
    EXPECT_EQ(stack.At(200).word, ScriptValue::kUndefinedWord);
    for (int i = 128; i >= 0; --i) {
        stack.Pop(&out);
        ASSERT_EQ(out.GetInteger(), i);
        // A popped slot is reset, because the whole array is a root and a stale word would keep
        // its object alive.
        ASSERT_TRUE(stack.At(uint32_t(i)).IsUndefined());
    }
    stack.Push(v);
    stack.Drop();
    EXPECT_EQ(stack.Count(), 0u);
    EXPECT_TRUE(stack.At(0).IsUndefined());
    EXPECT_FALSE(oom.IsRaised());
}

// Pushes 129 and 130 are dropped and raise the flag; the value 127 stays on top, neither
// overwritten nor moved.
TEST_F(ScriptValueTest, StackThatCannotGrowKeepsItsValues) {
    ValueStack stack(&gc, &oom);
    stack.SetCapacityLimit(128);
    ScriptValue v;
    for (int i = 0; i < 130; ++i) {
        v.SetInt32(i, heap);
        stack.Push(v);
    }
    EXPECT_TRUE(oom.IsRaised());
    EXPECT_EQ(stack.Count(), 128u);
    EXPECT_EQ(stack.Capacity(), 128u);
    EXPECT_EQ(stack.At(127).GetInteger(), 127);
}

TEST_F(ScriptValueTest, StackStopsGrowingAtItsCap) {
    ValueStack stack(&gc, &oom);
    ScriptValue v;
    v.SetInt32(7, heap);
    // Small integers need no boxes, so only the growth of the stack itself takes memory here.
    for (uint32_t i = 0; i < ValueStack::kMaxValues; ++i) stack.Push(v);
    // The last doubling stops at the cap, so every value up to it fits.
    EXPECT_FALSE(oom.IsRaised());
    EXPECT_EQ(stack.Count(), ValueStack::kMaxValues);
    EXPECT_EQ(stack.Capacity(), ValueStack::kMaxValues);
    stack.Push(v);
    EXPECT_TRUE(oom.IsRaised());
    EXPECT_EQ(stack.Count(), ValueStack::kMaxValues);
    EXPECT_EQ(stack.Capacity(), ValueStack::kMaxValues);
    // A limit from a test cannot lift the cap.
    stack.SetCapacityLimit(ValueStack::kMaxValues * 2);
    // Cleared so that the flag seen below can only come from the push that follows.
    oom.Clear();
    stack.Push(v);
    EXPECT_TRUE(oom.IsRaised());
    EXPECT_EQ(stack.Capacity(), ValueStack::kMaxValues);
}

// The local copy of the box's address stays in this function's frame, which is gone before the
// caller collects.
__attribute__((noinline)) void PushBoxed(ValueStack& stack, const ScriptHeap& heap, double d) {
    ScriptValue v;
    v.SetNumber(d, heap);
    stack.Push(v);
}

TEST_F(ScriptValueTest, StackIsARootOfTheCollector) {
    ValueStack stack(&gc, &oom);
    PushBoxed(stack, heap, 0.75);
    // With the machine stack left out of the scan, the value stack's root range is what must keep
    // the box alive. Collect has to run before Pop, since popping resets the slot that refers to
    // the box.
    gc.SetStackScanning(false);
    gc.Collect();
    ScriptValue out;
    stack.Pop(&out);
    EXPECT_TRUE(gc.IsMarked(out.GetObjectPointer()));
    EXPECT_EQ(out.GetNumber(), 0.75);
}

}  // namespace
