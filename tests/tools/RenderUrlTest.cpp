// qvx-render plays a movie from an http URL, served by the loopback server: the movie
// and what it loads arrive through the loaders, and --trace prints their load events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/BitmapWriter.h"
#include "support/HolderMovie.h"
#include "support/LoopbackHttpServer.h"
#include "support/ToolRun.h"
#include "tools/ToolTests.h"

#if defined(QVX_RENDER_PATH)

namespace {

using qvx::test::LoopbackHttpServer;
using qvx::test::LoopbackResponse;

// Building the string from the iterator pair keeps the zero bytes that a binary movie or picture
// can hold.
std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(RenderUrl, AMovieFromTheServerPlaysAndTracesItsLoads) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.Listening());
    // The movie loads a picture from its own server into its clip.
    const std::string script = "Push \"played\"\nTrace\nPush \"pic.jpg\" \"holder\"\nGetUrlByValue LoadClip\nStop";
    server.Route("/demo.qvx", LoopbackResponse::Ok(Bytes(HolderMovie(9, script, 3).Finish()), "application/octet-stream"));
    // The script asks for the bare name "pic.jpg", which resolves against the movie's own URL, so
    // this path has to lie beside /demo.qvx. The 64 sample bytes are 8 x 8 pixels of one component
    // each.
    server.Route("/pic.jpg",
                 LoopbackResponse::Ok(Bytes(BitmapWriter::Jpeg(8, 8, 1, std::vector<uint8_t>(64, 0x80))), "image/jpeg"));
    const std::string dir = ToolTestFolder("qvx-render-url");
    std::string out;
    const int status = RunTool(std::string(QVX_RENDER_PATH) + " '" + server.Url("/demo.qvx") + "' --out '" + dir +
                                   "' --quality low --scale 0.25 --trace --frame 3",
                               &out);
    EXPECT_EQ(status, 0) << out;
    // Each line is looked for on its own, so their order is not pinned. The added newline fixes
    // where a line ends: a status such as 2004 would not pass for 200.
    for (const std::string& line : {"load: start " + server.Url("/demo.qvx"), std::string("trace: played"),
                                    "load: start " + server.Url("/pic.jpg"),
                                    "load: complete " + server.Url("/pic.jpg") + " 200"})
        EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\n" << out;
}

TEST(RenderUrl, AMovieTheServerDoesNotHaveIsRefused) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.Listening());
    const std::string dir = ToolTestFolder("qvx-render-url-missing");
    std::string out;
    const int status =
        RunTool(std::string(QVX_RENDER_PATH) + " '" + server.Url("/absent.qvx") + "' --out '" + dir + "' --frame 1 --trace",
                &out);
    // No route is set up for /absent.qvx, so the server answers 404 and the tool exits with status
    // 2, yet still prints the failed load. The search has no newline, so more may follow on that
    // line.
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("load: error " + server.Url("/absent.qvx") + " URLNotFound 404"), std::string::npos) << out;
}

}  // namespace

#endif
