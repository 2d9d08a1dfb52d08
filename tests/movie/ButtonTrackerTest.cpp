// The button tracker driven with the hit object given directly: the nine transitions,
// the gestures they make up, the children each display state shows, sounds and
// sprite-buttons.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "movie/ButtonRecords.h"
#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/MovieSoundHooks.h"
#include "movie/SceneRoot.h"
#include "movie/Timeline.h"
#include "support/ButtonScene.h"
#include "support/ShapeScene.h"
#include "support/ShapeWriter.h"

namespace {

// Plays the script side for the tracker. Answers come from the sets below, keyed by object
// address, so a test must fill them with pointers taken from the movie it has loaded; after
// another Load those addresses no longer name its objects.
class TrackPlayer : public MoviePlayerHooks {
public:
    // The sets work one way each: disabled can turn "enabled" off and menus can turn "trackAsMenu"
    // on. Everything else returns the caller's default, so a button's own menu flag stays in force
    // until a test inserts the object.
    bool GetFlagProperty(const PlacedObject& object, const char* name, bool defaultValue) const override {
        const std::string n = name;
        if (n == "enabled" && disabled.count(&object)) return false;
        if (n == "trackAsMenu" && menus.count(&object)) return true;
        return defaultValue;
    }
    int GetScriptVersion() const override { return scriptVersion; }
    // The key pairs the clip with the event index, so a handler for one event says nothing about
    // another on the same clip.
    bool HasHandlerMethod(Timeline& clip, int eventIndex) const override {
        return handlers.count({&clip, eventIndex}) != 0;
    }
    std::set<const PlacedObject*> disabled;
    std::set<const PlacedObject*> menus;
    std::set<std::pair<const Timeline*, int>> handlers;
    int scriptVersion = 0;
};

// Keeps the ids in the order the sounds start, repeats included, so a test can check both which
// sounds ran and when. The version is overwritten by each start.
class RecordingSound : public MovieSoundHooks {
public:
    void StartButtonSound(Definition& sound, const SoundInfo&, int32_t version) override {
        started.push_back(sound.id);
        lastVersion = version;
    }
    std::vector<uint16_t> started;
    int32_t lastVersion = 0;
};

struct Step {
    int at;  // the depth of the hit button, 0 for none
    // A level, not a click: the tracker finds the transition by comparing it with what its record
    // holds. Giving the same step twice therefore changes nothing the second time.
    bool down;
};

// Holds one movie in one scene. Track feeds pointer steps to the scene, Queued tells which code
// they put in the frame-action queue, and Shown tells which children the button has afterwards.
// SetUp loads the standard scene, and a test may call Load again for a fresh one.
class ButtonTracker : public ::testing::Test {
protected:
    void Load(const MovieWriter& w) {
        file = w.Finish();
        MovieServices services;
        services.player = &player;
        services.sound = &sound;
        movie = std::make_unique<Movie>(services);
        scene = std::make_unique<SceneRoot>(&player);
        movie->ReceiveData(file.data(), int32_t(file.size()));
        movie->AttachToScene(scene.get());
        movie->GotoFrame(0, false);
        // Showing the first frame may queue actions of its own. They are dropped so that the first
        // Queued of a test holds nothing but what its steps caused.
        scene->DropQueuedActions();
        LabelConditions(ButtonScene::kButton, "A");
        LabelConditions(ButtonScene::kMenuButton, "M");
        // This button has no condition records to read, so its code address is worked out from the
        // offset of its actions. A movie without such a button skips the label.
        if (const Definition* release = movie->FindDefinition(ButtonScene::kReleaseButton))
            labels[release->data + ButtonReleaseActionsOffset(*release)] = "release";
    }
    void SetUp() override { Load(ButtonScene::Write(9)); }
    // Members are destroyed in reverse order of declaration, so the scene goes before the movie.
    // Detaching while both still exist keeps the movie from going down attached to a scene that is
    // already gone.
    void TearDown() override {
        if (movie) movie->AttachToScene(nullptr);
    }

