/*
 * Measures text with the movie's own fonts. Every query goes through Resolve, which looks a font
 * up once per name and style and keeps the answer in the map, then scales the font's em-unit
 * tables to the format's size. The records belong to this context, so a pointer from Resolve lasts
 * as long as it does.
 */
#include "text/EmbeddedFontContext.h"

#include "movie/Definition.h"
#include "movie/Movie.h"
#include "text/FontLookup.h"

const FontRecord* EmbeddedFontContext::Resolve(const TextStyle& format, int fileVersion) {
    if (!movie) return nullptr;
    const uint32_t style = format.flags & (kFontFormatBold | kFontFormatItalic | kFontFormatJapanese);
    auto key = std::make_pair(format.FontName(fileVersion), style);
    auto it = fonts.find(key);
    if (it == fonts.end()) {
        const Definition* font = FindFontByNameAndStyle(*movie, key.first.c_str(), style);
        std::unique_ptr<FontRecord> record;
        if (font) record = std::make_unique<FontRecord>(font);
        if (record && !(record->IsValid() && record->HasLayout())) record.reset();
        // A null record is stored too, so a name and style without a usable font is searched for
        // only once.
        it = fonts.emplace(key, std::move(record)).first;
    }
    return it->second.get();
}

void EmbeddedFontContext::GetMetrics(const TextStyle& format, int fileVersion, int32_t* ascent, int32_t* descent) {
    const FontRecord* font = Resolve(format, fileVersion);
    const int64_t size = format.SizeMagnitude();
    *ascent = font ? int32_t(size * font->Ascent() / font->EmUnits()) : 0;
    *descent = font ? int32_t(size * font->Descent() / font->EmUnits()) : 0;
}

int32_t EmbeddedFontContext::MeasureRun(const TextStyle& format, const uint16_t* units, int32_t count,
                                        int fileVersion) {
    const FontRecord* font = Resolve(format, fileVersion);
    if (!font) return 0;
    const int64_t size = format.SizeMagnitude();
    const bool kerning = fileVersion >= 8 && (format.flags & TextStyle::kKerning);
    int32_t width = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t glyph = font->IndexOf(units[i]);
        if (glyph == FontRecord::kNone) continue;
        int32_t advance = font->Advance(glyph);
        if (kerning && i + 1 < count) advance += font->Kerning(units[i], units[i + 1]);
        // Kerning is added in em units before scaling, and each glyph is rounded toward zero by
        // itself. With size 240, 1024 units per em and an advance of 600, a glyph gives 140 and
        // two give 280, not 281.
        width += int32_t(advance * size / font->EmUnits());
    }
    return width;
}

bool EmbeddedFontContext::HasGlyph(const TextStyle& format, uint16_t unit) {
    // Resolve uses the version only to choose the format's name, so 5 or 6 is passed according to
    // whether fontName is filled.
    const FontRecord* font = Resolve(format, format.fontName.empty() ? 5 : 6);
    return !font || font->IndexOf(unit) != FontRecord::kNone;
}

bool EmbeddedFontContext::IsSmallText(const TextStyle& format) {
    const FontRecord* font = Resolve(format, format.fontName.empty() ? 5 : 6);
    return font && (font->Font()->font.flags & FontRecord::kFlagSmallText);
}
