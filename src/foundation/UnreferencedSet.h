#pragma once
// Counted objects whose count fell to "no references" wait here; a purge destroys those
// that gained no reference and that no word on the stack names.

#include <cstdint>

class GarbageCollector;
class CountedObject;

class UnreferencedSet {
public:
    static constexpr uint32_t kMaxSlots = 1u << 20;   // what the count word can index
    static constexpr uint32_t kInitialPages = 4;
    static constexpr uint32_t kPurgeMargin = 2048;
    // A purge that destroys less than a quarter of what it walks doubles the margin
    // before the next one, up to this; one that destroys more goes back to kPurgeMargin.
    static constexpr uint32_t kLargestMargin = 32 * kPurgeMargin;
    static constexpr uint32_t kSlotsPerPage = 1024;

    explicit UnreferencedSet(GarbageCollector* collector);
    ~UnreferencedSet();
    UnreferencedSet(const UnreferencedSet&) = delete;
    UnreferencedSet& operator=(const UnreferencedSet&) = delete;

    void Add(CountedObject* object);
    void Remove(CountedObject* object);
    void Purge();

    uint32_t Count() const { return count; }
    uint32_t UsedSlots() const { return end; }
    uint32_t CapacitySlots() const { return capacityPages * kSlotsPerPage; }
    bool IsPurging() const { return purging; }
    // Lower limit for tests of a full table.
    void SetSlotLimit(uint32_t slots) { slotLimit = slots; }

private:
    bool Grow();
    bool TakeSlot(uint32_t* slot);
    void PinFromStack();
    void PinFrom(uintptr_t start);

    GarbageCollector* collector;
    uint32_t capacityPages = 0;
    uintptr_t* table = nullptr;
    uint32_t end = 0;
    uint32_t freeHead = 0;      // slot index + 1; 0 = none
    uint32_t readIndex = 0;
    uint32_t writeIndex = 0;
    uint32_t count = 0;
    uint32_t threshold = kPurgeMargin;
    uint32_t margin = kPurgeMargin;
    bool purging = false;
    uint32_t slotLimit = kMaxSlots;
};
