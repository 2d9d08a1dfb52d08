// The sound class: pan, transform and time arithmetic, the sound record its constructor
// makes, the ID3 object built from collected tags, "onID3" as MP3 data arrives, and the
// pan, volume and transform methods over the player's sounds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "builtins1/SoundNatives.h"
#include "builtins1/SoundRules.h"
#include "foundation/TextHelpers.h"
#include "platform/RecordingWaveOut.h"
#include "platform/SoundLock.h"
#include "platform/TimerHost.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/MoviePlayer.h"
#include "player/NativeFixture.h"
#include "player/PlayerSound.h"
#include "player/ScriptRuntime.h"
#include "security/SecurityContext.h"
#include "security/SecurityContextTable.h"
#include "sound/AudioMixer.h"
#include "support/PlayerFixtures.h"
#include "TaggedMp3.h"

namespace {

using sound_test::Bytes;
using sound_test::TaggedMp3;

// SetSoundPan lowers one diagonal entry and leaves the other at 100: a positive pan takes its
// amount from leftToLeft, a negative one from rightToRight. SoundPan works the value out again
// from those two entries, as no pan is kept in the transform.
TEST(SoundRules, PanReadsBackWhatWasSetAndCountsFromTheMatrix) {
    // The fraction of a pan is dropped before the subtraction: 99.9 becomes 99, so ll is 100 - 99
    // = 1 and the pan reads back as 99. Subtracting first would give 0.1, which cuts to 0.
    struct Case { double pan; int32_t ll, rr, readBack; } cases[] = {
        {30, 70, 100, 30}, {-30, 100, 70, -30}, {0, 100, 100, 0}, {99.9, 1, 100, 99}, {-100, 100, 0, -100},
        {150, -50, 100, 50},  // beyond full: |ll| is taken, so it reads back as 50
    };
    for (const Case& c : cases) {
        VolumeTransform t;
        t.rightToLeft = 40;  // any cross term is reset
        t.leftToRight = 40;
        t.volume = 55;
        SetSoundPan(&t, c.pan);
        EXPECT_EQ(t.leftToLeft, c.ll) << c.pan;
        EXPECT_EQ(t.rightToRight, c.rr) << c.pan;
        EXPECT_EQ(t.rightToLeft, 0) << c.pan;
        EXPECT_EQ(t.leftToRight, 0) << c.pan;
        EXPECT_EQ(t.volume, 55) << c.pan;  // the volume is not the pan's
        EXPECT_EQ(SoundPan(t), c.readBack) << c.pan;
    }
    VolumeTransform t;
    t.leftToLeft = 100;
    t.rightToRight = 100;
    t.rightToLeft = 50;
    EXPECT_EQ(SoundPan(t), 0);  // ll and rr at 100 read pan 0 whatever the cross terms
}

// Each table entry holds a pointer to a member, so writing 1, 2, 3, 4 in table order shows which
// field each position reaches. Two swapped entries would leave their numbers in each other's
// fields.
TEST(SoundRules, TransformNamesMapByPosition) {
    VolumeTransform t;
    int32_t value = 1;
    for (const SoundTransformField& f : kSoundTransformFields) t.*f.field = value++;
    EXPECT_EQ(t.leftToLeft, 1);    // "ll"
    EXPECT_EQ(t.rightToLeft, 2);   // "lr": the right input to the left output
    EXPECT_EQ(t.rightToRight, 3);  // "rr"
    EXPECT_EQ(t.leftToRight, 4);   // "rl": the left input to the right output
}

// Samples are counted in units of 44100 Hz and the result is rounded to the nearest millisecond.
// At 22050 Hz, 12 samples are 24 units or 0.54 ms, which gives 1. At the lowest rate each sample
// is 8 units: 5512 samples make 44096 units, or 999.9 ms, which gives 1000.
TEST(SoundRules, DurationPositionAndBytes) {
    struct Case { uint32_t format; int32_t samples; uint32_t ms; } cases[] = {
        {0x0A, 22050, 1000}, {0x0E, 44100, 1000}, {0x02, 5512, 1000}, {0x06, 11025, 1000},
        {0x0A, 1, 0},  // 2 units are 0.045 ms
        {0x0A, 12, 1}, {0x0E, 0, 0}, {0x00, 0x7FFFFFFF, 389566194},  // no overflow of the 44 kHz units
    };
    for (const Case& c : cases) EXPECT_EQ(SoundDurationMs(c.format, c.samples), c.ms) << c.format << " " << c.samples;
    // The second argument says whether the duration in the third is known. Here it is not, so the
    // 0 must not act as a cap and the position stays 1000.
    EXPECT_EQ(SoundPositionMs(44100, false, 0), 1000u);
    // 66150 units are 1500 ms, past the 1200 ms of the sound.
    EXPECT_EQ(SoundPositionMs(66150, true, 1200), 1200u);  // capped at a known duration
    // The rounding boundary lies between these two calls: 22 units are 0.499 ms and give 0, while
    // 23 units are 0.522 ms and give 1.
    EXPECT_EQ(SoundPositionMs(22, true, 1200), 0u);
    EXPECT_EQ(SoundPositionMs(23, false, 0), 1u);
    // The smaller of the two counts is the answer, whichever argument it comes in, so the loaded
    // bytes stay within the total.
    EXPECT_EQ(SoundLoadedBytes(500, 400), 400);
    EXPECT_EQ(SoundLoadedBytes(300, 400), 300);
}

// The count lives outside the fixture because the native handler is a plain function that receives
// only its call. It carries over from test to test, so each test that uses it sets it to 0 before
// delivering data.
int id3Calls = 0;
void CountId3(NativeCall&) { ++id3Calls; }

class SoundObjectTest : public NativeTest {
protected:
    // Runs the constructor through the dispatcher on a fresh object. The final true marks a
    // construction; with false the object gets no sound record.
    ActionObject* NewSound(std::vector<ScriptValue> args = {}) {
        ActionObject* sound = Make();
        Call(SoundDispatcher, kSoundConstruct, args, ObjectValue(sound), true);
        return sound;
    }
    std::string TextOf(const ScriptValue& v) {
        char* text = player.script.ValueToCString(v);
        std::string out = text ? text : "<none>";
        FreeText(text);
        return out;
    }
};

TEST_F(SoundObjectTest, TheConstructorKeepsATargetPathUnlessNullOrUndefined) {
    struct Case { const char* name; std::vector<ScriptValue> args; std::string path; };
    // A target that is not text is converted, so the number 12 is kept as "12". Null and undefined
    // are not turned into the words "null" and "undefined": they leave the path empty, as a
    // missing argument does.
    std::vector<Case> cases = {{"none", {}, ""}, {"text", {Text("_root.clip")}, "_root.clip"},
                               {"number", {Number(12)}, "12"}, {"null", {Null()}, ""},
                               {"undefined", {ScriptValue()}, ""}};
    for (Case& c : cases) {
        ActionObject* sound = NewSound(c.args);
        ASSERT_EQ(sound->GetKind(), ActionObject::kKindSound) << c.name;
        SoundRecord* record = SoundRecordOf(sound);
        ASSERT_NE(record, nullptr) << c.name;
        EXPECT_EQ(record->targetPath, c.path) << c.name;
        EXPECT_EQ(record->attachedId, -1);
        EXPECT_EQ(record->privateLevel, -1);
        EXPECT_EQ(record->flag, 1);
        EXPECT_EQ(record->checkPolicyFile, 0);
    }
    // Not as a constructor, and not on an object of another kind.
    ActionObject* plain = Make();
    Call(SoundDispatcher, kSoundConstruct, {}, ObjectValue(plain), false);
    EXPECT_EQ(SoundRecordOf(plain), nullptr);
    EXPECT_EQ(SoundRecordOf(nullptr), nullptr);
}

TEST_F(SoundObjectTest, CheckPolicyFileFlagReadsBackAsABoolean) {
    ActionObject* sound = NewSound();
    EXPECT_TRUE(Call(SoundDispatcher, kSoundGetCheckPolicyFile, {}, ObjectValue(sound)).IsBoolean());
    EXPECT_EQ(TextOf(Call(SoundDispatcher, kSoundGetCheckPolicyFile, {}, ObjectValue(sound))), "false");
    // A value of any type may be set, but the getter answers with a boolean: 5 reads back as
    // "true", not as 5.
    Call(SoundDispatcher, kSoundSetCheckPolicyFile, {Number(5)}, ObjectValue(sound));
    EXPECT_EQ(TextOf(Call(SoundDispatcher, kSoundGetCheckPolicyFile, {}, ObjectValue(sound))), "true");
    Call(SoundDispatcher, kSoundSetCheckPolicyFile, {Text("")}, ObjectValue(sound));
    EXPECT_EQ(SoundRecordOf(sound)->checkPolicyFile, 0);
    // Another object's call changes nothing and answers undefined.
    EXPECT_TRUE(Call(SoundDispatcher, kSoundGetCheckPolicyFile, {}, ObjectValue(Make())).IsUndefined());
}

// One file is delivered in three pieces: bytes 0 to 19, bytes 20 to 119, and the rest. The handler
// runs when a tag becomes complete, not once per piece, so the first piece is accepted without a
// call.
TEST_F(SoundObjectTest, TagsArriveInBlocksAndOnId3FiresWhenTheyAreComplete) {
    ActionObject* sound = NewSound();
    sound->SetPropertyByText("onID3", ObjectValue(NewNativeFunction(&player, CountId3, 0)), 0);
    EXPECT_TRUE(Call(SoundDispatcher, kSoundId3, {}, ObjectValue(sound)).IsUndefined());  // nothing yet

    const std::vector<uint8_t> mp3 = TaggedMp3();
    id3Calls = 0;
    EXPECT_TRUE(DeliverSoundId3(player, sound, mp3.data(), 20, kId3PhaseFirst));
    EXPECT_EQ(id3Calls, 0);
    EXPECT_TRUE(DeliverSoundId3(player, sound, mp3.data() + 20, 100, kId3PhaseMiddle));
    EXPECT_EQ(id3Calls, 1);  // the version 2 tag is whole
    // A version 1 tag is the last 128 bytes of a file, so it can only be recognised once the phase
    // says that the data ends here.
    EXPECT_TRUE(DeliverSoundId3(player, sound, mp3.data() + 120, mp3.size() - 120, kId3PhaseLast));
    EXPECT_EQ(id3Calls, 2);  // the version 1 block at the end

    ActionObject* id3 = Call(SoundDispatcher, kSoundId3, {}, ObjectValue(sound)).ResolveObject();
    ASSERT_NE(id3, nullptr);
    EXPECT_EQ(TextOf(Own(id3, "songname")), "Title");  // version 2 replaces version 1
    EXPECT_EQ(TextOf(Own(id3, "TIT2")), "Title");
    EXPECT_EQ(TextOf(Own(id3, "artist")), "Band");
    EXPECT_EQ(TextOf(Own(id3, "year")), "1987");
    EXPECT_EQ(TextOf(Own(id3, "track")), "4");
    // Two comment frames were read. The short name holds the later one, "two", while COMM below
    // keeps both in file order with a length.
    EXPECT_EQ(TextOf(Own(id3, "comment")), "two");
    ActionObject* comments = OwnObject(id3, "COMM");
    ASSERT_NE(comments, nullptr);
    EXPECT_EQ(TextOf(Own(comments, "length")), "2");
    EXPECT_EQ(TextOf(Own(comments, "0")), "one");
    EXPECT_EQ(TextOf(Own(comments, "1")), "two");
    // Each read builds a fresh object.
    EXPECT_NE(Call(SoundDispatcher, kSoundId3, {}, ObjectValue(sound)).ResolveObject(), id3);

    // An object without a sound record has nowhere to collect tags, so the delivery answers false.
    EXPECT_FALSE(DeliverSoundId3(player, Make(), mp3.data(), mp3.size(), kId3PhaseFirst));
}

TEST_F(SoundObjectTest, AnOversizeTagIsRefusedAndNeverReported) {
    ActionObject* sound = NewSound();
    sound->SetPropertyByText("onID3", ObjectValue(NewNativeFunction(&player, CountId3, 0)), 0);
    // The length of 10 is given because the header contains zero bytes, at which a plain C string
    // would end. An ID3 size has 7 bits in each byte, so four bytes of 7F declare 268435455 bytes,
    // far more than the 4096 that are delivered.
    std::vector<uint8_t> huge = Bytes(std::string("ID3\x04\x00\x00\x7F\x7F\x7F\x7F", 10));
    huge.resize(4096, 0x20);
    id3Calls = 0;
    DeliverSoundId3(player, sound, huge.data(), huge.size(), kId3PhaseFirst);
    // A second block checks that the refusal lasts: later data neither resumes the tag nor calls
    // the handler.
    DeliverSoundId3(player, sound, huge.data(), huge.size(), kId3PhaseMiddle);
    EXPECT_EQ(id3Calls, 0);
    EXPECT_TRUE(Call(SoundDispatcher, kSoundId3, {}, ObjectValue(sound)).IsUndefined());
}

}  // namespace


