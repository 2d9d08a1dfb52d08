/*
 * Locates a font's tables inside the movie's bytes once, at construction, and answers glyph, code
 * and metric queries from those bytes. LocateTables settles the glyph count, the entry widths and
 * the code table; LocateLayout runs after it because the layout begins where the codes end. A
 * codeTable or layoutAt still at kNone marks tables that are absent or do not fit. The record
 * keeps pointers into the font's data, so that data must outlive it.
 */
#include "movie/FontRecord.h"

#include "foundation/HashTable.h"
#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/TagReader.h"
#include "movie/TagTable.h"

namespace {

constexpr int32_t kLayoutHeaderBytes = 6;  // ascent, descent, leading

// Words are stored low byte first: 0x41 0x01 reads as 0x0141, or 321.
int32_t ReadWord(const uint8_t* p, bool wide) {
    return wide ? int32_t(p[0] | p[1] << 8) : int32_t(p[0]);
}

}  // namespace

FontRecord::FontRecord(const Definition* font) : font(font) {
    if (!font || font->kind != kKindFont || !font->font.glyphs || font->font.glyphsLength <= 0) return;
    LocateTables();
    if (IsValid()) LocateLayout();
}

bool FontRecord::IsFine() const { return font->tagCode == kTagCodeFont3; }

const uint8_t* FontRecord::GlyphData() const { return font->font.glyphs; }

int32_t FontRecord::GlyphDataLength() const { return font->font.glyphsLength; }

int32_t FontRecord::ReadOffset(int32_t index) const {
    int32_t width = wideOffsets ? 4 : 2;
    int64_t at = int64_t(index) * width;
    if (index < 0 || at + width > GlyphDataLength()) return kNone;
    const uint8_t* p = GlyphData() + at;
    uint32_t value = wideOffsets ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24) : uint32_t(p[0] | p[1] << 8);
    // The unsigned comparison also rejects 32-bit offsets with the top bit set, which would turn
    // negative as int32_t. An offset equal to the length passes here, and GlyphShape refuses it.
    return value > uint32_t(GlyphDataLength()) ? kNone : int32_t(value);
}

void FontRecord::LocateTables() {
    const auto& f = font->font;
    if (font->tagCode == kTagCodeFont) {
        // The first font tag: 16-bit offsets only, the count implied by the first one,
        // and the codes and style in the font-info tag.
        styleFlags = 0;
        int32_t first = ReadOffset(0);
        if (first == kNone || first % 2 != 0) return;
        // The first shape follows the offset table directly, so a first offset of 120 means 60
        // two-byte entries.
        glyphCount = first / 2;
        // This makes the record valid even if the font info is missing or damaged: shapes stay
        // reachable while CodeOf answers kNone.
        codeTable = first;
        if (!f.info || f.infoLength <= 0) return;
        TagReader info;
        info.Init(f.info, 0, f.infoLength);
        int32_t nameLength = info.ReadU8();
        info.Skip(nameLength);
        uint8_t infoFlags = info.ReadU8();
        // The language byte sits before the codes, so a wrong decision here would shift every code
        // by one byte.
        bool withLanguage = f.infoTagCode == kTagCodeFontInfo2 && font->owner && font->owner->GetVersion() >= 6;
        if (withLanguage) info.ReadU8();
        if (info.HasError()) return;
        wideCodes = (infoFlags & kInfoWideCodes) != 0;
        multiByteCodes = (infoFlags & kInfoMultiByte) != 0;
        // The font-info bits sit elsewhere than the font tag's: 0x06 (bold and italic) becomes
        // 0x03.
        styleFlags = uint8_t(((infoFlags & kInfoBold) ? kFlagBold : 0) | ((infoFlags & kInfoItalic) ? kFlagItalic : 0));
        codes = f.info + info.position;
        codesAvailable = f.infoLength - info.position;
        return;
    }
    wideCodes = (f.flags & kFlagWideCodes) != 0;
    wideOffsets = (f.flags & kFlagWideOffsets) != 0;
    styleFlags = f.flags & (kFlagBold | kFlagItalic);
    glyphCount = f.glyphCount;
    // The entry after the last glyph's offset holds the code table's offset; with 60 glyphs that
    // is index 60.
    int32_t table = ReadOffset(glyphCount);
    if (table == kNone) return;
    int64_t codeBytes = int64_t(glyphCount) * (wideCodes ? 2 : 1);
    if (table + codeBytes > GlyphDataLength()) return;
    codeTable = table;
    codes = GlyphData() + table;
    codesAvailable = int32_t(codeBytes);
}

