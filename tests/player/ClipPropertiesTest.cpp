// Clip properties by index and by name: the numbers stored, what reads back, the
// quality names and the properties that only read.
#include <cmath>

#include "foundation/StringBuffer.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "player/ClipProperties.h"
#include "player/MoviePlayer.h"
#include "player/ScriptFrame.h"
#include "player/ScriptTestPlayer.h"

namespace {

// Checks clip properties from the plain name tables up to scripts that read and write them by
// number. The ClipProps fixture loads one empty clip, and its tests write through the script
// interface, then look at the stored matrix, colour transform or flags as well as at the value
// read back. That separates what is stored, in twips, 16.16 fixed point or 256ths, from what a
// script sees. Some tests switch the script version after loading, because the case rule and the
// way scale and rotation are applied depend on it.
TEST(ClipPropertyNames, IndexByNameFollowsTheCaseRule) {
    struct Case {
        const char* name;
        bool caseSensitive;
        int32_t index;
    };
    const Case cases[] = {
        {"_x", false, kClipPropX},          {"_X", false, kClipPropX},        {"_X", true, -1},
        {"_ymouse", true, kClipPropYMouse}, {"_QUALITY", false, kClipPropQuality}, {"x", false, -1},
        {"_xx", false, -1},                 {"", false, -1},                  {"_soundbuftime", true, kClipPropSoundBufTime},
    };
    for (const Case& c : cases) EXPECT_EQ(ClipPropertyIndexOf(c.name, c.caseSensitive), c.index) << c.name;
    // Name and index must agree in both directions for each property, also under the strict case
    // rule.
    for (int32_t i = 0; i < kClipPropertyCount; ++i) EXPECT_EQ(ClipPropertyIndexOf(ClipPropertyName(i), true), i);
    EXPECT_EQ(ClipPropertyName(22), nullptr);
    EXPECT_EQ(ClipPropertyName(-1), nullptr);
}

TEST(QualityNames, SettingsByNameInAnyCase) {
    struct Case {
        const char* name;
        int quality;
        bool autoQuality, best;
    };
    // "High" and "best" both give quality 2 and differ only in the best flag, which is why
    // QualityName below takes the flag along with the number.
    const Case cases[] = {
        {"low", 0, false, false},       {"MEDIUM", 1, false, false}, {"High", 2, false, false},
        {"autolow", 0, true, false},    {"AUTOMEDIUM", 1, true, false}, {"autohigh", 2, true, false},
        {"best", 2, false, true},
    };
    for (const Case& c : cases) {
        QualitySetting s;
        ASSERT_TRUE(QualityByName(c.name, &s)) << c.name;
        EXPECT_EQ(s.quality, c.quality) << c.name;
        EXPECT_EQ(s.autoQuality, c.autoQuality) << c.name;
        EXPECT_EQ(s.best, c.best) << c.name;
    }
    QualitySetting s;
    // An unknown name and a null one are both answered with false.
    EXPECT_FALSE(QualityByName("ultra", &s));
    EXPECT_FALSE(QualityByName(nullptr, &s));
    EXPECT_STREQ(QualityName(2, true), "BEST");
    EXPECT_STREQ(QualityName(1, false), "MEDIUM");
}

// Level 0 of a version-6 movie holds one empty clip "a".
class ClipProps : public ScriptPlayerTest {
protected:
    void SetUp() override {
        // Version 6 ignores case in names; tests that need other rules call SetVersion again after
        // the clip is loaded.
        SetVersion(6);
        MovieWriter w(6);
        // Matches the three ShowFrame calls below; the frame test reads this 3 back from the main
        // timeline.
        w.SetFrameCount(3);
        PlaceClipA(w, 6, {}).ShowFrame().ShowFrame().ShowFrame().End();
        ASSERT_NE(Load(0, w), nullptr);
        a = player.script.ResolveTargetClip(nullptr, "/a", nullptr);
        ASSERT_NE(a, nullptr);
        // Scripts address the timeline, but position, scale, colour and flags are stored in its
        // placed object, so the tests look there.
        own = a->GetOwnObject();
    }
    ScriptValue Get(int32_t index) {
        ScriptValue v;
        player.script.GetClipProperty(a, index, &v);
        return v;
    }
    void Set(int32_t index, const ScriptValue& v) { player.script.SetClipProperty(a, index, v); }

