#pragma once
// A cache of rendered glyph results under fixed-length integer keys: a hash table with
// a most-recently-used list and a byte budget. Its values are what the glyph renderer
// makes (distance fields, coverage images); the cache owns those it stores.
//
// Every call takes the cache's own lock, and a lookup that misses inserts in the same
// call (LookupOrInsert), so no insertion point is ever held between calls.

#include <cstdint>
#include <memory>

#include "foundation/SpinLock.h"

// What a cache can hold: its charge against the budget and how the cache lets it go.
class GlyphCacheValue {
public:
    virtual uint32_t ChargedBytes() const = 0;
    // The cache takes its hold when it stores the value and drops it when the entry goes.
    virtual void HoldForCache() = 0;
    virtual void ReleaseFromCache() = 0;

protected:
    ~GlyphCacheValue() = default;
};

class GlyphCache {
public:
    enum Kind : uint32_t { kFields = 0, kImages = 1 };
    // Bytes charged for an entry besides its key words.
    static constexpr uint32_t kEntryOverhead = 20;
    // The renderer's two caches.
    static constexpr uint32_t kFieldBudget = 0x300000;
    static constexpr uint32_t kImageBudget = 0x9fe980;
    static constexpr uint32_t kMaxEntries = 0x1000000;
    static constexpr uint32_t kBucketBits = 16;
    static constexpr uint32_t kFieldKeyWords = 5;
    static constexpr uint32_t kImageKeyWords = 10;

    // Null for a kind other than 0 or 1, a zero budget, entry limit or key length, a
    // bucket count past 2^24, or no memory.
    static std::unique_ptr<GlyphCache> Create(uint32_t budget, uint32_t maxEntries, uint32_t kind, uint32_t bucketBits,
                                              uint32_t keyWords);
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // The value under the key, or null. With `touch` the lookup counts as a hit or a
    // miss and a hit becomes the most recently used entry; without, nothing changes.
    GlyphCacheValue* Lookup(const uint32_t* key, bool touch);

    struct Result {
        GlyphCacheValue* value = nullptr;
        bool found = false;   // it was there already
        bool cached = false;  // the cache holds it; otherwise the caller owns `value`
    };
    // A touching lookup; on a miss `make(context)` makes the value (while the lock is
    // held: it must not use this cache), which is stored unless it is null, larger than
    // the budget or no entry can be had. The entry just stored is never evicted by its
    // own insertion.
    using MakeValue = GlyphCacheValue* (*)(void* context);
    Result LookupOrInsert(const uint32_t* key, MakeValue make, void* context);

    // Removes the key's entry and releases its value; false when absent.
    bool Remove(const uint32_t* key);
    // Releases every entry; the hit and miss counts stay.
    void Clear();

    uint32_t Budget() const { return budget; }
    uint32_t Used() const { return used; }
    uint32_t Count() const { return count; }
    // kFields or kImages, as made.
    uint32_t Kind() const { return kind; }
    uint32_t Hits() const { return hits; }
    uint32_t Misses() const { return misses; }
    uint32_t KeyWords() const { return keyWords; }
    uint32_t EntrySize() const { return keyWords * 4 + kEntryOverhead; }
    // The least recently used entry's value (null when empty), for tests of the order.
    GlyphCacheValue* OldestValue() const;

    // The word-key hash: Bob Jenkins' lookup2 over 32-bit words.
    static uint32_t HashKey(const uint32_t* key, uint32_t words);

private:
    struct Entry;
    GlyphCache(uint32_t budget, uint32_t maxEntries, uint32_t kind, uint32_t bucketBits, uint32_t keyWords);
    Entry** FindSlot(const uint32_t* key, Entry** found) const;
    void MoveToFront(Entry* e);
    void Unlink(Entry* e);
    void Drop(Entry* e);
    bool Store(Entry** chainEnd, const uint32_t* key, GlyphCacheValue* value);
    void Evict(bool wasFull, bool overBudget, const Entry* keep);

    mutable SpinLock lock;
    uint32_t budget;
    uint32_t used = 0;
    uint32_t maxEntries;
    uint32_t count = 0;
    uint32_t hits = 0;
    uint32_t misses = 0;
    uint32_t kind;
    uint32_t bucketMask;
    uint32_t keyWords;
    std::unique_ptr<Entry*[]> buckets;
    Entry* newest = nullptr;
    Entry* oldest = nullptr;
};
