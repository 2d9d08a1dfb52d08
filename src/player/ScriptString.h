#pragma once
// The first engine's strings: immutable UTF-16 texts on the collected heap. Appending
// only links to the prefix; the whole text is joined the first time its units are read.
// A string made for a movie of file version 5 or lower is legacy: its units are those of
// the system code page (a lead byte joined with its trail byte), and it equals a normal
// string only when both are pure ASCII.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/GarbageCollector.h"
#include "player/OutOfMemory.h"

class InternTable;
class ScriptString;

// What strings need of the player that owns them: its collector, the preset empty string
// that stands for every empty text, the running script's file version, and where a failed
// allocation is reported. The player derives from it (or owns one).
class ScriptStringHost {
public:
    ScriptStringHost(GarbageCollector* collector, OutOfMemoryFlag* outOfMemory);
    virtual ~ScriptStringHost();
    ScriptStringHost(const ScriptStringHost&) = delete;
    ScriptStringHost& operator=(const ScriptStringHost&) = delete;

    GarbageCollector* Collector() const { return collector; }
    ScriptString* EmptyString() const { return empty; }

    // A string could not be made: raises the player's out-of-memory flag, which stops
    // the running script.
    void ReportOutOfMemory() {
        if (outOfMemory) outOfMemory->Raise();
    }
    OutOfMemoryFlag* OutOfMemory() const { return outOfMemory; }

    // The file version of the movie whose script runs.
    virtual int ScriptVersion() const { return scriptVersion; }
    void SetScriptVersion(int version) { scriptVersion = version; }

private:
    GarbageCollector* collector;
    ScriptString* empty = nullptr;
    RootRange emptyRoot;
    OutOfMemoryFlag* outOfMemory;
    int scriptVersion = 6;
};

class ScriptString : public CollectedObject {
public:
    // No script string is longer: making one fails as an allocation does.
    static constexpr uint32_t kMaxLength = 64u << 20;

    // New strings, or null when the collector has no memory left or the text would be
    // longer than kMaxLength.
    static ScriptString* New(GarbageCollector* collector, const char16_t* units, uint32_t length, bool legacy);
    // A flat string of two unit ranges, one after the other.
    static ScriptString* NewJoined(GarbageCollector* collector, const char16_t* first, uint32_t firstLength,
                                   const char16_t* second, uint32_t secondLength, bool legacy);
    // From ASCII bytes, each byte one unit (the same under every version's rule).
    static ScriptString* NewAscii(GarbageCollector* collector, const char* text, uint32_t length, bool legacy);
    static ScriptString* NewAppended(GarbageCollector* collector, ScriptString* prefix, ScriptString* suffix);
    static ScriptString* NewSubstring(GarbageCollector* collector, ScriptString* source, uint32_t start,
                                      uint32_t count);
    ~ScriptString() override;

    // The steps behind New, NewAppended and NewSubstring on a fresh string; false when
    // the units cannot be had.
    bool Init(const char16_t* source, uint32_t count, bool isLegacy);
    bool InitAppended(ScriptString* prefixString, ScriptString* suffix);
    bool InitSubstring(ScriptString* source, uint32_t start, uint32_t count);

    // Joins an appended string's units into one array; false when out of memory.
    bool Flatten();
    // The whole text (NUL-terminated), or null when it cannot be joined.
    const char16_t* GetUnits();
    bool IsFlat() const { return !prefix.Get(); }
    uint32_t Length() const { return length; }
    bool IsLegacy() const { return legacy != 0; }
    bool IsEmpty() const { return length == 0; }

    int Compare(ScriptString* other);
    int CompareUnits(const char16_t* otherUnits, bool otherLegacy);

    // New general-heap texts (FreeText): in the string's own encoding (legacy bytes, or
    // UTF-8), and always UTF-8. Null for an empty string or when out of memory.
    char* NewTextCopy();
    char* NewUtf8Copy();

