// Fields in the test font: exact twips, since the font is ours.
#include <gtest/gtest.h>

#include <memory>

#include "support/FontMovie.h"
#include "support/TestFont.h"
#include "text/PlacedTextField.h"

namespace {

constexpr uint16_t kFontId = 1;
constexpr uint16_t kFieldId = 2;
// Character positions are measured from the field's edge, so the first character already sits at
// the inset, not at 0.
constexpr int32_t kLeft = TextFieldEngine::kTextAreaInset;

// Writes a one-frame movie with the test font and one text field, loads it and places the field.
// placed stays null when the definition is missing, so tests assert it before calling Field().
// loaded is declared first and so destroyed last, after the field made from its definition.
struct EmbeddedField {
    std::unique_ptr<LoadedFontMovie> loaded;
    std::unique_ptr<PlacedTextField> placed;

    EmbeddedField(int version, uint16_t flags, const char* text, uint16_t height = 1024, int32_t width = 4000) {
        EditTextSpec spec;
        spec.flags = static_cast<uint16_t>(flags | TextFieldEngine::kHasFont | TextFieldEngine::kEmbeddedFonts |
                                           TextFieldEngine::kHasText);
        spec.fontId = kFontId;
        spec.fontHeight = height;
        spec.text = text;
        MovieWriter w(version);
        w.DefineFont2(kFontId, MakeTestFont("Blocks"));
        w.DefineEditText(kFieldId, Rect::Of(0, width + 80, 0, 4000), spec);
        w.ShowFrame().End();
        loaded = std::make_unique<LoadedFontMovie>(w);
        const Definition* d = loaded->movie.FindDefinition(kFieldId);
        if (d) placed.reset(PlacedTextField::Create(*d));
    }
    TextFieldEngine& Field() { return placed->engine; }
};

TEST(EmbeddedLayout, AdvancesAndMetricsComeFromTheFont) {
    EmbeddedField f(8, 0, "BIO");
    ASSERT_TRUE(f.placed);
    TextFieldEngine& field = f.Field();
    EXPECT_EQ(field.currentFormat.fontName, "Blocks");
    const int32_t xs[] = {kLeft, kLeft + 600, kLeft + 1000, kLeft + 1600};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(field.GetCharX(0, i), xs[i]) << i;
    const LineMetrics m = field.GetLineMetrics(0);
    EXPECT_EQ(m.ascent, kTestFontAscent);
    EXPECT_EQ(m.descent, kTestFontDescent);
    EXPECT_EQ(m.height, kTestFontAscent + kTestFontDescent);
}

TEST(EmbeddedLayout, AdvancesScaleWithTheSizeAndTruncate) {
    EmbeddedField f(8, 0, "BI", 240);
    ASSERT_TRUE(f.placed);
    EXPECT_EQ(f.Field().GetCharX(0, 1), kLeft + 600 * 240 / 1024);
    // Each advance is truncated before adding: 140 + 93 = 233, whereas scaling the sum 1000 in one
    // go would give 234.
    EXPECT_EQ(f.Field().GetCharX(0, 2), kLeft + 600 * 240 / 1024 + 400 * 240 / 1024);
    EXPECT_EQ(f.Field().GetLineMetrics(0).ascent, kTestFontAscent * 240 / 1024);
}

TEST(EmbeddedLayout, KerningAppliesFromVersion8WhenTheFormatAsks) {
    for (int version : {7, 8}) {
        EmbeddedField f(version, 0, "");
        ASSERT_TRUE(f.placed);
        TextFieldEngine& field = f.Field();
        // The flag goes into the current format before the text is set, because the new text is
        // laid out with that format.
        field.currentFormat.flags |= TextStyle::kKerning;
        field.SetTextUtf8("BOB");
        const int32_t kern = version >= 8 ? kTestFontKernBO : 0;
        EXPECT_EQ(field.GetCharX(0, 3), kLeft + 1800 + kern) << version;
    }
}

TEST(EmbeddedLayout, MissingGlyphsHaveNoAdvance) {
    EmbeddedField f(8, 0, "BzB");
    ASSERT_TRUE(f.placed);
    // The font has no 'z', so only the two Bs count, 600 each.
    EXPECT_EQ(f.Field().GetCharX(0, 3), kLeft + 1200);
}

TEST(EmbeddedLayout, WrapsAtSpacesInTheFont) {
    // "BB " is 1500 wide: two words fit a 3000-twip line, the third wraps.
    EmbeddedField f(8, TextFieldEngine::kWordWrap | TextFieldEngine::kMultiline, "BB BB BB", 1024, 3000);
    ASSERT_TRUE(f.placed);
    TextFieldEngine& field = f.Field();
    ASSERT_EQ(field.LineCount(), 2);
    // The first line keeps its trailing space: "BB BB " is six characters and exactly 3000 wide,
    // leaving "BB" for the second.
    EXPECT_EQ(field.Line(0).Count(), 6);
    EXPECT_EQ(field.Line(1).Count(), 2);
    EXPECT_EQ(field.GetTextHeight(), 2 * (kTestFontAscent + kTestFontDescent));
}

TEST(EmbeddedLayout, UnknownFontMeasuresNothing) {
    EditTextSpec spec;
    spec.flags = TextFieldEngine::kHasFont | TextFieldEngine::kEmbeddedFonts | TextFieldEngine::kHasText;
    spec.fontId = 9;  // no such font
    spec.text = "BB";
    MovieWriter w(8);
    w.DefineEditText(kFieldId, Rect::Of(0, 2000, 0, 2000), spec);
    w.ShowFrame().End();
    LoadedFontMovie loaded(w);
    std::unique_ptr<PlacedTextField> placed(PlacedTextField::Create(*loaded.movie.FindDefinition(kFieldId)));
    ASSERT_TRUE(placed);
    // An unresolved font id leaves a default font name in the format, yet the text is kept: two
    // characters, both without width, so the end position equals the start.
    EXPECT_EQ(placed->engine.currentFormat.fontName, "Times New Roman");
    EXPECT_EQ(placed->engine.GetCharX(0, 2), kLeft);
    EXPECT_EQ(placed->engine.TextLength(), 2);
}

}  // namespace
