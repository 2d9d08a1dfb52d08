/*
 * Builds a text field from its edit-text definition and keeps its characters in lines, each
 * character naming its formats by index into two shared tables. The constructor reads the
 * definition twice, first for flags, layout and texts, then for the default format. Text set later
 * takes the current formats from the tables, goes into one line and is broken up by Relayout. The
 * line edits here keep textLength equal to the sum of the line counts and reset the cached widest
 * line and largest height, so changes to the text must go through them.
 */
#include "text/TextField.h"

#include <algorithm>

#include "foundation/Assert.h"
#include "foundation/Encodings.h"
#include "foundation/TextHelpers.h"

namespace {

// A line's block shrinks once it holds less than half its room by more than this.
constexpr size_t kLineBlockSlack = 64;

// Bounded little-endian reads over the definition; a read past the end gives 0 and
// marks the reader.
struct DefinitionReader {
    const uint8_t* data;
    size_t length;
    size_t at = 0;
    bool failed = false;

    uint8_t U8() {
        if (at >= length) {
            failed = true;
            return 0;
        }
        return data[at++];
    }
    uint16_t U16() {
        // The low byte is read in its own statement because C++ does not fix the order of the
        // operands of |: bytes 34 12 (hex) give 0x1234.
        uint16_t low = U8();
        return static_cast<uint16_t>(low | U8() << 8);
    }
    std::string Text() {
        std::string out;
        while (at < length && data[at] != 0) out.push_back(static_cast<char>(data[at++]));
        if (at >= length) failed = true;
        else ++at;
        return out;
    }
};

constexpr uint32_t kColorFromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// Line array growth: by 8 while small, then doubling, then by 256.
size_t GrownLineCapacity(size_t capacity) {
    if (capacity < 8) return capacity + 8;
    if (capacity < 256) return capacity * 2;
    return capacity + 256;
}

}  // namespace

// The order matters: currentFormat gets defaults first because ReadDefaultFormat leaves it alone
// when there is no definition, and the definition's formats are copied only after both reads. The
// last step gives an empty field its one line.
TextFieldEngine::TextFieldEngine(int version, const Rect& definitionBounds, const uint8_t* data, size_t length,
                                 FontLookup lookup, void* lookupContext)
    : fileVersion(version), bounds(definitionBounds), textArea(definitionBounds) {
    currentFormat.Init(kDefaultFontName, kDefaultFontSize, 0, TextStyle::kDefaultColor, fileVersion);
    if (data && length) definition.assign(data, data + length);
    ReadDefinition(definition.data(), definition.size());
    ReadDefaultFormat(lookup, lookupContext);
    definitionFormat = currentFormat;
    definitionParagraph = currentParagraph;
    InsertLine(0);
}

void TextFieldEngine::ReadDefinition(const uint8_t* data, size_t length) {
    if (!data || !length) return;
    DefinitionReader r{data, length};
    flags = r.U16();
    if (flags & kHasFont) {
        r.U16();
        r.U16();
    } else if (flags & kHasFontClass) {
        // The class name only means something to the second engine; its height follows.
        r.Text();
        r.U16();
    }
    if (flags & kHasTextColor) {
        r.U8(), r.U8(), r.U8(), r.U8();
    }
    if (flags & kHasMaxLength) maxChars = r.U16();
    if (flags & kHasLayout) {
        uint8_t alignment = r.U8();
        // An HTML field's alignment byte is consumed but not applied; for other fields a value
        // above kJustify is capped to it.
        if (!(flags & kHtml)) currentParagraph.alignment = std::min<int32_t>(alignment, ParagraphStyle::kJustify);
        currentParagraph.leftMargin = r.U16();
        currentParagraph.rightMargin = r.U16();
        // Indent and leading are signed: 0xFFEC becomes -20.
        currentParagraph.indent = static_cast<int16_t>(r.U16());
        currentParagraph.leading = static_cast<int16_t>(r.U16());
    }
    variableName = r.Text();
    if (flags & kHasText) initialText = r.Text();
    // kDrawBackground lies above the 16 bits read from the definition, so it is set here from the
    // border bit.
    if (flags & kBorder) flags |= kDrawBackground;
    if (flags & kAutoSize) autoSize = kAutoSizeLeft;
    corrupt = r.failed;
}

