#pragma once

#include <cstddef>
#include <vector>

#include "foundation/GarbageCollector.h"

// A list of collected objects the player keeps for others: the listed pointers are
// scanned while listed. Storage for 128 items is taken at once and kept over Clear.
class CollectedList {
public:
    static constexpr size_t kInitialCapacity = 128;
    explicit CollectedList(GarbageCollector* collector);
    CollectedList(const CollectedList&) = delete;
    CollectedList& operator=(const CollectedList&) = delete;

    void Append(void* item);
    // The first entry of the item goes; false when it was not listed.
    bool Remove(void* item);
    void Clear();
    // Clear, and the storage goes too.
    void Free();
    size_t Count() const { return items.size(); }
    void* Get(size_t index) const { return index < items.size() ? items[index] : nullptr; }

private:
    void Rooted() { root.Set(items.data(), items.size() * sizeof(void*)); }
    std::vector<void*> items;
    RootRange root;
};
