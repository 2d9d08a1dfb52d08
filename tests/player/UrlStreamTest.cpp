#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "player/UrlStream.h"
#include "support/LoopbackHttpServer.h"

namespace {

using qvx::test::LoopbackHttpServer;
using qvx::test::LoopbackResponse;
using qvx::test::PatternBytes;
using Event = UrlStream::Event;

// What a stream delivered at the ticks: the events in order (runs of data as one),
// the body, the number of blocks.
struct Read {
    std::vector<Event> events;
    std::string body;
    int32_t blocks = 0;
};

// Polls as the tick does until the stream ends; each redirect is followed when
// `follow` is set, else the stream is failed as a refused redirect.
Read PollToEnd(UrlStream& stream, bool follow = true) {
    Read read;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const Event event = stream.Poll();
        if (event == Event::kNothing) {
            if (stream.Finished() && !stream.Waiting()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (event == Event::kData) {
            read.blocks++;
            EXPECT_GT(stream.BlockLength(), 0);
            EXPECT_LE(stream.BlockLength(), UrlStream::kBlockSize);
            read.body.append(reinterpret_cast<const char*>(stream.Block()), size_t(stream.BlockLength()));
        }
        if (read.events.empty() || read.events.back() != event || event != Event::kData) read.events.push_back(event);
        if (event == Event::kRedirect) {
            if (follow)
                stream.FollowRedirect(stream.RedirectUrl());
            else
                stream.Fail();
        }
        if (event == Event::kComplete || event == Event::kFailed) break;
    }
    return read;
}

// Network loads by the shape of the server's answer: the events the tick sees, the
// status, why a failure failed, and the bytes that reached the loader.
TEST(UrlStreamNetwork, LoadsByResponse) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.Listening());
    const std::string body = PatternBytes(150000);
    const LoopbackResponse ok = LoopbackResponse::Ok(body);
    const std::vector<Event> whole = {Event::kResponse, Event::kData, Event::kComplete};
    const std::vector<Event> failedInBody = {Event::kResponse, Event::kData, Event::kFailed};
    const std::vector<Event> refused = {Event::kResponse, Event::kFailed};
    struct Case {
        const char* name;
        LoopbackResponse response;
        int64_t limit;
        std::vector<Event> events;
        int32_t status;
        HttpError error;
        size_t bytes;
    } cases[] = {
        {"whole", ok, INT64_MAX, whole, 200, HttpError::kNone, body.size()},
        {"chunked", ok.Chunked(3000), INT64_MAX, whole, 200, HttpError::kNone, body.size()},
        {"not found", LoopbackResponse::Status(404), INT64_MAX, refused, 404, HttpError::kNone, 0},
        {"forbidden", LoopbackResponse::Status(403), INT64_MAX, refused, 403, HttpError::kNone, 0},
        {"redirect without a place", LoopbackResponse::Status(302), INT64_MAX, refused, 302, HttpError::kNone, 0},
        {"truncated", ok.TruncatedAfter(70000), INT64_MAX, failedInBody, 200, HttpError::kTruncated, 70000},
        {"reset", ok.TruncatedAfter(70000, true), INT64_MAX, failedInBody, 200, HttpError::kTruncated, 70000},
        {"announced past the cap", ok, 100000, {Event::kFailed}, 200, HttpError::kTooLarge, 0},
        {"chunked past the cap", ok.Chunked(3000), 100000, failedInBody, 200, HttpError::kTooLarge, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/case" + std::to_string(&c - cases);
        server.Route(path, c.response);
        UrlStream stream;
        stream.SetReadLimit(c.limit);
        ASSERT_TRUE(stream.Open(server.Url(path)));
        EXPECT_TRUE(stream.IsNetwork());
        const Read read = PollToEnd(stream);
        EXPECT_EQ(read.events, c.events);
        EXPECT_EQ(stream.HttpStatus(), c.status);
        EXPECT_EQ(stream.NetworkError(), c.error);
        EXPECT_EQ(stream.Failed(), c.events.back() == Event::kFailed);
        EXPECT_TRUE(stream.Finished());
        ASSERT_EQ(read.body.size(), c.bytes);
        EXPECT_TRUE(read.body == body.substr(0, c.bytes));
        EXPECT_EQ(stream.BytesRead(), int64_t(c.bytes));
        EXPECT_EQ(stream.Poll(), Event::kNothing);
    }
}

// A slow body reaches the tick in many blocks, in order, with the announced length.
TEST(UrlStreamNetwork, SlowBodyArrivesInManyBlocks) {
    LoopbackHttpServer server;
    server.Route("/slow", LoopbackResponse::Ok(PatternBytes(4000)).Slow(250, 10));
    UrlStream stream;
    ASSERT_TRUE(stream.Open(server.Url("/slow")));
    EXPECT_TRUE(stream.Waiting());
    const Read read = PollToEnd(stream);
    EXPECT_EQ(read.body, PatternBytes(4000));
    EXPECT_GE(read.blocks, 8);
    EXPECT_EQ(stream.ExpectedLength(), 4000);
    EXPECT_FALSE(stream.Waiting());
}

// Redirects reach the loader one by one and the server sees only what the loader chose
// to follow: a refused one ends the stream, a followed one asks the new place, a POST
// turns into a GET except for 307 and 308, a loop ends after the limit, and a redirect
// to a local file is never read.
TEST(UrlStreamNetwork, RedirectsAreTheLoadersToDecide) {
    LoopbackHttpServer server;
    server.Route("/end", LoopbackResponse::Ok("arrived"));
    server.Route("/one", LoopbackResponse::Redirect(302, "/two"));
    server.Route("/two", LoopbackResponse::Redirect(301, "end?k=v"));

    UrlStream refused;
    ASSERT_TRUE(refused.Open(server.Url("/one")));
    const Read no = PollToEnd(refused, false);
    EXPECT_EQ(no.events, (std::vector<Event>{Event::kRedirect, Event::kFailed}));
    EXPECT_TRUE(refused.Failed());
    EXPECT_EQ(server.RequestCount(), 1u);

    UrlStream followed;
    ASSERT_TRUE(followed.Open(server.Url("/one")));
    const Read yes = PollToEnd(followed);
    EXPECT_EQ(yes.events, (std::vector<Event>{Event::kRedirect, Event::kRedirect, Event::kResponse, Event::kData,
                                               Event::kComplete}));
    EXPECT_EQ(yes.body, "arrived");
    EXPECT_EQ(followed.RedirectCount(), 2);
    EXPECT_EQ(followed.UrlText(), server.Url("/end?k=v"));
    EXPECT_EQ(followed.OriginalUrl(), server.Url("/one"));
    EXPECT_EQ(server.RequestCount(), 4u);

    struct Method {
        int status;
        const char* method;
        const char* body;
    } methods[] = {{302, "GET", ""}, {303, "GET", ""}, {307, "POST", "a=1"}, {308, "POST", "a=1"}};
    for (const Method& m : methods) {
        SCOPED_TRACE(m.status);
        server.Route("/post", LoopbackResponse::Redirect(m.status, "/end"));
        UrlStream post;
        post.SetPostData({'a', '=', '1'});
        post.AddHeader("Content-Type: application/x-www-form-urlencoded");
        ASSERT_TRUE(post.Open(server.Url("/post")));
        EXPECT_EQ(PollToEnd(post).body, "arrived");
        const auto requests = server.Requests();
        EXPECT_EQ(requests[requests.size() - 2].method, "POST");
        EXPECT_EQ(requests.back().method, m.method);
        EXPECT_EQ(requests.back().body, m.body);
        EXPECT_EQ(requests.back().Header("Content-Type"), "application/x-www-form-urlencoded");
    }

    server.Route("/loop", LoopbackResponse::Redirect(302, "/loop"));
    UrlStream loop;
    ASSERT_TRUE(loop.Open(server.Url("/loop")));
    const size_t before = server.RequestCount();
    PollToEnd(loop);
    EXPECT_TRUE(loop.Failed());
    EXPECT_EQ(loop.NetworkError(), HttpError::kTooManyRedirects);
    EXPECT_EQ(server.RequestCount() - before, size_t(UrlStream::kMaxRedirects) + 1);

    server.Route("/local", LoopbackResponse::Redirect(302, "file:///etc/hostname"));
    UrlStream local;
    ASSERT_TRUE(local.Open(server.Url("/local")));
    const Read localRead = PollToEnd(local);
    EXPECT_TRUE(local.Failed());
    EXPECT_EQ(local.NetworkError(), HttpError::kUnsupported);
    EXPECT_TRUE(localRead.body.empty());

    // A reader of blocks alone decides nothing: the redirect fails it.
    UrlStream blocksOnly;
    ASSERT_TRUE(blocksOnly.Open(server.Url("/one")));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!blocksOnly.Finished() && std::chrono::steady_clock::now() < deadline)
        if (blocksOnly.ReadBlock() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(blocksOnly.Failed());
}

// Streams that do not open: other schemes; a port where nothing listens opens and
// fails at the tick.
TEST(UrlStreamNetwork, WhatDoesNotOpen) {
    for (const char* url : {"ftp://127.0.0.1/a", "rtmp://127.0.0.1/a", "mailto:a@b", "file://otherhost/a"}) {
        UrlStream stream;
        EXPECT_FALSE(stream.Open(url)) << url;
        EXPECT_FALSE(stream.IsNetwork()) << url;
        EXPECT_EQ(stream.Poll(), Event::kFailed) << url;
    }
    UrlStream stream;
    ASSERT_TRUE(stream.Open("http://127.0.0.1:" + std::to_string(qvx::test::ClosedLoopbackPort()) + "/x"));
    PollToEnd(stream);
    EXPECT_TRUE(stream.Failed());
    EXPECT_EQ(stream.NetworkError(), HttpError::kConnect);
    EXPECT_EQ(stream.HttpStatus(), 0);
}

// The file path keeps its blocks, through Poll as through ReadBlock, and its read limit.
TEST(UrlStreamNetwork, FilesPollAsTheyRead) {
    const char* folder = std::getenv("QVX_TEST_TMP");
    const std::string path = std::string(folder ? folder : "/tmp") + "/urlstream-poll.bin";
    const std::string bytes = PatternBytes(size_t(UrlStream::kBlockSize) * 2 + 10);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    UrlStream stream;
    ASSERT_TRUE(stream.Open("file://" + path));
    EXPECT_FALSE(stream.IsNetwork());
    const Read read = PollToEnd(stream);
    EXPECT_EQ(read.events, (std::vector<Event>{Event::kData, Event::kComplete}));
    EXPECT_EQ(read.blocks, 3);
    EXPECT_TRUE(read.body == bytes);

    UrlStream limited;
    ASSERT_TRUE(limited.Open(path));
    limited.SetReadLimit(UrlStream::kBlockSize + 5);
    const Read cut = PollToEnd(limited);
    EXPECT_EQ(cut.events, (std::vector<Event>{Event::kData, Event::kFailed}));
    EXPECT_EQ(cut.body.size(), size_t(UrlStream::kBlockSize) + 5);
    std::remove(path.c_str());
}

}  // namespace
