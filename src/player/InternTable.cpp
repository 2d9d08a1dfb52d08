#include "player/InternTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/Encodings.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"

namespace {

constexpr uint32_t kLocalUnits = 256;

uint32_t FilterOf(const char16_t* units) { return units[0] & InternTable::kFilterMask; }

uint32_t* NewSlots(uint32_t count) { return new (std::nothrow) uint32_t[count](); }

}  // namespace

InternTable::InternTable(ScriptStringHost& host) : host(host), hook(host.Collector(), this) {
    slots = NewSlots(kInitialCapacity);
    if (!slots) {
        std::fputs("qvxplayer: out of memory making the intern table\n", stderr);
        std::abort();
    }
    capacity = kInitialCapacity;
}

InternTable::~InternTable() { delete[] slots; }

uint32_t InternTable::HashUnits(const char16_t* units) {
    int32_t h = 0;
    for (; *units; ++units) {
        h = (h >> 28) ^ static_cast<int32_t>(static_cast<uint32_t>(h) << 4) ^ *units;
    }
    return static_cast<uint32_t>(h);
}

bool InternTable::SlotMatches(uint32_t slot, const char16_t* units, uint32_t length, bool legacy) const {
    if ((slot & kFilterMask) != FilterOf(units)) return false;
    // Equal texts have equal lengths whatever their flags.
    ScriptString* s = StringOf(slot);
    if (s->Length() != length) return false;
    // Entered strings are flat; names that differ often differ in their last unit.
    if (length && s->OwnUnits()[length - 1] != units[length - 1]) return false;
    return s->CompareUnits(units, legacy) == 0;
}

uint32_t InternTable::Probe(const char16_t* units, uint32_t hash, bool legacy) const {
    uint32_t length = static_cast<uint32_t>(WideStrLen(units));
    uint32_t mask = capacity - 1;
    uint32_t index = hash & mask & 0x7FFFFFFF;
    uint32_t step = kFirstProbeStep;
    uint32_t firstDeleted = kNoSlot;
    for (uint32_t probes = 0; probes < capacity; ++probes) {
        uint32_t slot = slots[index];
        if (slot == kSlotEmpty) return firstDeleted != kNoSlot ? firstDeleted : index;
        if (slot == kSlotDeleted) {
            if (firstDeleted == kNoSlot) firstDeleted = index;
        } else if (SlotMatches(slot, units, length, legacy)) {
            return index;
        }
        index = (index + step++) & mask;
    }
    return firstDeleted;
}

uint32_t InternTable::InternFindSlot(const char16_t* units, uint32_t hash) {
    if ((uint64_t{live} + deleted + 1) * 5 > uint64_t{capacity} * 4) {
        InternRehash(live * 2 > capacity ? capacity * 2 : capacity);
    }
    bool legacy = host.ScriptVersion() <= 5;
    uint32_t slot = Probe(units, hash, legacy);
    // The probe sequence missed every free slot: grow and look again.
    if (slot == kNoSlot && InternRehash(capacity * 2)) slot = Probe(units, hash, legacy);
    return slot;
}

bool InternTable::InternRehash(uint32_t newCapacity) {
    if (newCapacity < capacity || newCapacity > 0x40000000) return false;
    uint32_t* fresh = NewSlots(newCapacity);
    if (!fresh) return false;
    uint32_t mask = newCapacity - 1;
    for (uint32_t i = 0; i < capacity; ++i) {
        uint32_t slot = slots[i];
        if (slot <= kSlotDeleted) continue;
        // Flat already: only flat strings are entered.
        uint32_t index = HashUnits(StringOf(slot)->OwnUnits()) & mask & 0x7FFFFFFF;
        uint32_t step = kFirstProbeStep;
        while (fresh[index] != kSlotEmpty) index = (index + step++) & mask;
        fresh[index] = slot;
    }
    delete[] slots;
    slots = fresh;
    capacity = newCapacity;
    deleted = 0;
    return true;
}