// Repeats the start of ReadDefinition over the stored bytes and stops after the colour, so the two
// must step over the same fields in the same order.
void TextFieldEngine::ReadDefaultFormat(FontLookup lookup, void* lookupContext) {
    if (definition.empty()) return;
    DefinitionReader r{definition.data(), definition.size()};
    const uint32_t definitionFlags = r.U16();
    uint16_t fontId = 0;
    int32_t height = 0;
    if (definitionFlags & kHasFont) {
        fontId = r.U16();
        height = r.U16();
    } else if (definitionFlags & kHasFontClass) {
        r.Text();
        height = r.U16();
    }
    uint32_t color = TextStyle::kDefaultColor;
    if (definitionFlags & kHasTextColor) {
        uint8_t red = r.U8(), green = r.U8(), blue = r.U8(), alpha = r.U8();
        color = kColorFromBytes(red, green, blue, alpha);
    }
    currentFormat.url.clear();
    currentFormat.target.clear();
    currentFormat.color = color;
    FontInfo font;
    // A font class leaves fontId at 0, so such a field takes the default name and size and its
    // height goes unused.
    if (fontId == 0 || !lookup || !lookup(lookupContext, fontId, &font)) {
        currentFormat.Init(kDefaultFontName, kDefaultFontSize, 0, color, fileVersion);
        if (fontId == 0) return;
        // A font id the movie does not have keeps the size it asked for.
        currentFormat.size = -height;
        return;
    }
    uint32_t fontFlags = font.formatFlags;
    if (definitionFlags & kHtml) fontFlags &= ~(TextStyle::kBold | TextStyle::kItalic);
    // Sizes are held negative, as in kDefaultFontSize: a height of 240 gives -240.
    currentFormat.Init(font.name, -height, fontFlags, color, fileVersion);
    languageCode = font.languageCode;
}

namespace {

// The first equal entry (in table order), else a new copy; -1 when the table is full.
template <typename Format>
int32_t FindOrAdd(std::vector<Format>& table, std::unordered_multimap<size_t, uint16_t>& index,
                  const Format& format) {
    // Equal hashes only narrow the search; Equals decides. The lowest match is taken because the
    // index does not follow table order and SetTextColor can leave equal entries in the table.
    const size_t hash = format.Hash();
    int32_t found = -1;
    auto [first, last] = index.equal_range(hash);
    for (auto it = first; it != last; ++it)
        if (table[it->second].Equals(format) && (found < 0 || it->second < found)) found = it->second;
    if (found >= 0) return found;
    if (table.size() >= TextFieldEngine::kMaxFormats) return -1;
    table.push_back(format);
    index.emplace(hash, static_cast<uint16_t>(table.size() - 1));
    return static_cast<int32_t>(table.size() - 1);
}

}  // namespace

int32_t TextFieldEngine::FindOrAddCharFormat(const TextStyle& format) {
    return FindOrAdd(charFormats, charIndex, format);
}

int32_t TextFieldEngine::FindOrAddParaFormat(const ParagraphStyle& format) {
    return FindOrAdd(paraFormats, paraIndex, format);
}

// A full array is grown before the insert so that GrownLineCapacity sets the new room. References
// to lines taken earlier are not valid after this call.
void TextFieldEngine::InsertLine(int32_t index) {
    index = std::clamp(index, 0, LineCount());
    if (lines.size() == lines.capacity()) lines.reserve(GrownLineCapacity(lines.capacity()));
    lines.insert(lines.begin() + index, TextLine());
    widestLine = largestHeight = -1;
}

// Both ends are inclusive and clamped. The field may be left with no line at all, which is why
// SetText inserts one next.
void TextFieldEngine::RemoveLines(int32_t first, int32_t last) {
    first = std::max(first, 0);
    last = std::min(last, LineCount() - 1);
    if (first > last) return;
    for (int32_t i = first; i <= last; ++i) textLength -= Line(i).Count();
    lines.erase(lines.begin() + first, lines.begin() + last + 1);
    widestLine = largestHeight = -1;
}

// Puts characters into one line without breaking it at paragraph ends; SetText follows with
// Relayout for that. chars must not point into the same line, since the insert may move its block.
void TextFieldEngine::InsertChars(int32_t line, int32_t offset, const TextChar* chars, int32_t count) {
    QVX_ASSERT(line >= 0 && line < LineCount());
    TextLine& l = Line(line);
    offset = std::clamp(offset, 0, l.Count());
    l.chars.insert(l.chars.begin() + offset, chars, chars + count);
    l.Invalidate();
    textLength += count;
    widestLine = largestHeight = -1;
    autoSizeCurrent = false;
}

