/*
 * Exercises the cache that keeps glyph data under a byte budget and an entry limit, and the
 * reference-counted image stored in it. A lookup that misses calls a maker function with a context
 * pointer, and the cache then holds the value it returns until eviction, removal, clearing or its
 * own destruction. CountedValue and Maker count those calls, so the tests can tell who owns a
 * value at each point. Values live outside the cache and are declared before it, since it still
 * releases them when destroyed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "text/GlyphCache.h"
#include "text/GlyphImage.h"

namespace {

// A value that counts how the cache holds and lets go of it.
class CountedValue : public GlyphCacheValue {
public:
    explicit CountedValue(uint32_t size) : size(size) {}
    uint32_t ChargedBytes() const override { return size; }
    void HoldForCache() override { holds++; }
    void ReleaseFromCache() override { releases++; }
    uint32_t size;
    // Counters only: releasing never deletes the object, so a test can inspect a value after the
    // cache has let go of it.
    int holds = 0;
    int releases = 0;
};

// Context for Make: the value to hand out, and how often the cache asked for one. A null `next`
// plays a maker that fails.
struct Maker {
    CountedValue* next = nullptr;
    int calls = 0;
};

GlyphCacheValue* Make(void* context) {
    Maker& m = *static_cast<Maker*>(context);
    m.calls++;
    return m.next;
}

std::vector<uint32_t> Key(uint32_t words, uint32_t seed) {
    std::vector<uint32_t> k(words);
    // Seeds give non-overlapping keys for these lengths: five words from seed 1 are 31 to 35, from
    // seed 2 they are 62 to 66.
    for (uint32_t i = 0; i < words; i++) k[i] = seed * 31 + i;
    return k;
}

TEST(GlyphCacheTest, CreateRefusesBadParameters) {
    // The refused cases each spoil one parameter: an unknown kind, a zero budget, a zero entry
    // limit, a key of no words, and too many bucket bits.
    struct Case {
        uint32_t budget, maxEntries, kind, bits, words;
        bool made;
    } cases[] = {
        {100, 10, 0, 4, 5, true}, {100, 10, 1, 4, 10, true}, {100, 10, 2, 4, 5, false},
        {0, 10, 0, 4, 5, false},  {100, 0, 0, 4, 5, false},  {100, 10, 0, 4, 0, false},
        {100, 10, 0, 30, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlyphCache::Create(c.budget, c.maxEntries, c.kind, c.bits, c.words) != nullptr, c.made)
            << c.budget << " " << c.maxEntries << " " << c.kind << " " << c.bits << " " << c.words;
    auto fields = GlyphCache::Create(GlyphCache::kFieldBudget, GlyphCache::kMaxEntries, GlyphCache::kFields,
                                     GlyphCache::kBucketBits, GlyphCache::kFieldKeyWords);
    ASSERT_NE(fields, nullptr);
    // A five-word key costs 40 bytes per entry, the figure the budget sums in the tests below rely
    // on.
    EXPECT_EQ(fields->EntrySize(), 40u);
}

// lookup2 over words: values from an independent implementation; the word count (not
// the byte count) goes into c, so the same leading words differ by length.
TEST(GlyphCacheTest, HashOfWordKeys) {
    struct Case {
        std::vector<uint32_t> key;
        uint32_t hash;
    } cases[] = {
        {{1}, 0x9fd04a4au},
        {{1, 2}, 0x875d84b7u},
        {{1, 2, 3, 4, 5}, 0xbbfed34du},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0x0f825b1fu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlyphCache::HashKey(c.key.data(), uint32_t(c.key.size())), c.hash) << c.key.size();
}

TEST(GlyphCacheTest, LookupOrInsertStoresOnceAndTouchCounts) {
    CountedValue a(10);
    auto cache = GlyphCache::Create(1000, 100, GlyphCache::kFields, 4, 5);
    Maker maker{&a};
    std::vector<uint32_t> key = Key(5, 1);
    GlyphCache::Result r = cache->LookupOrInsert(key.data(), Make, &maker);
    EXPECT_EQ(r.value, &a);
    EXPECT_FALSE(r.found);
    EXPECT_TRUE(r.cached);
    EXPECT_EQ(a.holds, 1);
    // The budget is charged for the entry as well as the value, here 40 + 10 = 50.
    EXPECT_EQ(cache->Used(), cache->EntrySize() + 10);
    // The second call finds the stored value and must not run the maker again, hence one call, one
    // hit and one miss.
    r = cache->LookupOrInsert(key.data(), Make, &maker);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(maker.calls, 1);
    EXPECT_EQ(cache->Hits(), 1u);
    EXPECT_EQ(cache->Misses(), 1u);
    // Without touch nothing is counted.
    EXPECT_EQ(cache->Lookup(key.data(), false), &a);
    EXPECT_EQ(cache->Lookup(Key(5, 2).data(), false), nullptr);
    EXPECT_EQ(cache->Hits(), 1u);
    EXPECT_EQ(cache->Misses(), 1u);
    EXPECT_EQ(cache->Lookup(Key(5, 2).data(), true), nullptr);
    EXPECT_EQ(cache->Misses(), 2u);
    // A maker that makes nothing stores nothing.
    Maker none;
    r = cache->LookupOrInsert(Key(5, 3).data(), Make, &none);
    EXPECT_EQ(r.value, nullptr);
    // With a null value `cached` is false and the count stays at the one entry already there.
    EXPECT_FALSE(r.cached);
    EXPECT_EQ(cache->Count(), 1u);
}

TEST(GlyphCacheTest, ValueLargerThanTheBudgetStaysWithTheCaller) {
    // One byte over the budget by itself, so the value is handed back without ever being held, and
    // the caller remains its only owner.
    CountedValue big(101);
    auto cache = GlyphCache::Create(100, 100, GlyphCache::kImages, 4, 10);
    Maker maker{&big};
    GlyphCache::Result r = cache->LookupOrInsert(Key(10, 1).data(), Make, &maker);
    EXPECT_EQ(r.value, &big);
    EXPECT_FALSE(r.cached);
    EXPECT_EQ(big.holds, 0);
    EXPECT_EQ(cache->Count(), 0u);
    EXPECT_EQ(cache->Used(), 0u);
}

// Values of 60 bytes and 40-byte entries under a budget of 300: three fit; each new one
// evicts the oldest, and a touched entry is spared.
TEST(GlyphCacheTest, BudgetEvictsTheLeastRecentlyUsed) {
    // The values outlive the cache, which releases them when it goes.
    std::vector<CountedValue> values(6, CountedValue(60));
    auto cache = GlyphCache::Create(300, 100, GlyphCache::kFields, 4, 5);
    auto insert = [&](uint32_t i) {
        Maker m{&values[i]};
        return cache->LookupOrInsert(Key(5, i).data(), Make, &m);
    };
    for (uint32_t i = 0; i < 3; i++) insert(i);
    EXPECT_EQ(cache->Count(), 3u);
    EXPECT_EQ(cache->Used(), 300u);
    // Each entry costs 40 + 60 = 100, so a fourth would make 400; value 0 goes and the total is
    // back at 300.
    insert(3);
    EXPECT_EQ(values[0].releases, 1);
    EXPECT_EQ(cache->Used(), 300u);
    EXPECT_EQ(cache->OldestValue(), &values[1]);
    EXPECT_EQ(cache->Lookup(Key(5, 1).data(), true), &values[1]);  // protects it
    // Value 1 is the oldest but was just touched, so room is made by dropping value 2 instead.
    insert(4);
    EXPECT_EQ(values[1].releases, 0);
    EXPECT_EQ(values[2].releases, 1);
    EXPECT_LE(cache->Used(), cache->Budget());
    // These probes pass false for touch, so checking what was evicted does not alter the counters.
    EXPECT_EQ(cache->Lookup(Key(5, 0).data(), false), nullptr);
    EXPECT_EQ(cache->Lookup(Key(5, 2).data(), false), nullptr);
}

TEST(GlyphCacheTest, EntryLimitEvictsOneAndTheNewEntryStays) {
    // The byte budget is far from reached here; the limit of two entries alone forces value 0 out
    // when the third arrives.
    std::vector<CountedValue> values(3, CountedValue(1));
    CountedValue near(20);  // 40 + 20 > 50
    auto cache = GlyphCache::Create(1000, 2, GlyphCache::kFields, 2, 5);
    for (uint32_t i = 0; i < 3; i++) {
        Maker m{&values[i]};
        cache->LookupOrInsert(Key(5, i).data(), Make, &m);
    }
    EXPECT_EQ(cache->Count(), 2u);
    EXPECT_EQ(values[0].releases, 1);
    // An entry whose charge alone passes the budget is kept: it is what the caller holds.
    auto tight = GlyphCache::Create(50, 10, GlyphCache::kFields, 2, 5);
    Maker m{&near};
    // The value's 20 bytes fit the budget of 50, so it is stored, although with its entry it comes
    // to 60. Compare the 101-byte value above, which exceeds its budget without the entry and is
    // not stored.
    GlyphCache::Result r = tight->LookupOrInsert(Key(5, 9).data(), Make, &m);
    EXPECT_TRUE(r.cached);
    EXPECT_EQ(near.releases, 0);
    EXPECT_EQ(tight->Lookup(Key(5, 9).data(), false), &near);
}

TEST(GlyphCacheTest, RemoveAndClearReleaseValuesAndKeepCounters) {
    // Keys that share one bucket exercise the chain links.
    std::vector<CountedValue> values(4, CountedValue(5));
    // Zero bucket bits leave a single bucket, so all four entries hang on one chain and the
    // removal below unlinks one from among the others.
    auto cache = GlyphCache::Create(10000, 100, GlyphCache::kFields, 0, 5);
    for (uint32_t i = 0; i < 4; i++) {
        Maker m{&values[i]};
        cache->LookupOrInsert(Key(5, i).data(), Make, &m);
    }
    EXPECT_TRUE(cache->Remove(Key(5, 1).data()));
    EXPECT_FALSE(cache->Remove(Key(5, 1).data()));
    EXPECT_EQ(values[1].releases, 1);
    // The neighbours of the removed entry must still be reachable through the relinked chain.
    for (uint32_t i : {0u, 2u, 3u}) EXPECT_EQ(cache->Lookup(Key(5, i).data(), true), &values[i]) << i;
    uint32_t hits = cache->Hits(), misses = cache->Misses();
    cache->Clear();
    EXPECT_EQ(cache->Count(), 0u);
    EXPECT_EQ(cache->Used(), 0u);
    EXPECT_EQ(cache->OldestValue(), nullptr);
    EXPECT_EQ(cache->Hits(), hits);
    EXPECT_EQ(cache->Misses(), misses);
    // Value 1 was released by Remove and the rest by Clear; a count of 2 would mean that Clear met
    // the removed entry again.
    for (const CountedValue& v : values) EXPECT_EQ(v.releases, 1);
}

TEST(GlyphImageTest, ChargeLayoutAndCounting) {
    // The charge is pixels plus 20 plus four bytes per extra word: 10 x 4 at one byte is 40, and
    // 11 extras add 44, making 104. Format 1 takes four bytes per pixel, 160 + 20. An empty image
    // still costs 20.
    struct Case {
        uint16_t format, width, height, extra;
        uint32_t charge;
    } cases[] = {{0, 10, 4, 11, 40 + 20 + 44}, {1, 10, 4, 0, 160 + 20}, {0, 0, 0, 0, 20}};
    for (const Case& c : cases) {
        GlyphImage* image = GlyphImage::Create(c.format, c.width, c.height, c.extra);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->ChargedBytes(), c.charge);
        // A new image starts with no references, so whoever creates it must call AddRef before the
        // first Release.
        EXPECT_EQ(image->RefCount(), 0);
        EXPECT_EQ(image->extra == nullptr, c.extra == 0);
        // Every byte is there and zeroed.
        uint32_t bytes = image->BytesPerPixel() * c.width * c.height;
        for (uint32_t i = 0; i < bytes; i++) ASSERT_EQ(image->pixels[i], 0);
        for (uint32_t i = 0; i < c.extra; i++) ASSERT_EQ(image->extra[i], 0u);
        image->AddRef();
        image->Release();  // freed
    }
    // The image cache holds one count; the caller's own survives eviction.
    auto cache = GlyphCache::Create(100, 10, GlyphCache::kImages, 2, 10);
    GlyphImage* image = GlyphImage::Create(0, 4, 4, 0);
    image->AddRef();
    struct Holder {
        GlyphImage* image;
    } holder{image};
    GlyphCache::Result r = cache->LookupOrInsert(
        Key(10, 1).data(), [](void* c) -> GlyphCacheValue* { return static_cast<Holder*>(c)->image; }, &holder);
    EXPECT_TRUE(r.cached);
    // One count is the caller's from AddRef above, the other was taken by the cache on insertion;
    // Clear gives back only the latter.
    EXPECT_EQ(image->RefCount(), 2);
    cache->Clear();
    EXPECT_EQ(image->RefCount(), 1);
    image->Release();
}

}  // namespace
