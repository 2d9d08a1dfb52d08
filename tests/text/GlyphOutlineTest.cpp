/*
 * Checks the two readers of embedded font data: the one that turns a glyph's shape records into
 * move, line and curve commands with bounds and alignment zones, and the one that hashes a font's
 * content. Fonts are written into a movie by MovieWriter, loaded again and read through their
 * definition. The player's abort counter separates the two kinds of failure: a glyph that is
 * merely absent leaves it alone, while damaged data raises it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/FontRecord.h"
#include "support/FontMovie.h"
#include "support/ShapeWriter.h"
#include "support/TestFont.h"
#include "text/FontContentHash.h"
#include "text/GlyphOutline.h"

namespace {

constexpr uint16_t kFontId = 3;

// The tag code must suit the font's coordinates: the third font tag expects them 20 times larger
// than the second.
MovieWriter OneFont(const FontEntry& font, int code = kTagCodeFont2) {
    MovieWriter w(9);
    w.DefineFont2(kFontId, font, code);
    w.ShowFrame().End();
    return w;
}

// One expected command without control points; kind 0 is a move and 1 a line.
struct Step {
    uint32_t kind;
    float x, y;
};

// The writer's boxes come back as moves and lines in font units, y turned upwards, in
// both unit forms (the third tag's coordinates are divided by 20).
TEST(GlyphOutlineTest, BoxesComeBackAsWrittenWithYUp) {
    struct Case {
        uint16_t code;
        std::vector<Step> steps;
        float xmin, ymin, xmax, ymax;
    } cases[] = {
        {'B', {{0, 80, 700}, {1, 520, 700}, {1, 520, 0}, {1, 80, 0}, {1, 80, 700}}, 80, 0, 520, 700},
        {'-', {{0, 80, 380}, {1, 420, 380}, {1, 420, 300}, {1, 80, 300}, {1, 80, 380}}, 80, 300, 420, 380},
        {'O',
         {{0, 60, 700}, {1, 540, 700}, {1, 540, 0}, {1, 60, 0}, {1, 60, 700},
          {0, 440, 600}, {1, 160, 600}, {1, 160, 100}, {1, 440, 100}, {1, 440, 600}},
         60, 0, 540, 700},
    };
    for (int32_t scale : {1, 20}) {
        // At scale 20 the right edge of 'B' is stored as 10400 and must still read back as 520,
        // with the same 1024 units per em.
        LoadedFontMovie l(OneFont(MakeTestFont("Blocks", true, scale), scale == 20 ? kTagCodeFont3 : kTagCodeFont2));
        const Definition* font = l.movie.FindDefinition(kFontId);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " glyph " << char(c.code));
            GlyphOutline outline;
            ASSERT_TRUE(BuildGlyphOutline(font, c.code, &outline));
            EXPECT_EQ(outline.code, c.code);
            EXPECT_EQ(outline.unitsPerEm, 1024.0f);
            ASSERT_EQ(outline.commands.size(), c.steps.size());
            for (size_t i = 0; i < c.steps.size(); i++) {
                EXPECT_EQ(outline.commands[i].kind, c.steps[i].kind) << i;
                EXPECT_FLOAT_EQ(outline.commands[i].x, c.steps[i].x) << i;
                EXPECT_FLOAT_EQ(outline.commands[i].y, c.steps[i].y) << i;
            }
            EXPECT_FLOAT_EQ(outline.xmin, c.xmin);
            EXPECT_FLOAT_EQ(outline.ymin, c.ymin);
            EXPECT_FLOAT_EQ(outline.xmax, c.xmax);
            EXPECT_FLOAT_EQ(outline.ymax, c.ymax);
        }
        EXPECT_EQ(l.player.aborts, 0);
    }
}

TEST(GlyphOutlineTest, CurvesKeepTheirControlPointsAndWidenTheBounds) {
    LoadedFontMovie l(OneFont(MakeTestFont()));
    GlyphOutline outline;
    ASSERT_TRUE(BuildGlyphOutline(l.movie.FindDefinition(kFontId), 'o', &outline));
    // One move and eight curves.
    ASSERT_EQ(outline.commands.size(), 9u);
    EXPECT_EQ(outline.commands[0].kind, GlyphOutline::kMove);
    EXPECT_FLOAT_EQ(outline.commands[0].x, 520);
    EXPECT_FLOAT_EQ(outline.commands[0].y, 250);
    for (size_t i = 1; i < 9; i++) {
        const GlyphOutline::Command& c = outline.commands[i];
        EXPECT_EQ(c.kind, GlyphOutline::kCurve);
        // Ends on the ellipse (centre 300, 250; radii 220, 250); controls outside it.
        double ex = (c.x - 300) / 220.0, ey = (c.y - 250) / 250.0;
        EXPECT_NEAR(ex * ex + ey * ey, 1.0, 0.02) << i;
        double cx = (c.cx - 300) / 220.0, cy = (c.cy - 250) / 250.0;
        // For eight equal arcs a control point lies 1 / cos(22.5°), about 1.082 radii out, which
        // squares to about 1.17 and clears the 1.05 asked for.
        EXPECT_GT(cx * cx + cy * cy, 1.05) << i;
    }
    EXPECT_NEAR(outline.xmin, 80, 1);
    EXPECT_NEAR(outline.xmax, 520, 1);
    EXPECT_NEAR(outline.ymin, 0, 1);
    EXPECT_NEAR(outline.ymax, 500, 1);
}

// The curve itself peaks halfway to its control point, at 450, but the bounds take the control
// point as it is and report 900. The written y of -900 comes back positive because the axis is
// turned.
TEST(GlyphOutlineTest, BoundsTakeInControlPointsOffTheOutline) {
    FontEntry font;
    font.name = "Arch";
    ShapeWriter s(kTagCodeShape);
    s.ForceIndexBits(1, 0).Fill1(1).Move(0, 0).CurveTo(300, -900, 600, 0).LineTo(0, 0);
    font.glyphs.push_back({'n', s.RecordsWithoutStyles(), 600, Rect()});
    LoadedFontMovie l(OneFont(font));
    GlyphOutline outline;
    ASSERT_TRUE(BuildGlyphOutline(l.movie.FindDefinition(kFontId), 'n', &outline));
    ASSERT_EQ(outline.commands.size(), 3u);
    EXPECT_EQ(outline.commands[1].kind, GlyphOutline::kCurve);
    EXPECT_FLOAT_EQ(outline.commands[1].cx, 300);
    EXPECT_FLOAT_EQ(outline.commands[1].cy, 900);
    EXPECT_FLOAT_EQ(outline.commands[1].x, 600);
    EXPECT_FLOAT_EQ(outline.commands[1].y, 0);
    EXPECT_FLOAT_EQ(outline.ymax, 900);
    EXPECT_FLOAT_EQ(outline.ymin, 0);
}

// A missing glyph, an empty one and a null font are normal answers: the call returns false and the
// abort counter stays at 0.
TEST(GlyphOutlineTest, GlyphsWithoutAnOutlineOrCodeFailQuietly) {
    LoadedFontMovie l(OneFont(MakeTestFont()));
    const Definition* font = l.movie.FindDefinition(kFontId);
    GlyphOutline outline;
    EXPECT_FALSE(BuildGlyphOutline(font, ' ', &outline));  // a move only
    EXPECT_FALSE(BuildGlyphOutline(font, 'Z', &outline));  // not in the code table
    EXPECT_FALSE(BuildGlyphOutline(nullptr, 'B', &outline));
    EXPECT_EQ(l.player.aborts, 0);
}

TEST(GlyphOutlineTest, DamagedGlyphDataSetsTheAbortFlag) {
    FontEntry font = MakeTestFont("Blocks", false);
    std::vector<uint8_t> body = MovieWriter::Font2Body(kFontId, font);
    // Bytes before the glyph offset table: id 2, flags 1, language 1, name length 1, the name,
    // glyph count 2. For "Blocks" that is 13.
    size_t tableAt = 2 + 1 + 1 + 1 + font.name.size() + 2;
    // Glyph 'B' (index 2) now starts on the last code byte: its records run off the end.
    uint32_t last = uint32_t(body.size() - tableAt - 1);
    // Offsets are two bytes each, low byte first, so glyph 2 has its entry at byte 4 of the table.
    // They count from the start of the table, which is why tableAt was subtracted.
    body[tableAt + 4] = uint8_t(last);
    body[tableAt + 5] = uint8_t(last >> 8);
    struct Case {
        const char* label;
        std::vector<uint8_t> body;
        uint16_t code;
    } cases[] = {
        {"records past the data", body, 'B'},
        {"code table outside", [&] {
             std::vector<uint8_t> b = MovieWriter::Font2Body(kFontId, font);
             // The entry after the last glyph's offset locates the code table. A high byte of 0x7f
             // moves it to 0x7f00 or beyond, far outside this small body.
             b[tableAt + font.glyphs.size() * 2 + 1] = 0x7f;
             return b;
         }(), 'I'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MovieWriter w(9);
        w.Tag(kTagCodeFont2, c.body, true).ShowFrame().End();
        LoadedFontMovie l(w);
        GlyphOutline outline;
        // Read after loading, so that only aborts raised by building the outline are counted.
        int before = l.player.aborts;
        EXPECT_FALSE(BuildGlyphOutline(l.movie.FindDefinition(kFontId), c.code, &outline));
        EXPECT_EQ(l.player.aborts, before + 1);
        EXPECT_TRUE(outline.commands.empty());
    }
}

TEST(GlyphOutlineTest, ZonesComeFromTheAlignZonesTag) {
    FontEntry font = MakeTestFont();
    MovieWriter w(9);
    w.DefineFont2(kFontId, font);
    std::vector<GlyphZoneEntry> zones(font.glyphs.size());
    // Each word packs two zone values with the low half first: 0x3c003800 comes out as 0x3800,
    // then 0x3c00. Flags 0x03 mark both pairs valid.
    zones[2] = {0x3c003800, 0x40004400, 0x03};  // 'B'
    w.FontAlignZones(kFontId, 1, zones).ShowFrame().End();
    LoadedFontMovie l(w);
    const Definition* d = l.movie.FindDefinition(kFontId);
    EXPECT_EQ(d->font.zoneHint, 1);
    GlyphOutline outline;
    ASSERT_TRUE(BuildGlyphOutline(d, 'B', &outline));
    GetGlyphZones(d, &outline);
    EXPECT_EQ(outline.zones[0], 0x3800);
    EXPECT_EQ(outline.zones[1], 0x3c00);
    EXPECT_EQ(outline.zones[2], 0x4400);
    EXPECT_EQ(outline.zones[3], 0x4000);
    EXPECT_EQ(outline.zoneFlags, GlyphOutline::kStemZoneValid | GlyphOutline::kBarZoneValid);
    ASSERT_TRUE(BuildGlyphOutline(d, 'I', &outline));
    // A leftover value is planted to show that GetGlyphZones overwrites the fields even for a
    // glyph whose zone entry is empty.
    outline.zones[0] = 7;
    GetGlyphZones(d, &outline);
    EXPECT_EQ(outline.zones[0], 0);
    EXPECT_EQ(outline.zoneFlags, 0u);
}

TEST(GlyphOutlineTest, ZoneValuesDecodeAsHalfFloatsOfTheirOwnBias) {
    struct Case {
        uint16_t word;
        double value;
    } cases[] = {{0, 0.0}, {0x4000 | 512, 0.5}, {0x4000, 0.0}, {0x4400 | 256, 0.5}, {0xC000 | 512, -0.5}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ZoneValueToDouble(c.word), c.value) << std::hex << c.word;
}

TEST(FontContentHashTest, HashOfBytes) {
    // Values from an independent implementation of the same mixing steps.
    struct Case {
        // The lengths 0 to 4 and 7 leave every possible remainder after groups of four bytes.
        std::vector<uint8_t> bytes;
        uint32_t hash;
    } cases[] = {
        {{}, 0u},
        {{0x01}, 0x074bba9au},
        {{0xff, 0x80}, 0xe5d75485u},
        {{'a', 'b', 'c'}, 0x1d272c17u},
        {{'a', 'b', 'c', 'd'}, 0x1cb7712cu},
        {{0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32}, 0x7d14d3c1u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HashFontBytes(c.bytes.data(), int32_t(c.bytes.size())), c.hash) << c.bytes.size();
}

TEST(FontContentHashTest, EqualShapesShareAHashWhateverTheNameAndLayout) {
    FontEntry changed = MakeTestFont();
    // One glyph takes its neighbour's outline while codes and advances stay, so only the shapes
    // can make this hash differ.
    changed.glyphs[2].outline = changed.glyphs[3].outline;
    MovieWriter w(9);
    w.DefineFont2(1, MakeTestFont("One"));
    w.DefineFont2(2, MakeTestFont("Two", false));
    w.DefineFont2(3, changed);
    w.DefineFont(4, MakeTestFont("Old"));
    w.ShowFrame().End();
    LoadedFontMovie l(w);
    uint32_t one = GetFontContentHash(l.movie.FindDefinition(1));
    EXPECT_NE(one, 0u);
    EXPECT_EQ(GetFontContentHash(l.movie.FindDefinition(2)), one);
    EXPECT_NE(GetFontContentHash(l.movie.FindDefinition(3)), one);
    // The first call stores its result in the definition, so the glyph data need not be walked
    // again.
    EXPECT_EQ(l.movie.FindDefinition(1)->font.contentHash, one);  // kept
    EXPECT_NE(GetFontContentHash(l.movie.FindDefinition(4)), 0u);
    EXPECT_EQ(l.player.aborts, 0);
}

TEST(FontContentHashTest, DamagedOffsetsGiveNoHash) {
    FontEntry font = MakeTestFont();
    std::vector<uint8_t> body = MovieWriter::Font2Body(1, font);
    // Position of the code table's offset, the entry after the last glyph's; its high byte is
    // overwritten next.
    size_t codeEntry = 2 + 1 + 1 + 1 + font.name.size() + 2 + font.glyphs.size() * 2;
    body[codeEntry + 1] = 0x7f;
    MovieWriter w(9);
    w.Tag(kTagCodeFont2, body, true).ShowFrame().End();
    LoadedFontMovie l(w);
    // 0 means that no hash could be made, so it must not be compared as if it were one; the abort
    // flag is raised once as well.
    EXPECT_EQ(GetFontContentHash(l.movie.FindDefinition(1)), 0u);
    EXPECT_EQ(l.player.aborts, 1);
}

}  // namespace
