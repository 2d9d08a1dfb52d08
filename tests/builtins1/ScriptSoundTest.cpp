// The sound class as scripts use it: library sounds attached by linkage name, started
// with offsets and loops, stopped by name or all, their duration and position, the
// completion handler, and the volume and pan of a clip's sounds, heard in the mixer's
// output on a recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "movie/ActionFifo.h"
#include "platform/RecordingWaveOut.h"
#include "platform/SoundLock.h"
#include "platform/TimerHost.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/PlayerSound.h"
#include "security/SecurityContext.h"
#include "security/SecurityContextTable.h"
#include "sound/AudioMixer.h"
#include "support/PlayerFixtures.h"
#include "TaggedMp3.h"

namespace {

constexpr uint8_t kPcm22Mono16 = 0x0A;
constexpr uint8_t kPcm5Mono16 = 0x02;
constexpr uint8_t kMp3At44 = 0x2E;
// The level is picked so that percentages give whole results: 50 percent of 10000 is 5000, half of
// that again is 2500, and 20 percent is 2000. It is also positive, so a peak equals the level
// itself.
constexpr int16_t kLevel = 10000;
// The division gives 1837.5 and is cut to 1837, so a stream block falls half a sample short of one
// frame at 12 frames a second.
constexpr uint16_t kBlockSamples = 1837;  // 22050 / 12

// A constant level: whatever the rate conversion, every output sample is the level times
// the transform.
std::vector<uint8_t> Constant(uint32_t samples, int16_t level = kLevel) {
    // Two bytes a sample, copied in the host's byte order; zero samples give an empty block.
    std::vector<uint8_t> out(samples * 2);
    for (uint32_t i = 0; i < samples; ++i) std::memcpy(&out[2 * i], &level, 2);
    return out;
}

// Script text: the sound object in variable `name` made with the constructor arguments.
std::string NewSound(const std::string& name, const std::string& target = "") {
    // The argument count goes on top of the arguments, so an empty target becomes a bare count of
    // 0, a sound object without a target, while "_root.clip" is passed as a text with count 1. The
    // variable's name is pushed before all of this and stays beneath the new object until
    // SetVariable takes both.
    const std::string args = target.empty() ? "Push 0\n" : "Push \"" + target + "\" 1\n";
    return "Push \"" + name + "\"\n" + args + "Push \"Sound\"\nNewObject\nSetVariable\n";
}
// name.method(arguments), the result dropped; arguments in source order.
std::string Call(const std::string& name, const std::string& method, const std::vector<std::string>& args = {}) {
    std::string push = "Push";
    // The last argument is pushed first, so that the first one ends nearest the top. Call("s",
    // "start", {"0", "3"}) begins with: Push 3 0 2 "s", where 2 is the count, and GetVariable then
    // replaces the name with the object before the method name is pushed.
    for (auto it = args.rbegin(); it != args.rend(); ++it) push += " " + *it;
    push += " " + std::to_string(args.size()) + " \"" + name + "\"\n";
    return push + "GetVariable\nPush \"" + method + "\"\nCallMethod\nPop\n";
}
// trace(name.member).
std::string TraceMember(const std::string& name, const std::string& member) {
    return "Push \"" + name + "\"\nGetVariable\nPush \"" + member + "\"\nGetMember\nTrace\n";
}
// Arguments are pasted into the source as they stand, so a text needs its quotes while numbers and
// null go bare. Nothing is escaped: the text must not contain a quote itself.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A player whose sounds play into a recording device on a clock that moves with the
// player's. Its movie: the exported sounds "tone" (1 s at 22 kHz), "short" (0.25 s) and
// "slow" (1 s at 5.5 kHz), and a sprite placed as "clip", all on a stopped first frame.
class ScriptSoundTest : public PlayerTest {
protected:
    // more: tags after the placement; inSprite: the sprite's tags (one empty frame without).
    void Open(int version = 9, const std::function<void(MovieWriter&)>& more = nullptr,
              const std::function<void(MovieWriter&)>& inSprite = nullptr) {
        // The sprite is written and ended on its own before the movie, because DefineSprite takes
        // it as a finished whole. Both use the same version, so a case's version holds for the
        // clip's tags too.
        MovieWriter sprite(version);
        if (inSprite)
            inSprite(sprite);
        else
            sprite.ShowFrame();
        sprite.End();
        MovieWriter w(version);
        w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
        w.DefineSound(1, kPcm22Mono16, 22050, Constant(22050));
        // 5512 samples at 22050 a second are 249.98 ms, which scripts see as 250. The next sound
        // has the same number of samples at a quarter of the rate and so lasts a second: together
        // they show that duration depends on the rate and not on the sample count alone.
        w.DefineSound(2, kPcm22Mono16, 5512, Constant(5512));
        w.DefineSound(3, kPcm5Mono16, 5512, Constant(5512));
        w.DefineSound(4, kMp3At44, 1152, sound_test::TaggedMp3());
        // These names are what attachSound and StartSound2 look up; the numbers are character ids
        // shared with the sprite, which therefore takes 5. "tagged" is the one MP3 among them and
        // serves the ID3 test.
        w.Export({{1, "tone"}, {2, "short"}, {3, "slow"}, {4, "tagged"}});
        w.DefineSprite(5, sprite);
        PlaceRecord place;
        place.flags = 0x02 | 0x04 | 0x20;
        place.id = 5;
        place.name = "clip";
        w.Place(place);
        // Extra tags come before ShowFrame and so belong to the first frame: a sound they start is
        // already playing when Open returns.
        if (more) more(w);
        w.DoAction(ActionAssembler::AssembleOrDie("Stop\n"));
        w.ShowFrame().End();
        const std::string path = WriteMovie(w);
        // The audio clock starts at the player's present time and the recording at the same
        // moment, so a position in the recording is the time since Open. Each object is built on
        // the ones before it, which is why a test that opens several movies calls Close between
        // them: assigning a new clock here would destroy the one the old device still uses.
        start = clock.Milliseconds();
        audioClock = std::make_unique<VirtualTimerHost>(start);
        device = std::make_unique<RecordingWaveOut>(*audioClock);
        mixer = std::make_unique<AudioMixer>(lock, *device, *audioClock);
        mixer->Init();
        device->KeepTimeline(start);
        player = std::make_unique<HeadlessMoviePlayer>();
        sound = std::make_unique<PlayerSound>(*player, *mixer);
        // The hooks must be in place before the movie opens, or sounds started by its first frame
        // would not reach the mixer.
        player->levels.SetSoundHooks(sound.get());
        player->Open(path.c_str(), true);
        player->RunActions(0);
    }
    // Runs after a failed assertion too. A test that has closed already loses nothing, since
    // resetting an empty pointer does nothing and the mixer is checked before its shutdown.
    void TearDown() override { Close(); }
    void Close() {
        // The player goes first because its movies use the sound hooks to the end, then the hooks,
        // which refer to the mixer. The mixer is shut down while its device and clock still exist.
        // The script bytes go last, when no player is left that could point into them.
        player.reset();
        sound.reset();
        if (mixer) mixer->Shutdown();
        mixer.reset();
        device.reset();
        audioClock.reset();
        code.clear();
    }
    // Runs the source as actions of the main movie, now.
    void Script(const std::string& source) {
        // The queue is handed a pointer into these bytes, so they are kept until Close rather than
        // in a local. Growing the outer vector moves the inner ones but not their buffers, so
        // pointers to earlier scripts stay valid.
        code.push_back(ActionAssembler::AssembleOrDie(source));
        player->scene.frameQueue.Add(code.back().data(), 0, player->levels.MainMovie(), ActionFifoEntry::kNoEvent,
                                     nullptr, nullptr, int32_t(code.back().size()));
        // The actions run before Script returns, with neither clock moved, so a test can read
        // traces and channel counts straight afterwards.
        player->RunActions(0);
    }
    // Both clocks, in timer periods.
    void Run(uint32_t ms) {
        const uint32_t period = player->timerPeriod;
        // A period of zero would make the loop below endless. The assertion leaves this helper but
        // not the calling test, which goes on with the failure recorded.
        ASSERT_GT(period, 0u);
        // Whole periods only: the remainder is dropped, so with a period of 40 ms, Run(500) would
        // advance 480. Bounds in the tests leave room for this. Both clocks move before the tick,
        // so the player and the mixer agree on the time while it runs.
        for (uint32_t passed = 0; passed + period <= ms; passed += period) {
            clock.Advance(period);
            audioClock->Advance(period);
            player->timing.Tick(true);
        }
    }
    // One side of what the device played so far.
    std::vector<int16_t> Side(int side) {
        // The recording is interleaved stereo with two bytes a side, four bytes a frame: side 0 is
        // read at offset 0 of each frame and side 1 at offset 2.
        std::vector<uint8_t> raw = device->TimelineUntil(audioClock->NowMs());
        std::vector<int16_t> out(raw.size() / 4);
        for (size_t i = 0; i < out.size(); ++i) std::memcpy(&out[i], raw.data() + 4 * i + 2 * side, 2);
        return out;
    }
    // The largest level on the side, over the last `lastMs` of the recording (all of it by default).
    int16_t Peak(int side, uint32_t lastMs = 0) {
        std::vector<int16_t> s = Side(side);
        // 44 samples stand for a millisecond at 44.1 kHz, so the last 100 ms are 4400 samples, a
        // little less than the time asked for. A recording no longer than that is searched whole,
        // and an empty one has a peak of 0.
        const size_t from = lastMs && s.size() > lastMs * 44 ? s.size() - lastMs * 44 : 0;
        int16_t peak = 0;
        for (size_t i = from; i < s.size(); ++i) peak = std::max<int16_t>(peak, std::abs(s[i]));
        return peak;
    }
    std::vector<std::string> Traces() {
        // Taking the traces also clears them, so a later call returns just what was traced since;
        // tests rely on this to show that nothing more was said.
        std::vector<std::string> t = player->traces;
        player->traces.clear();
        return t;
    }

