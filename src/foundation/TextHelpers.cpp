/*
 * Makes, searches, compares and parses NUL-terminated texts without locale or other shared state
 * beyond two constant tables. New texts come from the non-throwing operator new, so running out of
 * memory shows as null, and they go back through FreeText. Case folding touches ASCII letters
 * alone, which leaves the bytes of UTF-8 sequences as they are. The 8-bit and 16-bit variants of
 * prefix matching and number parsing share one template each.
 */
#include "foundation/TextHelpers.h"

#include <cstring>
#include <new>

namespace {

// The entry is the bit to flip, not the folded letter: 'A' is 0x41, and 0x41 ^ 0x20 gives 0x61,
// 'a'. Other bytes get 0 and stay unchanged.
constexpr uint8_t LowerEntry(int c) { return (c >= 'A' && c <= 'Z') ? 0x20 : 0; }
constexpr uint8_t UpperEntry(int c) { return (c >= 'a' && c <= 'z') ? 0x20 : 0; }

}  // namespace

#define QVX_ROW(f, b)                                                                       \
    f(b + 0), f(b + 1), f(b + 2), f(b + 3), f(b + 4), f(b + 5), f(b + 6), f(b + 7), f(b + 8), \
        f(b + 9), f(b + 10), f(b + 11), f(b + 12), f(b + 13), f(b + 14), f(b + 15)
#define QVX_TABLE(f)                                                                       \
    {QVX_ROW(f, 0x00), QVX_ROW(f, 0x10), QVX_ROW(f, 0x20), QVX_ROW(f, 0x30), QVX_ROW(f, 0x40), \
     QVX_ROW(f, 0x50), QVX_ROW(f, 0x60), QVX_ROW(f, 0x70), QVX_ROW(f, 0x80), QVX_ROW(f, 0x90), \
     QVX_ROW(f, 0xA0), QVX_ROW(f, 0xB0), QVX_ROW(f, 0xC0), QVX_ROW(f, 0xD0), QVX_ROW(f, 0xE0), \
     QVX_ROW(f, 0xF0)}

// Every entry is a constant expression, so the tables are filled before any dynamic initializer
// runs and static constructors may fold text.
const uint8_t kLowerCaseTable[256] = QVX_TABLE(LowerEntry);
const uint8_t kUpperCaseTable[256] = QVX_TABLE(UpperEntry);

#undef QVX_TABLE
#undef QVX_ROW

char* AllocText(size_t bytes) { return static_cast<char*>(::operator new(bytes, std::nothrow)); }

// Without this check the byte count could wrap and yield a block far smaller than the caller asked
// for.
char16_t* AllocUnits(size_t units) {
    if (units > SIZE_MAX / sizeof(char16_t)) return nullptr;
    return static_cast<char16_t*>(::operator new(units * sizeof(char16_t), std::nothrow));
}

void FreeText(const void* text) { ::operator delete(const_cast<void*>(text)); }

char* DuplicateText(const char* text) {
    if (!text) return nullptr;
    return DuplicateTextN(text, std::strlen(text));
}

