// Static text: the glyph walk over text records, glyph matrices in both number forms
// (with the third font tag's whole-step scale), and texts drawn from embedded glyphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "foundation/Encodings.h"
#include "movie/FontRecord.h"
#include "movie/PlacedObject.h"
#include "movie/StaticText.h"
#include "movie/StaticTextSelection.h"
#include "render/RenderTables.h"
#include "support/FontMovie.h"
#include "support/RenderHarness.h"
#include "support/ShapeScene.h"
#include "support/TestFont.h"

namespace {

constexpr uint16_t kFontId = 1;
constexpr uint16_t kFineFontId = 2;
constexpr uint16_t kTextId = 5;
// Glyph indices of the test font.
constexpr uint32_t kSpace = 0, kBar = 1, kBox = 2, kStem = 3, kRing = 4, kOval = 5;


struct Seen {
    std::vector<StaticGlyph> glyphs;
    int32_t stopAfter = -1;
};

bool Collect(void* user, const StaticGlyph& g) {
    Seen& seen = *static_cast<Seen*>(user);
    seen.glyphs.push_back(g);
    return seen.stopAfter < 0 || int32_t(seen.glyphs.size()) < seen.stopAfter;
}

MovieWriter TextMovie(const std::vector<TextRecordEntry>& records, int code = kTagCodeStaticText,
                      const Matrix& textMatrix = Matrix()) {
    MovieWriter w(9);
    w.SetFrameRect(0, 4000, 0, 2000);
    w.DefineFont2(kFontId, MakeTestFont());
    w.DefineFont2(kFineFontId, MakeTestFont("Fine", true, 20), kTagCodeFont3);
    w.DefineText(kTextId, Rect::FromPoints(0, -1000, 4000, 1000), textMatrix, records, code);
    return w;
}

TEST(StaticTextTest, WalkGivesEachGlyphItsRunPositionAndColour) {
    TextRecordEntry second;
    second.hasColour = true;
    second.argb = 0x800000FF;
    second.glyphs = {{kStem, 400}};
    MovieWriter w = TextMovie({MakeTextRun(kFontId, 1024, 0xFFFF0000, 100, 900, {{kBox, 600}, {kRing, 560}}), second},
                              kTagCodeStaticText2);
    w.ShowFrame().End();
    LoadedFontMovie l(w);
    Seen seen;
    ASSERT_EQ(StaticText::ForEachGlyph(l.movie.FindDefinition(kTextId), Matrix(), Collect, &seen),
              StaticText::WalkEnd::kFinished);
    ASSERT_EQ(seen.glyphs.size(), 3u);
    struct Expect {
        int32_t index, advance, indexInRun, overall, record;
        uint32_t rgba;
        bool newColour;
        int32_t tx;
    } expected[] = {
        {int32_t(kBox), 600, 0, 0, 0, 0xFF0000FFu, true, 100},
        {int32_t(kRing), 560, 1, 1, 0, 0xFF0000FFu, false, 700},
        {int32_t(kStem), 400, 0, 2, 1, 0x80FF0000u, true, 1260},  // the font and pen carry on
    };
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const StaticGlyph& g = seen.glyphs[i];
        EXPECT_EQ(g.index, expected[i].index);
        EXPECT_EQ(g.advance, expected[i].advance);
        EXPECT_EQ(g.indexInRun, expected[i].indexInRun);
        EXPECT_EQ(g.overall, expected[i].overall);
        EXPECT_EQ(g.record, expected[i].record);
        EXPECT_EQ(g.rgba, expected[i].rgba);
        EXPECT_EQ(g.newColour, expected[i].newColour);
        EXPECT_EQ(g.font, l.movie.FindDefinition(kFontId));
        EXPECT_EQ(g.height, 1024);
        EXPECT_EQ(g.matrix.tx, expected[i].tx);
        EXPECT_EQ(g.matrix.ty, 900);
    }
    // A false answer stops the walk.
    Seen two;
    two.stopAfter = 2;
    EXPECT_EQ(StaticText::ForEachGlyph(l.movie.FindDefinition(kTextId), Matrix(), Collect, &two),
              StaticText::WalkEnd::kStopped);
    EXPECT_EQ(two.glyphs.size(), 2u);
}

