/*
 * Cuts markup text into tokens, one per NextToken call, with the same templates serving 8-bit and
 * UTF-16 text. Each call wraps the tokenizer's XmlScanState in a short-lived TokenReader, which
 * looks at the unit under the cursor, finds where the text run or markup ends and fills the
 * caller's token, raw through StoreRaw or with references replaced through StoreDecoded and
 * ReferenceDecoder. The cursor passes a token only once that token is stored, so a call repeated
 * after an error meets the same markup again. Init has to come before the option setters, because
 * it starts from a fresh state.
 */
#include "foundation/XmlTokenizer.h"

#include <cstring>
#include <new>

#include "foundation/Assert.h"
#include "foundation/Encodings.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"

namespace {

constexpr uint32_t kMaxCodePoint = 0x10FFFF;
// First script version that reads references and texts as UTF-8 (and keeps the code-page
// switch), and the first whose attribute values may hold line breaks.
constexpr int kUtf8Version = 6;
constexpr int kLineBreakValueVersion = 7;
// NextToken's loop goes on after a skipped comment.
constexpr int kRestart = 1;

template <typename Unit>
bool IsWhite(Unit c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

template <typename Unit>
uint32_t FoldAscii(Unit c) {
    uint32_t u = static_cast<uint32_t>(c);
    // A plain char may be signed: 0xE9 would widen to 0xFFFFFFE9, and the mask brings it back to
    // 0xE9.
    if constexpr (sizeof(Unit) == 1) u &= 0xFF;
    return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
}

// The unnamed pointer argument only selects the overload, so that templates can allocate by unit
// type; NewUnitsOf passes a typed null for it.
char* NewUnits(char*, size_t count) { return AllocText(count); }
char16_t* NewUnits(char16_t*, size_t count) { return AllocUnits(count); }

template <typename Unit>
Unit* NewUnitsOf(size_t count) {
    return NewUnits(static_cast<Unit*>(nullptr), count);
}

// After the ASCII `prefix` matched ignoring case at p, or null.
template <typename Unit>
const Unit* MatchNoCase(const Unit* p, const Unit* end, const char* prefix) {
    for (; *prefix; ++prefix, ++p) {
        if (p >= end || FoldAscii(*p) != FoldAscii(*prefix)) return nullptr;
    }
    return p;
}

// The first place from p where the ASCII `sequence` starts, or null.
template <typename Unit>
const Unit* FindSequence(const Unit* p, const Unit* end, const char* sequence) {
    // Needs p <= end, since the remaining length is cast to an unsigned type. With fewer than n
    // units left the loop ends without reading them.
    size_t n = std::strlen(sequence);
    for (; static_cast<size_t>(end - p) >= n; ++p) {
        size_t i = 0;
        while (i < n && p[i] == static_cast<Unit>(sequence[i])) ++i;
        if (i == n) return p;
    }
    return nullptr;
}

template <typename Unit>
const Unit* SkipWhite(const Unit* p, const Unit* end) {
    while (p < end && IsWhite(*p)) ++p;
    return p;
}

// Compares the counted range [a, aEnd) with a NUL-terminated name; both must end together. Against
// "amp", the range "am" fails at the final test and "ampx" fails when the name runs out.
template <typename Unit>
bool NamesEqual(const Unit* a, const Unit* aEnd, const char* name, bool ignoreCase) {
    for (; a < aEnd; ++a, ++name) {
        if (!*name) return false;
        uint32_t x = static_cast<uint32_t>(*a), y = static_cast<uint8_t>(*name);
        if constexpr (sizeof(Unit) == 1) x &= 0xFF;
        if (ignoreCase ? FoldAscii(x) != FoldAscii(y) : x != y) return false;
    }
    return !*name;
}

enum class NumberRead { kRead, kNoDigits };

// A reference's number: white space, a sign, then digits up to the first other unit. A
// value past the last code point saturates so that it is refused, never wrapped.
template <typename Unit>
NumberRead ReadReferenceNumber(const Unit* p, const Unit* end, uint32_t radix, int64_t* out) {
    p = SkipWhite(p, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int64_t value = 0;
    int digits = 0;
    for (; p < end; ++p) {
        // The mask keeps a negative char from reaching HexDigitValue as a negative number.
        int v = HexDigitValue(static_cast<int>(static_cast<uint32_t>(*p) & (sizeof(Unit) == 1 ? 0xFF : 0xFFFF)));
        if (v < 0 || static_cast<uint32_t>(v) >= radix) break;
        value = value * radix + v;
        // Clamping at each digit holds value at 0x110000 or less, so the next multiplication by 10
        // or 16 cannot overflow however many digits follow. Once clamped, a value stays clamped,
        // because further digits only raise it above the limit again.
        if (value > kMaxCodePoint) value = kMaxCodePoint + 1;
        ++digits;
    }
    if (!digits) return NumberRead::kNoDigits;
    *out = negative ? -value : value;
    return NumberRead::kRead;
}

// Replaces character references, writing never more units than it reads.
template <typename Unit>
class ReferenceDecoder {
public:
    ReferenceDecoder(const XmlScanState<Unit>& state, const XmlEntityList& entities)
        : state(state), entities(entities) {}

    // Decodes [from, to) into out, which has room for to - from units and a terminator;
    // returns the units written.
    size_t Decode(const Unit* from, const Unit* to, Unit* out) const {
        Unit* o = out;
        const Unit* semicolon = nullptr;  // the next ';' after the current '&'
        bool noSemicolon = false;
        for (const Unit* p = from; p < to;) {
            if (*p != '&' || noSemicolon) {
                *o++ = *p++;
                continue;
            }
            // The semicolon found for one '&' serves each later '&' in front of it, which avoids a
            // new scan per '&'. In "a&b&lt;" the first '&' finds the semicolon at index 6; "b&lt"
            // is no reference, so that '&' is copied, and the second '&' at index 3 uses the same
            // semicolon to decode "lt".
            if (!semicolon || semicolon <= p) {
                semicolon = FindSequence(p + 1, to, ";");
                if (!semicolon) {
                    // No semicolon is left before the end, so no later '&' can start a reference
                    // and the rest is copied without searching.
                    noSemicolon = true;
                    continue;
                }
            }
            // The room is the length of the whole reference with '&' and ';', 4 for "&lt;".
            // Keeping each replacement within it is what lets callers size the output by the
            // input.
            size_t room = static_cast<size_t>(semicolon + 1 - p);
            size_t n = Replace(p + 1, semicolon, o, room);
            QVX_ASSERT(n <= room);
            // With a result of 0 only the '&' is copied; the units after it are then scanned as
            // ordinary text and may hold a reference of their own.
            if (n) {
                o += n;
                p = semicolon + 1;
            } else {
                *o++ = *p++;
            }
        }
        *o = 0;
        return static_cast<size_t>(o - out);
    }

private:
    // The replacement of the reference body [p, end) into out, or 0 when it stays as written.
    size_t Replace(const Unit* p, const Unit* end, Unit* out, size_t room) const {
        if (p == end) return 0;
        if (*p == '#') {
            int64_t code = 0;
            NumberRead read = ReadReferenceNumber(p + 1, end, 10, &code);
            // The decimal attempt stops at the 'x' with no digits, which is the sign to try
            // hexadecimal. For "#x41" the second read starts at "41" and gives 65. The length test
            // asks for at least one unit after the 'x'.
            if (read == NumberRead::kNoDigits && end - p >= 3 && p[1] == 'x') {
                read = ReadReferenceNumber(p + 2, end, 16, &code);
            }
            // Zero, negative and clamped values all leave the reference as written.
            if (read != NumberRead::kRead || code <= 0 || code > kMaxCodePoint) return 0;
            return EmitNumber(static_cast<uint32_t>(code), out, room);
        }
        if constexpr (sizeof(Unit) == 1) {
            for (size_t i = 0; i < entities.count; ++i) {
                if (NamesEqual(p, end, entities.entries[i].name, true)) {
                    return EmitCharacter(entities.entries[i].character, out, room);
                }
            }
        } else {
            for (const XmlEntity& entity : kXmlEntities) {
                if (NamesEqual(p, end, entity.name, false)) return EmitCharacter(entity.character, out, room);
            }
        }
        return 0;
    }

    // One byte for a code up to 0xFF, else two, high byte first; 0 when a byte is 0.
    static size_t CodeBytes(uint32_t code, char* bytes) {
        // Code 0x8140 gives the bytes 0x81 and 0x40. Code 0x100 would give 0x01 and 0x00, and the
        // zero byte would end a NUL-terminated text early, so it is refused.
        if (code <= 0xFF) {
            bytes[0] = static_cast<char>(code);
            return 1;
        }
        bytes[0] = static_cast<char>((code >> 8) & 0xFF);
        bytes[1] = static_cast<char>(code & 0xFF);
        return bytes[0] && bytes[1] ? 2 : 0;
    }

    // Picks the output form of a numeric reference. 8-bit text gets the raw code bytes before
    // version 6, and from then on UTF-8. Wide text gets the unit itself, except with the code-page
    // switch on, when the code's bytes are first read in the system code page.
    size_t EmitNumber(uint32_t code, Unit* out, size_t room) const {
        bool utf8 = state.scriptVersion >= kUtf8Version;
        if constexpr (sizeof(Unit) == 1) {
            if (!utf8) return EmitBytes(code, out);
            if (!state.useCodePage) return EmitUnit(static_cast<char16_t>(code & 0xFFFF), out, room);
        } else {
            if (!utf8 || !state.useCodePage) {
                char16_t unit = static_cast<char16_t>(code & 0xFFFF);
                // A nonzero code can still give a zero unit: 0x10000 does once cut to 16 bits.
                if (!unit) return 0;
                out[0] = unit;
                return 1;
            }
        }
        return EmitFromCodePage(code, out, room);
    }

    // The non-breaking space shows the three forms: the single byte 0xA0 in 8-bit text before
    // version 6, the bytes 0xC2 0xA0 from version 6 on, and the unit 0x00A0 in wide text.
    size_t EmitCharacter(char16_t character, Unit* out, size_t room) const {
        if constexpr (sizeof(Unit) == 1) {
            if (state.scriptVersion < kUtf8Version) return EmitBytes(character, out);
            return EmitUnit(character, out, room);
        } else {
            (void)room;
            out[0] = character;
            return 1;
        }
    }

    // Needs no room check: it writes at most two units, while a reference with a non-empty body
    // takes at least three.
    static size_t EmitBytes(uint32_t code, Unit* out) {
        char bytes[2];
        size_t n = CodeBytes(code, bytes);
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<Unit>(static_cast<uint8_t>(bytes[i]));
        return n;
    }

    // One unit of the basic plane as UTF-8; a lone surrogate or 0 stays as written.
    static size_t EmitUnit(char16_t unit, Unit* out, size_t room) {
        if (!unit || (unit >= 0xD800 && unit <= 0xDFFF)) return 0;
        char bytes[3];
        int n = EncodeUtf8Unit(unit, bytes, bytes + 3);
        if (n <= 0 || static_cast<size_t>(n) > room) return 0;
        for (int i = 0; i < n; ++i) out[i] = static_cast<Unit>(static_cast<uint8_t>(bytes[i]));
        return static_cast<size_t>(n);
    }

    // The code's bytes read in the system code page, as UTF-8 (8-bit) or UTF-16 (wide).
    static size_t EmitFromCodePage(uint32_t code, Unit* out, size_t room) {
        char bytes[3] = {};
        size_t n = CodeBytes(code, bytes);
        if (!n) return 0;
        char* utf8 = NewUtf8FromEncodingN(bytes, n, kEncodingSystemCodePage);
        if (!utf8) return 0;
        // Stays 0 when the second conversion fails or the result is longer than the reference, so
        // that Decode keeps the reference as written.
        size_t written = 0;
        if constexpr (sizeof(Unit) == 1) {
            size_t length = std::strlen(utf8);
            if (length <= room) {
                std::memcpy(out, utf8, length);
                written = length;
            }
        } else {
            char16_t* units = NewUtf16FromUtf8(utf8);
            if (units) {
                size_t length = WideStrLen(units);
                if (length <= room) {
                    std::memcpy(out, units, length * sizeof(char16_t));
                    written = length;
                }
                FreeText(units);
            }
        }
        FreeText(utf8);
        return written;
    }

    // Both are borrowed from the NextToken call, so a decoder must not outlive the state and the
    // entity list it was built with.
    const XmlScanState<Unit>& state;
    const XmlEntityList& entities;
};

// One call of NextToken over the shared state.
template <typename Unit, size_t N>
class TokenReader {
public:
    using Token = XmlTokenOf<Unit, N>;
    using Attribute = XmlAttributeOf<Unit>;

    TokenReader(XmlScanState<Unit>& state, Token* token, const XmlEntityList& entities)
        : s(state), token(token), decoder(state, entities) {}

    int Next() {
        // Clearing comes before any return, so an end of input or a failed Init also leaves the
        // caller with an empty token instead of the previous one.
        token->Clear();
        // A failure from Init is repeated by each call until the next Init replaces the state.
        if (s.failure != kXmlStatusOk) return s.failure;
        for (;;) {
            if (!s.cursor || s.cursor >= s.end) return kXmlStatusEndOfInput;
            if (s.ignoreWhite) {
                const Unit* p = SkipWhite(s.cursor, s.end);
                // Only white space that reaches a '<' or the end of input is dropped. In front of
                // other text the cursor stays where it is, so the text token keeps its leading
                // spaces.
                if (p >= s.end || *p == '<') {
                    s.cursor = p;
                    // Before version 6, trailing white space falls through to ReadText with the
                    // cursor at the end. That yields one empty text token, and the call after it
                    // reports the end of input.
                    if (p >= s.end && s.scriptVersion >= kUtf8Version) return kXmlStatusEndOfInput;
                }
            }
            if (s.cursor >= s.end || *s.cursor != '<') return ReadText();
            int status = ReadMarkup();
            if (status != kRestart) return status;
        }
    }

private:
    int ReadText() {
        const Unit* p = s.cursor;
        const Unit* q = p;
        while (q < s.end && *q != '<') ++q;
        int status = StoreDecoded(p, q, kXmlTokenText, s.collapseWhite);
        if (status == kXmlStatusOk) s.cursor = q;
        return status;
    }

    // The special prefixes are tried before ReadElement, which would otherwise take "!--" or
    // "![CDATA[" as the start of an element name. Each search for a terminator starts after the
    // prefix, so the dashes that open a comment cannot also close it.
    int ReadMarkup() {
        const Unit* c = s.cursor;
        if (const Unit* after = MatchNoCase(c, s.end, "<?xml")) {
            const Unit* q = FindSequence(after, s.end, "?>");
            if (!q) return kXmlStatusDeclarationNotTerminated;
            return StoreRaw(c, q + 2, kXmlTokenDeclaration, q + 2);
        }
        if (const Unit* after = MatchNoCase(c, s.end, "<!DOCTYPE")) {
            // Counts nested angle brackets, so that declarations inside the document type do not
            // end it; only a '>' met at depth 0 does.
            int depth = 0;
            for (const Unit* p = after; p < s.end; ++p) {
                if (*p == '<') {
                    ++depth;
                } else if (*p == '>') {
                    if (!depth) return StoreRaw(c, p + 1, kXmlTokenDocType, p + 1);
                    --depth;
                }
            }
            return kXmlStatusDocTypeNotTerminated;
        }
        if (const Unit* after = MatchNoCase(c, s.end, "<![CDATA[")) {
            const Unit* q = FindSequence(after, s.end, "]]>");
            if (!q) return kXmlStatusCDataNotTerminated;
            // The text stops before the terminator while the cursor goes 3 units beyond it, which
            // is why StoreRaw takes the next position separately.
            return StoreRaw(after, q, kXmlTokenCData, q + 3);
        }
        if (const Unit* after = MatchNoCase(c, s.end, "<!--")) {
            const Unit* q = FindSequence(after, s.end, "-->");
            if (!q) return kXmlStatusCommentNotTerminated;
            // No token is stored, so Next loops and looks afresh at what follows. Text on both
            // sides of a comment arrives as two text tokens.
            s.cursor = q + 3;
            return kRestart;
        }
        return ReadElement();
    }

    // Needs p < s.end. A '/' ends the name only right before '>', so the slash that opens an end
    // tag, and one inside "a/b", stay part of the name.
    bool EndsName(const Unit* p) const {
        return IsWhite(*p) || *p == '>' || (*p == '/' && p + 1 < s.end && p[1] == '>');
    }

    int ReadElement() {
        const Unit* nameStart = s.cursor + 1;
        const Unit* p = nameStart;
        while (p < s.end && !EndsName(p)) ++p;
        if (p >= s.end || p == nameStart) return kXmlStatusMalformedElement;
        // The name is stored before the attributes are read. If an attribute then fails, the token
        // still holds the name and the attributes read so far, until its next Clear.
        int status = StoreDecoded(nameStart, p, kXmlTokenElement, false);
        if (status != kXmlStatusOk) return status;
        for (;;) {
            p = SkipWhite(p, s.end);
            if (p >= s.end) return kXmlStatusMalformedElement;
            if (*p == '>') {
                ++p;
                break;
            }
            if (*p == '/' && p + 1 < s.end && p[1] == '>') {
                token->SetEmptyElement();
                p += 2;
                break;
            }
            status = ReadAttribute(&p);
            if (status != kXmlStatusOk) return status;
        }
        // StoreDecoded leaves the cursor alone, so it moves here, after the whole tag has been
        // read.
        s.cursor = p;
        return kXmlStatusOk;
    }

    // Reads one name, '=' and quoted value starting at *at, and moves *at past the closing quote
    // once that is found.
    int ReadAttribute(const Unit** at) {
        const Unit* p = *at;
        const Unit* nameStart = p;
        while (p < s.end && !IsWhite(*p) && *p != '=' && *p != '>') ++p;
        if (p >= s.end || p == nameStart) return kXmlStatusMalformedElement;
        const Unit* nameEnd = p;
        p = SkipWhite(p, s.end);
        if (p >= s.end || *p != '=') return kXmlStatusMalformedElement;
        p = SkipWhite(p + 1, s.end);
        if (p >= s.end || (*p != '"' && *p != '\'')) return kXmlStatusMalformedElement;
        Unit quote = *p++;
        const Unit* valueStart = p;
        for (;; ++p) {
            // A '<' inside a value counts as a missing closing quote, whereas '>' and the other
            // kind of quote are ordinary value units.
            if (p >= s.end || *p == '<') return kXmlStatusAttributeNotTerminated;
            if (*p == quote) break;
            if (s.scriptVersion < kLineBreakValueVersion && (*p == '\r' || *p == '\n')) {
                return kXmlStatusAttributeNotTerminated;
            }
        }
        *at = p + 1;
        // *at is already past the attribute, so one dropped below is still stepped over. A name or
        // value above the limit fails the whole tag instead.
        if (static_cast<size_t>(nameEnd - nameStart) > s.maxTokenUnits ||
            static_cast<size_t>(p - valueStart) > s.maxTokenUnits) {
            return kXmlStatusOutOfMemory;
        }
        size_t length;
        Unit* name = NewDecoded(nameStart, nameEnd, false, &length);
        if (!name) return kXmlStatusOutOfMemory;
        Unit* value = NewDecoded(valueStart, p, false, &length);
        Attribute* attribute = value ? new (std::nothrow) Attribute{nullptr, name, value} : nullptr;
        if (!attribute) {
            // A value that cannot be copied drops its attribute; the tag goes on.
            FreeText(name);
            FreeText(value);
            return kXmlStatusOk;
        }
        // The token now owns the attribute with its name and value, and Clear frees all three.
        token->PushAttribute(attribute);
        return kXmlStatusOk;
    }

    // [from, to) as written.
    int StoreRaw(const Unit* from, const Unit* to, int type, const Unit* next) {
        size_t n = static_cast<size_t>(to - from);
        if (n > s.maxTokenUnits) return kXmlStatusOutOfMemory;
        // Strictly less than N leaves a unit for the terminator: with N = 32, 31 units fit inline
        // and 32 go to the heap.
        Unit* out = n < N ? token->InlineBuffer() : NewUnitsOf<Unit>(n + 1);
        if (!out) return kXmlStatusOutOfMemory;
        std::memcpy(out, from, n * sizeof(Unit));
        out[n] = 0;
        token->SetText(out, n, type);
        s.cursor = next;
        return kXmlStatusOk;
    }

    int StoreDecoded(const Unit* from, const Unit* to, int type, bool collapse) {
        size_t n = static_cast<size_t>(to - from);
        // The limit applies to the source length, before references shrink it.
        if (n > s.maxTokenUnits) return kXmlStatusOutOfMemory;
        size_t length;
        // Decoding straight into the inline buffer is possible because its result is never longer
        // than the source. Conversion can lengthen the text and collapsing needs a buffer of its
        // own, so both take the heap path.
        if (n < N && !collapse && !Converts()) {
            Unit* out = token->InlineBuffer();
            length = decoder.Decode(from, to, out);
            token->SetText(out, length, type);
            return kXmlStatusOk;
        }
        Unit* decoded = NewDecoded(from, to, collapse, &length);
        if (!decoded) return kXmlStatusOutOfMemory;
        // A heap result that turns out short moves inline, terminator included, and its heap copy
        // is freed.
        if (length < N) {
            std::memcpy(token->InlineBuffer(), decoded, (length + 1) * sizeof(Unit));
            FreeText(decoded);
            decoded = token->InlineBuffer();
        }
        token->SetText(decoded, length, type);
        return kXmlStatusOk;
    }

    bool Converts() const {
        return sizeof(Unit) == 1 && s.hasSourceEncoding && s.scriptVersion >= kUtf8Version;
    }

    // A heap copy of [from, to): white runs collapsed when asked, references decoded, then
    // converted from the source encoding; null when memory runs out.
    Unit* NewDecoded(const Unit* from, const Unit* to, bool collapse, size_t* outLength) {
        size_t n = static_cast<size_t>(to - from);
        Unit* collapsed = nullptr;
        if (collapse) {
            // Collapsing runs before decoding, so white space written as a reference survives: "a
            // &#32;b" keeps two spaces.
            collapsed = NewUnitsOf<Unit>(n + 1);
            if (!collapsed) return nullptr;
            Unit* o = collapsed;
            for (const Unit* p = from; p < to;) {
                if (IsWhite(*p)) {
                    *o++ = ' ';
                    p = SkipWhite(p, to);
                } else {
                    *o++ = *p++;
                }
            }
            from = collapsed;
            to = o;
            n = static_cast<size_t>(to - from);
        }
        Unit* out = NewUnitsOf<Unit>(n + 1);
        if (out) *outLength = decoder.Decode(from, to, out);
        FreeText(collapsed);
        if (out && Converts()) out = Convert(out, outLength);
        return out;
    }

    // Takes over decoded and frees it even when the conversion fails and null is returned. The
    // length is measured again because UTF-8 may take more bytes than the source encoding.
    Unit* Convert(Unit* decoded, size_t* length) {
        if constexpr (sizeof(Unit) == 1) {
            char* converted = NewUtf8FromEncodingN(decoded, *length, s.sourceEncoding);
            FreeText(decoded);
            if (converted) *length = std::strlen(converted);
            return converted;
        } else {
            return decoded;
        }
    }

    XmlScanState<Unit>& s;
    Token* token;
    ReferenceDecoder<Unit> decoder;
};

template <typename Unit>
bool AttributeNameEquals(const Unit* a, const Unit* b) {
    for (; *a && *b; ++a, ++b) {
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
    }
    return !*a && !*b;
}

bool ParseNumberUnits(const char* text, double* out) { return ParseDouble(text, out, false); }
// Goes through a temporary UTF-8 copy; a failed copy gives false, just as an unparsable number
// does.
bool ParseNumberUnits(const char16_t* units, double* out) {
    char* text = NewUtf8FromUtf16N(units, WideStrLen(units));
    bool ok = text && ParseDouble(text, out, false);
    FreeText(text);
    return ok;
}
bool ParseIntegerUnits(const char* text, int32_t* out) { return ParseInteger(text, out, 10, false); }
bool ParseIntegerUnits(const char16_t* units, int32_t* out) { return ParseIntegerWide(units, out, 10, false); }

}  // namespace

// Must not free anything, because the constructor calls it while the fields are still unset.
template <typename Unit, size_t N>
void XmlTokenOf<Unit, N>::Reset() {
    text = nullptr;
    length = 0;
    type = kXmlTokenNone;
    emptyElement = false;
    attributes = nullptr;
}

template <typename Unit, size_t N>
void XmlTokenOf<Unit, N>::Clear() {
    // The inline buffer is part of the token and must not reach FreeText.
    if (text != inlineText) FreeText(text);
    for (Attribute* a = attributes; a;) {
        Attribute* next = a->next;
        FreeText(a->name);
        FreeText(a->value);
        delete a;
        a = next;
    }
    Reset();
}

// Takes ownership of newText unless it is the inline buffer. The token must hold no text yet, or
// the earlier heap text would be lost.
template <typename Unit, size_t N>
void XmlTokenOf<Unit, N>::SetText(Unit* newText, size_t newLength, int newType) {
    QVX_ASSERT(!text);
    QVX_ASSERT(newText == inlineText ? newLength < N : newText != nullptr);
    text = newText;
    length = newLength;
    type = newType;
}

template <typename Unit, size_t N>
const Unit* XmlTokenOf<Unit, N>::FindAttribute(const Unit* name) const {
    // Attributes are pushed at the front, so of two with the same name the one written last in the
    // tag is found.
    for (const Attribute* a = attributes; a; a = a->next) {
        if (AttributeNameEquals(a->name, name)) return a->value;
    }
    return nullptr;
}

template <typename Unit, size_t N>
bool XmlTokenOf<Unit, N>::GetAttributeNumber(const Unit* name, double* out) const {
    const Unit* value = FindAttribute(name);
    return value && ParseNumberUnits(value, out);
}

template <typename Unit, size_t N>
bool XmlTokenOf<Unit, N>::GetAttributeInteger(const Unit* name, int32_t* out) const {
    const Unit* value = FindAttribute(name);
    return value && ParseIntegerUnits(value, out);
}

// The member templates are defined in this source file, so other files can link only against the
// pairs instantiated here; these must match the XmlToken and XmlTokenWide aliases.
template class XmlTokenOf<char, 32>;
template class XmlTokenOf<char16_t, 256>;

XmlTokenizer::~XmlTokenizer() { FreeText(ownCopy); }

// Without copy, the text stays the caller's and must remain valid and unchanged while tokens are
// read. It must not point into an earlier own copy, which is freed first.
void XmlTokenizer::Init(const char* text, int scriptVersion, bool useCodePage, bool copy, bool ignoreWhite) {
    FreeText(ownCopy);
    ownCopy = nullptr;
    // Resets the source encoding, white-space collapsing and token limit too, so those are to be
    // set after Init.
    state = XmlScanState<char>();
    if (text && copy) {
        ownCopy = DuplicateText(text);
        // Without this status the null text would look like a normal end of input.
        if (!ownCopy) state.failure = kXmlStatusOutOfMemory;
        text = ownCopy;
    }
    state.start = state.cursor = text;
    state.end = text ? text + std::strlen(text) : nullptr;
    state.scriptVersion = scriptVersion;
    state.useCodePage = useCodePage && scriptVersion >= kUtf8Version;
    state.ignoreWhite = ignoreWhite;
}

void XmlTokenizer::SetSourceEncoding(int encodingId) {
    state.hasSourceEncoding = true;
    state.sourceEncoding = encodingId;
}

// The reader keeps nothing between calls; what must last is in state.
int XmlTokenizer::NextToken(XmlToken* token, const XmlEntityList& entities) {
    return TokenReader<char, XmlToken::kInlineUnits>(state, token, entities).Next();
}

// Writes behind its own read position, which works because the result never grows: "a", two
// spaces, a tab and "b" become "a b". Needs a non-null, writable text.
void XmlTokenizer::CollapseWhite(char* text) {
    char* o = text;
    for (const char* p = text; *p;) {
        if (IsWhite(*p)) {
            *o++ = ' ';
            while (IsWhite(*p)) ++p;
        } else {
            *o++ = *p++;
        }
    }
    *o = 0;
}

// Keeps only pointers into units, so the caller must keep them alive until the last NextToken.
void XmlTokenizerWide::Init(const char16_t* units, size_t length, int scriptVersion, bool useCodePage,
                            bool ignoreWhite) {
    state = XmlScanState<char16_t>();
    state.start = state.cursor = units;
    state.end = units ? units + length : nullptr;
    state.scriptVersion = scriptVersion;
    state.useCodePage = useCodePage && scriptVersion >= kUtf8Version;
    state.ignoreWhite = ignoreWhite;
}

int XmlTokenizerWide::NextToken(XmlTokenWide* token) {
    // The list only fills the parameter; the wide decoder reads kXmlEntities directly.
    return TokenReader<char16_t, XmlTokenWide::kInlineUnits>(state, token, kXmlDefaultEntities).Next();
}
