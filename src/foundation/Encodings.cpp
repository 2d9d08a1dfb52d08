/*
 * Converts text between UTF-8, UTF-16 and code pages, with UTF-16 as the middle step between the
 * other two. Single-character decoders and encoders carry the buffer converters, which measure
 * when given no output and write otherwise; the allocating functions call them in that order and
 * return texts the caller must free. A return of 0 from a converter means failure or nothing to
 * convert, so callers check the input length to tell these apart. The encoding and movie entry
 * points turn a failed conversion into an empty text, while the code-page functions report it as
 * null. The only changeable shared state is the atomic source of the locale's code page.
 */
#include "foundation/Encodings.h"

#include <atomic>
#include <cstring>

#include "foundation/FileVersion.h"
#include "foundation/TextHelpers.h"
#include "foundation/UnitCase.h"
#include "system/CodePage.h"

namespace {

bool IsContinuation(uint8_t b) { return b >= 0x80 && b <= 0xBF; }

// Stays null until a source is set. The release store and acquire load make whatever the setter
// prepared beforehand visible to the thread that calls the source.
std::atomic<uint32_t (*)()> gLocaleCodePageSource{nullptr};

// Gives 0 for ids that do not stand for a code page, such as the UTF ones.
uint32_t CodePageOfEncoding(int id) {
    switch (id) {
        case kEncodingCodePage1252: return kCodePageWestern;
        case kEncodingCodePage932: return kCodePageJapanese;
        case kEncodingLocaleCodePage: return LocaleAnsiCodePageForEncodings();
        case kEncodingSystemCodePage: return SystemAnsiCodePage();
        default: return 0;
    }
}

char* NewEmptyText() { return DuplicateTextN("", 0); }

// The limit is tested before the byte is read, so a text without a terminator is not read past
// max.
size_t Strnlen(const char* text, size_t max) {
    size_t n = 0;
    while (n < max && text[n]) ++n;
    return n;
}

// Decodes a sequence whose bytes are all present (count = its table length).
char16_t DecodeComplete(const uint8_t* b, int length) {
    // A stray continuation byte also has length 1 and becomes the unit of the same value, so 0x80
    // gives U+0080 rather than a replacement.
    if (length == 1) return b[0];
    if (length == 2 && IsContinuation(b[1])) return static_cast<char16_t>(((b[0] & 0x1F) << 6) | (b[1] & 0x3F));
    // Joins 4, 6 and 6 payload bits: E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
    if (length == 3 && IsContinuation(b[1]) && IsContinuation(b[2])) {
        return static_cast<char16_t>(((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F));
    }
    // Reached by a bad continuation byte and by sequences of four to six bytes, which do not fit
    // one unit. The caller still steps over the full length, so one replacement stands for the
    // whole sequence.
    return kReplacementChar;
}

}  // namespace

// Looks at the lead byte alone. Continuation bytes count as length 1, which lets a decoder advance
// over damaged text.
int Utf8SequenceLength(uint8_t b) {
    if (b < 0xC0) return 1;
    if (b < 0xE0) return 2;
    if (b < 0xF0) return 3;
    if (b < 0xF8) return 4;
    if (b < 0xFC) return 5;
    return 6;
}

// On the terminator itself this gives unit 0 and returns 1, so a loop must stop on the zero unit
// or it walks past the end of the text.
int DecodeUtf8Char(const char* bytes, char16_t* outUnit) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes);
    int length = Utf8SequenceLength(b[0]);
    // A NUL inside the sequence ends the text: stop there rather than step over it.
    for (int i = 1; i < length; ++i) {
        if (!b[i]) {
            *outUnit = kReplacementChar;
            return i;
        }
    }
    *outUnit = DecodeComplete(b, length);
    return length;
}