    // Entered in its player's intern table (it stays there until it dies).
    bool IsInterned() const { return interned != 0; }
    // An entered string of ASCII units only: the one entry that its text finds under
    // every version (only non-ASCII texts have an entry of each kind).
    bool IsSoleEntry() const { return soleEntry != 0; }
    // Interned strings only: the cached integer value and the interned lowercase form.
    const int32_t* CachedInteger() const { return cachedInteger.get(); }
    ScriptString* LowercaseLink() const { return lowercase.Get(); }
    void SetLowercaseLink(InternTable& table);

    // The units this string holds itself (an appended string: only its own part).
    const char16_t* OwnUnits() const { return units.Get(); }
    ScriptString* Prefix() const { return prefix.Get(); }

private:
    friend class InternTable;
    ScriptString() = default;
    const char* CachedUtf8();

    GcPointerField<ScriptString> prefix;
    std::unique_ptr<int32_t> cachedInteger;
    char* cached8Bit = nullptr;
    uint32_t length = 0;
    GcPointerField<ScriptString> lowercase;
    uint8_t legacy = 0;
    uint8_t interned = 0;
    uint8_t soleEntry = 0;
    GcPointerField<char16_t> units;
};

// The one-word handle natives and the player pass around. Operations that make strings
// answer the host's empty string for empty results, and also when memory runs out (after
// reporting it): a caller never sees a null string.
class ScriptStringRef {
public:
    ScriptStringRef() = default;
    explicit ScriptStringRef(ScriptString* string) : string(string) {}

    ScriptString* Get() const { return string; }
    uint32_t Length() const { return string ? string->Length() : 0; }
    bool IsEmpty() const { return Length() == 0; }

    static ScriptStringRef FromText(ScriptStringHost& host, const char* text, int fileVersion);
    static ScriptStringRef FromUtf16(ScriptStringHost& host, const char16_t* units, int fileVersion);
    static ScriptStringRef FromUtf16N(ScriptStringHost& host, const char16_t* units, uint32_t count, int fileVersion);
    void SetEmpty(ScriptStringHost& host) { string = host.EmptyString(); }

    bool Equals(ScriptStringHost& host, ScriptStringRef other) const { return Compare(host, other) == 0; }
    int Compare(ScriptStringHost& host, ScriptStringRef other) const;
    ScriptStringRef ToUpperCase(ScriptStringHost& host) const;
    ScriptStringRef ToLowerCase(ScriptStringHost& host) const;
    double CharCodeAt(ScriptStringHost& host, int32_t index) const;
    bool SharesPrefixWith(ScriptStringHost& host, const char* text) const;
    int32_t IndexOfUnit(ScriptStringHost& host, char16_t unit, int32_t start) const;
    ScriptStringRef Append(ScriptStringHost& host, ScriptStringRef other) const;
    ScriptStringRef Substring(ScriptStringHost& host, int32_t start, int32_t end) const;
    bool RegionEquals(ScriptStringHost& host, int32_t start, int32_t end, ScriptStringRef other) const;

    // The joined units, or an empty text (after reporting) when they cannot be joined.
    const char16_t* Units(ScriptStringHost& host) const;

private:
    ScriptStringRef ChangeCase(ScriptStringHost& host, bool upper) const;

    ScriptString* string = nullptr;
};

// Growable UTF-16 text on the general heap, zero-filled as it grows; it holds at most
// ScriptString::kMaxLength units.
class Utf16Builder {
public:
    explicit Utf16Builder(uint32_t capacity);
    ~Utf16Builder();
    Utf16Builder(const Utf16Builder&) = delete;
    Utf16Builder& operator=(const Utf16Builder&) = delete;

    // False when the buffer could not grow or the text would pass the cap (nothing is
    // appended then).
    bool AppendUnit(char16_t unit);
    bool AppendUnits(const char16_t* units, uint32_t count);
    bool AppendString(ScriptString* string);

    const char16_t* Units() const { return units; }
    uint32_t Length() const { return length; }
    uint32_t Capacity() const { return capacity; }

private:
    bool Grow(uint32_t newCapacity);

    char16_t* units = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;
};

// Legacy units of 8-bit code-page text: a lead byte of the system code page joins the
// byte after it (lead in the high 8 bits). Writes at most strlen(text) units and a NUL;
// returns the unit count.
uint32_t LegacyUnitsFromText(const char* text, char16_t* out);
