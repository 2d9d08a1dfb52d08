/*
 * Creates, joins, compares and converts the UTF-16 strings of the player. The work has two levels:
 * string methods signal failure with null or false, and the handle methods above them pass new
 * strings through Made, which turns a failure into a report and the host's empty string. An
 * appended string keeps just its suffix's units and a prefix link, so whole-text reads go through
 * GetUnits, which flattens first. The legacy flag travels with the units, because comparison, case
 * change, text export and character codes depend on it. The builder at the end is independent,
 * with a general-heap buffer and no host to report to.
 */
#include "player/ScriptString.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/Encodings.h"
#include "foundation/FileVersion.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "foundation/UnitCase.h"

namespace {

// Texts shorter than this convert in a stack buffer, so the longest has 255 units and still leaves
// room for its NUL.
constexpr uint32_t kLocalUnits = 256;
// Also a sentinel: Units returns this very address for a null handle and for a failed join. Empty
// strings own a separate zeroed array, so callers that have ruled out an empty text can test for
// failure by comparing pointers.
const char16_t kNoUnits[1] = {0};

// The cap is checked before the size is computed, which keeps (length + 1) * 2 well inside 32
// bits.
char16_t* NewUnitArray(GarbageCollector* collector, uint32_t length) {
    if (length > ScriptString::kMaxLength) return nullptr;
    // Pointer-free collected memory, zeroed, so the terminator is already there.
    return static_cast<char16_t*>(collector->Allocate((length + 1) * sizeof(char16_t), kGcAny));
}

bool AnyAbove127(const char16_t* units) {
    for (; *units; ++units) {
        if (*units > 127) return true;
    }
    return false;
}

// The shared steps of ScriptString::Compare and CompareUnits after both are flat.
int CompareFlat(const char16_t* a, bool legacyA, const char16_t* b, bool legacyB) {
    // A legacy unit above 127 is a code-page value and not a UTF-16 one, so equal numbers may mean
    // different characters. The 1 says only "unequal": swapping the sides gives 1 as well.
    if (legacyA != legacyB && (AnyAbove127(a) || AnyAbove127(b))) return 1;
    // The end is found by the NUL and not by a length. For "ab" against "abc" the third step
    // compares 0 with 99 and returns -99.
    for (;; ++a, ++b) {
        if (*a != *b) return static_cast<int>(*a) - static_cast<int>(*b);
        if (!*a) return 0;
    }
}

// The null test must come before the handle is built, since a handle accepts null without
// complaint.
ScriptStringRef Made(ScriptStringHost& host, ScriptString* made) {
    if (!made) {
        host.ReportOutOfMemory();
        return ScriptStringRef(host.EmptyString());
    }
    return ScriptStringRef(made);
}

}  // namespace

ScriptStringHost::ScriptStringHost(GarbageCollector* collector, OutOfMemoryFlag* outOfMemory)
    : collector(collector), emptyRoot(collector, &empty, sizeof empty), outOfMemory(outOfMemory) {
    // The root range over the field is already registered by the initialiser list, so the string
    // is reachable from the moment it is stored.
    empty = ScriptString::New(collector, kNoUnits, 0, false);
    if (!empty) {
        // Nothing can run without it, as with any start-up allocation.
        std::fputs("qvxplayer: out of memory making the empty script string\n", stderr);
        std::abort();
    }
}

ScriptStringHost::~ScriptStringHost() = default;

// The array is obtained before any field changes, so a failure leaves the string as it was. A
// count of 0 may come with a null source, since nothing is copied then.
bool ScriptString::Init(const char16_t* source, uint32_t count, bool isLegacy) {
    char16_t* array = NewUnitArray(GarbageCollector::OfCollected(this), count);
    if (!array) return false;
    if (count) std::memcpy(array, source, count * sizeof(char16_t));
    units.Set(array);
    length = count;
    legacy = isLegacy;
    return true;
}

// A node has room for one array, so the suffix must be flat before its units are shared; the
// prefix may itself be a chain. The length is that of the whole text: "ab" plus "cd" gives length
// 4 with "cd" as own units. The cap test subtracts so that the sum cannot wrap.
bool ScriptString::InitAppended(ScriptString* prefixString, ScriptString* suffix) {
    if (prefixString->length > kMaxLength - suffix->length || !suffix->Flatten()) return false;
    legacy = prefixString->legacy;
    length = prefixString->length + suffix->length;
    prefix.Set(prefixString);
    units.Set(suffix->units.Get());
    return true;
}