void FontRecord::LocateLayout() {
    if (font->tagCode == kTagCodeFont || !(font->font.flags & kFlagHasLayout)) return;
    int64_t at = int64_t(codeTable) + int64_t(glyphCount) * (wideCodes ? 2 : 1);
    // Only the header and the two-byte advances are checked here; the bounds after them vary in
    // size, so GlyphBounds checks those while reading.
    if (at + kLayoutHeaderBytes + int64_t(glyphCount) * 2 > GlyphDataLength()) return;
    const uint8_t* p = GlyphData() + at;
    ascent = p[0] | p[1] << 8;
    descent = p[2] | p[3] << 8;
    // Leading is signed, unlike ascent and descent.
    leading = int16_t(p[4] | p[5] << 8);
    layoutAt = int32_t(at);
}

bool FontRecord::GlyphShape(int32_t index, const uint8_t** data, int32_t* length) const {
    if (!IsValid() || index < 0 || index >= glyphCount) return false;
    int32_t offset = ReadOffset(index);
    if (offset == kNone || offset >= GlyphDataLength()) return false;
    *data = GlyphData() + offset;
    *length = GlyphDataLength() - offset;
    return true;
}

int32_t FontRecord::CodeOf(int32_t index) const {
    int32_t width = wideCodes ? 2 : 1;
    if (!codes || index < 0 || index >= glyphCount || int64_t(index + 1) * width > codesAvailable) return kNone;
    return ReadWord(codes + index * width, wideCodes);
}

int32_t FontRecord::IndexOf(uint32_t code) const {
    for (int32_t i = 0; i < glyphCount; i++) {
        int32_t c = CodeOf(i);
        // Codes that run out at one index are out for all later ones, so the search can stop.
        if (c == kNone) return kNone;
        if (uint32_t(c) == code) return i;
    }
    return kNone;
}

int32_t FontRecord::Advance(int32_t index) const {
    if (!HasLayout() || index < 0 || index >= glyphCount) return 0;
    const uint8_t* p = GlyphData() + layoutAt + kLayoutHeaderBytes + index * 2;
    return int16_t(p[0] | p[1] << 8);
}

bool FontRecord::GlyphBounds(int32_t index, Rect* out) const {
    if (!HasLayout() || index < 0 || index >= glyphCount) return false;
    TagReader r;
    r.Init(GlyphData(), layoutAt + kLayoutHeaderBytes + glyphCount * 2, GlyphDataLength());
    Rect bounds;
    // Rectangles are bit-packed with varying lengths, so the one at index is reached only by
    // reading those before it.
    for (int32_t i = 0; i <= index; i++) r.ReadRect(&bounds);
    if (r.HasError()) return false;
    *out = bounds;
    return true;
}

int32_t FontRecord::Kerning(uint32_t code1, uint32_t code2) const {
    if (!font || !font->font.kerning) return 0;
    HashTable::Value value = 0;
    // The first code fills the high half of the key: 65 and 86 give 0x00410056. Bits above the low
    // 16 of either code are dropped.
    if (!font->font.kerning->Lookup(HashTable::Key((code1 & 0xffff) << 16 | (code2 & 0xffff)), &value)) return 0;
    // The low 32 bits are taken as signed, so 0xFFFFFFEC comes back as -20.
    return int32_t(uint32_t(value));
}

std::string FontRecord::Name() const {
    if (!font || !font->font.name || font->font.nameLength <= 0) return std::string();
    return std::string(reinterpret_cast<const char*>(font->font.name), size_t(font->font.nameLength));
}
