// Arbitrary bytes as an HTTP server's whole answer, through the transfer's response
// handling and the URL stream, as the tick takes them: status lines, header lines,
// redirects (reported, never followed: a fuzzed Location must not take the fetch off
// this machine), chunked and plain bodies, caps.
//
// Input: the first two bytes pick the stream's read limit (a multiple of 256 bytes,
// 0 for none); the rest is sent as it is by the loopback server, which then closes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "player/UrlStream.h"
#include "support/LoopbackHttpServer.h"

namespace {

qvx::test::LoopbackHttpServer& Server() {
    static qvx::test::LoopbackHttpServer* server = new qvx::test::LoopbackHttpServer;
    return *server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int64_t limit = (int64_t(data[0]) << 8 | data[1]) * 256;
    std::string answer(reinterpret_cast<const char*>(data + 2), size - 2);
    // An empty answer would be a route of its own; a lone byte keeps it raw.
    if (answer.empty()) answer = "\n";
    qvx::test::LoopbackHttpServer& server = Server();
    server.Route("/r", qvx::test::LoopbackResponse::Raw(answer));
    UrlStream stream;
    if (limit) stream.SetReadLimit(limit);
    stream.SetTimeLimits(2000, 2000);
    if (!stream.Open(server.Url("/r"))) return 0;
    int64_t bytes = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const UrlStream::Event event = stream.Poll();
        if (event == UrlStream::Event::kComplete || event == UrlStream::Event::kFailed) break;
        if (event == UrlStream::Event::kRedirect) stream.Fail();
        if (event == UrlStream::Event::kData) bytes += stream.BlockLength();
        if (event == UrlStream::Event::kNothing) {
            if (std::chrono::steady_clock::now() > deadline) __builtin_trap();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    // What arrived never passes the cap, and a stream that completed had status 200.
    if (limit && bytes > limit) __builtin_trap();
    if (!stream.Failed() && stream.HttpStatus() != 200) __builtin_trap();
    return 0;
}