bool ScriptString::InitSubstring(ScriptString* source, uint32_t start, uint32_t count) {
    const char16_t* all = source->GetUnits();
    // The start is checked first, so the subtraction that follows cannot go below zero.
    if (!all || start > source->length || count > source->length - start) return false;
    return Init(all + start, count, source->IsLegacy());
}

// A string that could not be initialised is left to the collector.
ScriptString* ScriptString::New(GarbageCollector* collector, const char16_t* source, uint32_t count, bool isLegacy) {
    ScriptString* s = new (collector) ScriptString();
    return s && s->Init(source, count, isLegacy) ? s : nullptr;
}

ScriptString* ScriptString::NewJoined(GarbageCollector* collector, const char16_t* first, uint32_t firstLength,
                                      const char16_t* second, uint32_t secondLength, bool isLegacy) {
    // Added in 64 bits, because two 32-bit lengths could wrap to a small sum and pass the cap.
    if (uint64_t{firstLength} + secondLength > kMaxLength) return nullptr;
    ScriptString* s = new (collector) ScriptString();
    if (!s) return nullptr;
    char16_t* array = NewUnitArray(collector, firstLength + secondLength);
    if (!array) return nullptr;
    if (firstLength) std::memcpy(array, first, firstLength * sizeof(char16_t));
    if (secondLength) std::memcpy(array + firstLength, second, secondLength * sizeof(char16_t));
    s->units.Set(array);
    s->length = firstLength + secondLength;
    s->legacy = isLegacy;
    return s;
}

ScriptString* ScriptString::NewAscii(GarbageCollector* collector, const char* text, uint32_t count, bool isLegacy) {
    ScriptString* s = new (collector) ScriptString();
    if (!s) return nullptr;
    char16_t* array = NewUnitArray(collector, count);
    if (!array) return nullptr;
    // Going through uint8_t stops a byte above 127 from being sign-extended into a unit such as
    // 0xFFE9.
    for (uint32_t i = 0; i < count; ++i) array[i] = static_cast<uint8_t>(text[i]);
    s->units.Set(array);
    s->length = count;
    s->legacy = isLegacy;
    return s;
}

ScriptString* ScriptString::NewAppended(GarbageCollector* collector, ScriptString* prefixString,
                                        ScriptString* suffix) {
    ScriptString* s = new (collector) ScriptString();
    return s && s->InitAppended(prefixString, suffix) ? s : nullptr;
}

ScriptString* ScriptString::NewSubstring(GarbageCollector* collector, ScriptString* source, uint32_t start,
                                         uint32_t count) {
    ScriptString* s = new (collector) ScriptString();
    return s && s->InitSubstring(source, start, count) ? s : nullptr;
}

// Only the UTF-8 cache and the cached integer live outside the collector's heap. The unit array
// belongs to the collector and may be shared with an appended string, so it must not be freed
// here.
ScriptString::~ScriptString() {
    FreeText(cached8Bit);
    cachedInteger.reset();
    cached8Bit = nullptr;
}

// On failure nothing has changed, so the string stays a valid chain and a later call can try
// again.
bool ScriptString::Flatten() {
    if (!prefix.Get()) return true;
    char16_t* joined = NewUnitArray(GarbageCollector::OfCollected(this), length);
    if (!joined) return false;
    // Fills the array from the back, with a loop so that a long chain cannot exhaust the stack.
    // For "ab" + "cd" + "ef" the lengths are 6, 4 and 2: "ef" goes to offset 4, "cd" to 2 and "ab"
    // to 0. The other strings of the chain are left unflattened.
    for (ScriptString* s = this; s; s = s->prefix.Get()) {
        ScriptString* p = s->prefix.Get();
        if (p) {
            std::memcpy(joined + p->length, s->units.Get(), (s->length - p->length) * sizeof(char16_t));
        } else {
            std::memcpy(joined, s->units.Get(), s->length * sizeof(char16_t));
        }
    }
    units.Set(joined);
    // Without the link the prefixes can be collected, unless something else holds them.
    prefix.Set(nullptr);
    return true;
}

const char16_t* ScriptString::GetUnits() { return Flatten() ? units.Get() : nullptr; }

int ScriptString::Compare(ScriptString* other) {
    if (other == this) return 0;
    if (!other) return length ? 1 : 0;
    // Empty texts are settled by length alone, before any join that could fail. An empty string
    // against a non-empty one gives 1, and the reverse gives -1.
    if (!length) return other->length ? 1 : 0;
    if (!other->length) return -1;
    const char16_t* a = GetUnits();
    const char16_t* b = other->GetUnits();
    if (!a || !b) return a == b ? 0 : 1;  // out of memory: unequal
    return CompareFlat(a, IsLegacy(), b, other->IsLegacy());
}