    // Names each condition record's code by its transition.
    void LabelConditions(uint16_t id, const std::string& prefix) {
        const Definition* button = movie->FindDefinition(id);
        if (!button) return;
        // The key is the address of the record's code, which is what a queue entry carries, so the
        // entry can be named later. With prefix "A", the record for transition 2 becomes "A2". A
        // record that has several transitions would keep the name of the highest one.
        ButtonConditionReader reader(*button);
        ButtonCondition c;
        while (reader.Next(&c))
            for (int k = 0; k < 9; k++)
                if (c.HasTransition(k)) labels[c.actions] = prefix + std::to_string(k);
    }

    // Depth 0 stands for the pointer being over no button, which the tracker is told by a null
    // object.
    PlacedObject* At(int depth) { return depth ? movie->GetOwnObject()->ChildAtDepth(depth) : nullptr; }

    // The result is 1 when the step changed something and 0 when it did not; it does not count the
    // transitions.
    int Track(const Step& s, int channel = 0) { return scene->TrackButtonMouse(At(s.at), s.down, channel); }
    void Track(const std::vector<Step>& steps, int channel = 0) {
        for (const Step& s : steps) Track(s, channel);
    }

    // What the frame-action queue holds, by name, emptied.
    std::vector<std::string> Queued() {
        // An entry with code is named by its label, or "?" when the code is unknown, so a stray
        // action fails a comparison instead of vanishing. An entry without code becomes "event"
        // and its number. Emptying the queue makes the next call report later steps alone.
        std::vector<std::string> out;
        for (ActionFifoEntry* e = scene->frameQueue.head; e; e = e->next) {
            auto it = labels.find(e->code);
            out.push_back(e->code ? (it != labels.end() ? it->second : "?") : "event " + std::to_string(e->event));
        }
        scene->frameQueue.Clear();
        return out;
    }

    // The button's children as record depth -> character id.
    std::map<int32_t, uint16_t> Shown(PlacedObject* button) {
        // Children lie at the button's own depth plus the depth in their record, so subtracting
        // the button's depth gives the record depth again. The bar at A + 4 is reported under 4
        // wherever the button stands.
        std::map<int32_t, uint16_t> out;
        for (PlacedObject* c = button->firstChild; c; c = c->nextSibling)
            out[c->depth - button->depth] = c->character->id;
        return out;
    }

