/*
 * Checks which font definition a name and style request finds, in the movie itself, in the movies
 * it imports from and in a table of registered fonts. The tests write small movies with
 * FontsMovie, load them and compare the id of the definition found. Movie versions 8 and 9 are set
 * against each other because style fallback and the search through imports begin with 9.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/FontRecord.h"
#include "support/FontMovie.h"
#include "support/TestFont.h"
#include "text/FontLookup.h"

namespace {

// Style bits of the second font tag, by the style index 0..3.
FontEntry Styled(const char* name, uint8_t flags) {
    FontEntry f = MakeTestFont(name);
    f.flags = flags;
    return f;
}

// A movie of the version holding the listed (id, name, flags) fonts.
MovieWriter FontsMovie(int version, const std::vector<std::tuple<uint16_t, const char*, uint8_t>>& fonts) {
    MovieWriter w(version);
    for (const auto& [id, name, flags] : fonts) w.DefineFont2(id, Styled(name, flags));
    w.ShowFrame().End();
    return w;
}

// 0 stands for "nothing found", so the fonts in these movies need ids other than 0.
uint16_t IdOf(const Definition* d) { return d ? d->id : 0; }

// The movie holds only a regular face. A regular request finds it in version 8 too, but a bold one
// finds nothing there and settles for the regular face from 9 on.
TEST(FontLookupTest, StyleFallbackOnlyFromVersionNine) {
    struct Case {
        int version;
        uint32_t request;
        uint16_t found;
    } cases[] = {
        {8, 0, 1}, {8, kFontFormatBold, 0}, {9, kFontFormatBold, 1}, {10, kFontFormatItalic, 1},
        {8, kFontFormatBold | kFontFormatItalic, 0}, {9, kFontFormatBold | kFontFormatItalic, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " request " << c.request);
        LoadedFontMovie l(FontsMovie(c.version, {{1, "Verdana", 0}}));
        EXPECT_EQ(IdOf(FindFontByNameAndStyle(l.movie, "Verdana", c.request)), c.found);
    }
}

// Each request with every other style present: the first fallback wins; removing the
// styles one by one walks the order the table gives.
TEST(FontLookupTest, FallbacksFollowTheOrderOfEachStyle) {
    // Row is the requested style, columns are the substitutes in order of preference; the
    // requested style itself is left out of its row.
    const uint8_t expected[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 3, 1}, {0, 1, 2}};
    for (uint32_t request = 0; request < 4; request++) {
        for (int present = 0; present < 3; present++) {
            SCOPED_TRACE(testing::Message() << "request " << request << " from fallback " << present);
            std::vector<std::tuple<uint16_t, const char*, uint8_t>> fonts;
            // Only the substitutes from `present` onwards are defined. For request 1 and present 1
            // the movie holds styles 3 and 2 as ids 13 and 12, and 13 must win.
            for (int k = present; k < 3; k++) {
                uint8_t style = expected[request][k];
                fonts.push_back({uint16_t(10 + style), "Face", style});
            }
            LoadedFontMovie l(FontsMovie(9, fonts));
            EXPECT_EQ(IdOf(FindFontByNameAndStyle(l.movie, "Face", request)), 10 + expected[request][present]);
            EXPECT_EQ(FontStyleFallbacks(request)[present], expected[request][present]);
        }
    }
}

TEST(FontLookupTest, JapaneseFlagAndNamesMakeDistinctKeys) {
    LoadedFontMovie l(FontsMovie(9, {{1, "Face", 0}, {2, "Face", FontRecord::kFlagShiftJis}, {3, "Other", 0}}));
    EXPECT_EQ(IdOf(FindFontByNameAndStyle(l.movie, "Face", 0)), 1);
    EXPECT_EQ(IdOf(FindFontByNameAndStyle(l.movie, "Face", kFontFormatJapanese)), 2);
    // Style fallback does not drop the Japanese flag: "Other" exists without it, and the request
    // still misses although the movie is version 9.
    EXPECT_EQ(IdOf(FindFontByNameAndStyle(l.movie, "Other", kFontFormatJapanese)), 0);
    EXPECT_EQ(IdOf(FindFontByNameAndStyle(l.movie, "face", 0)), 0);  // names match exactly
    EXPECT_EQ(IdOf(FindFontByNameAndStyle(l.movie, "Missing", 0)), 0);
    EXPECT_EQ(FindFontByNameAndStyle(l.movie, nullptr, 0), nullptr);
    // An overlong name is an ordinary miss, like a null one.
    EXPECT_EQ(FindFontByNameAndStyle(l.movie, std::string(300, 'x').c_str(), 0), nullptr);
}

TEST(FontLookupTest, ImportedMoviesAreAskedInTurnFromVersionNine) {
    // A imports from B, B from C; C alone has "Shared", B and C both have "Both".
    LoadedFontMovie c(FontsMovie(9, {{30, "Shared", 0}, {31, "Both", 0}}));
    LoadedFontMovie b(FontsMovie(9, {{20, "Both", 0}}));
    b.movie.AddImportSource(&c.movie);
    for (int version : {8, 9}) {
        SCOPED_TRACE(version);
        LoadedFontMovie a(FontsMovie(version, {}));
        a.movie.AddImportSource(&b.movie);
        a.movie.AddImportSource(&b.movie);  // kept once
        // "Shared" is two imports away, so the search has to go on from B into C.
        EXPECT_EQ(IdOf(FindFontByNameAndStyle(a.movie, "Shared", 0)), version >= 9 ? 30 : 0);
        // B's regular face answers the bold request before C's font 31 is considered, so the
        // nearer movie wins even through a style fallback.
        EXPECT_EQ(IdOf(FindFontByNameAndStyle(a.movie, "Both", kFontFormatBold)), version >= 9 ? 20 : 0);
    }
}

// A and B import from each other and neither has the font, so the search has to notice the loop
// and return null rather than recurse forever.
TEST(FontLookupTest, ImportCyclesEnd) {
    LoadedFontMovie a(FontsMovie(9, {}));
    LoadedFontMovie b(FontsMovie(9, {}));
    a.movie.AddImportSource(&b.movie);
    b.movie.AddImportSource(&a.movie);
    EXPECT_EQ(FindFontByNameAndStyle(a.movie, "Nowhere", 0), nullptr);
}

TEST(FontLookupTest, AMovieThatWentAwayIsPassedOver) {
    LoadedFontMovie a(FontsMovie(9, {}));
    {
        LoadedFontMovie b(FontsMovie(9, {{5, "Gone", 0}}));
        a.movie.AddImportSource(&b.movie);
        EXPECT_EQ(IdOf(FindFontByNameAndStyle(a.movie, "Gone", 0)), 5);
    }
    // b was destroyed at the end of the inner block while a had it as an import source; the lookup
    // must give null and not reach into the dead movie.
    EXPECT_EQ(FindFontByNameAndStyle(a.movie, "Gone", 0), nullptr);
}

// Answers from a plain map and records the keys it is asked for in order, which makes the lookup's
// fallback sequence visible. `asked` is mutable because the overridden method is const.
class FakeRegisteredFonts : public RegisteredFontTable {
public:
    const Definition* FindRegisteredFont(const Movie&, const char* key) const override {
        asked.push_back(key);
        auto it = fonts.find(key);
        return it == fonts.end() ? nullptr : it->second;
    }
    std::map<std::string, const Definition*> fonts;
    mutable std::vector<std::string> asked;
};

TEST(FontLookupTest, RegisteredFontsServeSecondEngineMoviesOnly) {
    LoadedFontMovie source(FontsMovie(9, {{4, "Library", 0}}));
    const Definition* font = source.movie.FindDefinition(4);
    for (bool secondEngine : {false, true}) {
        SCOPED_TRACE(secondEngine);
        MovieWriter w(9);
        w.FileAttributes(secondEngine ? Movie::kAttributeSecondEngine : 0).ShowFrame().End();
        LoadedFontMovie l(w);
        FakeRegisteredFonts table;
        // Only the last substitute for bold italic is registered, so a hit proves that the three
        // keys before it were tried and missed.
        table.fonts["Script italic"] = font;
        EXPECT_EQ(FindFontByNameAndStyle(l.movie, "Script", kFontFormatBold | kFontFormatItalic, &table),
                  secondEngine ? font : nullptr);
        if (secondEngine) {
            // Bold italic, then regular, bold, italic.
            EXPECT_EQ(table.asked, (std::vector<std::string>{"Script boldItalic", "Script regular", "Script bold",
                                                              "Script italic"}));
        }
        // The table is optional: with a null one the same movie simply finds nothing.
        EXPECT_EQ(FindFontByNameAndStyle(l.movie, "Script", 0, nullptr), nullptr);
    }
}

}  // namespace
