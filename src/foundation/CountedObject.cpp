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

void CountedObject::AddReference(CountedObject* object) {
    uint32_t* word = CountWordAt(reinterpret_cast<uintptr_t>(object));
    if (*word == 0 || (*word & kSticky)) return;
    ++*word;
    if ((*word & kCountMask) == kCountMask) *word |= kSticky;
    else if (*word & kInSet) GarbageCollector::OfCollected(object)->Unreferenced().Remove(object);
}

void CountedObject::DropReference(CountedObject* object) {
    uint32_t* word = CountWordAt(reinterpret_cast<uintptr_t>(object));
    if (*word == 0 || (*word & kSticky) || (*word & kCountMask) == 1) return;
    --*word;
    if ((*word & kCountMask) == 1) GarbageCollector::OfCollected(object)->Unreferenced().Add(object);
}

void* CountedObject::operator new(size_t size, GarbageCollector* collector, size_t extra) noexcept {
    if (!collector || size > 0xFFFFFFFFu - extra) return nullptr;
    return collector->Allocate(size + extra, kFlags);
}

void CountedObject::operator delete(void* object) noexcept {
    CollectedObject::operator delete(object);
}

void CountedSlot::Release(CountedObject** slot) {
    CountedObject* old = *slot;
    *slot = nullptr;
    if (reinterpret_cast<uintptr_t>(old) > 1) CountedObject::DropReference(old);
}

void CountedSlot::Assign(CountedObject** slot, CountedObject* object) {
    CountedObject* old = *slot;
    if (old == object) return;
    bool counts = reinterpret_cast<uintptr_t>(object) > 1;
    if (counts) CountedObject::AddReference(object);
    if (GarbageCollector::AnyMarking() && counts) {
        if (GarbageCollector* gc = GarbageCollector::FromAddress(slot)) {
            gc->StoreWithBarrier(slot, object);
        } else {
            *slot = object;
        }
    } else {
        *slot = object;
    }
    if (reinterpret_cast<uintptr_t>(old) > 1) CountedObject::DropReference(old);
}