    // Declared before the movie and the scene, which are given pointers to it and to the sound
    // hooks, so both hooks outlive them.
    TrackPlayer player;
    RecordingSound sound;
    std::vector<uint8_t> file;
    std::unique_ptr<Movie> movie;
    std::unique_ptr<SceneRoot> scene;
    std::map<const uint8_t*, std::string> labels;
};

constexpr int A = ButtonScene::kDepthA;
constexpr int B = ButtonScene::kDepthB;
constexpr int M = ButtonScene::kDepthMenu;
constexpr int M2 = ButtonScene::kDepthMenu2;
constexpr int R = ButtonScene::kDepthRelease;

// Depth 4 holds the bar shared by the states, while 1, 2 and 3 hold what is particular to up, over
// and down. The out-down state has no map of its own because it shows the children of over.
const std::map<int32_t, uint16_t> kUpChildren = {{1, 1}, {4, 4}};
const std::map<int32_t, uint16_t> kOverChildren = {{2, 2}, {4, 4}};
const std::map<int32_t, uint16_t> kDownChildren = {{3, 3}, {4, 4}};

TEST_F(ButtonTracker, PlacedButtonsShowTheirUpState) {
    for (int depth : {A, B, M, M2, R}) {
        SCOPED_TRACE(depth);
        ASSERT_NE(At(depth), nullptr);
        EXPECT_EQ(At(depth)->buttonState, kButtonShowsUp);
        EXPECT_EQ(Shown(At(depth)), kUpChildren);
    }
}

TEST_F(ButtonTracker, EachTransitionRunsItsConditionAndShowsItsState) {
    struct Case {
        int k;
        std::vector<Step> before;
        Step step;
        int tracked;  // the depth of the button the record holds afterwards, 0 none
        uint8_t state;
        uint8_t shown;  // the display state of the button the transition concerns
    };
    // Row 4 as an example: after hovering and pressing A, the pointer moves off with the mouse
    // down. A4 is queued, the record stays on A as out-down, and A shows its over children. In row
    // 6 the release then empties the record and brings A back to up.
    const Case cases[] = {
        {0, {}, {A, false}, A, kTrackOverUp, kButtonShowsOver},
        {1, {{A, false}}, {0, false}, 0, kTrackIdle, kButtonShowsUp},
        {2, {{A, false}}, {A, true}, A, kTrackOverDown, kButtonShowsDown},
        {3, {{A, false}, {A, true}}, {A, false}, A, kTrackOverUp, kButtonShowsOver},
        {4, {{A, false}, {A, true}}, {0, true}, A, kTrackOutDown, kButtonShowsOutDown},
        {5, {{A, false}, {A, true}, {0, true}}, {A, true}, A, kTrackOverDown, kButtonShowsDown},
        {6, {{A, false}, {A, true}, {0, true}}, {0, false}, 0, kTrackIdle, kButtonShowsUp},
        {7, {}, {M, true}, M, kTrackOverDown, kButtonShowsDown},
        {8, {{M, false}, {M, true}}, {0, true}, 0, kTrackIdle, kButtonShowsUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        // A fresh movie for each row, so no record or display state is carried over from the row
        // before.
        Load(ButtonScene::Write(9));
        Track(c.before);
        // Transitions 7 and 8 belong to buttons that track as a menu, so those two rows look at M
        // instead of A. The button is picked by this rule and not by the tracked depth, which is 0
        // when the step leaves it.
        const bool menu = c.k >= 7;
        PlacedObject* concerned = At(menu ? M : A);
        // Drops what the preparing steps queued, leaving the row's own transition to be compared
        // by itself.
        Queued();
        EXPECT_EQ(Track(c.step), 1);
        EXPECT_EQ(Queued(), std::vector<std::string>{(menu ? "M" : "A") + std::to_string(c.k)});
        EXPECT_EQ(scene->buttonTracks[0].state, c.state);
        EXPECT_EQ(scene->buttonTracks[0].object, At(c.tracked));
        EXPECT_EQ(concerned->buttonState, c.shown);
        EXPECT_EQ(Shown(concerned), c.shown == kButtonShowsDown ? kDownChildren
                                    : c.shown == kButtonShowsUp ? kUpChildren
                                                                : kOverChildren);
        // Nothing changes while the pointer stays.
        EXPECT_EQ(Track(c.step), 0);
        EXPECT_TRUE(Queued().empty());
    }
}

TEST_F(ButtonTracker, PressDragOffAndReleaseSoundsOnlyOnPressAndRelease) {
    // Hovering comes first and its actions and sounds are thrown away, so the lists below begin
    // with the press.
    Track({A, false});
    Queued();
    sound.started.clear();
    Track({{A, true}, {0, true}, {0, false}});
    EXPECT_EQ(Queued(), (std::vector<std::string>{"A2", "A4", "A6"}));
    const uint16_t first = ButtonScene::kFirstSound;
    // Three transitions but two sounds: A2 starts the one numbered first + 2, A4 starts none, and
    // A6, which returns the button to up, starts the first.
    EXPECT_EQ(sound.started, (std::vector<uint16_t>{uint16_t(first + 2), first}));
    EXPECT_EQ(sound.lastVersion, 9);
    EXPECT_TRUE(scene->buttonTracks[0].IsEmpty());
}

TEST_F(ButtonTracker, TrackAsMenuLeavesWithEightAndEntersAnotherWithSeven) {
    Track({{M, false}, {M, true}, {0, true}, {M2, true}});
    // Both menu depths place the same character and so run the same code, which is why entering M2
    // is named M7. Leaving M with the mouse down ends its tracking at once, so M2 can be entered
    // without a release in between.
    EXPECT_EQ(Queued(), (std::vector<std::string>{"M0", "M2", "M8", "M7"}));
    EXPECT_EQ(scene->buttonTracks[0].object, At(M2));
    EXPECT_EQ(At(M)->buttonState, kButtonShowsUp);
    EXPECT_EQ(At(M2)->buttonState, kButtonShowsDown);
    // A button that does not track as a menu is entered with the mouse down by nothing.
    Track({{M2, false}, {0, false}});
    // The two steps above release over M2 and move off, so the record is empty and the press on A
    // below is a true entry with the mouse down.
    Queued();
    EXPECT_EQ(Track({A, true}), 0);
    // The script property overrides the character's flag.
    player.menus.insert(At(A));
    EXPECT_EQ(Track({A, true}), 1);
    EXPECT_EQ(Queued(), std::vector<std::string>{"A7"});
}

TEST_F(ButtonTracker, MovingOntoATouchingButtonLeavesOneAndEntersTheOtherInOneCall) {
    Track({A, false});
    Queued();
    // The result is 1 although two transitions run. Leaving comes before entering, so the old
    // button's code is queued ahead of the new one's; B shares A's character, hence A0 for B.
    EXPECT_EQ(Track({B, false}), 1);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"A1", "A0"}));
    EXPECT_EQ(At(A)->buttonState, kButtonShowsUp);
    EXPECT_EQ(At(B)->buttonState, kButtonShowsOver);
    EXPECT_EQ(scene->buttonTracks[0].object, At(B));
    EXPECT_EQ(scene->buttonTarget, nullptr);
}

