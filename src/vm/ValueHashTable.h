#pragma once
#include <cstdint>

#include "vm/VmValue.h"

namespace qvx {

class VmHeap;

// Dynamic properties: {key, value} pairs, keys interned-string or integer words. Open
// addressing with probe steps of 8, 9, 10 ... pairs; a deleted pair holds undefined twice.
class ValueHashTable {
public:
    static constexpr uint8_t kKeepsEnumerableBit = 0x01;  // bit 0 of a key: not enumerable
    static constexpr uint8_t kHasDeleted = 0x02;

    struct Pair {
        VmValue key;
        VmValue value;
    };

    bool Init(VmHeap& heap, uint32_t expected, bool keepsEnumerableBit);
    // The value, or false when absent.
    bool Get(VmValue key, VmValue* value) const;
    // False when out of memory.
    bool Set(VmHeap& heap, VmValue key, VmValue value);
    bool Remove(VmValue key);
    bool SetEnumerable(VmValue key, bool enumerable);
    bool IsEnumerable(VmValue key) const;
    uint32_t Count() const { return count; }
    uint32_t Capacity() const { return 1u << sizeExponent; }
    // Enumeration: 1-based pair indices; 0 when there is no further entry.
    uint32_t NextIndex(uint32_t index) const;
    VmValue KeyAt(uint32_t index) const { return pairs[index - 1].key & ~KeyFlagMask(); }
    VmValue ValueAt(uint32_t index) const { return pairs[index - 1].value; }

private:
    VmValue KeyFlagMask() const { return (flags & kKeepsEnumerableBit) ? 1u : 0u; }
    uint32_t Find(VmValue key) const;  // the pair index, or the capacity when absent
    bool Rebuild(VmHeap& heap, uint32_t exponent);
    uint8_t flags = 0;
    uint8_t sizeExponent = 0;
    uint32_t count = 0;
    Pair* pairs = nullptr;
};

}  // namespace qvx