// Returns 0 when nothing can be consumed: at the end, with unit 0, or when the last sequence is
// cut off, with the replacement character. A NUL before the end is ordinary data here and consumes
// one byte.
int DecodeUtf8CharBounded(const char* bytes, const char* end, char16_t* outUnit) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes);
    if (bytes >= end) {
        *outUnit = 0;
        return 0;
    }
    int length = Utf8SequenceLength(b[0]);
    if (length > end - bytes) {
        *outUnit = b[0] ? kReplacementChar : 0;
        return 0;
    }
    *outUnit = DecodeComplete(b, length);
    return length;
}

// Returns the bytes written, or 0 with the output untouched when the unit does not fit whole. A
// surrogate is encoded alone as three bytes, like other units from 0x800 up.
int EncodeUtf8Unit(char16_t unit, char* out, char* outEnd) {
    ptrdiff_t room = outEnd - out;
    if (unit < 0x80) {
        if (room < 1) return 0;
        out[0] = static_cast<char>(unit);
        return 1;
    }
    if (unit < 0x800) {
        if (room < 2) return 0;
        out[0] = static_cast<char>(0xC0 | (unit >> 6));
        out[1] = static_cast<char>(0x80 | (unit & 0x3F));
        return 2;
    }
    if (room < 3) return 0;
    out[0] = static_cast<char>(0xE0 | (unit >> 12));
    out[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (unit & 0x3F));
    return 3;
}

// Moves back by count characters, skipping continuation bytes to reach each lead byte. Gives null
// when the start comes first; a count of zero returns the position unchanged.
const char* Utf8StepBack(const char* position, int count, const char* start) {
    while (count-- > 0) {
        do {
            if (position <= start) return nullptr;
            --position;
        } while (position > start && IsContinuation(static_cast<uint8_t>(*position)));
    }
    return position;
}

// Without an output it only returns the bytes needed. With one it is all or nothing: if a unit
// does not fit, the output becomes an empty text and the result is 0. No terminator is added on
// success, so the caller must reserve and write it.
size_t Utf16ToUtf8(const char16_t* units, size_t count, char* out, size_t outSize) {
    if (!out) {
        size_t bytes = 0;
        for (size_t i = 0; i < count; ++i) bytes += units[i] < 0x80 ? 1 : units[i] < 0x800 ? 2 : 3;
        return bytes;
    }
    char* p = out;
    char* end = out + outSize;
    for (size_t i = 0; i < count; ++i) {
        int n = EncodeUtf8Unit(units[i], p, end);
        if (!n) {
            if (outSize) *out = 0;
            return 0;
        }
        p += n;
    }
    return static_cast<size_t>(p - out);
}

// The two modes differ on a cut-off last sequence: measuring returns 0, while writing ends with a
// zero unit and counts it. Running out of room discards the result in both the return value and
// the first unit.
size_t Utf8ToUtf16(const char* bytes, size_t byteCount, char16_t* out, size_t outUnits) {
    const char* p = bytes;
    const char* end = bytes + byteCount;
    char16_t unit;
    if (!out) {
        size_t units = 0;
        while (p < end) {
            int n = DecodeUtf8CharBounded(p, end, &unit);
            if (!n) return 0;
            p += n;
            ++units;
        }
        return units;
    }
    size_t written = 0;
    while (p < end) {
        if (written >= outUnits) {
            if (outUnits) out[0] = 0;
            return 0;
        }
        int n = DecodeUtf8CharBounded(p, end, &unit);
        if (!n) {
            // The room test above has already passed, so this unit has a slot.
            out[written++] = 0;
            return written;
        }
        out[written++] = unit;
        p += n;
    }
    return written;
}

