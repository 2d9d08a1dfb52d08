#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/HttpTransfer.h"
#include "platform/NetworkService.h"
#include "platform/ProxyService.h"
#include "platform/TransferRegistry.h"
#include "support/Eventually.h"
#include "support/LoopbackHttpServer.h"

namespace {

using qvx::test::LoopbackHttpServer;
using qvx::test::LoopbackResponse;

std::unique_ptr<HttpTransfer> Get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    return HttpTransfer::Start(request);
}

// Events taken until the end or the time runs out.
int32_t EventsUntilEnd(HttpTransfer& transfer, int ms) {
    int32_t events = 0;
    HttpEvent event;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!transfer.Ended() && std::chrono::steady_clock::now() < deadline) {
        if (transfer.Poll(event)) events++;
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return events;
}

TEST(TransferRegistry, ClosingReachesEveryLiveTicketAndLaterOnes) {
    TransferRegistry registry;
    auto first = registry.Register();
    auto second = registry.Register();
    {
        auto gone = registry.Register();
    }
    EXPECT_EQ(registry.OpenCount(), 2);
    EXPECT_FALSE(first->Closed());
    registry.MarkAllClosed();
    EXPECT_TRUE(registry.IsClosed());
    EXPECT_TRUE(first->Closed());
    EXPECT_TRUE(second->Closed());
    EXPECT_TRUE(registry.Register()->Closed());
    EXPECT_EQ(registry.OpenCount(), 0);
}

// Many transfers over their life keep the registry's list short.
TEST(TransferRegistry, ForgetsTicketsThatAreGone) {
    TransferRegistry registry;
    auto kept = registry.Register();
    for (int i = 0; i < 10000; i++) registry.Register();
    EXPECT_EQ(registry.OpenCount(), 1);
    registry.MarkAllClosed();
    EXPECT_TRUE(kept->Closed());
}

// A worker whose transfer is closed while it waits for the server delivers nothing of
// what arrives afterwards, and stops; with the registry left open the same transfer
// delivers its response, body and end.
TEST(NetworkService, ClosedRegistryDeliversNothingOfALateReport) {
    for (bool close : {false, true}) {
        SCOPED_TRACE(close);
        LoopbackHttpServer server;
        server.Route("/late", LoopbackResponse::Ok("late body").Delayed(300));
        TransferRegistry registry;
        NetworkService service(&registry, nullptr);
        ASSERT_EQ(NetworkService::Current(), &service);
        auto transfer = Get(server.Url("/late"));
        ASSERT_TRUE(transfer);
        ASSERT_TRUE(qvx::test::Eventually([&] { return server.RequestCount() == 1; }));
        if (close) registry.MarkAllClosed();
        const int32_t events = EventsUntilEnd(*transfer, close ? 1500 : 10000);
        if (close) {
            EXPECT_EQ(events, 0);
            EXPECT_FALSE(transfer->Ended());
            EXPECT_TRUE(qvx::test::Eventually([] { return HttpTransfer::Running() == 0; }));
        } else {
            EXPECT_EQ(events, 3);  // response, body, end
            EXPECT_TRUE(transfer->Ended());
        }
    }
}

// Transfers started together run at most the service's bound at once; the others wait
// for a thread and still all complete.
TEST(NetworkService, TransfersShareTheBoundedPool) {
    LoopbackHttpServer server;
    server.Route("/slow", LoopbackResponse::Ok("slow").Delayed(200));
    TransferRegistry registry;
    NetworkService service(&registry, nullptr);
    const int32_t count = NetworkService::kMaxTransferThreads + 8;
    std::vector<std::unique_ptr<HttpTransfer>> transfers;
    for (int32_t i = 0; i < count; i++) transfers.push_back(Get(server.Url("/slow")));
    EXPECT_LE(service.Workers().Threads(), NetworkService::kMaxTransferThreads);
    EXPECT_GT(service.Workers().Waiting(), 0);
    EXPECT_EQ(NetworkService::ProcessPool().Busy(), 0);
    int32_t completed = 0;
    for (auto& transfer : transfers) {
        EventsUntilEnd(*transfer, 20000);
        HttpEvent none;
        if (transfer->Ended()) completed++;
        EXPECT_FALSE(transfer->Poll(none));
    }
    EXPECT_EQ(completed, count);
    EXPECT_EQ(service.Workers().Threads(), NetworkService::kMaxTransferThreads);
    EXPECT_EQ(server.RequestCount(), size_t(count));
}

// Services may end in any order; the newest one alive serves new transfers.
TEST(NetworkService, CurrentIsTheNewestAlive) {
    EXPECT_EQ(NetworkService::Current(), nullptr);
    auto first = std::make_unique<NetworkService>(nullptr, nullptr);
    auto second = std::make_unique<NetworkService>(nullptr, nullptr);
    EXPECT_EQ(NetworkService::Current(), second.get());
    first.reset();
    EXPECT_EQ(NetworkService::Current(), second.get());
    auto third = std::make_unique<NetworkService>(nullptr, nullptr);
    third.reset();
    EXPECT_EQ(NetworkService::Current(), second.get());
    second.reset();
    EXPECT_EQ(NetworkService::Current(), nullptr);
}

// A service's proxy answer is what the transfer uses: a proxy that refuses connections
// fails the transfer, and a loopback host is reached directly all the same.
TEST(NetworkService, TransfersTakeTheServicesProxy) {
    LoopbackHttpServer server;
    server.Route("/p", LoopbackResponse::Ok("direct"));
    const std::string deadProxy = "127.0.0.1:" + std::to_string(qvx::test::ClosedLoopbackPort());
    ProxyService proxies([&](const char* name) -> const char* {
        return std::string(name) == "http_proxy" ? deadProxy.c_str() : nullptr;
    });
    NetworkService service(nullptr, &proxies);
    EXPECT_EQ(proxies.ProxyFor("http://example.invalid/"), deadProxy);
    auto viaProxy = Get("http://example.invalid/p");
    HttpEvent event;
    ASSERT_TRUE(qvx::test::Eventually([&] { return viaProxy->Poll(event) && event.kind == HttpEvent::kFailed; }));
    EXPECT_EQ(event.error, HttpError::kConnect);
    auto direct = Get(server.Url("/p"));
    EventsUntilEnd(*direct, 10000);
    EXPECT_TRUE(direct->Ended());
    EXPECT_EQ(server.RequestCount(), 1u);
}

}  // namespace
