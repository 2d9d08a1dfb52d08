/*
 * Prints one line for each font and then one for each static text that the movie itself owns.
 * Definitions are first gathered by id, so the output follows the ids and not the order of the
 * file. A static text is turned into characters by looking up each glyph's code in its font.
 */
#include "InspectFonts.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "movie/FontRecord.h"
#include "movie/Movie.h"
#include "movie/StaticText.h"

namespace {

const char* StyleName(const FontRecord& font) {
    static const char* const kNames[4] = {"regular", "bold", "italic", "bold-italic"};
    // Bold adds 1 and italic adds 2, so a font with both picks name 3.
    return kNames[(font.IsBold() ? 1 : 0) | (font.IsItalic() ? 2 : 0)];
}

void PrintFont(const Definition* d) {
    FontRecord font(d);
    std::printf("font %u tag %u name \"%s\" style %s", unsigned(d->id), unsigned(d->tagCode), font.Name().c_str(),
                StyleName(font));
    if (!font.IsValid()) {
        std::printf(" damaged\n");
        return;
    }
    // -1 stands for no code seen yet; glyphs without a code are left out of the range.
    int32_t low = -1, high = -1;
    for (int32_t i = 0; i < font.GlyphCount(); i++) {
        int32_t code = font.CodeOf(i);
        if (code == FontRecord::kNone) continue;
        low = low < 0 ? code : std::min(low, code);
        high = std::max(high, code);
    }
    std::printf(" glyphs %d", font.GlyphCount());
    if (low >= 0) std::printf(" codes 0x%04x..0x%04x", unsigned(low), unsigned(high));
    std::printf(" layout %s", font.HasLayout() ? "yes" : "no");
    if (font.HasLayout()) std::printf(" ascent %d descent %d leading %d", font.Ascent(), font.Descent(), font.Leading());
    std::printf("\n");
}

struct TextChars {
    std::string chars;
    int32_t glyphs = 0;
};

bool AddChar(void* user, const StaticGlyph& g) {
    TextChars& t = *static_cast<TextChars*>(user);
    int32_t code = FontRecord(g.font).CodeOf(g.index);
    // A code outside printable ASCII shows as a question mark, so the string keeps one character
    // per glyph.
    t.chars += code >= 0x20 && code < 0x7f ? char(code) : '?';
    t.glyphs++;
    return true;
}

void PrintStaticText(const Definition* d) {
    TextChars t;
    StaticText::WalkEnd end = StaticText::ForEachGlyph(d, Matrix(), AddChar, &t);
    // The glyphs met before a walk stopped early are still printed, marked as damaged.
    std::printf("text %u glyphs %d \"%s\"%s\n", unsigned(d->id), t.glyphs, t.chars.c_str(),
                end == StaticText::WalkEnd::kFinished ? "" : " damaged");
}

}  // namespace

void PrintFontsAndStaticTexts(const Movie& movie) {
    std::map<uint16_t, const Definition*> fonts, texts;
    movie.ForEachDefinition([&](const Definition* d) {
        // Definitions that belong to another movie are skipped.
        if (d->owner != &movie) return;
        if (d->kind == kKindFont) fonts[d->id] = d;
        if (d->kind == kKindStaticText) texts[d->id] = d;
    });
    for (const auto& [id, d] : fonts) PrintFont(d);
    for (const auto& [id, d] : texts) PrintStaticText(d);
}
