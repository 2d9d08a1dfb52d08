// Movies in the sandbox their origin gives them: a movie opened "from" a URL (the
// player's OpenAs seam names the origin without a network) is placed by that URL, and
// its own requests are judged by its sandbox.
#include <gtest/gtest.h>

#include <string>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "player/HeadlessMoviePlayer.h"
#include "security/SecurityContext.h"
#include "security/UrlPolicy.h"
#include "support/PlayerFixtures.h"

namespace {

class SandboxMovies : public PlayerTest {
protected:
    // A movie whose first frame loads `url` into level 1.
    std::string Loader(uint32_t attributes, const std::string& url, int version = 9) {
        MovieWriter w(version);
        w.SetFrameRect(0, 11000, 0, 8000);
        w.FileAttributes(attributes);
        w.DoAction(ActionAssembler::AssembleOrDie("GetUrl \"" + url + "\" \"_level1\"\nStop"));
        w.ShowFrame().ShowFrame().End();
        return WriteMovie(w, "loader.qvx");
    }
    std::string Target() {
        MovieWriter w(9);
        w.SetFrameRect(0, 11000, 0, 8000);
        w.ShowFrame().End();
        return WriteMovie(w, "target.qvx");
    }
};

TEST_F(SandboxMovies, TheOriginPlacesTheMovieAndItsRequests) {
    const std::string target = Target();
    struct {
        const char* name;
        const char* origin;  // null: the file itself
        uint32_t attributes;
        const char* request;  // null: the target file's path
        int32_t sandbox;
        bool loads;
    } const cases[] = {
        {"local file", nullptr, 0, nullptr, kSandboxLocalWithFile, true},
        {"local file asking for the network", nullptr, 1, nullptr, kSandboxLocalWithNetwork, true},
        {"remote movie, local file", "http://www.example.org/loader.qvx", 0, nullptr, kSandboxRemote, false},
        {"remote movie, file URL", "http://www.example.org/loader.qvx", 0, "file://", kSandboxRemote, false},
        {"local movie, network URL", nullptr, 0, "http://www.example.org/t.qvx", kSandboxLocalWithFile, false},
        {"any movie, blocked scheme", nullptr, 0, "shell:target.qvx", kSandboxLocalWithFile, false},
    };
    for (const auto& c : cases) {
        std::string request = c.request ? c.request : target;
        if (request == "file://") request = "file://" + target;
        const std::string loader = Loader(c.attributes, request);
        HeadlessMoviePlayer player;
        if (c.origin)
            player.OpenAs(loader.c_str(), c.origin);
        else
            player.Open(loader.c_str(), true);
        SecurityContext* context = player.levels.MainMovie()->GetSecurityContext();
        ASSERT_NE(context, nullptr) << c.name;
        EXPECT_EQ(player.GetSandboxType(context), c.sandbox) << c.name;
        player.RunFor(clock, 500);
        Movie* level = player.FindLevel(1);
        EXPECT_EQ(level != nullptr && level->GetLoaded() > 0, c.loads) << c.name;
    }
}

// Older movies are asked about (once); newer ones only in the author prompt mode.
TEST_F(SandboxMovies, ALocalMovieReachingForTheNetworkIsAskedAbout) {
    for (int version : {7, 9}) {
        HeadlessMoviePlayer player;
        const std::string loader = Loader(0, "http://www.example.org/t.qvx", version);
        player.Open(loader.c_str(), true);
        player.RunFor(clock, 500);
        EXPECT_EQ(player.sandbox.Table().PromptStateNow(),
                  version < 8 ? SecurityContextTable::kPromptDone : SecurityContextTable::kPromptNotAsked)
            << version;
    }
}

TEST_F(SandboxMovies, MoviesOfOneOriginShareTheirContextAndDomain) {
    const std::string target = Target();
    HeadlessMoviePlayer first;
    first.OpenAs(target.c_str(), "http://www.example.org/a.qvx");
    SecurityContext* context = first.levels.MainMovie()->GetSecurityContext();
    ASSERT_NE(context, nullptr);
    EXPECT_STREQ(context->originUrl.Text(), "http://www.example.org/a.qvx");
    EXPECT_TRUE(first.HasSecurityContextFor("http://www.example.org/a.qvx"));
    EXPECT_FALSE(first.HasSecurityContextFor("http://www.example.org/b.qvx"));
    EXPECT_EQ(first.RootOfContext(context), first.levels.MainMovie()->GetOwnObject());
    EXPECT_FALSE(first.IsSettingsDomain(context));
    // A context this player's table did not make is not read.
    HeadlessMoviePlayer second;
    EXPECT_EQ(second.RootOfContext(context), nullptr);
}

}  // namespace
