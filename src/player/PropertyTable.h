#pragma once
// A table of {interned name, value word} pairs on the collector (NameTable.h).

#include <cstdint>

#include "foundation/CountedObject.h"
#include "foundation/GarbageCollector.h"

class ScriptString;

class PropertyTable : public CollectedObject {
public:
    static constexpr uint32_t kEmptyKey = 0;
    static constexpr uint32_t kDeletedKey = 1;
    struct Slot {
        uint32_t key;
        uint32_t value;
    };

    // A table on the collector, or null when it has no memory.
    static PropertyTable* New(GarbageCollector* collector, uint32_t size);
    ~PropertyTable() override;

    // The slot index of the matching live pair, or of the empty slot ending the probe.
    uint32_t FindSlot(ScriptString* name, bool caseSensitive) const;
    bool Lookup(ScriptString* name, uint32_t* value, bool caseSensitive) const;
    // False when a new pair needed room that could not be had (nothing stored then).
    bool Insert(ScriptString* name, uint32_t value, bool caseSensitive);
    bool Remove(ScriptString* name, bool caseSensitive);
    // For tables of counted objects: the value's reference is dropped first.
    bool RemoveAndRelease(ScriptString* name, bool caseSensitive);
    bool InsertCounted(ScriptString* name, CountedObject* object, bool caseSensitive);
    void Clear();

    uint32_t Capacity() const { return capacity; }
    uint32_t UsedCount() const { return used; }
    uint32_t DeletedCount() const { return deleted; }
    const Slot& SlotAt(uint32_t index) const { return slots[index]; }

private:
    PropertyTable() = default;
    bool Rebuild();
    void WriteSlot(uint32_t index, uint32_t key, uint32_t value);

    Slot* slots = nullptr;
    uint32_t capacity = 0;
    uint32_t used = 0;
    uint32_t deleted = 0;
};

// Walks the live pairs of a table in slot order.
struct OpenHashTableIterator {
    uint32_t next = 0;
    const PropertyTable* table;
    explicit OpenHashTableIterator(const PropertyTable* table) : table(table) {}
    // The next live pair's value word, or 0 once the slots are done.
    uint32_t Next(ScriptString** key = nullptr);
};
