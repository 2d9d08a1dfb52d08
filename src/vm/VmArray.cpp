/*
 * Implements a script array that keeps a gap-free run of elements from index 0 in a growable
 * vector and puts elements beyond a gap in the object's property table. Writes by key or index
 * converge on SetIndex, which overwrites, appends or stores in the table; each append there is
 * followed by a migration that pulls adjoining table elements into the vector. Deleting inside the
 * vector does the reverse and moves the tail to the table. The count, length and lowest table
 * index in Storage tie the two halves together and must be updated with them. Arrays whose type
 * has no such storage fall back to the plain object behaviour.
 */
#include "vm/VmArray.h"

#include <cstdint>
#include <new>

#include "foundation/Assert.h"
#include "vm/TypeLayout.h"
#include "vm/VmClass.h"
#include "vm/ValueHashTable.h"
#include "vm/VmRuntime.h"
#include "vm/VmString.h"

namespace qvx {

namespace {

// Larger capacity requests reserve this much and grow from there on use.
constexpr uint32_t kMaxReserve = 1u << 16;
constexpr uint32_t kMinCapacity = 4;
// Indices from here on are keyed by their decimal text.
constexpr uint32_t kIntegerKeyLimit = 1u << 28;
// The largest index, 4294967294, has ten digits, so a longer string cannot name one; this also
// sizes the buffer in KeyIndex.
constexpr uint32_t kMaxIndexDigits = 10;

// Storage starts at the first suitably aligned byte after the property table. With an alignment of
// 8, a table ending at byte 100 puts it at 104.
size_t StorageOffset(const TypeLayout* type) {
    size_t end = type->dynamicTableOffset + sizeof(ValueHashTable);
    return (end + alignof(VmArray::Storage) - 1) & ~(alignof(VmArray::Storage) - 1);
}

// The array index a property key names, if any.
bool KeyIndex(VmValue key, uint32_t* index) {
    if (IsIntegerValue(key)) {
        int32_t i = IntegerPayload(key);
        if (i < 0) return false;
        *index = static_cast<uint32_t>(i);
        return true;
    }
    if (!IsStringValue(key)) return false;
    auto* s = PointerOf<VmString>(key);
    if (s->ArrayIndex(index)) return true;
    uint32_t length = s->Length();
    if (length == 0 || length > kMaxIndexDigits) return false;
    char16_t units[kMaxIndexDigits];
    for (uint32_t i = 0; i < length; ++i) units[i] = s->CharAt(i);
    return IsArrayIndexText(units, length, index);
}

// Each index must map to one key form, because lookups, stores and removals in the table all build
// their key here. Index 5 becomes an integer word, index 2^28 an interned string.
VmValue TableKey(VmRuntime* rt, uint32_t index) {
    if (index < kIntegerKeyLimit) return MakeIntegerWord(static_cast<int32_t>(index));
    VmString* text = rt->ToInternedString(rt->UintToValue(index));
    if (!text) rt->ThrowOutOfMemory();
    return TagPointer(text, kTagString);
}

bool IsLengthKey(const VmRuntime* rt, VmValue key) {
    return key == TagPointer(rt->Fixed(VmRuntime::kStrLength), kTagString);
}

}  // namespace

VmArray* VmArray::New(VmRuntime* runtime, uint32_t capacity, TypeLayout* type, VmObject* prototype) {
    if (!type) type = runtime->Core(kCoreArray);
    if (!type) runtime->ThrowError(ErrorClass::Type, kErrCoerce);
    // Arrays the machine makes (literals, rest arguments, results) read through the array
    // class's prototype once the library made it.
    if (!prototype && type == runtime->Core(kCoreArray))
        if (VmClass* cls = runtime->CoreClassObject(kCoreArray)) prototype = cls->InstancePrototype();
    // The extra bytes cover Storage and the padding StorageOffset may put before it. Storage is
    // not initialised here, yet Reserve reads it, so the memory has to arrive zeroed.
    void* memory = runtime->AllocateInstance(type, sizeof(Storage) + alignof(Storage));
    auto* array = new (memory) VmArray();
    runtime->InitInstance(array, type, prototype);
    if (array->HasStorage()) array->Reserve(runtime, capacity < kMaxReserve ? capacity : kMaxReserve);
    return array;
}

VmArray* VmArray::NewFrom(VmRuntime* runtime, const VmValue* values, uint32_t count, TypeLayout* type,
                          VmObject* prototype) {
    VmArray* array = New(runtime, 0, type, prototype);
    if (!array->HasStorage()) {
        // Without a vector the elements go in one by one through the runtime's general index
        // store.
        for (uint32_t i = 0; i < count; ++i) runtime->SetIndex(TagPointer(array, kTagObject), i, values[i]);
        return array;
    }
    // The whole vector at once: a count too large for memory fails here, before any copy.
    array->Reserve(runtime, count);
    Storage* st = array->GetStorage();
    for (uint32_t i = 0; i < count; ++i) VmHeap::Store(st->dense[i], values[i]);
    st->count = count;
    st->length = count;
    return array;
}

bool VmArray::HasStorage() const { return type && (type->flags & kTypeDynamic) && type->dynamicTableOffset; }

VmArray::Storage* VmArray::GetStorage() const {
    if (!HasStorage()) return nullptr;
    return reinterpret_cast<Storage*>(reinterpret_cast<uintptr_t>(this) + StorageOffset(type));
}

uint32_t VmArray::Length() const {
    Storage* st = GetStorage();
    return st ? st->length : 0;
}

uint32_t VmArray::DenseCount() const {
    Storage* st = GetStorage();
    return st ? st->count : 0;
}

// Grows to the larger of the request and twice the old capacity: from 4, a request for 5 gives 8
// and one for 100 gives 100. A growth replaces the vector, so pointers into it must be fetched
// again afterwards.
void VmArray::Reserve(VmRuntime* runtime, uint32_t capacity) {
    Storage* st = GetStorage();
    if (capacity <= st->capacity) return;
    // Computed in 64 bits, since doubling a capacity of 2^31 or more would wrap in 32.
    uint64_t doubled = uint64_t(st->capacity) * 2;
    uint64_t want = capacity > doubled ? capacity : doubled;
    if (want < kMinCapacity) want = kMinCapacity;
    if (want > UINT32_MAX) want = UINT32_MAX;
    VmHeap& heap = runtime->Heap();
    auto* fresh = static_cast<VmValue*>(heap.AllocArray(static_cast<size_t>(want), sizeof(VmValue), kVmBlockScanned));
    if (!fresh && want > capacity) {
        // Doubling may be refused where the exact size is not.
        want = capacity;
        fresh = static_cast<VmValue*>(heap.AllocArray(capacity, sizeof(VmValue), kVmBlockScanned));
    }
    if (!fresh) runtime->ThrowOutOfMemory();
    // The old vector keeps the elements alive until the new one is linked in.
    VmValue* old = st->dense;
    if (st->count) VmHeap::StoreRange(fresh, old, st->count * sizeof(VmValue));
    VmHeap::Store(st->dense, fresh);
    st->capacity = static_cast<uint32_t>(want);
    heap.FreeObject(old);
}

// The length rises only when the dense part outgrows it: appending to 3 dense elements of an array
// of length 10 leaves 10. The new count may now equal a table index, which is why SetIndex
// migrates next.
void VmArray::Append(VmRuntime* runtime, VmValue value) {
    Storage* st = GetStorage();
    if (st->count == st->capacity) Reserve(runtime, st->count + 1);
    VmHeap::Store(st->dense[st->count], value);
    ++st->count;
    if (st->length < st->count) st->length = st->count;
}

// Scans the whole table, named properties included, so callers try cheaper answers first. Zero can
// stand for none because index 0 is stored densely: with an empty vector it equals the count and
// is appended.
uint32_t VmArray::LowestTableIndex() {
    ValueHashTable* table = DynamicProperties();
    uint32_t lowest = 0;
    bool any = false;
    for (uint32_t i = table->NextIndex(0); i; i = table->NextIndex(i)) {
        uint32_t index;
        if (KeyIndex(table->KeyAt(i), &index) && (!any || index < lowest)) lowest = index, any = true;
    }
    return any ? lowest : 0;
}

// With 0 to 2 dense, 3 and 4 in the table and length 5, lowest is 3: element 3 is appended, 4 is
// found as its neighbour and follows, and lowest ends at 0.
void VmArray::MigrateIntoDense(VmRuntime* runtime) {
    Storage* st = GetStorage();
    ValueHashTable* table = DynamicProperties();
    while (st->lowest && st->lowest <= st->count) {
        VmValue key = TableKey(runtime, st->lowest);
        VmValue value;
        if (st->lowest < st->count || !table->Get(key, &value)) {
            // A bound left behind by a delete: find the true lowest index.
            st->lowest = LowestTableIndex();
            continue;
        }
        // Appending comes before removal, so if the vector cannot grow the element is still in the
        // table.
        Append(runtime, value);
        table->Remove(key);
        uint32_t taken = st->lowest;
        VmValue next;
        // The last index below the length has no successor in the table, so no lookup or scan is
        // needed.
        if (taken == st->length - 1) st->lowest = 0;
        else if (table->Get(TableKey(runtime, taken + 1), &next)) st->lowest = taken + 1;
        else st->lowest = LowestTableIndex();
    }
}

// With 3 dense elements, index 1 overwrites, 3 appends, and 7 goes to the table, making the length
// at least 8. The index must be below 2^32 - 1, or index + 1 would wrap to 0.
void VmArray::SetIndex(VmRuntime* runtime, uint32_t index, VmValue value) {
    Storage* st = GetStorage();
    if (index < st->count) {
        VmHeap::Store(st->dense[index], value);
    } else if (index == st->count) {
        Append(runtime, value);
        MigrateIntoDense(runtime);
    } else {
        VmObject::SetOwnProperty(runtime, TableKey(runtime, index), value);
        if (st->length <= index) st->length = index + 1;
        if (!st->lowest || index < st->lowest) st->lowest = index;
    }
}

// The length does not change. Deleting 2 from five dense elements moves 3 and 4 to the table, sets
// lowest to 3 and leaves two dense.
void VmArray::DeleteIndex(VmRuntime* runtime, uint32_t index) {
    Storage* st = GetStorage();
    if (index < st->count) {
        // The tail moves to the table before the dense part ends, so that running out of
        // memory half way loses no element.
        for (uint32_t i = index + 1; i < st->count; ++i)
            VmObject::SetOwnProperty(runtime, TableKey(runtime, i), st->dense[i]);
        if (index + 1 < st->count && (!st->lowest || index + 1 < st->lowest)) st->lowest = index + 1;
        // The vector is a scanned block, so words past the count are cleared rather than left
        // holding old references.
        for (uint32_t i = index; i < st->count; ++i) st->dense[i] = 0;
        st->count = index;
        return;
    }
    // The lowest bound is not raised here; it may lie below the true lowest index until
    // MigrateIntoDense reaches it and rescans.
    VmObject::DeleteOwnProperty(runtime, TableKey(runtime, index));
}

bool VmArray::IsWhollyDense() const {
    Storage* st = GetStorage();
    return st && st->count == st->length;
}

void VmArray::Push(VmRuntime* runtime, VmValue value) {
    QVX_ASSERT(IsWhollyDense());
    Append(runtime, value);
}

const VmValue* VmArray::DenseElements() const {
    Storage* st = GetStorage();
    return st ? st->dense : nullptr;
}

// The values must not point into this array's own vector, because Reserve may free it and the tail
// move may overwrite them.
void VmArray::SpliceDense(VmRuntime* runtime, uint32_t start, uint32_t deleted, const VmValue* values, uint32_t inserted) {
    QVX_ASSERT(IsWhollyDense());
    Storage* st = GetStorage();
    // Written as a subtraction so that start + deleted cannot overflow.
    QVX_ASSERT(start <= st->count && deleted <= st->count - start);
    uint64_t grown = uint64_t(st->count) - deleted + inserted;
    QVX_ASSERT(grown < UINT32_MAX);
    uint32_t count = static_cast<uint32_t>(grown);
    // Room first: running out of memory leaves the array as it was.
    if (count > st->capacity) Reserve(runtime, count);
    uint32_t tail = st->count - start - deleted;
    if (tail && inserted != deleted)
        VmHeap::StoreRange(st->dense + start + inserted, st->dense + start + deleted, tail * sizeof(VmValue));
    for (uint32_t i = 0; i < inserted; ++i) VmHeap::Store(st->dense[start + i], values[i]);
    for (uint32_t i = count; i < st->count; ++i) st->dense[i] = 0;
    st->count = count;
    st->length = count;
    st->lowest = 0;
}

// Covers from up to but not including end, and needs from <= end for the unsigned subtraction.
// Seven indices against a hundred entries are deleted by key; a million against four walk the
// entries.
void VmArray::DeleteTableIndices(VmRuntime* runtime, uint32_t from, uint32_t end) {
    ValueHashTable* table = DynamicProperties();
    if (end - from <= table->Count()) {
        for (uint32_t i = from; i < end; ++i) VmObject::DeleteOwnProperty(runtime, TableKey(runtime, i));
        return;
    }
    // A range wider than the table: visit the entries instead of every index in it.
    for (uint32_t i = table->NextIndex(0); i; i = table->NextIndex(i)) {
        VmValue key = table->KeyAt(i);
        uint32_t index;
        // The walk continues from the same position after a removal, so it relies on Remove
        // leaving the other entries in place.
        if (KeyIndex(key, &index) && index >= from && index < end) table->Remove(key);
    }
}

// Growing changes only the length and allocates nothing; the new indices are gaps. Cutting length
// 100 with five dense to 3 clears elements 3 and 4, then removes table indices 3 to 99.
void VmArray::SetLength(VmRuntime* runtime, uint32_t length) {
    Storage* st = GetStorage();
    if (!st) return;
    if (length < st->length) {
        if (length < st->count) {
            for (uint32_t i = length; i < st->count; ++i) st->dense[i] = 0;
            st->count = length;
        }
        DeleteTableIndices(runtime, length, st->length);
        if (st->lowest >= length) st->lowest = 0;
    }
    // Written last, because the table deletion above needs the old length as its upper end.
    st->length = length;
}

bool VmArray::GetOwnProperty(VmRuntime* runtime, VmValue key, VmValue* value) {
    Storage* st = GetStorage();
    if (st) {
        uint32_t index;
        if (IsIntegerValue(key) && KeyIndex(key, &index) && index < st->count) {
            *value = st->dense[index];
            return true;
        }
        if (IsLengthKey(runtime, key)) {
            *value = runtime->UintToValue(st->length);
            return true;
        }
    }
    return VmObject::GetOwnProperty(runtime, key, value);
}

bool VmArray::HasOwnProperty(VmRuntime* runtime, VmValue key) {
    uint32_t index;
    if (HasStorage() && KeyIndex(key, &index) && index < DenseCount()) return true;
    return VmObject::HasOwnProperty(runtime, key);
}

void VmArray::SetOwnProperty(VmRuntime* runtime, VmValue key, VmValue value) {
    uint32_t index;
    if (!HasStorage()) {
        VmObject::SetOwnProperty(runtime, key, value);
    } else if (KeyIndex(key, &index)) {
        SetIndex(runtime, index, value);
    } else if (IsLengthKey(runtime, key)) {
        SetLength(runtime, runtime->ToUint32(value));
    } else {
        VmObject::SetOwnProperty(runtime, key, value);
    }
}

void VmArray::DeleteOwnProperty(VmRuntime* runtime, VmValue key) {
    uint32_t index;
    if (HasStorage() && KeyIndex(key, &index)) DeleteIndex(runtime, index);
    else VmObject::DeleteOwnProperty(runtime, key);
}

// False means only that the element is not dense; it may still be in the property table.
bool VmArray::GetOwnIndex(uint32_t index, VmValue* value) {
    Storage* st = GetStorage();
    if (!st || index >= st->count) return false;
    *value = st->dense[index];
    return true;
}

bool VmArray::SetOwnIndex(VmRuntime* runtime, uint32_t index, VmValue value) {
    // 2^32 - 1 is no index but a plain name.
    if (!HasStorage() || index == UINT32_MAX) return false;
    SetIndex(runtime, index, value);
    return true;
}

// Positions start at 1, and 0 both starts and ends the walk. With three dense elements, positions
// 1 to 3 are indices 0 to 2 and position 4 is the object's own position 1. A change of the dense
// count during a walk shifts the later positions.
uint32_t VmArray::NextEnumerationIndex(uint32_t index) {
    uint32_t count = DenseCount();
    if (index < count) return index + 1;
    uint32_t next = VmObject::NextEnumerationIndex(index - count);
    return next ? next + count : 0;
}

VmValue VmArray::EnumerationNameAt(VmRuntime* runtime, uint32_t index) {
    uint32_t count = DenseCount();
    if (index <= count) return runtime->UintToValue(index - 1);
    return VmObject::EnumerationNameAt(runtime, index - count);
}

VmValue VmArray::EnumerationValueAt(uint32_t index) {
    uint32_t count = DenseCount();
    if (index <= count) return GetStorage()->dense[index - 1];
    return VmObject::EnumerationValueAt(index - count);
}

}  // namespace qvx
