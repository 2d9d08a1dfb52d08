// The player program opens a movie by an http URL: from the loopback server, through the
// loaders, until its first frame starts the frames.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "ShellFixtures.h"
#include "support/LoopbackHttpServer.h"

namespace {

using qvx::test::LoopbackHttpServer;
using qvx::test::LoopbackResponse;

using PlayerUrl = ShellTest;

TEST_F(PlayerUrl, AMovieFromAnHttpUrlOpensAndPlays) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.Listening());
    std::ifstream in(WriteColourMovie("blue.qvx", 200, 150, 0x10, 0x20, 0xC0, 3), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    server.Route("/blue.qvx", LoopbackResponse::Ok(bytes, "application/octet-stream").Chunked(40));
    Start(server.Url("/blue.qvx"));
    EXPECT_TRUE(Messages().empty());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!app->timing.IsTimingActive() && std::chrono::steady_clock::now() < until) {
        RunFor(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(app->timing.IsTimingActive());
    EXPECT_EQ(OpenedUrl(), server.Url("/blue.qvx"));
    EXPECT_EQ(Main()->GetFrameRect().xmax, 200 * 20);
    EXPECT_EQ(Main()->GetFrameCount(), 3);
    // The window took the stage's size, as it does for a local movie.
    int32_t width = 0, height = 0;
    W().GetClientSize(&width, &height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);
}

}  // namespace
