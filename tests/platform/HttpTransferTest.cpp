#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/HttpTransfer.h"
#include "support/LoopbackHttpServer.h"

namespace {

using qvx::test::LoopbackHttpServer;
using qvx::test::LoopbackResponse;
using qvx::test::PatternBytes;

// What a transfer delivered, taken on this thread as the player's tick would.
struct Outcome {
    std::vector<HttpEvent> responses;
    std::string body;
    int32_t blocks = 0;
    HttpEvent last;
    bool ended = false;
};

Outcome Drain(HttpTransfer& transfer, int timeoutMs = 10000) {
    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    HttpEvent event;
    while (!outcome.ended && std::chrono::steady_clock::now() < deadline) {
        if (!transfer.Poll(event)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        switch (event.kind) {
            case HttpEvent::kResponse: outcome.responses.push_back(event); break;
            case HttpEvent::kData:
                outcome.blocks++;
                EXPECT_LE(event.data.size(), size_t(HttpTransfer::kBlockBytes));
                outcome.body.append(event.data.begin(), event.data.end());
                break;
            default:
                outcome.last = event;
                outcome.ended = true;
        }
    }
    EXPECT_EQ(transfer.Ended(), outcome.ended);
    return outcome;
}

std::unique_ptr<HttpTransfer> Get(const std::string& url, int64_t cap = HttpRequest::kNoCap, int32_t stallMs = 5000) {
    HttpRequest request;
    request.url = url;
    request.maxBodyBytes = cap;
    request.stallTimeoutMs = stallMs;
    return HttpTransfer::Start(request);
}

// Each response shape the server can make, and what the transfer makes of it: the
// body arrives whole only when the response was whole and its status 200.
TEST(HttpTransfer, ResponsesByShape) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.Listening());
    const std::string big = PatternBytes(300000);
    const LoopbackResponse ok = LoopbackResponse::Ok(big);
    struct Case {
        const char* name;
        LoopbackResponse response;
        int32_t status;
        std::string body;
        HttpEvent::Kind end;
        HttpError error;
    } cases[] = {
        {"plain", LoopbackResponse::Ok("a=1&b=2"), 200, "a=1&b=2", HttpEvent::kComplete, HttpError::kNone},
        {"empty", LoopbackResponse::Ok(""), 200, "", HttpEvent::kComplete, HttpError::kNone},
        {"large", ok, 200, big, HttpEvent::kComplete, HttpError::kNone},
        {"chunked", ok.Chunked(1000), 200, big, HttpEvent::kComplete, HttpError::kNone},
        {"till close", LoopbackResponse::Ok("abc").TillClose(), 200, "abc", HttpEvent::kComplete, HttpError::kNone},
        {"not found", LoopbackResponse::Status(404), 404, "", HttpEvent::kComplete, HttpError::kNone},
        {"server error", LoopbackResponse::Status(500), 500, "", HttpEvent::kComplete, HttpError::kNone},
        {"no content", LoopbackResponse::Status(204), 204, "", HttpEvent::kComplete, HttpError::kNone},
        {"truncated", ok.TruncatedAfter(1000), 200, big.substr(0, 1000), HttpEvent::kFailed, HttpError::kTruncated},
        {"chunked truncated", ok.Chunked(100).TruncatedAfter(500), 200, big.substr(0, 500), HttpEvent::kFailed,
         HttpError::kTruncated},
        {"garbage", LoopbackResponse::Raw("hello there\r\n\r\n"), 0, "", HttpEvent::kFailed, HttpError::kProtocol},
        {"headers cut", LoopbackResponse::Raw("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"), 0, "", HttpEvent::kFailed,
         HttpError::kProtocol},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/case" + std::to_string(&c - cases);
        server.Route(path, c.response);
        auto transfer = Get(server.Url(path));
        ASSERT_TRUE(transfer);
        const Outcome outcome = Drain(*transfer);
        ASSERT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.last.kind, c.end);
        EXPECT_EQ(outcome.last.error, c.error) << outcome.last.message;
        ASSERT_EQ(outcome.responses.size(), c.status ? 1u : 0u);
        if (c.status) {
            EXPECT_EQ(outcome.responses[0].status, c.status);
        }
        EXPECT_EQ(outcome.body, c.body);
    }
}

