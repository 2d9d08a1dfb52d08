/*
 * Keeps each entry in two structures at once: a hash chain that finds its key, and a list from
 * newest to oldest that picks what to evict. The public calls that walk or change them take the
 * lock, and the private helpers run with it held, so a helper must not call one that locks.
 * FindSlot returns the link word where a key's entry hangs or would hang; LookupOrInsert passes it
 * to Store, which links and charges the entry and lets Evict drop from the oldest end. Drop undoes
 * charge, count and hold together.
 */
#include "text/GlyphCache.h"

#include <cstring>
#include <new>

#include "foundation/Assert.h"

// An entry belongs to one bucket chain (next, back) and to the use list (older, newer). With back
// it leaves its chain in constant time, without hashing its key again.
struct GlyphCache::Entry {
    Entry* next = nullptr;
    Entry** back = nullptr;  // the word that points here: a bucket slot or the previous next
    Entry* older = nullptr;
    Entry* newer = nullptr;
    GlyphCacheValue* value = nullptr;
    std::unique_ptr<uint32_t[]> key;
};

namespace {

constexpr uint32_t kMaxBucketBits = 24;
constexpr uint32_t kGolden = 0x9e3779b9;
constexpr uint32_t kInitialC = 0x12311998;

void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
}

}  // namespace

uint32_t GlyphCache::HashKey(const uint32_t* k, uint32_t n) {
    uint32_t a = kGolden, b = kGolden, c = kInitialC;
    uint32_t left = n;
    while (left >= 3) {
        a += k[0];
        b += k[1];
        c += k[2];
        Mix(a, b, c);
        k += 3;
        left -= 3;
    }
    // The word count goes into c, and the one or two words left over go into a and b. With n = 5
    // the loop mixes k[0] to k[2], then a takes k[3] and b takes k[4].
    c += n;
    if (left == 2) b += k[1];
    if (left >= 1) a += k[0];
    Mix(a, b, c);
    return c;
}

GlyphCache::GlyphCache(uint32_t budgetIn, uint32_t maxEntriesIn, uint32_t kindIn, uint32_t bucketBits,
                       uint32_t keyWordsIn)
    : budget(budgetIn), maxEntries(maxEntriesIn), kind(kindIn), bucketMask((1u << bucketBits) - 1),
      keyWords(keyWordsIn) {}

std::unique_ptr<GlyphCache> GlyphCache::Create(uint32_t budget, uint32_t maxEntries, uint32_t kind,
                                               uint32_t bucketBits, uint32_t keyWords) {
    if ((kind != kFields && kind != kImages) || budget == 0 || maxEntries == 0 || keyWords == 0 ||
        bucketBits > kMaxBucketBits)
        return nullptr;
    std::unique_ptr<GlyphCache> cache(new (std::nothrow) GlyphCache(budget, maxEntries, kind, bucketBits, keyWords));
    if (!cache) return nullptr;
    cache->buckets.reset(new (std::nothrow) Entry*[size_t(1) << bucketBits]());
    if (!cache->buckets) return nullptr;
    return cache;
}

GlyphCache::~GlyphCache() { Clear(); }

GlyphCache::Entry** GlyphCache::FindSlot(const uint32_t* key, Entry** found) const {
    Entry** slot = &buckets[HashKey(key, keyWords) & bucketMask];
    while (*slot) {
        if (std::memcmp((*slot)->key.get(), key, keyWords * 4) == 0) {
            *found = *slot;
            return slot;
        }
        slot = &(*slot)->next;
    }
    *found = nullptr;
    return slot;  // the chain's end: where a new entry goes
}

void GlyphCache::Unlink(Entry* e) {
    *e->back = e->next;
    // The follower's back must move too, or its own later removal would write through the freed
    // entry.
    if (e->next) e->next->back = e->back;
    if (e->older) e->older->newer = e->newer;
    else oldest = e->newer;
    if (e->newer) e->newer->older = e->older;
    else newest = e->older;
    e->older = e->newer = nullptr;
}

