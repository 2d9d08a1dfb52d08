// Scripting between movies of given origins in one player (OpenAs and LoadLevelAs name
// where each came from): the running context of each piece of code decides what it
// reaches of the other movie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "foundation/TextHelpers.h"
#include "player/HeadlessMoviePlayer.h"
#include "security/SecurityContext.h"
#include "security/SecurityContextTable.h"
#include "support/PlayerFixtures.h"

namespace {

// Two movies of given origins in one player: level 0 keeps a secret and may make a
// grant; level 1 reads it, writes beside it and traces what it read. Whether the read
// and the write reach level 0 is the scripting-access rule between their contexts.
class ScriptingAccess : public PlayerTest {
protected:
    // System.security.<method>(domain), its result dropped.
    static std::string Grant(const char* method, const char* domain) {
        if (!method) return "";
        return std::string("Push \"") + domain + "\" 1 \"System\"\nGetVariable\nPush \"security\"\nGetMember\nPush \"" +
               method + "\"\nCallMethod\nPop\n";
    }
    static constexpr const char* kKeep = "Push \"secret\" \"s0\"\nSetVariable\n";
    static constexpr const char* kRead =
        "Push \"_level0:secret\"\nGetVariable\nTrace\nPush \"_level0:written\" \"b\"\nSetVariable\n";
    std::string Keeper(int version, const std::string& script) {
        MovieWriter w(version);
        w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
        w.DoAction(ActionAssembler::AssembleOrDie(script + "Stop"));
        w.ShowFrame().End();
        return WriteMovie(w, "keeper" + std::to_string(++files) + ".qvx");
    }
    // Runs on its second frame, when level 0's first has run.
    std::string Reader(int version, uint32_t attributes, const std::string& script) {
        MovieWriter w(version);
        w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
        w.FileAttributes(attributes);
        w.ShowFrame();
        w.DoAction(ActionAssembler::AssembleOrDie(script + "Stop"));
        w.ShowFrame().End();
        return WriteMovie(w, "reader" + std::to_string(++files) + ".qvx");
    }
    // Both movies in one player, level 0 opened first; each from its origin (null: its
    // own file).
    void Play(HeadlessMoviePlayer& player, const std::string& keeper, const char* keeperOrigin,
              const std::string& reader, const char* readerOrigin) {
        if (keeperOrigin)
            player.OpenAs(keeper.c_str(), keeperOrigin);
        else
            player.Open(keeper.c_str(), true);
        player.LoadLevelAs(1, reader.c_str(), readerOrigin ? readerOrigin : ("file://" + reader).c_str());
    }
    int files = 0;
};

enum class Derived { kNone, kDynamic, kImported };

TEST_F(ScriptingAccess, BetweenMoviesOfGivenOrigins) {
    struct {
        const char* name;
        const char* keeperOrigin;  // null: the keeper's own file
        int keeperVersion;
        const char* grantMethod;  // null: no grant
        const char* grantDomain;
        const char* readerOrigin;  // null: the reader's own file
        int readerVersion;
        uint32_t readerAttributes;
        Derived derived;  // the reader runs in a context made from its own
        bool allowed;
    } const cases[] = {
        {"same host", "http://a.example/k.qvx", 8, nullptr, "", "http://a.example/r.qvx", 9, 0, Derived::kNone, true},
        {"other host", "http://a.example/k.qvx", 9, nullptr, "", "http://b.example/r.qvx", 9, 0, Derived::kNone, false},
        {"granted host", "http://a.example/k.qvx", 9, "allowDomain", "b.example", "http://b.example/r.qvx", 9, 0,
         Derived::kNone, true},
        {"granted another host", "http://a.example/k.qvx", 9, "allowDomain", "c.example", "http://b.example/r.qvx", 9,
         0, Derived::kNone, false},
        {"granted any", "http://a.example/k.qvx", 9, "allowDomain", "*", "http://b.example/r.qvx", 9, 0,
         Derived::kNone, true},
        {"plain host granted into a secure one", "https://a.example/k.qvx", 9, "allowDomain", "b.example",
         "http://b.example/r.qvx", 9, 0, Derived::kNone, false},
        {"insecure grant", "https://a.example/k.qvx", 9, "allowInsecureDomain", "b.example",
         "http://b.example/r.qvx", 9, 0, Derived::kNone, true},
        {"older movies of one domain", "http://www.a.example/k.qvx", 6, nullptr, "", "http://cdn.a.example/r.qvx",
         6, 0, Derived::kNone, true},
        {"newer movies of one domain", "http://www.a.example/k.qvx", 7, nullptr, "", "http://cdn.a.example/r.qvx",
         7, 0, Derived::kNone, false},
        {"remote reading a local movie", nullptr, 9, nullptr, "", "http://b.example/r.qvx", 9, 0, Derived::kNone,
         false},
        {"remote reading a local movie that granted any", nullptr, 9, "allowDomain", "*", "http://b.example/r.qvx",
         9, 0, Derived::kNone, false},
        {"two local movies", nullptr, 9, nullptr, "", nullptr, 9, 0, Derived::kNone, true},
        {"local with network reading local with file", nullptr, 9, nullptr, "", nullptr, 9, 1, Derived::kNone,
         false},
        {"dynamic code of another host", "http://a.example/k.qvx", 9, nullptr, "", "http://b.example/r.qvx", 9, 0,
         Derived::kDynamic, false},
        {"dynamic code of the same host", "http://a.example/k.qvx", 9, nullptr, "", "http://a.example/r.qvx", 9, 0,
         Derived::kDynamic, true},
        {"characters imported from another host", "http://a.example/k.qvx", 9, nullptr, "",
         "http://b.example/lib.qvx", 9, 0, Derived::kImported, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string keeper = Keeper(c.keeperVersion, kKeep + Grant(c.grantMethod, c.grantDomain));
        const std::string reader = Reader(c.readerVersion, c.readerAttributes, kRead);
        HeadlessMoviePlayer player;
        Play(player, keeper, c.keeperOrigin, reader, c.readerOrigin);
        Movie* level = player.FindLevel(1);
        ASSERT_NE(level, nullptr);
        ASSERT_NE(level->GetSecurityContext(), nullptr);
        SecurityContextTable& table = player.sandbox.Table();
        SecurityContext* derived = nullptr;
        if (c.derived == Derived::kDynamic) derived = table.MakeDynamic(level->GetSecurityContext(), false);
        if (c.derived == Derived::kImported)
            derived = table.MakeImported(player.levels.MainMovie()->GetSecurityContext(), c.readerOrigin);
        if (derived) {
            level->SetSecurityContext(derived);
            player.SetMovieContext(*level, derived);
        }
        player.RunFor(clock, 500);
        EXPECT_EQ(player.traces, std::vector<std::string>{c.allowed ? "s0" : "undefined"});
        char* written = player.globals.GetVariableTextByName(player.levels.MainMovie(), "written");
        EXPECT_EQ(written != nullptr, c.allowed);
        FreeText(written);
    }
}

// The global object belongs to the domain: movies of one domain share it, others have
// their own.
TEST_F(ScriptingAccess, GlobalObjectsAreOnePerDomain) {
    struct {
        const char* name;
        const char* keeperOrigin;  // null: the keeper's own file
        const char* readerOrigin;  // null: the reader's own file
        int version;
        uint32_t readerAttributes;
        bool shared;
    } const cases[] = {
        {"one host", "http://a.example/k.qvx", "http://a.example/r.qvx", 9, 0, true},
        {"two hosts", "http://a.example/k.qvx", "http://b.example/r.qvx", 9, 0, false},
        {"older movies of one domain", "http://www.a.example/k.qvx", "http://cdn.a.example/r.qvx", 6, 0, true},
        {"two local movies", nullptr, nullptr, 9, 0, true},
        {"local with file and local with network", nullptr, nullptr, 9, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string keeper =
            Keeper(c.version, "Push \"_global\"\nGetVariable\nPush \"shared\" \"g0\"\nSetMember\n");
        const std::string reader =
            Reader(c.version, c.readerAttributes, "Push \"_global\"\nGetVariable\nPush \"shared\"\nGetMember\nTrace\n");
        HeadlessMoviePlayer player;
        Play(player, keeper, c.keeperOrigin, reader, c.readerOrigin);
        player.RunFor(clock, 500);
        EXPECT_EQ(player.traces, std::vector<std::string>{c.shared ? "g0" : "undefined"});
    }
}

// A loaded movie's requests are judged by its own context, not by the player's first
// movie: a remote one opens no local file, whoever opened the player.
TEST_F(ScriptingAccess, RequestsAreJudgedByTheContextThatMakesThem) {
    MovieWriter t(9);
    t.SetFrameRect(0, 11000, 0, 8000);
    t.ShowFrame().End();
    const std::string target = WriteMovie(t, "target.qvx");
    struct {
        const char* name;
        const char* readerOrigin;  // null: the reader's own file
        std::string request;
        bool loads;
    } const cases[] = {
        {"local movie, file URL", nullptr, "file://" + target, true},
        {"local movie, path", nullptr, target, true},
        {"remote movie, file URL", "http://b.example/r.qvx", "file://" + target, false},
        {"remote movie, path", "http://b.example/r.qvx", target, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string keeper = Keeper(9, "");
        const std::string reader = Reader(9, 0, "GetUrl \"" + c.request + "\" \"_level2\"\n");
        HeadlessMoviePlayer player;
        Play(player, keeper, nullptr, reader, c.readerOrigin);
        player.RunFor(clock, 500);
        Movie* level = player.FindLevel(2);
        EXPECT_EQ(level != nullptr && level->GetLoaded() > 0, c.loads);
    }
}

// Code that runs later (a timeout's function, called from the frame tick when no script
// runs) runs in the context of the movie that made it.
TEST_F(ScriptingAccess, CodeCalledLaterRunsInItsMoviesContext) {
    const std::string later =
        "Push 10\nDefineFunction () {\nPush \"_level0:secret\"\nGetVariable\nTrace\n}\n"
        "Push 2 \"setTimeout\"\nCallFunction\nPop\n";
    struct {
        const char* name;
        const char* readerOrigin;
        bool allowed;
    } const cases[] = {
        {"same host", "http://a.example/r.qvx", true},
        {"other host", "http://b.example/r.qvx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string keeper = Keeper(9, kKeep);
        const std::string reader = Reader(9, 0, later);
        HeadlessMoviePlayer player;
        Play(player, keeper, "http://a.example/k.qvx", reader, c.readerOrigin);
        player.RunFor(clock, 500);
        EXPECT_EQ(player.traces, std::vector<std::string>{c.allowed ? "s0" : "undefined"});
    }
}

// A local movie with file access that reaches into a remote one is refused, and the
// user is asked about local access at most once: for older movies at once, for newer
// ones only in the author prompt mode, which is off here.
TEST_F(ScriptingAccess, ALocalMovieReachingIntoARemoteOneIsRefusedAndAskedAbout) {
    struct {
        int readerVersion;
        int32_t promptState;
    } const cases[] = {
        {7, SecurityContextTable::kPromptDone},
        {9, SecurityContextTable::kPromptNotAsked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readerVersion);
        const std::string keeper = Keeper(c.readerVersion, kKeep);
        const std::string reader = Reader(c.readerVersion, 0, kRead);
        HeadlessMoviePlayer player;
        Play(player, keeper, "http://a.example/k.qvx", reader, nullptr);
        player.RunFor(clock, 500);
        EXPECT_EQ(player.traces, std::vector<std::string>{"undefined"});
        EXPECT_EQ(player.sandbox.Table().PromptStateNow(), c.promptState);
    }
}

}  // namespace
