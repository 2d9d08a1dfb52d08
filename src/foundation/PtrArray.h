#pragma once
// Growable array of pointers {count, capacity, items}; items 0 to count - 1 are valid.

#include <cstdint>
#include <memory>

class PtrArray {
public:
    PtrArray();
    ~PtrArray();
    PtrArray(const PtrArray&) = delete;
    PtrArray& operator=(const PtrArray&) = delete;

    // Grows one step ((capacity * 7 >> 2) + 8, low three bits cleared) when n exceeds the
    // capacity; a failed allocation leaves the array as it was.
    void Reserve(int32_t n);
    bool InsertAt(int32_t index, void* item);
    int32_t Append(void* item);
    void* RemoveAt(int32_t index);
    void* Get(int32_t index) const;
    int32_t Count() const { return count; }
    int32_t Capacity() const { return capacity; }
    bool ApplyCapacity();
    void Free();

private:
    int32_t count = 0;
    int32_t capacity = 0;
    std::unique_ptr<void*[]> items;
};