// Fixed form: height x 64 in 16.16, or height x 3 for the third font tag (65536 / 20480
// taken in whole steps); float form: height / 1024 or height / 20480.
TEST(StaticTextTest, GlyphScaleByFormAndFontTag) {
    struct Case {
        uint16_t font;
        uint16_t height;
        bool floatForm;
        double scale;
    } cases[] = {
        {kFontId, 1024, false, 1.0},
        {kFontId, 240, false, 240 * 64 / 65536.0},
        {kFineFontId, 1000, false, 3000 / 65536.0},
        {kFineFontId, 1000, true, 1000 / 20480.0},
        {kFontId, 240, true, 240 / 1024.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.font << " " << c.height << " " << c.floatForm);
        MovieWriter w = TextMovie({MakeTextRun(c.font, c.height, 0xFF000000, 0, 0, {{kBox, 600}})});
        w.ShowFrame().End();
        LoadedFontMovie l(w);
        Matrix outer;
        outer.SetIdentityForm(c.floatForm);
        Seen seen;
        ASSERT_EQ(StaticText::ForEachGlyph(l.movie.FindDefinition(kTextId), outer, Collect, &seen),
                  StaticText::WalkEnd::kFinished);
        ASSERT_EQ(seen.glyphs.size(), 1u);
        EXPECT_EQ(seen.glyphs[0].matrix.IsFloat(), c.floatForm);
        EXPECT_NEAR(seen.glyphs[0].matrix.GetA(), c.scale, 1e-6);
        EXPECT_NEAR(seen.glyphs[0].matrix.GetD(), c.scale, 1e-6);
    }
    EXPECT_EQ(StaticText::FixedGlyphScale(nullptr, 10), 640);
}

