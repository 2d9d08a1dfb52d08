/*
 * Keeps counted objects in a slot table, with each object's slot index in its own count word so
 * that Remove needs no search. Outside a purge or collection, Add starts a purge once the used
 * slots reach the threshold. Purge pins what the stack names, empties the free list, then walks
 * the table with a read and a write index, destroying unpinned objects and packing the others
 * down. Hooks and destructors run during the purge and may call Add and Remove, which therefore
 * act differently while `purging` is set.
 */
#include "foundation/UnreferencedSet.h"

#include <csetjmp>
#include <cstring>

#include "foundation/CountedObject.h"
#include "foundation/GarbageCollector.h"
#include "foundation/StackScanning.h"

namespace {

constexpr uint32_t kKeepOnAdd = 0x700000FF;  // bits 28-30 and the count byte
// Freed slots form a list inside the table. Freeing slot 5 while freeHead is 3 stores (3 << 3) | 1
// = 25 and sets freeHead to 6; FreeNext(25) gives 3 back.
constexpr uintptr_t FreeLink(uint32_t nextPlusOne) { return (uintptr_t(nextPlusOne) << 3) | 1; }
constexpr uint32_t FreeNext(uintptr_t slot) { return uint32_t(slot >> 3); }

}  // namespace

UnreferencedSet::UnreferencedSet(GarbageCollector* gc) : collector(gc) {
    table = static_cast<uintptr_t*>(gc->Pages()->Alloc(kInitialPages, true, true));
    // After a failed allocation the capacity is 0, and Grow later starts again from the initial
    // size.
    capacityPages = table ? kInitialPages : 0;
}

UnreferencedSet::~UnreferencedSet() {
    if (table) collector->Pages()->Free(table);
}

bool UnreferencedSet::Grow() {
    uint32_t pages = capacityPages ? capacityPages * 2 : kInitialPages;
    if (pages * kSlotsPerPage > kMaxSlots) pages = kMaxSlots / kSlotsPerPage;
    // At kMaxSlots the clamped size is no larger than the present one, so growth ends here.
    if (pages <= capacityPages) return false;
    auto* fresh = static_cast<uintptr_t*>(collector->Pages()->Alloc(pages, true, true));
    if (!fresh) return false;
    // Free-slot links are slot indexes, so the copy keeps them valid.
    if (table) {
        memcpy(fresh, table, size_t(end) * sizeof(uintptr_t));
        collector->Pages()->Free(table);
    }
    table = fresh;
    capacityPages = pages;
    return true;
}

bool UnreferencedSet::TakeSlot(uint32_t* slot) {
    if (freeHead) {
        *slot = freeHead - 1;
        freeHead = FreeNext(table[*slot]);
        table[*slot] = 0;
        return true;
    }
    // Slots from writeIndex up to readIndex are already vacated by the walk. Stepping readIndex
    // back makes the walk visit the new object too, in this same purge.
    if (purging && readIndex > writeIndex) {
        *slot = --readIndex;
        return true;
    }
    uint32_t limit = slotLimit < kMaxSlots ? slotLimit : kMaxSlots;
    if (end >= limit) return false;
    if (end >= CapacitySlots() && !Grow()) return false;
    *slot = end++;
    return true;
}

void UnreferencedSet::Add(CountedObject* object) {
    if (collector->IsCollecting() && (collector->suppression || !collector->IsMarked(object))) return;
    uint32_t slot;
    if (!TakeSlot(&slot)) {
        // The table can index no more: purge once, then leave the object to the
        // collector with a count that never changes again.
        if (!purging && !collector->IsCollecting()) {
            object->countWord |= CountedObject::kPinned;
            Purge();
            object->countWord &= ~CountedObject::kPinned;
        }
        if (!TakeSlot(&slot)) {
            object->countWord = (object->countWord & ~(CountedObject::kInSet | CountedObject::kIndexMask)) |
                                CountedObject::kSticky;
            return;
        }
    }
    table[slot] = reinterpret_cast<uintptr_t>(object);
    object->countWord = (object->countWord & kKeepOnAdd) | (slot << CountedObject::kIndexShift) | CountedObject::kInSet;
    ++count;
    // During a purge the pin is not dropped here, since the walk has yet to read it.
    if (!purging) {
        object->countWord &= ~CountedObject::kPinned;
        if (!collector->IsCollecting() && end >= threshold) Purge();
    }
    // Growing early is only a head start; if it fails, TakeSlot tries again when the next slot is
    // needed.
    if (end >= CapacitySlots()) Grow();
}

