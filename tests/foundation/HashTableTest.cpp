/*
 * Checks the chained rules of a hash table from integer keys to integer values, then of its
 * variant keyed by strings. The tests insert, look up, remove and iterate, and watch the bucket
 * count, the entry count and the pairs handed to the release hook. Zero doubles as "not found" and
 * as the end of an iteration, so stored values start at 1. The string tests add case folding, key
 * ownership and the exact hash arithmetic.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "foundation/HashTable.h"
#include "foundation/TextHelpers.h"

namespace {

// Records every released pair.
class RecordingTable : public HashTable {
public:
    using HashTable::HashTable;
    // Called by the table for a pair that is replaced, removed or cleared; keeping the pair lets a
    // test see what left and in which order.
    void ReleaseEntry(Key key, Value value) override { released.push_back({key, value}); }
    std::vector<std::pair<Key, Value>> released;
};

}  // namespace

TEST(HashTable, GrowsWhenHalfTheBucketsAreUsed) {
    // The insert that brings the count to half the buckets doubles them: 2 of 4 gives 8, 3 of 8
    // stays, 4 of 8 gives 16. The final lookups show that rehashing lost nothing.
    HashTable t(4, 0);
    t.Insert(1, 10);
    EXPECT_EQ(t.BucketCount(), 4u);
    t.Insert(2, 20);
    EXPECT_EQ(t.BucketCount(), 8u);
    t.Insert(3, 30);
    EXPECT_EQ(t.BucketCount(), 8u);
    t.Insert(4, 40);
    EXPECT_EQ(t.BucketCount(), 16u);
    for (HashTable::Key k = 1; k <= 4; ++k) EXPECT_EQ(t.GetOrNull(k), k * 10);
}

TEST(HashTable, ReplacingAKeyReleasesTheOldPairAndKeepsTheCount) {
    RecordingTable t(8, 0);
    t.Insert(5, 50);
    t.Insert(5, 51);
    EXPECT_EQ(t.Count(), 1u);
    ASSERT_EQ(t.released.size(), 1u);
    EXPECT_EQ(t.released[0].second, 50u);
    EXPECT_EQ(t.GetOrNull(5), 51u);
}

TEST(HashTable, RemoveReleasesAndLowersTheCount) {
    RecordingTable t(8, 0);
    t.Insert(1, 1);
    t.Insert(9, 9);  // same bucket as 1 while there are 8 buckets
    EXPECT_TRUE(t.Remove(1));
    EXPECT_FALSE(t.Remove(1));
    EXPECT_EQ(t.Count(), 1u);
    EXPECT_EQ(t.GetOrNull(9), 9u);
    HashTable::Value v = 0;
    EXPECT_FALSE(t.Lookup(1, &v));
    t.Clear();
    EXPECT_EQ(t.Count(), 0u);
    // One pair came from the successful Remove and one from Clear; the failed Remove released
    // nothing.
    EXPECT_EQ(t.released.size(), 2u);
}

TEST(HashTable, WithoutBucketsEveryOperationFailsSafely) {
    HashTable t(0, 0);  // what a failed bucket allocation leaves
    EXPECT_EQ(t.BucketCount(), 0u);
    EXPECT_FALSE(t.Insert(1, 1));
    HashTable::Value v;
    EXPECT_FALSE(t.Lookup(1, &v));
    EXPECT_FALSE(t.Remove(1));
    EXPECT_EQ(t.GetOrNull(1), 0u);
    HashTableIterator it(&t);
    EXPECT_EQ(it.Next(), 0u);
}

TEST(HashTable, IteratorAndForEachVisitEveryEntryOnceInTheSameOrder) {
    HashTable t(4, 0);
    for (HashTable::Key k = 1; k <= 40; ++k) t.Insert(k * 7919, k);
    std::vector<HashTable::Value> each;
    // The lambda captures nothing, so the vector travels through the context pointer.
    t.ForEach([](HashTable::Value v, void* c) { static_cast<std::vector<HashTable::Value>*>(c)->push_back(v); }, &each);
    std::vector<HashTable::Value> walked;
    HashTableIterator it(&t);
    while (HashTable::Value v = it.Next()) walked.push_back(v);
    EXPECT_EQ(walked, each);
    EXPECT_EQ(std::set<HashTable::Value>(walked.begin(), walked.end()).size(), 40u);
    HashTableIterator none(nullptr);
    EXPECT_EQ(none.Next(), 0u);
}

TEST(StringKeyHashTable, CaseBitDecidesWhetherKeysMatchAcrossCase) {
    StringKeyHashTable loose(16, 0);
    StringKeyHashTable strict(16, StringKeyHashTable::kCaseSensitive);
    loose.Insert("Name", 1);
    strict.Insert("Name", 1);
    EXPECT_EQ(loose.GetOrNull("NAME"), 1u);
    EXPECT_EQ(strict.GetOrNull("NAME"), 0u);
    EXPECT_EQ(strict.GetOrNull("Name"), 1u);
    EXPECT_EQ(HashString("Name"), HashString("NAME"));
}

TEST(StringKeyHashTable, OwningTableFreesReplacedAndRemovedKeys) {
    // Under the leak checker an unfreed key fails the run.
    StringKeyHashTable t(4, StringKeyHashTable::kOwnsKeys);
    t.Insert(DuplicateText("alpha"), 1);
    // Without the case bit this matches "alpha", so it replaces that entry instead of adding a
    // second.
    t.Insert(DuplicateText("ALPHA"), 2);
    EXPECT_EQ(t.Count(), 1u);
    EXPECT_EQ(t.GetOrNull("alpha"), 2u);
    t.Insert(DuplicateText("beta"), 3);
    EXPECT_TRUE(t.Remove("beta"));
    // Left in place so that the table's destruction has keys to free.
    t.Insert(DuplicateText("gamma"), 4);
}

TEST(StringKeyHashTable, HashStringFoldsAndShifts) {
    EXPECT_EQ(HashString(""), 0u);
    EXPECT_EQ(HashString("a"), static_cast<uint32_t>('A'));
    // In numbers, 0x41 shifted left by 4 is 0x410, and XOR with 0x42 gives 0x452.
    EXPECT_EQ(HashString("ab"), (static_cast<uint32_t>('A') << 4) ^ 'B');
    // The top nibble comes back at the bottom.
    uint32_t h = 0;
    // Subtracting 32 upper-cases ASCII lowercase letters only. Seven letters fill the top nibble,
    // so from the eighth on the wrap matters.
    for (const char* p = "abcdefghij"; *p; ++p) h = (h >> 28) ^ (h << 4) ^ static_cast<uint32_t>(*p - 32);
    EXPECT_EQ(HashString("abcdefghij"), h);
}
