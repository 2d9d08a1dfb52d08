/*
 * Finds, stores and removes values under interned names in two open-addressing tables that share
 * one probe. A name is hashed by its lowercase link; the probe returns either the matching slot or
 * the empty one where the search ended, and each caller tells the two apart. Removal leaves a
 * marker that still counts as used, so probe sequences stay whole, and a rebuild into new
 * collector storage drops the markers. Insertion checks the load before it probes, because a
 * rebuild moves the slots.
 */
#include "player/NameTable.h"

#include "foundation/CountedObject.h"
#include "player/ScriptString.h"

namespace name_table {

ScriptString* LowerOf(ScriptString* name) {
    ScriptString* lower = name->LowercaseLink();
    return lower ? lower : name;
}

// Dropping the three low bits keeps names 8 bytes apart in neighbouring slots: addresses 0x1000
// and 0x1008 give 0x200 and 0x201.
uint32_t HashOf(ScriptString* name) { return uint32_t(reinterpret_cast<uintptr_t>(LowerOf(name))) >> 3; }

bool SameLowerName(ScriptString* key, ScriptString* name) { return LowerOf(key) == LowerOf(name); }

// The probe masks with capacity - 1, so the result must be a power of two: 0 gives 2, 5 gives 8, 8
// stays 8. Larger sizes stop at 0x40000000.
uint32_t CapacityFor(uint32_t size) {
    uint32_t capacity = 2;
    while (capacity < size && capacity < 0x40000000u) capacity <<= 1;
    return capacity;
}

// The probe sequence: start at the hash, step 7 growing by one. The sequence need not
// reach every slot of a power-of-two table, so after twice the capacity probes the rest
// is a plain scan from slot 0; lookups and insertions share it, so they agree.
template <class IsEmpty, class Matches>
uint32_t Probe(uint32_t capacity, uint32_t hash, IsEmpty isEmpty, Matches matches) {
    uint32_t mask = capacity - 1;
    // With capacity 8, hash 3 walks 3, 2, 2, 3, 5, 0, so a slot may be tried more than once.
    uint32_t index = hash & mask;
    uint32_t step = kFirstStep;
    for (uint32_t tries = 0; tries < capacity * 2; ++tries) {
        if (isEmpty(index) || matches(index)) return index;
        index = (index + step) & mask;
        ++step;
    }
    for (index = 0; index < capacity; ++index)
        if (isEmpty(index) || matches(index)) return index;
    return capacity;  // unreachable while a fifth of the slots stays empty
}

}  // namespace name_table

using namespace name_table;

// ---- PropertyTable ----

PropertyTable* PropertyTable::New(GarbageCollector* collector, uint32_t size) {
    if (!collector) return nullptr;
    PropertyTable* table = new (collector) PropertyTable;
    if (!table) return nullptr;
    table->capacity = CapacityFor(size);
    // The slots are not written here, so the table counts on the array arriving zeroed, the same
    // state Clear writes.
    table->slots = static_cast<Slot*>(collector->AllocArray(table->capacity, sizeof(Slot), kGcPointers));
    if (!table->slots) {
        delete table;
        return nullptr;
    }
    return table;
}

PropertyTable::~PropertyTable() {
    if (slots) GarbageCollector::FreeCollected(slots);
    slots = nullptr;
}

// Callers must still look at the key, since the slot returned may be an empty one. A deleted
// marker passes neither test and is walked over.
uint32_t PropertyTable::FindSlot(ScriptString* name, bool caseSensitive) const {
    return Probe(
        capacity, HashOf(name), [&](uint32_t i) { return slots[i].key == kEmptyKey; },
        [&](uint32_t i) {
            uint32_t key = slots[i].key;
            return key > kDeletedKey &&
                   NamesMatch(reinterpret_cast<ScriptString*>(uintptr_t(key)), name, caseSensitive);
        });
}

bool PropertyTable::Lookup(ScriptString* name, uint32_t* value, bool caseSensitive) const {
    uint32_t i = FindSlot(name, caseSensitive);
    if (i >= capacity || slots[i].key <= kDeletedKey) return false;
    if (value) *value = slots[i].value;
    return true;
}