namespace {

// A player whose movies hand their sounds to the player's sounds over a recording device.
class SoundTransformTest : public PlayerTest {
protected:
    // The mixer is initialised before the PlayerSound that uses it, and the hooks are set before
    // the movie opens, so that the movie's sounds go to this object from the start.
    SoundTransformTest() {
        mixer.Init();
        sound = std::make_unique<PlayerSound>(player, mixer);
        player.levels.SetSoundHooks(sound.get());
        MovieWriter w(9);
        w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
        w.ShowFrame().End();
        player.Open(WriteMovie(w).c_str(), true);
    }
    // Undone in reverse order: the hooks hold a plain pointer, so they are cleared before the
    // PlayerSound is destroyed, and the mixer it uses is shut down last.
    ~SoundTransformTest() override {
        player.levels.SetSoundHooks(nullptr);
        sound.reset();
        mixer.Shutdown();
    }
    ScriptValue Number(double n) {
        ScriptValue v;
        NewNumberValue(&v, n, player.ObjectHost().Heap());
        return v;
    }
    // A null target runs the constructor with no arguments at all, which makes a sound that works
    // on the global transform.
    ActionObject* NewSound(const char* target) {
        ActionObject* object = player.globals.NewScriptObject(0);
        ScriptValue self, arg;
        self.SetObjectPointer(object);
        if (target) arg.SetString(player.strings, target, 9);
        NativeCall::Run(&player, SoundDispatcher, kSoundConstruct, self, nullptr, &arg, target ? 1 : 0, true);
        return object;
    }
    ScriptValue Call(ActionObject* sound, int32_t method, std::vector<ScriptValue> args = {}) {
        ScriptValue self;
        self.SetObjectPointer(sound);
        return NativeCall::Run(&player, SoundDispatcher, method, self, nullptr, args.data(), int32_t(args.size()), false);
    }
    double NumberOf(const ScriptValue& v) { return player.script.ToNumber(v); }