void GlyphCache::MoveToFront(Entry* e) {
    if (newest == e) return;
    // Out of the MRU list only.
    if (e->older) e->older->newer = e->newer;
    else oldest = e->newer;
    if (e->newer) e->newer->older = e->older;
    e->older = newest;
    e->newer = nullptr;
    if (newest) newest->newer = e;
    newest = e;
    if (!oldest) oldest = e;
}

void GlyphCache::Drop(Entry* e) {
    Unlink(e);
    // Read before the release, which may free the value. ChargedBytes must give the same figure as
    // when the entry was stored, or used drifts from the entries held.
    uint32_t charge = EntrySize() + e->value->ChargedBytes();
    QVX_ASSERT(used >= charge && count > 0);
    used -= charge;
    count--;
    e->value->ReleaseFromCache();
    delete e;
}

GlyphCacheValue* GlyphCache::Lookup(const uint32_t* key, bool touch) {
    SpinLockGuard guard(lock);
    Entry* e = nullptr;
    FindSlot(key, &e);
    if (touch) {
        if (e) {
            hits++;
            MoveToFront(e);
        } else {
            misses++;
        }
    }
    return e ? e->value : nullptr;
}

bool GlyphCache::Store(Entry** chainEnd, const uint32_t* key, GlyphCacheValue* value) {
    uint32_t size = value->ChargedBytes();
    if (size > budget) return false;
    std::unique_ptr<Entry> e(new (std::nothrow) Entry);
    if (!e) return false;
    e->key.reset(new (std::nothrow) uint32_t[keyWords]);
    if (!e->key) return false;
    std::memcpy(e->key.get(), key, keyWords * 4);
    // Until here a failure leaves the chains and the list untouched and takes no hold, so the
    // caller keeps the value.
    Entry* entry = e.release();
    entry->value = value;
    entry->back = chainEnd;
    *chainEnd = entry;
    entry->older = newest;
    if (newest) newest->newer = entry;
    newest = entry;
    if (!oldest) oldest = entry;
    value->HoldForCache();
    // Both tests look at the cache before the new entry is counted: with maxEntries 8 and count 8
    // it was full, and dropping one entry brings it back to 8. The budget sum is 64 bits wide so
    // that it cannot wrap.
    bool wasFull = count >= maxEntries;
    bool overBudget = uint64_t(used) + size > budget;
    used += EntrySize() + size;
    count++;
    Evict(wasFull, overBudget, entry);
    return true;
}

void GlyphCache::Evict(bool wasFull, bool overBudget, const Entry* keep) {
    if (wasFull && oldest && oldest != keep) Drop(oldest);
    if (!overBudget) return;
    while (used > budget && oldest && oldest != keep) Drop(oldest);
}

GlyphCache::Result GlyphCache::LookupOrInsert(const uint32_t* key, MakeValue make, void* context) {
    SpinLockGuard guard(lock);
    Result result;
    Entry* e = nullptr;
    Entry** slot = FindSlot(key, &e);
    if (e) {
        hits++;
        MoveToFront(e);
        result.value = e->value;
        result.found = result.cached = true;
        return result;
    }
    misses++;
    // slot points into a bucket or into another entry, so it stays good only because the lock is
    // held and make leaves this cache alone.
    result.value = make ? make(context) : nullptr;
    if (result.value) result.cached = Store(slot, key, result.value);
    return result;
}

bool GlyphCache::Remove(const uint32_t* key) {
    SpinLockGuard guard(lock);
    Entry* e = nullptr;
    FindSlot(key, &e);
    if (!e) return false;
    Drop(e);
    return true;
}

void GlyphCache::Clear() {
    SpinLockGuard guard(lock);
    while (oldest) Drop(oldest);
    QVX_ASSERT(count == 0 && used == 0);
}

GlyphCacheValue* GlyphCache::OldestValue() const {
    SpinLockGuard guard(lock);
    return oldest ? oldest->value : nullptr;
}
