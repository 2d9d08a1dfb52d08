/*
 * Converts between UTF-8 and UTF-16, hashes and classifies code units, and gives strings
 * contiguous characters on demand. Reading goes through Chars(), which has Flatten() copy a chain
 * of concatenations into one buffer the first time and afterwards only adds a slice's offset.
 * CharAt, Equals, Compare and ToUtf8 build on it, so they may allocate and meet a lack of memory.
 * Each conversion has a measuring and a writing pass, which must make the same choices because the
 * first sizes the buffer for the second.
 */
#include "vm/VmString.h"

#include <cstdlib>
#include <cstring>

#include "vm/VmHeap.h"

namespace qvx {

namespace {

// Length of the well-formed sequence at bytes[i], or 0 when the byte stands alone.
// Writes the code point.
size_t DecodeUtf8At(const uint8_t* b, size_t count, size_t i, uint32_t* cp) {
    uint8_t lead = b[i];
    auto cont = [&](size_t k) { return i + k < count && (b[i + k] & 0xC0) == 0x80; };
    if (lead >= 0xC0 && lead <= 0xDF && cont(1)) {
        uint32_t c = ((lead & 0x1Fu) << 6) | (b[i + 1] & 0x3Fu);
        // Overlong forms are refused: C0 80 decodes to 0, below 0x80, so its bytes become two
        // units, 0xC0 and 0x80.
        if (c >= 0x80) { *cp = c; return 2; }
    } else if (lead >= 0xE0 && lead <= 0xEF && cont(1) && cont(2)) {
        uint32_t c = ((lead & 0x0Fu) << 12) | ((b[i + 1] & 0x3Fu) << 6) | (b[i + 2] & 0x3Fu);
        // Surrogate values pass this test, so ED A0 80 yields the single unit 0xD800.
        if (c >= 0x800) { *cp = c; return 3; }
    } else if (lead >= 0xF0 && lead <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        uint32_t c = ((lead & 0x07u) << 18) | ((b[i + 1] & 0x3Fu) << 12) |
                     ((b[i + 2] & 0x3Fu) << 6) | (b[i + 3] & 0x3Fu);
        if (c >= 0x10000 && c <= 0x10FFFF) { *cp = c; return 4; }
    }
    *cp = lead;
    // ASCII bytes end here too, so 0 alone does not mean malformed; callers advance one byte.
    return 0;
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

size_t Utf8ToUtf16Count(const uint8_t* bytes, size_t count) {
    size_t units = 0;
    for (size_t i = 0; i < count;) {
        uint32_t cp;
        size_t n = DecodeUtf8At(bytes, count, i, &cp);
        units += n == 4 ? 2 : 1;
        i += n ? n : 1;
    }
    return units;
}

// Writes no terminator and checks no bound: out must hold Utf8ToUtf16Count units for the same
// bytes.
void Utf8ToUtf16(const uint8_t* bytes, size_t count, char16_t* out) {
    for (size_t i = 0; i < count;) {
        uint32_t cp;
        size_t n = DecodeUtf8At(bytes, count, i, &cp);
        // U+1F600 leaves 0xF600 after the subtraction, giving 0xD83D and 0xDE00. The low half can
        // mask cp itself because 0x10000 has no bits in the lower ten.
        if (n == 4) {
            *out++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(cp);
        }
        i += n ? n : 1;
    }
}

// The terminator is not counted. A lone surrogate takes 3 bytes, the same as the U+FFFD written
// for it.
size_t Utf16ToUtf8Size(const char16_t* u, size_t count) {
    size_t size = 0;
    for (size_t i = 0; i < count; ++i) {
        if (u[i] < 0x80) size += 1;
        else if (u[i] < 0x800) size += 2;
        else if (IsHigh(u[i]) && i + 1 < count && IsLow(u[i + 1])) { size += 4; ++i; }
        else size += 3;
    }
    return size;
}

// On false, the bytes written so far stay in out without a terminator.
bool Utf16ToUtf8(const char16_t* u, size_t count, char* out, size_t outSize) {
    size_t pos = 0;
    auto put = [&](uint32_t byte) {
        if (pos >= outSize) return false;
        out[pos++] = static_cast<char>(byte);
        return true;
    };
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = u[i];
        bool ok;
        if (c < 0x80) {
            ok = put(c);
        } else if (c < 0x800) {
            ok = put(0xC0 | (c >> 6)) && put(0x80 | (c & 0x3F));
        } else if (IsHigh(u[i]) && i + 1 < count && IsLow(u[i + 1])) {
            uint32_t cp = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00u);
            ++i;
            ok = put(0xF0 | (cp >> 18)) && put(0x80 | ((cp >> 12) & 0x3F)) &&
                 put(0x80 | ((cp >> 6) & 0x3F)) && put(0x80 | (cp & 0x3F));
        } else {
            if (IsHigh(u[i]) || IsLow(u[i])) c = 0xFFFD;
            ok = put(0xE0 | (c >> 12)) && put(0x80 | ((c >> 6) & 0x3F)) && put(0x80 | (c & 0x3F));
        }
        if (!ok) return false;
    }
    return put(0);
}

uint32_t HashUnits(const char16_t* units, size_t count) {
    int32_t h = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t shifted = static_cast<uint32_t>(h) << 4;
        // The shift is on the signed value, so a set top bit spreads ones through the upper bits
        // of high. Making h unsigned would change the hashes of longer texts.
        uint32_t high = static_cast<uint32_t>(h >> 28);
        h = static_cast<int32_t>(units[i] ^ (shifted ^ high));
    }
    return static_cast<uint32_t>(h);
}

