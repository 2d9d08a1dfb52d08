#include "foundation/CountedObject.h"

#include <cstdlib>

static_assert(sizeof(void*) != 4 || sizeof(CountedObject) == 8, "class word and count word");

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

void* CountedObject::operator new(size_t size, GarbageCollector* collector, size_t extra) noexcept {
    if (!collector || size > 0xFFFFFFFFu - extra) return nullptr;
    return collector->Allocate(size + extra, kFlags);
}

void CountedObject::operator delete(void* object) noexcept {
    CollectedObject::operator delete(object);
}

void CountedSlot::StoreWhileMarking(CountedObject** slot, CountedObject* object) {
    if (GarbageCollector* gc = GarbageCollector::FromAddress(slot)) gc->StoreWithBarrier(slot, object);
    else *slot = object;
}
