/*
 * Builds small movies in memory with MovieWriter, loads them into a Movie attached to a SceneRoot,
 * and checks where stepping and jumping leave the timeline. Stage does the usual setup in order:
 * receive the bytes, attach to the scene, run frame 0. Tests then look at the current frame, the
 * children by depth and the actions waiting in the scene's frame queue. Stepping leaves those
 * actions queued, so they add up until a test clears the queue. Player hooks stand in for the
 * script engine and record aborts, action counts and code tags.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/SceneRoot.h"

namespace {

// A player that counts aborts and can answer the class and handler questions.
class RecordingPlayer : public MoviePlayerHooks {
public:
    void SetAbortFlag() override { aborts++; }
    void SetScriptLimits(int32_t depth, int32_t ms) override {
        limitDepth = depth;
        limitMs = ms;
    }
    bool HasHandlerMethod(Timeline&, int index) const override { return index == handlerIndex; }
    // Adds the number of entries in the list, not the number of calls, and executes nothing.
    void RunActionList(Timeline&, ActionFifo& list) override { ran += list.Count(); }
    int aborts = 0;
    int ran = 0;
    int32_t limitDepth = -1;
    int32_t limitMs = -1;
    int handlerIndex = -1;
};

std::vector<uint8_t> Code(std::initializer_list<int> bytes) { return Bytes(bytes); }

// A movie loaded into its own scene, with its first frame run.
struct Stage {
    explicit Stage(const MovieWriter& w, bool run = true) : movie(Services()), scene(&player) {
        std::vector<uint8_t> file = w.Finish();
        movie.ReceiveData(file.data(), int32_t(file.size()));
        movie.AttachToScene(&scene);
        if (run) movie.GotoFrame(0, false);
    }
    MovieServices Services() {
        MovieServices s;
        s.player = &player;
        return s;
    }
    PlacedObject* Root() const { return movie.GetOwnObject(); }
    // Null both when the movie has no object of its own and when nothing sits at that depth.
    PlacedObject* At(int32_t depth) const { return Root() ? Root()->ChildAtDepth(depth) : nullptr; }
    void Step(int n = 1) {
        for (int i = 0; i < n; i++) scene.StepFrames();
    }
    // The offsets of the queued frame actions, in order (cancelled ones skipped).
    std::vector<int32_t> FrameActions() const {
        // An entry with code gives its first byte. One without gives -100 minus its event, so
        // event 3 gives -103, which cannot be mistaken for a code byte.
        std::vector<int32_t> out;
        for (ActionFifoEntry* e = scene.frameQueue.head; e; e = e->next)
            if (!e->IsCancelled()) out.push_back(e->code ? int32_t(e->code[0]) : -100 - e->event);
        return out;
    }
    // The order of these members matters: the movie and the scene are both given the player's
    // address, so the player is built first and destroyed last.
    RecordingPlayer player;
    Movie movie;
    SceneRoot scene;
};

// No scaling, only a move. Stage::At is a different thing: it takes a depth and gives the child
// there.
Matrix At(int32_t x, int32_t y) { return Matrix::Fixed(0x10000, 0, 0, 0x10000, x, y); }

// Frames whose do-action tag carries the frame number as its first byte.
MovieWriter NumberedFrames(int frames, int version = 9) {
    // The first byte is just a mark for FrameActions to read back; the player here never
    // interprets it.
    MovieWriter w(version);
    for (int i = 0; i < frames; i++) {
        w.DoAction(Code({i, 0}));
        w.ShowFrame();
    }
    w.End();
    return w;
}

// Each frame entered queues its action once, so two steps after frame 0 leave 0, 1, 2. The third
// step finds no frame left, goes back to frame 0 and queues its action a second time.
TEST(Timeline, StepsFramesInOrderAndLoopsBackToFrameZero) {
    Stage s(NumberedFrames(3));
    EXPECT_EQ(s.movie.GetCurrentFrame(), 0);
    s.Step(2);
    EXPECT_EQ(s.movie.GetCurrentFrame(), 2);
    EXPECT_EQ(s.FrameActions(), (std::vector<int32_t>{0, 1, 2}));
    s.Step();  // the end tag: loops with a rebuild
    EXPECT_EQ(s.movie.GetCurrentFrame(), 0);
    EXPECT_EQ(s.FrameActions(), (std::vector<int32_t>{0, 1, 2, 0}));
    EXPECT_TRUE(s.movie.GetFlags() & Timeline::kPlaying);
}

// Unlike a loop over several frames, a loop on a single frame does not enter it again: after three
// steps its action is still queued just once.
TEST(Timeline, OneFrameLoopStaysOnFrameZero) {
    Stage s(NumberedFrames(1));
    s.Step(3);
    EXPECT_EQ(s.movie.GetCurrentFrame(), 0);
    EXPECT_EQ(s.FrameActions(), (std::vector<int32_t>{0}));
}

TEST(Timeline, BackwardJumpQueuesOnlyTheTargetFrameOnce) {
    Stage s(NumberedFrames(11));
    s.Step(10);
    EXPECT_EQ(s.movie.GetCurrentFrame(), 10);
    // Drops the actions of the eleven frames already run, so that what is found below comes from
    // the jump alone.
    s.scene.frameQueue.Clear();
    s.movie.GotoAndStop(3);
    EXPECT_EQ(s.movie.GetCurrentFrame(), 3);
    EXPECT_EQ(s.FrameActions(), (std::vector<int32_t>{3}));
    EXPECT_FALSE(s.movie.GetFlags() & Timeline::kPlaying);
    s.Step(2);  // stopped
    EXPECT_EQ(s.movie.GetCurrentFrame(), 3);
}

// Each frame adds a shape at a depth of its own, 10 to 14. A jump from 0 to 4 must carry out the
// placements of frames 1 to 3 while leaving their actions out, or the display would lack objects
// that later frames build on.
TEST(Timeline, ForwardGotoRunsOnlyTheTargetFrameButPlacesEverything) {
    MovieWriter w(9);
    w.RectangleShape(1, Rect::Of(0, 100, 0, 100), 1, 2, 3);
    for (int i = 0; i < 5; i++) {
        w.DoAction(Code({i, 0}));
        w.PlaceObject(1, uint16_t(10 + i), At(i, 0));
        w.ShowFrame();
    }
    w.End();
    Stage s(w);
    s.scene.frameQueue.Clear();
    s.movie.GotoAndStop(4);
    EXPECT_EQ(s.FrameActions(), (std::vector<int32_t>{4}));
    for (int i = 0; i < 5; i++) EXPECT_NE(s.At(10 + i), nullptr) << i;
}

// The sprite is placed in frame 0 and never changed, so the rebuilt frame 0 wants the same object.
// Keeping it means its own timeline plays on from frame 3 and does not start over.
TEST(Timeline, BackwardJumpKeepsAnUnchangedSpriteAndItsFrame) {
    MovieWriter inner(9);
    for (int i = 0; i < 4; i++) inner.ShowFrame();
    inner.End();
    MovieWriter w(9);
    w.DefineSprite(5, inner);
    w.PlaceObject(5, 1, At(0, 0));
    for (int i = 0; i < 6; i++) w.ShowFrame();
    w.End();
    Stage s(w);
    s.Step(3);
    PlacedObject* sprite = s.At(1);
    ASSERT_NE(sprite, nullptr);
    Timeline* own = sprite->OwnTimeline();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetCurrentFrame(), 3);
    // An equal address alone would not prove that the object was kept, since a new one could be
    // allocated in the same place; the serial tells them apart.
    uint64_t serial = sprite->serial;
    s.movie.GotoAndStop(0);
    PlacedObject* after = s.At(1);
    ASSERT_EQ(after, sprite);
    EXPECT_EQ(after->serial, serial);
    EXPECT_EQ(after->OwnTimeline()->GetCurrentFrame(), 3);
    // The sprite must be the only child, with no second copy left behind by the rebuild.
    EXPECT_EQ(s.Root()->firstChild, sprite);
    EXPECT_EQ(sprite->nextSibling, nullptr);
}

// Frame 1 moves the shape to 500, so going back has to bring back the 0 of its placement. Only the
// position is checked, not whether the object is the same one.
TEST(Timeline, BackwardJumpReplacesAShapeWhoseMatrixChanged) {
    MovieWriter w(9);
    w.RectangleShape(1, Rect::Of(0, 100, 0, 100), 1, 2, 3);
    w.PlaceObject(1, 1, At(0, 0));
    w.ShowFrame();
    w.MoveObject(1, At(500, 0));
    w.ShowFrame();
    w.ShowFrame();
    w.End();
    Stage s(w);
    s.Step(2);
    EXPECT_EQ(s.At(1)->matrix.tx, 500);
    s.movie.GotoAndStop(0);
    ASSERT_NE(s.At(1), nullptr);
    EXPECT_EQ(s.At(1)->matrix.tx, 0);
}

// Depth 7 is filled in frame 1 only. Since frame 0 does not place it, the jump back has to take it
// away.
TEST(Timeline, BackwardJumpRemovesObjectsPlacedLater) {
    MovieWriter w(9);
    w.RectangleShape(1, Rect::Of(0, 100, 0, 100), 1, 2, 3);
    w.ShowFrame();
    w.PlaceObject(1, 7, At(0, 0));
    w.ShowFrame();
    w.End();
    Stage s(w);
    s.Step();
    EXPECT_NE(s.At(7), nullptr);
    s.movie.GotoAndStop(0);
    EXPECT_EQ(s.At(7), nullptr);
}

TEST(Timeline, StepNeverPassesTheFramesLoaded) {
    std::vector<uint8_t> file = NumberedFrames(5).Finish();
    RecordingPlayer player;
    MovieServices services;
    services.player = &player;
    Movie movie(services);
    SceneRoot scene(&player);
    movie.AttachToScene(&scene);
    // Up to the middle of the third frame.
    size_t cut = 0;
    {
        // Feeds ever longer beginnings of the file to a fresh movie and stops at the first length
        // that gives exactly two loaded frames. That finds the cut without relying on tag sizes.
        for (cut = 20; cut < file.size(); cut++) {
            Movie m;
            m.ReceiveData(file.data(), int32_t(cut));
            if (m.GetFramesLoaded() == 2) break;
        }
    }
    movie.ReceiveData(file.data(), int32_t(cut));
    ASSERT_EQ(movie.GetFramesLoaded(), 2);
    movie.GotoFrame(0, false);
    for (int i = 0; i < 5; i++) scene.StepFrames();
    // Five steps were asked for, but frame 1 is the last of the two loaded, counting from zero.
    // The timeline waits there and does not loop, as the end has not arrived.
    EXPECT_EQ(movie.GetCurrentFrame(), 1);
    // Continues exactly at the cut. Once the rest is in, two more steps take the waiting timeline
    // from frame 1 to frame 3.
    movie.ReceiveData(file.data() + cut, int32_t(file.size() - cut));
    EXPECT_EQ(movie.GetFramesLoaded(), Movie::kFramesComplete);
    scene.StepFrames();
    scene.StepFrames();
    EXPECT_EQ(movie.GetCurrentFrame(), 3);
}

// The marks start at 0x40 and the outer movie has no actions, so everything queued comes from the
// sprite. The step that places it also shows its first frame and queues 0x40; only the following
// step moves it on to 0x41.
TEST(Timeline, SpritePlacedInFrameOneShowsItsFirstFrameAndAdvancesNextTick) {
    MovieWriter inner(9);
    for (int i = 0; i < 3; i++) {
        inner.DoAction(Code({0x40 + i, 0}));
        inner.ShowFrame();
    }
    inner.End();
    MovieWriter w(9);
    w.DefineSprite(5, inner);
    w.ShowFrame();
    w.PlaceObject(5, 1, At(0, 0));
    w.ShowFrame();
    w.ShowFrame();
    w.End();
    Stage s(w);
    s.Step();
    Timeline* own = s.At(1)->OwnTimeline();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetCurrentFrame(), 0);
    s.Step();
    EXPECT_EQ(own->GetCurrentFrame(), 1);
    EXPECT_EQ(s.FrameActions(), (std::vector<int32_t>{0x40, 0x41}));
}

TEST(Timeline, FrameLabelsAreFoundByNameFromAFrame) {
    MovieWriter w(9);
    w.ShowFrame();
    // A label belongs to the frame that the next ShowFrame closes. This one follows one ShowFrame,
    // so it names frame 1.
    w.FrameLabel("Intro");
    w.ShowFrame();
    w.ShowFrame();
    w.FrameLabel("intro");
    w.ShowFrame();
    w.End();
    Stage s(w);
    EXPECT_EQ(s.movie.FindFrameLabel("Intro", 0, true), 1);
    EXPECT_EQ(s.movie.FindFrameLabel("intro", 0, true), 3);
    EXPECT_EQ(s.movie.FindFrameLabel("INTRO", 0, false), 1);
    // The second argument is the frame the search starts from. Without regard to case both labels
    // match, so starting at 2 passes over frame 1 and finds frame 3.
    EXPECT_EQ(s.movie.FindFrameLabel("INTRO", 2, false), 3);
    EXPECT_EQ(s.movie.FindFrameLabel("none", 0, false), -1);
    s.movie.GotoAndStop(1);
    ASSERT_NE(s.movie.GetLabel(), nullptr);
    EXPECT_STREQ(s.movie.GetLabel(), "Intro");
}

TEST(Timeline, FrameLabelInFramesNotYetLoadedIsNotFound) {
    MovieWriter w(9);
    w.ShowFrame();
    w.ShowFrame();
    w.FrameLabel("late");
    w.ShowFrame();
    w.End();
    std::vector<uint8_t> file = w.Finish();
    Movie movie;
    // Holding back the last 12 bytes leaves the label's tag incomplete, so the search must report
    // nothing until the second delivery.
    movie.ReceiveData(file.data(), int32_t(file.size() - 12));
    EXPECT_EQ(movie.FindFrameLabel("late", 0, true), -1);
    movie.ReceiveData(file.data() + file.size() - 12, 12);
    EXPECT_EQ(movie.FindFrameLabel("late", 0, true), 2);
}

TEST(Timeline, ScenesTakeTheirLengthsFromTheNextScene) {
    MovieWriter w(9);
    // Only start frames are stored. The first scene runs up to the next start, 3 - 0 = 3 frames;
    // the last one runs to the end of the movie, 5 - 3 = 2.
    w.Scenes({{0, "Scene 1"}, {3, "Scene 2"}}, {{1, "a"}, {4, "b"}});
    for (int i = 0; i < 5; i++) w.ShowFrame();
    w.End();
    Stage s(w);
    const SceneTable* table = s.movie.GetSceneTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->scenes.size(), 2u);
    EXPECT_EQ(table->scenes[0].name, "Scene 1");
    EXPECT_EQ(table->scenes[0].length, 3);
    EXPECT_EQ(table->scenes[1].length, 2);
    ASSERT_EQ(table->labels.size(), 2u);
    EXPECT_EQ(table->labels[1].frame, 4u);
    EXPECT_EQ(table->labels[1].name, "b");
}

TEST(Timeline, DamagedSceneTagSetsTheAbortFlag) {
    MovieWriter w(9);
    // Announces two scenes but ends inside the first one's name, before its terminating zero. The
    // whole table is refused, not just the part that is missing.
    w.Tag(kTagCodeSceneAndFrameLabels, Bytes({2, 0, 'a'}));
    w.ShowFrame();
    w.End();
    Stage s(w);
    EXPECT_GE(s.player.aborts, 1);
    EXPECT_EQ(s.movie.GetSceneTable(), nullptr);
}

TEST(Timeline, TagLongerThanTheStreamAbortsAndStopsTheTimeline) {
    MovieWriter w(9);
    w.ShowFrame();
    // 0x3f, 0x03 read low byte first is 0x033f: code 12 with the length field at 0x3f, so the next
    // four bytes are the length, here -1.
    w.Raw(Bytes({0x3f, 0x03, 0xff, 0xff, 0xff, 0xff}));  // negative long length
    w.ShowFrame();
    Stage s(w);
    s.Step();
    EXPECT_GE(s.player.aborts, 1);
    EXPECT_FALSE(s.movie.GetFlags() & Timeline::kPlaying);
}

TEST(Timeline, PlayRestartsAStoppedNonLoopingTimelineAtItsEnd) {
    Stage s(NumberedFrames(3));
    s.movie.GotoAndStop(2);
    // With looping off there is no frame after 2 to go to, so Play itself has to return to frame
    // 0; no step is made before the check.
    s.movie.flags &= uint16_t(~Timeline::kLoop);
    s.movie.Play(true);
    EXPECT_EQ(s.movie.GetCurrentFrame(), 0);
    EXPECT_TRUE(s.movie.GetFlags() & Timeline::kPlaying);
}

// The result is the offset just past the end tag: two bytes of show frame and two of end give 4. A
// negative length gives 0 and raises one abort, and the count of 1 also shows that the good stream
// raised none.
TEST(Timeline, SkipToEndTagFindsTheEndAndRefusesDamage) {
    RecordingPlayer player;
    std::vector<uint8_t> stream = Bytes({0x40, 0x00, 0x00, 0x00});  // show frame, end
    EXPECT_EQ(SkipToEndTag(stream.data(), int32_t(stream.size()), player), 4);
    std::vector<uint8_t> bad = Bytes({0x3f, 0x00, 0xff, 0xff, 0xff, 0xff});
    EXPECT_EQ(SkipToEndTag(bad.data(), int32_t(bad.size()), player), 0);
    EXPECT_EQ(player.aborts, 1);
}

}  // namespace

namespace {

// A level-0 player that runs second-engine code and records what it is handed.
class SecondEnginePlayer : public MoviePlayerHooks {
public:
    bool IsLevelZeroMovie(const Movie&) const override { return true; }
    bool RunsSecondEngineCode(const Movie&) const override { return true; }
    void HandOverCodeTag(Timeline&, int code, const uint8_t* body, int32_t) override {
        // Packs the tag code and the first body byte into one number: code 82 with body byte 2
        // becomes 82002. The body must have at least one byte.
        handed.push_back(code * 1000 + body[0]);
    }
    void RunActionList(Timeline&, ActionFifo& list) override { ran += list.Count(); }
    std::vector<int> handed;
    int ran = 0;
};

// The symbol tag comes first in the file but is handed over last, after the two code tags, which
// keep their order. Symbols name classes that the code has to define first.
TEST(Timeline, SecondEngineCodeIsHandedOverOnceInTagOrderByKind) {
    MovieWriter w(9);
    w.FileAttributes(0x8);
    w.Tag(kTagCodeSymbols, Bytes({1, 1, 0, 'A', 0}));
    w.Tag(kTagCodeSecondEngineCode2, Bytes({2, 0, 0, 0, 0}));
    w.Tag(kTagCodeSecondEngineCode, Bytes({3}));
    w.ShowFrame();
    w.ShowFrame();
    w.End();
    std::vector<uint8_t> file = w.Finish();
    SecondEnginePlayer player;
    MovieServices services;
    services.player = &player;
    Movie movie(services);
    SceneRoot scene(&player);
    movie.AttachToScene(&scene);
    movie.ReceiveData(file.data(), int32_t(file.size()));
    movie.GotoFrame(0, false);
    EXPECT_EQ(player.handed, (std::vector<int>{82002, 72003, 76001}));
    movie.GotoFrame(1, false);
    movie.GotoAndStop(0);  // the rewind passes the tags again
    // Still the three from the first pass: a code tag seen again on a rewind must not be handed
    // over twice.
    EXPECT_EQ(player.handed.size(), 3u);
    EXPECT_EQ(movie.GetOwnObject()->name, "root1");
}

TEST(Timeline, ConstructHandlersRunAtOnceThroughThePlayer) {
    MovieWriter inner(9);
    inner.ShowFrame().End();
    MovieWriter w(9);
    w.DefineSprite(3, inner);
    PlaceRecord p;
    p.flags = 0x02 | 0x80;
    p.depth = 1;
    p.id = 3;
    // One handler with the event mask 0x40000, which is what RunConstructEvent has to find. The
    // flags above announce the id and these clip actions.
    p.clipActions = MovieWriter::ClipActionData(9, {{0x40000, 0, {0x5c, 0}}});
    w.Place(p);
    w.ShowFrame().End();
    Stage s(w);
    Timeline* clip = s.At(1)->OwnTimeline();
    ASSERT_NE(clip, nullptr);
    // Emptied so that the check for a null head below can only fail through RunConstructEvent.
    s.scene.frameQueue.Clear();
    clip->RunConstructEvent();
    EXPECT_EQ(s.player.ran, 1);
    EXPECT_EQ(s.scene.frameQueue.head, nullptr);  // nothing went to the queues
    Timeline* plain = nullptr;
    MovieWriter none(9);
    none.DefineSprite(3, inner);
    none.PlaceObject(3, 1, Matrix());
    none.ShowFrame().End();
    Stage t(none);
    plain = t.At(1)->OwnTimeline();
    // The same sprite placed without clip actions: there is no handler, so the player is not
    // called.
    plain->RunConstructEvent();
    EXPECT_EQ(t.player.ran, 0);
}

// A timeline exists by address from its constructor to its destructor; asking about a
// freed one reads nothing of it. A new timeline has a serial of its own.
TEST(TimelineExists, FromItsConstructorToItsDestructor) {
    auto first = std::make_unique<Timeline>(nullptr);
    auto second = std::make_unique<Timeline>(nullptr);
    // Keeps the bare address after the object is gone. Exists may only compare it, never follow
    // it.
    const Timeline* gone = first.get();
    EXPECT_TRUE(Timeline::Exists(first.get()));
    EXPECT_NE(first->serial, second->serial);
    first.reset();
    EXPECT_FALSE(Timeline::Exists(gone));
    EXPECT_TRUE(Timeline::Exists(second.get()));
    EXPECT_FALSE(Timeline::Exists(nullptr));
    Movie movie;
    // A Movie counts as a timeline too, through its Timeline base.
    EXPECT_TRUE(Timeline::Exists(&movie));
}

}  // namespace
