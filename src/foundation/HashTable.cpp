/*
 * Maps one word to another through chains hung from a bucket array, which doubles once entries
 * reach half the bucket count. The base class does the chain work and calls the virtual Hash,
 * Equals and ReleaseEntry to learn what a key means. The string table supplies those three, and
 * its text lookups walk the chains directly without them. If the array could not be allocated,
 * lookups find nothing and Insert returns false.
 */
#include "foundation/HashTable.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "foundation/TextHelpers.h"

namespace {

// Null when the array would not fit the address space, as when memory runs out.
HashTable::Entry** NewBuckets(uint32_t n) {
    if (n > SIZE_MAX / sizeof(HashTable::Entry*)) return nullptr;
    return new (std::nothrow) HashTable::Entry*[n]();
}

}  // namespace

HashTable::HashTable(uint32_t requestedBuckets, uint32_t flags) : flags(flags) {
    if (requestedBuckets) {
        Entry** array = NewBuckets(requestedBuckets);
        if (array) SetBuckets(array, requestedBuckets);
    }
}

HashTable::~HashTable() {
    Clear();
    SetBuckets(nullptr, 0);
}

void HashTable::SetBuckets(Entry** array, uint32_t count) {
    buckets.reset(array);
    bucketCount = count;
    // A power of two allows a mask in place of a division: 16 buckets give mask 15, while 12 give
    // 0 and fall back to the remainder. One bucket also gives 0.
    bucketMask = (count & (count - 1)) == 0 && count > 1 ? count - 1 : 0;
}

uint32_t HashTable::Hash(Key key) const { return static_cast<uint32_t>(key); }

bool HashTable::Equals(Key storedKey, Key key) const { return storedKey == key; }

void HashTable::ReleaseEntry(Key, Value) {}

HashTable::Entry* HashTable::Find(Key key) const {
    if (!buckets || !bucketCount) return nullptr;
    for (Entry* e = buckets[BucketIndex(Hash(key))]; e; e = e->next) {
        if (Equals(e->key, key)) return e;
    }
    return nullptr;
}

bool HashTable::Insert(Key key, Value value) {
    if (!buckets || !bucketCount) return false;
    if (Entry* e = Find(key)) {
        // ReleaseEntry may free the stored key's text, so the entry must take the new key along
        // with the value.
        ReleaseEntry(e->key, e->value);
        e->key = key;
        e->value = value;
    } else {
        Entry* fresh = new (std::nothrow) Entry;
        if (!fresh) return false;
        Entry*& head = buckets[BucketIndex(Hash(key))];
        fresh->next = head;
        fresh->key = key;
        fresh->value = value;
        head = fresh;
        ++count;
    }
    // With 16 buckets the eighth entry triggers growth. If Grow cannot get memory the table keeps
    // its old array, and the insertion still counts as done.
    if (count >= bucketCount / 2) Grow();
    return true;
}

bool HashTable::Lookup(Key key, Value* outValue) const {
    const Entry* e = Find(key);
    if (!e) return false;
    if (outValue) *outValue = e->value;
    return true;
}

HashTable::Value HashTable::GetOrNull(Key key) const {
    const Entry* e = Find(key);
    return e ? e->value : 0;
}

bool HashTable::Remove(Key key) {
    // Without buckets there is nothing to find (and no modulus to take).
    if (!buckets || !bucketCount) return false;
    // link is the pointer that leads to the entry, either the bucket head or a next field, so the
    // first entry needs no special case.
    for (Entry** link = &buckets[BucketIndex(Hash(key))]; *link; link = &(*link)->next) {
        Entry* e = *link;
        if (Equals(e->key, key)) {
            *link = e->next;
            ReleaseEntry(e->key, e->value);
            delete e;
            --count;
            return true;
        }
    }
    return false;
}

void HashTable::Clear() {
    if (!count) return;
    for (uint32_t i = 0; i < bucketCount; ++i) {
        while (Entry* e = buckets[i]) {
            buckets[i] = e->next;
            ReleaseEntry(e->key, e->value);
            delete e;
        }
    }
    count = 0;
}

