// The interval-timer registry and the tick's timer steps, with timers that call natives
// recording what they were given.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/TextHelpers.h"
#include "movie/Movie.h"
#include "player/ActionObject.h"
#include "player/ClipTreeMovie.h"
#include "player/NativeCall.h"
#include "player/ScriptIntervalTimer.h"
#include "support/PlayerFixtures.h"

namespace {

// One call of a recording native: its tag (the method index), its arguments as text, and
// the clock.
struct Recorded {
    // The tag comes first, so that the whole order of a run can be compared as a plain list of
    // numbers (see Tags).
    int32_t tag;
    std::vector<std::string> args;
    uint32_t at;
};
// Global because a native handler is a plain function with no state of its own. The fixture's
// constructor empties it, so no test sees calls of the one before.
std::vector<Recorded> calls;
// What a recording native does besides recording, when set.
void (*sideEffect)(NativeCall& call) = nullptr;

// Records first and runs the side effect last, so a call that removes its own timer or clears the
// registry is still on record.
void Record(NativeCall& call) {
    Recorded r{call.methodIndex, {}, PlayerClock::Current().Milliseconds()};
    for (int32_t i = 0; i < call.argc; ++i) {
        // The text belongs to this function: push_back copies it into a std::string before it is
        // freed.
        char* text = call.NewArgText(i);
        r.args.push_back(text ? text : "<none>");
        FreeText(text);
    }
    calls.push_back(r);
    if (sideEffect) sideEffect(call);
}

class IntervalTimers : public PlayerTest {
protected:
    IntervalTimers() {
        calls.clear();
        sideEffect = nullptr;
    }
    ~IntervalTimers() override { sideEffect = nullptr; }

    void Open(const MovieWriter& w) { player.Open(WriteMovie(w).c_str(), true); }
    void Open12Fps() { Open(PlainMovie(40, 12)); }

    // Makes a script function whose native handler is Record. The tag is stored as native data and
    // comes back in Record as the call's methodIndex, which is how a call is traced to its timer.
    ActionObject* Recorder(int32_t tag) {
        ActionObject* f = player.globals.NewScriptObject(0);
        EXPECT_TRUE(f && f->SetNativeHandler(Record) && f->SetNativeData(uint32_t(tag)));
        return f;
    }
    ScriptValue Text(const char* text) {
        ScriptValue v;
        v.SetString(player.strings, text, 9);
        return v;
    }
    // Without a method name the target itself is the function called; with one, the timer calls
    // that method of the target. The argument vector dies when this returns, so the timer has to
    // hold its own copies of the values. Returns the id given by the registry.
    int32_t Start(ActionObject* target, double interval, bool repeating = true, std::vector<ScriptValue> args = {},
                  const char* method = nullptr) {
        ScriptString* name = method ? player.script.Intern(method) : nullptr;
        return player.intervalTimers.Add(ScriptIntervalTimer::New(player, target, name, interval, repeating, nullptr,
                                                                  args.data(), int32_t(args.size())));
    }
    // Ticks as the shell's timer would: tick, then the clock moves by the period.
    void Ticks(int count, uint32_t period = 8) {
        // The clock moves after each tick, so the first tick runs at the present time and n ticks
        // reach (n - 1) * period: 100 ticks of 8 ms end at 792 ms.
        for (int i = 0; i < count; ++i) {
            player.timing.Tick(true);
            clock.Advance(period);
        }
    }
    std::vector<int32_t> Tags() const {
        std::vector<int32_t> tags;
        for (const Recorded& r : calls) tags.push_back(r.tag);
        return tags;
    }