void TextFieldEngine::DeleteChars(int32_t line, int32_t offset, int32_t count) {
    QVX_ASSERT(line >= 0 && line < LineCount());
    TextLine& l = Line(line);
    offset = std::clamp(offset, 0, l.Count());
    count = std::clamp(count, 0, l.Count() - offset);
    l.chars.erase(l.chars.begin() + offset, l.chars.begin() + offset + count);
    // A line split at every break would otherwise keep a block of the whole rest of the text.
    // (shrink_to_fit does nothing in a build without exceptions, so the block is copied.)
    if (l.chars.size() + kLineBlockSlack < l.chars.capacity() / 2) std::vector<TextChar>(l.chars).swap(l.chars);
    l.Invalidate();
    textLength -= count;
    widestLine = largestHeight = -1;
    autoSizeCurrent = false;
}

LinePosition TextFieldEngine::PositionToLine(int32_t position) const {
    int32_t start = 0;
    for (int32_t i = 0; i < LineCount(); ++i) {
        if (position < start + Line(i).Count()) return {i, std::max(position - start, 0)};
        start += Line(i).Count();
    }
    const int32_t last = LineCount() - 1;
    if (last < 0) return {0, 0};
    if (Line(last).EndsParagraph()) return {last + 1, 0};
    return {last, Line(last).Count()};
}

// A terminator counts as outside the line, so the largest offset is just before it. For a line
// past the last, the offset is added unclamped to the whole length.
int32_t TextFieldEngine::LineToPosition(int32_t line, int32_t offset) const {
    if (line < 0) return 0;
    int32_t position = 0;
    for (int32_t i = 0; i < line && i < LineCount(); ++i) position += Line(i).Count();
    if (line < LineCount()) {
        const TextLine& l = Line(line);
        offset = std::clamp(offset, 0, l.Count() - (l.EndsParagraph() ? 1 : 0));
    }
    return position + offset;
}

bool TextFieldEngine::GetCharAt(int32_t position, TextChar* out) const {
    if (position < 0 || position >= textLength) return false;
    LinePosition at = PositionToLine(position);
    *out = Line(at.line).chars[static_cast<size_t>(at.offset)];
    return true;
}

std::vector<uint16_t> TextFieldEngine::Units() const {
    std::vector<uint16_t> units;
    units.reserve(static_cast<size_t>(textLength));
    for (const TextLine& l : lines)
        for (const TextChar& c : l.chars) units.push_back(c.code);
    return units;
}

std::string TextFieldEngine::TextUtf8() const {
    const std::vector<uint16_t> units = Units();
    char* utf8 = NewUtf8FromUtf16N(reinterpret_cast<const char16_t*>(units.data()), units.size());
    std::string text = utf8 ? utf8 : "";
    FreeText(utf8);
    return text;
}

bool TextFieldEngine::SetText(const std::vector<uint16_t>& units) {
    // Both formats are secured before any line is removed, so a full table leaves the old text in
    // place.
    const int32_t format = FindOrAddCharFormat(currentFormat);
    const int32_t paragraph = FindOrAddParaFormat(currentParagraph);
    if (format < 0 || paragraph < 0) return false;
    RemoveLines(0, LineCount() - 1);
    InsertLine(0);
    std::vector<TextChar> chars;
    chars.reserve(units.size());
    for (uint16_t u : units) chars.push_back({u, uint16_t(format), uint16_t(paragraph)});
    InsertChars(0, 0, chars.data(), static_cast<int32_t>(chars.size()));
    Relayout(0, 0);
    return true;
}

bool TextFieldEngine::SetTextUtf8(const std::string& text) {
    // One unit per byte is enough room, as no UTF-8 sequence yields more units than it has bytes;
    // four bytes give two.
    std::vector<uint16_t> units(text.size());
    const size_t count = Utf8ToUtf16(text.data(), text.size(), reinterpret_cast<char16_t*>(units.data()), units.size());
    units.resize(count);
    return SetText(units);
}

// Recolours the entries in place, so the indices in the characters stay valid. Formats that
// differed only in colour become equal but stay separate entries.
void TextFieldEngine::SetTextColor(uint32_t color) {
    currentFormat.color = color;
    for (TextStyle& format : charFormats) format.color = color;
    // The colour is part of each entry's hash.
    charIndex.clear();
    for (size_t i = 0; i < charFormats.size(); ++i) charIndex.emplace(charFormats[i].Hash(), static_cast<uint16_t>(i));
}

void TextFieldEngine::SetAutoSize(int32_t mode) {
    autoSize = mode;
    ClearFontCaches();
}
