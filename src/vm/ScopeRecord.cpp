/*
 * Builds the lists of scope types and ties them to types. New copies an outer record and leaves
 * the remaining entries to its caller, OfChain derives a record from the values in a chain, and
 * Record attaches a record to a type.
 */
#include "vm/ScopeRecord.h"

#include "vm/ScopeChain.h"
#include "vm/TypeLayout.h"
#include "vm/VmRuntime.h"

namespace qvx {

ScopeRecord* ScopeRecord::New(VmRuntime* runtime, const ScopeRecord* outer, uint32_t added, uint32_t pushed) {
    uint32_t outerCount = outer ? outer->count : 0;
    uint64_t full = uint64_t(outerCount) + added + pushed;
    if (full > UINT32_MAX / sizeof(Entry)) runtime->ThrowOutOfMemory();
    size_t extra = full > 1 ? size_t(full - 1) * sizeof(Entry) : 0;
    auto* record = static_cast<ScopeRecord*>(runtime->Heap().AllocWithExtra(sizeof(ScopeRecord), extra, kVmBlockScanned));
    if (!record) runtime->ThrowOutOfMemory();
    // Fresh memory: plain stores until the next allocation.
    record->count = outerCount + added;
    record->fullCount = static_cast<uint32_t>(full);
    // Only the outer record's first count entries are carried over; the scopes its own initializer
    // pushes, up to its fullCount, are left out.
    for (uint32_t i = 0; i < outerCount; ++i) record->entries[i] = outer->entries[i];
    return record;
}

ScopeRecord* ScopeRecord::OfChain(VmRuntime* runtime, const ScopeChain* chain, TypeLayout* last) {
    uint32_t count = chain ? chain->count : 0;
    ScopeRecord* record = New(runtime, nullptr, count + (last ? 1 : 0), 0);
    for (uint32_t i = 0; i < count; ++i) {
        VmValue value = chain->entries[i].value;
        // A value outside the cases below keeps a null type, which a record reads as any type.
        TypeLayout* type = nullptr;
        if (IsObjectValue(value)) type = PointerOf<VmObject>(value)->type;
        else if (IsStringValue(value)) type = runtime->Core(kCoreString);
        else if (IsNamespaceValue(value)) type = runtime->Core(kCoreNamespace);
        else if (IsBooleanValue(value)) type = runtime->Core(kCoreBoolean);
        else if (IsNumberValue(value)) type = runtime->Core(kCoreNumber);
        VmHeap::Store(record->entries[i].type, type);
        record->entries[i].with = (chain->entries[i].flags & kScopeIsWith) != 0;
    }
    // The last type follows the chain's entries: after 2 of them it is entry 2 of 3.
    if (last) VmHeap::Store(record->entries[count].type, last);
    return record;
}

void ScopeRecord::Record(TypeLayout* type, ScopeRecord* record) {
    if (!type->scopeRecord) VmHeap::Store(type->scopeRecord, record);
}

}  // namespace qvx