    Timeline* a = nullptr;
    PlacedObject* own = nullptr;
};

TEST_F(ClipProps, NumbersStoredByTheWriters) {
    // Pixels become whole twips: 10.06 * 20 = 201.2, stored as 201, which reads back as 10.05.
    Set(kClipPropX, Number(10.06));
    EXPECT_EQ(own->matrix.tx, 201);
    // Text is converted to a number first: -2.5 * 20 = -50.
    Set(kClipPropY, String("-2.5"));
    EXPECT_EQ(own->matrix.ty, -50);
    // Percent become 256ths: 50 / 100 * 256 = 128.
    Set(kClipPropAlpha, Number(50));
    EXPECT_EQ(own->Extra().colorTransform.alphaMultiplier, 128);
    EXPECT_NE(own->Extra().colorTransform.flags & ColorTransform::kHasMultipliers, 0);
    // A multiplier out of its 16-bit range is held at the end of the range.
    Set(kClipPropAlpha, Number(1e9));
    EXPECT_EQ(own->Extra().colorTransform.alphaMultiplier, 32767);
    Set(kClipPropVisible, Boolean(false));
    EXPECT_EQ(own->flags & PlacedObject::kVisible, 0u);
    EXPECT_FALSE(Get(kClipPropVisible).GetBoolean());
    // Not-a-number writes change nothing.
    Set(kClipPropX, String("wide"));
    EXPECT_EQ(own->matrix.tx, 201);
    // Checked once for the writes above together: it tells that a write marked the object, not
    // which one.
    EXPECT_NE(own->flags & PlacedObject::kScriptChanged, 0u);
}

TEST_F(ClipProps, ScaleAndRotationReadBackAsWritten) {
    // 200 percent is 2.0 in 16.16 fixed point, 2 * 65536 = 131072; the y column stays at 65536.
    Set(kClipPropXScale, Number(200));
    EXPECT_EQ(own->matrix.a, 131072);
    EXPECT_EQ(own->matrix.d, 65536);
    EXPECT_EQ(Get(kClipPropXScale).GetNumber(), 200);
    // Turning keeps the scale of 200: a = 2 * cos 90 = 0 and b = 2 * sin 90 = 2.0, or 131072.
    // Under version 6 rules the angle and scale read back exactly.
    Set(kClipPropRotation, Number(90));
    EXPECT_EQ(Get(kClipPropRotation).GetNumber(), 90);
    EXPECT_EQ(own->matrix.a, 0);
    EXPECT_EQ(own->matrix.b, 131072);
}

TEST_F(ClipProps, SizeOfAnEmptyClipCollapsesInsteadOfDividing) {
    EXPECT_EQ(Get(kClipPropWidth).GetNumber(), 0);
    Set(kClipPropHeight, Number(-5));  // negative sizes are ignored
    EXPECT_EQ(own->yScale, 100);
    // The clip's own width is 0, so no scale could make it 100. Both scales drop to 0, although
    // only the width was written.
    Set(kClipPropWidth, Number(100));
    EXPECT_EQ(own->xScale, 0);
    EXPECT_EQ(own->yScale, 0);
    EXPECT_EQ(own->matrix.a, 0);
}

TEST_F(ClipProps, FramesPathsAndNames) {
    // Scripts count frames from 1, and "a" has a single frame.
    EXPECT_EQ(Get(kClipPropCurrentFrame).GetNumber(), 1);
    EXPECT_EQ(Get(kClipPropTotalFrames).GetNumber(), 1);
    EXPECT_EQ(Text(Get(kClipPropTarget)), "/a");
    EXPECT_EQ(Text(Get(kClipPropName)), "a");
    Set(kClipPropName, String("renamed"));
    // The path follows the new name at once, and the old path finds nothing.
    EXPECT_EQ(Text(Get(kClipPropTarget)), "/renamed");
    EXPECT_EQ(player.script.ResolveTargetClip(nullptr, "/renamed", nullptr), a);
    EXPECT_EQ(player.script.ResolveTargetClip(nullptr, "/a", nullptr), nullptr);
    // Paths, URLs and drop targets only read.
    Set(kClipPropTarget, String("/x"));
    EXPECT_EQ(Text(Get(kClipPropTarget)), "/renamed");
    ScriptValue rootFrames;
    // Asked of the main timeline, not of "a", hence 3 instead of 1.
    player.script.GetClipProperty(player.levels.MainMovie(), kClipPropFramesLoaded, &rootFrames);
    EXPECT_EQ(rootFrames.GetNumber(), 3);
}

TEST_F(ClipProps, RenamingMakesRunningFramesBindTheClipAgain) {
    auto* frame = new ScriptFrame(&player, &player.collector);
    // Bound by hand so that the rename has something to clear; the frame must be on the player's
    // stack by then.
    frame->boundTarget = a;
    player.PushScriptFrame(frame);
    Set(kClipPropName, String("other"));
    EXPECT_EQ(frame->boundTarget, nullptr);
    player.PopScriptFrame();
}

TEST_F(ClipProps, QualityByNameAndNumber) {
    // The automatic variant reads back as plain "HIGH", so the name alone does not tell that
    // autoQuality was asked for.
    Set(kClipPropQuality, String("autohigh"));
    EXPECT_EQ(player.view.GetQuality(), PlayerView::kQualityHigh);
    EXPECT_EQ(Text(Get(kClipPropQuality)), "HIGH");
    Set(kClipPropQuality, String("BEST"));
    EXPECT_EQ(Text(Get(kClipPropQuality)), "BEST");
    EXPECT_EQ(Get(kClipPropHighQuality).GetNumber(), 2);
    // An unknown name leaves the setting as it was.
    Set(kClipPropQuality, String("nonsense"));
    EXPECT_EQ(Text(Get(kClipPropQuality)), "BEST");
    // As numbers, 0 reads back as LOW, 1 as HIGH, and BEST reads as 2.
    Set(kClipPropHighQuality, Number(0));
    EXPECT_EQ(Text(Get(kClipPropQuality)), "LOW");
    Set(kClipPropHighQuality, Number(1));
    EXPECT_EQ(Text(Get(kClipPropQuality)), "HIGH");
}

TEST_F(ClipProps, FocusRectangleSettingOfAClipAndOfThePlayer) {
    EXPECT_TRUE(Get(kClipPropFocusRect).IsNull()) << "unset: the player's setting applies";
    Set(kClipPropFocusRect, Boolean(false));
    EXPECT_FALSE(Get(kClipPropFocusRect).GetBoolean());
    // Null is a third state beside true and false: it takes the clip's own setting away again.
    Set(kClipPropFocusRect, Null());
    EXPECT_TRUE(Get(kClipPropFocusRect).IsNull());
    ScriptValue v;
    // On the main timeline the same property changes the player's setting.
    player.script.SetClipProperty(player.levels.MainMovie(), kClipPropFocusRect, Number(0));
    EXPECT_FALSE(player.script.FocusRectEnabled());
}

TEST_F(ClipProps, ByNameThroughVariablesAndTheObjectModel) {
    ActionObject* object = player.GetClipObject(a);
    ASSERT_NE(object, nullptr);
    // The path form ends in the same property as a member of the clip object: 3 pixels are stored
    // as 60 twips.
    player.script.SetVariable(nullptr, "/a:_x", Number(3));
    ScriptValue x;
    ASSERT_TRUE(player.script.GetMemberByText(object, "_x", &x));
    EXPECT_EQ(x.GetNumber(), 3);
    EXPECT_EQ(own->matrix.tx, 60);
    EXPECT_EQ(object->FindSlotByText("_x"), nullptr) << "a clip property is no variable";
    EXPECT_TRUE(player.ObjectHost().WriteClipProperty(object, player.script.Intern("_y"), Number(1)));
    EXPECT_EQ(own->matrix.ty, 20);
    // False says that the name is no clip property, as "y" lacks the underscore.
    EXPECT_FALSE(player.ObjectHost().WriteClipProperty(object, player.script.Intern("y"), Number(1)));
    EXPECT_EQ(player.script.PropertyIndexOf(player.script.Intern("_ALPHA")), kClipPropAlpha);
    // From here case counts, so "_ALPHA" no longer matches "_alpha".
    SetVersion(7);
    EXPECT_EQ(player.script.PropertyIndexOf(player.script.Intern("_ALPHA")), -1);
}

}  // namespace

