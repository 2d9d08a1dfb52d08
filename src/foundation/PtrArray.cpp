/*
 * Stores raw pointers in one block that InsertAt enlarges through Reserve. The array owns the
 * block but not what the pointers refer to, so removing or freeing deletes no item.
 */
#include "foundation/PtrArray.h"

#include <cstring>
#include <new>

PtrArray::PtrArray() { Reserve(16); }

PtrArray::~PtrArray() { Free(); }

// Takes a single step whatever n is: 0 to 8, 8 to 16, 16 to 32, 32 to 64. Callers therefore
// compare the capacity afterwards.
void PtrArray::Reserve(int32_t n) {
    if (n <= capacity) return;
    int64_t grown = ((static_cast<int64_t>(capacity) * 7) >> 2) + 8;
    grown &= ~int64_t{7};
    if (grown > INT32_MAX / static_cast<int32_t>(sizeof(void*))) return;
    void** fresh = new (std::nothrow) void*[static_cast<size_t>(grown)];
    if (!fresh) return;
    if (count) std::memcpy(fresh, items.get(), static_cast<size_t>(count) * sizeof(void*));
    items.reset(fresh);
    capacity = static_cast<int32_t>(grown);
}

bool PtrArray::InsertAt(int32_t index, void* item) {
    if (index < 0 || index > count) return false;
    Reserve(count + 1);
    // Reserve reports nothing, so a failed growth shows only here, before any item has moved.
    if (count >= capacity) return false;
    std::memmove(items.get() + index + 1, items.get() + index, static_cast<size_t>(count - index) * sizeof(void*));
    items[index] = item;
    ++count;
    return true;
}

int32_t PtrArray::Append(void* item) { return InsertAt(count, item) ? count - 1 : -1; }

// Null means a bad index or a stored null. The capacity stays as it was.
void* PtrArray::RemoveAt(int32_t index) {
    if (index < 0 || index >= count) return nullptr;
    void* item = items[index];
    std::memmove(items.get() + index, items.get() + index + 1, static_cast<size_t>(count - index - 1) * sizeof(void*));
    --count;
    return item;
}

void* PtrArray::Get(int32_t index) const {
    if (index < 0 || index >= count) return nullptr;
    return items[index];
}

// Moves the items to a new block of exactly capacity slots. If that allocation fails, the array is
// emptied and all its pointers are dropped.
bool PtrArray::ApplyCapacity() {
    void** fresh = capacity ? new (std::nothrow) void*[static_cast<size_t>(capacity)] : nullptr;
    if (capacity && !fresh) {
        Free();
        return false;
    }
    if (count) std::memcpy(fresh, items.get(), static_cast<size_t>(count) * sizeof(void*));
    items.reset(fresh);
    return true;
}

void PtrArray::Free() {
    items.reset();
    count = capacity = 0;
}
