/*
 * A growable byte string with builders for formatted text, URL escapes and query strings. The text
 * is either null with length and capacity 0, or a block of capacity bytes with a zero after the
 * last character. Most builders pass through AppendChar or AppendBytes, which grow the block
 * through Reserve; when memory runs out, the addition is dropped and the earlier text stays.
 * Functions that return a char pointer hand over a block of their own, which the caller has to
 * free.
 */
#include "foundation/StringBuffer.h"

#include <cstring>

#include "foundation/Encodings.h"
#include "foundation/FileVersion.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "system/CodePage.h"

namespace {

bool IsAlnum(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Keeps lengths within the limit that AppendBytes checks against.
uint32_t ClampLength(size_t n) { return n > UINT32_MAX - 1024 ? UINT32_MAX - 1024 : static_cast<uint32_t>(n); }

}  // namespace

StringBuffer::StringBuffer(uint32_t initialCapacity) {
    // Reserve writes no terminator when there was no text before.
    if (initialCapacity && Reserve(initialCapacity)) data[0] = 0;
}

StringBuffer::StringBuffer(const char* text) { Assign(text); }

StringBuffer::StringBuffer(const char* text, uint32_t maximum) { AssignN(text, maximum); }

StringBuffer::StringBuffer(const StringBuffer& other) {
    // Assign turns a null pointer into an empty text, so a null source is skipped to stay null in
    // the copy.
    if (other.data) Assign(other.data);
}

StringBuffer::StringBuffer(StringBuffer&& other) noexcept
    : data(other.data), length(other.length), capacity(other.capacity) {
    other.data = nullptr;
    other.length = other.capacity = 0;
}

StringBuffer& StringBuffer::operator=(const StringBuffer& other) {
    AssignFrom(other);
    return *this;
}

StringBuffer& StringBuffer::operator=(StringBuffer&& other) noexcept {
    if (this != &other) {
        Free();
        data = other.data;
        length = other.length;
        capacity = other.capacity;
        other.data = nullptr;
        other.length = other.capacity = 0;
    }
    return *this;
}

StringBuffer::~StringBuffer() { Free(); }

void StringBuffer::Free() {
    FreeText(data);
    data = nullptr;
    length = capacity = 0;
}

// Ownership passes to the caller, and the buffer is null again and ready for reuse.
char* StringBuffer::DetachText() {
    char* text = data;
    data = nullptr;
    length = capacity = 0;
    return text;
}

// Sets the capacity to exactly newCapacity, which must exceed length because the text and its
// terminator are copied. On failure the buffer is unchanged.
bool StringBuffer::Reserve(uint32_t newCapacity) {
    char* fresh = AllocText(newCapacity);
    if (!fresh) return false;
    if (data) {
        std::memcpy(fresh, data, length + 1);
        FreeText(data);
    }
    data = fresh;
    capacity = newCapacity;
    return true;
}

void StringBuffer::Assign(const char* text) { AssignN(text, UINT32_MAX); }

// Copies up to the first zero byte or maximum bytes. The old text is freed first, so text must not
// point into this buffer. The count stops short of UINT32_MAX so that n + 1 cannot wrap.
void StringBuffer::AssignN(const char* text, uint32_t maximum) {
    Free();
    uint32_t n = 0;
    if (text) {
        while (n < maximum && n < UINT32_MAX - 1 && text[n]) ++n;
    }
    char* copy = DuplicateTextN(text ? text : "", n);
    if (!copy) return;
    data = copy;
    length = n;
    capacity = n + 1;
}

StringBuffer& StringBuffer::SetText(const char* text) {
    Assign(text);
    return *this;
}

void StringBuffer::AssignFrom(const StringBuffer& other) {
    if (&other == this) return;
    if (!other.data) {
        Free();
        return;
    }
    Assign(other.data);
}

// Copies exactly added bytes without looking for a zero. They must not lie in this buffer, as
// Reserve frees the old block before the copy.
void StringBuffer::AppendBytes(const char* bytes, uint32_t added) {
    // Bounds the sums below, including the extra half of the capacity, so that none wraps.
    if (added > UINT32_MAX - 1024 - length - capacity / 2) return;
    if (length + added + 1 >= capacity) {
        uint32_t newCapacity = capacity < kHalfGrowthFrom ? length + added + kSmallGrowth + 1
                                                          : length + added + capacity / 2 + 1;
        if (!Reserve(newCapacity)) return;
    }
    std::memcpy(data + length, bytes, added);
    length += added;
    data[length] = 0;
}

void StringBuffer::Append(const char* text) {
    if (!text) return;
    AppendBytes(text, ClampLength(std::strlen(text)));
}

// count is taken as given, so text must hold at least that many bytes.
void StringBuffer::AppendN(const char* text, uint32_t count) {
    if (!text) return;
    AppendBytes(text, count);
}

void StringBuffer::AppendChar(char c) {
    if (length + 1 >= capacity) {
        // By 256 while small, then by half as Append grows: a long text built a byte at a
        // time (URL escaping) is copied a bounded number of times.
        uint32_t growth = capacity < kHalfGrowthFrom ? kSmallGrowth : capacity / 2;
        if (capacity > UINT32_MAX - 2 * growth || !Reserve(capacity + growth)) return;
    }
    data[length++] = c;
    data[length] = 0;
}

void StringBuffer::AppendInt(int32_t value, int radix) {
    if (radix < 2 || radix > 36) return;
    char* text = IntToNewText(value, radix);
    Append(text);
    FreeText(text);
}

void StringBuffer::AppendThreeChars(const char* bytes) {
    if (!bytes) return;
    for (int i = 0; i < 3 && bytes[i]; ++i) AppendChar(bytes[i]);
}

void StringBuffer::AppendHexByte(uint8_t byte) {
    AppendChar(HexDigitChar(byte >> 4));
    // Passes the whole byte, so HexDigitChar itself has to drop the upper four bits.
    AppendChar(HexDigitChar(byte));
}

void StringBuffer::Truncate(uint32_t newLength) {
    if (data && newLength < length) {
        length = newLength;
        data[length] = 0;
    }
}

void StringBuffer::Format(const char* format, ...) {
    // The old text is gone before the arguments are read, so none of them may point into it.
    Free();
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

void StringBuffer::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

// Understands only the letters and digits in the switch, without widths or flags. Other characters
// after '%' are dropped and take no argument, so "%%" prints nothing.
void StringBuffer::AppendFormatV(const char* format, va_list args) {
    if (!format) return;
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            AppendChar(*f);
            continue;
        }
        ++f;
        switch (*f) {
            // A '%' at the very end: going on would step past the terminator.
            case 0: return;
            case 's': Append(va_arg(args, const char*)); break;
            case 'd': AppendInt(va_arg(args, int32_t), 10); break;
            // A char passed through an ellipsis arrives as an int.
            case 'c': AppendChar(static_cast<char>(va_arg(args, int))); break;
            case 'b': AppendChar(va_arg(args, int) ? 't' : 'f'); break;
            // At least two digits: 7 becomes "07", 12 stays "12".
            case '2': {
                int32_t v = va_arg(args, int32_t);
                if (v < 10) AppendChar('0');
                AppendInt(v, 10);
                break;
            }
            // The first three characters, so "January" gives "Jan".
            case '3': AppendThreeChars(va_arg(args, const char*)); break;
            default: break;
        }
    }
}

