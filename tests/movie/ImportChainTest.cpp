// Imports across movies: chains of libraries, the export names an import adds, the
// library's init actions queued once per importing movie, the version rules, and the
// refusal between movies of the two script engines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/SceneRoot.h"

namespace {

constexpr int kLevels = 3;

class LevelsPlayer : public MoviePlayerHooks {
public:
    Movie* FindLevel(int32_t level) const override { return level >= 0 && level < kLevels ? levels[level] : nullptr; }
    int32_t FindLevelByUrl(const char* url) const override {
        for (int i = 0; i < kLevels; i++)
            if (levels[i] && levels[i]->GetUrl() == url) return i;
        return -1;
    }
    bool AllowsImportUrl(const Movie&, const char*) override { return true; }
    int RequestImportPermission(Movie&, Movie&) override { return 1; }
    bool IsLevelZeroMovie(const Movie&) const override { return true; }
    void ReportImportEngineMismatch(Movie& importer, Movie& source) override {
        mismatches.push_back({&importer, &source});
    }
    Movie* levels[kLevels] = {};
    std::vector<std::pair<Movie*, Movie*>> mismatches;
};

// Movies at levels 0 (A), 1 (B) and 2 (C), loaded in the order C, B, A so that every
// import finds its source ready.
struct Chain {
    Chain() {
        services.player = &player;
        for (int i = 0; i < kLevels; i++) {
            movies[i] = std::make_unique<Movie>(services);
            movies[i]->SetUrl("level" + std::to_string(i) + ".qvx");
            movies[i]->SetLevelDepth(i);
            player.levels[i] = movies[i].get();
        }
    }
    void Load(int level, const MovieWriter& w) {
        files[level] = w.Finish();
        Movie& m = *movies[level];
        m.AttachToScene(&scene);
        m.ReceiveData(files[level].data(), int32_t(files[level].size()));
        m.GotoFrame(0, false);
    }
    // Init-action entries queued with the movie as their target.
    int InitActionsFor(const Movie* movie) const {
        int n = 0;
        for (const ActionFifoEntry* e = scene.initQueue.head; e; e = e->next)
            if (e->timeline == movie) n++;
        return n;
    }
    Movie& A() { return *movies[0]; }
    Movie& B() { return *movies[1]; }
    Movie& C() { return *movies[2]; }

    LevelsPlayer player;
    MovieServices services;
    std::vector<uint8_t> files[kLevels];
    std::unique_ptr<Movie> movies[kLevels];
    // Goes before the movies, as a player's scene does.
    SceneRoot scene{&player};
};

// C exports a shape twice and a sprite with init actions.
MovieWriter Library(int version, bool secondEngine = false) {
    MovieWriter c(version);
    if (secondEngine) c.FileAttributes(Movie::kAttributeSecondEngine);
    c.RectangleShape(4, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    c.RectangleShape(5, Rect::Of(0, 20, 0, 20), 2, 2, 2);
    MovieWriter inner;
    inner.ShowFrame().End();
    c.DefineSprite(9, inner);
    c.InitAction(9, Bytes({0x07, 0x00}));
    c.Export({{4, "Part"}, {5, "Other"}, {9, "Clip"}});
    c.ShowFrame().End();
    return c;
}

MovieWriter Importer(int version, const std::string& url, const std::vector<std::pair<uint16_t, std::string>>& names,
                     bool secondImport = false) {
    MovieWriter w(version);
    int code = version >= 8 ? kTagCodeImport2 : kTagCodeImport;
    w.Import(url, names, code);
    if (secondImport) w.Import(url, {{names[0].first + 100, names[0].second}}, code);
    w.ShowFrame().End();
    return w;
}

TEST(ImportChain, ANameTravelsFromCThroughBToA) {
    Chain chain;
    chain.Load(2, Library(7));
    chain.Load(1, Importer(7, "level2.qvx", {{20, "Part"}, {21, "Clip"}}));
    chain.Load(0, Importer(7, "level1.qvx", {{30, "Part"}}));
    const Definition* part = chain.C().FindDefinition(4);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(chain.B().FindDefinition(20), part);
    // B now exports the imported name itself, so A's import of it from B resolves.
    EXPECT_EQ(chain.B().LookupExportName("Part"), part);
    EXPECT_EQ(chain.A().FindDefinition(30), part);
    // A name that B never imported is found from A through B's table of sources.
    EXPECT_EQ(chain.A().LookupExportName("Other"), chain.C().FindDefinition(5));
    EXPECT_EQ(chain.A().LookupExportName("Missing"), nullptr);
    EXPECT_TRUE(chain.A().HasImportedFrom(&chain.B()));
    EXPECT_TRUE(chain.B().HasImportedFrom(&chain.C()));
    EXPECT_FALSE(chain.A().HasImportedFrom(&chain.C()));
}

TEST(ImportChain, LibraryInitActionsRunOncePerImporter) {
    Chain chain;
    chain.Load(2, Library(7));
    // Two names in one tag and a second tag: the library is new to B only once.
    chain.Load(1, Importer(7, "level2.qvx", {{20, "Part"}, {21, "Other"}}, true));
    EXPECT_EQ(chain.InitActionsFor(&chain.B()), 1);
    EXPECT_EQ(chain.B().FindDefinition(120), chain.C().FindDefinition(4));
}

TEST(ImportChain, VersionFiveKeepsNamesAndInitActionsToItself) {
    Chain chain;
    chain.Load(2, Library(5));
    chain.Load(1, Importer(5, "level2.qvx", {{20, "Part"}}));
    EXPECT_EQ(chain.B().FindDefinition(20), chain.C().FindDefinition(4));
    EXPECT_EQ(chain.B().LookupExportName("Part"), nullptr);
    EXPECT_EQ(chain.InitActionsFor(&chain.B()), 0);
    EXPECT_FALSE(chain.B().HasImportedFrom(&chain.C()));
}

TEST(ImportChain, AnIdTheImporterDefinesKeepsItsOwnRecord) {
    Chain chain;
    chain.Load(2, Library(7));
    MovieWriter b(7);
    b.RectangleShape(20, Rect::Of(0, 30, 0, 30), 3, 3, 3);
    b.Import("level2.qvx", {{20, "Part"}});
    b.ShowFrame().End();
    chain.Load(1, b);
    ASSERT_NE(chain.B().FindDefinition(20), nullptr);
    EXPECT_EQ(chain.B().FindDefinition(20)->kind, kKindShape);
    EXPECT_EQ(chain.B().FindDefinition(20)->owner, &chain.B());
}

TEST(ImportChain, MoviesOfTheTwoEnginesImportNothingFromEachOther) {
    struct Case {
        bool librarySecond, importerSecond;
        size_t mismatches;
    } cases[] = {{true, false, 1}, {false, true, 1}, {true, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.librarySecond << c.importerSecond);
        Chain chain;
        chain.Load(2, Library(9, c.librarySecond));
        MovieWriter b(9);
        if (c.importerSecond) b.FileAttributes(Movie::kAttributeSecondEngine);
        b.Import("level2.qvx", {{20, "Part"}}, kTagCodeImport2);
        b.ShowFrame().End();
        chain.Load(1, b);
        EXPECT_EQ(chain.B().FindDefinition(20), nullptr);
        EXPECT_EQ(chain.B().GetImportSourceLevel(), -1);
        ASSERT_EQ(chain.player.mismatches.size(), c.mismatches);
        if (c.mismatches) {
            EXPECT_EQ(chain.player.mismatches[0].first, &chain.B());
            EXPECT_EQ(chain.player.mismatches[0].second, &chain.C());
        }
    }
}

}  // namespace
