#pragma once
// Reference-counted collected objects. The count word keeps references + 1 in its low
// byte (1: none, 255: saturated), the object's slot in the unreferenced set in bits
// 8-27, and the pinned, sticky and in-set flags in bits 29-31. A count word of 0 marks
// an object that is not counted.

#include <cstddef>
#include <cstdint>

#include "foundation/GarbageCollector.h"

class CountedObject : public CollectedObject {
public:
    static constexpr uint32_t kCountMask = 0xFF;
    static constexpr uint32_t kIndexShift = 8;
    static constexpr uint32_t kIndexMask = 0x0FFFFF00;
    static constexpr uint32_t kPinned = 0x20000000;
    static constexpr uint32_t kSticky = 0x40000000;
    static constexpr uint32_t kInSet = 0x80000000;
    static constexpr uint32_t kFlags = kGcObject | kGcCounted;

    // A new object has no references and waits in the unreferenced set.
    CountedObject();
    ~CountedObject() override;

    void IncrementCount() { AddReference(this); }
    void DecrementCount() { DropReference(this); }
    // The same on an object that may already have been destroyed by the collector's
    // finalization (its count word is 0 then, and nothing happens): destructors release
    // what they hold in any order.
    static void AddReference(CountedObject* object);
    static void DropReference(CountedObject* object);
    uint32_t References() const { return (countWord & kCountMask) - 1; }
    bool IsSticky() const { return (countWord & kSticky) != 0; }
    bool InUnreferencedSet() const { return (countWord & kInSet) != 0; }

    // new (collector) T(...): counted, scanned, finalized memory; null when none is left.
    static void* operator new(size_t size, GarbageCollector* collector, size_t extra = 0) noexcept;
    static void operator delete(void*, GarbageCollector*, size_t) noexcept {}
    // Declared here, not taken over, so each allocation pairs with its own class's release.
    static void operator delete(void* object) noexcept;

    // The count word of the object at an address, read as plain memory (the object
    // may be dead; its count word is 0 then).
    static uint32_t* CountWordAt(uintptr_t address) { return reinterpret_cast<uint32_t*>(address + sizeof(void*)); }

    uint32_t countWord;  // right after the class word
};

// Slots that hold a counted object pointer; 0 and 1 mean none.
struct CountedSlot {
    // Drops the slot's reference and empties it.
    static void Release(CountedObject** slot);
    // Moves the slot to another object: the old one loses its reference, the new one
    // (unless null or 1) gains one. Stores into collected objects pass the barrier.
    static void Assign(CountedObject** slot, CountedObject* object);

    template <class T>
    static void Release(T** slot) {
        Release(reinterpret_cast<CountedObject**>(slot));
    }
    template <class T>
    static void Assign(T** slot, T* object) {
        Assign(reinterpret_cast<CountedObject**>(slot), static_cast<CountedObject*>(object));
    }

private:
    // The store itself while some collector marks.
    static void StoreWhileMarking(CountedObject** slot, CountedObject* object);
};

// Every script value store passes here: the common cases stay inline.

inline void CountedObject::AddReference(CountedObject* object) {
    uint32_t* word = CountWordAt(reinterpret_cast<uintptr_t>(object));
    uint32_t value = *word;
    if (value == 0 || (value & kSticky)) return;
    ++value;
    if ((value & kCountMask) == kCountMask) {
        *word = value | kSticky;
        return;
    }
    *word = value;
    if (value & kInSet) GarbageCollector::OfCollected(object)->Unreferenced().Remove(object);
}

inline void CountedObject::DropReference(CountedObject* object) {
    uint32_t* word = CountWordAt(reinterpret_cast<uintptr_t>(object));
    uint32_t value = *word;
    if (value == 0 || (value & kSticky) || (value & kCountMask) == 1) return;
    *word = --value;
    if ((value & kCountMask) == 1) GarbageCollector::OfCollected(object)->Unreferenced().Add(object);
}

inline void CountedSlot::Release(CountedObject** slot) {
    CountedObject* old = *slot;
    *slot = nullptr;
    if (reinterpret_cast<uintptr_t>(old) > 1) CountedObject::DropReference(old);
}

inline void CountedSlot::Assign(CountedObject** slot, CountedObject* object) {
    CountedObject* old = *slot;
    if (old == object) return;
    bool counts = reinterpret_cast<uintptr_t>(object) > 1;
    if (counts) CountedObject::AddReference(object);
    if (counts && GarbageCollector::AnyMarking()) StoreWhileMarking(slot, object);
    else *slot = object;
    if (reinterpret_cast<uintptr_t>(old) > 1) CountedObject::DropReference(old);
}