// The status line and header lines reach the caller raw, with the announced length.
TEST(HttpTransfer, ResponseCarriesHeadersAndLength) {
    LoopbackHttpServer server;
    LoopbackResponse r = LoopbackResponse::Ok("0123456789", "application/x-www-form-urlencoded");
    r.headers.emplace_back("X-Mark", "seven");
    server.Route("/h", r);
    auto transfer = Get(server.Url("/h"));
    const Outcome outcome = Drain(*transfer);
    ASSERT_EQ(outcome.responses.size(), 1u);
    const HttpEvent& response = outcome.responses[0];
    EXPECT_EQ(response.contentLength, 10);
    EXPECT_EQ(response.headers.rfind("HTTP/1.1 200", 0), 0u) << response.headers;
    EXPECT_NE(response.headers.find("X-Mark: seven\r\n"), std::string::npos);
    EXPECT_NE(response.headers.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    EXPECT_TRUE(response.location.empty());

    server.Route("/c", r.Chunked(0));
    auto chunked = Get(server.Url("/c"));
    const Outcome unknown = Drain(*chunked);
    ASSERT_EQ(unknown.responses.size(), 1u);
    EXPECT_EQ(unknown.responses[0].contentLength, -1);
}

// Redirects are reported with the Location resolved against the URL asked, never
// followed: the server sees one request.
TEST(HttpTransfer, RedirectsAreReportedNotFollowed) {
    LoopbackHttpServer server;
    server.Route("/target", LoopbackResponse::Ok("landed"));
    struct Case {
        int status;
        std::string location;
        std::string resolved;
    } cases[] = {
        {301, "/target", server.Url("/target")},
        {302, "target?x=1", server.Url("/dir/target?x=1")},
        {303, "http://example.invalid/away", "http://example.invalid/away"},
        {307, "../target", server.Url("/target")},
        {308, server.Url("/target"), server.Url("/target")},
    };
    size_t asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        server.Route("/dir/from", LoopbackResponse::Redirect(c.status, c.location));
        auto transfer = Get(server.Url("/dir/from"));
        const Outcome outcome = Drain(*transfer);
        asked++;
        EXPECT_EQ(server.RequestCount(), asked);
        ASSERT_EQ(outcome.responses.size(), 1u);
        EXPECT_EQ(outcome.responses[0].status, c.status);
        EXPECT_EQ(outcome.responses[0].location, c.resolved);
        EXPECT_EQ(outcome.last.kind, HttpEvent::kComplete);
        EXPECT_TRUE(outcome.body.empty());
    }
}

// The size cap stops a body that announces too much at once, and one without a
// length when it passes the cap.
TEST(HttpTransfer, SizeCapStopsTheBody) {
    LoopbackHttpServer server;
    const std::string big = PatternBytes(200000);
    server.Route("/announced", LoopbackResponse::Ok(big));
    server.Route("/chunked", LoopbackResponse::Ok(big).Chunked(4096));
    // Announced: nothing of the body is read; unannounced: the bytes up to the cap.
    for (const auto& [path, delivered] : {std::pair{"/announced", 0u}, std::pair{"/chunked", 50000u}}) {
        SCOPED_TRACE(path);
        auto transfer = Get(server.Url(path), 50000);
        const Outcome outcome = Drain(*transfer);
        EXPECT_EQ(outcome.last.kind, HttpEvent::kFailed);
        EXPECT_EQ(outcome.last.error, HttpError::kTooLarge);
        EXPECT_TRUE(outcome.body == big.substr(0, delivered));
    }
    auto fits = Get(server.Url("/chunked"), int64_t(big.size()));
    EXPECT_EQ(Drain(*fits).last.kind, HttpEvent::kComplete);
}

// A slow body arrives in many blocks; a server silent past the stall limit fails the
// transfer; a port where nothing listens fails to connect; a reset mid-body is a
// truncation.
TEST(HttpTransfer, SlowStalledRefusedAndReset) {
    LoopbackHttpServer server;
    server.Route("/slow", LoopbackResponse::Ok(PatternBytes(2000)).Slow(100, 10));
    const Outcome slowOutcome = Drain(*Get(server.Url("/slow")));
    EXPECT_EQ(slowOutcome.last.kind, HttpEvent::kComplete);
    EXPECT_EQ(slowOutcome.body, PatternBytes(2000));
    EXPECT_GE(slowOutcome.blocks, 5);

    server.Route("/silent", LoopbackResponse::Ok("late").Delayed(3000));
    const Outcome stalled = Drain(*Get(server.Url("/silent"), HttpRequest::kNoCap, 300));
    EXPECT_EQ(stalled.last.kind, HttpEvent::kFailed);
    EXPECT_EQ(stalled.last.error, HttpError::kStalled);

    const Outcome refused = Drain(*Get("http://127.0.0.1:" + std::to_string(qvx::test::ClosedLoopbackPort()) + "/x"));
    EXPECT_EQ(refused.last.kind, HttpEvent::kFailed);
    EXPECT_EQ(refused.last.error, HttpError::kConnect);

    server.Route("/reset", LoopbackResponse::Ok(PatternBytes(100000)).TruncatedAfter(3000, true));
    const Outcome wasReset = Drain(*Get(server.Url("/reset")));
    EXPECT_EQ(wasReset.last.kind, HttpEvent::kFailed);
    EXPECT_EQ(wasReset.last.error, HttpError::kTruncated);
}