char16_t* NewUtf16FromUtf8(const char* text) {
    if (!text) return nullptr;
    size_t length = std::strlen(text);
    // Every byte gives at most one unit.
    char16_t* units = AllocUnits(length + 1);
    if (!units) return nullptr;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(text);
    size_t n = 0;
    // Bytes below 0xC0 map to the unit of the same value, just as the decoder would do, so plain
    // text is copied without decoding. The first lead byte hands the rest over to the full
    // converter.
    while (n < length && b[n] < 0xC0) {
        units[n] = b[n];
        ++n;
    }
    size_t total = n;
    if (n < length) {
        size_t more = Utf8ToUtf16(text + n, length - n, units + n, length + 1 - n);
        // A cut-off last sequence leaves its NUL unit: it is the terminator.
        if (more && units[n + more - 1] == 0) --more;
        total += more;
    }
    units[total] = 0;
    // A text that yields no units at all is a failure: the single byte C3 leaves only the cut-off
    // marker, total stays 0 and the result is null. An empty input has length 0 and still gives an
    // empty text.
    if (length && !total) {
        FreeText(units);
        return nullptr;
    }
    // The difference is the number of unused units. 200 three-byte characters take 601 units at
    // first but need 201, so they are moved to a smaller block; if that allocation fails, the
    // larger one is kept.
    if (length + 1 - (total + 1) > 128) {
        char16_t* fitted = AllocUnits(total + 1);
        if (fitted) {
            std::memcpy(fitted, units, (total + 1) * sizeof(char16_t));
            FreeText(units);
            units = fitted;
        }
    }
    return units;
}

char* NewUtf8FromUtf16N(const char16_t* units, size_t count) {
    size_t bytes = Utf16ToUtf8(units, count, nullptr, 0);
    char* out = AllocText(bytes + 1);
    if (!out) return nullptr;
    size_t written = Utf16ToUtf8(units, count, out, bytes);
    // Zero bytes are an error only when there were units to encode; a count of 0 gives an empty
    // text.
    if (!written && count) {
        FreeText(out);
        return nullptr;
    }
    out[written] = 0;
    return out;
}

char* NewUtf8FromUtf16(const char16_t* units, bool bigEndian) {
    // The zero unit reads the same in either byte order, so the end can be found before swapping.
    if (!units || !units[0]) return NewEmptyText();
    size_t count = WideStrLen(units);
    if (!bigEndian) return NewUtf8FromUtf16N(units, count);
    // No room for a terminator is needed, because the conversion below takes the count.
    char16_t* swapped = AllocUnits(count);
    if (!swapped) return nullptr;
    for (size_t i = 0; i < count; ++i) {
        swapped[i] = static_cast<char16_t>((units[i] >> 8) | (units[i] << 8));
    }
    char* out = NewUtf8FromUtf16N(swapped, count);
    FreeText(swapped);
    return out;
}

char* NewUtf8FromCodePage(const char* text, uint32_t codePage) {
    if (!text) return nullptr;
    return NewUtf8FromCodePageN(text, std::strlen(text), codePage);
}

char* NewUtf8FromCodePageN(const char* text, size_t length, uint32_t codePage) {
    if (!text) return nullptr;
    if (!length) return NewEmptyText();
    size_t count = CodePageToUtf16(codePage, text, length, nullptr, 0);
    if (!count) return nullptr;
    char16_t* units = AllocUnits(count);
    if (!units) return nullptr;
    char* out = nullptr;
    // The second pass must produce exactly the measured count, otherwise the units are dropped and
    // the result is null.
    if (CodePageToUtf16(codePage, text, length, units, count) == count) out = NewUtf8FromUtf16N(units, count);
    FreeText(units);
    return out;
}

// Goes through UTF-16 and measures before allocating. The units are freed on both outcomes, and a
// measurement of 0 bytes is treated as failure.
char* NewCodePageTextFromUtf8(const char* utf8Text, uint32_t codePage) {
    if (!utf8Text) return nullptr;
    if (!*utf8Text) return NewEmptyText();
    char16_t* units = NewUtf16FromUtf8(utf8Text);
    if (!units) return nullptr;
    size_t count = WideStrLen(units);
    size_t bytes = Utf16ToCodePage(codePage, units, count, nullptr, 0);
    char* out = bytes ? AllocText(bytes + 1) : nullptr;
    if (out) {
        if (Utf16ToCodePage(codePage, units, count, out, bytes) == bytes) {
            out[bytes] = 0;
        } else {
            FreeText(out);
            out = nullptr;
        }
    }
    FreeText(units);
    return out;
}

