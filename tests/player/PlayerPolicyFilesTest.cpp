/*
 * Runs two cross-domain checks from a headless player against a loopback HTTP server, ticking the
 * player until the callbacks deliver their verdicts, and expects one allowed, one refused.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "security/UrlPolicy.h"
#include "support/LoopbackHttpServer.h"
#include "support/PlayerFixtures.h"

namespace {

using PlayerPolicyFiles = PlayerTest;
using qvx::test::LoopbackHttpServer;
using qvx::test::LoopbackResponse;

// The frame tick fetches the policy files the player's checks wait on: a check of a
// playing movie is answered by the file its target's server publishes.
TEST_F(PlayerPolicyFiles, TheTickFetchesWhatChecksWaitFor) {
    LoopbackHttpServer server;
    server.Route("/crossdomain.xml",
                 LoopbackResponse::Ok("<cross-domain-policy><allow-access-from domain=\"www.friend.org\"/></cross-domain-policy>"));
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(2, 12)).c_str(), true);
    ASSERT_TRUE(player.levels.MainMovie());
    // -1 marks a check not answered yet; the callbacks store 1 or 0, so a missing answer can't
    // pass for a refusal.
    int answers[2] = {-1, -1};
    const char* requesters[2] = {"http://www.friend.org/m.qvx", "http://stranger.org/m.qvx"};
    for (int i = 0; i < 2; i++) {
        auto check = std::make_unique<SecurityCheck>();
        check->requesterUrl = requesters[i];
        check->targetUrl = server.Url("/vars.txt");
        check->done = [&answers, i](bool allowed) { answers[i] = allowed; };
        EXPECT_EQ(player.policyFiles.CheckPolicy(std::move(check)), SecurityCheck::kUndecided);
    }
    // The HTTP exchange takes real time while the loop steps the player's clock by hand, so the
    // limit comes from the steady clock and a lost answer fails instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (answers[1] == -1 && std::chrono::steady_clock::now() < deadline) {
        clock.Advance(1);
        player.timing.Tick(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(answers[0], 1);
    EXPECT_EQ(answers[1], 0);
    // Both checks target the same server, so one fetched file must answer the two of them.
    EXPECT_EQ(server.RequestCount(), 1u);
}

}  // namespace
