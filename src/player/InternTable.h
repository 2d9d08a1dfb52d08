#pragma once
// The player's string intern table: one ScriptString per text, so that names compare by
// pointer. Strings are held weakly: when marking finishes, the entries of strings that
// nobody references are dropped. Every interned string links to the interned form of its
// lowercase text, and one whose text is a decimal integer caches the integer.

#include <cstdint>
#include <memory>

#include "foundation/GarbageCollector.h"
#include "player/ScriptString.h"

class InternTable {
public:
    static constexpr uint32_t kInitialCapacity = 1024;
    static constexpr uint32_t kSlotEmpty = 0;
    static constexpr uint32_t kSlotDeleted = 1;
    static constexpr uint32_t kFilterMask = 7;
    static constexpr uint32_t kFirstProbeStep = 7;
    // The value tag of an interned string.
    static constexpr uint32_t kInternedTag = 5;

    // Makes the slots; the host's empty string stands for the empty text. Registers a
    // hook with the host's collector that sweeps the table when marking finishes.
    explicit InternTable(ScriptStringHost& host);
    ~InternTable();
    InternTable(const InternTable&) = delete;
    InternTable& operator=(const InternTable&) = delete;

    // Interned values: the string pointer with the tag 5. When memory runs out the
    // host's empty interned value is answered (the failure is reported to the host).
    uint32_t InternUnits(const char16_t* units);
    uint32_t InternString(ScriptString* string);
    uint32_t InternText(const char* text, int fileVersion);
    // With the running script's file version.
    uint32_t InternText(const char* text) { return InternText(text, host.ScriptVersion()); }
    uint32_t EmptyValue() const { return ValueOf(host.EmptyString()); }
    // The string that ScriptStringRef::FromText makes of a text, found in the table when
    // the text is short ASCII (and entered when new), so that repeated texts make no
    // string. The entry serves only when its legacy flag is the version's.
    ScriptString* TextString(const char* text, int fileVersion);
    // The table's string that TextString answers for a non-empty text, or null when
    // TextString makes a string outside the table (the empty string when memory ran out).
    ScriptString* TableTextString(const char* text, int fileVersion);

    static ScriptString* StringOf(uint32_t value) {
        return reinterpret_cast<ScriptString*>(static_cast<uintptr_t>(value & ~kFilterMask));
    }
    static uint32_t ValueOf(ScriptString* string) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(string)) | kInternedTag;
    }
    static uint32_t HashUnits(const char16_t* units);

    // The slot for a text: the one holding it, or where it goes. kNoSlot when none can be
    // found (the slots could not grow).
    static constexpr uint32_t kNoSlot = 0xFFFFFFFF;
    uint32_t InternFindSlot(const char16_t* units, uint32_t hash);
    uint32_t InternInsert(ScriptString* string, uint32_t slot, bool isLowercaseForm);
    bool InternRehash(uint32_t newCapacity);
    void InternSweep();

    uint32_t Capacity() const { return capacity; }
    uint32_t LiveCount() const { return live; }
    uint32_t DeletedCount() const { return deleted; }
    ScriptStringHost& Host() const { return host; }

private:
    friend class ScriptString;
    class SweepHook : public CollectorHook {
    public:
        SweepHook(GarbageCollector* collector, InternTable* table) : CollectorHook(collector), table(table) {}
        void MarkingFinished() override { table->InternSweep(); }

    private:
        InternTable* table;
    };

    bool SlotMatches(uint32_t slot, const char16_t* units, uint32_t length, bool legacy) const;
    static bool SlotMatchesAscii(uint32_t slot, const char* text, uint32_t length);
    template <typename Matches>
    uint32_t Probe(uint32_t hash, Matches matches) const;
    uint32_t Probe(const char16_t* units, uint32_t hash, bool legacy) const;
    // The first probe slot of a hash in a table of mask + 1 slots.
    static uint32_t StartIndex(uint32_t hash, uint32_t mask);
    // The rehash that a lookup makes first when the table is too full.
    void MakeRoomForLookup();
    uint32_t Intern(const char16_t* units, ScriptString* existing, bool isLowercaseForm);
    uint32_t InternAscii(const char* text, uint32_t length, uint32_t hash);

    ScriptStringHost& host;
    // Owned; raw because the probe loop runs about 1% fewer instructions through it.
    uint32_t* slots = nullptr;
    uint32_t capacity = 0;
    uint32_t live = 0;
    uint32_t deleted = 0;
    SweepHook hook;
};
