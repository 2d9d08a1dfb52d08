/*
 * Stores script values into slots, boxing numbers that miss the 29-bit inline form and keeping the
 * reference counts of objects and cells in balance. The number setters overwrite the word without
 * releasing it, so they need a slot that holds no reference; the assignments count the new value
 * and drop the old. ScriptValueSlot::Assign picks the route: a slot in collected memory goes
 * through ReleaseInCollected and its marking barrier, any other through the plain Assign. Cells
 * are attached and unwrapped with these same stores.
 */
#include "player/ScriptValue.h"

#include <emmintrin.h>

#include "foundation/CountedObject.h"
#include "foundation/GarbageCollector.h"
#include "player/OutOfMemory.h"
#include "player/ValueCell.h"

namespace {

bool IsCountedTag(uint32_t word) {
    uint32_t tag = word & ScriptValue::kTagMask;
    // The size test rules out a tag with a zero address, such as the bare word 6, which would
    // otherwise be counted through a null pointer.
    return (tag == ScriptValue::kTagObject || tag == ScriptValue::kTagCell) && word > ScriptValue::kTagMask;
}

CountedObject* CountedOf(uint32_t word) {
    return IsCountedTag(word) ? reinterpret_cast<CountedObject*>(uintptr_t(word & ~ScriptValue::kTagMask)) : nullptr;
}

// Inline integers and specials carry no pointer the collector must see.
bool NeedsBarrier(uint32_t word) {
    uint32_t tag = word & ScriptValue::kTagMask;
    return word > ScriptValue::kTagMask && tag != ScriptValue::kTagInteger && tag != ScriptValue::kTagSpecial;
}

void BoxDouble(ScriptValue* out, double d, const ScriptHeap& heap) {
    void* box = heap.collector ? heap.collector->Allocate(sizeof(double), 0) : nullptr;
    if (!box) {
        if (heap.outOfMemory) heap.outOfMemory->Raise();
        out->word = ScriptValue::kUndefinedWord;
        return;
    }
    *static_cast<double*>(box) = d;
    out->word = uint32_t(reinterpret_cast<uintptr_t>(box)) | ScriptValue::kTagDouble;
}

}  // namespace

// Needs a value that holds a cell: there is no null test here, and Effective checks the tag and
// the address before it calls.
const ScriptValue& ScriptValue::CellValue() const { return GetCell()->realValue; }

CountedObject* ScriptValue::GetCounted() const { return CountedOf(word); }

ScriptValue ScriptValue::GetPairSecondary() const {
    if (ValueCell* cell = GetCell()) return cell->secondValue;
    return ScriptValue{};
}

void ScriptValue::ReleasePointer() {
    if (CountedObject* counted = CountedOf(word)) CountedObject::DropReference(counted);
    word = kUndefinedWord;
}

void ScriptValue::Assign(const ScriptValue& other) {
    if (&other == this) return;
    uint32_t newWord = other.word;
    // Count the new value first: releasing may free the old one, which may hold it.
    if (CountedObject* counted = CountedOf(newWord)) CountedObject::AddReference(counted);
    Release();
    word = newWord;
}

void ScriptValue::AssignNull() {
    Release();
    SetNull();
}

void ScriptValue::SetInt32(int32_t n, const ScriptHeap& heap) {
    // Shifting up and back keeps 29 bits with their sign. 268435455 survives; 268435456 comes back
    // as -268435456, differs from n and is boxed.
    int32_t inline29 = int32_t(uint32_t(n) << 3) >> 3;
    if (inline29 == n) word = uint32_t(n) << 3;
    else BoxDouble(this, double(n), heap);
}

void ScriptValue::SetNumber(double d, const ScriptHeap& heap) { NewNumberValue(this, d, heap); }

void ScriptValue::AssignObjectPointer(ActionObject* object) {
    ScriptValue fresh;
    fresh.SetObjectPointer(object);
    Assign(fresh);
}

void NewNumberValue(ScriptValue* out, double d, const ScriptHeap& heap) {
    // The processor's conversion (round to nearest); NaN and overflow give 0x80000000.
    int32_t rounded = _mm_cvtsd_si32(_mm_set_sd(d));
    // The same 29-bit test catches every misfit: 2.5 rounds to 2 and differs from d, while
    // 0x80000000 (NaN, overflow) shifts to 0, which equals neither NaN nor a huge d. All of these
    // are boxed.
    int32_t inline29 = int32_t(uint32_t(rounded) << 3) >> 3;
    if (double(inline29) == d) {
        out->word = uint32_t(inline29) << 3;
        return;
    }
    BoxDouble(out, d, heap);
}

void ScriptValue::ReleaseInCollected(GarbageCollector* collector, void* container, ScriptValue* slot,
                                     const ScriptValue& value) {
    uint32_t old = slot->word;
    uint32_t newWord = value.word;
    if (CountedObject* counted = CountedOf(newWord)) CountedObject::AddReference(counted);
    // Clip references pass the barrier too: a barrier can only keep an object alive.
    if (collector && NeedsBarrier(newWord)) collector->ValueStoreBarrier(container, newWord);
    // The slot takes the new word before the old reference is dropped, so whatever the drop frees,
    // the slot no longer points at it.
    slot->word = newWord;
    if (CountedObject* counted = CountedOf(old)) CountedObject::DropReference(counted);
}

void ScriptValueSlot::Assign(ScriptValue* slot, const ScriptValue& value) {
    if (slot->Effective().word == value.Effective().word && slot->word == value.word) return;
    if (GarbageCollector* gc = GarbageCollector::FromAddress(slot)) {
        // The barrier finds the containing object from the slot itself, and only while
        // the collector marks: the search is long inside a large object.
        ScriptValue::ReleaseInCollected(gc, slot, slot, value);
        return;
    }
    slot->Assign(value);
}

void ScriptValue::ClearCollectedSlot(ScriptValue* slot) {
    ScriptValueSlot::Assign(slot, ScriptValue{});
    // The word 0 is the inline integer 0: it holds no reference, so a later release of the slot
    // drops nothing twice.
    slot->word = 0;
}

namespace {

void AttachCellTo(ScriptValue* slot, const ScriptValue& value, const ScriptHeap& heap, bool inCollected) {
    auto store = [&](const ScriptValue& v) {
        if (inCollected) ScriptValueSlot::Assign(slot, v);
        else slot->Assign(v);
    };
    if (value.GetType() != ScriptValue::kTypeInterned) {
        // The slot keeps the real value; the cell loses the slot's reference.
        if (ValueCell* cell = slot->GetCell()) {
            ScriptValue real = cell->realValue;
            // The store counts the real value before it drops the cell, so an object that only the
            // cell held survives.
            store(real);
        }
        return;
    }
    ValueCell* cell = heap.collector ? ValueCell::Make(heap.collector) : nullptr;
    if (!cell) {
        if (heap.outOfMemory) heap.outOfMemory->Raise();
        return;
    }
    // Effective keeps cells from nesting: if the slot already holds a cell, its real value moves
    // to the new one. Until the last store the slot is unchanged, so a failed allocation loses
    // nothing.
    ScriptValueSlot::Assign(&cell->realValue, slot->Effective());
    ScriptValueSlot::Assign(&cell->secondValue, value);
    store(ScriptValue::FromWord(uint32_t(reinterpret_cast<uintptr_t>(cell)) | ScriptValue::kTagCell));
}

}  // namespace

void ScriptValue::AttachCellInCollected(const ScriptValue& value, const ScriptHeap& heap) {
    AttachCellTo(this, value, heap, true);
}
