#pragma once
// Open-addressing tables keyed by interned names. PropertyTable holds {name, value word}
// pairs; PropertyIndex holds entry numbers of an object's entry array. Both hash a
// name by the address of its lowercase link, so names that differ only in letter case
// share a probe sequence; with the case flag only the very same string matches.

#include <cstdint>

#include "foundation/GarbageCollector.h"
#include "player/PropertyEntry.h"

class ScriptString;

namespace name_table {
constexpr uint32_t kFirstStep = 7;
// The lowercase link, or the name itself when it has none.
ScriptString* LowerOf(ScriptString* name);
uint32_t HashOf(ScriptString* name);
// Names that differ only in letter case share their lowercase link.
bool SameLowerName(ScriptString* key, ScriptString* name);
inline bool NamesMatch(ScriptString* key, ScriptString* name, bool caseSensitive) {
    return key == name || (!caseSensitive && SameLowerName(key, name));
}
uint32_t CapacityFor(uint32_t size);
// Whether one more used slot needs a rebuild first.
inline bool NeedsRebuild(uint32_t capacity, uint32_t used) { return uint64_t(capacity) * 4 <= uint64_t(used + 1) * 5; }
}  // namespace name_table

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