uint32_t LocaleAnsiCodePageForEncodings() {
    uint32_t (*source)() = gLocaleCodePageSource.load(std::memory_order_acquire);
    return source ? source() : SystemAnsiCodePage();
}

void SetLocaleCodePageSource(uint32_t (*source)()) {
    gLocaleCodePageSource.store(source, std::memory_order_release);
}

char* NewUtf8FromEncoding(const char* bytes, int id) {
    // The largest size removes the limit, so the text must have a terminator.
    return NewUtf8FromEncodingN(bytes, SIZE_MAX, id);
}

// Length is only an upper limit: each branch also stops at a terminator, which for UTF-16 is a
// pair of zero bytes. Unknown ids and failed conversions end in an empty text.
char* NewUtf8FromEncodingN(const char* bytes, size_t length, int id) {
    if (!bytes || !length) return NewEmptyText();
    char* out = nullptr;
    switch (id) {
        case kEncodingUtf8:
            out = DuplicateTextN(bytes, Strnlen(bytes, length));
            break;
        case kEncodingUtf16BigEndian:
        case kEncodingUtf16LittleEndian: {
            // The bytes need not be aligned: gather the units first.
            size_t count = 0;
            while (2 * count + 1 < length && (bytes[2 * count] || bytes[2 * count + 1])) ++count;
            // An odd last byte is ignored: a length of 5 admits at most two units. A leading
            // byte-order mark is not skipped and counts as a unit.
            if (!count) return NewEmptyText();
            char16_t* units = AllocUnits(count);
            if (!units) return NewEmptyText();
            for (size_t i = 0; i < count; ++i) {
                uint8_t b0 = static_cast<uint8_t>(bytes[2 * i]);
                uint8_t b1 = static_cast<uint8_t>(bytes[2 * i + 1]);
                // Building the unit by shifts gives the same value whatever the byte order of the
                // processor.
                units[i] = id == kEncodingUtf16BigEndian ? static_cast<char16_t>((b0 << 8) | b1)
                                                         : static_cast<char16_t>((b1 << 8) | b0);
            }
            out = NewUtf8FromUtf16N(units, count);
            FreeText(units);
            break;
        }
        case kEncodingCodePage1252:
        case kEncodingCodePage932:
        case kEncodingLocaleCodePage:
        case kEncodingSystemCodePage:
            out = NewUtf8FromCodePageN(bytes, Strnlen(bytes, length), CodePageOfEncoding(id));
            break;
        default:
            break;
    }
    return out ? out : NewEmptyText();
}

// Converts only when all three hold: the text has bytes from 0x80 up, the version is at least 6
// and the caller asks for the code page. Otherwise the bytes are duplicated as they are.
char* NewUtf8ForMovie(const char* text, int fileVersion, bool useCodePage) {
    if (!text) return NewEmptyText();
    char* out;
    if (IsAsciiText(text) || !HasUnicodeText(fileVersion) || !useCodePage) {
        out = DuplicateText(text);
    } else {
        out = NewUtf8FromCodePage(text, SystemAnsiCodePage());
    }
    return out ? out : NewEmptyText();
}

// Works from UTF-8 towards the movie's own form: version 5 gets system code-page bytes, version 6
// a plain duplicate. Failure to convert gives null here, not an empty text.
char* TextForVersion(const char* utf8Text, int fileVersion) {
    if (!utf8Text) return nullptr;
    if (!HasUnicodeText(fileVersion)) return NewCodePageTextFromUtf8(utf8Text, SystemAnsiCodePage());
    return DuplicateText(utf8Text);
}

bool IsAsciiText(const char* text) {
    if (!text) return true;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
        if (*p >= 0x80) return false;
    }
    return true;
}

