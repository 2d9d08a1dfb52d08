/*
 * Runs the socket class against small servers on the loopback interface. Connecting and receiving
 * happen on a detached worker, which leaves events in a queue; the test thread takes them with
 * Poll, as the tick would. One helper drives a whole conversation and returns what it saw, which
 * each test compares with the expected order of events. All waits have deadlines, so a missing
 * event fails a test instead of hanging it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/DetachedWorker.h"
#include "platform/TcpSocket.h"
#include "support/LoopbackHttpServer.h"

namespace {

using qvx::test::LoopbackHttpServer;
using qvx::test::LoopbackPolicyServer;
using qvx::test::LoopbackResponse;

struct Session {
    std::vector<TcpSocket::Event::Kind> kinds;  // runs of data as one
    std::string received;
};

// Takes events as the tick would; `onConnect` is sent once connected.
Session Converse(TcpSocket& socket, const std::string& onConnect) {
    Session session;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    TcpSocket::Event event;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!socket.Poll(event)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // How the stream is split into chunks varies from run to run, so neighbouring data events
        // are merged to keep the list of kinds predictable.
        if (session.kinds.empty() || session.kinds.back() != event.kind) session.kinds.push_back(event.kind);
        session.received.append(event.data.begin(), event.data.end());
        if (event.kind == TcpSocket::Event::kConnected) {
            EXPECT_EQ(socket.GetState(), TcpSocket::kConnected);
            const auto* bytes = reinterpret_cast<const uint8_t*>(onConnect.data());
            EXPECT_EQ(socket.Send(bytes, int32_t(onConnect.size())), int32_t(onConnect.size()));
        }
        // Closed and failed are final. Without either, the loop stops at the deadline and the
        // caller's comparison of kinds shows what was missing.
        if (event.kind == TcpSocket::Event::kClosed || event.kind == TcpSocket::Event::kFailed) break;
    }
    return session;
}

void WaitForWorkers(int32_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The count is a baseline taken by the caller, not zero, since workers of earlier sockets may
    // still be running.
    while (RunningDetachedWorkers() > count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

using Kind = TcpSocket::Event::Kind;

// A request and its answer: what was sent arrives at the server with its zero byte,
// the answer arrives whole, then the peer's close.
TEST(TcpSocket, ExchangesBytesThenSeesThePeerClose) {
    LoopbackPolicyServer server;
    ASSERT_TRUE(server.Listening());
    // The zero byte is appended explicitly because building a std::string from a literal drops the
    // terminator.
    server.SetReply(std::string("<answer/>") + '\0');
    auto socket = TcpSocket::Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(socket);
    const std::string request = std::string("<ask/>") + '\0';
    const Session session = Converse(*socket, request);
    EXPECT_EQ(session.kinds, (std::vector<Kind>{Kind::kConnected, Kind::kData, Kind::kClosed}));
    EXPECT_EQ(session.received, std::string("<answer/>") + '\0');
    EXPECT_EQ(server.Received(), std::vector<std::string>{request});
    EXPECT_EQ(socket->GetState(), TcpSocket::kClosed);
    // A closed socket accepts no bytes, which Send reports as 0.
    EXPECT_EQ(socket->Send(reinterpret_cast<const uint8_t*>("x"), 1), 0);
}

// A long answer arrives in order although the taker is slower than the sender.
TEST(TcpSocket, LongAnswerArrivesInOrder) {
    LoopbackHttpServer server;
    // Three times the queue limit, so the answer cannot wait in the queue as a whole and the
    // sender has to be held back until Poll makes room.
    std::string body(size_t(TcpSocket::kMaxQueuedBytes) * 3, '\0');
    // The i / 7 term breaks the 256-byte cycle of i * 13, so a lost or swapped block is likely to
    // show in the comparison.
    for (size_t i = 0; i < body.size(); i++) body[i] = char(i * 13 + i / 7);
    server.Route("/", LoopbackResponse::Raw(body));
    auto socket = TcpSocket::Connect("localhost", server.Port());
    ASSERT_TRUE(socket);
    const Session session = Converse(*socket, "GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(session.kinds, (std::vector<Kind>{Kind::kConnected, Kind::kData, Kind::kClosed}));
    // Compared as a bool so that a failure does not print the whole body.
    EXPECT_TRUE(session.received == body);
}

// Connections that never come about: nothing listens, the port is out of range, or
// the socket is closed here while connected (the worker then ends without an event).
TEST(TcpSocket, FailuresAndClosing) {
    auto refused = TcpSocket::Connect("127.0.0.1", qvx::test::ClosedLoopbackPort());
    ASSERT_TRUE(refused);
    // A refused connection still yields a socket object, and the failure arrives as its only
    // event. Unusable arguments, as below, give no object at all.
    EXPECT_EQ(Converse(*refused, "").kinds, (std::vector<Kind>{Kind::kFailed}));
    EXPECT_EQ(refused->GetState(), TcpSocket::kClosed);
    for (int32_t port : {0, -1, 65536})
        EXPECT_FALSE(TcpSocket::Connect("127.0.0.1", port)) << port;
    EXPECT_FALSE(TcpSocket::Connect("", 80));

    LoopbackPolicyServer server;
    server.SetReply("never", true);
    // Taken before connecting, so that the new socket's worker is not part of the baseline.
    const int32_t before = RunningDetachedWorkers();
    auto socket = TcpSocket::Connect("127.0.0.1", server.Port());
    TcpSocket::Event event;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Watches the state without polling, which leaves the connected event in the queue for the
    // check after Close.
    while (socket->GetState() != TcpSocket::kConnected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(socket->GetState(), TcpSocket::kConnected);
    socket->Close();
    EXPECT_EQ(socket->GetState(), TcpSocket::kClosed);
    WaitForWorkers(before);
    EXPECT_EQ(RunningDetachedWorkers(), before);
    // An event queued before Close can still be taken, but closing on this side adds no closed
    // event after it.
    ASSERT_TRUE(socket->Poll(event));
    EXPECT_EQ(event.kind, Kind::kConnected);
    EXPECT_FALSE(socket->Poll(event));
}

}  // namespace