void HashTable::ForEach(ForEachCallback callback, void* context) const {
    if (!count) return;
    for (uint32_t i = 0; i < bucketCount; ++i) {
        // The next pointer is read after the callback returns, so the callback must not remove the
        // entry it is given.
        for (Entry* e = buckets[i]; e; e = e->next) callback(e->value, context);
    }
}

void HashTable::Grow() {
    if (!buckets || bucketCount > UINT32_MAX / 2 / sizeof(Entry*)) return;
    uint32_t newCount = bucketCount * 2;
    Entry** fresh = NewBuckets(newCount);
    if (!fresh) return;
    for (uint32_t i = 0; i < bucketCount; ++i) {
        while (Entry* e = buckets[i]) {
            buckets[i] = e->next;
            // BucketIndex still follows the old array here, so the new index is taken from
            // newCount directly.
            Entry*& head = fresh[Hash(e->key) % newCount];
            e->next = head;
            head = e;
        }
    }
    SetBuckets(fresh, newCount);
}

// Reads current->next, so the entry last returned must still exist at the next call. A stored
// value of 0 looks the same as the end.
HashTable::Value HashTableIterator::Next() {
    if (!table || !table->count) return 0;
    if (current) current = current->next;
    while (!current) {
        if (nextBucket >= table->bucketCount) return 0;
        current = table->buckets[nextBucket++];
    }
    return current->value;
}

StringKeyHashTable::StringKeyHashTable(uint32_t bucketCount, uint8_t options)
    : HashTable(bucketCount, 0), options(options) {}

StringKeyHashTable::~StringKeyHashTable() {
    // The base destructor would release entries through its own (empty) operation.
    Clear();
}

// Folds case even in a case-sensitive table: names that differ only in case share a chain, and the
// comparison tells them apart.
uint32_t StringKeyHashTable::Hash(Key key) const {
    return HashString(reinterpret_cast<const char*>(key));
}

bool StringKeyHashTable::Equals(Key storedKey, Key key) const {
    return TextEquals(reinterpret_cast<const char*>(storedKey), reinterpret_cast<const char*>(key),
                      options & kCaseSensitive);
}

void StringKeyHashTable::ReleaseEntry(Key key, Value) {
    if (options & kOwnsKeys) FreeText(reinterpret_cast<const char*>(key));
}

namespace {

// Keys are short names: a loop here beats a call into the C library.
bool SameText(const char* a, const char* b) {
    for (; *a == *b; ++a, ++b) {
        if (!*a) return true;
    }
    return false;
}

}  // namespace

const HashTable::Entry* StringKeyHashTable::FindText(const char* key) const {
    if (!buckets || !bucketCount || !key) return nullptr;
    const bool caseSensitive = options & kCaseSensitive;
    for (const Entry* e = buckets[BucketIndex(HashString(key))]; e; e = e->next) {
        const char* stored = reinterpret_cast<const char*>(e->key);
        if (caseSensitive ? SameText(stored, key) : CompareNoCase(stored, key) == 0) return e;
    }
    return nullptr;
}

bool StringKeyHashTable::Lookup(const char* key, Value* outValue) const {
    const Entry* e = FindText(key);
    if (!e) return false;
    if (outValue) *outValue = e->value;
    return true;
}

HashTable::Value StringKeyHashTable::GetOrNull(const char* key) const {
    const Entry* e = FindText(key);
    return e ? e->value : 0;
}

uint32_t HashString(const char* text) {
    uint32_t h = 0;
    if (!text) return 0;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
        uint32_t c = *p;
        // The uppercase fold without a table load: 'a'-'z' lose bit 5.
        c ^= (c - 'a' < 26u) << 5;
        // Turns h left by 4 bits, so the top bits come back at the bottom, then mixes in the
        // character: "ab" gives 0x41, then 0x410 ^ 0x42 = 0x452.
        h = (h >> 28) ^ (h << 4) ^ c;
    }
    return h;
}
