#include "foundation/CountedObject.h"

#include <cstdlib>

CountedObject::CountedObject() {
    // Only objects on a collector's counted pages are counted; anything else (an
    // object placed elsewhere by mistake) stays uncounted rather than reading a page
    // header that is not one.
    GarbageCollector* gc = GarbageCollector::FromAddress(this);
    if (!gc || !gc->IsCountedObjectStart(reinterpret_cast<uintptr_t>(this))) {
        countWord = 0;
        return;
    }
    countWord = 1;
    // The stack pin reads the word by its place.
    if (CountWordAt(reinterpret_cast<uintptr_t>(this)) != &countWord) abort();
    gc->Unreferenced().Add(this);
}

CountedObject::~CountedObject() {
    if (countWord & kInSet) GarbageCollector::OfCollected(this)->Unreferenced().Remove(this);
    countWord = 0;
}

void CountedObject::IncrementCount() {
    if (countWord == 0 || (countWord & kSticky)) return;
    ++countWord;
    if ((countWord & kCountMask) == kCountMask) countWord |= kSticky;
    else if (countWord & kInSet) GarbageCollector::OfCollected(this)->Unreferenced().Remove(this);
}

void CountedObject::DecrementCount() {
    if (countWord == 0 || (countWord & kSticky) || (countWord & kCountMask) == 1) return;
    --countWord;
    if ((countWord & kCountMask) == 1) GarbageCollector::OfCollected(this)->Unreferenced().Add(this);
}

void* CountedObject::operator new(size_t size, GarbageCollector* collector, size_t extra) noexcept {
    if (!collector || size > 0xFFFFFFFFu - extra) return nullptr;
    return collector->Allocate(size + extra, kFlags);
}

void CountedSlot::Release(CountedObject** slot) {
    CountedObject* old = *slot;
    *slot = nullptr;
    if (reinterpret_cast<uintptr_t>(old) > 1) old->DecrementCount();
}

void CountedSlot::Assign(CountedObject** slot, CountedObject* object) {
    CountedObject* old = *slot;
    if (old == object) return;
    bool counts = reinterpret_cast<uintptr_t>(object) > 1;
    if (counts) object->IncrementCount();
    if (GarbageCollector::AnyMarking() && counts) {
        if (GarbageCollector* gc = GarbageCollector::FromAddress(slot)) {
            gc->StoreWithBarrier(slot, object);
        } else {
            *slot = object;
        }
    } else {
        *slot = object;
    }
    if (reinterpret_cast<uintptr_t>(old) > 1) old->DecrementCount();
}
