/*
 * Checks two hash tables keyed by interned names and allocated on a garbage collector.
 * PropertyTable stores a 32-bit value beside each key, while PropertyIndex stores only positions
 * in an entry array that the caller passes to every call. The tests follow both through growth,
 * case rules, removal, rebuilding and clearing, and the last one grows them while the collector is
 * marking. Removal leaves a marker that still counts as a used slot, so the moment of a rebuild
 * depends on past removals as well as on live names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/CountedObject.h"
#include "foundation/GarbageCollector.h"
#include "player/InternTable.h"
#include "player/NameTable.h"
#include "player/OutOfMemory.h"

namespace {

// Supplies the collector and the intern table behind every key. The member order matters: the
// string host takes the addresses of the collector and the flag, and the intern table takes the
// host, so each must be built before its user and destroyed after it.
class NameTableTest : public ::testing::Test {
protected:
    // Goes through the intern table, so a test can ask for a key again just by repeating its text.
    ScriptString* Name(const std::string& text) { return InternTable::StringOf(interns.InternText(text.c_str(), 7)); }

    GarbageCollector gc;
    OutOfMemoryFlag outOfMemory;
    ScriptStringHost host{&gc, &outOfMemory};
    InternTable interns{host};
};

struct Counted : CountedObject {};

}  // namespace

TEST_F(NameTableTest, CapacityIsAPowerOfTwoOfAtLeastTwo) {
    struct Case {
        uint32_t size, capacity;
    } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {10, 16}, {16, 16}, {17, 32}};
    for (const Case& c : cases) {
        PropertyTable* table = PropertyTable::New(&gc, c.size);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->Capacity(), c.capacity) << c.size;
        PropertyIndex* index = PropertyIndex::New(&gc, c.size);
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->Capacity(), c.capacity) << c.size;
    }
}

TEST_F(NameTableTest, ThirteenthNewNameRebuildsTableOfSixteen) {
    PropertyTable* table = PropertyTable::New(&gc, 10);
    // Twelve names fill three quarters of the 16 slots without a rebuild; the next new name
    // doubles the table.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(table->Insert(Name("n" + std::to_string(i)), 8u * i, true));
    EXPECT_EQ(table->Capacity(), 16u);
    EXPECT_EQ(table->UsedCount(), 12u);
    ASSERT_TRUE(table->Insert(Name("n12"), 96, true));
    EXPECT_EQ(table->Capacity(), 32u);
    for (int i = 0; i <= 12; ++i) {
        uint32_t value = 0;
        // The value stored for n0 is 0, the same as the initial value, so for that name only the
        // returned true proves the find.
        ASSERT_TRUE(table->Lookup(Name("n" + std::to_string(i)), &value, true)) << i;
        EXPECT_EQ(value, 8u * i);
    }
}

TEST_F(NameTableTest, CaseFlagDecidesWhetherCaseVariantsShareAPair) {
    PropertyTable* table = PropertyTable::New(&gc, 4);
    // A false flag lets names that differ only in case share one pair; a true flag demands the
    // exact spelling.
    ASSERT_TRUE(table->Insert(Name("Name"), 1, false));
    ASSERT_TRUE(table->Insert(Name("name"), 2, false));  // replaces
    EXPECT_EQ(table->UsedCount(), 1u);
    uint32_t value = 0;
    ASSERT_TRUE(table->Lookup(Name("NAME"), &value, false));
    EXPECT_EQ(value, 2u);
    EXPECT_FALSE(table->Lookup(Name("NAME"), &value, true));

    // The replacing insertion also wrote its own key.
    EXPECT_TRUE(table->Lookup(Name("name"), &value, true));
    // The stored key is now "name", so an exact insert of "Name" finds no match and adds a pair
    // instead of replacing the value 2.
    ASSERT_TRUE(table->Insert(Name("Name"), 3, true));  // a second pair
    EXPECT_EQ(table->UsedCount(), 2u);
    ASSERT_TRUE(table->Lookup(Name("name"), &value, true));
    EXPECT_EQ(value, 2u);
    ASSERT_TRUE(table->Lookup(Name("Name"), &value, true));
    EXPECT_EQ(value, 3u);
}

TEST_F(NameTableTest, RemovedNameIsGoneAndReinsertionTakesAnEmptySlot) {
    PropertyTable* table = PropertyTable::New(&gc, 16);
    ASSERT_TRUE(table->Insert(Name("a"), 1, true));
    ASSERT_TRUE(table->Insert(Name("b"), 2, true));
    // The slot number is taken while the name is still present, so that the same slot can be
    // examined after the removal.
    uint32_t slotOfA = table->FindSlot(Name("a"), true);
    EXPECT_TRUE(table->Remove(Name("a"), true));
    EXPECT_FALSE(table->Remove(Name("a"), true));
    EXPECT_FALSE(table->Lookup(Name("a"), nullptr, true));
    // In an open-addressing table a removed slot needs a marker of its own: if it looked empty, a
    // search would stop there and miss names placed further along.
    EXPECT_EQ(table->SlotAt(slotOfA).key, PropertyTable::kDeletedKey);
    EXPECT_EQ(table->DeletedCount(), 1u);
    ASSERT_TRUE(table->Insert(Name("a"), 5, true));
    EXPECT_EQ(table->SlotAt(slotOfA).key, PropertyTable::kDeletedKey);  // stays until a rebuild
    // Three used slots for two live names: the marker left by the first "a", then "b", then the
    // new "a".
    EXPECT_EQ(table->UsedCount(), 3u);
    uint32_t value = 0;
    ASSERT_TRUE(table->Lookup(Name("a"), &value, true));
    EXPECT_EQ(value, 5u);
}

TEST_F(NameTableTest, ManyRemovalsRebuildAtTheSameCapacityAndKeepTheRest) {
    PropertyTable* table = PropertyTable::New(&gc, 32);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(table->Insert(Name("k" + std::to_string(i)), i + 100, true));
    for (int i = 0; i < 20; i += 2) ASSERT_TRUE(table->Remove(Name("k" + std::to_string(i)), true));
    // used 20 of 32; fill up to the rebuild point with new names
    int added = 0;
    // If the limit is three quarters here too, 24 of the 32 slots may be used, so four new names
    // fit after the 20 and the fifth causes the rebuild. The count of deleted slots then drops to
    // zero and ends the loop.
    while (table->Capacity() == 32 && table->DeletedCount() > 0) {
        ASSERT_TRUE(table->Insert(Name("x" + std::to_string(added)), 7, true));
        ++added;
        // Bounds the loop in case the rebuild never comes.
        ASSERT_LT(added, 40);
    }
    EXPECT_EQ(table->Capacity(), 32u);  // ten deleted slots: same capacity
    EXPECT_EQ(table->DeletedCount(), 0u);
    for (int i = 1; i < 20; i += 2) EXPECT_TRUE(table->Lookup(Name("k" + std::to_string(i)), nullptr, true)) << i;
    // A rebuild must carry over live names only; a removed one must not reappear.
    for (int i = 0; i < 20; i += 2) EXPECT_FALSE(table->Lookup(Name("k" + std::to_string(i)), nullptr, true)) << i;
    for (int i = 0; i < added; ++i) EXPECT_TRUE(table->Lookup(Name("x" + std::to_string(i)), nullptr, true)) << i;
}

TEST_F(NameTableTest, IteratorYieldsEveryLivePairOnce) {
    PropertyTable* table = PropertyTable::New(&gc, 8);
    std::vector<std::string> names = {"alpha", "beta", "gamma", "delta", "epsilon"};
    // Values start at 8 because Next returns 0 at the end; a stored 0 would stop the loop below
    // early.
    for (size_t i = 0; i < names.size(); ++i) table->Insert(Name(names[i]), uint32_t(i + 1) * 8, true);
    table->Remove(Name("gamma"), true);
    OpenHashTableIterator it(table);
    uint32_t sum = 0, count = 0;
    ScriptString* key = nullptr;
    while (uint32_t value = it.Next(&key)) {
        sum += value;
        ++count;
        EXPECT_NE(key, Name("gamma"));
    }
    EXPECT_EQ(count, 4u);
    // Gamma held 3 x 8 = 24, so the other four add up to 96.
    EXPECT_EQ(sum, (1u + 2 + 4 + 5) * 8);
    EXPECT_EQ(it.Next(), 0u);
}

TEST_F(NameTableTest, CountedValuesGainAndLoseReferences) {
    PropertyTable* table = PropertyTable::New(&gc, 4);
    Counted* first = new (&gc) Counted;
    Counted* second = new (&gc) Counted;
    ASSERT_TRUE(table->InsertCounted(Name("slot"), first, true));
    // One reference after the insert means that a new object starts at zero and that the table
    // adds its own.
    EXPECT_EQ(first->References(), 1u);
    ASSERT_TRUE(table->InsertCounted(Name("slot"), second, true));
    // Replacing a value releases the old one. The count is read after it has reached zero, so the
    // object must still be readable then.
    EXPECT_EQ(first->References(), 0u);
    EXPECT_EQ(second->References(), 1u);
    EXPECT_TRUE(table->RemoveAndRelease(Name("slot"), true));
    EXPECT_EQ(second->References(), 0u);
}

TEST_F(NameTableTest, ClearEmptiesButKeepsCapacity) {
    PropertyTable* table = PropertyTable::New(&gc, 2);
    for (int i = 0; i < 10; ++i) table->Insert(Name("c" + std::to_string(i)), 1, true);
    // Read after the inserts, when the table has grown from 2 slots, so the check covers the grown
    // size and not the initial one.
    uint32_t capacity = table->Capacity();
    table->Clear();
    EXPECT_EQ(table->Capacity(), capacity);
    EXPECT_EQ(table->UsedCount(), 0u);
    EXPECT_FALSE(table->Lookup(Name("c3"), nullptr, true));
}

TEST_F(NameTableTest, IndexFindsEntriesByTheirStoredNames) {
    PropertyEntry entries[40] = {};
    PropertyIndex* index = PropertyIndex::New(&gc, 8);
    for (int i = 0; i < 40; ++i) {
        // The entry keeps the low 32 bits of the name's address. The index is given the array and
        // a position, and has to get the name from there.
        entries[i].nameWord = uint32_t(reinterpret_cast<uintptr_t>(Name("P" + std::to_string(i))));
        ASSERT_TRUE(index->Insert(entries, i, false));
    }
    // 40 entries do not fit in 32 slots, so 64 is the smallest power of two possible.
    EXPECT_GE(index->Capacity(), 64u);
    for (int i = 0; i < 40; ++i) {
        int32_t found = -1;
        ASSERT_TRUE(index->Find(entries, Name("p" + std::to_string(i)), &found, false)) << i;
        EXPECT_EQ(found, i);
        // The stored names begin with a capital P, so the lower-case spelling is found only when
        // case is ignored.
        EXPECT_FALSE(index->Find(entries, Name("p" + std::to_string(i)), &found, true));
    }
    EXPECT_TRUE(index->Remove(entries, Name("P7"), true));
    EXPECT_FALSE(index->Find(entries, Name("P7"), nullptr, true));
    EXPECT_TRUE(index->Find(entries, Name("P8"), nullptr, true));
    index->Empty();
    EXPECT_FALSE(index->Find(entries, Name("P8"), nullptr, true));
}

// A rebuild during incremental marking hangs fresh slot storage on a table the marking
// has already passed; the storage must still be marked, or the sweep takes it while the
// table uses it (and the next collection hands it out again).
TEST_F(NameTableTest, TablesGrownDuringIncrementalMarkingKeepTheirSlots) {
    constexpr int kNames = 40;
    // With the stack left out, the local pointers keep nothing alive; the names and tables depend
    // on the two root ranges.
    gc.SetStackScanning(false);
    // Zeroed, because the range is registered as roots before the names are filled in.
    PropertyEntry* entries = new PropertyEntry[kNames]();
    RootRange nameRoots(&gc, entries, kNames * sizeof(PropertyEntry));
    for (int i = 0; i < kNames; ++i)
        entries[i].nameWord = uint32_t(reinterpret_cast<uintptr_t>(Name("grown" + std::to_string(i))));
    void** roots = new void*[2]();
    RootRange tableRoots(&gc, roots, 2 * sizeof(void*));
    auto* index = PropertyIndex::New(&gc, 8);
    auto* table = PropertyTable::New(&gc, 8);
    ASSERT_TRUE(index && table);
    roots[0] = index;
    roots[1] = table;

    // The smallest step lets the loop stop once both tables are marked but marking as a whole is
    // still running.
    gc.SetStepEntryLimit(1);
    gc.StartIncrementalMarking();
    while (gc.IsMarking() && !(gc.IsMarked(index) && gc.IsMarked(table))) gc.IncrementalStep();
    // If marking had already ended, the inserts below would not test growth during it.
    ASSERT_TRUE(gc.IsMarking());
    for (int i = 0; i < kNames; ++i) {
        ASSERT_TRUE(index->Insert(entries, i, true));
        ASSERT_TRUE(table->Insert(entries[i].Name(), 8u * (i + 1), true));
    }
    ASSERT_GE(index->Capacity(), 64u);  // rebuilt while marking ran
    while (gc.IsMarking()) gc.IncrementalStep();
    // Clearing the marks sweeps what the last marking left unmarked.
    gc.Collect();

    for (int i = 0; i < kNames; ++i) {
        int32_t found = -1;
        // Entries must be found by name with their old positions and values, which shows that the
        // rebuilt slots came through the sweep intact.
        EXPECT_TRUE(index->Find(entries, entries[i].Name(), &found, true)) << i;
        EXPECT_EQ(found, i);
        uint32_t value = 0;
        EXPECT_TRUE(table->Lookup(entries[i].Name(), &value, true)) << i;
        EXPECT_EQ(value, 8u * (i + 1));
    }
    delete[] roots;
    delete[] entries;
}