bool IsArrayIndexText(const char16_t* u, size_t count, uint32_t* index) {
    // Ten digits at most keep value far inside 64 bits, so the range test after the loop sees the
    // true number. *index is written only on success.
    if (count == 0 || count > 10) return false;
    if (count == 1 && u[0] == '0') { *index = 0; return true; }
    if (u[0] < '1' || u[0] > '9') return false;
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        if (u[i] < '0' || u[i] > '9') return false;
        value = value * 10 + (u[i] - '0');
    }
    if (value > 4294967294ull) return false;
    *index = static_cast<uint32_t>(value);
    return true;
}

bool IsXmlWhiteSpace(char16_t c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }
bool IsLineTerminator(char16_t c) { return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029; }
bool IsExtraRegExpSpace(char16_t c) {
    return c == 0xA0 || c == 0x200B || c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

void VmString::MakePermanent() {
    if (IsPermanent()) return;
    countWord |= kPermanentCount;
    heap->Pin(this);
}

const char16_t* VmString::Chars() {
    // Null is kept for a failed flatten; an empty string without a buffer gets a literal instead.
    // A slice's units may be followed by more of its source, so callers must go by Length().
    if (GetKind() == kConcat && !Flatten()) return nullptr;
    if (!buffer) return u"";
    return buffer->Units() + SliceOffset();
}

char16_t VmString::CharAt(uint32_t index) {
    if (index >= Length()) return 0;
    const char16_t* units = Chars();
    return units ? units[index] : 0;
}

bool VmString::Flatten() {
    if (GetKind() != kConcat) return true;
    uint32_t length = Length();
    auto* fresh = static_cast<VmStringBuffer*>(
        heap->AllocWithExtra(sizeof(VmStringBuffer), (size_t(length) + 1) * 2, 0));
    if (!fresh) return false;
    fresh->capacity = length;
    char16_t* out = fresh->Units();
    // Each element's own part sits after its prefix; the first element brings its offset.
    VmString* element = this;
    // Walks from the last part to the first without recursion. For "abc" + "de" + "f" it copies 1
    // unit to position 5, then 2 to position 3, and leaves "abc" for the copy below.
    while (element->GetKind() == kConcat) {
        VmString* prefix = element->Prefix();
        uint32_t start = prefix->Length();
        std::memcpy(out + start, element->buffer->Units(), (element->Length() - start) * 2);
        element = prefix;
    }
    // An empty first element may have no buffer to read from.
    if (element->Length())
        std::memcpy(out, element->buffer->Units() + element->SliceOffset(), element->Length() * 2);
    out[length] = 0;
    // Must follow the copying, since the first pass of the loop reads this string's old buffer.
    // Clearing link then makes the string plain, so later reads skip all this.
    VmHeap::Store(buffer, fresh);
    link = 0;
    return true;
}

bool VmString::Equals(const char16_t* units, uint32_t count) {
    // Differing lengths settle it without flattening. False can also mean that memory ran out.
    if (Length() != count) return false;
    const char16_t* mine = Chars();
    return mine && std::memcmp(mine, units, count * 2) == 0;
}

// Orders by code unit, not code point, so U+1F600 (0xD83D first) comes before U+FF5E. A text that
// is a prefix of the other comes first.
int VmString::Compare(VmString* a, VmString* b) {
    const char16_t* x = a->Chars();
    const char16_t* y = b->Chars();
    uint32_t n = a->Length() < b->Length() ? a->Length() : b->Length();
    if (x && y) {
        for (uint32_t i = 0; i < n; ++i)
            if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    if (a->Length() == b->Length()) return 0;
    return a->Length() < b->Length() ? -1 : 1;
}

char* VmString::ToUtf8() {
    const char16_t* units = Chars();
    if (!units) return nullptr;
    // Zero units in the text become zero bytes, so a reader that stops at the first zero may see
    // less than the whole.
    size_t size = Utf16ToUtf8Size(units, Length()) + 1;
    char* out = static_cast<char*>(std::malloc(size));
    if (out && !Utf16ToUtf8(units, Length(), out, size)) {
        std::free(out);
        return nullptr;
    }
    return out;
}

}  // namespace qvx