TEST_F(ButtonTracker, DisabledButtonShowsUpAndRunsNothing) {
    player.disabled.insert(At(A));
    // Hover, press and release are all tried, because a record that had quietly followed any of
    // them would show up later as a wrong transition.
    for (const Step& s : std::vector<Step>{{A, false}, {A, true}, {A, false}}) {
        SCOPED_TRACE(s.down);
        Track(s);
        EXPECT_TRUE(Queued().empty());
        EXPECT_TRUE(sound.started.empty());
        EXPECT_EQ(At(A)->buttonState, kButtonShowsUp);
        EXPECT_TRUE(scene->buttonTracks[0].IsEmpty());
    }
    // Enabled again, the next move enters it.
    player.disabled.clear();
    // A0 shows that the steps made while disabled left no trace: a remembered press would have
    // given A3 here.
    Track({A, false});
    EXPECT_EQ(Queued(), std::vector<std::string>{"A0"});
}

TEST_F(ButtonTracker, RecordInEveryStateStaysPlacedThroughEveryChange) {
    PlacedObject* bar = At(A)->ChildAtDepth(A + 4);
    ASSERT_NE(bar, nullptr);
    // The serial is compared as well as the pointer, since a bar that was removed and placed anew
    // could happen to get the same address.
    const uint64_t serial = bar->serial;
    // Includes the jump from up straight to down, with no over between, as a call may set any
    // state directly.
    for (uint8_t state : {kButtonShowsOver, kButtonShowsDown, kButtonShowsOutDown, kButtonShowsUp, kButtonShowsDown}) {
        scene->SetButtonState(At(A), state, false);
        // Stops the test on failure, because bar may no longer exist when the child at this depth
        // is another object, and the next line reads it.
        ASSERT_EQ(At(A)->ChildAtDepth(A + 4), bar);
        EXPECT_EQ(bar->serial, serial);
        EXPECT_EQ(At(A)->ChildAtDepth(A + 5), nullptr) << "the hit area alone is never shown";
    }
}

