/*
 * Runs a headless player's frame timing against a clock the tests move by hand, so that due times,
 * waits and timeouts come out exact. A test usually writes a small movie, opens it, advances the
 * clock, calls Tick and then reads the main movie's frame index or a counter kept by the player.
 * The first frame is due as soon as the movie is open, so a Tick without any clock movement
 * already advances it. The later groups check what else hangs on a tick: sound lag, print and
 * dialog waits, deferred frees, finished sounds queued from other threads, and frame scripts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "foundation/CountedObject.h"
#include "player/FinishedSound.h"
#include "player/ScriptFunction.h"
#include "support/PlayerFixtures.h"

namespace {

using FrameTick = PlayerTest;

TEST_F(FrameTick, TwelveFpsMovieStartsTimerAtTenthOfInterval) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(20, 12)).c_str(), true);
    ASSERT_TRUE(player.timing.IsTimingActive());
    EXPECT_EQ(player.timerPeriod, 8u);  // round(83.33 x 0.1)
    EXPECT_EQ(player.caretPeriod, 400u);
    EXPECT_EQ(player.timerStarts, 1);
}

TEST_F(FrameTick, FramesAdvanceOnlyWhenDueAndLateTicksLeaveNoBacklog) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(20, 12)).c_str(), true);
    Movie* main = player.levels.MainMovie();
    ASSERT_EQ(main->GetCurrentFrame(), 0);
    std::vector<uint32_t> advancedAt;
    int32_t frame = main->GetCurrentFrame();
    // Forty ticks 8 ms apart cover 0 to 312 ms. The fifth advance would be due at 264 + 83.33 =
    // 347.3, so the loop records four.
    for (int i = 0; i < 40; i++) {
        player.timing.Tick(true);
        if (main->GetCurrentFrame() != frame) {
            // The fixture's clock reads 1000 at the first tick; taking that off gives times
            // relative to the opening.
            advancedAt.push_back(clock.Milliseconds() - 1000);
            frame = main->GetCurrentFrame();
        }
        clock.Advance(8);
    }
    // Due at 0, then now + 83.33 from the tick that advanced: 88, 176, 264 (>= 259.3).
    ASSERT_GE(advancedAt.size(), 4u);
    EXPECT_EQ(advancedAt[0], 0u);
    EXPECT_EQ(advancedAt[1], 88u);
    EXPECT_EQ(advancedAt[2], 176u);
    EXPECT_EQ(advancedAt[3], 264u);
    EXPECT_EQ(main->GetCurrentFrame(), int32_t(advancedAt.size()));

    // A tick 1000 ms late advances one frame only.
    int32_t before = main->GetCurrentFrame();
    clock.Advance(1000);
    player.timing.Tick(true);
    // The clock has not moved since the tick before, which set the next due time 83.33 ms ahead. A
    // second advance here would mean that the missed frames had been saved up.
    player.timing.Tick(true);
    EXPECT_EQ(main->GetCurrentFrame(), before + 1);
}

TEST_F(FrameTick, DueTimeComparesAcrossTheClockWrap) {
    // This is 16 ms short of 2^31, so the first 50 ms step crosses the wrap, and the due time set
    // by the first tick, 100 ms on, lies beyond it too.
    clock.Set(0x7FFFFFF0);
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(20, 10)).c_str(), true);
    Movie* main = player.levels.MainMovie();
    player.timing.Tick(true);
    ASSERT_EQ(main->GetCurrentFrame(), 1);
    clock.Advance(50);  // wrapped; 50 of the 100 ms passed
    player.timing.Tick(true);
    EXPECT_EQ(main->GetCurrentFrame(), 1);
    clock.Advance(50);
    player.timing.Tick(true);
    EXPECT_EQ(main->GetCurrentFrame(), 2);
}

TEST_F(FrameTick, PausedModalOrInactivePlayerDoesNotAdvance) {
    // With no movie opened, a tick must neither advance anything nor start the timer.
    HeadlessMoviePlayer idle;
    idle.timing.Tick(true);
    EXPECT_FALSE(idle.timing.IsTimingActive());
    EXPECT_EQ(idle.timerStarts, 0);

    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(20, 12)).c_str(), true);
    Movie* main = player.levels.MainMovie();
    // The clock stands still through the whole sequence. The frame due at the opening stays due
    // while either pause holds, and the first tick after both are lifted takes it.
    player.timing.SetPaused(true);
    player.timing.Tick(true);
    EXPECT_EQ(main->GetCurrentFrame(), 0);
    player.timing.SetPaused(false);
    player.timing.SetModalPause(true);
    player.timing.Tick(true);
    EXPECT_EQ(main->GetCurrentFrame(), 0);
    player.timing.SetModalPause(false);
    player.timing.Tick(true);
    EXPECT_EQ(main->GetCurrentFrame(), 1);
}

TEST_F(FrameTick, ScreenIsPaintedOncePerAdvancedTick) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(20, 12)).c_str(), true);
    // Only the difference is checked, so paints made while opening do not count.
    int start = player.paints;
    player.RunFor(clock, 8 * 22);  // ticks at 8..176: frames due at 83.3 and 171.3
    EXPECT_EQ(player.paints - start, 2);
}

TEST_F(FrameTick, AbortSendsQuitOnceAndResets) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(20, 12)).c_str(), true);
    player.SetAbortFlag();
    // Steps of 100 ms exceed the 83.33 ms interval, so every later tick would find a frame due if
    // timing were still active. The first tick handles the abort; the other four must not send the
    // command again.
    for (int i = 0; i < 5; i++) {
        player.timing.Tick(true);
        clock.Advance(100);
    }
    ASSERT_EQ(player.hostCommands.size(), 1u);
    EXPECT_EQ(player.hostCommands[0], "QXCommand:quit");
    EXPECT_FALSE(player.timing.IsTimingActive());
    // The reset also drops the data of the main movie, not just the timer.
    EXPECT_EQ(player.levels.MainMovie()->GetLoaded(), 0);
}

TEST_F(FrameTick, OutOfMemoryBecomesTheAbort) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(20, 12)).c_str(), true);
    player.outOfMemory.Raise();
    player.timing.Tick(true);
    // The first tick turns the raised flag into an abort and clears it. If the flag stayed up,
    // this tick would send a second quit.
    player.timing.Tick(true);
    EXPECT_EQ(player.hostCommands.size(), 1u);
    EXPECT_FALSE(player.outOfMemory.IsRaised());
}

// A clock that moves on by a fixed step every time it is read.
class SlowClock final : public PlayerClock {
public:
    // The step is added before the value is returned: with now at 0 and step at 100 the first read
    // gives 100. The mask applies to the result only, and now keeps the full sum.
    uint32_t Milliseconds() override { return (now += step) & kMask; }
    uint32_t now = 0;
    // At 0 the clock stands still between reads, and the test moves it by changing now.
    uint32_t step = 0;
};

TEST_F(FrameTick, AutoQualityDropsAfterSlowFramesAndWaitsElevenFrames) {
    SlowClock slow;
    PlayerClock::Install(&slow);
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(100, 12)).c_str(), true);
    player.view.SetQuality(PlayerView::kQualityHigh);
    player.view.SetAutoQuality(true);
    // Every tick reads the clock twice or more; a step beyond the interval makes every
    // advanced frame slow.
    slow.step = 100;
    for (int i = 0; i < 5; i++) player.timing.Tick(true);
    EXPECT_EQ(player.view.GetQuality(), PlayerView::kQualityLow);
    EXPECT_EQ(player.view.FramesSinceQualityChange(), 1);
    // Fast frames now, but no change within the following frames.
    slow.step = 0;
    // Each 100 ms move makes one frame due. The count since the change stood at 1, so these nine
    // frames bring it to 10, still too few for another change; the rise must come within the next
    // two.
    for (int i = 0; i < 9; i++) {
        slow.now += 100;
        player.timing.Tick(true);
    }
    EXPECT_EQ(player.view.GetQuality(), PlayerView::kQualityLow);
    for (int i = 0; i < 2; i++) {
        slow.now += 100;
        player.timing.Tick(true);
    }
    EXPECT_EQ(player.view.GetQuality(), PlayerView::kQualityHigh);
    // The slow clock is a local of this test, so its pointer must not stay installed after the
    // body ends.
    PlayerClock::Install(&clock);
}

}  // namespace

namespace {

using StreamSoundLag = PlayerTest;

// The sum looks like half an interval (41.67, rounded to 42), the lateness and a whole interval
// (83). It is divided by the block time in whole milliseconds, and the quotient is cut off: 175 /
// 24 gives 7 and 175 / 99 gives 1.
TEST(StreamSoundLagFrames, LatenessCountsInBlockTimes) {
    // 1102 samples per block at 44 kHz: 24 ms blocks; 12 fps: (42 + 50 + 83) / 24 = 7.
    EXPECT_EQ(FrameTiming::LatenessFrames(50, 1000.0 / 12, 1102, 3), 7);
    // The same block at 11 kHz: (1102 << 2) x 10 / 441 = 99 ms.
    EXPECT_EQ(FrameTiming::LatenessFrames(50, 1000.0 / 12, 1102, 1), 1);
}

TEST(StreamSoundLagFrames, ShortBlocksAddNothingInsteadOfDividingByZero) {
    EXPECT_EQ(FrameTiming::LatenessFrames(500, 1000.0 / 12, 44, 3), 0);  // 44 x 10 / 441 = 0 ms
    EXPECT_EQ(FrameTiming::LatenessFrames(500, 1000.0 / 12, 0, 0), 0);
    // 45 samples are the fewest that fill a whole millisecond at this rate: 450 / 441 = 1. The sum
    // is then 42 + 500 + 83 = 625, divided by 1.
    EXPECT_EQ(FrameTiming::LatenessFrames(500, 1000.0 / 12, 45, 3), 625);  // 1 ms blocks
}

TEST_F(StreamSoundLag, FramesAheadOfTheTimelineAreTheLag) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(20, 12)).c_str(), true);
    // Without lateness the lag is the plain difference of the first two arguments: 6 - 3 = 3, and
    // 2 - 3 = -1 below. It may be negative.
    EXPECT_EQ(player.timing.StreamSoundLag(6, 3, 0, 1102, 3), 3);
    EXPECT_EQ(player.timing.StreamSoundLag(2, 3, 0, 1102, 3), -1);
    // The highest entry is left out of the average, so one late tick alone adds nothing
    // (and empties the ring).
    EXPECT_EQ(player.timing.StreamSoundLag(3, 3, 400, 1102, 3), 0);
    // The 400 ms of the call before must leave no trace in this one.
    EXPECT_EQ(player.timing.StreamSoundLag(3, 3, 0, 1102, 3), 0);
}

TEST_F(StreamSoundLag, OldMoviesIgnoreLateness) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(20, 12, 5)).c_str(), true);
    // The result stays at 4 - 2 = 2 however often the 300 ms of lateness is reported.
    for (int i = 0; i < 5; i++) EXPECT_EQ(player.timing.StreamSoundLag(4, 2, 300, 1102, 3), 2);
}

}  // namespace

namespace {

using TickWaits = PlayerTest;

TEST_F(TickWaits, WaitingPrintJobHoldsFramesUntilAnsweredOrTimedOut) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(20, 12)).c_str(), true);
    Movie* main = player.levels.MainMovie();
    FrameTiming::PrintJobWait job;
    job.started = true;
    job.state = 1;
    // The timeout is measured from this time, so it has to come from the same clock that the ticks
    // read.
    job.startTime = clock.Milliseconds();
    player.timing.WaitForPrintJob(job);
    for (int i = 0; i < 10; i++) {
        clock.Advance(1000);
        player.timing.Tick(true);
    }
    EXPECT_EQ(main->GetCurrentFrame(), 0);  // 10 s: still waiting
    EXPECT_EQ(player.printSessionsFinished, 0);
    clock.Advance(5000);
    player.timing.Tick(true);  // 15 s passed: the session is finished, this tick still returns
    EXPECT_EQ(player.printSessionsFinished, 1);
    EXPECT_EQ(main->GetCurrentFrame(), 0);
    // The clock has not moved since the session was finished. The frame has long been due, so the
    // first tick free of the wait advances it, by one only.
    player.timing.Tick(true);
    EXPECT_EQ(main->GetCurrentFrame(), 1);
}

TEST_F(TickWaits, JobThatHasNotStartedIsNeverTimedOut) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(20, 12)).c_str(), true);
    // The started field keeps its default here. That is why 60 s, four times the 15 s limit of a
    // started job, do not end the wait.
    FrameTiming::PrintJobWait job;
    job.state = 1;
    job.startTime = clock.Milliseconds();
    player.timing.WaitForPrintJob(job);
    clock.Advance(60000);
    player.timing.Tick(true);
    EXPECT_TRUE(player.timing.IsWaitingForPrintJob());
    EXPECT_EQ(player.levels.MainMovie()->GetCurrentFrame(), 0);
    player.Reset();  // a reset ends the wait
    EXPECT_FALSE(player.timing.IsWaitingForPrintJob());
}

TEST_F(TickWaits, DeferredDialogIsShownByTheNextTickOnce) {
    HeadlessMoviePlayer player;
    // No movie is open, so showing the dialog cannot depend on a due frame. The second tick checks
    // that the request was used up by the first.
    player.timing.DeferHostDialog();
    player.timing.Tick(true);
    player.timing.Tick(true);
    EXPECT_EQ(player.deferredDialogsShown, 1);
}

TEST_F(TickWaits, ClickCountIsClearedAfterTheDoubleClickTime) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(20, 12)).c_str(), true);
    player.input.RecordClick(clock.Milliseconds());
    // The click survives 400 ms and is gone at 600 ms, so the double-click time in use lies
    // between the two.
    clock.Advance(400);
    player.timing.Tick(true);
    EXPECT_EQ(player.input.ClickCount(), 1);
    clock.Advance(200);
    player.timing.Tick(true);
    EXPECT_EQ(player.input.ClickCount(), 0);
}

TEST_F(TickWaits, DeferredBlocksAreFreedByAnAdvancingTick) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(20, 12)).c_str(), true);
    player.DeferFree(malloc(64));
    player.DeferFree(malloc(16));
    // A null block is accepted but not listed, which leaves the count at 2.
    player.DeferFree(nullptr);
    EXPECT_EQ(player.DeferredBlockCount(), 2u);
    player.timing.Tick(true);
    EXPECT_EQ(player.DeferredBlockCount(), 0u);
}

}  // namespace

namespace {

// Counts its deliveries and its destruction.
class CountingSound final : public FinishedSound {
public:
    CountingSound(std::atomic<int>* delivered, std::atomic<int>* destroyed) : delivered(delivered), destroyed(destroyed) {}
    // Runs when the last reference is released, which may be well after the delivery if somebody
    // else still holds the sound.
    ~CountingSound() override { (*destroyed)++; }
    void Deliver(MoviePlayer&) override { (*delivered)++; }
    // The counters are not owned. Each test declares them ahead of the player, so they still exist
    // when the player's teardown releases sounds.
    std::atomic<int>* delivered;
    std::atomic<int>* destroyed;
};

using SoundCompletions = PlayerTest;

TEST_F(SoundCompletions, AdvancingTickDeliversEachOnceAndReleasesIt) {
    std::atomic<int> delivered{0}, destroyed{0};
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(20, 12)).c_str(), true);
    CountingSound* kept = new CountingSound(&delivered, &destroyed);
    kept->AddRef();  // a holder besides the list
    player.timing.QueueFinishedSound(kept);
    // The queue takes over the reference that new gives, so nothing is released here. Delivery
    // drops that reference and destroys this sound at once, while the other one lives on through
    // the extra AddRef.
    player.timing.QueueFinishedSound(new CountingSound(&delivered, &destroyed));
    player.timing.Tick(true);
    EXPECT_EQ(delivered, 2);
    EXPECT_EQ(destroyed, 1);
    player.timing.Tick(true);
    EXPECT_EQ(delivered, 2);
    kept->Release();
    EXPECT_EQ(destroyed, 2);
}

TEST_F(SoundCompletions, TickBetweenFramesDeliversToo) {
    std::atomic<int> delivered{0}, destroyed{0};
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(20, 12)).c_str(), true);
    // Uses up the frame that is due now. The tick 8 ms later then has no frame to advance, and the
    // sound must be delivered all the same.
    player.timing.Tick(true);  // the frame due now
    player.timing.QueueFinishedSound(new CountingSound(&delivered, &destroyed));
    clock.Advance(8);
    player.timing.Tick(true);
    EXPECT_EQ(player.levels.MainMovie()->GetCurrentFrame(), 1);
    EXPECT_EQ(delivered, 1);
}

TEST_F(SoundCompletions, EntriesFromAnotherThreadAllArrive) {
    std::atomic<int> delivered{0}, destroyed{0};
    {
        // The inner scope destroys the player before the last checks, so that its teardown can be
        // counted.
        HeadlessMoviePlayer player;
        std::thread mixer([&] {
            for (int i = 0; i < 500; i++) player.timing.QueueFinishedSound(new CountingSound(&delivered, &destroyed));
        });
        while (delivered < 300) player.timing.DeliverSoundCompletions();
        // The loop above stops at 300, not 500, so that deliveries overlap with queueing. After
        // the join nothing more is added, and one further call must fetch all that is left, at
        // most 200.
        mixer.join();
        player.timing.DeliverSoundCompletions();
        EXPECT_EQ(delivered, 500);
        player.timing.QueueFinishedSound(new CountingSound(&delivered, &destroyed));
    }
    // The player's teardown releases what was never delivered.
    EXPECT_EQ(delivered, 500);
    // 500 sounds released after delivery and one released undelivered by the teardown.
    EXPECT_EQ(destroyed, 501);
}

}  // namespace

namespace {

using FrameTickActions = PlayerTest;

TEST_F(FrameTickActions, EachFrameRunsItsActionsOnceAndStopHoldsTheFrame) {
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    w.DoAction(ActionAssembler::AssembleOrDie("Push \"a\"\nTrace")).ShowFrame();
    w.DoAction(ActionAssembler::AssembleOrDie("Push \"b\"\nTrace\nStop")).ShowFrame();
    w.DoAction(ActionAssembler::AssembleOrDie("Push \"c\"\nTrace")).ShowFrame();
    w.End();
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(w).c_str(), true);
    // 1000 ms is enough for about twelve frames at 12 fps, so "c" would show up if Stop did not
    // hold the movie.
    player.RunFor(clock, 1000);
    EXPECT_EQ(player.traces, (std::vector<std::string>{"a", "b"}));
    // Frame indexes start at 0, so 1 is the second frame, the one with the Stop.
    EXPECT_EQ(player.levels.MainMovie()->GetCurrentFrame(), 1);
}

TEST_F(FrameTickActions, NewScriptFunctionTakesThePlayersContexts) {
    HeadlessMoviePlayer player;
    // Stand-ins for two contexts: any collected records serve, only their addresses count.
    auto* current = reinterpret_cast<SecurityContext*>(new (&player.collector) CountedObject());
    auto* secondary = reinterpret_cast<SecurityContext*>(new (&player.collector) CountedObject());
    // Both contexts have to be set before the function is made, since it takes them over at
    // creation.
    player.currentContext = current;
    player.secondaryContext = secondary;
    ScriptFunction* function = player.NewScriptFunction();
    ASSERT_NE(function, nullptr);
    EXPECT_TRUE(function->IsFunction());
    EXPECT_EQ(function->GetSecurityContext(), current);
    EXPECT_EQ(function->GetSecondaryContext(), secondary);
    EXPECT_EQ(function->CodeLength(), 0u);
    // A function without code still has a readable zero byte at the start of its code, so Code()
    // must not be null even when the length is 0.
    EXPECT_EQ(function->Code()[0], 0);
}

}  // namespace