namespace {

TEST_F(ClipProps, TabStopsOfClipsByTabIndexAndTabEnabled) {
    // IsTabStop writes the index whatever it answers: -1 stands for none and replaces the starting
    // 0.
    int32_t tabIndex = 0;
    EXPECT_FALSE(player.script.IsTabStop(own, &tabIndex)) << "no tab index and tabEnabled undefined";
    EXPECT_EQ(tabIndex, -1);
    ActionObject* object = player.GetClipObject(a);
    object->SetBooleanProperty("tabEnabled", true, 0);
    EXPECT_TRUE(player.script.IsTabStop(own, &tabIndex));
    // False is not the same as undefined: false rules the clip out, undefined lets the tab index
    // decide.
    object->SetBooleanProperty("tabEnabled", false, 0);
    own->SetTabIndex(4);
    EXPECT_FALSE(player.script.IsTabStop(own, &tabIndex)) << "a tab index does not override tabEnabled false";
    EXPECT_EQ(tabIndex, 4);
    // Deleting the property, not writing false, brings back the undefined state; the index 4 set
    // above now suffices.
    object->DeleteProperty(player.script.Intern("tabEnabled"));
    EXPECT_TRUE(player.script.IsTabStop(own, &tabIndex)) << "a tab index with tabEnabled undefined";
    // A null object is no tab stop, and the index is reset from 4 to -1.
    EXPECT_FALSE(player.script.IsTabStop(nullptr, &tabIndex));
    EXPECT_EQ(tabIndex, -1);
}

}  // namespace