// A record that shows the button itself, or a button it lies in, is not placed.
TEST_F(ButtonTracker, ButtonShowingItselfIsNotPlacedInsideItself) {
    MovieWriter w(9);
    w.RectangleShape(1, Rect::Of(0, 200, 0, 200), 10, 20, 30);
    // The first argument holds the states a record shows in: 0x01 is up and 0x03 is up and over.
    // Button 10 thus has its shape in up and itself in both, so over is left with nothing to show
    // once its own record is skipped.
    w.DefineButton2(10, false, {ButtonRecordEntry::Of(0x01, 1, 1), ButtonRecordEntry::Of(0x03, 10, 2)}, {});
    w.DefineButton2(11, false, {ButtonRecordEntry::Of(0x01, 10, 1)}, {});
    w.DefineButton2(12, false, {ButtonRecordEntry::Of(0x01, 11, 1)}, {});
    w.PlaceObject(10, 1, Matrix()).PlaceObject(12, 2, Matrix()).ShowFrame().End();
    Load(w);
    EXPECT_EQ(Shown(At(1)), (std::map<int32_t, uint16_t>{{1, 1}}));
    // 12 shows 11, which shows 10, which shows its shape but not itself.
    PlacedObject* inner = At(2)->ChildAtDepth(3);
    // Depths add up on the way in: 12 stands at 2 and its record at 1, so 11 lies at 3, and 10
    // lies at 3 + 1 = 4. The shape is then at 5, which Shown gives as 1.
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(inner->ChildAtDepth(4), nullptr);
    EXPECT_EQ(Shown(inner->ChildAtDepth(4)), (std::map<int32_t, uint16_t>{{1, 1}}));
    scene->SetButtonState(At(1), kButtonShowsOver, false);
    EXPECT_TRUE(Shown(At(1)).empty());
}

TEST_F(ButtonTracker, FirstTagButtonRunsItsActionsOnReleaseOnly) {
    std::vector<std::string> all;
    // The press is dragged off and back on before the release, so dragging in either direction
    // would be caught if it ran the actions. The fifth step, the release over the button, is the
    // one that does.
    for (const Step& s : std::vector<Step>{{R, false}, {R, true}, {0, true}, {R, true}, {R, false}, {0, false}}) {
        Track(s);
        for (const std::string& q : Queued()) all.push_back(q);
    }
    EXPECT_EQ(all, std::vector<std::string>{"release"});
}

TEST_F(ButtonTracker, RemovedButtonIsForgottenByItsRecord) {
    Track({{A, false}, {A, true}});
    Queued();
    // Read before the removal, because the placed object must not be used after it while the
    // definition stays with the movie.
    Definition* character = At(A)->character;
    scene->RemoveAtDepth(movie->GetOwnObject(), A);
    EXPECT_TRUE(scene->buttonTracks[0].IsEmpty());
    EXPECT_EQ(scene->buttonTracks[0].object, nullptr);
    // Placed there again later, it starts up and is entered afresh.
    PlacementData data;
    data.flags = PlacementData::kCharacter | PlacementData::kMatrix;
    data.character = character;
    data.depth = A;
    data.version = 9;
    PlacedObject* again = scene->PlaceObject(movie->GetOwnObject(), data);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->buttonState, kButtonShowsUp);
    EXPECT_EQ(Shown(again), kUpChildren);
    // A was held down when it was removed, yet the new object gives A0 and not A3: the record went
    // with the old object, not with the depth.
    Track({A, false});
    EXPECT_EQ(Queued(), std::vector<std::string>{"A0"});
}

