#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/WorkerPool.h"
#include "support/Eventually.h"

namespace {

// Jobs that wait until the test opens the gate, counting how many ran.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int32_t> finished{0};

    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    std::function<void()> Job() {
        return [this] {
            std::unique_lock<std::mutex> lock(mutex);
            opened.wait(lock, [this] { return open; });
            finished++;
        };
    }
};

// However many jobs arrive at once, no more threads run than the bound; the rest wait
// and all of them run in the end.
TEST(WorkerPool, RunsAtMostItsBoundAtOnce) {
    struct Case {
        int32_t bound;
        int32_t jobs;
    };
    for (const Case c : {Case{1, 1}, Case{1, 5}, Case{3, 2}, Case{3, 10}, Case{16, 40}}) {
        SCOPED_TRACE(testing::Message() << c.bound << " threads, " << c.jobs << " jobs");
        WorkerPool pool(c.bound);
        Gate gate;
        for (int32_t i = 0; i < c.jobs; i++) ASSERT_TRUE(pool.Submit(gate.Job()));
        const int32_t running = std::min(c.bound, c.jobs);
        ASSERT_TRUE(qvx::test::Eventually([&] { return pool.Busy() == running; }));
        EXPECT_EQ(pool.Threads(), running);
        EXPECT_EQ(pool.Waiting(), c.jobs - running);
        gate.Open();
        ASSERT_TRUE(qvx::test::Eventually([&] { return gate.finished == c.jobs; }));
        ASSERT_TRUE(qvx::test::Eventually([&] { return pool.Busy() == 0; }));
        EXPECT_EQ(pool.Threads(), running);  // they stay for the next job
        EXPECT_EQ(pool.Waiting(), 0);
    }
}

// Jobs one after another are served by the one thread already there.
TEST(WorkerPool, ReusesAnIdleThread) {
    WorkerPool pool(8);
    std::atomic<int32_t> ran{0};
    std::mutex seenLock;
    std::vector<std::thread::id> seen;
    for (int i = 0; i < 20; i++) {
        ASSERT_TRUE(pool.Submit([&] {
            std::lock_guard<std::mutex> lock(seenLock);
            if (std::find(seen.begin(), seen.end(), std::this_thread::get_id()) == seen.end())
                seen.push_back(std::this_thread::get_id());
            ran++;
        }));
        const int32_t expected = i + 1;
        ASSERT_TRUE(qvx::test::Eventually([&] { return ran == expected && pool.Busy() == 0; }));
    }
    EXPECT_EQ(pool.Threads(), 1);
    EXPECT_EQ(seen.size(), 1u);
}

// Destroying the pool drops the waiting jobs (their captures freed, never run) and does
// not wait for the running ones, which end on their own.
TEST(WorkerPool, DestroyingDropsWaitingJobsAndLeavesRunningOnesToEnd) {
    Gate gate;
    auto token = std::make_shared<int>(0);
    std::atomic<int32_t> droppedRan{0};
    {
        WorkerPool pool(2);
        ASSERT_TRUE(pool.Submit(gate.Job()));
        ASSERT_TRUE(pool.Submit(gate.Job()));
        ASSERT_TRUE(qvx::test::Eventually([&] { return pool.Busy() == 2; }));
        for (int i = 0; i < 3; i++) ASSERT_TRUE(pool.Submit([token, &droppedRan] { droppedRan++; }));
        EXPECT_EQ(token.use_count(), 4);
    }
    EXPECT_EQ(token.use_count(), 1);
    gate.Open();
    ASSERT_TRUE(qvx::test::Eventually([&] { return gate.finished == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(droppedRan, 0);
}

}  // namespace