    uint32_t start = 0;
    std::unique_ptr<VirtualTimerHost> audioClock;
    std::unique_ptr<RecordingWaveOut> device;
    // Lives as long as the fixture and is not remade by Open, so it outlasts the mixers that are
    // built with it.
    SoundLock lock;
    std::unique_ptr<AudioMixer> mixer;
    std::unique_ptr<PlayerSound> sound;  // before the player: its movies use it to the end
    std::unique_ptr<HeadlessMoviePlayer> player;
    std::vector<std::vector<uint8_t>> code;
};

TEST_F(ScriptSoundTest, TheClassAndItsMethodsByVersion) {
    struct Case { int version; const char* expression; const char* type; } cases[] = {
        {9, "Sound", "function"},
        {6, "Sound", "function"},
        {9, "s.attachSound", "function"},
        {9, "s.start", "function"},
        {9, "s.getBytesTotal", "function"},
        {9, "s.areSoundsInaccessible", "function"},
        {9, "s.checkPolicyFile", "boolean"},
        {9, "s.loadSound", "function"},
        {9, "s.duration", "undefined"},  // until a sound is attached
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        Open(c.version);
        std::string source = NewSound("s");
        std::string e = c.expression;
        // An expression with a dot is split into variable and member, so "s.start" reads member
        // start of s; one without is read as a plain variable. The type is traced instead of the
        // value because functions have no text worth comparing.
        const size_t dot = e.find('.');
        if (dot == std::string::npos)
            source += "Push \"" + e + "\"\nGetVariable\nTypeOf\nTrace\n";
        else
            source += "Push \"" + e.substr(0, dot) + "\"\nGetVariable\nPush \"" + e.substr(dot + 1) +
                      "\"\nGetMember\nTypeOf\nTrace\n";
        Script(source);
        EXPECT_EQ(Traces(), std::vector<std::string>{c.type}) << "version " << c.version;
        Close();
    }
}

TEST_F(ScriptSoundTest, AttachFindsTheExportedCharacterAndItsDuration) {
    struct Case { const char* name; const char* duration; const char* bytes; } cases[] = {
        {"tone", "1000", "undefined"},   // 22050 samples at 22 kHz
        {"slow", "1000", "undefined"},   // 5512 at 5.5 kHz: a 44 kHz unit is an eighth of a sample
        {"short", "250", "undefined"},
        {"nothing", "undefined", "undefined"},
    };
    Open();
    // The cases share one movie and each replaces s with a new object. "nothing" comes last, so
    // its undefined duration also shows that an earlier object's sound does not carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script(NewSound("s") + Call("s", "attachSound", {Quoted(c.name)}) + TraceMember("s", "duration") +
               "Push 0 \"s\"\nGetVariable\nPush \"getBytesLoaded\"\nCallMethod\nTrace\n");
        EXPECT_EQ(Traces(), (std::vector<std::string>{c.duration, c.bytes}));
    }
}

