/*
 * Finds a font by name and style, trying the movie's own fonts first, then the movies it imports
 * from, and last an optional table of registered fonts. Find does the search and calls itself for
 * each import source, so every movie on the way applies the rules of its own version.
 */
#include "text/FontLookup.h"

#include <cstring>
#include <string>

#include "movie/Movie.h"

namespace {

constexpr int32_t kStyleFallbackVersion = 9;
constexpr size_t kMaxFontName = 255;
constexpr char kStyleBase = 0x20;

const char* const kRegisteredStyleNames[4] = {"regular", "bold", "italic", "boldItalic"};

const Definition* FindByKey(const Movie& movie, const char* name, uint32_t style, uint32_t japanese) {
    char key[kMaxFontName + 2];
    size_t length = std::strlen(name);
    if (length > kMaxFontName) return nullptr;
    // Style and Japanese flag are folded into one leading character: plain style 0 gives a space,
    // style 1 gives '!'. The buffer has room for this character, 255 name bytes and the
    // terminator.
    key[0] = char(kStyleBase + japanese + style);
    std::memcpy(key + 1, name, length + 1);
    return movie.FindFontByKey(key);
}

const Definition* FindRegistered(const Movie& movie, const char* name, uint32_t style,
                                 const RegisteredFontTable& table) {
    std::string key = std::string(name) + " " + kRegisteredStyleNames[style];
    return table.FindRegisteredFont(movie, key.c_str());
}

// Import chains longer than this are taken for cycles.
constexpr int32_t kMaxImportDepth = 32;

const Definition* Find(const Movie& movie, const char* name, uint32_t formatFlags,
                       const RegisteredFontTable* registered, int32_t depth);

}  // namespace

const uint8_t* FontStyleFallbacks(uint32_t style) {
    // Rows are indexed by the wanted style and list the other three in order of preference: style
    // 1 tries 0, then 3, then 2.
    static const uint8_t kOrder[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 3, 1}, {0, 1, 2}};
    return kOrder[style & 3];
}

const Definition* FindFontByNameAndStyle(const Movie& movie, const char* name, uint32_t formatFlags,
                                         const RegisteredFontTable* registered) {
    return name ? Find(movie, name, formatFlags, registered, 0) : nullptr;
}

namespace {

const Definition* Find(const Movie& movie, const char* name, uint32_t formatFlags,
                       const RegisteredFontTable* registered, int32_t depth) {
    uint32_t style = formatFlags & (kFontFormatBold | kFontFormatItalic);
    uint32_t japanese = formatFlags & kFontFormatJapanese;
    if (const Definition* font = FindByKey(movie, name, style, japanese)) return font;
    bool newRules = movie.GetVersion() >= kStyleFallbackVersion;
    if (newRules) {
        // Another style in this movie wins over an exact match in an imported one, because imports
        // are searched only afterwards.
        for (int i = 0; i < 3; i++)
            if (const Definition* font = FindByKey(movie, name, FontStyleFallbacks(style)[i], japanese)) return font;
        const Definition* imported = nullptr;
        movie.ForEachImportSource([&](Movie* source) {
            // The walk over the sources is not stopped early, so the check on imported keeps the
            // first hit and skips the rest.
            if (!imported && depth < kMaxImportDepth)
                imported = Find(*source, name, formatFlags, registered, depth + 1);
        });
        if (imported) return imported;
    }
    // The registered table serves second-engine movies only, and its keys carry no Japanese flag.
    if (!registered || !movie.IsSecondEngineMovie()) return nullptr;
    if (const Definition* font = FindRegistered(movie, name, style, *registered)) return font;
    for (int i = 0; i < 3; i++)
        if (const Definition* font = FindRegistered(movie, name, FontStyleFallbacks(style)[i], *registered))
            return font;
    return nullptr;
}

}  // namespace
