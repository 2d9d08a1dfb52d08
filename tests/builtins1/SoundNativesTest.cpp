// The sound class: pan, transform and time arithmetic, the sound record its constructor
// makes, the ID3 object built from collected tags, and "onID3" as MP3 data arrives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins1/SoundNatives.h"
#include "builtins1/SoundRules.h"
#include "foundation/TextHelpers.h"
#include "player/MoviePlayer.h"
#include "player/NativeFixture.h"
#include "player/ScriptRuntime.h"

namespace {

TEST(SoundRules, PanReadsBackWhatWasSetAndCountsFromTheMatrix) {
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

TEST(SoundRules, TransformNamesMapByPosition) {
    VolumeTransform t;
    int32_t value = 1;
    for (const SoundTransformField& f : kSoundTransformFields) t.*f.field = value++;
    EXPECT_EQ(t.leftToLeft, 1);    // "ll"
    EXPECT_EQ(t.rightToLeft, 2);   // "lr": the right input to the left output
    EXPECT_EQ(t.rightToRight, 3);  // "rr"
    EXPECT_EQ(t.leftToRight, 4);   // "rl": the left input to the right output
}

TEST(SoundRules, DurationPositionAndBytes) {
    struct Case { uint32_t format; int32_t samples; uint32_t ms; } cases[] = {
        {0x0A, 22050, 1000}, {0x0E, 44100, 1000}, {0x02, 5512, 1000}, {0x06, 11025, 1000},
        {0x0A, 1, 0},  // 2 units are 0.045 ms
        {0x0A, 12, 1}, {0x0E, 0, 0}, {0x00, 0x7FFFFFFF, 389566194},  // no overflow of the 44 kHz units
    };
    for (const Case& c : cases) EXPECT_EQ(SoundDurationMs(c.format, c.samples), c.ms) << c.format << " " << c.samples;
    EXPECT_EQ(SoundPositionMs(44100, false, 0), 1000u);
    EXPECT_EQ(SoundPositionMs(66150, true, 1200), 1200u);  // capped at a known duration
    EXPECT_EQ(SoundPositionMs(22, true, 1200), 0u);
    EXPECT_EQ(SoundPositionMs(23, false, 0), 1u);
    EXPECT_EQ(SoundLoadedBytes(500, 400), 400);
    EXPECT_EQ(SoundLoadedBytes(300, 400), 300);
}

int id3Calls = 0;
void CountId3(NativeCall&) { ++id3Calls; }

class SoundObjectTest : public NativeTest {
protected:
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
    Call(SoundDispatcher, kSoundSetCheckPolicyFile, {Number(5)}, ObjectValue(sound));
    EXPECT_EQ(TextOf(Call(SoundDispatcher, kSoundGetCheckPolicyFile, {}, ObjectValue(sound))), "true");
    Call(SoundDispatcher, kSoundSetCheckPolicyFile, {Text("")}, ObjectValue(sound));
    EXPECT_EQ(SoundRecordOf(sound)->checkPolicyFile, 0);
    // Another object's call changes nothing and answers undefined.
    EXPECT_TRUE(Call(SoundDispatcher, kSoundGetCheckPolicyFile, {}, ObjectValue(Make())).IsUndefined());
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A version 2.3 tag with a title, an artist and two comments, then audio and a
// version 1 block.
std::vector<uint8_t> TaggedMp3() {
    auto frame = [](const std::string& id, const std::string& payload) {
        std::string f = id;
        f += std::string{0, 0, 0, static_cast<char>(payload.size()), 0, 0};
        return f + payload;
    };
    std::string body = frame("TIT2", std::string("\0Title", 6)) + frame("TPE1", std::string("\0Band", 5)) +
                       frame("COMM", std::string("\0eng\0one", 8)) + frame("COMM", std::string("\0eng\0two", 8));
    std::string tag = std::string("ID3\x03\x00\x00\x00\x00\x00", 9) + static_cast<char>(body.size()) + body;
    std::string v1(128, '\0');
    v1.replace(0, 3, "TAG");
    v1.replace(3, 6, "OldSng");
    v1.replace(93, 4, "1987");
    v1[126] = 4;
    return Bytes(tag + std::string(400, '\x55') + v1);
}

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
    EXPECT_TRUE(DeliverSoundId3(player, sound, mp3.data() + 120, mp3.size() - 120, kId3PhaseLast));
    EXPECT_EQ(id3Calls, 2);  // the version 1 block at the end

    ActionObject* id3 = Call(SoundDispatcher, kSoundId3, {}, ObjectValue(sound)).ResolveObject();
    ASSERT_NE(id3, nullptr);
    EXPECT_EQ(TextOf(Own(id3, "songname")), "Title");  // version 2 replaces version 1
    EXPECT_EQ(TextOf(Own(id3, "TIT2")), "Title");
    EXPECT_EQ(TextOf(Own(id3, "artist")), "Band");
    EXPECT_EQ(TextOf(Own(id3, "year")), "1987");
    EXPECT_EQ(TextOf(Own(id3, "track")), "4");
    EXPECT_EQ(TextOf(Own(id3, "comment")), "two");
    ActionObject* comments = OwnObject(id3, "COMM");
    ASSERT_NE(comments, nullptr);
    EXPECT_EQ(TextOf(Own(comments, "length")), "2");
    EXPECT_EQ(TextOf(Own(comments, "0")), "one");
    EXPECT_EQ(TextOf(Own(comments, "1")), "two");
    // Each read builds a fresh object.
    EXPECT_NE(Call(SoundDispatcher, kSoundId3, {}, ObjectValue(sound)).ResolveObject(), id3);

    EXPECT_FALSE(DeliverSoundId3(player, Make(), mp3.data(), mp3.size(), kId3PhaseFirst));
}

TEST_F(SoundObjectTest, AnOversizeTagIsRefusedAndNeverReported) {
    ActionObject* sound = NewSound();
    sound->SetPropertyByText("onID3", ObjectValue(NewNativeFunction(&player, CountId3, 0)), 0);
    std::vector<uint8_t> huge = Bytes(std::string("ID3\x04\x00\x00\x7F\x7F\x7F\x7F", 10));
    huge.resize(4096, 0x20);
    id3Calls = 0;
    DeliverSoundId3(player, sound, huge.data(), huge.size(), kId3PhaseFirst);
    DeliverSoundId3(player, sound, huge.data(), huge.size(), kId3PhaseMiddle);
    EXPECT_EQ(id3Calls, 0);
    EXPECT_TRUE(Call(SoundDispatcher, kSoundId3, {}, ObjectValue(sound)).IsUndefined());
}

}  // namespace
