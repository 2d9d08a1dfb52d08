#include "player/InternTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/Encodings.h"
#include "foundation/FileVersion.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"

namespace {

constexpr uint32_t kLocalUnits = 256;
// Longer texts of TextString are one-off messages more often than repeated names.
constexpr uint32_t kLongestTextEntered = 128;

uint32_t FilterOf(const char16_t* units) { return units[0] & InternTable::kFilterMask; }

bool AnyAbove127(const char16_t* units) {
    for (; *units; ++units) {
        if (*units > 127) return true;
    }
    return false;
}

uint32_t* NewSlots(uint32_t count) { return new (std::nothrow) uint32_t[count](); }

// One unit into the text hash (the shift down is arithmetic).
int32_t HashStep(int32_t h, uint32_t unit) {
    return (h >> 28) ^ static_cast<int32_t>(static_cast<uint32_t>(h) << 4) ^ static_cast<int32_t>(unit);
}

// The text hash of an ASCII text of fewer than limit bytes, and its length; false when the
// text is longer or holds a byte above 127.
bool HashAscii(const char* text, uint32_t limit, uint32_t* length, uint32_t* hash) {
    int32_t h = 0;
    uint32_t n = 0;
    for (; n < limit && text[n] && static_cast<uint8_t>(text[n]) < 0x80; ++n) h = HashStep(h, static_cast<uint8_t>(text[n]));
    *length = n;
    *hash = static_cast<uint32_t>(h);
    return !text[n];
}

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
    for (; *units; ++units) h = HashStep(h, *units);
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

bool InternTable::SlotMatchesAscii(uint32_t slot, const char* text, uint32_t length) {
    if ((slot & kFilterMask) != (static_cast<uint8_t>(text[0]) & kFilterMask)) return false;
    ScriptString* s = StringOf(slot);
    if (s->Length() != length) return false;
    // ASCII text equals a string's units under either legacy flag, and only when every
    // unit is the same.
    const char16_t* units = s->OwnUnits();
    for (uint32_t i = length; i-- > 0;) {
        if (units[i] != static_cast<uint8_t>(text[i])) return false;
    }
    return true;
}

uint32_t InternTable::StartIndex(uint32_t hash, uint32_t mask) {
    // The text hash leaves short texts that differ in few bits (digit names differ in
    // four bits a unit) crowded in the low bits: spread it before masking.
    hash ^= hash >> 16;
    hash *= 0x7FEB352Du;
    hash ^= hash >> 15;
    return hash & mask & 0x7FFFFFFF;
}

template <typename Matches>
uint32_t InternTable::Probe(uint32_t hash, Matches matches) const {
    uint32_t mask = capacity - 1;
    uint32_t index = StartIndex(hash, mask);
    uint32_t step = kFirstProbeStep;
    uint32_t firstDeleted = kNoSlot;
    for (uint32_t probes = 0; probes < capacity; ++probes) {
        uint32_t slot = slots[index];
        if (slot == kSlotEmpty) return firstDeleted != kNoSlot ? firstDeleted : index;
        if (slot == kSlotDeleted) {
            if (firstDeleted == kNoSlot) firstDeleted = index;
        } else if (matches(slot)) {
            return index;
        }
        index = (index + step++) & mask;
    }
    return firstDeleted;
}

uint32_t InternTable::Probe(const char16_t* units, uint32_t hash, bool legacy) const {
    uint32_t length = static_cast<uint32_t>(WideStrLen(units));
    return Probe(hash, [&](uint32_t slot) { return SlotMatches(slot, units, length, legacy); });
}

void InternTable::MakeRoomForLookup() {
    if ((uint64_t{live} + deleted + 1) * 5 > uint64_t{capacity} * 4) {
        InternRehash(live * 2 > capacity ? capacity * 2 : capacity);
    }
}

uint32_t InternTable::InternFindSlot(const char16_t* units, uint32_t hash) {
    MakeRoomForLookup();
    bool legacy = !HasUnicodeText(host.ScriptVersion());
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
        uint32_t index = StartIndex(HashUnits(StringOf(slot)->OwnUnits()), mask);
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
    string->interned = 1;
    int32_t value;
    if (ParseIntegerWide(units, &value, 10, true)) {
        // Without memory for the cache the string still works; names just parse again.
        string->cachedInteger.reset(new (std::nothrow) int32_t(value));
    }
    if (isLowercaseForm) {
        string->lowercase.Set(string);
        string->soleEntry = !AnyAbove127(units);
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
                                   !HasUnicodeText(host.ScriptVersion()));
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
    if (string->IsSoleEntry()) return ValueOf(string);
    const char16_t* units = string->GetUnits();
    if (!units) {
        host.ReportOutOfMemory();
        return EmptyValue();
    }
    return Intern(units, string, false);
}

uint32_t InternTable::InternAscii(const char* text, uint32_t length, uint32_t hash) {
    MakeRoomForLookup();
    auto matches = [&](uint32_t slot) { return SlotMatchesAscii(slot, text, length); };
    uint32_t slot = Probe(hash, matches);
    if (slot == kNoSlot && InternRehash(capacity * 2)) slot = Probe(hash, matches);
    if (slot == kNoSlot) {
        host.ReportOutOfMemory();
        return EmptyValue();
    }
    if (slots[slot] > kSlotDeleted) return ValueOf(StringOf(slots[slot]));
    bool legacy = !HasUnicodeText(host.ScriptVersion());
    ScriptString* string = ScriptString::NewAscii(host.Collector(), text, length, legacy);
    if (!string) {
        host.ReportOutOfMemory();
        return EmptyValue();
    }
    return InternInsert(string, slot, false);
}

uint32_t InternTable::InternText(const char* text, int fileVersion) {
    if (!text || !*text) return EmptyValue();
    // ASCII text widens to the same units under both rules (lead bytes are all above
    // 127), so it is hashed and compared as bytes, and a string is made only when new.
    uint32_t length, hash;
    if (HashAscii(text, 0x7FFFFFFE, &length, &hash)) return InternAscii(text, length, hash);
    size_t bytes = std::strlen(text);
    char16_t local[kLocalUnits];
    char16_t* buffer = bytes < kLocalUnits ? local : AllocUnits(bytes + 1);
    if (!buffer) {
        host.ReportOutOfMemory();
        return EmptyValue();
    }
    if (!HasUnicodeText(fileVersion)) {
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

ScriptString* InternTable::TableTextString(const char* text, int fileVersion) {
    bool legacy = !HasUnicodeText(fileVersion);
    // New entries take the running version's flag.
    if (legacy != !HasUnicodeText(host.ScriptVersion())) return nullptr;
    uint32_t length, hash;
    if (!HashAscii(text, kLongestTextEntered, &length, &hash)) return nullptr;
    ScriptString* s = StringOf(InternAscii(text, length, hash));
    return s->IsEmpty() || s->IsLegacy() == legacy ? s : nullptr;
}

ScriptString* InternTable::TextString(const char* text, int fileVersion) {
    if (!text || !*text) return host.EmptyString();
    if (ScriptString* s = TableTextString(text, fileVersion)) return s;
    return ScriptStringRef::FromText(host, text, fileVersion).Get();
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
    bool ascii = true;
    for (const char16_t* p = all; *p; ++p) {
        if (*p > 127) {
            lowerAscii = ascii = false;
            break;
        }
        if (FoldLower(static_cast<uint8_t>(*p)) != *p) lowerAscii = false;
    }
    // Set here, where the units are walked anyway, for every entered string.
    soleEntry = ascii;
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