// A backward jump rebuilds the frame: the old button stays, and so does its record.
TEST_F(ButtonTracker, RebuiltFrameKeepsTheTrackedButtonAndItsState) {
    Load(ButtonScene::Write(9, 2));
    // The test begins on the later frame so that the jump to frame 0 below goes backward and
    // rebuilds the child list.
    movie->GotoFrame(1, false);
    PlacedObject* before = At(A);
    Track({{A, false}, {A, true}});
    Queued();
    movie->GotoFrame(0, true);
    // The jump may queue frame actions. Dropping them leaves the release as the one entry to be
    // compared at the end.
    scene->DropQueuedActions();
    EXPECT_EQ(At(A), before);
    EXPECT_EQ(scene->buttonTracks[0].object, before);
    EXPECT_EQ(scene->buttonTracks[0].state, kTrackOverDown);
    EXPECT_EQ(At(A)->buttonState, kButtonShowsDown);
    EXPECT_EQ(Shown(At(A)), kDownChildren);
    // Releasing is the real proof that the record survived: from an empty record this same step
    // would give A0.
    Track({A, false});
    EXPECT_EQ(Queued(), std::vector<std::string>{"A3"});
}

TEST_F(ButtonTracker, SecondChannelHasItsOwnRecordFromScriptVersionNine) {
    struct Case {
        int scriptVersion;
        int record;  // the record channel 1 uses
    };
    for (Case c : {Case{8, 0}, Case{9, 1}}) {
        SCOPED_TRACE(c.scriptVersion);
        Load(ButtonScene::Write(9));
        player.scriptVersion = c.scriptVersion;
        Track({A, false}, 1);
        EXPECT_EQ(scene->buttonTracks[c.record].object, At(A));
        // With two records, 1 - record is the other one. Under script version 8 channel 1 writes
        // to record 0 and record 1 stays empty; under 9 it is the reverse.
        EXPECT_TRUE(scene->buttonTracks[1 - c.record].IsEmpty());
    }
}

// From version 9, a channel on the object the other channel tracks changes nothing
// that the other shows: entering and leaving do nothing, a press waits while the other
// is down, and leaving a menu button acts as a release.
TEST_F(ButtonTracker, ChannelsOnOneButtonKeepWhatTheOtherShows) {
    player.scriptVersion = 9;
    Track({A, false}, 0);
    Queued();
    Track({A, false}, 1);
    EXPECT_TRUE(Queued().empty());
    // The record of channel 1 still moves to over-up although nothing was queued. It has to follow
    // the pointer, or the channel's later steps would be judged from a wrong start.
    EXPECT_EQ(scene->buttonTracks[1].state, kTrackOverUp);
    Track({A, true}, 0);
    EXPECT_EQ(Queued(), std::vector<std::string>{"A2"});
    Track({A, true}, 1);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(scene->buttonTracks[1].state, kTrackOverDown);
    EXPECT_EQ(At(A)->buttonState, kButtonShowsDown);

    Load(ButtonScene::Write(9));
    player.scriptVersion = 9;
    Track({{M, false}, {M, true}}, 1);
    Track({M, false}, 0);
    Queued();
    // Channel 1 leaves the menu button while channel 0 hovers: a release to over-up.
    Track({0, true}, 1);
    // Alone, channel 1 would leave with M8 and put the button back to up. Here M3 brings it to
    // over, which is what the hovering channel 0 needs to see, and record 1 stays on the button
    // although its pointer is off.
    EXPECT_EQ(Queued(), std::vector<std::string>{"M3"});
    EXPECT_EQ(scene->buttonTracks[1].state, kTrackOverUp);
    EXPECT_EQ(At(M)->buttonState, kButtonShowsOver);
}

TEST_F(ButtonTracker, ButtonScriptObjectGetsTheTransitionsHandlerEvent) {
    Timeline* own = At(A)->timeline;
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->GetOwnObject(), At(A));
    // A handler for the press alone: entering the button therefore queues A0 with no event beside
    // it. The press queues the condition's code first and then an entry without code for the
    // handler.
    player.handlers.insert({own, ClipEventIndex(kClipEventPress)});
    Track({{A, false}, {A, true}});
    EXPECT_EQ(Queued(), (std::vector<std::string>{"A0", "A2", "event 10"}));
}

