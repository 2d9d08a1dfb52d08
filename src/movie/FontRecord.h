#pragma once
// A read-only view of a font character (kind 3): its offset, code and layout tables as
// the font tags left them in the movie buffer. Every read is bounded by the tag's bytes;
// a damaged table answers "none" instead of reading past them. Fonts of the first font
// tag take their code table from their font-info tag.

#include <cstdint>
#include <string>

#include "foundation/Rect.h"

struct Definition;

class FontRecord {
public:
    // Glyph units per em: 1024, and 20 times finer for the third font tag.
    static constexpr int32_t kEmUnits = 1024;
    static constexpr int32_t kFineEmUnits = 20480;
    // The flags byte of the second and third font tags.
    static constexpr uint8_t kFlagBold = 0x01;
    static constexpr uint8_t kFlagItalic = 0x02;
    static constexpr uint8_t kFlagWideCodes = 0x04;
    static constexpr uint8_t kFlagWideOffsets = 0x08;
    static constexpr uint8_t kFlagAnsi = 0x10;
    static constexpr uint8_t kFlagSmallText = 0x20;
    static constexpr uint8_t kFlagShiftJis = 0x40;
    static constexpr uint8_t kFlagHasLayout = 0x80;
    // The flags byte of a font-info tag.
    static constexpr uint8_t kInfoWideCodes = 0x01;
    static constexpr uint8_t kInfoBold = 0x02;
    static constexpr uint8_t kInfoItalic = 0x04;
    static constexpr uint8_t kInfoMultiByte = 0x20;
    static constexpr int32_t kNone = -1;

    explicit FontRecord(const Definition* font);

    // A font character whose offset table and code table lie inside its bytes.
    bool IsValid() const { return codeTable != kNone; }
    const Definition* Font() const { return font; }
    int32_t GlyphCount() const { return glyphCount; }
    bool HasLayout() const { return layoutAt != kNone; }
    bool IsBold() const { return (styleFlags & kFlagBold) != 0; }
    bool IsItalic() const { return (styleFlags & kFlagItalic) != 0; }
    bool HasWideCodes() const { return wideCodes; }
    bool HasWideOffsets() const { return wideOffsets; }
    // Byte codes in a double-byte code page (a first-tag font whose font info says so):
    // a lead byte's glyph and the next one's form one character.
    bool HasMultiByteCodes() const { return multiByteCodes; }
    // Bold and italic as the flags byte's low bits.
    uint8_t StyleFlags() const { return styleFlags; }
    // Fonts of the third font tag store coordinates 20 times finer.
    bool IsFine() const;
    int32_t EmUnits() const { return IsFine() ? kFineEmUnits : kEmUnits; }

    // The bytes of the offset table, glyph shapes and code table (and the layout after).
    const uint8_t* GlyphData() const;
    int32_t GlyphDataLength() const;
    // Offset of the code table from the start of the offset table; kNone when damaged.
    int32_t CodeTableOffset() const { return codeTable; }
    // The shape records of a glyph (index bits first) up to the end of the glyph data;
    // false when the index or its offset lies outside.
    bool GlyphShape(int32_t index, const uint8_t** data, int32_t* length) const;
    // The code of glyph `index`, or kNone.
    int32_t CodeOf(int32_t index) const;
    // The first glyph with the code, or kNone.
    int32_t IndexOf(uint32_t code) const;

    // Layout (0 without): ascent, descent and leading in glyph units.
    int32_t Ascent() const { return ascent; }
    int32_t Descent() const { return descent; }
    int32_t Leading() const { return leading; }
    int32_t Advance(int32_t index) const;
    bool GlyphBounds(int32_t index, Rect* out) const;
    // The kerning adjustment between two codes, 0 without a record.
    int32_t Kerning(uint32_t code1, uint32_t code2) const;

    // The font's name bytes as its tag gives them (no NUL); empty without a name.
    std::string Name() const;

private:
    int32_t ReadOffset(int32_t index) const;
    void LocateTables();
    void LocateLayout();

    const Definition* font;
    int32_t glyphCount = 0;
    int32_t codeTable = kNone;
    const uint8_t* codes = nullptr;  // in the glyph data, or in the font info (first tag)
    int32_t codesAvailable = 0;      // bytes readable at `codes`
    int32_t layoutAt = kNone;        // offset of the ascent in the glyph data
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
    bool wideCodes = false;
    bool wideOffsets = false;
    bool multiByteCodes = false;
    uint8_t styleFlags = 0;
};