int DetectBom(const char* bytes) {
    if (!bytes) return kEncodingSystemCodePage;
    // Three bytes may be examined once the first two are nonzero, since the third is then at worst
    // the terminator.
    return DetectBom(bytes, bytes[0] ? (bytes[1] ? 3 : 1) : 0);
}

// The system code page doubles as the answer for no mark. Two bytes are enough for the UTF-16
// marks, and the UTF-8 mark needs three.
int DetectBom(const char* bytes, size_t length) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes);
    if (!b || length < 2 || !b[0] || !b[1]) return kEncodingSystemCodePage;
    if (b[0] == 0xFE && b[1] == 0xFF) return kEncodingUtf16BigEndian;
    if (b[0] == 0xFF && b[1] == 0xFE) return kEncodingUtf16LittleEndian;
    if (length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return kEncodingUtf8;
    return kEncodingSystemCodePage;
}

size_t WideStrLen(const char16_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

char16_t* WideCopy(char16_t* out, const char16_t* text) {
    size_t i = 0;
    do {
        out[i] = text[i];
    } while (text[i++]);
    return out;
}

// Orders by unit value, and the sign of the difference is the order. Units are widened to int
// first, so the difference cannot overflow.
int WideCompare(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return static_cast<int>(*a) - static_cast<int>(*b);
        if (!*a) return 0;
    }
}

// Stops at the first difference, a shared terminator or n units, whichever comes first; with n of
// 0 the texts are equal.
int WideCompareN(const char16_t* a, const char16_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
        if (!a[i]) return 0;
    }
    return 0;
}

// The returned difference is between the lowercased units, so the order can differ from that of
// WideCompareN.
int WideCompareNoCaseN(const char16_t* a, const char16_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char16_t ca = UnitToLower(a[i]);
        char16_t cb = UnitToLower(b[i]);
        if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
        if (!ca) return 0;
    }
    return 0;
}

void WideToUpperInPlace(char16_t* text) {
    for (; *text; ++text) *text = UnitToUpper(*text);
}

void WideToLowerInPlace(char16_t* text) {
    for (; *text; ++text) *text = UnitToLower(*text);
}

namespace {

// A code page of 0 ends the table, so an entry placed after it would not be loaded.
struct EncodingName {
    uint16_t codePage;
    const char* name;
};

// Names a movie or a response header may give, to Windows code-page numbers.
constexpr EncodingName kEncodingNames[] = {
    {65001, "utf-8"},        {65001, "utf8"},         {1200, "utf-16"},
    {1200, "utf-16le"},      {1200, "unicode"},       {1201, "utf-16be"},
    {1201, "unicodefffe"},   {1252, "windows-1252"},  {1252, "iso-8859-1"},
    {1252, "latin1"},        {1252, "us-ascii"},      {932, "shift_jis"},
    {932, "shift-jis"},      {932, "sjis"},           {932, "x-sjis"},
    {932, "windows-31j"},    {936, "gb2312"},         {936, "gbk"},
    {949, "euc-kr"},         {949, "ks_c_5601-1987"}, {950, "big5"},
    {874, "windows-874"},    {1250, "windows-1250"},  {1251, "windows-1251"},
    {1253, "windows-1253"},  {1254, "windows-1254"},  {1255, "windows-1255"},
    {1256, "windows-1256"},  {1257, "windows-1257"},  {1258, "windows-1258"},
    {20932, "euc-jp"},       {0, nullptr},
};

}  // namespace

EncodingNameTable::EncodingNameTable() : StringKeyHashTable(15, 0) {
    for (const EncodingName* e = kEncodingNames; e->codePage; ++e) {
        Insert(e->name, e->codePage);
    }
}

// Gives -1 for null and for unknown names. The base method must be named with its class because
// this one hides it.
int EncodingNameTable::Lookup(const char* name) const {
    Value id;
    if (!name || !StringKeyHashTable::Lookup(name, &id)) return -1;
    return static_cast<int>(id);
}