    HeadlessMoviePlayer player;
};

TEST_F(IntervalTimers, IdsCountFromOneAndAreNeverUsedAgain) {
    Open12Fps();
    ActionObject* f = Recorder(0);
    EXPECT_EQ(Start(f, 1000), 1);
    EXPECT_EQ(Start(f, 1000), 2);
    EXPECT_EQ(Start(f, 1000), 3);
    EXPECT_TRUE(player.intervalTimers.Remove(2));
    EXPECT_FALSE(player.intervalTimers.Remove(2)) << "already removed";
    EXPECT_FALSE(player.intervalTimers.Remove(7));
    EXPECT_EQ(player.intervalTimers.Find(2), nullptr);
    EXPECT_NE(player.intervalTimers.Find(3), nullptr);
    // A reset empties the registry but leaves the counter alone, so an id a script kept from
    // before cannot name a new timer. Three ids were used, so the next one is 4.
    player.Reset();
    EXPECT_EQ(player.intervalTimers.Count(), 0u);
    Open12Fps();
    EXPECT_EQ(Start(Recorder(0), 1000), 4) << "a reset keeps the next id";
}

TEST_F(IntervalTimers, APassFiresInBucketOrderNewerFirstWithinABucket) {
    Open12Fps();
    // Live timers 1-3, then ids burnt up to 127 (removed and freed at once, so the
    // table keeps its 127 buckets), then 128, 129 and, after more, 254.
    for (int32_t id = 1; id <= 254; ++id) {
        int32_t made = Start(Recorder(id), 0);
        ASSERT_EQ(made, id);
        bool live = id <= 3 || id == 128 || id == 129 || id == 254;
        if (!live) {
            // Removing only marks the id as gone; the pass that follows frees the timer. Each such
            // pass also calls the live timers, which is why the calls are cleared before the pass
            // that is checked.
            player.intervalTimers.Remove(id);
            player.intervalTimers.RunTimers();
        }
    }
    calls.clear();
    player.intervalTimers.RunTimers();
    // The bucket is the id modulo 127: 254 falls in 0, 128 and 1 in 1, 129 and 2 in 2, and 3 in 3.
    // Within buckets 1 and 2 the later id comes first.
    EXPECT_EQ(Tags(), (std::vector<int32_t>{254, 128, 1, 129, 2, 3}));
}

TEST_F(IntervalTimers, StoredArgumentsArePassedInOrderAndSurviveACollection) {
    Open12Fps();
    // Only the timer holds the function and the texts.
    Start(Recorder(0), 0, true, {Text("first"), Text("second"), ScriptValue()});
    player.collector.Collect();
    player.intervalTimers.RunTimers();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"first", "second", "undefined"}));
}

TEST_F(IntervalTimers, AOneShotTimerFiresOnceAndIsThenUnknown) {
    Open12Fps();
    int32_t id = Start(Recorder(0), 100, false);
    // The ticks reach 792 ms, more than seven intervals of 100 ms, so a timer that repeated would
    // show several calls.
    Ticks(100);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FALSE(player.intervalTimers.Remove(id));
    EXPECT_EQ(player.intervalTimers.Count(), 0u) << "freed at the end of a frame pass";
}

