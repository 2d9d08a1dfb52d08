/*
 * Checks how MessageQueue merges, refuses, orders and waits for messages. Ticks and timer messages
 * are merged while one is outstanding, and a posted quit closes the queue to later posts. The
 * threaded tests take messages while other threads still post, with time limits on each wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/MessageQueue.h"
#include "platform/TestWindow.h"
#include "system/Clock.h"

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
    // A refused tick must not leave the pending mark set, or it would stand for a message that is
    // not in the queue.
    EXPECT_FALSE(queue.TickPending());
    Message m;
    ASSERT_TRUE(queue.Take(&m));
    EXPECT_EQ(m.id, WindowMessage::kQuit);
    EXPECT_EQ(m.wParam, 7u);
}

namespace {
// Atomic because the posting threads may run the callback at the same time; the test sets it to 0
// before installing the callback.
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
    // The time limit ends the loop when a message is lost, so the counts below fail instead of the
    // test waiting for ever.
    while (received < kThreads * kEach && queue.Take(&m, 2000)) {
        // Threads may interleave freely, but each one's y must rise by one; starting from -1, the
        // first expected is 0.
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
