/*
 * Draws the glyphs as style-less outlines, then collects them with their metrics into a font
 * entry. The demo text builds that font at scale 1, defines it first, looks its glyphs up by code,
 * and places two coloured runs that refer to glyphs by index.
 */
#include "support/TestFont.h"

#include "support/ShapeWriter.h"

namespace {

std::vector<uint8_t> Outline(ShapeWriter& s) { return s.RecordsWithoutStyles(); }

ShapeWriter GlyphWriter() {
    ShapeWriter s(kTagCodeShape);
    // No fill is added to a table here, so one index bit is forced to let Fill1(1) fit.
    s.ForceIndexBits(1, 0);
    return s;
}

}  // namespace

TextRecordEntry MakeTextRun(uint16_t fontId, uint16_t height, uint32_t argb, int16_t x, int16_t y,
                            std::vector<std::pair<uint32_t, int32_t>> glyphs) {
    TextRecordEntry r;
    r.fontId = fontId;
    r.height = height;
    r.hasColour = true;
    r.argb = argb;
    // Both coordinates are flagged, so a run states its own pen position instead of following on
    // from the run before.
    r.hasX = r.hasY = true;
    r.x = x;
    r.y = y;
    r.glyphs = std::move(glyphs);
    return r;
}

FontEntry MakeTestFont(const char* name, bool withLayout, int32_t k) {
    FontEntry font;
    font.name = name;
    font.withLayout = withLayout;
    font.ascent = uint16_t(kTestFontAscent * k);
    font.descent = uint16_t(kTestFontDescent * k);
    font.leading = int16_t(kTestFontLeading * k);
    // Advance and bounds come in 1024-unit values and are scaled here, but the outline must
    // already be scaled by the caller. With k = 20, an advance of 600 becomes 12000.
    auto add = [&](uint16_t code, int16_t advance, ShapeWriter& s, ::Rect bounds) {
        FontGlyphEntry g;
        g.code = code;
        g.outline = Outline(s);
        g.advance = int16_t(advance * k);
        g.bounds = ::Rect::FromPoints(bounds.xmin * k, bounds.ymin * k, bounds.xmax * k, bounds.ymax * k);
        font.glyphs.push_back(g);
    };
    ShapeWriter space = GlyphWriter();
    space.Move(0, 0);
    add(' ', 300, space, ::Rect::FromPoints(0, 0, 0, 0));
    ShapeWriter bar = GlyphWriter();
    bar.Fill1(1).Rect(80 * k, -380 * k, 420 * k, -300 * k);
    add('-', 500, bar, ::Rect::FromPoints(80, -380, 420, -300));
    ShapeWriter box = GlyphWriter();
    box.Fill1(1).Rect(80 * k, -700 * k, 520 * k, 0);
    add('B', 600, box, ::Rect::FromPoints(80, -700, 520, 0));
    ShapeWriter stem = GlyphWriter();
    stem.Fill1(1).Rect(100 * k, -700 * k, 300 * k, 0);
    add('I', 400, stem, ::Rect::FromPoints(100, -700, 300, 0));
    ShapeWriter ring = GlyphWriter();
    // The inner square runs from x 440 back to 160, so it winds against the outer one and the fill
    // stays between the two, leaving the hole empty.
    ring.Fill1(1).Rect(60 * k, -700 * k, 540 * k, 0).Rect(440 * k, -600 * k, 160 * k, -100 * k);
    add('O', 600, ring, ::Rect::FromPoints(60, -700, 540, 0));
    ShapeWriter oval = GlyphWriter();
    oval.Fill1(1).Ellipse(300 * k, -250 * k, 220 * k, 250 * k);
    add('o', 600, oval, ::Rect::FromPoints(80, -500, 520, 0));
    font.kerning = {{'B', 'O', int16_t(kTestFontKernBO * k)}, {'I', 'I', int16_t(kTestFontKernII * k)}};
    return font;
}

void WriteDemoStaticText(MovieWriter& w) {
    FontEntry font = MakeTestFont("Blocks");
    w.DefineFont2(kDemoFontId, font);
    auto index = [&](uint16_t code) {
        for (size_t i = 0; i < font.glyphs.size(); i++)
            if (font.glyphs[i].code == code) return uint32_t(i);
        // An unknown code falls back to glyph 0, the space.
        return uint32_t(0);
    };
    constexpr uint16_t kHeight = 480;
    auto run = [&](const char* text, uint32_t argb, int16_t x) {
        std::vector<std::pair<uint32_t, int32_t>> glyphs;
        for (const char* c = text; *c; c++) {
            uint32_t i = index(uint16_t(*c));
            // Converts em units to twips, rounding down: 'B' gives 600 * 480 / 1024 = 281. Kerning
            // is not applied.
            glyphs.push_back({i, font.glyphs[i].advance * kHeight / 1024});
        }
        return MakeTextRun(kDemoFontId, kHeight, argb, x, 0, std::move(glyphs));
    };
    // "BOI" advances 281 + 281 + 187 = 749 twips, so the second run at 800 clears it.
    std::vector<TextRecordEntry> records = {run("BOI", 0xFF203060, 0), run(" - Boo", 0xFFB04020, 800)};
    w.DefineText(kDemoTextId, ::Rect::FromPoints(0, -400, 2400, 100), Matrix::Fixed(0x10000, 0, 0, 0x10000, 0, 0),
                 records, kTagCodeStaticText);
    // The offset is 420, 385 in pixels; with the text bounds it covers x 420..540 and y 365..390,
    // inside the stage.
    w.PlaceObject(kDemoTextId, kDemoTextDepth, Matrix::Fixed(0x10000, 0, 0, 0x10000, 8400, 7700));
}
