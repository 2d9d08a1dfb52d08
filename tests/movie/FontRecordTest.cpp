/*
 * Writes small fonts into movies, loads them and checks what FontRecord reads back from the stored
 * tag. WriteFont turns a font entry into a one-frame movie in one of the tag forms,
 * LoadedFontMovie loads it, and the definition found under kFontId is wrapped in a FontRecord. The
 * tests cover intact tables, tables wide enough to change their entry size, tables damaged by
 * patched bytes or truncation, and definitions that are no font. The loaded movie has to stay in
 * scope while its record is being asked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/FontRecord.h"
#include "support/FontMovie.h"
#include "support/TestFont.h"

namespace {

constexpr uint16_t kFontId = 7;

// How a test font is written: the tag (48, 75, or 10 with an info tag) and its scale.
struct FontForm {
    const char* label;
    int code;
    int infoCode;  // for the first font tag
    // Factor on the expected ascent, descent, leading and kerning; 20 goes with the finer em
    // square of the third tag.
    int32_t scale;
};

const FontForm kForms[] = {
    {"second tag", kTagCodeFont2, 0, 1},
    {"third tag", kTagCodeFont3, 0, 20},
    {"first tag with info", kTagCodeFont, kTagCodeFontInfo, 1},
    {"first tag with info 2", kTagCodeFont, kTagCodeFontInfo2, 1},
};

// The first tag needs a separate info tag for its codes and name, hence its own writer call; the
// other forms pass their tag code to a shared one.
MovieWriter WriteFont(const FontForm& form, const FontEntry& font) {
    MovieWriter w(8);
    if (form.code == kTagCodeFont) w.DefineFont(kFontId, font, form.infoCode);
    else w.DefineFont2(kFontId, font, form.code);
    w.ShowFrame().End();
    return w;
}

TEST(FontRecordTest, TablesReadBackAsWrittenInEveryTagForm) {
    for (const FontForm& form : kForms) {
        SCOPED_TRACE(form.label);
        FontEntry font = MakeTestFont("Blocks", true, form.scale);
        font.flags = FontRecord::kFlagBold;
        LoadedFontMovie l(WriteFont(form, font));
        FontRecord record(l.movie.FindDefinition(kFontId));
        ASSERT_TRUE(record.IsValid());
        EXPECT_EQ(record.GlyphCount(), int32_t(font.glyphs.size()));
        EXPECT_TRUE(record.IsBold());
        EXPECT_FALSE(record.IsItalic());
        EXPECT_EQ(record.IsFine(), form.code == kTagCodeFont3);
        EXPECT_EQ(record.EmUnits(), form.scale == 20 ? FontRecord::kFineEmUnits : FontRecord::kEmUnits);
        for (size_t i = 0; i < font.glyphs.size(); i++) {
            int32_t index = int32_t(i);
            EXPECT_EQ(record.CodeOf(index), font.glyphs[i].code);
            EXPECT_EQ(record.IndexOf(font.glyphs[i].code), index);
            const uint8_t* shape = nullptr;
            int32_t length = 0;
            ASSERT_TRUE(record.GlyphShape(index, &shape, &length));
            // The stored shape may be longer than the outline that was written, so the length is a
            // lower bound and just the leading bytes are compared.
            ASSERT_GE(length, int32_t(font.glyphs[i].outline.size()));
            EXPECT_EQ(std::vector<uint8_t>(shape, shape + font.glyphs[i].outline.size()), font.glyphs[i].outline);
        }
        EXPECT_EQ(record.IndexOf('Z'), FontRecord::kNone);
        EXPECT_EQ(record.CodeOf(record.GlyphCount()), FontRecord::kNone);
        // A bad index must be refused before the output pointers are touched, as both are null
        // here.
        EXPECT_FALSE(record.GlyphShape(-1, nullptr, nullptr));
        // Only the second and third tags carry a name and a layout in the font tag
        // itself; the first takes its name from the info tag.
        EXPECT_EQ(record.Name(), "Blocks");
        if (form.code == kTagCodeFont) {
            // Without a layout an advance reads as 0, and the metric checks further down do not
            // apply to this form.
            EXPECT_FALSE(record.HasLayout());
            EXPECT_EQ(record.Advance(0), 0);
            continue;
        }
        ASSERT_TRUE(record.HasLayout());
        EXPECT_EQ(record.Ascent(), kTestFontAscent * form.scale);
        EXPECT_EQ(record.Descent(), kTestFontDescent * form.scale);
        EXPECT_EQ(record.Leading(), kTestFontLeading * form.scale);
        for (size_t i = 0; i < font.glyphs.size(); i++) {
            EXPECT_EQ(record.Advance(int32_t(i)), font.glyphs[i].advance);
            Rect bounds;
            ASSERT_TRUE(record.GlyphBounds(int32_t(i), &bounds));
            EXPECT_EQ(bounds, font.glyphs[i].bounds);
        }
        EXPECT_EQ(record.Kerning('B', 'O'), kTestFontKernBO * form.scale);
        EXPECT_EQ(record.Kerning('I', 'I'), kTestFontKernII * form.scale);
        // Kerning pairs are ordered: B before O has an entry, O before B has none and gives 0.
        EXPECT_EQ(record.Kerning('O', 'B'), 0);
    }
}

TEST(FontRecordTest, WideCodesAndOffsetsAreChosenWhenNeeded) {
    FontEntry font = MakeTestFont();
    font.glyphs[1].code = 0x4e00;  // a code past 8 bits makes the table 16-bit
    FontEntry big = MakeTestFont();
    big.glyphs[2].outline.resize(70000, 0);  // shapes past 64 KB need 32-bit offsets
    struct Case {
        const char* label;
        const FontEntry* font;
        bool wideCodes;
        bool wideOffsets;
    } cases[] = {{"wide codes", &font, true, false}, {"wide offsets", &big, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LoadedFontMovie l(WriteFont(kForms[0], *c.font));
        FontRecord record(l.movie.FindDefinition(kFontId));
        ASSERT_TRUE(record.IsValid());
        EXPECT_EQ(record.HasWideCodes(), c.wideCodes);
        EXPECT_EQ(record.HasWideOffsets(), c.wideOffsets);
        for (size_t i = 0; i < c.font->glyphs.size(); i++)
            EXPECT_EQ(record.IndexOf(c.font->glyphs[i].code), int32_t(i));
        // The advances are stored behind the shapes and codes, so a right value here shows that
        // the wider tables were stepped over by their true size.
        EXPECT_EQ(record.Advance(3), c.font->glyphs[3].advance);
    }
}

// Damage: the record answers "none" instead of reading outside the tag.
TEST(FontRecordTest, DamagedTablesAreRefused) {
    FontEntry font = MakeTestFont();
    std::vector<uint8_t> body = MovieWriter::Font2Body(kFontId, font);
    // id 2, flags, language, name length and name, glyph count: the offset table follows.
    size_t tableAt = 2 + 1 + 1 + 1 + font.name.size() + 2;
    // One 16-bit offset per glyph comes first, and the entry right after them is the offset of the
    // code table.
    size_t codeEntryAt = tableAt + font.glyphs.size() * 2;
    FontEntry plain = font;
    plain.withLayout = false;
    // The layout is the last part of the tag, so the length of the same font written without one
    // is the position where it starts.
    size_t layoutAt = MovieWriter::Font2Body(kFontId, plain).size();
    struct Case {
        const char* label;
        size_t at;
        // Two bytes written low first: 0xff and 0x7f make the offset 0x7fff, 32767, far past the
        // end of this small tag.
        uint8_t low, high;
        size_t truncateTo;  // 0 keeps the length
        bool valid;
        bool layout;
    } cases[] = {
        {"code table offset past the tag", codeEntryAt, 0xff, 0x7f, 0, false, false},
        {"glyph offset past the tag", tableAt + 2, 0xff, 0x7f, 0, true, true},
        {"layout cut inside the advances", 0, 0, 0, layoutAt + 10, true, false},
        {"code table cut short", 0, 0, 0, tableAt + font.glyphs.size() * 2 + 20, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> damaged = body;
        if (c.truncateTo) damaged.resize(c.truncateTo);
        else {
            damaged[c.at] = c.low;
            damaged[c.at + 1] = c.high;
        }
        MovieWriter w(8);
        w.Tag(kTagCodeFont2, damaged, true).ShowFrame().End();
        LoadedFontMovie l(w);
        const Definition* d = l.movie.FindDefinition(kFontId);
        // Loading still yields a definition for a damaged font; it is FontRecord that refuses the
        // tables.
        ASSERT_NE(d, nullptr);
        FontRecord record(d);
        EXPECT_EQ(record.IsValid(), c.valid);
        EXPECT_EQ(record.HasLayout(), c.layout);
        const uint8_t* shape = nullptr;
        int32_t length = 0;
        if (c.valid) {
            // The patched entry at tableAt + 2 is the offset of glyph 1, so that glyph alone is
            // asked for and must fail while the font stays valid.
            EXPECT_EQ(record.GlyphShape(1, &shape, &length), c.at != tableAt + 2);
        }
        // The cut at layoutAt + 10 leaves three 2-byte metrics and two whole advances. The advance
        // of glyph 1 is therefore present, yet 0 is expected because a layout cut short is refused
        // as a whole.
        EXPECT_EQ(record.Advance(1), c.layout ? font.glyphs[1].advance : 0);
    }
}

TEST(FontRecordTest, OtherKindsAndEmptyRecordsAreNotFonts) {
    MovieWriter w(8);
    w.RectangleShape(3, Rect::FromPoints(0, 0, 200, 200), 1, 2, 3).ShowFrame().End();
    LoadedFontMovie l(w);
    EXPECT_FALSE(FontRecord(l.movie.FindDefinition(3)).IsValid());
    // A null definition is a permitted argument, so the result of a failed lookup can be passed
    // straight in.
    EXPECT_FALSE(FontRecord(nullptr).IsValid());
    EXPECT_EQ(FontRecord(nullptr).Name(), "");
}

}  // namespace
