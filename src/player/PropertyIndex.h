#pragma once
// The entry numbers of an object's entry array by name, on the collector (NameTable.h).

#include <cstdint>

#include "foundation/GarbageCollector.h"
#include "player/PropertyEntry.h"

class ScriptString;

class PropertyIndex : public CollectedObject {
public:
    static constexpr int32_t kEmpty = -1;
    static constexpr int32_t kDeleted = -2;

    static PropertyIndex* New(GarbageCollector* collector, uint32_t size);
    ~PropertyIndex() override;

    // False when the index needed to grow and could not.
    bool Insert(const PropertyEntry* entries, int32_t entryNumber, bool caseSensitive);
    bool Remove(const PropertyEntry* entries, ScriptString* name, bool caseSensitive);
    bool Find(const PropertyEntry* entries, ScriptString* name, int32_t* entryNumber, bool caseSensitive) const;
    // Every slot empty; the capacity stays.
    void Empty();

    uint32_t Capacity() const { return capacity; }
    uint32_t UsedCount() const { return used; }
    uint32_t DeletedCount() const { return deleted; }

private:
    PropertyIndex() = default;
    uint32_t Probe(const PropertyEntry* entries, ScriptString* name, bool caseSensitive) const;
    bool Rebuild(const PropertyEntry* entries, bool caseSensitive);

    int32_t* slots = nullptr;
    uint32_t capacity = 0;
    uint32_t used = 0;
    uint32_t deleted = 0;
};
