#pragma once
// The script's text format: character and paragraph properties, each of which may be
// absent. Text field scripts read it from a field's text and apply it to ranges of it;
// style sheet rules hold one each. Texts are UTF-8.

#include <cstdint>
#include <string>
#include <vector>

#include "text/TextFormat.h"

class TextFieldEngine;

struct TextFormatRecord {
    // Which properties are set; a clear bit reads as null.
    enum Defined : uint32_t {
        kFont = 0x1,
        kSize = 0x2,
        kColor = 0x4,
        kBold = 0x8,
        kItalic = 0x10,
        kUnderline = 0x20,
        kUrl = 0x40,
        kTarget = 0x80,
        kAlign = 0x100,
        kLeftMargin = 0x200,
        kRightMargin = 0x400,
        kIndent = 0x800,
        kLeading = 0x1000,
        kBlockIndent = 0x2000,
        kTabStops = 0x4000,
        kBullet = 0x8000,
        kKerning = 0x20000,
        kLetterSpacing = 0x40000,
    };
    static constexpr uint32_t kCharacterBits =
        kFont | kSize | kColor | kBold | kItalic | kUnderline | kUrl | kTarget | kKerning | kLetterSpacing;
    static constexpr uint32_t kParagraphBits =
        kAlign | kLeftMargin | kRightMargin | kIndent | kLeading | kBlockIndent | kTabStops | kBullet;
    enum Display : int32_t { kDisplayBlock = 0, kDisplayInline = 1, kDisplayNone = 2 };

    // A size in points becomes twips within these bounds.
    static constexpr int32_t kMinSizeTwips = 20;
    static constexpr int32_t kMaxSizeTwips = 2540;

    std::vector<int32_t> tabStops;  // pixels
    std::string font;
    int32_t size = 0;     // points
    int32_t color = 0;    // 0xRRGGBB
    std::string url;
    std::string target;
    int32_t bold = 0;
    int32_t italic = 0;
    int32_t underline = 0;
    int32_t alignment = ParagraphStyle::kLeft;
    int32_t leftMargin = 0;  // pixels, as the four below
    int32_t rightMargin = 0;
    int32_t indent = 0;
    int32_t blockIndent = 0;
    int32_t leading = 0;
    int32_t bullet = 0;
    uint32_t defined = 0;
    int32_t display = kDisplayBlock;  // never null
    int32_t kerning = 0;
    double letterSpacing = 0;  // pixels

    bool Has(uint32_t bit) const { return (defined & bit) != 0; }
    void Define(uint32_t bit) { defined |= bit; }
    void Clear(uint32_t bit) { defined &= ~bit; }

    // The defined character properties written into a format of the given file version.
    void ApplyToCharFormat(TextStyle& style, int fileVersion) const;
    void ApplyToParaFormat(ParagraphStyle& paragraph) const;
    // Every character (or paragraph) property taken from a format, all defined.
    void FromCharFormat(const TextStyle& style, int fileVersion);
    void FromParaFormat(const ParagraphStyle& paragraph);
    // Merges a format into the common format of a range: a property that differs from
    // what the record holds becomes undefined and stays so (`mixed` collects them).
    void MergeCharFormat(const TextStyle& style, int fileVersion, uint32_t* mixed);
    void MergeParaFormat(const ParagraphStyle& paragraph, uint32_t* mixed);
};

// A format colour (red in the low byte, alpha high) as 0xRRGGBB, and back with alpha 255.
uint32_t RgbOfFormatColor(uint32_t color);
uint32_t FormatColorOfRgb(uint32_t rgb);

// The record applied to the characters begin..end (clamped), then the touched lines laid
// out again by the field's version rules.
void ApplyTextFormatToRange(const TextFormatRecord& record, TextFieldEngine& field, int32_t begin, int32_t end);
// The record applied to the formats that new text takes.
void SetNewTextFormat(const TextFormatRecord& record, TextFieldEngine& field);
TextFormatRecord GetNewTextFormat(const TextFieldEngine& field);
// The common format of begin..end (clamped): every property that differs in the range
// is undefined; an empty range gives an empty record.
TextFormatRecord GetRangeTextFormat(const TextFieldEngine& field, int32_t begin, int32_t end);
