/*
 * Moves text properties between script records, held in points, pixels and 0xRRGGBB, and a field's
 * formats, held in twips and format colours. To change a range, the record is applied to a copy of
 * each format met there, and the field's table gives back an index for the characters. Reading
 * goes the other way and folds the formats of a range into one record, where a defined bit tells
 * whether a property is common to all. Changed lines are invalidated before they are laid out
 * again, so old measurements are not reused.
 */
#include "text/TextFormatRecord.h"

#include <algorithm>
#include <cmath>

#include "foundation/Assert.h"
#include "text/TextField.h"

namespace {

constexpr int32_t kTwipsPerPixel = 20;
constexpr double kPixelsPerTwip = 0.05;
constexpr uint32_t kOpaque = 0xFF000000;
// Long link texts are kept from this file version; below it they are cut.
constexpr int kLongUrlVersion = 8;
// How range formats lay the text out again changes at these versions.
constexpr int kRelayoutKeepsLinesVersion = 8;
constexpr int kRelayoutToEndVersion = 7;

// 1.5 pixels give 30 twips. NaN becomes 0, and the clamp comes before the cast because converting
// a double outside the int32_t range is undefined; infinities end at the limits.
int32_t RoundedTwips(double pixels) {
    const double twips = std::round(pixels * kTwipsPerPixel);
    if (std::isnan(twips)) return 0;
    return int32_t(std::clamp(twips, double(INT32_MIN), double(INT32_MAX)));
}

// The product is formed in 64 bits and then clamped: 200000000 pixels would be 4000000000 twips
// and come out as INT32_MAX instead of overflowing.
int32_t SaturatedTwips(int32_t pixels) {
    return int32_t(std::clamp<int64_t>(int64_t(pixels) * kTwipsPerPixel, INT32_MIN, INT32_MAX));
}

void SetFlag(TextStyle& style, uint32_t bit, bool on) {
    if (on) style.flags |= bit;
    else style.flags &= ~bit;
}

int32_t Truth(uint32_t flags, uint32_t bit) { return (flags & bit) ? 1 : 0; }

// One property of the common format: stored when new, undefined when it differs.
template <typename T>
void MergeValue(TextFormatRecord& record, uint32_t bit, T& slot, const T& value, uint32_t* mixed) {
    // This test has to come first. For bold values 1, 0, 0 the second clears the bit; without the
    // test the third would find the bit clear, count as new and define bold again.
    if (*mixed & bit) return;
    if (!record.Has(bit)) {
        slot = value;
        record.Define(bit);
    } else if (!(slot == value)) {
        record.Clear(bit);
        *mixed |= bit;
    }
}

}  // namespace

