#pragma once
// A small pull tokenizer for markup text: text runs, element tags with their attributes,
// XML and document-type declarations and character-data sections; comments are skipped.
// It builds no tree and does not check nesting (its caller does), never recurses, and caps
// every token text it copies. Two forms share one grammar and one set of status codes:
// XmlTokenizer over NUL-terminated 8-bit text (code-page or UTF-8 by script version) and
// XmlTokenizerWide over UTF-16 units.
//
//     XmlTokenizer tokenizer;
//     tokenizer.Init(text, version, useCodePage, false, ignoreWhite);
//     XmlToken token;
//     int status;
//     while ((status = tokenizer.NextToken(&token)) == kXmlStatusOk) { ... }
//     token.Clear();   // status kXmlStatusEndOfInput is a clean end
//
// White space is exactly space, tab, line feed and carriage return.

#include <cstddef>
#include <cstdint>

#include "foundation/XmlEntityTable.h"

// Results of NextToken: the script-visible XML status values.
constexpr int kXmlStatusOk = 0;
constexpr int kXmlStatusEndOfInput = -1;  // callers report it as 0
constexpr int kXmlStatusCDataNotTerminated = -2;
constexpr int kXmlStatusDeclarationNotTerminated = -3;
constexpr int kXmlStatusDocTypeNotTerminated = -4;
constexpr int kXmlStatusCommentNotTerminated = -5;
constexpr int kXmlStatusMalformedElement = -6;
constexpr int kXmlStatusOutOfMemory = -7;
constexpr int kXmlStatusAttributeNotTerminated = -8;

enum XmlTokenType : int {
    kXmlTokenNone = 0,
    kXmlTokenElement = 1,      // a tag; an end tag's name starts with '/'
    kXmlTokenText = 3,         // references decoded
    kXmlTokenDeclaration = 4,  // "<?xml ... ?>" as written
    kXmlTokenDocType = 5,      // "<!DOCTYPE ... >" as written
    kXmlTokenCData = 6,        // the section's raw content
};

// The longest token text, name or value copied (in units); a longer one is refused with
// kXmlStatusOutOfMemory, the status of a copy that cannot be made.
constexpr size_t kXmlMaxTokenUnits = size_t{1} << 24;

// The named references the 8-bit form decodes (matched ignoring ASCII case); the wide
// form always knows kXmlEntities, matched exactly.
struct XmlEntityList {
    const XmlEntity* entries;
    size_t count;
};
inline constexpr XmlEntityList kXmlDefaultEntities = {kXmlEntities, kXmlEntityCount};

template <typename Unit>
struct XmlAttributeOf {
    XmlAttributeOf* next;
    Unit* name;   // NUL-terminated, decoded
    Unit* value;  // NUL-terminated, decoded
};

// One token, owned by the caller and refilled by each NextToken. Short texts live in the
// inline buffer; attributes are in the reverse of their source order.
template <typename Unit, size_t InlineUnits>
class XmlTokenOf {
public:
    using Attribute = XmlAttributeOf<Unit>;

    XmlTokenOf() { Reset(); }
    XmlTokenOf(const XmlTokenOf&) = delete;
    XmlTokenOf& operator=(const XmlTokenOf&) = delete;
    ~XmlTokenOf() { Clear(); }

    // Reset forgets without freeing (for a token whose parts were handed on); Clear frees.
    void Reset();
    void Clear();

    int Type() const { return type; }
    // The token text, NUL-terminated ("" for an empty text token, null before any token).
    const Unit* Text() const { return text; }
    size_t Length() const { return length; }
    bool IsEmptyElement() const { return emptyElement; }
    const Attribute* Attributes() const { return attributes; }
    // The value of the first attribute in the list whose name equals `name` ignoring ASCII
    // case, or null.
    const Unit* FindAttribute(const Unit* name) const;
    // The attribute as a decimal number or integer; false when absent or unparsable.
    bool GetAttributeNumber(const Unit* name, double* out) const;
    bool GetAttributeInteger(const Unit* name, int32_t* out) const;

    // For the tokenizer.
    Unit* InlineBuffer() { return inlineText; }
    static constexpr size_t kInlineUnits = InlineUnits;
    void SetText(Unit* newText, size_t newLength, int newType);
    void SetEmptyElement() { emptyElement = true; }
    void PushAttribute(Attribute* attribute) {
        attribute->next = attributes;
        attributes = attribute;
    }

private:
    Unit inlineText[InlineUnits];
    Unit* text;
    size_t length;
    int type;
    bool emptyElement;
    Attribute* attributes;
};

using XmlToken = XmlTokenOf<char, 32>;
using XmlTokenWide = XmlTokenOf<char16_t, 256>;
using XmlAttribute = XmlAttributeOf<char>;
using XmlAttributeWide = XmlAttributeOf<char16_t>;

// The options and cursor one parse shares between the two forms.
template <typename Unit>
struct XmlScanState {
    const Unit* start = nullptr;
    const Unit* cursor = nullptr;
    const Unit* end = nullptr;
    int scriptVersion = 0;
    bool useCodePage = false;  // kept for script version 6 and later only
    bool ignoreWhite = false;
    bool collapseWhite = false;
    bool hasSourceEncoding = false;
    int sourceEncoding = 0;  // a TextEncodingId, 8-bit form only
    size_t maxTokenUnits = kXmlMaxTokenUnits;
    int failure = kXmlStatusOk;  // set when Init could not copy the text
};

class XmlTokenizer {
public:
    XmlTokenizer() = default;
    XmlTokenizer(const XmlTokenizer&) = delete;
    XmlTokenizer& operator=(const XmlTokenizer&) = delete;
    ~XmlTokenizer();

    // With `copy` the tokenizer reads its own heap copy of the text (a failed copy makes
    // the first NextToken answer kXmlStatusOutOfMemory).
    void Init(const char* text, int scriptVersion, bool useCodePage, bool copy, bool ignoreWhite);
    // From script version 6 on, decoded texts, names and values are then converted from
    // this encoding (a TextEncodingId) to UTF-8.
    void SetSourceEncoding(int encodingId);
    // Every run of white space in a text token becomes one space.
    void SetCollapseWhite(bool on) { state.collapseWhite = on; }
    void SetMaxTokenUnits(size_t units) { state.maxTokenUnits = units; }

    int NextToken(XmlToken* token, const XmlEntityList& entities = kXmlDefaultEntities);
    // Where the next token starts (on the '<' after a text token); null before Init.
    const char* Cursor() const { return state.cursor; }

    // In place: every run of white space becomes one space.
    static void CollapseWhite(char* text);

private:
    XmlScanState<char> state;
    char* ownCopy = nullptr;
};

class XmlTokenizerWide {
public:
    void Init(const char16_t* units, size_t length, int scriptVersion, bool useCodePage, bool ignoreWhite);
    void SetCollapseWhite(bool on) { state.collapseWhite = on; }
    void SetMaxTokenUnits(size_t units) { state.maxTokenUnits = units; }

    int NextToken(XmlTokenWide* token);
    const char16_t* Cursor() const { return state.cursor; }

private:
    XmlScanState<char16_t> state;
};