    // The order of these members matters, since they are constructed from top to bottom and
    // destroyed from bottom to top: the mixer refers to the lock, the device and the clock above
    // it.
    VirtualTimerHost audioClock{1000};
    RecordingWaveOut device{audioClock};
    SoundLock lock;
    AudioMixer mixer{lock, device, audioClock};
    HeadlessMoviePlayer player;
    std::unique_ptr<PlayerSound> sound;
};

TEST_F(SoundTransformTest, WithoutATargetTheGlobalTransformIsReadAndSet) {
    ActionObject* s = NewSound(nullptr);
    Call(s, kSoundSetPan, {Number(30)});
    EXPECT_EQ(sound->GlobalTransform().leftToLeft, 70);
    EXPECT_EQ(sound->GlobalTransform().rightToRight, 100);
    EXPECT_EQ(NumberOf(Call(s, kSoundGetPan)), 30);
    // The fraction is dropped, not rounded: 42.9 reads back as 42.
    Call(s, kSoundSetVolume, {Number(42.9)});
    EXPECT_EQ(NumberOf(Call(s, kSoundGetVolume)), 42);

    // A transform sets the names it has and keeps the others.
    ActionObject* given = player.globals.NewScriptObject(0);
    // Only the cross terms are given, so ll and rr must still hold the 70 and 100 that the pan of
    // 30 left.
    given->SetNumberProperty("lr", 25, 0);
    given->SetNumberProperty("rl", 15, 0);
    ScriptValue g;
    g.SetObjectPointer(given);
    Call(s, kSoundSetTransform, {g});
    const VolumeTransform t = sound->GlobalTransform();
    EXPECT_EQ(t.leftToLeft, 70);
    EXPECT_EQ(t.rightToLeft, 25);
    EXPECT_EQ(t.leftToRight, 15);
    EXPECT_EQ(t.rightToRight, 100);
    ActionObject* read = Call(s, kSoundGetTransform).ResolveObject();
    ASSERT_NE(read, nullptr);
    ScriptValue v;
    struct Field { const char* name; double value; } fields[] = {{"ll", 70}, {"lr", 25}, {"rr", 100}, {"rl", 15}};
    for (const Field& f : fields) {
        ASSERT_TRUE(player.script.GetMemberByText(read, f.name, &v)) << f.name;
        EXPECT_EQ(NumberOf(v), f.value) << f.name;
    }
}

TEST_F(SoundTransformTest, ATargetSetsItsClipsStreamTransformOnly) {
    ActionObject* root = NewSound("_root");
    Call(root, kSoundSetPan, {Number(-30)});
    EXPECT_EQ(NumberOf(Call(root, kSoundGetPan)), -30);
    // A pan of -30 gives rr = 100 - 30 = 70 in the stream state of the main movie, which is the
    // clip that "_root" names.
    EXPECT_EQ(sound->StreamState(*player.levels.MainMovie()).transform.rightToRight, 70);
    EXPECT_TRUE(sound->GlobalTransform().IsIdentity());

    // A target that names no clip reaches nothing.
    ActionObject* nowhere = NewSound("_root.nothing");
    Call(nowhere, kSoundSetVolume, {Number(5)});
    EXPECT_TRUE(Call(nowhere, kSoundGetVolume).IsUndefined());
    EXPECT_EQ(sound->GlobalTransform().volume, 100);
}

TEST_F(SoundTransformTest, CodeOfAnotherDomainReadsAClipsSoundsButChangesNothing) {
    SecurityContext* own = player.levels.MainMovie()->GetSecurityContext();
    SecurityContext* foreign = player.sandbox.Table().FindOrCreateDefault("http://www.example.org/other.qvx");
    ASSERT_NE(own, nullptr);
    ASSERT_NE(foreign, nullptr);
    // Were the two contexts the same, the foreign cases below would run as the clip's own code and
    // prove nothing.
    ASSERT_NE(own, foreign);
    ActionObject* root = NewSound("_root");
    ActionObject* global = NewSound(nullptr);
    struct Case { const char* name; SecurityContext* running; ActionObject* sound; int32_t method; double volume; };
    const Case cases[] = {
        {"ForeignVolume", foreign, root, kSoundSetVolume, 100},
        {"ForeignPan", foreign, root, kSoundSetPan, 100},
        {"OwnVolume", own, root, kSoundSetVolume, 40},
        {"ForeignOnTheGlobalTransform", foreign, global, kSoundSetVolume, 40},  // it has no owner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both transforms are reset for each case, because an accepted call leaves its 40 behind
        // and the next case would read it.
        sound->SetGlobalTransform(VolumeTransform());
        sound->StreamState(*player.levels.MainMovie()).transform = VolumeTransform();
        // Sets the context that the script calls below are judged by; the clip's own context stays
        // as it is.
        player.secondaryContext = c.running;
        Call(c.sound, c.method, {Number(40)});
        // Reading is not refused.
        const double volume = NumberOf(Call(c.sound, kSoundGetVolume));
        const double pan = NumberOf(Call(c.sound, kSoundGetPan));
        // The pan case is put on the same scale as the volumes: a refused call leaves pan 0 and
        // gives 100 - 0 = 100, while an accepted pan of 40 would give 60.
        EXPECT_EQ(c.method == kSoundSetVolume ? volume : 100 - pan, c.volume);
    }
    player.secondaryContext = nullptr;
}

}  // namespace