// Escapes everything but ASCII letters and digits, even '.' and '-', which EscapeToNewText can
// keep. With spaceAsPlus, "a b&c" becomes "a+b%26c".
void StringBuffer::AppendUrlEncoded(const char* text, int fileVersion, bool spaceAsPlus, bool useSystemCodePage) {
    if (!text) return;
    char* converted = nullptr;
    if (HasUnicodeText(fileVersion) && useSystemCodePage) {
        converted = NewCodePageTextFromUtf8(text, SystemAnsiCodePage());
        // If the conversion fails, the text is escaped as it came.
        if (converted) text = converted;
    }
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
        if (IsAlnum(*p)) {
            AppendChar(static_cast<char>(*p));
        } else if (*p == ' ' && spaceAsPlus) {
            AppendChar('+');
        } else {
            AppendChar('%');
            AppendHexByte(*p);
        }
    }
    FreeText(converted);
}

// Multi-byte UTF-8 sequences are escaped in either mode, byte by byte. Single bytes are escaped
// only when keepSafeCharacters is true, and then letters, digits, '.' and '-' stay. A null or
// empty text returns null.
char* StringBuffer::EscapeToNewText(bool keepSafeCharacters) const {
    if (!data || !length) return nullptr;
    StringBuffer out;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
    const uint8_t* end = p + length;
    while (p < end) {
        int n = Utf8SequenceLength(*p);
        if (n >= 2) {
            // The whole sequence, but never past the end of the text.
            for (int i = 0; i < n && p < end; ++i, ++p) {
                out.AppendChar('%');
                out.AppendHexByte(*p);
            }
            continue;
        }
        uint8_t c = *p++;
        if (!keepSafeCharacters || IsAlnum(c) || c == '.' || c == '-') {
            out.AppendChar(static_cast<char>(c));
        } else {
            out.AppendChar('%');
            out.AppendHexByte(c);
        }
    }
    return out.DetachText();
}