TEST(StaticTextTest, DamagedOrFontlessTextsEndTheWalk) {
    TextRecordEntry fontless;
    fontless.glyphs = {{kBox, 600}};
    struct Case {
        const char* label;
        std::vector<uint8_t> body;
        bool withFont;
        StaticText::WalkEnd end;
    } cases[] = {
        {"first record without a font",
         MovieWriter::TextBody(kTextId, Rect(), Matrix(), {fontless}, kTagCodeStaticText), true,
         StaticText::WalkEnd::kStopped},
        {"font id names a shape",
         MovieWriter::TextBody(kTextId, Rect(), Matrix(), {MakeTextRun(kFontId, 100, 0, 0, 0, {{kBox, 1}})},
                               kTagCodeStaticText),
         false, StaticText::WalkEnd::kStopped},
        {"glyph bits above 32",
         [] {
             std::vector<uint8_t> b = MovieWriter::TextBody(kTextId, Rect(), Matrix(), {}, kTagCodeStaticText);
             b[b.size() - 3] = 33;
             return b;
         }(),
         true, StaticText::WalkEnd::kDamaged},
        {"records cut short",
         [] {
             std::vector<uint8_t> b = MovieWriter::TextBody(
                 kTextId, Rect(), Matrix(), {MakeTextRun(kFontId, 100, 0, 0, 0, {{kBox, 1}, {kStem, 2}})}, kTagCodeStaticText);
             b.resize(b.size() - 3);
             return b;
         }(),
         true, StaticText::WalkEnd::kDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MovieWriter w(9);
        if (c.withFont) w.DefineFont2(kFontId, MakeTestFont());
        else w.RectangleShape(kFontId, Rect::FromPoints(0, 0, 100, 100), 1, 2, 3);
        w.Tag(kTagCodeStaticText, c.body, true).ShowFrame().End();
        LoadedFontMovie l(w);
        Seen seen;
        EXPECT_EQ(StaticText::ForEachGlyph(l.movie.FindDefinition(kTextId), Matrix(), Collect, &seen), c.end);
        EXPECT_TRUE(seen.glyphs.empty());
    }
}

// Drawn texts: glyph boxes land where the font units say, holes stay open under the
// winding rule, colours change per record, and glyphs past the font are skipped.
TEST(StaticTextTest, GlyphsDrawWhereTheirOutlinesSay) {
    // Height 1024 twips: one font unit is one twip. Baseline at y = 1200 (60 px).
    std::vector<TextRecordEntry> records = {
        MakeTextRun(kFontId, 1024, 0xFFC00000, 0, 0, {{kBox, 600}, {kRing, 560}, {99, 400}, {kStem, 400}}),
        MakeTextRun(kFontId, 1024, 0xFF0040C0, 2000, 0, {{kBar, 500}, {kOval, 600}}),
    };
    MovieWriter w = TextMovie(records, kTagCodeStaticText, Matrix::Fixed(0x10000, 0, 0, 0x10000, 200, 1200));
    w.PlaceObject(kTextId, 1, Matrix()).ShowFrame().End();
    for (int32_t quality : {1, 2, 4}) {
        SCOPED_TRACE(quality);
        PlayedMovie m(w, 200, 100, quality);
        m.StepTo(1);
        ASSERT_TRUE(m.Draw());
        EXPECT_EQ(m.Pixel(25, 40), 0xFFC00000u);  // inside the box (14..36 x 25..60)
        EXPECT_EQ(m.Pixel(12, 40), 0xFFFFFFFFu);
        EXPECT_EQ(m.Pixel(45, 40), 0xFFC00000u);  // the ring's left side
        EXPECT_EQ(m.Pixel(55, 42), 0xFFFFFFFFu);  // its hole
        EXPECT_EQ(m.Pixel(25, 62), 0xFFFFFFFFu);  // below the baseline
        // The glyph past the font draws nothing but still advances: the stem sits at
        // 200 + 1560 + 100 .. 300 twips.
        EXPECT_EQ(m.Pixel(93, 40), 0xFFC00000u);
        EXPECT_EQ(m.Pixel(75, 40), 0xFFFFFFFFu);
        EXPECT_EQ(m.Pixel(120, 43), 0xFF0040C0u);  // the bar of the second record
        EXPECT_EQ(m.Pixel(150, 48), 0xFF0040C0u);  // the oval's middle
    }
}

// Characters come from the fonts' code tables; a record whose baseline drops by more
// than its height starts a new line, which gets the line-break text inside the range.
TEST(StaticTextTest, ExtractTextDecodesRangesAndLineBreaks) {
    FontEntry wide = MakeTestFont("Wide");
    wide.glyphs[4].code = 0x4e00;  // the ring stands for a 16-bit code
    MovieWriter w(9);
    w.DefineFont2(kFontId, MakeTestFont());
    w.DefineFont2(kFineFontId, wide);
    std::vector<TextRecordEntry> records = {
        MakeTextRun(kFontId, 400, 0xFF000000, 0, 400, {{kBox, 1}, {kStem, 1}, {kRing, 1}}),
        MakeTextRun(kFineFontId, 400, 0xFF000000, 0, 700, {{kRing, 1}, {kOval, 1}}),  // 300 lower: same line
        MakeTextRun(kFontId, 400, 0xFF000000, 0, 1200, {{kBar, 1}, {kSpace, 1}, {kBox, 1}}),  // a new line
    };
    w.DefineText(kTextId, Rect(), Matrix(), records);
    w.ShowFrame().End();
    LoadedFontMovie l(w);
    const Definition* text = l.movie.FindDefinition(kTextId);
    EXPECT_EQ(StaticText::CharacterCount(text), 8);
    struct Case {
        int32_t start, end;
        std::u16string lineBreak;
        std::u16string text;
        bool breaks;
    } cases[] = {
        {0, 100, u"\n", u"BIO\u4e00o\n- B", true},
        {0, 100, u"", u"BIO\u4e00o- B", false},
        {2, 4, u"\n", u"O\u4e00", false},
        {5, 6, u"\r\n", u"-", false},     // the break stands before the range
        {4, 7, u"\r\n", u"o\r\n- ", true},
        {-3, 1, u"\n", u"B", false},
        {6, 2, u"\n", u"", false},        // end below start: empty at start
        {20, 30, u"\n", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        std::u16string out;
        bool breaks = !c.breaks;
        ASSERT_TRUE(StaticText::ExtractText(text, c.start, c.end, c.lineBreak, &out, &breaks));
        EXPECT_TRUE(out == c.text) << out.size();
        EXPECT_EQ(breaks, c.breaks);
    }
}

TEST(StaticTextTest, ExtractTextFailsOnGlyphsWithoutCodes) {
    MovieWriter w(9);
    w.DefineFont2(kFontId, MakeTestFont());
    w.DefineText(kTextId, Rect(), Matrix(), {MakeTextRun(kFontId, 400, 0xFF000000, 0, 0, {{kBox, 1}, {40, 1}})});
    TextRecordEntry fontless;
    fontless.glyphs = {{kBox, 1}};
    w.DefineText(kTextId + 1, Rect(), Matrix(), {fontless});
    w.ShowFrame().End();
    LoadedFontMovie l(w);
    std::u16string out;
    EXPECT_FALSE(StaticText::ExtractText(l.movie.FindDefinition(kTextId), 0, 2, u"", &out, nullptr));
    EXPECT_FALSE(StaticText::ExtractText(l.movie.FindDefinition(kTextId + 1), 0, 1, u"", &out, nullptr));
    EXPECT_EQ(StaticText::CharacterCount(l.movie.FindDefinition(kTextId + 1)), -1);
}

uint32_t gLocalePage = 0;
uint32_t TestLocalePage() { return gLocalePage; }

// Byte codes are read in the locale's code page (not as Latin-1); a double-byte font
// joins a lead byte with the next glyph's byte, through Shift-JIS when the locale's
// page is single-byte.
TEST(StaticTextTest, ExtractTextReadsByteCodesInTheLocaleCodePage) {
    struct Case {
        const char* label;
        uint32_t localePage;
        bool doubleByte;  // a first-tag font whose font info marks double-byte codes
        std::vector<uint16_t> codes;
        std::u16string text;
    } cases[] = {
        {"the euro sign of Windows-1252", 1252, false, {0x80, 0xE9}, u"\u20AC\u00E9"},
        {"Cyrillic", 1251, false, {0xC0, 0xFF}, u"\u0410\u044F"},
        {"Greek", 1253, false, {0xC1}, u"\u0391"},
        {"a pair under a single-byte locale", 1252, true, {0x82, 0xA0, 0x41}, u"\u3042A"},
        {"a pair in the locale's own double-byte page", 936, true, {0xB0, 0xA1, 0x41}, u"\u554AA"},
        {"a lead byte at the end stands alone", 1252, true, {0x41, 0x82}, u"A\uFFFD"},
        {"a single-byte font takes no pairs", 932, false, {0x41, 0xB1}, u"A\uFF71"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FontEntry font = MakeTestFont("Codes");
        font.glyphs.resize(c.codes.size());
        std::vector<std::pair<uint32_t, int32_t>> glyphs;
        for (size_t i = 0; i < c.codes.size(); i++) {
            font.glyphs[i].code = c.codes[i];
            glyphs.push_back({uint32_t(i), 100});
        }
        if (c.doubleByte) font.flags = 0x40;
        MovieWriter w(6);
        if (c.doubleByte) w.DefineFont(kFontId, font);
        else w.DefineFont2(kFontId, font);
        w.DefineText(kTextId, Rect(), Matrix(), {MakeTextRun(kFontId, 400, 0xFF000000, 0, 0, glyphs)});
        w.ShowFrame().End();
        LoadedFontMovie l(w);
        gLocalePage = c.localePage;
        SetLocaleCodePageSource(TestLocalePage);
        std::u16string out;
        const bool extracted =
            StaticText::ExtractText(l.movie.FindDefinition(kTextId), 0, 100, u"", &out, nullptr);
        SetLocaleCodePageSource(nullptr);
        ASSERT_TRUE(extracted);
        EXPECT_TRUE(out == c.text) << out.size();
    }
}

const QualityGolden kTextGoldens[] = {
    {1, 0x326b557b04677ac4},
    {2, 0x297888080ae93b35},
    {4, 0x333a96358583182c},
};

// Colours with alpha, both font tags, a turned and scaled text in a sprite that is
// scaled again: byte-exact at every quality.
TEST(StaticTextTest, NestedTransformsAndColoursGoldens) {
    ForcePlainForms(true);
    std::vector<TextRecordEntry> records = {
        MakeTextRun(kFontId, 480, 0xFF102080, 0, 0, {{kBox, 290}, {kRing, 260}, {kStem, 200}, {kOval, 290}}),
        MakeTextRun(kFineFontId, 600, 0x80E04000, 0, 500, {{kStem, 240}, {kBar, 300}, {kBox, 360}, {kSpace, 180}}),
    };
    MovieWriter w = TextMovie(records, kTagCodeStaticText2, Matrix::Fixed(0xF000, 0x3000, -0x3000, 0xF000, 300, 600));
    MovieWriter inner;
    inner.PlaceObject(kTextId, 1, Matrix::Fixed(0x10000, 0, 0x2000, 0x10000, 100, 0)).ShowFrame().End();
    w.DefineSprite(6, inner);
    w.PlaceObject(6, 1, Matrix::Fixed(0x18000, 0, 0, 0x14000, 200, 100)).ShowFrame().End();
    for (int32_t quality : {1, 2, 4}) {
        PlayedMovie m(w, 200, 100, quality);
        m.StepTo(1);
        ASSERT_TRUE(m.Draw());
        ExpectQualityGolden(m.scene, "static-text-q" + std::to_string(quality), kTextGoldens, quality);
    }
    ForcePlainForms(false);
}

// The text of GlyphsDrawWhereTheirOutlinesSay's first record, placed at depth 1: the
// box's cell (0..600 x -900..200 font units) lies at 10..40 x 15..70 pixels.
MovieWriter SelectableTextMovie() {
    std::vector<TextRecordEntry> records = {
        MakeTextRun(kFontId, 1024, 0xFFC00000, 0, 0, {{kBox, 600}, {kRing, 560}, {kStem, 400}}),
    };
    MovieWriter w = TextMovie(records, kTagCodeStaticText, Matrix::Fixed(0x10000, 0, 0, 0x10000, 200, 1200));
    w.PlaceObject(kTextId, 1, Matrix()).ShowFrame().End();
    return w;
}

void Select(PlayedMovie& m, std::vector<uint8_t> bytes, uint32_t colour) {
    PlacedObject* text = m.movie.GetOwnObject()->ChildAtDepth(1);
    ASSERT_NE(text, nullptr);
    StaticTextSelection& selection = text->WritableTextSelection();
    selection.selected = std::move(bytes);
    selection.colour = colour;
    text->Invalidate(PlacedObject::kChanged);
}

// Selected glyphs sit on their cells grown by 32 twips, in the selection's colour; the
// glyph keeps its own colour on top, and unselected cells stay clear.
TEST(StaticTextSelectionTest, SelectedCellsFillBehindTheirGlyphs) {
    constexpr uint32_t kWhite = 0xFFFFFFFF, kGlyph = 0xFFC00000, kGreen = 0xFF00FF00;
    struct Probe {
        int32_t x, y;
        uint32_t colour;
    };
    struct Case {
        const char* label;
        std::vector<uint8_t> selected;
        std::vector<Probe> probes;
    } cases[] = {
        {"nothing recorded", {}, {{12, 40, kWhite}, {25, 40, kGlyph}}},
        {"recorded, none selected", {0, 0, 0}, {{12, 40, kWhite}, {50, 20, kWhite}}},
        {"the box",
         {1, 0, 0},
         {{25, 40, kGlyph},   // the glyph stays on top
          {12, 40, kGreen},   // its cell beside it
          {12, 68, kGreen},   // down to the descent
          {9, 40, kGreen},    // the margin: 180..200 twips, the cell grown to 168
          {7, 40, kWhite},    // beyond the margin
          {25, 12, kWhite},   // above the grown ascent (268 twips)
          {50, 20, kWhite},   // the ring's cell is not selected
          {55, 42, kWhite}}},
        {"the ring, with a short record",  // bytes past the record count as unselected
         {0, 1},
         {{12, 40, kWhite}, {55, 42, kGreen}, {45, 40, kGlyph}, {50, 20, kGreen}, {72, 40, kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PlayedMovie m(SelectableTextMovie(), 200, 100, 1);
        m.StepTo(1);
        Select(m, c.selected, 0xFF00FF00);
        ASSERT_TRUE(m.Draw());
        for (const Probe& p : c.probes) EXPECT_EQ(m.Pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
    }
}

const QualityGolden kSelectionGoldens[] = {
    {1, 0xd2eca7074d34166c},
    {2, 0x38ccd7905ed9003c},
    {4, 0x597cf02b795ae667},
};

// A selection across two glyphs of the turned text in a scaled sprite: byte-exact.
TEST(StaticTextSelectionTest, SelectionGoldens) {
    ForcePlainForms(true);
    std::vector<TextRecordEntry> records = {
        MakeTextRun(kFontId, 480, 0xFF102080, 0, 0, {{kBox, 290}, {kRing, 260}, {kStem, 200}, {kOval, 290}}),
    };
    MovieWriter w = TextMovie(records, kTagCodeStaticText2, Matrix::Fixed(0xF000, 0x3000, -0x3000, 0xF000, 300, 600));
    w.PlaceObject(kTextId, 1, Matrix::Fixed(0x18000, 0, 0x2000, 0x14000, 200, 100)).ShowFrame().End();
    for (int32_t quality : {1, 2, 4}) {
        PlayedMovie m(w, 200, 100, quality);
        m.StepTo(1);
        Select(m, {0, 1, 1, 0}, 0xFF80C0FF);
        ASSERT_TRUE(m.Draw());
        ExpectQualityGolden(m.scene, "static-text-selection-q" + std::to_string(quality), kSelectionGoldens, quality);
    }
    ForcePlainForms(false);
}

// Cells of the box, ring and stem: 0..600, 600..1200 and 1160..1560 across, -900..200
// down (the pen moves by the record's advances, the cell is the font's advance).
TEST(StaticTextSelectionTest, HitTestNearPointTakesCellsThenTheNearestCentre) {
    MovieWriter w(9);
    w.DefineFont2(kFontId, MakeTestFont());
    w.DefineFont2(kFineFontId, MakeTestFont("Plain", false));
    w.DefineText(kTextId, Rect(), Matrix(),
                 {MakeTextRun(kFontId, 1024, 0xFF000000, 0, 0, {{kBox, 600}, {kRing, 560}, {kStem, 400}})});
    w.DefineText(kTextId + 1, Rect(), Matrix(), {MakeTextRun(kFineFontId, 1024, 0xFF000000, 0, 0, {{kBox, 600}})});
    w.ShowFrame().End();
    LoadedFontMovie l(w);
    struct Case {
        int32_t x, y;
        int64_t distance;
        int32_t index;
    } cases[] = {
        {300, -100, -1, 0},
        {700, 0, -1, 1},
        {1180, 0, -1, 1},     // in two cells: the first wins
        {1500, 150, -1, 2},
        {2000, 0, -1, -1},    // outside every cell, no distance
        {2000, 0, 1000, 2},   // the stem's centre (1360, -350) is 729 away
        {2000, 0, 700, -1},
        {900, 5000, 100000, 1},
        {300, 40000, 1000000, -1},  // an offset past 32767 never counts
        {-10, -100, 400, 0},  // just left of the box: its centre is 398 away
        {-10, -100, 390, -1},
    };
    const Definition* text = l.movie.FindDefinition(kTextId);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " within " << c.distance);
        StaticText::NearestGlyph best;
        ASSERT_TRUE(StaticText::HitTestNearPoint(text, Matrix(), Point{c.x, c.y}, c.distance, 0, &best));
        EXPECT_EQ(best.index, c.index);
    }
    // Under a matrix the cells move with the text; indexes count from the base.
    StaticText::NearestGlyph moved;
    ASSERT_TRUE(StaticText::HitTestNearPoint(text, Matrix::Fixed(0x20000, 0, 0, 0x20000, 1000, 0), Point{2300, -100},
                                             -1, 10, &moved));
    EXPECT_EQ(moved.index, 11);
    // A nearer centre of a later text loses to a cell that holds the point.
    StaticText::NearestGlyph best;
    ASSERT_TRUE(StaticText::HitTestNearPoint(text, Matrix(), Point{700, 0}, 5000, 0, &best));
    ASSERT_TRUE(StaticText::HitTestNearPoint(text, Matrix::Fixed(0x10000, 0, 0, 0x10000, 100, 0), Point{700, 0}, 5000,
                                             3, &best));
    EXPECT_EQ(best.index, 1);
    // A font without layout data has no cells.
    StaticText::NearestGlyph none;
    ASSERT_TRUE(StaticText::HitTestNearPoint(l.movie.FindDefinition(kTextId + 1), Matrix(), Point{300, -100}, 1000, 0,
                                             &none));
    EXPECT_EQ(none.index, -1);
}

// A selection's grown cells count in the area the object covers, so that the stage
// redraws them when the selection changes, even where they reach past the text's bounds.
TEST(StaticTextSelectionTest, SelectedCellsWidenTheDrawnArea) {
    MovieWriter w(9);
    w.DefineFont2(kFontId, MakeTestFont());
    w.DefineText(kTextId, Rect::Of(0, 100, 0, 100), Matrix(),
                 {MakeTextRun(kFontId, 1024, 0xFF000000, 0, 0, {{kBox, 600}, {kRing, 560}})});
    w.PlaceObject(kTextId, 1, Matrix()).ShowFrame().End();
    LoadedFontMovie l(w);
    PlacedObject* text = l.movie.GetOwnObject()->ChildAtDepth(1);
    ASSERT_NE(text, nullptr);
    struct Case {
        std::vector<uint8_t> selected;
        Rect area;
    } cases[] = {
        {{}, Rect::Of(0, 100, 0, 100)},
        {{0, 0}, Rect::Of(0, 100, 0, 100)},
        {{1, 0}, Rect::Of(-32, 632, -932, 232)},   // the box's cell, 32 more on every side
        {{0, 1}, Rect::Of(0, 1232, -932, 232)},    // the ring's, from 600
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.size() > 1 ? int(c.selected[0]) * 2 + c.selected[1] : -1);
        text->WritableTextSelection().selected = c.selected;
        Rect area;
        text->ComputeTransformedBounds(Matrix(), 1, &area);
        EXPECT_EQ(area.xmin, c.area.xmin);
        EXPECT_EQ(area.xmax, c.area.xmax);
        EXPECT_EQ(area.ymin, c.area.ymin);
        EXPECT_EQ(area.ymax, c.area.ymax);
    }
}

}  // namespace