// Both words may be addresses of collected objects, so the stores go through the collector's
// barrier; slots that belong to no collector are written plainly.
void PropertyTable::WriteSlot(uint32_t index, uint32_t key, uint32_t value) {
    GarbageCollector* gc = GarbageCollector::FromAddress(slots);
    if (gc) {
        gc->StoreWithBarrier(&slots[index].key, reinterpret_cast<void*>(uintptr_t(key)));
        gc->StoreWithBarrier(&slots[index].value, reinterpret_cast<void*>(uintptr_t(value)));
    } else {
        slots[index].key = key;
        slots[index].value = value;
    }
}

bool PropertyTable::Rebuild() {
    // With few markers the table grows: 8 slots, 6 used, 2 of them deleted, become 16 slots with 4
    // used. With five or more it is only cleaned: 16 slots, 12 used, 6 deleted, stay 16 with 6
    // used.
    uint32_t newCapacity = deleted < 5 ? capacity * 2 : capacity;
    // Doubling 0x80000000 would wrap to 0.
    if (newCapacity < capacity) return false;
    GarbageCollector* gc = GarbageCollector::FromAddress(slots);
    if (!gc) return false;
    auto* fresh = static_cast<Slot*>(gc->AllocArray(newCapacity, sizeof(Slot), kGcPointers));
    if (!fresh) return false;
    Slot* old = slots;
    uint32_t oldCapacity = capacity;
    // Through the barrier: a marking that already passed this table must still reach
    // the fresh storage, or the sweep frees it under the table.
    gc->StoreWithBarrier(&slots, fresh);
    // FindSlot and WriteSlot work on the members, so storage, capacity and counts are switched
    // before the first pair moves.
    capacity = newCapacity;
    used = deleted = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (old[i].key <= kDeletedKey) continue;
        // Exact matching: pairs that differ only in case stay apart.
        uint32_t at = FindSlot(reinterpret_cast<ScriptString*>(uintptr_t(old[i].key)), true);
        WriteSlot(at, old[i].key, old[i].value);
        ++used;
    }
    GarbageCollector::FreeCollected(old);
    return true;
}

// Eight slots take six used ones; the seventh needs a rebuild first, as 8 * 4 <= 7 * 5. If that
// rebuild fails, an existing pair can still be overwritten.
bool PropertyTable::Insert(ScriptString* name, uint32_t value, bool caseSensitive) {
    bool grown = !NeedsRebuild(capacity, used) || Rebuild();
    uint32_t i = FindSlot(name, caseSensitive);
    if (i >= capacity) return false;
    if (slots[i].key == kEmptyKey) {
        // Without the rebuild a new pair could fill the last empty slot.
        if (!grown) return false;
        ++used;
    }
    // The key is written again too, so a match that ignored case takes over the spelling of the
    // new name.
    WriteSlot(i, uint32_t(reinterpret_cast<uintptr_t>(name)), value);
    return true;
}

bool PropertyTable::Remove(ScriptString* name, bool caseSensitive) {
    uint32_t i = FindSlot(name, caseSensitive);
    if (i >= capacity || slots[i].key <= kDeletedKey) return false;
    // An empty slot here would end the search early for names stored further along. The used count
    // stays, since the marker fills its slot until the next rebuild.
    slots[i].key = kDeletedKey;
    slots[i].value = 0;
    ++deleted;
    return true;
}

bool PropertyTable::RemoveAndRelease(ScriptString* name, bool caseSensitive) {
    uint32_t i = FindSlot(name, caseSensitive);
    if (i >= capacity || slots[i].key <= kDeletedKey) return false;
    auto* object = reinterpret_cast<CountedObject*>(uintptr_t(slots[i].value));
    if (object) CountedObject::DropReference(object);
    // The key stays in place because Remove probes again and needs it to find this pair.
    slots[i].value = 0;
    return Remove(name, caseSensitive);
}

bool PropertyTable::InsertCounted(ScriptString* name, CountedObject* object, bool caseSensitive) {
    uint32_t old = 0;
    bool had = Lookup(name, &old, caseSensitive);
    // Counted before the old value is dropped, so storing the same object again cannot take its
    // count to zero in between.
    if (object) CountedObject::AddReference(object);
    if (!Insert(name, uint32_t(reinterpret_cast<uintptr_t>(object)), caseSensitive)) {
        // The pair was not stored, so its reference is given back; an old value keeps its own.
        if (object) CountedObject::DropReference(object);
        return false;
    }
    if (had && old) CountedObject::DropReference(reinterpret_cast<CountedObject*>(uintptr_t(old)));
    return true;
}

// Keeps the capacity. No reference is dropped here, so objects stored by InsertCounted keep their
// count.
void PropertyTable::Clear() {
    for (uint32_t i = 0; i < capacity; ++i) slots[i] = Slot{0, 0};
    used = deleted = 0;
}

