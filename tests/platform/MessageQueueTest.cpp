#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "movie/RequestRegistry.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/TestWindow.h"

TEST(MessageQueue, AtMostOneTickWaitsUntilTheTickIsDone) {
    MessageQueue queue;
    EXPECT_TRUE(queue.PostTick());
    EXPECT_FALSE(queue.PostTick());
    Message m;
    ASSERT_TRUE(queue.Take(&m));
    EXPECT_EQ(m.id, WindowMessage::kTick);
    EXPECT_EQ(m.wParam, 1u);
    // Taken but not yet done: still no second tick.
    EXPECT_FALSE(queue.PostTick());
    queue.ClearTickPending();
    EXPECT_TRUE(queue.PostTick());
    EXPECT_EQ(queue.Pending(), 1u);
}

TEST(MessageQueue, TimerMessagesCoalescePerTimer) {
    MessageQueue queue;
    queue.PostTimer(3);
    queue.PostTimer(3);
    queue.PostTimer(1);
    EXPECT_EQ(queue.Pending(), 2u);
}

TEST(MessageQueue, PostsAfterQuitAreRefused) {
    MessageQueue queue;
    queue.PostQuit(7);
    int record = 0;
    EXPECT_FALSE(queue.Post(WindowMessage::kWorkerFirst, &record));
    EXPECT_FALSE(queue.PostTick());
    EXPECT_FALSE(queue.TickPending());
    Message m;
    ASSERT_TRUE(queue.Take(&m));
    EXPECT_EQ(m.id, WindowMessage::kQuit);
    EXPECT_EQ(m.wParam, 7u);
}

namespace {
std::atomic<int> wakes{0};
void CountWake(void*) { wakes++; }
}  // namespace

TEST(MessageQueue, PostsFromOtherThreadsArriveInOrderPerThreadAndWake) {
    MessageQueue queue;
    wakes = 0;
    queue.SetWake(CountWake, nullptr);
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&queue, t] {
            for (int i = 0; i < kEach; ++i) {
                Message m;
                m.id = WindowMessage::kCommand;
                m.x = t;
                m.y = i;
                queue.PostMessage(m);
            }
        });
    }
    int last[kThreads] = {-1, -1, -1, -1};
    int received = 0;
    Message m;
    while (received < kThreads * kEach && queue.Take(&m, 2000)) {
        ASSERT_EQ(m.y, last[m.x] + 1);
        last[m.x] = m.y;
        received++;
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(received, kThreads * kEach);
    EXPECT_EQ(wakes.load(), kThreads * kEach);
}

TEST(MessageQueue, TakeWaitsForAPostFromAnotherThread) {
    MessageQueue queue;
    std::thread poster([&] {
        SleepMilliseconds(20);
        queue.PostTick();
    });
    Message m;
    EXPECT_TRUE(queue.Take(&m, 5000));
    EXPECT_EQ(m.id, WindowMessage::kTick);
    poster.join();
}

namespace {

class RegistryHandler final : public WindowHandler {
public:
    intptr_t HandleMessage(const Message& m) override {
        if (m.id >= WindowMessage::kWorkerFirst && m.id <= WindowMessage::kWorkerLast) {
            registry.Dispatch(m.id, static_cast<WorkerMessageRecord*>(m.record));
            dispatched++;
        }
        return 0;
    }
    int dispatched = 0;
    RequestRegistry registry;
};

void DeleteWorkerRecord(uint32_t, void* record) {
    WorkerMessageRecord* r = static_cast<WorkerMessageRecord*>(record);
    delete[] r->data;
    delete r;
}

}  // namespace

// The leak checker of the test build fails the run when a record is not freed.
TEST(MessageQueue, WorkerRecordsAreFreedAfterDispatchAndWhenNeverDispatched) {
    RegistryHandler handler;
    {
        TestWindow window;
        window.SetHandler(&handler);
        window.Queue().SetRecordDeleter(DeleteWorkerRecord);
        const uint8_t body[3] = {1, 2, 3};
        ASSERT_TRUE(PostWorkerMessage(window.Queue(), WindowMessage::kWorkerFirst, 12345, body, 3, 3));
        ASSERT_TRUE(PostWorkerMessage(window.Queue(), WindowMessage::kWorkerFirst + 4, 12345, nullptr, 0, -1));
        EXPECT_TRUE(window.DispatchPending());
        EXPECT_EQ(handler.dispatched, 2);
        // One more that the loop never reaches.
        ASSERT_TRUE(PostWorkerMessage(window.Queue(), WindowMessage::kWorkerFirst, 1, body, 3, 3));
    }
    EXPECT_EQ(handler.dispatched, 2);
}