void UnreferencedSet::Remove(CountedObject* object) {
    uint32_t slot = (object->countWord & CountedObject::kIndexMask) >> CountedObject::kIndexShift;
    // The walk takes any nonzero slot for an object, so a removal during a purge leaves zero
    // instead of a free link.
    if (purging) {
        table[slot] = 0;
    } else {
        table[slot] = FreeLink(freeHead);
        freeHead = slot + 1;
    }
    object->countWord &= 0x700000FF;
    --count;
}

QVX_NO_ASAN __attribute__((noinline)) void UnreferencedSet::PinFrom(uintptr_t start) {
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // The stack grows downward, so the lower of the two addresses covers more frames.
    if (here < start) start = here;
    uintptr_t top = GarbageCollector::ThreadStackTop();
    // Most stack words lie outside the collector's pages; those need no page lookup.
    const uintptr_t low = collector->lowest, high = collector->highest;
    for (uintptr_t p = start & ~uintptr_t(3); p + 4 <= top; p += 4) {
        // Tag bits are stripped, so a tagged reference pins its object too, but a pointer into the
        // middle of an object does not.
        uintptr_t v = *reinterpret_cast<const volatile uintptr_t*>(p) & ~GarbageCollector::kTagMask;
        if (v < low || v >= high || !collector->IsCountedObjectStart(v)) continue;
        uint32_t* word = CountedObject::CountWordAt(v);
        if (*word) *word |= CountedObject::kPinned;
    }
}

__attribute__((noinline)) void UnreferencedSet::PinFromStack() {
    // Registers first: an object named only by a callee-saved register is still in use.
    jmp_buf registers;
    setjmp(registers);
    PinFrom(reinterpret_cast<uintptr_t>(&registers));
    // Naming the buffer after the call keeps it alive in memory while PinFrom reads it.
    __asm__ volatile("" : : "r"(&registers) : "memory");
}

void UnreferencedSet::Purge() {
    // The stack pin sees only the calling thread's stack: the owner's.
    if (collector->IsCollecting() || purging || count == 0 || !collector->OnOwnerThread()) return;
    purging = true;
    PinFromStack();
    readIndex = writeIndex = 0;
    uint32_t destroyed = 0;
    for (CollectorHook* h = collector->hooks; h; h = h->next) h->PurgeStarting();
    // Free links are nonzero and would be read as object pointers, so they are cleared before the
    // walk.
    while (freeHead) {
        uint32_t slot = freeHead - 1;
        freeHead = FreeNext(table[slot]);
        table[slot] = 0;
    }
    // `end` and `table` are read afresh on each pass, because a destructor may add objects past
    // the old end or make the table grow.
    while (readIndex < end) {
        uint32_t slot = readIndex++;
        auto* object = reinterpret_cast<CountedObject*>(table[slot]);
        if (!object) continue;
        if (!(object->countWord & CountedObject::kPinned)) {
            // The object leaves the set completely before hooks and its destructor run, so
            // anything they add can reuse this slot.
            object->countWord &= ~(CountedObject::kIndexMask | CountedObject::kInSet);
            table[slot] = 0;
            --count;
            ++destroyed;
            for (CollectorHook* h = collector->hooks; h; h = h->next) h->ObjectAboutToBeDestroyed(object);
            object->~CountedObject();
            collector->FreeObject(object);
        } else {
            object->countWord &= ~CountedObject::kPinned;
            if (slot != writeIndex) {
                table[writeIndex] = table[slot];
                table[slot] = 0;
                // Remove finds the slot through the count word, so a moved object must carry its
                // new index.
                object->countWord = (object->countWord & ~CountedObject::kIndexMask) |
                                    (writeIndex << CountedObject::kIndexShift);
            }
            ++writeIndex;
        }
    }
    end = writeIndex;
    // Each purge scans the whole stack: one that finds little to destroy is not
    // repeated as soon.
    if (destroyed * 4 < destroyed + writeIndex) margin = margin * 2 < kLargestMargin ? margin * 2 : kLargestMargin;
    else margin = kPurgeMargin;
    // With 2048 walked and 400 destroyed, 1600 < 2048 doubles a margin of 2048 to 4096; 1648
    // survivors then give 5744, cut to the capacity if that is 4096.
    uint32_t next = count + margin;
    threshold = next < CapacitySlots() ? next : CapacitySlots();
    readIndex = writeIndex = 0;
    for (CollectorHook* h = collector->hooks; h; h = h->next) h->PurgeFinished();
    // Cleared last, so a hook that calls Purge from PurgeFinished returns at once.
    purging = false;
}
