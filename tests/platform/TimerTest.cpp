/*
 * Drives the timer classes on virtual time wherever it can, so that due times are exact and no
 * test has to sleep. VirtualTimerHost moves only when Advance is called and runs the callbacks
 * that fall due on the way. FrameTimer turns those callbacks into messages in a MessageQueue,
 * which the tests take out as the main thread would, calling ClearTickPending before they expect a
 * further tick. OneShotTimer raises an atomic flag instead. The last two tests run on
 * ThreadTimerHost in real time and so wait with generous limits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/OneShotTimer.h"
#include "platform/WindowTimers.h"
#include "system/Clock.h"

namespace {

// Collects the name and the virtual time of each firing. The host has to be set before the first
// callback, because Record reads the clock through it.
struct Fired {
    std::vector<std::pair<int, uint64_t>> order;
    VirtualTimerHost* host = nullptr;
};
struct Probe {
    Fired* log;
    int name;
};
void Record(void* user) {
    Probe* p = static_cast<Probe*>(user);
    p->log->order.push_back({p->name, p->log->host->NowMs()});
}

// A host without multimedia timers.
class RefusingHost final : public TimerHost {
public:
    uint64_t NowMs() override { return 0; }
    // An id of 0 means that no timer was started, so a FrameTimer given this host has to take its
    // other route.
    uint32_t Start(uint32_t, bool, Callback, void*, uint32_t) override { return 0; }
    void Kill(uint32_t) override {}
};

}  // namespace

TEST(VirtualTimerHost, FiresDueTimersInOrderOfDueTime) {
    VirtualTimerHost host;
    Fired log;
    log.host = &host;
    Probe a{&log, 1}, b{&log, 2}, c{&log, 3};
    host.Start(30, false, Record, &a);
    host.Start(20, true, Record, &b);
    host.Start(30, false, Record, &c);  // same time as a: started later, fires later
    EXPECT_EQ(host.Start(0, false, Record, &a), 0u);
    // The periodic timer fires at 20, 40 and 60; its next time, 80, lies beyond 65. Inside a
    // callback the clock shows the due time, not the 65 at which the advance ends.
    host.Advance(65);
    std::vector<std::pair<int, uint64_t>> expected = {{2, 20}, {1, 30}, {3, 30}, {2, 40}, {2, 60}};
    EXPECT_EQ(log.order, expected);
    EXPECT_EQ(host.NowMs(), 65u);
}

namespace {

// A frame timer of 10 ms ticks and a 400 ms caret on virtual time.
class FrameTimerTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a frame
    // timer that did not start.
    void SetUp() override { ASSERT_TRUE(frame.Start(10, 400)); }
    // The order of these members matters: the window timers are built from the queue and the host,
    // and the frame timer from all three.
    MessageQueue queue;
    VirtualTimerHost host;
    WindowTimers windowTimers{queue, host};
    FrameTimer frame{queue, host, windowTimers};
};

}  // namespace

TEST_F(FrameTimerTest, PostsOneTickAtATimeHoweverLongTheTickTakes) {
    EXPECT_TRUE(frame.UsesMultimediaTimer());
    host.Advance(95);  // nine timer events, none taken by the main thread
    Message m;
    int ticks = 0;
    while (queue.Take(&m)) ticks += m.id == WindowMessage::kTick;
    EXPECT_EQ(ticks, 1);
    queue.ClearTickPending();
    // Time goes from 95 to 105, which takes in the event due at 100.
    host.Advance(10);
    ASSERT_TRUE(queue.Take(&m));
    EXPECT_EQ(m.id, WindowMessage::kTick);
    // The caret timer runs beside it.
    queue.ClearTickPending();
    host.Advance(400);
    bool caret = false;
    while (queue.Take(&m)) caret |= m.id == WindowMessage::kTimer && m.wParam == WindowMessage::kCaretTimerId;
    EXPECT_TRUE(caret);
    frame.Stop();
    EXPECT_FALSE(host.HasTimers());
}

TEST(FrameTimer, FallsBackToWindowTimerOneWithoutAMultimediaTimer) {
    MessageQueue queue;
    VirtualTimerHost windowHost;
    RefusingHost multimedia;
    WindowTimers windowTimers(queue, windowHost);
    FrameTimer frame(queue, multimedia, windowTimers);
    EXPECT_TRUE(frame.Start(5, 400));
    EXPECT_FALSE(frame.UsesMultimediaTimer());
    EXPECT_TRUE(windowTimers.IsSet(WindowMessage::kFrameTimerId));
    // Only the window host's clock moves here; the refusing host stays at 0.
    windowHost.Advance(5);
    Message m;
    ASSERT_TRUE(queue.Take(&m));
    EXPECT_EQ(m.id, WindowMessage::kTimer);
    EXPECT_EQ(m.wParam, WindowMessage::kFrameTimerId);
    frame.Pause();
    // A pause removes the window timer itself, so none is left to post messages in the meantime.
    EXPECT_FALSE(windowTimers.IsSet(WindowMessage::kFrameTimerId));
    frame.Resume();
    EXPECT_TRUE(windowTimers.IsSet(WindowMessage::kFrameTimerId));
    frame.Stop();
    EXPECT_FALSE(windowHost.HasTimers());
}

TEST_F(FrameTimerTest, AResumeCompletesTheInterruptedInterval) {
    host.Advance(97);  // ticks were due at 10, 20, ..., 90; the next at 100
    Message m;
    while (queue.Take(&m)) {
    }
    queue.ClearTickPending();
    frame.Pause();     // a modal dialog
    host.Advance(400);
    // The caret would have been due at 400 and the clock now stands at 497, so an empty queue
    // shows that the pause holds the caret too.
    EXPECT_EQ(queue.Pending(), 0u);
    frame.Resume();    // 3 ms of the interval were left
    host.Advance(2);
    EXPECT_EQ(queue.Pending(), 0u);
    host.Advance(1);
    ASSERT_TRUE(queue.Take(&m));
    EXPECT_EQ(m.id, WindowMessage::kTick);
    queue.ClearTickPending();
    // After the shortened interval ended at 500 the full 10 ms apply again: nothing at 509, a tick
    // at 510.
    host.Advance(9);
    EXPECT_EQ(queue.Pending(), 0u);
    host.Advance(1);
    EXPECT_EQ(queue.Pending(), 1u);
}

TEST(OneShotTimer, PausedAfter300MsOf1000ResumesWith700) {
    VirtualTimerHost host(5000);
    OneShotTimer timer(host);
    std::atomic<int32_t> flag{0};
    timer.Start(1000, &flag);
    host.Advance(300);
    timer.Pause();
    host.Advance(5000);  // paused: nothing fires
    EXPECT_EQ(flag.load(), 0);
    // The clock reads 10300 here, so the remaining 700 ms end at 11000.
    timer.Resume();
    EXPECT_EQ(timer.Interval(), 700u);
    host.Advance(699);
    EXPECT_EQ(flag.load(), 0);
    host.Advance(1);
    EXPECT_EQ(flag.load(), 1);
}

TEST(OneShotTimer, ResumeWithNoTimeLeftRaisesTheFlagAtOnce) {
    VirtualTimerHost host;
    OneShotTimer timer(host);
    std::atomic<int32_t> flag{0};
    timer.Start(100, &flag);
    host.Advance(99);
    timer.Pause();
    flag = 0;
    timer.Resume();  // 1 ms left
    host.Advance(1);
    EXPECT_EQ(flag.load(), 1);
    flag = 0;
    timer.Start(50, &flag);
    host.Advance(50);
    EXPECT_EQ(flag.load(), 1);
    flag = 0;
    // Paused when nothing remains (the system has no zero-length timer): raised again
    // rather than lost, so an interval that was cut at its end still fires.
    timer.Pause();
    timer.Resume();
    EXPECT_EQ(timer.Interval(), 0u);
    // The clock has not moved since Resume, so the flag was raised inside that call.
    EXPECT_EQ(flag.load(), 1);
}

TEST(ThreadTimerHost, OneShotFiresOnceAndAKilledTimerNever) {
    ThreadTimerHost host;
    std::atomic<int32_t> fired{0}, killed{0};
    auto bump = [](void* user) { static_cast<std::atomic<int32_t>*>(user)->fetch_add(1); };
    host.Start(5, false, bump, &fired);
    uint32_t id = host.Start(200, false, bump, &killed);
    host.Kill(id);
    uint64_t deadline = MonotonicMilliseconds() + 3000;
    while (fired.load() == 0 && MonotonicMilliseconds() < deadline) SleepMilliseconds(1);
    // Leaves the 5 ms timer room for several more firings, which would show if it repeated.
    SleepMilliseconds(30);
    EXPECT_EQ(fired.load(), 1);
    EXPECT_EQ(killed.load(), 0);
}

TEST(ThreadTimerHost, PeriodicTimerPostsTicksToTheQueue) {
    ThreadTimerHost host;
    MessageQueue queue;
    WindowTimers windowTimers(queue, host);
    FrameTimer frame(queue, host, windowTimers);
    ASSERT_TRUE(frame.Start(2, 400));
    Message m;
    ASSERT_TRUE(queue.Take(&m, 3000));
    EXPECT_EQ(m.id, WindowMessage::kTick);
    frame.Stop();
}