uint32_t InternTable::InternInsert(ScriptString* string, uint32_t slot, bool isLowercaseForm) {
    const char16_t* units = string->OwnUnits();
    if (slots[slot] == kSlotDeleted) --deleted;
    slots[slot] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(string)) | FilterOf(units);
    ++live;
    int32_t value;
    if (ParseIntegerWide(units, &value, 10, true)) {
        // Without memory for the cache the string still works; names just parse again.
        string->cachedInteger = new (std::nothrow) int32_t(value);
    }
    if (isLowercaseForm) {
        string->lowercase.Set(string);
    } else {
        string->SetLowercaseLink(*this);
    }
    return ValueOf(string);
}

uint32_t InternTable::Intern(const char16_t* units, ScriptString* existing, bool isLowercaseForm) {
    if (!units[0]) return EmptyValue();
    uint32_t slot = InternFindSlot(units, HashUnits(units));
    if (slot == kNoSlot) {
        host.ReportOutOfMemory();
        return EmptyValue();
    }
    if (slots[slot] > kSlotDeleted) return ValueOf(StringOf(slots[slot]));
    ScriptString* string = existing;
    if (!string) {
        string = ScriptString::New(host.Collector(), units, static_cast<uint32_t>(WideStrLen(units)),
                                   host.ScriptVersion() < 6);
        if (!string) {
            host.ReportOutOfMemory();
            return EmptyValue();
        }
    }
    return InternInsert(string, slot, isLowercaseForm);
}

uint32_t InternTable::InternUnits(const char16_t* units) { return Intern(units, nullptr, false); }

uint32_t InternTable::InternString(ScriptString* string) {
    if (!string || string->IsEmpty()) return EmptyValue();
    const char16_t* units = string->GetUnits();
    if (!units) {
        host.ReportOutOfMemory();
        return EmptyValue();
    }
    return Intern(units, string, false);
}

uint32_t InternTable::InternText(const char* text, int fileVersion) {
    if (!text || !*text) return EmptyValue();
    size_t bytes = std::strlen(text);
    char16_t local[kLocalUnits];
    char16_t* buffer = bytes < kLocalUnits ? local : AllocUnits(bytes + 1);
    if (!buffer) {
        host.ReportOutOfMemory();
        return EmptyValue();
    }
    if (fileVersion < 6) {
        LegacyUnitsFromText(text, buffer);
    } else {
        size_t count = Utf8ToUtf16(text, bytes, buffer, bytes + 1);
        if (count && buffer[count - 1] == 0) --count;
        buffer[count] = 0;
    }
    uint32_t value = InternUnits(buffer);
    if (buffer != local) FreeText(buffer);
    return value;
}

void InternTable::InternSweep() {
    GarbageCollector* collector = host.Collector();
    for (uint32_t i = 0; i < capacity; ++i) {
        uint32_t slot = slots[i];
        if (slot > kSlotDeleted && !collector->IsMarked(StringOf(slot))) {
            slots[i] = kSlotDeleted;
            ++deleted;
            --live;
        }
    }
}

void ScriptString::SetLowercaseLink(InternTable& table) {
    const char16_t* all = GetUnits();
    if (!all) return;
    bool lowerAscii = true;
    for (const char16_t* p = all; *p; ++p) {
        if (*p > 127 || FoldLower(static_cast<uint8_t>(*p)) != *p) {
            lowerAscii = false;
            break;
        }
    }
    if (lowerAscii) {
        lowercase.Set(this);
        return;
    }
    ScriptStringHost& host = table.Host();
    ScriptStringRef lower = ScriptStringRef(this).ToLowerCase(host);
    if (lower.IsEmpty()) return;  // out of memory, already reported
    const char16_t* lowerUnits = lower.Units(host);
    ScriptString* interned;
    if (WideCompare(lowerUnits, all) == 0 && legacy == lower.Get()->legacy) {
        // Already its own lowercase form.
        interned = this;
    } else {
        interned = InternTable::StringOf(table.Intern(lowerUnits, lower.Get(), true));
        if (interned->IsEmpty()) return;
        if (!interned->lowercase.Get()) interned->lowercase.Set(interned);
    }
    lowercase.Set(interned);
}