TEST_F(ScriptSoundTest, StartPlaysTheSoundAndPositionFollowsIt) {
    Open();
    Script(NewSound("s") + Call("s", "attachSound", {Quoted("tone")}) + TraceMember("s", "position") +
           Call("s", "start"));
    EXPECT_EQ(Traces(), std::vector<std::string>{"0"});
    EXPECT_EQ(mixer->ChannelCount(), 1);
    Run(500);
    EXPECT_EQ(Peak(0), kLevel);
    EXPECT_EQ(Peak(1), kLevel);
    Script(TraceMember("s", "position"));
    std::vector<std::string> t = Traces();
    ASSERT_EQ(t.size(), 1u);
    // The mixer runs ahead of what was heard by the buffers the device holds.
    const int position = std::stoi(t[0]);
    EXPECT_GE(position, 450);
    EXPECT_LE(position, 800);
    // 1500 ms in all is past the end of the one-second tone even with the head start, so its
    // channel is gone while the object still reports a position.
    Run(1000);
    EXPECT_EQ(mixer->ChannelCount(), 0);
    Script(TraceMember("s", "position"));
    EXPECT_EQ(Traces(), std::vector<std::string>{"1000"});  // where it ended
}

TEST_F(ScriptSoundTest, AnOffsetStartsLaterInTheSound) {
    // The position is read in the script that starts the sound, before the clocks move, so it is
    // the offset plus what the mixer filled ahead, allowed up to 300 ms. The range for 0.9 is
    // capped at 1000 by the tone's length. A negative offset and a text both start at the
    // beginning.
    struct Case { const char* offset; int from, to; } cases[] = {
        {"0.5", 500, 800}, {"-3", 0, 300}, {"\"x\"", 0, 300}, {"0.9", 900, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Open();
        Script(NewSound("s") + Call("s", "attachSound", {Quoted("tone")}) + Call("s", "start", {c.offset}) +
               TraceMember("s", "position"));
        std::vector<std::string> t = Traces();
        ASSERT_EQ(t.size(), 1u);
        EXPECT_GE(std::stoi(t[0]), c.from);
        EXPECT_LE(std::stoi(t[0]), c.to);
        Close();
    }
}

TEST_F(ScriptSoundTest, OnSoundCompleteFiresOnceAfterTheLastLoop) {
    Open();
    Script(NewSound("s") + Call("s", "attachSound", {Quoted("short")}) +
           "Push \"s\"\nGetVariable\nPush \"onSoundComplete\"\nDefineFunction () {\n"
           "Push \"done\"\nTrace\nPush \"this\"\nGetVariable\nPush \"position\"\nGetMember\nTrace\n}\nSetMember\n" +
           Call("s", "start", {"0", "3"}));
    Run(600);
    EXPECT_TRUE(Traces().empty()) << "three loops of a quarter second take 750 ms";
    Run(900);
    // The handler reads the position through this, so it must be called on the sound object. The
    // value is the end of the last loop, 250, not the 750 ms played in total.
    EXPECT_EQ(Traces(), (std::vector<std::string>{"done", "250"}));
    // Another second without a trace shows that the completion is not reported again.
    Run(1000);
    EXPECT_TRUE(Traces().empty());
}

TEST_F(ScriptSoundTest, ACollectedSoundObjectHearsNothingButItsSoundPlaysOn) {
    Open();
    Script(NewSound("s") + Call("s", "attachSound", {Quoted("short")}) +
           "Push \"s\"\nGetVariable\nPush \"onSoundComplete\"\nDefineFunction () {\nPush \"done\"\nTrace\n}\n"
           "SetMember\n" + Call("s", "start") + "Push \"s\"\nDeleteVariable\nPop\n");
    // Deleting the variable removed the script's last name for the object, so this collection can
    // take it together with its handler. The channel counted next must not depend on the object.
    player->collector.Collect();
    EXPECT_EQ(mixer->ChannelCount(), 1);
    // Longer than the quarter-second sound, so the completion comes due within this time and would
    // be traced if the handler were still reachable.
    Run(600);
    EXPECT_EQ(mixer->ChannelCount(), 0);
    EXPECT_TRUE(Traces().empty());
}

TEST_F(ScriptSoundTest, StopEndsTheOwnersSoundsOfTheName) {
    // Two sounds without a target (level 0's root owns them) and one on the clip.
    const std::string setup = NewSound("a") + Call("a", "attachSound", {Quoted("tone")}) + Call("a", "start") +
                              NewSound("b") + Call("b", "attachSound", {Quoted("short")}) + Call("b", "start") +
                              NewSound("c", "_root.clip") + Call("c", "attachSound", {Quoted("tone")}) +
                              Call("c", "start");
    // left is what remains of the three sounds. Stopping "tone" through a leaves b's sound and the
    // clip's tone, although the clip's has the same name. A stop without a name reaches everything
    // when the object has no target, the clip's sound included, but just the clip's own when it
    // has one.
    struct Case { const char* name; std::string stop; int left; } cases[] = {
        {"TheRootsSoundsOfTheName", Call("a", "stop", {Quoted("tone")}), 2},
        {"NamesIgnoreCase", Call("b", "stop", {Quoted("SHORT")}), 2},
        {"EverySoundWithoutATarget", Call("b", "stop"), 0},
        {"TheClipsSoundsOnly", Call("c", "stop"), 2},
        {"ANameTheClipDidNotStart", Call("c", "stop", {Quoted("short")}), 3},
        {"AnUnknownName", Call("a", "stop", {Quoted("nothing")}), 3},
    };
    // No case calls Run, so no sound can end by itself and the count changes through the stop
    // alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        Script(setup);
        ASSERT_EQ(mixer->ChannelCount(), 3);
        Script(c.stop);
        EXPECT_EQ(mixer->ChannelCount(), c.left);
        Close();
    }
}