void StringBuffer::AppendObjectAsQuery(QueryPropertySource& properties, int fileVersion, bool noQuestionMark,
                                       bool useSystemCodePage) {
    bool haveSeparator = false;
    // Any separator already present means the query has begun. With a=1 and b=2, "page" becomes
    // "page?a=1&b=2" and "page?x=1" becomes "page?x=1&a=1&b=2".
    for (uint32_t i = length; i > 0; --i) {
        char c = data[i - 1];
        if (c == '&' || c == '=' || c == '?') {
            haveSeparator = true;
            break;
        }
    }
    bool first = true;
    QueryProperty property;
    while (properties.Next(&property)) {
        bool hidden = (property.attributes & QueryProperty::kNotEnumerable) != 0;
        if (!property.name || property.name[0] == '$' || hidden || !property.valueText) continue;
        if (haveSeparator || !first) {
            AppendChar('&');
        } else if (!noQuestionMark) {
            AppendChar('?');
        }
        // Cleared only after a property passes the filter, so a skipped one does not use up the
        // '?'.
        first = false;
        AppendUrlEncoded(property.name, fileVersion, true, useSystemCodePage);
        AppendChar('=');
        AppendUrlEncoded(property.valueText, fileVersion, true, useSystemCodePage);
    }
}

bool StringBuffer::Equals(const StringBuffer& other) const {
    if (&other == this) return true;
    // A null text equals only another null one, not an empty text.
    if (!data || !other.data) return !data && !other.data;
    return length == other.length && std::memcmp(data, other.data, length) == 0;
}

bool StringBuffer::EqualsText(const char* text) const {
    if (text == data) return true;
    if (!data || !text) return false;
    return std::strcmp(data, text) == 0;
}

double StringBuffer::CharCodeAt(int32_t index) const {
    if (!data || index < 0 || static_cast<uint32_t>(index) >= length) return MakeNaN();
    // Bytes from 0x80 up come out negative: 0xE9 gives -23.
    return static_cast<signed char>(data[index]);
}

// Both ends are inclusive and -1 stands for the last character, so 1 to 3 of "hello" is "ell".
// Positions out of range are not clamped but give a null buffer.
StringBuffer StringBuffer::Substring(int32_t start, int32_t end) const {
    StringBuffer out;
    if (!data) return out;
    int32_t last = static_cast<int32_t>(length) - 1;
    if (end == -1) end = last;
    if (start < 0 || start > last || end < start || end > last) return out;
    out.AssignN(data + start, static_cast<uint32_t>(end - start + 1));
    return out;
}

void StringBuffer::ToLowerInPlace() {
    for (uint32_t i = 0; i < length; ++i) data[i] = static_cast<char>(FoldLower(static_cast<uint8_t>(data[i])));
}

// Turns '+' into a space and '%' with two hex digits into one byte; an incomplete escape is kept
// as it stands. "a%20b%4" becomes "a b%4".
char* UrlDecodeToNewText(const char* text, bool fromSystemCodePage) {
    if (!text) return nullptr;
    size_t length = std::strlen(text);
    // Decoding never lengthens the text.
    char* decoded = AllocText(length + 1);
    if (!decoded) return nullptr;
    size_t n = 0;
    for (const char* p = text; *p; ++p) {
        int high, low;
        if (*p == '+') {
            decoded[n++] = ' ';
        } else if (*p == '%' && (high = HexDigitValue(p[1])) >= 0 && (low = HexDigitValue(p[2])) >= 0) {
            decoded[n++] = static_cast<char>((high << 4) | low);
            p += 2;
        } else {
            decoded[n++] = *p;
        }
    }
    decoded[n] = 0;
    if (!fromSystemCodePage) return decoded;
    // The code page conversion comes after decoding, since the escapes stand for bytes of that
    // code page.
    char* converted = NewUtf8FromCodePage(decoded, SystemAnsiCodePage());
    FreeText(decoded);
    return converted;
}
