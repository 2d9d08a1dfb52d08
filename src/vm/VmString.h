#pragma once
#include <cstddef>
#include <cstdint>

namespace qvx {

class VmHeap;

// Collector block holding code units; several strings may share one.
struct VmStringBuffer {
    uint32_t capacity;  // units, the terminator not counted
    uint32_t reserved;
    char16_t* Units() { return reinterpret_cast<char16_t*>(this + 1); }
};

// An immutable UTF-16 text. Concatenations link their prefix and substrings share their
// source's buffer until the characters are read.
class VmString {
public:
    enum Kind : uint32_t { kPlain = 0, kIndexed = 1, kConcat = 2, kSlice = 3 };
    static constexpr uint32_t kInternedBit = 0x80000000u;
    static constexpr uint32_t kPermanentCount = 0xFF;

    uint32_t Length() const { return lengthWord & ~kInternedBit; }
    bool IsInterned() const { return (lengthWord & kInternedBit) != 0; }
    Kind GetKind() const { return static_cast<Kind>(link & 3u); }
    VmString* Prefix() const {
        return GetKind() == kConcat ? reinterpret_cast<VmString*>(link & ~3u) : nullptr;
    }
    uint32_t SliceOffset() const { return GetKind() == kSlice ? link >> 2 : 0; }
    // The cached array index of an interned index text.
    bool ArrayIndex(uint32_t* index) const {
        if (GetKind() != kIndexed) return false;
        *index = link >> 3;
        return true;
    }
    bool IsPermanent() const { return (countWord & 0xFF) == kPermanentCount; }
    // Pinned: never freed while the runtime lives.
    void MakePermanent();

    // The units, contiguous; flattens a concatenation first. Null when out of memory.
    const char16_t* Chars();
    char16_t CharAt(uint32_t index);  // 0 past the end
    bool Flatten();
    bool Equals(const char16_t* units, uint32_t count);
    static int Compare(VmString* a, VmString* b);
    // A new malloc'ed UTF-8 text with a terminator; null when out of memory. The caller
    // frees it with std::free.
    char* ToUtf8();

    VmHeap* heap;         // header word; the collector's class word once it is in
    uint32_t countWord;   // low byte the reference count, sticky at 255
    uint32_t lengthWord;  // 31 bits of length, bit 31 interned
    VmStringBuffer* buffer;
    uint32_t link;        // kind in the low 2 bits
};
static_assert(sizeof(VmString) == 20);

// UTF-8 to UTF-16 by the machine's rules: anything malformed is one unit of its byte.
size_t Utf8ToUtf16Count(const uint8_t* bytes, size_t count);
void Utf8ToUtf16(const uint8_t* bytes, size_t count, char16_t* out);
// UTF-16 to UTF-8; lone surrogates (a final high one included) become U+FFFD.
size_t Utf16ToUtf8Size(const char16_t* units, size_t count);
// Writes the bytes and a terminator; false when outSize is too small.
bool Utf16ToUtf8(const char16_t* units, size_t count, char* out, size_t outSize);

uint32_t HashUnits(const char16_t* units, size_t count);
// A decimal array index text ("0", or 1-9 followed by digits, at most 4294967294).
bool IsArrayIndexText(const char16_t* units, size_t count, uint32_t* index);

bool IsXmlWhiteSpace(char16_t c);
bool IsLineTerminator(char16_t c);
bool IsExtraRegExpSpace(char16_t c);

}  // namespace qvx