// The other text must be NUL-terminated, as its length is never passed. A null text differs even
// from an empty string, and the string's own array matches at once, whatever the legacy argument
// says.
int ScriptString::CompareUnits(const char16_t* otherUnits, bool otherLegacy) {
    if (!otherUnits) return -1;
    const char16_t* a = GetUnits();
    if (otherUnits == a) return 0;
    if (!length) return otherUnits[0] ? 1 : 0;
    if (!otherUnits[0]) return -1;
    if (!a) return 1;
    return CompareFlat(a, IsLegacy(), otherUnits, otherLegacy);
}

// The text never changes once made, so the cache cannot go stale. It belongs to the string and
// dies with it; a failed conversion stores null, and the next call tries again.
const char* ScriptString::CachedUtf8() {
    if (!cached8Bit) {
        const char16_t* all = GetUnits();
        if (all) cached8Bit = NewUtf8FromUtf16N(all, length);
    }
    return cached8Bit;
}

char* ScriptString::NewUtf8Copy() {
    if (!length) return nullptr;
    return DuplicateText(CachedUtf8());
}

char* ScriptString::NewTextCopy() {
    if (!length) return nullptr;
    if (!IsLegacy()) return NewUtf8Copy();
    const char16_t* all = GetUnits();
    if (!all) return nullptr;
    // In the worst case each unit is a lead and trail pair, which takes two bytes, plus one byte
    // for the NUL.
    char* out = AllocText(size_t{length} * 2 + 1);
    if (!out) return nullptr;
    size_t n = 0;
    for (uint32_t i = 0; i < length; ++i) {
        // Splits a joined pair again, undoing LegacyUnitsFromText: 0x82A0 becomes the bytes 0x82
        // and 0xA0, while 0x41 stays one byte.
        if (all[i] > 255) out[n++] = static_cast<char>(all[i] >> 8);
        out[n++] = static_cast<char>(all[i]);
    }
    out[n] = 0;
    return out;
}

uint32_t LegacyUnitsFromText(const char* text, char16_t* out) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    uint32_t n = 0;
    while (*p) {
        // A lead byte that ends the text stands as a unit of its own. Pairing it with the NUL
        // would move the pointer past the end of the text.
        if (IsLeadByte(p[0]) && p[1]) {
            out[n++] = static_cast<char16_t>((p[0] << 8) | p[1]);
            p += 2;
        } else {
            out[n++] = *p++;
        }
    }
    out[n] = 0;
    return n;
}

ScriptStringRef ScriptStringRef::FromText(ScriptStringHost& host, const char* text, int fileVersion) {
    if (!text || !*text) return ScriptStringRef(host.EmptyString());
    size_t bytes = std::strlen(text);
    if (bytes >= 0x7FFFFFFE) return Made(host, nullptr);
    char16_t local[kLocalUnits];
    // Neither conversion yields more units than there are bytes, so bytes + 1 units always
    // suffice.
    char16_t* buffer = bytes < kLocalUnits ? local : AllocUnits(bytes + 1);
    if (!buffer) return Made(host, nullptr);
    uint32_t count;
    if (!HasUnicodeText(fileVersion)) {
        count = LegacyUnitsFromText(text, buffer);
    } else {
        count = static_cast<uint32_t>(Utf8ToUtf16(text, bytes, buffer, bytes + 1));
        // A cut-off last sequence leaves a NUL unit behind.
        if (count && buffer[count - 1] == 0) --count;
    }
    bool legacy = !HasUnicodeText(fileVersion);
    ScriptStringRef made = count ? Made(host, ScriptString::New(host.Collector(), buffer, count, legacy))
                                 : ScriptStringRef(host.EmptyString());
    // The new string copied the units, so the buffer can go, whether or not the string could be
    // made.
    if (buffer != local) FreeText(buffer);
    return made;
}

ScriptStringRef ScriptStringRef::FromUtf16(ScriptStringHost& host, const char16_t* units, int fileVersion) {
    if (!units) return ScriptStringRef(host.EmptyString());
    return FromUtf16N(host, units, static_cast<uint32_t>(WideStrLen(units)), fileVersion);
}

// The units are stored as given: the file version sets only the legacy flag and converts nothing.
ScriptStringRef ScriptStringRef::FromUtf16N(ScriptStringHost& host, const char16_t* units, uint32_t count,
                                            int fileVersion) {
    if (!units || !count) return ScriptStringRef(host.EmptyString());
    return Made(host, ScriptString::New(host.Collector(), units, count, !HasUnicodeText(fileVersion)));
}

