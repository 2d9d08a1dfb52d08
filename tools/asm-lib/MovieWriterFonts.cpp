// Font tags: the offset table, glyph shapes and code table, the layout with advances,
// bounds and kerning, the font-info tag of the first font tag, and align zones.

#include <algorithm>

#include "MovieWriter.h"

namespace {

// These bits share the flags byte with the caller's own font flags, and Font2Body adds them when
// the content needs them.
constexpr uint8_t kWideCodes = 0x04;
constexpr uint8_t kWideOffsets = 0x08;
constexpr uint8_t kHasLayout = 0x80;

// One code above 0xFF makes every code two bytes wide, since the tag has a single width flag for
// its code table and kerning pairs.
bool NeedsWideCodes(const FontEntry& font) {
    return (font.flags & kWideCodes) ||
           std::any_of(font.glyphs.begin(), font.glyphs.end(), [](const FontGlyphEntry& g) { return g.code > 0xff; });
}

void WriteCode(TagWriter& w, uint32_t code, bool wide) {
    if (wide) w.WriteU16(code);
    else w.WriteU8(code);
}

// The offset table (with `extraEntry`, the offset of what follows the shapes) and the
// shapes; offsets count from the table's start.
void WriteOffsetsAndShapes(TagWriter& w, const FontEntry& font, bool wideOffsets, bool extraEntry) {
    // The extra entry has no outline of its own; it holds the offset just past the last shape.
    size_t entries = font.glyphs.size() + (extraEntry ? 1 : 0);
    // The first shape starts right after the table. Three outlines of 10, 12 and 5 bytes with the
    // extra entry and narrow offsets make a table of 8 bytes and the offsets 8, 18, 30 and 35.
    uint32_t at = uint32_t(entries * (wideOffsets ? 4 : 2));
    for (size_t i = 0; i < entries; i++) {
        if (wideOffsets) w.WriteU32(at);
        else w.WriteU16(at);
        if (i < font.glyphs.size()) at += uint32_t(font.glyphs[i].outline.size());
    }
    for (const FontGlyphEntry& g : font.glyphs) w.WriteBytes(g.outline.data(), int32_t(g.outline.size()));
}

// Adds up the largest offset the table would hold with two-byte entries, the extra entry included.
// A total of 0xffff still fits; one more needs four-byte offsets.
bool NeedsWideOffsets(const FontEntry& font) {
    size_t total = (font.glyphs.size() + 1) * 2;
    for (const FontGlyphEntry& g : font.glyphs) total += g.outline.size();
    return (font.flags & kWideOffsets) || total > 0xffff;
}

void WriteName(TagWriter& w, const std::string& name) {
    // The length is stored in one byte, so a longer name is cut to its first 255 bytes.
    size_t n = std::min<size_t>(name.size(), 255);
    w.WriteU8(uint32_t(n));
    w.WriteBytes(name.data(), int32_t(n));
}

// Advances and bounds are written as two separate runs in glyph order, so a reader matches them to
// glyphs by position.
void WriteLayout(TagWriter& w, const FontEntry& font, bool wideCodes) {
    w.WriteU16(font.ascent);
    w.WriteU16(font.descent);
    w.WriteU16(uint16_t(font.leading));
    for (const FontGlyphEntry& g : font.glyphs) w.WriteU16(uint16_t(g.advance));
    for (const FontGlyphEntry& g : font.glyphs) MovieWriter::WriteRect(w, g.bounds);
    w.WriteU16(uint32_t(font.kerning.size()));
    for (const FontKerningEntry& k : font.kerning) {
        // Kerning codes must use the width of the code table, because the same flag describes
        // both.
        WriteCode(w, k.code1, wideCodes);
        WriteCode(w, k.code2, wideCodes);
        w.WriteU16(uint16_t(k.adjust));
    }
}

// The font-info flags byte: wide codes, bold, italic, ANSI and the multi-byte code page.
uint8_t InfoFlags(const FontEntry& font, bool wideCodes) {
    // The info tag places the style bits differently from the font flags: 0x01 moves to 0x02, 0x02
    // to 0x04 and 0x40 to 0x20, while 0x10 stays. Flags 0x53 with wide codes give 0x37.
    return uint8_t((wideCodes ? 0x01 : 0) | ((font.flags & 0x01) ? 0x02 : 0) | ((font.flags & 0x02) ? 0x04 : 0) |
                   ((font.flags & 0x10) ? 0x10 : 0) | ((font.flags & 0x40) ? 0x20 : 0));
}

}  // namespace

// Both widths are settled first because the flags byte comes before the data they describe. Bits
// the caller set are kept, so a wide form can be forced for small fonts.
std::vector<uint8_t> MovieWriter::Font2Body(uint16_t id, const FontEntry& font) {
    bool wideCodes = NeedsWideCodes(font);
    bool wideOffsets = NeedsWideOffsets(font);
    uint8_t flags = uint8_t(font.flags | (wideCodes ? kWideCodes : 0) | (wideOffsets ? kWideOffsets : 0) |
                            (font.withLayout ? kHasLayout : 0));
    TagWriter w;
    w.WriteU16(id);
    w.WriteU8(flags);
    w.WriteU8(font.language);
    WriteName(w, font.name);
    w.WriteU16(uint32_t(font.glyphs.size()));
    // The extra entry lets a reader jump over the shapes to the code table.
    WriteOffsetsAndShapes(w, font, wideOffsets, true);
    for (const FontGlyphEntry& g : font.glyphs) WriteCode(w, g.code, wideCodes);
    if (font.withLayout) WriteLayout(w, font, wideCodes);
    return std::vector<uint8_t>(w.Data(), w.Data() + w.Length());
}

MovieWriter& MovieWriter::DefineFont2(uint16_t id, const FontEntry& font, int code) {
    return Tag(code, Font2Body(id, font), true);
}

// Writes two tags under one id: the first has only shapes, the second carries the name, the style
// and the codes in the same glyph order.
MovieWriter& MovieWriter::DefineFont(uint16_t id, const FontEntry& font, int infoCode) {
    TagWriter& shapes = BeginTag(kTagCodeFont, true);
    shapes.WriteU16(id);
    // Offsets are two bytes here and no count is written; half the first offset is the number of
    // glyphs, 6 for three glyphs.
    WriteOffsetsAndShapes(shapes, font, false, false);
    EndTag();
    bool wideCodes = NeedsWideCodes(font);
    TagWriter& info = BeginTag(infoCode, true);
    info.WriteU16(id);
    WriteName(info, font.name);
    info.WriteU8(InfoFlags(font, wideCodes));
    // Only the second form of the info tag has a language byte.
    if (infoCode == kTagCodeFontInfo2) info.WriteU8(font.language);
    for (const FontGlyphEntry& g : font.glyphs) WriteCode(info, g.code, wideCodes);
    return EndTag();
}

MovieWriter& MovieWriter::FontAlignZones(uint16_t id, uint8_t hint, const std::vector<GlyphZoneEntry>& zones) {
    TagWriter& w = BeginTag(kTagCodeFontAlignZones, true);
    w.WriteU16(id);
    // The hint takes the top two bits of the byte, so hint 2 is written as 0x80.
    w.WriteU8(uint32_t(hint & 3) << 6);
    for (const GlyphZoneEntry& z : zones) {
        // The number of zones that follow for this glyph, fixed at two.
        w.WriteU8(2);
        w.WriteU32(z.zone1);
        w.WriteU32(z.zone2);
        w.WriteU8(z.mask);
    }
    return EndTag();
}
