/*
 * Implements two open-addressed hash tables on pointers: one maps a name and namespace to a
 * binding word, the other is a set of layouts. Both keep a power-of-two capacity so that a mask
 * replaces the modulo, and double before they pass four fifths full. Null marks a free slot and
 * nothing is ever removed, so a probe may stop at the first free slot.
 */
#include "vm/TypeLayout.h"

#include "vm/VmHeap.h"

namespace qvx {

namespace {

uint32_t PowerOfTwoAtLeast(uint32_t n) {
    uint32_t p = 2;
    while (p < n && p < 0x40000000u) p <<= 1;
    return p;
}

uint32_t PointerHash(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) >> 3) & 0x0FFFFFFFu;
}

}  // namespace

bool BindingTable::Init(VmHeap& heap, uint32_t declared) {
    capacity = PowerOfTwoAtLeast(declared * 5 / 4 + 1);
    count = 0;
    VmHeap::Store(entries, static_cast<BindingEntry*>(heap.AllocArray(capacity, sizeof(BindingEntry), kVmBlockScanned)));
    return entries != nullptr;
}

// Gives the slot that holds the key or the free one where it belongs. Names are compared by
// pointer, so equal text in two string objects makes two keys. The loop has no bound: it needs an
// allocated table with a free slot, which the growth test in Set preserves.
uint32_t BindingTable::Slot(const VmString* name, const VmNamespace* ns) const {
    uint32_t mask = capacity - 1;
    uint32_t slot = PointerHash(name) & mask;
    for (uint32_t step = 7;; ++step) {
        const BindingEntry& e = entries[slot];
        if (!e.name || (e.name == name && e.ns == ns)) return slot;
        slot = (slot + step) & mask;
    }
}

uint32_t BindingTable::Find(const VmString* name, const VmNamespace* ns) const {
    if (!entries) return kBindNone;
    const BindingEntry& e = entries[Slot(name, ns)];
    return e.name ? e.binding : kBindNone;
}

bool BindingTable::Set(VmHeap& heap, VmString* name, VmNamespace* ns, uint32_t binding) {
    if (!entries && !Init(heap, 1)) return false;
    uint32_t slot = Slot(name, ns);
    if (entries[slot].name) {
        VmHeap::Store(entries[slot].binding, binding);  // an accessor binding is a pointer
        return true;
    }
    // With 8 slots the sixth entry still fits (32 > 30), while the seventh (32 <= 35) doubles the
    // table first.
    if (capacity * 4 <= (count + 1) * 5) {
        BindingEntry* old = entries;
        uint32_t oldCapacity = capacity;
        auto* grown = static_cast<BindingEntry*>(
            heap.AllocArray(oldCapacity * 2, sizeof(BindingEntry), kVmBlockScanned));
        // Nothing has been switched yet, so a failed allocation leaves the old table usable.
        if (!grown) return false;
        VmHeap::Store(entries, grown);
        capacity = oldCapacity * 2;
        // Slot reads entries and capacity, so both must already describe the new array here.
        for (uint32_t i = 0; i < oldCapacity; ++i)
            if (old[i].name) entries[Slot(old[i].name, old[i].ns)] = old[i];  // fresh, so unmarked: no barrier
        heap.FreeObject(old);
        // The mask has changed, so the slot found before growing is stale.
        slot = Slot(name, ns);
    }
    VmHeap::Store(entries[slot].name, name);
    VmHeap::Store(entries[slot].ns, ns);
    VmHeap::Store(entries[slot].binding, binding);
    ++count;
    return true;
}

bool SupertypeSet::Init(VmHeap& heap, uint32_t expected) {
    capacity = PowerOfTwoAtLeast(expected * 5 / 4 + 1);
    count = 0;
    VmHeap::Store(entries, static_cast<const TypeLayout**>(heap.AllocArray(capacity, sizeof(void*), kVmBlockScanned)));
    return entries != nullptr;
}

bool SupertypeSet::Contains(const TypeLayout* type) const {
    if (!entries || !type) return false;
    uint32_t mask = capacity - 1;
    uint32_t slot = PointerHash(type) & mask;
    for (uint32_t step = 7, probes = 0; probes <= capacity; ++step, ++probes) {
        if (entries[slot] == type) return true;
        if (!entries[slot]) return false;
        slot = (slot + step) & mask;
    }
    return false;
}

bool SupertypeSet::Add(VmHeap& heap, const TypeLayout* type) {
    if (!type) return true;
    if (!entries && !Init(heap, 1)) return false;
    if (Contains(type)) return true;
    if ((count + 1) * 5 > capacity * 4) {
        const TypeLayout** old = entries;
        uint32_t oldCapacity = capacity;
        auto** grown = static_cast<const TypeLayout**>(heap.AllocArray(oldCapacity * 2, sizeof(void*), kVmBlockScanned));
        if (!grown) return false;
        VmHeap::Store(entries, grown);
        capacity = oldCapacity * 2;
        // Insert counts what it stores, so the total starts again from zero.
        count = 0;
        for (uint32_t i = 0; i < oldCapacity; ++i)
            if (old[i]) Insert(old[i]);
        heap.FreeObject(old);
    }
    Insert(type);
    return true;
}

// Does not look for duplicates or check the load; Add has done both before calling.
void SupertypeSet::Insert(const TypeLayout* type) {
    uint32_t mask = capacity - 1;
    uint32_t slot = PointerHash(type) & mask;
    for (uint32_t step = 7; entries[slot]; ++step) slot = (slot + step) & mask;
    VmHeap::Store(entries[slot], type);
    ++count;
}

}  // namespace qvx