const char16_t* ScriptStringRef::Units(ScriptStringHost& host) const {
    if (!string) return kNoUnits;
    const char16_t* all = string->GetUnits();
    if (!all) {
        host.ReportOutOfMemory();
        return kNoUnits;
    }
    return all;
}

int ScriptStringRef::Compare(ScriptStringHost& host, ScriptStringRef other) const {
    // A null handle counts as the empty string on the left; on the right, the string's Compare
    // accepts null itself.
    ScriptString* self = string ? string : host.EmptyString();
    // Joined here so that a failure is reported; Compare then finds them flat.
    Units(host);
    other.Units(host);
    return self->Compare(other.string);
}

ScriptStringRef ScriptStringRef::ChangeCase(ScriptStringHost& host, bool upper) const {
    if (IsEmpty()) return ScriptStringRef(string ? string : host.EmptyString());
    const char16_t* all = Units(host);
    uint32_t count = string->Length();
    // The text is known to be non-empty here, so the sentinel can only mean a failed join, which
    // Units has already reported.
    if (all == kNoUnits) return ScriptStringRef(host.EmptyString());
    char16_t local[kLocalUnits];
    char16_t* buffer = count < kLocalUnits ? local : AllocUnits(size_t{count} + 1);
    if (!buffer) return Made(host, nullptr);
    // Strings are immutable, so the change is made on a copy. The NUL is copied too, because the
    // wide conversions get no length.
    std::memcpy(buffer, all, (size_t{count} + 1) * sizeof(char16_t));
    uint32_t i = 0;
    // Leading ASCII is folded unit by unit. From the first unit above 127 on, all the rest goes to
    // the wide conversion, later ASCII included: with "ab", U+00E9, "c" the loop stops at 2 and
    // two units remain.
    for (; i < count && buffer[i] <= 127; ++i) {
        uint8_t c = static_cast<uint8_t>(buffer[i]);
        buffer[i] = upper ? FoldUpper(c) : FoldLower(c);
    }
    if (i < count) {
        if (upper) {
            WideToUpperInPlace(buffer + i);
        } else {
            WideToLowerInPlace(buffer + i);
        }
    }
    ScriptStringRef made = Made(host, ScriptString::New(host.Collector(), buffer, count, string->IsLegacy()));
    if (buffer != local) FreeText(buffer);
    return made;
}

ScriptStringRef ScriptStringRef::ToUpperCase(ScriptStringHost& host) const { return ChangeCase(host, true); }

ScriptStringRef ScriptStringRef::ToLowerCase(ScriptStringHost& host) const { return ChangeCase(host, false); }

double ScriptStringRef::CharCodeAt(ScriptStringHost& host, int32_t index) const {
    if (index >= 0 && static_cast<uint32_t>(index) < Length()) {
        const char16_t* all = Units(host);
        if (all != kNoUnits) return all[index];
        return MakeNaN();
    }
    // Past the end, a legacy string answers 0 and a normal one NaN: for "abc", index 3 gives 0 or
    // NaN. A negative index gives NaN for both.
    if (index >= 0 && string && string->IsLegacy()) return 0;
    return MakeNaN();
}

// True when the two agree up to the end of the shorter one, so "ab" and "abc" match in either role
// and an empty text matches anything. Bytes above 127 turn negative here and never equal a unit.
bool ScriptStringRef::SharesPrefixWith(ScriptStringHost& host, const char* text) const {
    if (!text) return false;
    const char16_t* all = Units(host);
    for (; *all && *text; ++all, ++text) {
        if (static_cast<int>(*all) != static_cast<int>(static_cast<signed char>(*text))) return false;
    }
    return true;
}

// The result counts from start and not from the beginning of the string: in "a.b.c", looking for
// "." from 2 finds index 3 and returns 1.
int32_t ScriptStringRef::IndexOfUnit(ScriptStringHost& host, char16_t unit, int32_t start) const {
    int32_t count = static_cast<int32_t>(Length());
    if (start < 0 || start >= count) return -1;
    const char16_t* all = Units(host);
    if (all == kNoUnits) return -1;
    // A match on the last unit does not count.
    for (int32_t i = start; i < count - 1; ++i) {
        if (all[i] == unit) return i - start;
    }
    return -1;
}

// When one side is empty the other string itself is returned, with its own legacy flag and no
// allocation. Otherwise the result takes the flag of the left side.
ScriptStringRef ScriptStringRef::Append(ScriptStringHost& host, ScriptStringRef other) const {
    if (IsEmpty()) return other.string ? other : ScriptStringRef(host.EmptyString());
    if (other.IsEmpty()) return *this;
    return Made(host, ScriptString::NewAppended(host.Collector(), string, other.string));
}