TEST_F(IntervalTimers, AStopInsideItsOwnCallIsItsLastCall) {
    Open12Fps();
    // The tag doubles as the timer id here: the first timer gets id 1, which the assertion below
    // confirms. Remove has to succeed while the timer's own call is still running.
    sideEffect = [](NativeCall& call) { EXPECT_TRUE(call.player->intervalTimers.Remove(call.methodIndex)); };
    int32_t id = Start(Recorder(1), 0);
    ASSERT_EQ(id, 1);
    Ticks(50);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(IntervalTimers, IntervalZeroFiresAtEveryTickAndSlowTimersOnlyWithFrames) {
    Open12Fps();
    Movie* main = player.levels.MainMovie();
    Start(Recorder(0), 0);
    Start(Recorder(90), 90);  // longer than the 83.3 ms frame interval
    // At 12 frames per second a frame lasts 83.3 ms. Interval 0 is shorter and counts as fast; 90
    // is longer and does not.
    EXPECT_EQ(player.intervalTimers.FastCount(), 1u);
    std::vector<uint32_t> frameTimes;
    const int kTicks = 60;
    for (int i = 0; i < kTicks; ++i) {
        // A change of frame number across the tick shows that this tick stepped a frame. Its time
        // is taken before the clock advances, so it equals the time recorded by calls made in the
        // same tick.
        int32_t frame = main->GetCurrentFrame();
        player.timing.Tick(true);
        if (main->GetCurrentFrame() != frame) frameTimes.push_back(clock.Milliseconds());
        clock.Advance(8);
    }
    int zeroCalls = 0;
    std::vector<uint32_t> slowTimes;
    for (const Recorded& r : calls) {
        if (r.tag == 0) zeroCalls++;
        else slowTimes.push_back(r.at);
    }
    EXPECT_EQ(zeroCalls, kTicks);
    ASSERT_FALSE(slowTimes.empty());
    for (uint32_t t : slowTimes)
        EXPECT_NE(std::find(frameTimes.begin(), frameTimes.end(), t), frameTimes.end()) << "fired between frames at " << t;
}

TEST_F(IntervalTimers, TheFastCountFollowsTheLiveTimersFasterThanTheFrameRate) {
    Open12Fps();
    // Of the three intervals, 10 and 20 ms lie below the 83.3 ms frame and 500 ms above it, so the
    // count is 2. Removing the slow timer must leave it unchanged.
    int32_t fast = Start(Recorder(0), 10);
    int32_t slow = Start(Recorder(0), 500);
    int32_t oneShot = Start(Recorder(0), 20, false);
    EXPECT_EQ(player.intervalTimers.FastCount(), 2u);
    player.intervalTimers.Remove(slow);
    EXPECT_EQ(player.intervalTimers.FastCount(), 2u);
    player.intervalTimers.Remove(fast);
    EXPECT_EQ(player.intervalTimers.FastCount(), 1u);
    // Ten ticks of 8 ms reach 72 ms, enough for the 20 ms one-shot timer to fire and leave the
    // count without a call to Remove.
    Ticks(10);
    EXPECT_EQ(player.intervalTimers.FastCount(), 0u) << "the one-shot timer " << oneShot << " fired";
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(IntervalTimers, ATimerSpanningTheClockWrapFiresOnTime) {
    // The clock starts 10 ms before 0x7FFFFFFF, so a deadline 40 ms on lies beyond the wrap. With
    // a period of 4 ms a tick falls exactly on 40, and Elapsed measures the distance across the
    // wrap.
    clock.Set(0x7FFFFFFF - 10);
    Open12Fps();
    const uint32_t start = clock.Milliseconds();
    Start(Recorder(0), 40, false);
    Ticks(20, 4);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(PlayerClock::Elapsed(calls[0].at, start), 40);
}

TEST_F(IntervalTimers, AResetOrAClearInsideACallStopsEveryTimer) {
    Open12Fps();
    for (int i = 0; i < 3; ++i) Start(Recorder(i), 0);
    player.Reset();
    Open12Fps();
    Ticks(20);
    EXPECT_TRUE(calls.empty());

    // The first timer of a pass clears the registry: the others of the same pass do not
    // run, and nothing is freed under the pass.
    sideEffect = [](NativeCall& call) { call.player->intervalTimers.Clear(); };
    // The earlier reset kept the id counter, so these timers get ids 4 and 5. They fall in
    // separate buckets in that order, and tag 0 is called first.
    Start(Recorder(0), 0);
    Start(Recorder(1), 0);
    player.intervalTimers.RunTimers();
    EXPECT_EQ(Tags(), std::vector<int32_t>{0});
    EXPECT_EQ(player.intervalTimers.Count(), 0u);
    EXPECT_EQ(player.intervalTimers.FastCount(), 0u);
}

TEST_F(IntervalTimers, ACallAskingForARedrawIsServedAtOnce) {
    Open12Fps();
    sideEffect = [](NativeCall& call) { call.player->view.updateAfterEventPending = true; };
    Start(Recorder(0), 0);
    // No tick runs here, so the flag can only have been lowered by the timer pass itself.
    player.intervalTimers.RunTimers();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(player.view.updateAfterEventPending);
}

TEST_F(IntervalTimers, ATimerOnAClipsMethodStopsWhenTheClipGoes) {
    MovieWriter w(9);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    PlaceClipA(w, 9, {}).ShowFrame().ShowFrame().RemoveObject2(1);
    // The clip is there for two frames and goes in the third. The 90 ticks below cover about 720
    // ms, under nine frames, so the movie does not loop back to the first frame and place the clip
    // again.
    for (int i = 0; i < 20; ++i) w.ShowFrame();
    w.End();
    Open(w);
    Timeline* a = player.script.ResolveTargetClip(nullptr, "/a", nullptr);
    ASSERT_NE(a, nullptr);
    ActionObject* object = player.GetClipObject(a);
    ASSERT_NE(object, nullptr);
    ScriptValue method;
    method.SetObjectPointer(Recorder(0));
    // The timer gets only the name "m"; the function is a property of the clip's object. Once the
    // clip is gone the target no longer resolves, and the timer leaves the registry by itself.
    object->SetPropertyByText("m", method, 0);
    Start(object, 0, true, {}, "m");
    // The timer holds the clip by its target reference, through a collection too.
    player.collector.Collect();
    Ticks(60);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(player.script.ResolveTargetClip(nullptr, "/a", nullptr), nullptr);
    const size_t whileThere = calls.size();
    Ticks(30);
    EXPECT_EQ(calls.size(), whileThere);
    EXPECT_EQ(player.intervalTimers.Count(), 0u);
}

}  // namespace
