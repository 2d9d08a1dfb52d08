#pragma once
// Name to the newest object of that name; objects of one name chain through a same-name
// link that each object carries. Keys are case-insensitive copies owned by the table.

#include "foundation/HashTable.h"

class ChainedNameTable : public StringKeyHashTable {
public:
    // Gives the same-name link field of an object.
    using LinkOf = void** (*)(void* object);

    static constexpr uint32_t kBuckets = 16;

    explicit ChainedNameTable(LinkOf linkOf, uint32_t buckets = kBuckets);
    ~ChainedNameTable() override;

    void Add(const char* name, void* object);
    void Remove(const char* name, void* object);
    void* Head(const char* name) const { return reinterpret_cast<void*>(GetOrNull(name)); }

private:
    bool InsertCopy(const char* name, void* object);

    LinkOf linkOf;
};