// The rendered frame shows the state the pointer left: up, over, down, and over again
// while the pointer is off with the mouse down; the grey bar in every state, the hit
// area in none.
TEST(ButtonRender, TheFrameShowsEachStatesChildren) {
    struct Case {
        Step step;
        uint32_t colour;
    };
    const Case cases[] = {
        {{0, false}, ButtonScene::kUpColour},  {{A, false}, ButtonScene::kOverColour},
        {{A, true}, ButtonScene::kDownColour}, {{0, true}, ButtonScene::kOverColour},
        {{A, true}, ButtonScene::kDownColour}, {{A, false}, ButtonScene::kOverColour},
        {{0, false}, ButtonScene::kUpColour},
    };
    // One column crosses three places: the square that changes with the state, the bar below it
    // and, lower still, a spot that the hit area alone covers. That last one must keep the white
    // background.
    const int32_t x = ButtonScene::ColumnOf(A) + 20;
    const int32_t squareY = ButtonScene::kRowY + 20, barY = ButtonScene::kRowY + 50, hitY = ButtonScene::kRowY + 62;
    for (int32_t quality : {1, 4}) {
        PlayedMovie m(ButtonScene::Write(9), 300, 80, quality);
        m.StepTo(1);
        // Fetched once for the whole run, since a change of state replaces the button's children
        // and not the button.
        PlacedObject* button = m.movie.GetOwnObject()->ChildAtDepth(A);
        ASSERT_NE(button, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "quality " << quality << " step " << c.step.at << "," << c.step.down);
            m.root.TrackButtonMouse(c.step.at ? button : nullptr, c.step.down, 0);
            ASSERT_TRUE(m.Draw());
            EXPECT_EQ(m.Pixel(x, squareY), c.colour);
            EXPECT_EQ(m.Pixel(x, barY), ButtonScene::kBarColour);
            EXPECT_EQ(m.Pixel(x, hitY), 0xFFFFFFFFu);
            // The other buttons stay up.
            EXPECT_EQ(m.Pixel(ButtonScene::ColumnOf(B) + 20, squareY), ButtonScene::kUpColour);
        }
    }
}

TEST(ButtonRender, DemoButtonLightsUpUnderThePointerAndDarkensWhilePressed) {
    MovieWriter w(9);
    WriteShapesDemo(w, 3, true);
    PlayedMovie m(w, 550, 400, 1);
    m.StepTo(1);
    PlacedObject* button = nullptr;
    // Finds the button by its kind, since the demo gives no depth for it; with several buttons the
    // last in the list would be taken.
    for (PlacedObject* c = m.movie.GetOwnObject()->firstChild; c; c = c->nextSibling)
        if (c->Kind() == kKindButton) button = c;
    ASSERT_NE(button, nullptr);
    const int32_t x = kDemoButtonX + kDemoButtonWidth / 2, y = kDemoButtonY + kDemoButtonHeight / 2;
    struct Case {
        bool hit, down;
        uint32_t colour;
    };
    for (Case c :
         {Case{false, false, kDemoButtonUp}, Case{true, false, kDemoButtonOver}, Case{true, true, kDemoButtonDown},
          Case{true, false, kDemoButtonOver}, Case{false, false, kDemoButtonUp}}) {
        m.root.TrackButtonMouse(c.hit ? button : nullptr, c.down, 0);
        ASSERT_TRUE(m.Draw());
        EXPECT_EQ(m.Pixel(x, y), c.colour) << c.hit << c.down;
        // Two points just inside opposite corners are read besides the centre, so a colour that
        // fills part of the button does not pass.
        EXPECT_EQ(m.Pixel(kDemoButtonX + 2, kDemoButtonY + 2), c.colour);
        EXPECT_EQ(m.Pixel(kDemoButtonX + kDemoButtonWidth - 2, kDemoButtonY + kDemoButtonHeight - 2), c.colour);
    }
}