// Swaps the red and blue bytes and drops alpha: 0xFF112233 becomes 0x332211. On the low 24 bits
// the swap is its own inverse, which is why FormatColorOfRgb can reuse it.
uint32_t RgbOfFormatColor(uint32_t color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

uint32_t FormatColorOfRgb(uint32_t rgb) { return kOpaque | RgbOfFormatColor(rgb & 0xFFFFFF); }

// Properties without a defined bit stay as they are in the style. The style is usually a copy of a
// measured format, so a change that affects measuring must drop the metrics bit, or the copy would
// keep the old ascent and descent. Colour and underline leave it alone.
void TextFormatRecord::ApplyToCharFormat(TextStyle& style, int fileVersion) const {
    if (Has(kFont)) style.SetFontName(font, fileVersion);
    if (Has(kSize)) {
        // Clamped first, then negated for storage: 12 points give 240 and are stored as -240, 200
        // points stop at -2540, and zero or negative sizes end at -20.
        style.size = -std::clamp<int32_t>(SaturatedTwips(size), kMinSizeTwips, kMaxSizeTwips);
        style.ForgetMetrics();
    }
    if (Has(kBold)) SetFlag(style, TextStyle::kBold, bold != 0);
    if (Has(kItalic)) SetFlag(style, TextStyle::kItalic, italic != 0);
    if (Has(kUnderline)) SetFlag(style, TextStyle::kUnderline, underline != 0);
    if (Has(kKerning)) SetFlag(style, TextStyle::kKerning, kerning != 0);
    if (Has(kBold | kItalic | kKerning)) style.ForgetMetrics();
    if (Has(kLetterSpacing)) {
        style.letterSpacing = RoundedTwips(letterSpacing);
        style.ForgetMetrics();
    }
    if (Has(kColor)) style.color = FormatColorOfRgb(uint32_t(color));
    if (Has(kUrl)) style.SetUrl(url, fileVersion >= kLongUrlVersion);
    if (Has(kTarget)) style.SetTarget(target);
}

void TextFormatRecord::ApplyToParaFormat(ParagraphStyle& paragraph) const {
    if (Has(kAlign)) paragraph.alignment = alignment;
    if (Has(kLeftMargin)) paragraph.leftMargin = SaturatedTwips(leftMargin);
    if (Has(kRightMargin)) paragraph.rightMargin = SaturatedTwips(rightMargin);
    if (Has(kIndent)) paragraph.indent = SaturatedTwips(indent);
    if (Has(kLeading)) paragraph.leading = SaturatedTwips(leading);
    if (Has(kBlockIndent)) paragraph.blockIndent = SaturatedTwips(blockIndent);
    // Tab stops are copied unscaled, unlike the margins; TabAdvance multiplies them by 20 when it
    // uses them.
    if (Has(kTabStops)) paragraph.tabStops = tabStops;
    if (Has(kBullet)) paragraph.bullet = bullet != 0;
}

void TextFormatRecord::FromCharFormat(const TextStyle& style, int fileVersion) {
    // The bits are added, not assigned, so this and FromParaFormat can fill the same record in
    // either order, as GetNewTextFormat does.
    defined |= kFont | kSize | kColor | kBold | kItalic | kUnderline | kUrl | kTarget | kKerning | kLetterSpacing;
    font = style.FontName(fileVersion);
    // Dividing by the negative constant undoes the stored sign: -240 gives 12. Fractions are cut,
    // so -250 also gives 12.
    size = style.size / -kTwipsPerPixel;
    color = int32_t(RgbOfFormatColor(style.color));
    bold = Truth(style.flags, TextStyle::kBold);
    italic = Truth(style.flags, TextStyle::kItalic);
    underline = Truth(style.flags, TextStyle::kUnderline);
    kerning = Truth(style.flags, TextStyle::kKerning);
    letterSpacing = style.letterSpacing * kPixelsPerTwip;
    url = style.url;
    target = style.target;
}

void TextFormatRecord::FromParaFormat(const ParagraphStyle& paragraph) {
    defined |= kParagraphBits;
    alignment = paragraph.alignment;
    // Division truncates toward zero, so 30 twips read back as 1 pixel and -30 as -1.
    leftMargin = paragraph.leftMargin / kTwipsPerPixel;
    rightMargin = paragraph.rightMargin / kTwipsPerPixel;
    indent = paragraph.indent / kTwipsPerPixel;
    leading = paragraph.leading / kTwipsPerPixel;
    blockIndent = paragraph.blockIndent / kTwipsPerPixel;
    bullet = paragraph.bullet ? 1 : 0;
    tabStops = paragraph.tabStops;
}

// Values are compared after conversion to the record's units, so sizes of 240 and 250 twips both
// count as 12 points and do not make the size mixed.
void TextFormatRecord::MergeCharFormat(const TextStyle& style, int fileVersion, uint32_t* mixed) {
    TextFormatRecord one;
    one.FromCharFormat(style, fileVersion);
    MergeValue(*this, kFont, font, one.font, mixed);
    MergeValue(*this, kSize, size, one.size, mixed);
    MergeValue(*this, kColor, color, one.color, mixed);
    MergeValue(*this, kBold, bold, one.bold, mixed);
    MergeValue(*this, kItalic, italic, one.italic, mixed);
    MergeValue(*this, kUnderline, underline, one.underline, mixed);
    MergeValue(*this, kKerning, kerning, one.kerning, mixed);
    MergeValue(*this, kLetterSpacing, letterSpacing, one.letterSpacing, mixed);
    MergeValue(*this, kUrl, url, one.url, mixed);
    MergeValue(*this, kTarget, target, one.target, mixed);
}

void TextFormatRecord::MergeParaFormat(const ParagraphStyle& paragraph, uint32_t* mixed) {
    TextFormatRecord one;
    one.FromParaFormat(paragraph);
    MergeValue(*this, kAlign, alignment, one.alignment, mixed);
    MergeValue(*this, kLeftMargin, leftMargin, one.leftMargin, mixed);
    MergeValue(*this, kRightMargin, rightMargin, one.rightMargin, mixed);
    MergeValue(*this, kIndent, indent, one.indent, mixed);
    MergeValue(*this, kLeading, leading, one.leading, mixed);
    MergeValue(*this, kBlockIndent, blockIndent, one.blockIndent, mixed);
    MergeValue(*this, kBullet, bullet, one.bullet, mixed);
    MergeValue(*this, kTabStops, tabStops, one.tabStops, mixed);
}

namespace {

// Re-flows the lines a range format touched, by the field's version rules.
void RelayoutTouched(TextFieldEngine& field, int32_t firstTouched, int32_t lastTouched) {
    // Starts one line early, since restyled text at the start of a line may now fit on the line
    // before.
    const int32_t from = std::max(firstTouched - 1, 0);
    const int version = field.GetFileVersion();
    if (version >= kRelayoutKeepsLinesVersion) {
        const int32_t count = field.LineCount();
        field.Relayout(from, std::max(count - 1 - lastTouched, 0));
        if (field.LineCount() != count) field.Relayout(from, 0);
    } else if (version >= kRelayoutToEndVersion) {
        field.Relayout(from, 0);
    } else {
        // Each line by itself: a line keeps what follows it.
        for (int32_t line = from; line <= lastTouched && line < field.LineCount(); ++line)
            field.Relayout(line, field.LineCount() - 1 - line);
    }
}

}  // namespace

void ApplyTextFormatToRange(const TextFormatRecord& record, TextFieldEngine& field, int32_t begin, int32_t end) {
    begin = std::clamp(begin, 0, field.TextLength());
    end = std::clamp(end, 0, field.TextLength());
    if (begin >= end) return;
    const LinePosition first = field.PositionToLine(begin);
    // Holds the last index translated and its result, so a run of characters sharing a format
    // costs one table lookup. The index -1 matches no character, which forces a lookup for the
    // first one.
    int32_t oldFormat = -1, newFormat = -1, oldParagraph = -1, newParagraph = -1;
    int32_t lastTouched = first.line;
    int32_t position = begin;
    for (int32_t line = first.line; line < field.LineCount() && position < end; ++line) {
        TextLine& l = field.Line(line);
        for (int32_t i = line == first.line ? first.offset : 0; i < l.Count() && position < end; ++i, ++position) {
            TextChar& c = l.chars[size_t(i)];
            if (c.format != oldFormat) {
                // Formats are shared by index, so the record goes into a copy; editing the table
                // entry would restyle characters outside the range too.
                TextStyle style = field.CharFormat(c.format);
                record.ApplyToCharFormat(style, field.GetFileVersion());
                // Remembers the index from before the change, because the next character still
                // carries it.
                oldFormat = c.format;
                newFormat = field.FindOrAddCharFormat(style);
            }
            if (c.paragraph != oldParagraph) {
                ParagraphStyle paragraph = field.ParaFormat(c.paragraph);
                record.ApplyToParaFormat(paragraph);
                oldParagraph = c.paragraph;
                newParagraph = field.FindOrAddParaFormat(paragraph);
            }
            // A full table keeps the character's old format.
            if (newFormat >= 0) c.format = uint16_t(newFormat);
            if (newParagraph >= 0) c.paragraph = uint16_t(newParagraph);
        }
        // The line's cached heights and run widths were measured with the old formats and must go
        // before the relayout below.
        l.Invalidate();
        lastTouched = line;
    }
    RelayoutTouched(field, first.line, lastTouched);
}

// Changes the field's current formats in place, without a table lookup or a relayout; characters
// already in the text keep their indexes.
void SetNewTextFormat(const TextFormatRecord& record, TextFieldEngine& field) {
    record.ApplyToCharFormat(field.currentFormat, field.GetFileVersion());
    record.ApplyToParaFormat(field.currentParagraph);
}

TextFormatRecord GetNewTextFormat(const TextFieldEngine& field) {
    TextFormatRecord record;
    record.FromCharFormat(field.currentFormat, field.GetFileVersion());
    record.FromParaFormat(field.currentParagraph);
    return record;
}

TextFormatRecord GetRangeTextFormat(const TextFieldEngine& field, int32_t begin, int32_t end) {
    TextFormatRecord record;
    begin = std::clamp(begin, 0, field.TextLength());
    end = std::clamp(end, 0, field.TextLength());
    if (begin >= end) return record;
    uint32_t mixed = 0;
    int32_t lastFormat = -1, lastParagraph = -1;
    const LinePosition first = field.PositionToLine(begin);
    int32_t position = begin;
    for (int32_t line = first.line; line < field.LineCount() && position < end; ++line) {
        const TextLine& l = field.Line(line);
        for (int32_t i = line == first.line ? first.offset : 0; i < l.Count() && position < end; ++i, ++position) {
            const TextChar& c = l.chars[size_t(i)];
            // Merges when the index changes from one character to the next. A format that returns
            // later is merged again, which does no harm because mixed properties stay mixed.
            if (c.format != lastFormat) record.MergeCharFormat(field.CharFormat(c.format), field.GetFileVersion(), &mixed);
            if (c.paragraph != lastParagraph) record.MergeParaFormat(field.ParaFormat(c.paragraph), &mixed);
            lastFormat = c.format;
            lastParagraph = c.paragraph;
        }
    }
    // MergeValue clears a property's defined bit in the same step that marks it mixed, so no bit
    // can be in both sets.
    QVX_ASSERT((record.defined & mixed) == 0);
    return record;
}
