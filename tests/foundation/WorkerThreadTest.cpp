/*
 * Exercises WorkerThread, SyncEvent and FpuStateGuard with real threads, real time and the
 * processor's x87 control word. Thread procedures get a job struct through a void pointer and
 * share it with the test through atomics or events, so the job must outlive the run. Stopping is
 * cooperative: Stop raises a flag and waits, and a procedure that ignores the flag makes it give
 * up and return false.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "foundation/FpuStateGuard.h"
#include "foundation/WorkerThread.h"
#include "system/Clock.h"

namespace {

struct PollingJob {
    WorkerThread* worker;
    std::atomic<int> loops{0};
};

void PollUntilStopped(void* argument) {
    auto* job = static_cast<PollingJob*>(argument);
    while (!job->worker->StopRequested()) {
        ++job->loops;
        SleepMilliseconds(1);
    }
}

struct StubbornJob {
    SyncEvent release;
    std::atomic<bool> finished{false};
};

// Ignores the stop flag until released.
void WaitForRelease(void* argument) {
    auto* job = static_cast<StubbornJob*>(argument);
    job->release.Wait(SyncEvent::kInfinite);
    job->finished = true;
}

}  // namespace

TEST(WorkerThread, StopOnAnIdleWorkerReturnsAtOnce) {
    WorkerThread worker;
    uint64_t start = MonotonicMilliseconds();
    EXPECT_TRUE(worker.Stop(1000));
    // The bound lies below the 20 ms that one sleep inside Stop takes, so a single needless sleep
    // fails here.
    EXPECT_LT(MonotonicMilliseconds() - start, 15u);
    EXPECT_TRUE(worker.StopRequested());  // only the end of a run clears it
}

TEST(WorkerThread, StopWaitsForAPollingProcedure) {
    WorkerThread worker;
    // Destroyed before the worker, so the run has to end within the test; the successful Stop
    // below sees to that.
    PollingJob job{&worker};
    ASSERT_TRUE(worker.Start(&PollUntilStopped, &job, WorkerThread::kPriorityBelowNormal));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_FALSE(worker.Start(&PollUntilStopped, &job, 0)) << "one run at a time";
    while (job.loops < 3) SleepMilliseconds(1);
    EXPECT_TRUE(worker.Stop(2000));
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_FALSE(worker.StopRequested());  // cleared when the run ended
    EXPECT_NE(worker.ThreadId(), 0u);
}

TEST(WorkerThread, StopWithoutWaitingTimesOutOnAStubbornProcedure) {
    WorkerThread worker;
    StubbornJob job;
    ASSERT_TRUE(worker.Start(&WaitForRelease, &job, WorkerThread::kPriorityNormal));
    uint64_t start = MonotonicMilliseconds();
    EXPECT_FALSE(worker.Stop(0));  // one check, one 20 ms sleep
    uint64_t waited = MonotonicMilliseconds() - start;
    EXPECT_GE(waited, 19u);
    EXPECT_LT(waited, 200u);
    EXPECT_FALSE(worker.Stop(60));
    EXPECT_TRUE(worker.IsRunning());
    job.release.Signal();
    EXPECT_TRUE(worker.Stop(2000));
    EXPECT_TRUE(job.finished);
}

TEST(WorkerThread, DestroyingAWorkerWhoseThreadStillRunsIsSafe) {
    // Declared outside the block because the thread still waits on job.release after the worker is
    // gone.
    StubbornJob job;
    {
        WorkerThread worker;
        ASSERT_TRUE(worker.Start(&WaitForRelease, &job, 0));
    }  // Stop(2000) times out here; the thread keeps the flags it writes
    job.release.Signal();
    while (!job.finished) SleepMilliseconds(1);
    // Let the thread write its flags and end; the sanitizer sees any freed write.
    SleepMilliseconds(50);
    SUCCEED();
}

TEST(SyncEvent, ResetsAutomaticallyAndTimesOut) {
    SyncEvent event;
    EXPECT_EQ(event.Wait(0), SyncEvent::WaitResult::TimedOut);
    event.Signal();
    event.Signal();  // not counted twice
    // Both signals collapse into one and this wait consumes it, so the next wait times out.
    EXPECT_EQ(event.Wait(0), SyncEvent::WaitResult::Signalled);
    EXPECT_EQ(event.Wait(10), SyncEvent::WaitResult::TimedOut);
    event.Close();
    EXPECT_EQ(event.Wait(SyncEvent::kInfinite), SyncEvent::WaitResult::Failed);
}

namespace {

struct PingPong {
    SyncEvent ping, pong;
    // Needs no atomic: the worker adds to it before signalling pong, and the test reads it after
    // that wait.
    int rounds = 0;
};

void Answer(void* argument) {
    auto* p = static_cast<PingPong*>(argument);
    for (int i = 0; i < 5; ++i) {
        if (p->ping.Wait(2000) != SyncEvent::WaitResult::Signalled) return;
        ++p->rounds;
        p->pong.Signal();
    }
}

}  // namespace

TEST(SyncEvent, WakesAWorkerAndTheMainThreadInTurn) {
    PingPong p;
    WorkerThread worker;
    ASSERT_TRUE(worker.Start(&Answer, &p, 0));
    for (int i = 0; i < 5; ++i) {
        p.ping.Signal();
        ASSERT_EQ(p.pong.Wait(2000), SyncEvent::WaitResult::Signalled);
        EXPECT_EQ(p.rounds, i + 1);
    }
    EXPECT_TRUE(worker.Stop(2000));
}

TEST(FpuStateGuard, SetsThePlayerControlWordAndRestoresThePreviousOne) {
    uint16_t before = FpuStateGuard::CurrentControlWord();
    const uint16_t other = 0x037F;  // 64-bit precision, the Linux default
    FpuStateGuard::SetControlWord(other);
    {
        FpuStateGuard guard;
        EXPECT_EQ(FpuStateGuard::CurrentControlWord(), 0x27F);
        // The guard has to put back the word it found on construction, whatever is in force when
        // it ends.
        FpuStateGuard::SetControlWord(0x0C7F);  // code inside may change it
    }
    EXPECT_EQ(FpuStateGuard::CurrentControlWord(), other);
    {
        FpuStateGuard outer;
        {
            FpuStateGuard inner;
            EXPECT_EQ(FpuStateGuard::CurrentControlWord(), 0x27F);
        }
        // The inner guard puts back what it found, which is the outer guard's 0x27F.
        EXPECT_EQ(FpuStateGuard::CurrentControlWord(), 0x27F);
    }
    EXPECT_EQ(FpuStateGuard::CurrentControlWord(), other);
    FpuStateGuard::SetControlWord(before);
}

TEST(FpuStateGuard, X87ArithmeticInsideRoundsToDoubles) {
    // With 53-bit precision the x87 sum rounds like an SSE2 double sum.
    FpuStateGuard::SetControlWord(0x037F);
    volatile double a = 1.0, b = 1e-16;
    long double wide;
    {
        FpuStateGuard guard;
        // Just above 1.0 doubles are 2^-52 apart, so 1e-16 is less than half a step and vanishes
        // at 53 bits, while at 64 bits it would survive. Storing all 80 bits with fstpt keeps the
        // store itself from rounding it away.
        asm volatile("fldl %1\n\tfaddl %2\n\tfstpt %0" : "=m"(wide) : "m"(a), "m"(b));
    }
    EXPECT_EQ(static_cast<double>(wide), 1.0);
    // Compares in full width, because the cast above would round a surviving 1e-16 away.
    EXPECT_EQ(wide, 1.0L);
}
