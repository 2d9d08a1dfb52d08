// The script's text format against a field's formats: conversion both ways, ranges and
// the common format of a range, where a property that differs reads as undefined.
#include <gtest/gtest.h>

#include "TextFieldFixture.h"
#include "text/TextFormatRecord.h"

namespace {

using qvx::test::FieldUnderTest;
using R = TextFormatRecord;

// Each case starts from the same style, fills a record through set and looks at the style after
// ApplyToCharFormat. Sizes are pixels in the record and negative twips in the style, 20 to the
// pixel: 12 becomes -240. Out of range values end at 127 and 1 pixels, so 500 gives -2540 and -3
// gives -20. Spacing of 1.53 is 30.6 twips, rounded to 31.
TEST(TextFormatRecord, CharacterPropertiesReachTheFormatInItsUnits) {
    struct Case {
        const char* name;
        // Plain function pointers are enough because the lambdas in the table capture nothing.
        void (*set)(R&);
        void (*check)(const TextStyle&);
    };
    const Case cases[] = {
        {"SizeInTwipsNegated", [](R& r) { r.size = 12, r.Define(R::kSize); },
         [](const TextStyle& s) { EXPECT_EQ(s.size, -240); }},
        {"SizeClampedAbove", [](R& r) { r.size = 500, r.Define(R::kSize); },
         [](const TextStyle& s) { EXPECT_EQ(s.size, -2540); }},
        {"SizeClampedBelow", [](R& r) { r.size = -3, r.Define(R::kSize); },
         [](const TextStyle& s) { EXPECT_EQ(s.size, -20); }},
        {"ColourGetsAlpha", [](R& r) { r.color = 0x123456, r.Define(R::kColor); },
         [](const TextStyle& s) { EXPECT_EQ(s.color, 0xFF563412u); }},
        {"LetterSpacingRounded", [](R& r) { r.letterSpacing = 1.53, r.Define(R::kLetterSpacing); },
         [](const TextStyle& s) { EXPECT_EQ(s.letterSpacing, 31); }},
        {"BoldAndKerningFlags", [](R& r) { r.bold = r.kerning = 1, r.Define(R::kBold | R::kKerning); },
         [](const TextStyle& s) { EXPECT_EQ(s.flags & 0x1FF, TextStyle::kBold | TextStyle::kKerning); }},
        {"UndefinedLeavesTheFormat", [](R& r) { r.size = 40, r.bold = 1; },
         [](const TextStyle& s) {
             // The record held size 40 and bold 1 but Define was not called, so the starting size
             // from Init must survive.
             EXPECT_EQ(s.size, -240);
             EXPECT_EQ(s.flags & TextStyle::kBold, 0u);
         }},
        {"TargetCutTo31", [](R& r) { r.target = std::string(40, 't'), r.Define(R::kTarget); },
         [](const TextStyle& s) { EXPECT_EQ(s.target, std::string(31, 't')); }},
    };
    for (const Case& c : cases) {
        // The checks are shared lambdas, so without the trace a failure would not say which case
        // it came from.
        SCOPED_TRACE(c.name);
        TextStyle style;
        style.Init("Arial", -240, 0, TextStyle::kDefaultColor, 8);
        R record;
        c.set(record);
        record.ApplyToCharFormat(style, 8);
        c.check(style);
    }
}

// The same 200-character address goes through both versions: 7 shortens it to kMaxUrlChars, 8
// keeps it whole.
TEST(TextFormatRecord, UrlsAreCutBeforeVersionEight) {
    const std::string longUrl(200, 'u');
    for (int version : {7, 8}) {
        TextStyle style;
        R record;
        record.url = longUrl;
        record.Define(R::kUrl);
        record.ApplyToCharFormat(style, version);
        EXPECT_EQ(style.url.size(), version >= 8 ? 200u : TextStyle::kMaxUrlChars) << version;
    }
}

// Here the conversion runs from the styles to the record, the other way from the tests above.
// Twips are divided by 20, so size -300 reads as 15 and spacing 30 as 1.5, and the colour
// 0xFF0000FF, with red in its low byte, reads as 0xFF0000.
TEST(TextFormatRecord, ReadsBackWhatItWrote) {
    TextStyle style;
    style.Init("Verdana", -300, TextStyle::kItalic | TextStyle::kUnderline, 0xFF0000FF, 8);
    style.letterSpacing = 30;
    ParagraphStyle paragraph;
    paragraph.alignment = ParagraphStyle::kCenter;
    paragraph.leftMargin = 210;  // 10.5 pixels read as 10
    paragraph.indent = -45;      // truncated toward zero
    paragraph.tabStops = {10, 40};
    R record;
    record.FromCharFormat(style, 8);
    record.FromParaFormat(paragraph);
    // Reading a single style defines every property of both groups. Bold is therefore defined with
    // value 0 below, which is not the same as undefined.
    EXPECT_EQ(record.defined, R::kCharacterBits | R::kParagraphBits);
    EXPECT_EQ(record.font, "Verdana");
    EXPECT_EQ(record.size, 15);
    EXPECT_EQ(record.color, 0xFF0000);
    EXPECT_EQ(record.bold, 0);
    EXPECT_EQ(record.italic, 1);
    EXPECT_EQ(record.underline, 1);
    EXPECT_DOUBLE_EQ(record.letterSpacing, 1.5);
    EXPECT_EQ(record.alignment, ParagraphStyle::kCenter);
    EXPECT_EQ(record.leftMargin, 10);
    // -45 twips are -2.25 pixels; rounding down instead of truncating would give -3.
    EXPECT_EQ(record.indent, -2);
    EXPECT_EQ(record.tabStops, (std::vector<int32_t>{10, 40}));

    // The legacy name buffer answers for old fields.
    TextStyle old;
    old.Init("Courier", -240, 0, TextStyle::kDefaultColor, 5);
    R oldRecord;
    oldRecord.FromCharFormat(old, 5);
    EXPECT_EQ(oldRecord.font, "Courier");
}

// Only bold is defined, so applying this record leaves font, size and colour of the range as they
// are.
R Bold() {
    R r;
    r.bold = 1;
    r.Define(R::kBold);
    return r;
}

R Margin(int32_t pixels) {
    R r;
    r.leftMargin = pixels;
    r.Define(R::kLeftMargin);
    return r;
}

// Ranges are half open: 2 to 4 makes "c" and "d" bold. Reading 1 to 3 then meets a plain "b" and a
// bold "c", so bold comes back undefined, while -5 to 1 is cut to the single plain "a".
TEST(TextFormatRange, AppliesToTheRangeOnlyAndReadsItBack) {
    FieldUnderTest t(8, 4000, 0, "abcdef");
    ApplyTextFormatToRange(Bold(), *t.field, 2, 4);
    struct Case {
        int32_t begin, end;
        bool defined;
        int32_t bold;
    } cases[] = {
        {2, 4, true, 1},   // all bold
        {0, 2, true, 0},   // none bold
        {1, 3, false, 0},  // mixed: undefined
        {3, 6, false, 0},
        {4, 4, false, 0},  // empty range: nothing defined
        {-5, 1, true, 0},  // clamped
    };
    for (const Case& c : cases) {
        R r = GetRangeTextFormat(*t.field, c.begin, c.end);
        EXPECT_EQ(r.Has(R::kBold), c.defined) << c.begin << ".." << c.end;
        // The value is compared only where the property is defined, as an undefined one carries no
        // meaning.
        if (c.defined) {
            EXPECT_EQ(r.bold, c.bold) << c.begin << ".." << c.end;
        }
        // The size is the same everywhere, so it stays defined in every non-empty range.
        EXPECT_EQ(r.Has(R::kSize), c.begin < c.end && c.end > 0) << c.begin << ".." << c.end;
    }
    EXPECT_EQ(GetRangeTextFormat(*t.field, 4, 4).defined, 0u);
}

// The first range runs backward and the second begins at the text's end, 6. The format count shows
// that neither call leaves even an unused format behind.
TEST(TextFormatRange, BackwardOrOutsideRangesChangeNothing) {
    FieldUnderTest t(8, 4000, 0, "abcdef");
    const size_t formats = t.field->CharFormatCount();
    ApplyTextFormatToRange(Bold(), *t.field, 4, 2);
    ApplyTextFormatToRange(Bold(), *t.field, 6, 9);
    EXPECT_EQ(t.field->CharFormatCount(), formats);
    EXPECT_FALSE(GetRangeTextFormat(*t.field, 0, 6).bold);
}

// The break sits at index 2, so 0 to 3 covers the first paragraph with its terminator and 3 to 5
// the second. Equal margins of 10 stay defined over both; 10 against 20 does not.
TEST(TextFormatRange, CommonMarginOfTwoParagraphs) {
    for (int32_t second : {10, 20}) {
        FieldUnderTest t(8, 4000, TextFieldEngine::kMultiline, "ab\rcd");
        ApplyTextFormatToRange(Margin(10), *t.field, 0, 3);
        ApplyTextFormatToRange(Margin(second), *t.field, 3, 5);
        R r = GetRangeTextFormat(*t.field, 0, 5);
        EXPECT_EQ(r.Has(R::kLeftMargin), second == 10) << second;
        if (second == 10) {
            EXPECT_EQ(r.leftMargin, 10);
        }
    }
}

TEST(TextFormatRange, LaysTheTouchedLinesOutAgain) {
    // A margin narrows the lines: the field flows as one made with the margin would.
    const uint32_t wrapped = TextFieldEngine::kMultiline | TextFieldEngine::kWordWrap;
    // The style takes twips where the record takes pixels: 300 here is the same margin as
    // Margin(15) below.
    ParagraphStyle margin;
    margin.leftMargin = 300;
    for (int version : {6, 7, 8}) {
        FieldUnderTest t(version, 1000, wrapped, "aaaa bbbb cc");
        ASSERT_EQ(t.Lines().size(), 2u) << version;
        ApplyTextFormatToRange(Margin(15), *t.field, 0, 12);
        FieldUnderTest fresh(version, 1000, wrapped, "aaaa bbbb cc", &margin);
        EXPECT_EQ(t.Lines(), fresh.Lines()) << version;
        // Layout counts margins from version 8.
        if (version >= 8) {
            EXPECT_EQ(t.Lines().size(), 3u);
        }
    }
}

// The format for new text is kept apart from the characters: "abc" stays plain after it is set,
// and only the text put in afterwards is bold.
TEST(TextFormatNew, NewTextTakesTheFormatAndNoCharacterChanges) {
    FieldUnderTest t(8, 4000, 0, "abc");
    SetNewTextFormat(Bold(), *t.field);
    EXPECT_FALSE(GetRangeTextFormat(*t.field, 0, 3).bold);
    EXPECT_TRUE(GetNewTextFormat(*t.field).bold);
    t.field->SetTextUtf8("xyz");
    EXPECT_TRUE(GetRangeTextFormat(*t.field, 0, 3).bold);
}

// The two forms swap the places of red and blue. Going to the format also sets the top byte to
// 0xFF whatever it held, so 0x80FF0000 becomes 0xFF0000FF; coming back clears it.
TEST(TextFormatColour, ConvertsBetweenRgbAndTheFormatsByteOrder) {
    EXPECT_EQ(RgbOfFormatColor(0xFF563412), 0x123456u);
    EXPECT_EQ(FormatColorOfRgb(0x80FF0000), 0xFF0000FFu) << "the top byte is dropped";
    EXPECT_EQ(RgbOfFormatColor(FormatColorOfRgb(0xABCDEF)), 0xABCDEFu);
}

}  // namespace
