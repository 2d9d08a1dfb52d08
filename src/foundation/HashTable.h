#pragma once
// Chained hash table of one word to one word. Subclasses choose what a key is through the
// virtual hash, comparison and release operations.

#include <cstddef>
#include <cstdint>
#include <memory>

class HashTable {
public:
    using Key = uintptr_t;
    using Value = uintptr_t;
    using ForEachCallback = void (*)(Value value, void* context);

    HashTable(uint32_t bucketCount, uint32_t flags);
    virtual ~HashTable();

    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    virtual uint32_t Hash(Key key) const;
    virtual bool Equals(Key storedKey, Key key) const;
    virtual void ReleaseEntry(Key key, Value value);

    bool Insert(Key key, Value value);
    bool Lookup(Key key, Value* outValue) const;
    Value GetOrNull(Key key) const;
    bool Remove(Key key);
    void Clear();
    void ForEach(ForEachCallback callback, void* context) const;
    void Grow();

    uint32_t Count() const { return count; }
    uint32_t BucketCount() const { return bucketCount; }
    uint32_t Flags() const { return flags; }

    // One pair; new entries go to the front of their chain.
    struct Entry {
        Entry* next;
        Key key;
        Value value;
    };

protected:
    Entry* Find(Key key) const;
    // hash modulo the bucket count, masked when the count is a power of two.
    uint32_t BucketIndex(uint32_t hash) const { return bucketMask ? hash & bucketMask : hash % bucketCount; }
    void SetBuckets(Entry** array, uint32_t count);

    std::unique_ptr<Entry*[]> buckets;
    uint32_t count = 0;
    uint32_t bucketCount = 0;
    uint32_t flags = 0;
    uint32_t bucketMask = 0;  // bucketCount - 1 for a power of two, else 0

    friend class HashTableIterator;
};

// Walks a table in the order of HashTable::ForEach; Next gives 0 at the end.
class HashTableIterator {
public:
    explicit HashTableIterator(const HashTable* table) : table(table) {}
    HashTable::Value Next();

private:
    const HashTable* table;
    uint32_t nextBucket = 0;
    const HashTable::Entry* current = nullptr;
};

// Keys are NUL-terminated texts, hashed without regard to ASCII case.
class StringKeyHashTable : public HashTable {
public:
    static constexpr uint8_t kCaseSensitive = 1;
    static constexpr uint8_t kOwnsKeys = 2;

    StringKeyHashTable(uint32_t bucketCount, uint8_t options);
    ~StringKeyHashTable() override;

    // Final, so that text lookups may hash and compare without the virtual calls.
    uint32_t Hash(Key key) const final;
    bool Equals(Key storedKey, Key key) const final;
    void ReleaseEntry(Key key, Value value) override;

    using HashTable::Insert;
    using HashTable::Lookup;
    using HashTable::GetOrNull;
    using HashTable::Remove;
    bool Insert(const char* key, Value value) { return Insert(reinterpret_cast<Key>(key), value); }
    bool Lookup(const char* key, Value* outValue) const;
    Value GetOrNull(const char* key) const;
    bool Remove(const char* key) { return Remove(reinterpret_cast<Key>(key)); }

    uint8_t Options() const { return options; }

private:
    const Entry* FindText(const char* key) const;

    uint8_t options;
};

uint32_t HashString(const char* text);
