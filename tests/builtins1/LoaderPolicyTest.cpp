// Loads that the sandbox decides on: data loads held until the server's policy allows
// them, clip and sound loads that ask for the policy decision first, and requests
// refused outright, which tell the object that asked.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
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

std::string Policy(const std::string& domain) {
    return "<cross-domain-policy><allow-access-from domain=\"" + domain + "\"/></cross-domain-policy>";
}

class LoaderPolicy : public PlayerTest {
protected:
    // Runs the script in a local movie with network access, then ticks until `done`
    // says so (or 10 s pass), and a few frames more.
    void Run(const std::string& script, const std::function<bool()>& done) {
        player.traces.clear();
        player.Open(WriteMovie(HolderMovie(9, script + "Stop\n", 2, kNetworkAccess),
                               "policy" + std::to_string(++runs) + ".qvx")
                        .c_str(),
                    true);
        player.RunActions(0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until) {
            player.RunFor(clock, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        player.RunFor(clock, 200);
    }
    // The paths the server was asked for, in order.
    std::vector<std::string> Paths() const {
        std::vector<std::string> out;
        for (const qvx::test::LoopbackRequest& r : server.Requests()) out.push_back(r.target);
        return out;
    }
    HeadlessMoviePlayer player;
    int runs = 0;
    LoopbackHttpServer server;
};

// r1's "onLoad" traces its flag and the variable "name".
const std::string kTraceOnLoad = Reg(1) + "Push \"onLoad\"\nDefineFunction (ok) {\nPush \"ok\"\nGetVariable\nTrace\n"
                                          "Push \"this\"\nGetVariable\nPush \"name\"\nGetMember\nTrace\n}\nSetMember\n";

TEST_F(LoaderPolicy, DataLoadsWaitForThePolicyOfTheirServer) {
    struct Case {
        const char* name;
        int policyStatus;
        std::string policy;
        std::vector<std::string> traces;
    } cases[] = {
        {"every domain", 200, Policy("*"), {"true", "Ann"}},
        {"another domain", 200, Policy("www.other.org"), {"false", "undefined"}},
        {"no policy", 404, "", {"false", "undefined"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A server of its own (another port) for each case: the player keeps the policy
        // files it read.
        LoopbackHttpServer host;
        ASSERT_TRUE(host.Listening());
        // The variables come slowly, so that some arrive before the policy does.
        host.Route("/vars.txt", LoopbackResponse::Ok("name=Ann&n=2").Slow(4, 20));
        host.Route("/crossdomain.xml", c.policyStatus == 200 ? LoopbackResponse::Ok(c.policy, "text/xml").Delayed(60)
                                                              : LoopbackResponse::Status(c.policyStatus));
        Run(New("LoadVars") + Store(1) + kTraceOnLoad + Call(Reg(1), "load", "\"" + host.Url("/vars.txt") + "\"") +
                "Pop\n",
            [&] { return player.traces.size() >= 2; });
        EXPECT_EQ(player.traces, c.traces);
        bool asked = false;
        for (const qvx::test::LoopbackRequest& r : host.Requests()) asked = asked || r.target == "/crossdomain.xml";
        EXPECT_TRUE(asked);
    }
}

// A listener that traces the event names (and the error text and status).
const std::string kListener = [] {
    std::string s = New("Object") + Store(2);
    for (const char* event : {"onLoadComplete", "onLoadInit"})
        s += Reg(2) + "Push \"" + event + "\"\nDefineFunction () {\nPush \"" + event + "\"\nTrace\n}\nSetMember\n";
    s += Reg(2) + "Push \"onLoadError\"\nDefineFunction (t, text, status) {\nPush \"onLoadError \"\nPush \"text\"\n"
                  "GetVariable\nAdd\nPush \" \"\nAdd\nPush \"status\"\nGetVariable\nAdd\nTrace\n}\nSetMember\n";
    return s;
}();

TEST_F(LoaderPolicy, AClipLoaderAsksForThePolicyFirstWhenToldTo) {
    ASSERT_TRUE(server.Listening());
    const std::vector<uint8_t> jpeg = BitmapWriter::Jpeg(16, 8, 1, std::vector<uint8_t>(16 * 8, 0x80));
    server.Route("/pic.jpg", LoopbackResponse::Ok(std::string(jpeg.begin(), jpeg.end()), "image/jpeg"));
    struct Case {
        const char* check;
        std::vector<std::string> paths;
    } cases[] = {
        {"false", {"/pic.jpg"}},
        // Without a policy file the picture loads all the same, after the question.
        {"true", {"/crossdomain.xml", "/pic.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check);
        const size_t before = server.RequestCount();
        const std::string script = New("MovieClipLoader") + Store(1) + kListener + Call(Reg(1), "addListener", "r2") +
                                   "Pop\n" + Reg(1) + "Push \"checkPolicyFile\" " + c.check + "\nSetMember\n" +
                                   Call(Reg(1), "loadClip", "\"" + server.Url("/pic.jpg") + "\" \"holder\"") + "Pop\n";
        Run(script, [&] { return !player.traces.empty() && player.traces.back() == "onLoadInit"; });
        ASSERT_FALSE(player.traces.empty());
        EXPECT_EQ(player.traces.back(), "onLoadInit");
        std::vector<std::string> paths = Paths();
        paths.erase(paths.begin(), paths.begin() + long(before));
        EXPECT_EQ(paths, c.paths);
    }
}

TEST_F(LoaderPolicy, ASoundThatChecksThePolicyLoadsOnlyWhenAllowed) {
    ASSERT_TRUE(server.Listening());
    std::string mp3;
    for (int i = 0; i < 10; i++) {
        std::string frame(417, char(i + 1));
        const char header[4] = {char(0xFF), char(0xFB), char(0x90), 0x00};
        std::memcpy(frame.data(), header, 4);
        mp3 += frame;
    }
    server.Route("/tune.mp3", LoopbackResponse::Ok(mp3, "audio/mpeg"));
    const std::string script = New("Sound") + Store(1) + Reg(1) +
                               "Push \"onLoad\"\nDefineFunction (ok) {\nPush \"ok\"\nGetVariable\nTrace\n}\n"
                               "SetMember\n" + Reg(1) + "Push \"checkPolicyFile\" true\nSetMember\n" +
                               Call(Reg(1), "loadSound", "\"" + server.Url("/tune.mp3") + "\" false") + "Pop\n";
    // No policy: refused, and the sound is never asked for.
    Run(script, [&] { return !player.traces.empty(); });
    EXPECT_EQ(player.traces, std::vector<std::string>{"false"});
    EXPECT_EQ(Paths(), std::vector<std::string>{"/crossdomain.xml"});
}

TEST_F(LoaderPolicy, RefusedRequestsTellTheirObjects) {
    struct Case {
        const char* name;
        std::string script;
        std::string trace;
    } cases[] = {
        {"clip loader",
         New("MovieClipLoader") + Store(1) + kListener + Call(Reg(1), "addListener", "r2") + "Pop\n" +
             Call(Reg(1), "loadClip", "\"shell:run\" \"holder\"") + "Pop\n",
         "onLoadError IllegalRequest 0"},
        {"variables", New("LoadVars") + Store(1) + kTraceOnLoad + Call(Reg(1), "load", "\"shell:run\"") + "Pop\n",
         "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c.script, [&] { return !player.traces.empty(); });
        ASSERT_FALSE(player.traces.empty());
        EXPECT_EQ(player.traces.front(), c.trace);
    }
}

}  // namespace