namespace {

TEST_F(ClipProps, OldRulesRescaleAndTurnTheMatrixItself) {
    // The movie was loaded as version 6; only the rules for the writes below change.
    SetVersion(4);
    Set(kClipPropXScale, Number(200));
    EXPECT_EQ(own->matrix.a, 131072);
    EXPECT_EQ(own->matrix.b, 0);
    EXPECT_EQ(own->matrix.d, 65536) << "the other column keeps its length";
    // A change within the tolerance of 16 (1/4096 of the unit) leaves the matrix alone.
    Matrix before = own->matrix;
    // 200.01 percent would give a = 131078.6, about 7 away from 131072 and so under the tolerance
    // of 16.
    Set(kClipPropXScale, Number(200.01));
    EXPECT_EQ(own->matrix.a, before.a);
    // Both columns turn together: (131072, 0) goes to (0, 131072) and (0, 65536) to (-65536, 0).
    // The result is compared with a margin of 2 because it is computed from the matrix and may be
    // rounded.
    Set(kClipPropRotation, Number(90));
    EXPECT_NEAR(own->matrix.a, 0, 2);
    EXPECT_NEAR(own->matrix.b, 131072, 2);
    EXPECT_NEAR(own->matrix.c, -65536, 2) << "the skew between the columns is kept";
    EXPECT_NEAR(own->matrix.d, 0, 2);
    EXPECT_NEAR(Get(kClipPropRotation).GetNumber(), 90, 0.01);
    EXPECT_NEAR(Get(kClipPropXScale).GetNumber(), 200, 0.01);
}

}  // namespace

namespace {

TEST(ScriptClipProperties, ReadAndWrittenByNumberFromScripts) {
    struct Case {
        const char* source;
        int version;
        std::vector<std::string> traces;
    };
    // The numbers are property indexes: 13 name, 11 target path, 0 x, 6 alpha, 19 quality, 4
    // current frame. The x row shows the rounding to twips, 10.06 to 201 twips to 10.05, and a
    // path that leads nowhere gives undefined.
    const Case cases[] = {
        {"Push \"a/b\" 13\nGetClipProperty\nTrace", 6, {"b"}},
        {"Push \"/a\" 11\nGetClipProperty\nTrace", 5, {"/a"}},
        {"Push \"a\" 0 10.06\nSetClipProperty\nPush \"a\" 0\nGetClipProperty\nTrace", 6, {"10.05"}},
        {"Push \"a\" 6 50\nSetClipProperty\nPush \"a\" 6\nGetClipProperty\nTrace", 6, {"50"}},
        {"Push \"a\" 19 \"autohigh\"\nSetClipProperty\nPush \"a\" 19\nGetClipProperty\nTrace", 6, {"HIGH"}},
        {"Push \"a\" 4\nGetClipProperty\nTrace", 6, {"1"}},
        {"Push \"nowhere\" 0\nGetClipProperty\nTrace", 6, {"undefined"}},
    };
    for (const Case& c : cases) EXPECT_EQ(RunOnTimeline(c.source, c.version), c.traces) << c.source;
}

}  // namespace