ScriptStringRef ScriptStringRef::Substring(ScriptStringHost& host, int32_t start, int32_t end) const {
    int32_t count = static_cast<int32_t>(Length());
    // An end of -1 means the end of the text, so (1, -1) of "hello" gives "ello". Reversed bounds
    // are not swapped: (3, 1) gives the empty string.
    if (end == -1 || end > count) end = count;
    if (start < 0) start = 0;
    if (!count || start == end || start >= count || end <= start) return ScriptStringRef(host.EmptyString());
    return Made(host, ScriptString::NewSubstring(host.Collector(), string, static_cast<uint32_t>(start),
                                                 static_cast<uint32_t>(end - start)));
}

// Unlike Substring, an end of -1 has no special meaning here: with a start of 0 it lies before the
// start, and the answer for a non-empty text is false.
bool ScriptStringRef::RegionEquals(ScriptStringHost& host, int32_t start, int32_t end, ScriptStringRef other) const {
    int32_t count = static_cast<int32_t>(Length());
    if (start < 0) start = 0;
    if (end > count) end = count;
    if (!count || start == end || start >= count) return other.IsEmpty();
    // Equal lengths are required before any units are read, which also keeps the memcmp below
    // within the other text.
    if (end < start || static_cast<uint32_t>(end - start) != other.Length()) return false;
    bool anyLegacy = string->IsLegacy() || (other.string && other.string->IsLegacy());
    if (!anyLegacy) {
        const char16_t* a = Units(host);
        const char16_t* b = other.Units(host);
        if (a == kNoUnits || b == kNoUnits) return false;
        return std::memcmp(a + start, b, static_cast<size_t>(end - start) * sizeof(char16_t)) == 0;
    }
    // With a legacy side, raw units are not enough to decide, so the region becomes a string and
    // goes through Compare, which applies the ASCII rule.
    ScriptStringRef region = Substring(host, start, end);
    return region.Compare(host, other) == 0;
}

// A failed first allocation leaves the capacity at 0 and Units null; the next append simply tries
// again.
Utf16Builder::Utf16Builder(uint32_t initialCapacity) {
    if (initialCapacity) Grow(initialCapacity);
}

Utf16Builder::~Utf16Builder() { FreeText(units); }

// The new capacity must exceed the current length. The old buffer is released only after the copy,
// so a failure keeps the text intact.
bool Utf16Builder::Grow(uint32_t newCapacity) {
    char16_t* fresh = AllocUnits(newCapacity);
    if (!fresh) return false;
    std::memset(fresh, 0, size_t{newCapacity} * sizeof(char16_t));
    if (units) std::memcpy(fresh, units, size_t{length} * sizeof(char16_t));
    FreeText(units);
    units = fresh;
    capacity = newCapacity;
    return true;
}

// The capacity that holds the cap's units and their NUL.
constexpr uint32_t kBuilderMaxCapacity = ScriptString::kMaxLength + 1;

bool Utf16Builder::AppendUnit(char16_t unit) {
    // One zeroed unit is kept free behind the text, so a buffer that exists is always
    // NUL-terminated. The first append allocates 16 units, and the sixteenth unit triggers growth
    // to 32.
    if (length + 1 >= capacity) {
        if (length >= ScriptString::kMaxLength) return false;
        uint32_t wanted = capacity ? capacity * 2 : 16;
        if (!Grow(wanted < kBuilderMaxCapacity ? wanted : kBuilderMaxCapacity)) return false;
    }
    units[length++] = unit;
    return true;
}

// The source must not point into this builder's own buffer, because growing frees that buffer
// before the copy.
bool Utf16Builder::AppendUnits(const char16_t* source, uint32_t count) {
    if (!count) return true;
    if (count > ScriptString::kMaxLength - length) return false;
    if (length + count >= capacity) {
        // Doubling plus the count always fits the new units and the NUL: capacity 16, length 10
        // and count 6 give 38. The sum is taken in 64 bits so that it cannot wrap before it is
        // capped.
        uint64_t wanted = uint64_t{capacity} * 2 + count;
        if (!Grow(wanted < kBuilderMaxCapacity ? uint32_t(wanted) : kBuilderMaxCapacity)) return false;
    }
    std::memcpy(units + length, source, size_t{count} * sizeof(char16_t));
    length += count;
    return true;
}

// A null string adds nothing and counts as success. A failed join returns false without a report,
// which is left to the caller.
bool Utf16Builder::AppendString(ScriptString* string) {
    if (!string) return true;
    const char16_t* all = string->GetUnits();
    if (!all) return false;
    return AppendUnits(all, string->Length());
}