// Zero marks the end but may also be a stored value. At the end *key is left untouched, so a
// caller that sets it to null beforehand can tell the two apart.
uint32_t OpenHashTableIterator::Next(ScriptString** key) {
    while (table && next < table->Capacity()) {
        const PropertyTable::Slot& slot = table->SlotAt(next++);
        if (slot.key <= PropertyTable::kDeletedKey) continue;
        if (key) *key = reinterpret_cast<ScriptString*>(uintptr_t(slot.key));
        return slot.value;
    }
    return 0;
}

// ---- PropertyIndex ----

PropertyIndex* PropertyIndex::New(GarbageCollector* collector, uint32_t size) {
    if (!collector) return nullptr;
    PropertyIndex* index = new (collector) PropertyIndex;
    if (!index) return nullptr;
    index->capacity = CapacityFor(size);
    // Entry numbers are not pointers, so the array is allocated without the pointer flag.
    index->slots = static_cast<int32_t*>(collector->AllocArray(index->capacity, sizeof(int32_t), 0));
    if (!index->slots) {
        delete index;
        return nullptr;
    }
    // Zero is a valid entry number, so free slots need an explicit mark.
    index->Empty();
    return index;
}

PropertyIndex::~PropertyIndex() {
    if (slots) GarbageCollector::FreeCollected(slots);
    slots = nullptr;
}

void PropertyIndex::Empty() {
    for (uint32_t i = 0; i < capacity; ++i) slots[i] = kEmpty;
    used = deleted = 0;
}

// Only numbers are stored, so names are compared through the entry array, and an entry must keep
// its name until it is removed from the index.
uint32_t PropertyIndex::Probe(const PropertyEntry* entries, ScriptString* name, bool caseSensitive) const {
    return name_table::Probe(
        capacity, HashOf(name), [&](uint32_t i) { return slots[i] == kEmpty; },
        [&](uint32_t i) {
            if (slots[i] < 0) return false;
            ScriptString* key = entries[slots[i]].Name();
            return key && NamesMatch(key, name, caseSensitive);
        });
}

bool PropertyIndex::Rebuild(const PropertyEntry* entries, bool) {
    uint32_t newCapacity = deleted < 5 ? capacity * 2 : capacity;
    if (newCapacity < capacity) return false;
    GarbageCollector* gc = GarbageCollector::FromAddress(slots);
    if (!gc) return false;
    auto* fresh = static_cast<int32_t*>(gc->AllocArray(newCapacity, sizeof(int32_t), 0));
    if (!fresh) return false;
    int32_t* old = slots;
    uint32_t oldCapacity = capacity;
    gc->StoreWithBarrier(&slots, fresh);  // as in PropertyTable::Rebuild
    capacity = newCapacity;
    // Fills the new array, so it has to follow the switch of slots and capacity.
    Empty();
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (old[i] < 0) continue;
        uint32_t at = Probe(entries, entries[old[i]].Name(), true);
        slots[at] = old[i];
        ++used;
    }
    GarbageCollector::FreeCollected(old);
    return true;
}

// The entry must already carry its name in the array. If the name is indexed already, its slot
// takes the new number.
bool PropertyIndex::Insert(const PropertyEntry* entries, int32_t entryNumber, bool caseSensitive) {
    ScriptString* name = entries[entryNumber].Name();
    if (!name) return false;
    bool grown = !NeedsRebuild(capacity, used) || Rebuild(entries, caseSensitive);
    uint32_t i = Probe(entries, name, caseSensitive);
    if (i >= capacity) return false;
    if (slots[i] == kEmpty) {
        if (!grown) return false;
        ++used;
    }
    slots[i] = entryNumber;
    return true;
}

bool PropertyIndex::Remove(const PropertyEntry* entries, ScriptString* name, bool caseSensitive) {
    uint32_t i = Probe(entries, name, caseSensitive);
    if (i >= capacity || slots[i] < 0) return false;
    slots[i] = kDeleted;
    ++deleted;
    return true;
}

bool PropertyIndex::Find(const PropertyEntry* entries, ScriptString* name, int32_t* entryNumber,
                         bool caseSensitive) const {
    uint32_t i = Probe(entries, name, caseSensitive);
    if (i >= capacity || slots[i] < 0) return false;
    if (entryNumber) *entryNumber = slots[i];
    return true;
}
