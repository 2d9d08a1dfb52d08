/*
 * Stores dynamic properties as key and value words in one open-addressed array of a power-of-two
 * size. Find serves lookups, updates and removals, while Set places new keys and calls Rebuild
 * when the live pairs come near four fifths of the array. A zero key ends a probe, but a removed
 * pair does not, so keys placed beyond it stay reachable. Where the table keeps the enumerable
 * bit, bit 0 of a stored key is a mark and must be masked off before comparing or hashing.
 */
#include "vm/ValueHashTable.h"

#include "vm/VmHeap.h"

namespace qvx {

bool ValueHashTable::Init(VmHeap& heap, uint32_t expected, bool keepsEnumerableBit) {
    // Takes the smallest size that leaves room for one pair more than expected: for 10, 16 * 4 =
    // 64 reaches 11 * 5 = 55, so the exponent is 4.
    uint32_t exponent = 1;
    while ((1u << exponent) * 4 < (expected + 1) * 5 && exponent < 28) ++exponent;
    flags = keepsEnumerableBit ? kKeepsEnumerableBit : 0;
    count = 0;
    sizeExponent = static_cast<uint8_t>(exponent);
    VmHeap::Store(pairs, static_cast<Pair*>(heap.AllocArray(Capacity(), sizeof(Pair), kVmBlockScanned)));
    return pairs != nullptr;
}

uint32_t ValueHashTable::Find(VmValue key) const {
    uint32_t capacity = Capacity();
    if (!pairs) return capacity;
    uint32_t mask = capacity - 1;
    uint32_t index = (key >> 3) & mask;
    VmValue flagMask = KeyFlagMask();
    // Removed pairs are not in count, so they can use up the last free pair; the probe bound then
    // ends the search.
    for (uint32_t step = 8, probes = 0; probes < capacity; ++step, ++probes) {
        VmValue k = pairs[index].key;
        if (k == 0) return capacity;
        if ((k & ~flagMask) == key && !(k == kVmUndefined && pairs[index].value == kVmUndefined)) return index;
        index = (index + step) & mask;
    }
    return capacity;
}

bool ValueHashTable::Get(VmValue key, VmValue* value) const {
    uint32_t i = Find(key);
    if (i == Capacity()) return false;
    *value = pairs[i].value;
    return true;
}

bool ValueHashTable::Rebuild(VmHeap& heap, uint32_t exponent) {
    auto* fresh = static_cast<Pair*>(heap.AllocArray(1u << exponent, sizeof(Pair), kVmBlockScanned));
    if (!fresh) return false;
    Pair* old = pairs;
    uint32_t oldCapacity = Capacity();
    VmHeap::Store(pairs, fresh);
    sizeExponent = static_cast<uint8_t>(exponent);
    flags &= ~kHasDeleted;
    uint32_t mask = Capacity() - 1;
    VmValue flagMask = KeyFlagMask();
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        VmValue k = old[i].key;
        if (k == 0 || (k == kVmUndefined && old[i].value == kVmUndefined)) continue;
        uint32_t index = ((k & ~flagMask) >> 3) & mask;
        for (uint32_t step = 8; pairs[index].key; ++step) index = (index + step) & mask;
        // The whole pair is copied, so a not-enumerable mark survives the move. The count stays,
        // since Remove has already subtracted the dropped pairs.
        pairs[index] = old[i];  // fresh, so unmarked: no barrier
    }
    heap.FreeObject(old);
    return true;
}

bool ValueHashTable::Set(VmHeap& heap, VmValue key, VmValue value) {
    uint32_t i = Find(key);
    if (i != Capacity()) {
        // Only the value is replaced, so the key keeps its not-enumerable mark.
        VmHeap::Store(pairs[i].value, value);
        return true;
    }
    if ((count + 1) * 5 >= Capacity() * 4) {
        // A table with deleted entries is purged at the same size first.
        uint32_t exponent = (flags & kHasDeleted) ? sizeExponent : sizeExponent + 1u;
        if (!Rebuild(heap, exponent)) return false;
        if ((count + 1) * 5 >= Capacity() * 4 && !Rebuild(heap, sizeExponent + 1u)) return false;
    }
    uint32_t mask = Capacity() - 1;
    uint32_t index = (key >> 3) & mask;
    // Find has shown that the key is absent, so the first free or removed pair on its path can be
    // taken.
    for (uint32_t step = 8;; ++step) {
        VmValue k = pairs[index].key;
        if (k == 0) break;
        if (k == kVmUndefined && pairs[index].value == kVmUndefined) break;  // reuse a deleted pair
        index = (index + step) & mask;
    }
    VmHeap::Store(pairs[index].key, key);
    VmHeap::Store(pairs[index].value, value);
    ++count;
    return true;
}

bool ValueHashTable::Remove(VmValue key) {
    uint32_t i = Find(key);
    if (i == Capacity()) return false;
    VmHeap::Store(pairs[i].key, kVmUndefined);
    VmHeap::Store(pairs[i].value, kVmUndefined);
    --count;
    flags |= kHasDeleted;
    return true;
}

bool ValueHashTable::SetEnumerable(VmValue key, bool enumerable) {
    if (!(flags & kKeepsEnumerableBit)) return false;
    uint32_t i = Find(key);
    if (i == Capacity()) return false;
    pairs[i].key = enumerable ? (pairs[i].key & ~1u) : (pairs[i].key | 1u);
    return true;
}

bool ValueHashTable::IsEnumerable(VmValue key) const {
    uint32_t i = Find(key);
    return i != Capacity() && !(pairs[i].key & KeyFlagMask());
}

// Passing the result back in continues behind that pair: with enumerable pairs at 0 and 3 the
// calls give 1, 4 and then 0. A rebuild in between moves pairs and breaks the sequence.
uint32_t ValueHashTable::NextIndex(uint32_t index) const {
    for (uint32_t i = index; i < Capacity(); ++i) {
        VmValue k = pairs[i].key;
        if (k == 0 || (k == kVmUndefined && pairs[i].value == kVmUndefined)) continue;
        if (k & KeyFlagMask()) continue;
        return i + 1;
    }
    return 0;
}

}  // namespace qvx