// A sprite with button handlers: its clip actions get the clip event and, from version
// 6, it shows the frame of the event's label.
TEST(SpriteButton, TransitionsSendClipEventsAndShowTheirLabels) {
    MovieWriter w(6);
    MovieWriter inner;
    // The order of the labels fixes the frame numbers used below: "_up" is 0, "_over" 1 and
    // "_down" 2.
    inner.FrameLabel("_up").ShowFrame().FrameLabel("_over").ShowFrame().FrameLabel("_down").ShowFrame().End();
    w.DefineSprite(7, inner);
    const uint32_t kEvents[] = {kClipEventPress,   kClipEventRelease,  kClipEventReleaseOutside, kClipEventRollOver,
                                kClipEventRollOut, kClipEventDragOver, kClipEventDragOut};
    std::vector<ClipActionRecord> records;
    // Every event gets a record of its own, because an event without clip actions would put
    // nothing in the queue and the count of one below would fail.
    for (uint32_t e : kEvents)
        records.push_back({e, 0, ActionAssembler::AssembleOrDie("Push " + std::to_string(e) + "\nTrace\nEnd")});
    PlaceRecord p;
    // The bits tell which fields the place record carries: 0x02 the character id and 0x80 the clip
    // actions.
    p.flags = 0x02 | 0x80;
    p.id = 7;
    p.depth = 1;
    p.clipActions = MovieWriter::ClipActionData(6, records);
    w.Place(p).ShowFrame().End();

    TrackPlayer player;
    MovieServices services;
    services.player = &player;
    std::vector<uint8_t> file = w.Finish();
    Movie movie(services);
    SceneRoot scene(&player);
    movie.ReceiveData(file.data(), int32_t(file.size()));
    movie.AttachToScene(&scene);
    movie.GotoFrame(0, false);
    PlacedObject* sprite = movie.GetOwnObject()->ChildAtDepth(1);
    ASSERT_NE(sprite, nullptr);
    Timeline* own = sprite->OwnTimeline();
    ASSERT_NE(own, nullptr);
    struct Case {
        bool hit, down;
        uint32_t event;
        int32_t frame;  // 0 "_up", 1 "_over", 2 "_down"
    };
    // The rows form one continuous path, each starting from the state the last one left. It goes
    // through a press released over the sprite and then one released outside, where dragging out
    // shows "_over" until the release brings back "_up".
    const Case cases[] = {
        {true, false, kClipEventRollOver, 1}, {true, true, kClipEventPress, 2},
        {false, true, kClipEventDragOut, 1},  {true, true, kClipEventDragOver, 2},
        {true, false, kClipEventRelease, 1},  {false, false, kClipEventRollOut, 0},
        {true, false, kClipEventRollOver, 1}, {true, true, kClipEventPress, 2},
        {false, true, kClipEventDragOut, 1},  {false, false, kClipEventReleaseOutside, 0},
    };
    scene.DropQueuedActions();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        EXPECT_EQ(scene.TrackButtonMouse(c.hit ? sprite : nullptr, c.down, 0), 1);
        // Must hold before the head of the queue is read on the next line, so a failure ends the
        // test.
        ASSERT_EQ(scene.frameQueue.Count(), 1);
        const Timeline* queuedFor = scene.frameQueue.head->timeline;
        EXPECT_EQ(queuedFor, own);
        scene.DropQueuedActions();
        // The frame is already right although the queued actions were dropped without running, so
        // the tracker moves the clip itself.
        EXPECT_EQ(own->GetCurrentFrame(), c.frame);
    }
    // Tracking as a menu, leaving with the button down is a drag out to "_up".
    player.menus.insert(sprite);
    scene.TrackButtonMouse(sprite, false, 0);
    scene.TrackButtonMouse(sprite, true, 0);
    EXPECT_EQ(own->GetCurrentFrame(), 2);
    // The same step gave frame 1 in the rows above. As a menu the sprite is let go at once, so it
    // returns to frame 0 without waiting for the release.
    scene.TrackButtonMouse(nullptr, true, 0);
    EXPECT_EQ(own->GetCurrentFrame(), 0);
    // The scene was declared after the movie and is destroyed first, so the movie is detached
    // while both exist.
    movie.AttachToScene(nullptr);
}

}  // namespace