TEST_F(ScriptSoundTest, AClipsTransformShapesTheSoundsItsSoundObjectStarts) {
    // Volumes multiply from the clip up through its parent and the global transform, which a sound
    // object without a target sets: 10000 at 50 percent in clip and root gives 2500. A pan lowers
    // the opposite side and leaves its own alone, so -50 keeps the left at 10000 and halves the
    // right to 5000.
    struct Case { const char* name; std::string transforms; const char* target; int16_t left, right; } cases[] = {
        {"Untouched", "", "_root.clip", kLevel, kLevel},
        {"TheClipsVolume", NewSound("v", "_root.clip") + Call("v", "setVolume", {"50"}), "_root.clip", 5000, 5000},
        {"TheParentsToo",
         NewSound("v", "_root.clip") + Call("v", "setVolume", {"50"}) + NewSound("r", "_root") +
             Call("r", "setVolume", {"50"}),
         "_root.clip", 2500, 2500},
        {"TheGlobalTransform", NewSound("g") + Call("g", "setVolume", {"20"}), "_root.clip", 2000, 2000},
        {"ATargetGivenAsTheClipItself",
         "Push \"v\"\nPush \"_root\"\nGetVariable\nPush \"clip\"\nGetMember\nPush 1 \"Sound\"\nNewObject\n"
         "SetVariable\n" + Call("v", "setVolume", {"50"}),
         "_root.clip", 5000, 5000},
        {"AChildsTransformLeavesTheParentAlone", NewSound("v", "_root.clip") + Call("v", "setVolume", {"50"}),
         "_root", kLevel, kLevel},
        {"PanRight", NewSound("p", "_root.clip") + Call("p", "setPan", {"100"}), "_root.clip", 0, kLevel},
        {"PanLeftByHalf", NewSound("p", "_root.clip") + Call("p", "setPan", {"-50"}), "_root.clip", kLevel, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        Script(c.transforms + NewSound("s", c.target) + Call("s", "attachSound", {Quoted("tone")}) +
               Call("s", "start"));
        Run(300);
        // The mixer's percentages round down by at most one step.
        EXPECT_NEAR(Peak(0), c.left, 1);
        EXPECT_NEAR(Peak(1), c.right, 1);
        Close();
    }
}

TEST_F(ScriptSoundTest, ATransformSetWhileASoundPlaysReachesItsNextBuffers) {
    Open();
    Script(NewSound("s", "_root.clip") + Call("s", "attachSound", {Quoted("tone")}) + Call("s", "start"));
    Run(200);
    Script(Call("s", "setVolume", {"10"}));
    Run(400);
    std::vector<int16_t> left = Side(0);
    // Guards the reads below: back() on an empty recording would be undefined behaviour.
    ASSERT_GT(left.size(), 100u);
    // The recording is about 600 ms long and the volume changed at about 200, so the sample a
    // quarter of the way in, near 150 ms, still has the full level. The last one was mixed after
    // the change and has 10 percent of it. The tone lasts a second, so neither falls in silence.
    EXPECT_EQ(left[left.size() / 4], kLevel);
    EXPECT_NEAR(left.back(), 1000, 1);
}

TEST_F(ScriptSoundTest, StartSoundTwoPlaysTheSoundOfTheClassName) {
    struct Case { const char* className; int channels; } cases[] = {{"tone", 1}, {"short", 1}, {"missing", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        Open(9, [&](MovieWriter& w) { w.StartSound2(c.className, SoundInfo()); });
        // Counted before the clock moves: the tag has started its sound during Open. An unknown or
        // empty name starts nothing and does no harm to the movie.
        EXPECT_EQ(mixer->ChannelCount(), c.channels);
        if (c.channels) {
            Run(200);
            EXPECT_EQ(Peak(0), kLevel);
        }
        Close();
    }
}

TEST_F(ScriptSoundTest, TheId3ObjectOfASoundWithoutTags) {
    Open();
    // The order matters: n is read after s has attached a sound, so its undefined comes from
    // having no sound and not from the getter being absent, as in the first reading.
    Script(NewSound("s") + "Push \"s\"\nGetVariable\nPush \"id3\"\nGetMember\nTypeOf\nTrace\n" +
           Call("s", "attachSound", {Quoted("tone")}) + "Push \"s\"\nGetVariable\nPush \"id3\"\nGetMember\nTypeOf\nTrace\n" +
           NewSound("n") + Call("n", "attachSound", {Quoted("nothing")}) +
           "Push \"n\"\nGetVariable\nPush \"id3\"\nGetMember\nTypeOf\nTrace\n");
    // No getter before the first attach; a PCM sound has an empty tag object; none without a sound.
    EXPECT_EQ(Traces(), (std::vector<std::string>{"undefined", "object", "undefined"}));
}

TEST_F(ScriptSoundTest, AClipsTransformShapesItsOwnTimelineSoundsAndStream) {
    // The clip's own sounds: a stream of constant blocks, or the tone its first frame starts.
    const std::function<void(MovieWriter&)> stream = [](MovieWriter& sprite) {
        sprite.StreamHead(0x0E, kPcm22Mono16, kBlockSamples);
        // 36 blocks, one a frame at 12 frames a second, make a stream of about three seconds, so
        // it is still playing when the level is measured at 700 ms.
        for (int k = 0; k < 36; ++k) sprite.StreamBlock(Constant(kBlockSamples)).ShowFrame();
    };
    const std::function<void(MovieWriter&)> event = [](MovieWriter& sprite) {
        sprite.StartSound(1, SoundInfo());
        for (int k = 0; k < 36; ++k) sprite.ShowFrame();
    };
    struct Case { const char* name; std::function<void(MovieWriter&)> sprite; std::string transforms; int16_t level; };
    const Case cases[] = {
        {"StreamAsItIs", stream, "", kLevel},
        {"StreamOfAQuietClip", stream, NewSound("v", "_root.clip") + Call("v", "setVolume", {"50"}), 5000},
        {"StreamOfAQuietRoot", stream, NewSound("v", "_root") + Call("v", "setVolume", {"40"}), 4000},
        {"StreamBothQuiet",
         stream,
         NewSound("v", "_root.clip") + Call("v", "setVolume", {"50"}) + NewSound("r", "_root") +
             Call("r", "setVolume", {"50"}),
         2500},
        {"EventSoundOfAQuietClip", event, NewSound("v", "_root.clip") + Call("v", "setVolume", {"50"}), 5000},
        {"EventSoundPannedRight", event, NewSound("v", "_root.clip") + Call("v", "setPan", {"100"}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(9, nullptr, c.sprite);
        // The first buffers went out before the script ran; what follows has the transform.
        Script(c.transforms);
        Run(700);
        // Just the last 100 ms are measured. The peak of the whole recording would be the full
        // level in every case, because of the buffers mixed before the transform was set.
        EXPECT_NEAR(Peak(0, 100), c.level, 1);
        Close();
    }
}

TEST_F(ScriptSoundTest, AnAttachedMp3TellsItsTagsAtOnce) {
    Open();
    Script(NewSound("s") +
           "Push \"s\"\nGetVariable\nPush \"onID3\"\nDefineFunction () {\n"
           "Push \"this\"\nGetVariable\nPush \"id3\"\nGetMember\nPush \"songname\"\nGetMember\nTrace\n}\n"
           "SetMember\n" +
           Call("s", "attachSound", {Quoted("tagged")}));
    // There is no Run before this, so the handler has been called from within attachSound, and the
    // tags were readable by then. It has to be set before the attach for that reason.
    EXPECT_EQ(Traces(), std::vector<std::string>{"Title"});
    // The same tag can be read under a friendly name and under its frame's own name: songname in
    // the handler above and TIT2 here both give "Title".
    const char* members[][2] = {{"artist", "Band"}, {"year", "1987"}, {"track", "4"}, {"comment", "two"},
                                {"TIT2", "Title"}};
    for (const auto& m : members) {
        Script("Push \"s\"\nGetVariable\nPush \"id3\"\nGetMember\nPush \"" + std::string(m[0]) +
               "\"\nGetMember\nTrace\n");
        EXPECT_EQ(Traces(), std::vector<std::string>{m[1]}) << m[0];
    }
    // A sound without tags tells nothing.
    Script(NewSound("t") + "Push \"t\"\nGetVariable\nPush \"onID3\"\nDefineFunction () {\nPush \"told\"\n"
           "Trace\n}\nSetMember\n" + Call("t", "attachSound", {Quoted("tone")}));
    EXPECT_TRUE(Traces().empty());
}

TEST_F(ScriptSoundTest, SoundsOfADomainTheRunningCodeMayNotReach) {
    Open();
    Script(NewSound("s") + Call("s", "attachSound", {Quoted("tone")}) + Call("s", "start") +
           "Push 0 \"s\"\nGetVariable\nPush \"areSoundsInaccessible\"\nCallMethod\nTrace\n");
    EXPECT_EQ(Traces(), std::vector<std::string>{"false"});
    SecurityContext* own = player->levels.MainMovie()->GetSecurityContext();
    SecurityContext* foreign = player->sandbox.Table().FindOrCreateDefault("http://www.example.org/other.qvx");
    ASSERT_NE(own, nullptr);
    ASSERT_NE(foreign, nullptr);
    // The playing channel belongs to the movie's own context, so it counts as another domain's
    // when seen from the foreign context and not when seen from its own.
    EXPECT_TRUE(mixer->HasChannelFromOtherDomain(foreign));
    EXPECT_FALSE(mixer->HasChannelFromOtherDomain(own));
    // Stopping by domain ends only what the domain may reach.
    mixer->StopSoundsOfDomain(foreign, sound.get());
    EXPECT_EQ(mixer->ChannelCount(), 1);
    mixer->StopSoundsOfDomain(own, sound.get());
    EXPECT_EQ(mixer->ChannelCount(), 0);
}

TEST_F(ScriptSoundTest, StartSoundTwoReadsTheRecordAfterTheName) {
    // "tone" lasts a second: three loops play for three, an out-point of 0.1 s (in 44 kHz
    // units) ends it at once. The mixer runs a few buffers ahead of the clock.
    SoundInfo loops;
    loops.flags = SoundInfo::kHasLoops;
    loops.loopCount = 3;
    SoundInfo cut;
    cut.flags = SoundInfo::kHasOutPoint;
    // 4410 of the 44100 units in a second are 0.1 s, well before the first count at 300 ms.
    cut.outPoint = 4410;
    struct Case { const char* name; SoundInfo info; int at300, at1500, at3500; } cases[] = {
        {"Once", SoundInfo(), 1, 0, 0},
        {"ThreeLoops", loops, 1, 1, 0},
        {"OutPoint", cut, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(9, [&](MovieWriter& w) { w.StartSound2("tone", c.info); });
        // The runs add up: 300, then 1200 more to reach 1500, then 2000 more to reach 3500. Three
        // loops last 3000 ms, so their channel is there at the second count and gone at the third,
        // while a single pass is over by the second.
        Run(300);
        EXPECT_EQ(mixer->ChannelCount(), c.at300);
        Run(1200);
        EXPECT_EQ(mixer->ChannelCount(), c.at1500);
        Run(2000);
        EXPECT_EQ(mixer->ChannelCount(), c.at3500);
        Close();
    }
}

TEST_F(ScriptSoundTest, ASoundOfAClipThatGoesPlaysOnUnderTheRoot) {
    Open();
    Script(Call("_root", "createEmptyMovieClip", {Quoted("e"), "10"}) + NewSound("v", "_root.e") +
           Call("v", "setVolume", {"50"}) + NewSound("s", "_root.e") + Call("s", "attachSound", {Quoted("tone")}) +
           Call("s", "start"));
    Run(400);
    EXPECT_NEAR(Peak(0, 100), 5000, 1) << "a script-made clip's transform applies";
    Script(Call("_root.e", "removeMovieClip"));
    Script("Push \"_root.e\"\nGetVariable\nTypeOf\nTrace\n");
    EXPECT_EQ(Traces(), std::vector<std::string>{"undefined"});
    // The sound has now played for 800 ms of its second, so it is still there to be heard, and the
    // last 100 ms lie well after the clip's removal at 400.
    Run(400);
    EXPECT_EQ(mixer->ChannelCount(), 1);
    EXPECT_NEAR(Peak(0, 100), kLevel, 1) << "the root's transform, not the gone clip's";
}

TEST_F(ScriptSoundTest, ArgumentsOfTheWrongKindChangeNothingAndNeverStop) {
    const std::string attached = NewSound("s") + Call("s", "attachSound", {Quoted("tone")});
    // A failed attach shows as an undefined duration and as no channel after start. Texts given to
    // start still play the sound, and a null given to stop is not taken as a call without a name,
    // so the sound stays. A text given as volume does have an effect: it reads back as 0.
    struct Case { const char* name; std::string script; std::vector<std::string> traces; int channels; } cases[] = {
        {"AttachWithoutAName", NewSound("s") + Call("s", "attachSound") + Call("s", "start") +
                                   TraceMember("s", "duration"), {"undefined"}, 0},
        {"AttachANumber", NewSound("s") + Call("s", "attachSound", {"12"}) + Call("s", "start") +
                              TraceMember("s", "duration"), {"undefined"}, 0},
        {"AttachAnObject", NewSound("s") + "Push 0\nMakeObject\nPush 1 \"s\"\nGetVariable\nPush \"attachSound\"\n"
                               "CallMethod\nPop\n" + TraceMember("s", "duration"), {"undefined"}, 0},
        {"StartBeforeAttach", NewSound("s") + Call("s", "start", {"1", "2"}) + TraceMember("s", "position"),
         {"undefined"}, 0},  // no accessors before the class's first attach
        {"StartWithTexts", attached + Call("s", "start", {Quoted("x"), Quoted("y")}), {}, 1},
        {"StopANull", attached + Call("s", "start") + Call("s", "stop", {"null"}), {}, 1},
        {"TransformOfANumber",
         attached + Call("s", "setTransform", {"5"}) +
             "Push 0 \"s\"\nGetVariable\nPush \"getTransform\"\nCallMethod\nPush \"ll\"\nGetMember\nTrace\n",
         {"100"}, 0},
        {"VolumeOfAText", attached + Call("s", "setVolume", {Quoted("loud")}) +
                              "Push 0 \"s\"\nGetVariable\nPush \"getVolume\"\nCallMethod\nTrace\n",
         {"0"}, 0},
        {"DurationAndPositionOnlyRead",
         attached + "Push \"s\"\nGetVariable\nPush \"duration\" 5\nSetMember\nPush \"s\"\nGetVariable\n"
                    "Push \"position\" 700\nSetMember\n" + TraceMember("s", "duration") + TraceMember("s", "position"),
         {"1000", "0"}, 0},
        {"Id3OnlyReads",
         attached + "Push \"s\"\nGetVariable\nPush \"id3\" 5\nSetMember\nPush \"s\"\nGetVariable\n"
                    "Push \"id3\"\nGetMember\nTypeOf\nTrace\n",
         {"object"}, 0},
        {"MethodsOnAnotherObject",
         "Push \"o\" 0\nMakeObject\nSetVariable\nPush \"o\"\nGetVariable\nPush \"f\"\nPush \"Sound\"\nGetVariable\n"
         "Push \"prototype\"\nGetMember\nPush \"getVolume\"\nGetMember\nSetMember\n"
         "Push 0 \"o\"\nGetVariable\nPush \"f\"\nCallMethod\nTrace\n",
         {"undefined"}, 0},
    };
    // A new movie for each case, since the accessors appear with the first attach:
    // StartBeforeAttach would trace something else in a movie where an earlier case had attached a
    // sound.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        Script(c.script);
        EXPECT_EQ(Traces(), c.traces);
        EXPECT_EQ(mixer->ChannelCount(), c.channels);
        // A wrong argument must not make the player give up on scripts, whatever the call itself
        // returned.
        EXPECT_FALSE(player->IsAborting());
        Close();
    }
}

}  // namespace