// Copies exactly `length` bytes, embedded NULs included, so that many must be readable. SIZE_MAX
// is refused because adding the terminator would wrap the size to 0.
char* DuplicateTextN(const char* text, size_t length) {
    if (!text || length == SIZE_MAX) return nullptr;
    char* copy = AllocText(length + 1);
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

char* ConcatToNewText(const char* a, const char* b) {
    if (!a || !b) return nullptr;
    size_t la = std::strlen(a);
    size_t lb = std::strlen(b);
    char* out = AllocText(la + lb + 1);
    if (!out) return nullptr;
    std::memcpy(out, a, la);
    // The extra byte is the NUL of b, which ends the joined text.
    std::memcpy(out + la, b, lb + 1);
    return out;
}

// The loop ends before the terminator is compared, so searching for NUL gives null, unlike strchr.
const char* FindChar(const char* text, char c) {
    if (!text) return nullptr;
    for (; *text; ++text) {
        if (*text == c) return text;
    }
    return nullptr;
}

const char* FindLastChar(const char* text, char c) {
    if (!text) return nullptr;
    const char* last = nullptr;
    for (; *text; ++text) {
        if (*text == c) last = text;
    }
    return last;
}

const char* FindSubstring(const char* text, const char* pattern) {
    // An empty or null pattern matches at the start; this test comes first, so a null text is then
    // handed back as null.
    if (!pattern || !*pattern) return text;
    if (!text) return nullptr;
    return std::strstr(text, pattern);
}

namespace {

// Returns the position just after the prefix, so callers can go on parsing there: "id=7" with
// "id=" gives "7". An empty prefix returns the text itself. A text shorter than the prefix fails
// at its NUL, which differs from the prefix character, so nothing past the end is read.
template <typename Unit, bool NoCase>
const Unit* MatchPrefixImpl(const Unit* text, const char* prefix) {
    if (!text || !prefix) return nullptr;
    for (; *prefix; ++text, ++prefix) {
        uint32_t t = static_cast<uint32_t>(*text);
        uint32_t p = static_cast<uint8_t>(*prefix);
        if (NoCase) {
            if (t >= 'a' && t <= 'z') t -= 0x20;
            if (p >= 'a' && p <= 'z') p -= 0x20;
        }
        if (t != p) return nullptr;
    }
    return text;
}

}  // namespace

const char* MatchPrefix(const char* text, const char* prefix) {
    return MatchPrefixImpl<char, false>(text, prefix);
}
const char16_t* MatchPrefixWide(const char16_t* units, const char* prefix) {
    return MatchPrefixImpl<char16_t, false>(units, prefix);
}
const char* MatchPrefixNoCase(const char* text, const char* prefix) {
    return MatchPrefixImpl<char, true>(text, prefix);
}
const char16_t* MatchPrefixNoCaseWide(const char16_t* units, const char* prefix) {
    return MatchPrefixImpl<char16_t, true>(units, prefix);
}

// Neither text may be null. Letters compare in lower case, so '_' (0x5F) sorts before 'A', which
// counts as 0x61.
int CompareNoCase(const char* a, const char* b) {
    const uint8_t* pa = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(b);
    for (;; ++pa, ++pb) {
        int ca = FoldLower(*pa);
        int cb = FoldLower(*pb);
        if (ca != cb) return ca - cb;
        if (!ca) return 0;
    }
}

// Stops at n bytes or at a NUL common to both, whichever comes first; n of 0 reports equality.
int CompareNoCaseN(const char* a, const char* b, size_t n) {
    const uint8_t* pa = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(b);
    for (size_t i = 0; i < n; ++i) {
        if (FoldLower(pa[i]) != FoldLower(pb[i])) return pa[i] - pb[i];
        if (!pa[i]) return 0;
    }
    return 0;
}

// A null text equals nothing, not even another null.
bool TextEquals(const char* a, const char* b, bool caseSensitive) {
    if (!a || !b) return false;
    return caseSensitive ? std::strcmp(a, b) == 0 : CompareNoCase(a, b) == 0;
}

bool TextEqualsNoCase(const char* a, const char* b) {
    if (!a || !b) return false;
    return CompareNoCase(a, b) == 0;
}

namespace {

// Reads an optional '-' and then digits up to the first other character: "-12px" gives -12, while
// "+5" and " 5" give 0. Too large a number wraps, so "4294967297" gives 1.
template <typename Unit>
int32_t ParseDecimalIntImpl(const Unit* text) {
    if (!text) return 0;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    // Wraps like the 32-bit arithmetic it stands for.
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<uint32_t>(*text - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace

int32_t ParseDecimalInt(const char* text) { return ParseDecimalIntImpl(text); }
int32_t ParseDecimalIntWide(const char16_t* units) { return ParseDecimalIntImpl(units); }

// Only the low four bits count: 0x1F gives 'F'.
char HexDigitChar(uint32_t value) { return "0123456789ABCDEF"[value & 15]; }

int HexDigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