// A POST sends its bytes and the caller's header lines, with the agent name; a URL of
// another scheme never starts a worker.
TEST(HttpTransfer, PostSendsBodyAndHeaders) {
    LoopbackHttpServer server;
    server.Route("/form", LoopbackResponse::Ok("ok"));
    HttpRequest request;
    request.url = server.Url("/form?q=1");
    request.post = true;
    const std::string form = "name=a%20b&x=" + PatternBytes(3000);
    request.postData.assign(form.begin(), form.end());
    request.headers = {"Content-Type: application/x-www-form-urlencoded", "X-Extra: 1"};
    const Outcome outcome = Drain(*HttpTransfer::Start(request));
    EXPECT_EQ(outcome.body, "ok");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/form?q=1");
    EXPECT_EQ(requests[0].body, form);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("X-Extra"), "1");
    EXPECT_EQ(requests[0].Header("User-Agent"), HttpRequest::kAgent);
    EXPECT_EQ(requests[0].Header("Expect"), "");

    for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "gopher://127.0.0.1/"}) {
        request.url = url;
        const Outcome other = Drain(*HttpTransfer::Start(request));
        EXPECT_EQ(other.last.error, HttpError::kUnsupported) << url;
    }
}

// Secure transfers check the server's certificate: one that no trusted authority
// signed is refused, and the same server is accepted once its certificate is trusted.
TEST(HttpTransfer, SecureTransfersCheckTheCertificate) {
    LoopbackHttpServer server(true);
    ASSERT_TRUE(server.Listening());
    server.Route("/secret", LoopbackResponse::Ok("sealed"));
    HttpRequest request;
    request.url = server.Url("/secret");
    ASSERT_EQ(request.url.rfind("https://127.0.0.1:", 0), 0u);
    const Outcome refused = Drain(*HttpTransfer::Start(request));
    EXPECT_EQ(refused.last.kind, HttpEvent::kFailed);
    EXPECT_EQ(refused.last.error, HttpError::kCertificate) << refused.last.message;
    EXPECT_TRUE(refused.body.empty());
    EXPECT_EQ(server.RequestCount(), 0u);

    request.caFile = server.CertificateFile();
    ASSERT_FALSE(request.caFile.empty());
    const Outcome trusted = Drain(*HttpTransfer::Start(request));
    EXPECT_EQ(trusted.last.kind, HttpEvent::kComplete) << trusted.last.message;
    EXPECT_EQ(trusted.body, "sealed");

    // Trusted, but asked by a name the certificate does not carry.
    request.url = "https://localhost:" + std::to_string(server.Port()) + "/secret";
    const Outcome otherName = Drain(*HttpTransfer::Start(request));
    EXPECT_EQ(otherName.last.error, HttpError::kCertificate) << otherName.last.message;
    EXPECT_EQ(server.RequestCount(), 1u);
}

// A body larger than the queue waits for the taker (the worker never runs ahead by more
// than the queue), and a transfer dropped mid-body stops its worker.
TEST(HttpTransfer, QueueIsBoundedAndCancelStopsTheWorker) {
    LoopbackHttpServer server;
    const std::string big = PatternBytes(size_t(HttpTransfer::kQueueBytes) * 4);
    server.Route("/big", LoopbackResponse::Ok(big));
    const int32_t before = HttpTransfer::Running();
    auto transfer = Get(server.Url("/big"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Nothing taken yet: what is queued is within the bound (plus one block in flight).
    EXPECT_GT(transfer->QueuedBytes(), 0);
    EXPECT_LE(transfer->QueuedBytes(), HttpTransfer::kQueueBytes + HttpTransfer::kBlockBytes);
    const Outcome whole = Drain(*transfer);
    EXPECT_EQ(whole.last.kind, HttpEvent::kComplete);
    EXPECT_TRUE(whole.body == big);
    // Dropped with its queue full.
    transfer = Get(server.Url("/big"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    transfer.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (HttpTransfer::Running() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(HttpTransfer::Running(), before);
}

}  // namespace
