// The loaders over HTTP from the loopback server: variables, posts and their headers,
// statuses, a slow picture in many blocks, redirects and bodies cut short.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ScriptSnippets.h"
#include "support/BitmapWriter.h"
#include "support/HolderMovie.h"
#include "support/LoopbackHttpServer.h"
#include "support/PlayerFixtures.h"

namespace {

using namespace snippets;
using qvx::test::LoopbackHttpServer;
using qvx::test::LoopbackResponse;

constexpr uint32_t kNetworkAccess = 1;

// Fixture for real requests over a socket. The server is declared after the player and so is
// destroyed before it.
class LoaderNetwork : public PlayerTest {
protected:
    // The server lets every movie read its data.
    LoaderNetwork() {
        // Routed before a test body runs, so the policy is there for the first load. The player's
        // request for it shows up in the server's list as well.
        server.Route("/crossdomain.xml",
                     LoopbackResponse::Ok("<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>"));
    }
    // Runs the script in the holder movie, then ticks until `done` says so (or 10 s pass).
    std::vector<std::string> Run(const std::string& script, const std::function<bool()>& done, int version = 9) {
        // A local movie with network access: the sandbox lets it reach the server.
        player.Open(WriteMovie(HolderMovie(version, script + "Stop\n", 2, kNetworkAccess),
                               "main" + std::to_string(++runs) + ".qvx")
                        .c_str(),
                    true);
        player.RunActions(0);
        // A steady clock keeps the limit right even if the system time is changed during the test.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Running out of time is no failure here. The loop just ends, and the caller's comparison
        // of the traces reports what is missing.
        while (!done() && std::chrono::steady_clock::now() < until) {
            // Each turn gives the player 20 ms of its own clock but sleeps just 2 ms, which leaves
            // the server time to answer without making the test wait as long as the movie does.
            player.RunFor(clock, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A few frames more for what comes after the end (the load-init).
        player.RunFor(clock, 200);
        return player.traces;
    }
    // Matches a whole trace, so an event with arguments added to its name is not found by the name
    // alone.
    bool Traced(const std::string& text) const {
        for (const std::string& t : player.traces)
            if (t == text) return true;
        return false;
    }
    HeadlessMoviePlayer player;
    LoopbackHttpServer server;
    int runs = 0;
};

// onLoad traces its flag and then the variable "name" of the object.
const std::string kTraceOnLoad = Reg(1) + "Push \"onLoad\"\nDefineFunction (ok) {\nPush \"ok\"\nGetVariable\nTrace\n"
                                          "Push \"this\"\nGetVariable\nPush \"name\"\nGetMember\nTrace\n}\nSetMember\n";
// Like the onLoad snippet it needs the object in register 1, and it must run before the load is
// started.
const std::string kTraceStatus = Reg(1) + "Push \"onHTTPStatus\"\nDefineFunction (s) {\nPush \"status \"\n"
                                          "Push \"s\"\nGetVariable\nAdd\nTrace\n}\nSetMember\n";

TEST_F(LoaderNetwork, VariablesLoadWithTheirStatus) {
    ASSERT_TRUE(server.Listening());
    server.Route("/vars.txt", LoopbackResponse::Ok("name=Ann+Lee&n=2"));
    server.Route("/gone.txt", LoopbackResponse::Status(404));
    struct Case {
        const char* path;
        // The order is part of the check: the status comes before onLoad's flag and name.
        std::vector<std::string> traces;
    } cases[] = {
        {"/vars.txt", {"status 200", "true", "Ann Lee"}},
        {"/gone.txt", {"status 404", "false", "undefined"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        player.traces.clear();
        const std::string script = New("LoadVars") + Store(1) + kTraceOnLoad + kTraceStatus +
                                   Call(Reg(1), "load", "\"" + server.Url(c.path) + "\"") + "Pop\n";
        // Both cases end in three traces, so the wait stops as soon as the last one is there. The
        // lambda reads the player's live list, not a copy.
        EXPECT_EQ(Run(script, [&] { return player.traces.size() >= 3; }), c.traces);
    }
}

// Register 1 holds the object that is sent and register 2 the one that receives, so "done" has to
// come from the reply decoded into the second.
TEST_F(LoaderNetwork, PostsCarryTheirBodyAndHeaders) {
    ASSERT_TRUE(server.Listening());
    server.Route("/form", LoopbackResponse::Ok("name=done"));
    const std::string script =
        New("LoadVars") + Store(1) + New("LoadVars") + Store(2) + Reg(2) + "Push \"onLoad\"\nDefineFunction (ok) {\n"
        "Push \"this\"\nGetVariable\nPush \"name\"\nGetMember\nTrace\n}\nSetMember\n" + Reg(1) +
        "Push \"x\" \"1 2\"\nSetMember\n" + Reg(1) + "Push \"_customHeaders\"\n" +
        Array("\"X-A\" \"1\" \"x-a\" \"2\" \"Host\" \"h\" \"Content-Type\" \"text/xml\"") + "SetMember\n" +
        Call(Reg(1), "sendAndLoad", "\"" + server.Url("/form") + "\" r2 \"POST\"") + "Pop\n";
    EXPECT_EQ(Run(script, [&] { return !player.traces.empty(); }), std::vector<std::string>{"done"});
    // The form's request, beside the policy file's.
    std::vector<qvx::test::LoopbackRequest> requests;
    // The policy file is fetched from the same server, so the list is filtered by target before it
    // is counted.
    for (const qvx::test::LoopbackRequest& r : server.Requests())
        if (r.target == "/form") requests.push_back(r);
    // Fatal on purpose, because the checks below index the first element.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // The custom headers are set as a member of the same object, yet they do not appear among the
    // variables in the body.
    EXPECT_EQ(requests[0].body, "x=1+2");
    EXPECT_EQ(requests[0].Header("Content-Type"), "text/xml");
    // Names that differ only in case count as one header, and the later value wins.
    EXPECT_EQ(requests[0].Header("X-A"), "2");
}

// A listener that traces the event names (and the error text).
const std::string kListener = [] {
    std::string s = New("Object") + Store(2);
    // These handlers ignore their arguments, which keeps the traces free of byte counts that
    // depend on how the body was split.
    for (const char* event : {"onLoadStart", "onLoadComplete", "onLoadInit", "onLoadProgress"})
        s += Reg(2) + "Push \"" + event + "\"\nDefineFunction () {\nPush \"" + event + "\"\nTrace\n}\nSetMember\n";
    // Gives texts such as "onLoadError URLNotFound 404", so one comparison covers both the error
    // name and the status.
    s += Reg(2) + "Push \"onLoadError\"\nDefineFunction (t, text, status) {\nPush \"onLoadError \"\nPush \"text\"\n"
                  "GetVariable\nAdd\nPush \" \"\nAdd\nPush \"status\"\nGetVariable\nAdd\nTrace\n}\nSetMember\n";
    return s;
}();

TEST_F(LoaderNetwork, ClipLoadsReportEveryBlockAndTheirEnd) {
    ASSERT_TRUE(server.Listening());
    const std::vector<uint8_t> jpeg = BitmapWriter::Jpeg(64, 32, 1, std::vector<uint8_t>(64 * 32, 0x80));
    const std::string body(jpeg.begin(), jpeg.end());
    // The same picture serves the slow and the cut route, so the two cases differ in how the body
    // arrives and not in what it holds.
    server.Route("/slow.jpg", LoopbackResponse::Ok(body, "image/jpeg").Slow(100, 40));
    server.Route("/gone.jpg", LoopbackResponse::Status(404));
    server.Route("/cut.jpg", LoopbackResponse::Ok(body, "image/jpeg").TruncatedAfter(300));
    // This redirect is followed and then behaves like /slow.jpg itself.
    server.Route("/moved.jpg", LoopbackResponse::Redirect(302, "/slow.jpg"));
    // A redirect to a script URL is not followed, so the load fails with the redirect's own
    // status, 302.
    server.Route("/script", LoopbackResponse::Redirect(302, "javascript:alert(1)"));
    struct Case {
        const char* path;
        bool completes;
        // The cut body reports status 200, since the answer began well and only its end is
        // missing.
        std::string last;
    } cases[] = {
        {"/slow.jpg", true, "onLoadInit"},
        {"/moved.jpg", true, "onLoadInit"},
        {"/gone.jpg", false, "onLoadError URLNotFound 404"},
        {"/cut.jpg", false, "onLoadError LoadNeverCompleted 200"},
        {"/script", false, "onLoadError URLNotFound 302"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        player.traces.clear();
        const std::string script = New("MovieClipLoader") + Store(1) + kListener +
                                   Call(Reg(1), "addListener", "r2") + "Pop\n" +
                                   Call(Reg(1), "loadClip", "\"" + server.Url(c.path) + "\" \"holder\"") + "Pop\n";
        // Waits for either ending. The error's text differs from case to case, so it is recognised
        // by its beginning: rfind with position 0 is a prefix test.
        const std::vector<std::string> traces =
            Run(script, [&] { return Traced("onLoadInit") || (!player.traces.empty() &&
                                                              player.traces.back().rfind("onLoadError", 0) == 0); });
        // Fatal, since front and back of an empty vector are undefined.
        ASSERT_FALSE(traces.empty());
        EXPECT_EQ(traces.back(), c.last);
        int progress = 0;
        // Each comparison adds 1 or 0, which counts the progress events.
        for (const std::string& t : traces) progress += t == "onLoadProgress";
        if (c.completes) {
            EXPECT_EQ(traces.front(), "onLoadStart");
            // A slow body arrives in many blocks, each reported.
            EXPECT_GE(progress, 3);
            EXPECT_TRUE(Traced("onLoadComplete"));
        } else {
            EXPECT_FALSE(Traced("onLoadComplete"));
        }
        // A failed load leaves the holder as it was, unless its bytes had begun to arrive.
        PlacedObject* holder = player.levels.MainMovie()->GetOwnObject()->ChildAtDepth(1);
        ASSERT_NE(holder, nullptr);
        // The empty holder's timeline belongs to the main movie, so a different movie there means
        // that a load has taken its place.
        const bool replaced = holder->OwnTimeline()->GetMovie() != player.levels.MainMovie();
        // True for the two complete loads and for /cut.jpg, whose first bytes arrived; false for
        // /gone.jpg and /script.
        EXPECT_EQ(replaced, c.completes || std::string(c.path) == "/cut.jpg");
    }
}

TEST_F(LoaderNetwork, AMovieFromTheServerOpensAndPlays) {
    ASSERT_TRUE(server.Listening());
    // The movie itself comes over HTTP here, so it is served from memory and the fixture's Run,
    // which opens a local file, is not used.
    MovieWriter w = HolderMovie(9, "Push \"played\"\nTrace\nStop");
    const std::vector<uint8_t> bytes = w.Finish();
    // A chunked answer carries no total length up front, so the player has to open the movie
    // without knowing its size.
    server.Route("/demo.qvx", LoopbackResponse::Ok(std::string(bytes.begin(), bytes.end()), "application/octet-stream")
                                  .Chunked(64));
    player.Open(server.Url("/demo.qvx").c_str(), true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Open returns before the movie has arrived. The ticks let the data in until the timing
    // starts, and actions can run only after that.
    while (!player.timing.IsTimingActive() && std::chrono::steady_clock::now() < until) {
        player.timing.Tick(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(player.timing.IsTimingActive());
    player.RunActions(0);
    EXPECT_EQ(player.traces, std::vector<std::string>{"played"});
    // Both frames that HolderMovie makes by default must be known, not just the one that played.
    EXPECT_EQ(player.levels.MainMovie()->GetFrameCount(), 2);
}

}  // namespace
