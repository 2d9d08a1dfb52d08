/*
 * These tests check how place, move and remove tags, clip events, script calls and the scene's
 * limits change the tree of placed objects. The Stage fixture runs a written movie to its first
 * frame, and StepFrames then advances it one frame at a time. Actions are never executed: they
 * collect in the scene's queues, and a test reads them as small numbers, since each action block
 * starts with a byte of its own. Unloading takes two stages, as a clip with an unload handler
 * moves to a negative depth and goes only after the queues have been emptied.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/SceneRoot.h"

namespace {

// Counts aborts and refused placements. It also lets a test claim that a clip has one handler
// method, chosen by event index, or that it has the key focus; by default it has neither.
class RecordingPlayer : public MoviePlayerHooks {
public:
    void SetAbortFlag() override { aborts++; }
    void ReportOutOfMemory() override { outOfMemory++; }
    bool HasHandlerMethod(Timeline&, int index) const override { return index == handlerIndex; }
    bool HasKeyFocus(Timeline&) const override { return focused; }
    int aborts = 0;
    int outOfMemory = 0;
    int handlerIndex = -1;
    bool focused = false;
};

// Holds a movie that has run its first frame. The player is declared first because both the movie
// and the scene are constructed with its address.
struct Stage {
    explicit Stage(const MovieWriter& w, uint32_t objectLimit = SceneRoot::kMaxDisplayObjects)
        : movie(Services()), scene(&player) {
        // The limit has to be set before the seek, which is what places the objects it is meant to
        // stop.
        scene.SetDisplayObjectLimit(objectLimit);
        file = w.Finish();
        movie.ReceiveData(file.data(), int32_t(file.size()));
        movie.AttachToScene(&scene);
        movie.GotoFrame(0, false);
    }
    MovieServices Services() {
        MovieServices s;
        s.player = &player;
        return s;
    }
    PlacedObject* Root() const { return movie.GetOwnObject(); }
    PlacedObject* At(int32_t depth) const { return Root()->ChildAtDepth(depth); }
    // First bytes of the live entries of a queue (-100 - index for event entries).
    static std::vector<int> Entries(const ActionFifo& q) {
        std::vector<int> out;
        for (ActionFifoEntry* e = q.head; e; e = e->next)
            if (!e->IsCancelled()) out.push_back(e->code ? int(e->code[0]) : -100 - e->event);
        return out;
    }
    // Acts as if the queued actions had run, by dropping them. The queues must be empty before
    // pending unloads are finished, since a clip waits for its queued unload handler.
    void RunQueues() {
        scene.initQueue.Clear();
        scene.constructQueue.Clear();
        scene.frameQueue.Clear();
        scene.priorityQueue.Clear();
        scene.FinishPendingUnloads();
    }
    RecordingPlayer player;
    std::vector<uint8_t> file;
    Movie movie;
    SceneRoot scene;
};

// The scale is 16.16 fixed point, where 0x10000 is 1.0, so this matrix only moves an object.
Matrix At(int32_t x, int32_t y) { return Matrix::Fixed(0x10000, 0, 0, 0x10000, x, y); }

MovieWriter OneFrameSprite() {
    MovieWriter inner(9);
    inner.ShowFrame();
    inner.End();
    return inner;
}

// The place tags come in the order 30, 10, 20. The sibling list must still be sorted by depth.
TEST(DisplayList, ChildrenStayInDepthOrder) {
    MovieWriter w(9);
    w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    for (int d : {30, 10, 20}) w.PlaceObject(1, uint16_t(d), At(d, 0));
    w.ShowFrame().End();
    Stage s(w);
    std::vector<int32_t> depths;
    for (PlacedObject* c = s.Root()->firstChild; c; c = c->nextSibling) depths.push_back(c->depth);
    EXPECT_EQ(depths, (std::vector<int32_t>{10, 20, 30}));
}

// Two place tags at one depth: both stay in a version-5 movie (the later drawn below),
// the second is ignored from version 6.
TEST(DisplayList, PlacementAtAUsedDepthFollowsTheVersion) {
    struct Case {
        int version;
        int expectedCount;
    } cases[] = {{5, 2}, {6, 1}, {9, 1}};
    for (const Case& c : cases) {
        MovieWriter w(c.version);
        w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
        w.RectangleShape(2, Rect::Of(0, 20, 0, 20), 1, 1, 1);
        w.PlaceObject(1, 4, At(0, 0));
        w.PlaceObject(2, 4, At(0, 0));
        w.ShowFrame().End();
        Stage s(w);
        int count = 0;
        for (PlacedObject* o = s.Root()->firstChild; o; o = o->nextSibling) count++;
        EXPECT_EQ(count, c.expectedCount) << c.version;
        uint16_t first = s.Root()->firstChild->character->id;
        EXPECT_EQ(first, c.version == 5 ? 2 : 1) << c.version;
    }
}

// Generated names use one running number. In version 6 the edit text takes the second number, so
// the last sprite becomes the third. In version 5 edit texts get no name and the last sprite is
// the second. The sprite named by its tag uses up no number.
TEST(DisplayList, UnnamedObjectsGetInstanceNamesByKindAndVersion) {
    struct Case {
        int version;
        bool editTextNamed;
    } cases[] = {{5, false}, {6, true}};
    for (const Case& c : cases) {
        MovieWriter w(c.version);
        w.DefineSprite(3, OneFrameSprite());
        w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
        TagWriter& t = w.BeginTag(kTagCodeEditText);
        t.WriteU16(4);
        MovieWriter::WriteRect(t, Rect::Of(0, 100, 0, 100));
        t.WriteU16(0x100);
        w.EndTag();
        w.PlaceObject(3, 1, At(0, 0));
        w.PlaceObject(1, 2, At(0, 0));
        w.PlaceObject(4, 3, At(0, 0));
        PlaceRecord named;
        // Bit 0x02 says a character id is present and 0x20 says a name is.
        named.flags = 0x02 | 0x20;
        named.depth = 4;
        named.id = 3;
        named.name = "hero";
        w.Place(named);
        w.PlaceObject(3, 5, At(0, 0));
        w.ShowFrame().End();
        Stage s(w);
        EXPECT_EQ(s.At(1)->name, "instance1");
        EXPECT_TRUE(s.At(1)->flags & PlacedObject::kNameMadeUp);
        EXPECT_FALSE(s.At(2)->hasName);
        EXPECT_EQ(s.At(3)->hasName, c.editTextNamed) << c.version;
        EXPECT_EQ(s.At(4)->name, "hero");
        EXPECT_FALSE(s.At(4)->flags & PlacedObject::kNameMadeUp);
        EXPECT_EQ(s.At(5)->name, c.editTextNamed ? "instance3" : "instance2");
    }
}

// Every object below the scene's root.
uint32_t CountTree(const PlacedObject& object) {
    uint32_t count = 0;
    for (const PlacedObject* c = object.firstChild; c; c = c->nextSibling) count += 1 + CountTree(*c);
    return count;
}

// Place tags past the scene's cap place nothing and report running out of memory; the
// movie's root object counts. Removed objects make room for later tags.
TEST(DisplayList, PlacementsPastTheObjectCapAreRefusedUntilRemovalsMakeRoom) {
    // The movie's root takes one place, which leaves room for 20 shapes. Of the 40 place tags in
    // the first frame, 20 are refused.
    constexpr uint32_t kLimit = 21;
    MovieWriter w(6);
    w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    for (int d = 1; d <= 40; d++) w.PlaceObject(1, uint16_t(d), At(0, 0));
    w.ShowFrame();
    for (int d = 1; d <= 5; d++) w.RemoveObject2(uint16_t(d));
    for (int d = 41; d <= 50; d++) w.PlaceObject(1, uint16_t(d), At(0, 0));
    w.ShowFrame().End();
    Stage s(w, kLimit);
    EXPECT_NE(s.At(20), nullptr);
    EXPECT_EQ(s.At(21), nullptr);
    EXPECT_EQ(s.scene.DisplayObjectCount(), kLimit);
    EXPECT_EQ(CountTree(s.scene.root), kLimit);
    EXPECT_EQ(s.player.outOfMemory, 20);
    EXPECT_EQ(s.player.aborts, 0);

    // Reset so the second frame is counted on its own. It removes 5 shapes and places 10, so
    // depths 41 to 45 fit and the other 5 are refused.
    s.player.outOfMemory = 0;
    s.scene.StepFrames();
    EXPECT_EQ(s.At(1), nullptr);
    EXPECT_NE(s.At(45), nullptr);
    EXPECT_EQ(s.At(46), nullptr);
    EXPECT_EQ(s.scene.DisplayObjectCount(), kLimit);
    // Walking the tree checks that the scene's own counter has not drifted from the objects that
    // really exist.
    EXPECT_EQ(CountTree(s.scene.root), kLimit);
    EXPECT_EQ(s.player.outOfMemory, 5);
}

// Sprites placed ten times in sprites placed ten times: a few hundred bytes of tags make
// over a thousand objects, and the cap holds them all the same.
TEST(DisplayList, NestedSpritesStopAtTheObjectCap) {
    MovieWriter leaf(6), middle(6);
    for (int d = 1; d <= 10; d++) leaf.PlaceObject(1, uint16_t(d), At(0, 0));
    for (int d = 1; d <= 10; d++) middle.PlaceObject(3, uint16_t(d), At(0, 0));
    leaf.ShowFrame().End();
    middle.ShowFrame().End();
    MovieWriter w(6);
    w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    w.DefineSprite(3, leaf).DefineSprite(4, middle);
    for (int d = 1; d <= 10; d++) w.PlaceObject(4, uint16_t(d), At(0, 0));
    w.ShowFrame().End();
    // The movie's root, 10 outer sprites, 100 inner sprites and 1000 shapes make 1111. The default
    // limit is expected to hold them all, while 500 cuts the tree off in the middle of the
    // nesting.
    const uint32_t all = 1 + 10 + 100 + 1000;
    for (uint32_t limit : {SceneRoot::kMaxDisplayObjects, 500u}) {
        SCOPED_TRACE(limit);
        Stage s(w, limit);
        EXPECT_EQ(s.scene.DisplayObjectCount(), std::min(all, limit));
        EXPECT_EQ(CountTree(s.scene.root), std::min(all, limit));
        EXPECT_EQ(s.player.outOfMemory > 0, limit < all);
    }
}

// Sets every field a place tag of the third kind can carry, each to a value unlike its default, so
// a field that is skipped or read at the wrong position shows.
TEST(DisplayList, PlaceWithEveryFieldSetsTheObject) {
    MovieWriter w(9);
    w.DefineSprite(3, OneFrameSprite());
    PlaceRecord p;
    p.third = true;
    // The bits from 0x100 up announce filters, blend mode and bitmap cache. They need the third
    // kind of place tag, since the older ones have a single flag byte.
    p.flags = 0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x40 | 0x100 | 0x200 | 0x400;
    p.depth = 9;
    p.id = 3;
    p.matrix = Matrix::Fixed(0x20000, 0, 0, 0x8000, 40, -60);
    p.colorTransform.alphaMultiplier = 128;
    p.colorTransform.redOffset = 12;
    p.colorTransform.UpdateFlags();
    p.ratio = 777;
    p.name = "box";
    p.clipDepth = 12;
    p.filters = Bytes({1, 1, 0, 0, 4, 0, 0, 0, 4, 0, 0x08});  // one blur
    p.blendMode = 3;
    p.cacheAsBitmap = 1;
    w.Place(p);
    w.ShowFrame().End();
    Stage s(w);
    PlacedObject* o = s.At(9);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->matrix.a, 0x20000);
    EXPECT_EQ(o->matrix.d, 0x8000);
    EXPECT_EQ(o->matrix.tx, 40);
    EXPECT_EQ(o->matrix.ty, -60);
    EXPECT_EQ(o->Extra().colorTransform.alphaMultiplier, 128);
    EXPECT_EQ(o->Extra().colorTransform.redOffset, 12);
    EXPECT_EQ(o->Extra().ratio, 777);
    EXPECT_EQ(o->name, "box");
    EXPECT_EQ(o->Extra().clipDepth, 12);
    // The whole filter block is kept unparsed, with its count byte: 1 count, 1 type, two 4-byte
    // blur sizes and 1 byte of passes make 11.
    EXPECT_EQ(o->Extra().filtersLength, 11);
    EXPECT_EQ(o->Extra().blendMode, 3);
    EXPECT_TRUE(o->Extra().cacheEnabled);
    EXPECT_TRUE(s.scene.bitmapCachingUsed);
}

// Both objects get the same move tag. Once a script has changed an object, the timeline may no
// longer move it, so only the first one goes from 5 to 100.
TEST(DisplayList, MoveChangesOnlyWhatItCarriesAndLeavesScriptChangedObjects) {
    MovieWriter w(9);
    w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    w.PlaceObject(1, 1, At(5, 5));
    w.PlaceObject(1, 2, At(5, 5));
    w.ShowFrame();
    w.MoveObject(1, At(100, 0));
    w.MoveObject(2, At(100, 0));
    w.ShowFrame();
    w.End();
    Stage s(w);
    s.At(2)->flags |= PlacedObject::kScriptChanged;
    s.scene.StepFrames();
    EXPECT_EQ(s.At(1)->matrix.tx, 100);
    EXPECT_EQ(s.At(2)->matrix.tx, 5);
}

// The older remove tag names character and depth, the newer one only the depth. Removing from an
// empty depth must do nothing.
TEST(DisplayList, RemoveTagsTakeTheObjectAway) {
    MovieWriter w(9);
    w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    w.PlaceObject(1, 1, At(0, 0));
    w.PlaceObject(1, 2, At(0, 0));
    w.ShowFrame();
    w.RemoveObject(1, 1);
    w.RemoveObject2(2);
    w.RemoveObject2(3);  // nothing there
    w.ShowFrame();
    w.End();
    Stage s(w);
    s.scene.StepFrames();
    EXPECT_EQ(s.Root()->firstChild, nullptr);
}

// A record with neither the move bit 0x01 nor the character bit 0x02 says nothing about what to
// place. It is treated as corrupt data: the abort flag is set and no object appears.
TEST(DisplayList, PlaceWithNeitherCharacterNorMoveAbortsSafely) {
    MovieWriter w(9);
    PlaceRecord p;
    p.flags = 0x04;  // a matrix only
    p.depth = 3;
    w.Place(p);
    w.ShowFrame().End();
    Stage s(w);
    EXPECT_EQ(s.player.aborts, 1);
    EXPECT_EQ(s.Root()->firstChild, nullptr);
}

// A missing character is milder than a corrupt record: the tag is skipped and no abort is raised.
TEST(DisplayList, UnknownCharacterPlacesNothing) {
    MovieWriter w(9);
    w.PlaceObject(42, 1, At(0, 0));
    w.ShowFrame().End();
    Stage s(w);
    EXPECT_EQ(s.Root()->firstChild, nullptr);
    EXPECT_EQ(s.player.aborts, 0);
}

// A sprite's init actions are queued once, however often they are met. Neither the second tag for
// sprite 3 nor the loop back to the first frame may add an entry. Nothing empties the queue here,
// so a repeat would be visible.
TEST(DisplayList, InitActionsOfASpriteAreQueuedOncePerMovie) {
    MovieWriter w(9);
    w.DefineSprite(3, OneFrameSprite());
    w.InitAction(3, Bytes({0x21, 0}));
    w.PlaceObject(3, 1, At(0, 0));
    w.ShowFrame();
    w.InitAction(3, Bytes({0x22, 0}));
    w.PlaceObject(3, 2, At(0, 0));
    w.ShowFrame();
    w.End();
    Stage s(w);
    s.scene.StepFrames();
    s.scene.StepFrames();  // loops back through the first frame
    EXPECT_EQ(Stage::Entries(s.scene.initQueue), (std::vector<int>{0x21}));
    EXPECT_TRUE(s.movie.FindDefinition(3)->sprite.state & Definition::kInitActionsQueued);
}

// One tag names a shape and the other an id that does not exist. Both are dropped, and the first
// shows that being defined is not enough.
TEST(DisplayList, InitActionsForAnythingButASpriteAreIgnored) {
    MovieWriter w(9);
    w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    w.InitAction(1, Bytes({0x21, 0}));
    w.InitAction(99, Bytes({0x22, 0}));
    w.ShowFrame().End();
    Stage s(w);
    EXPECT_TRUE(Stage::Entries(s.scene.initQueue).empty());
}

// A sprite at depth 1 with clip actions given per test.
MovieWriter ClipMovie(int version, const std::vector<ClipActionRecord>& records, const MovieWriter& inner) {
    MovieWriter w(version);
    w.DefineSprite(3, inner);
    PlaceRecord p;
    // Bit 0x02 brings the character id and 0x80 the clip actions. The action block is written for
    // the same version as the movie, because the width of its event masks depends on it.
    p.flags = 0x02 | 0x80;
    p.depth = 1;
    p.id = 3;
    p.clipActions = MovieWriter::ClipActionData(version, records);
    w.Place(p);
    // The second frame gives StepFrames somewhere to go, which raises the enter-frame event
    // without replacing the clip.
    w.ShowFrame();
    w.ShowFrame();
    w.End();
    return w;
}

// The same two records are written with either mask width and must be read alike. From version 6 a
// load also queues an event entry for a handler method, shown as -100 because load is event 0.
TEST(ClipActions, MasksAreSixteenBitsBeforeVersionSixAndThirtyTwoFrom) {
    for (int version : {5, 6}) {
        Stage s(ClipMovie(version, {{0x1, 0, {0x51, 0}}, {0x2, 0, {0x52, 0}}}, OneFrameSprite()));
        Timeline* clip = s.At(1)->OwnTimeline();
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->clipActions.Version(), version);
        EXPECT_TRUE(clip->clipActions.Handles(0x3));
        std::vector<int> expected{0x51};
        if (version >= 6) expected.push_back(-100);  // the load event entry
        EXPECT_EQ(Stage::Entries(s.scene.frameQueue), expected) << version;
        s.scene.frameQueue.Clear();
        s.scene.StepFrames();
        EXPECT_EQ(Stage::Entries(s.scene.frameQueue), (std::vector<int>{0x52})) << version;
    }
}

// The bits 0x40000 and 0x20000 lie above the low 16, so they would be lost if the masks were read
// at the narrow width. The key press must reach the second record and carry its key code, 13.
TEST(ClipActions, ThirtyTwoBitMasksReachTheHighEvents) {
    Stage s(ClipMovie(6, {{0x40000, 0, {0x5c, 0}}, {0x20000, 13, {0x5d, 0}}}, OneFrameSprite()));
    Timeline* clip = s.At(1)->OwnTimeline();
    s.scene.frameQueue.Clear();
    EXPECT_EQ(clip->clipActions.Dispatch(kClipEventKeyPress, 13), 1);
    EXPECT_EQ(Stage::Entries(s.scene.frameQueue), (std::vector<int>{0x5d}));
}

// Load has already gone out at placement, so sending it again does nothing until an enter-frame
// event has passed. Mouse down has no such guard and is queued twice in a row.
TEST(ClipActions, OneShotEventsFireOnceBetweenEnterFrames) {
    Stage s(ClipMovie(5, {{0x1, 0, {0x51, 0}}, {0x10, 0, {0x54, 0}}}, OneFrameSprite()));
    Timeline* clip = s.At(1)->OwnTimeline();
    s.scene.frameQueue.Clear();
    EXPECT_EQ(clip->clipActions.Dispatch(kClipEventLoad), 0);  // sent at placement already
    EXPECT_EQ(clip->clipActions.Dispatch(kClipEventMouseDown), 1);
    EXPECT_EQ(clip->clipActions.Dispatch(kClipEventMouseDown), 1);
    clip->clipActions.Dispatch(kClipEventEnterFrame);
    EXPECT_EQ(clip->clipActions.Dispatch(kClipEventLoad), 1);
    EXPECT_EQ(Stage::Entries(s.scene.frameQueue), (std::vector<int>{0x54, 0x54, 0x51}));
}

// Two records share the key press event and differ only in their key. Key 13 must select just the
// first, and a key without a record reports that nothing was handled.
TEST(ClipActions, KeyPressRecordsRunOnlyForTheirKey) {
    Stage s(ClipMovie(6, {{0x20000, 13, {0x61, 0}}, {0x20000, 32, {0x62, 0}}}, OneFrameSprite()));
    Timeline* clip = s.At(1)->OwnTimeline();
    s.scene.frameQueue.Clear();
    EXPECT_EQ(clip->clipActions.Dispatch(kClipEventKeyPress, 13), 1);
    EXPECT_EQ(clip->clipActions.Dispatch(kClipEventKeyPress, 99), 0);
    EXPECT_EQ(Stage::Entries(s.scene.frameQueue), (std::vector<int>{0x61}));
}

// Both a record and a handler method answer the press. The record's code must be queued first. The
// result is still 1, so it tells that the event was handled and not how many entries were added.
TEST(ClipActions, RecordComesBeforeTheHandlerMethodEntry) {
    MovieWriter w = ClipMovie(6, {{0x400, 0, {0x71, 0}}}, OneFrameSprite());
    Stage s(w);
    s.player.handlerIndex = 10;  // onPress
    Timeline* clip = s.At(1)->OwnTimeline();
    s.scene.frameQueue.Clear();
    EXPECT_EQ(clip->clipActions.Dispatch(kClipEventPress), 1);
    EXPECT_EQ(Stage::Entries(s.scene.frameQueue), (std::vector<int>{0x71, -110}));
}

// The clip has no records, so only the method for event 7 could answer. While the clip lacks the
// focus the event counts as unhandled, even though the method exists.
TEST(ClipActions, KeyUpMethodGoesOnlyToTheFocusedClip) {
    Stage s(ClipMovie(6, {}, OneFrameSprite()));
    s.player.handlerIndex = 7;
    Timeline* clip = s.At(1)->OwnTimeline();
    s.scene.frameQueue.Clear();
    EXPECT_EQ(clip->clipActions.Dispatch(kClipEventKeyUp), 0);
    s.player.focused = true;
    EXPECT_EQ(clip->clipActions.Dispatch(kClipEventKeyUp), 1);
}

// The initialize record is queued when the clip is placed and goes to a queue of its own, apart
// from the frame actions.
TEST(ClipActions, InitializeGoesToTheInitQueueAndPriorityToItsQueue) {
    Stage s(ClipMovie(6, {{0x200, 0, {0x72, 0}}, {0x8, 0, {0x73, 0}}}, OneFrameSprite()));
    EXPECT_EQ(Stage::Entries(s.scene.initQueue), (std::vector<int>{0x72}));
    Timeline* clip = s.At(1)->OwnTimeline();
    // The last argument sends the event to the priority queue instead of the frame queue.
    clip->clipActions.Dispatch(kClipEventMouseMove, 0, false, true);
    EXPECT_EQ(Stage::Entries(s.scene.priorityQueue), (std::vector<int>{0x73}));
}

// A clip with a frame labelled for the down state acts as a button. A press moves it to that
// frame, the second one and so index 1, and stops it there. No record or method is needed.
TEST(ClipActions, SpriteButtonGoesToItsDownFrameOnPress) {
    MovieWriter inner(6);
    inner.ShowFrame();
    inner.FrameLabel("_down");
    inner.ShowFrame();
    inner.End();
    Stage s(ClipMovie(6, {}, inner));
    Timeline* clip = s.At(1)->OwnTimeline();
    clip->clipActions.Dispatch(kClipEventPress);
    EXPECT_EQ(clip->GetCurrentFrame(), 1);
    EXPECT_FALSE(clip->GetFlags() & Timeline::kPlaying);
}

// Damage in one record must not cost the records before it. The first mouse-down record still
// runs, the second is dropped and the abort flag is set once.
TEST(ClipActions, CorruptRecordLengthAbortsAfterTheRecordsBefore) {
    MovieWriter w(6);
    w.DefineSprite(3, OneFrameSprite());
    std::vector<uint8_t> data = MovieWriter::ClipActionData(6, {{0x10, 0, {0x54, 0}}, {0x10, 0, {0x55, 0}}});
    // The second record's length claims more than the block holds.
    size_t second = 2 + 4 + 4 + 4 + 2;
    // The two low bytes of the length become 0x7fff, a claim of 32767 bytes.
    data[second + 4] = 0xff;
    data[second + 5] = 0x7f;
    PlaceRecord p;
    p.flags = 0x02 | 0x80;
    p.depth = 1;
    p.id = 3;
    p.clipActions = data;
    w.Place(p);
    w.ShowFrame().End();
    Stage s(w);
    Timeline* clip = s.At(1)->OwnTimeline();
    s.scene.frameQueue.Clear();
    EXPECT_EQ(clip->clipActions.Dispatch(kClipEventMouseDown), 1);
    EXPECT_EQ(Stage::Entries(s.scene.frameQueue), (std::vector<int>{0x54}));
    EXPECT_EQ(s.player.aborts, 1);
}

// The clip leaves its depth at once but has to stay alive for its unload code. It is moved out of
// the way and frozen, so the next frame step queues no enter-frame code for it even though it has
// such a record.
TEST(DisplayList, RemovingAClipWithAnUnloadHandlerKeepsItFrozenUntilItRan) {
    MovieWriter w = ClipMovie(6, {{0x4, 0, {0x81, 0}}, {0x2, 0, {0x82, 0}}}, OneFrameSprite());
    Stage s(w);
    PlacedObject* clip = s.At(1);
    Timeline* own = clip->OwnTimeline();
    // Empties what placing the clip queued, so that the entries seen later come from the removal
    // alone.
    s.RunQueues();
    s.scene.RemoveAtDepth(s.Root(), 1);
    EXPECT_EQ(s.At(1), nullptr);         // the depth is free again
    EXPECT_EQ(s.At(-2), clip);           // kept at -1 - depth
    EXPECT_TRUE(own->GetFlags() & Timeline::kFrozen);
    EXPECT_EQ(Stage::Entries(s.scene.frameQueue), (std::vector<int>{0x81}));
    s.scene.StepFrames();  // frozen: no enter frame
    EXPECT_EQ(Stage::Entries(s.scene.frameQueue), (std::vector<int>{0x81}));
    s.RunQueues();
    EXPECT_EQ(s.Root()->firstChild, nullptr);
}

// Code already queued for a clip must not run after the clip has been removed. The mouse-down
// entry is cancelled, and only the unload entry is left.
TEST(DisplayList, RemovingAClipCancelsItsOtherQueuedEntries) {
    MovieWriter w = ClipMovie(6, {{0x4, 0, {0x81, 0}}, {0x10, 0, {0x84, 0}}}, OneFrameSprite());
    Stage s(w);
    Timeline* own = s.At(1)->OwnTimeline();
    s.RunQueues();
    own->clipActions.Dispatch(kClipEventMouseDown);
    s.scene.RemoveAtDepth(s.Root(), 1);
    EXPECT_EQ(Stage::Entries(s.scene.frameQueue), (std::vector<int>{0x81}));
}

// Having other records does not delay a removal. Without an unload record there is nothing to wait
// for, so the object is gone before any queue is emptied.
TEST(DisplayList, ClipWithoutUnloadHandlerGoesAtOnce) {
    Stage s(ClipMovie(6, {{0x10, 0, {0x84, 0}}}, OneFrameSprite()));
    s.scene.RemoveAtDepth(s.Root(), 1);
    EXPECT_EQ(s.Root()->firstChild, nullptr);
    EXPECT_TRUE(Stage::Entries(s.scene.frameQueue).empty());
}

// The copy takes the source's current matrix, changed here to 300 after placement, and its clip
// actions. Its timeline starts again at the first frame.
TEST(DisplayList, DuplicateCopiesPlacementAndClipActions) {
    MovieWriter w = ClipMovie(6, {{0x4, 0, {0x81, 0}}, {0x10, 0, {0x84, 0}}}, OneFrameSprite());
    Stage s(w);
    Timeline* source = s.At(1)->OwnTimeline();
    s.At(1)->matrix.tx = 300;
    PlacedObject* copy = s.movie.DuplicateClip(source, "twin", 20, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->depth, 20);
    EXPECT_EQ(copy->name, "twin");
    EXPECT_EQ(copy->matrix.tx, 300);
    EXPECT_TRUE(copy->flags & PlacedObject::kPlacedByScript);
    ASSERT_NE(copy->OwnTimeline(), nullptr);
    EXPECT_TRUE(copy->OwnTimeline()->clipActions.Handles(kClipEventUnload));
    EXPECT_EQ(copy->OwnTimeline()->GetCurrentFrame(), 0);
    // Refusals.
    EXPECT_EQ(s.movie.DuplicateClip(source, "x", -1, nullptr), nullptr);
    EXPECT_EQ(s.movie.DuplicateClip(source, "x", SceneRoot::kDuplicateDepthLimit, nullptr), nullptr);
    EXPECT_EQ(s.movie.DuplicateClip(&s.movie, "x", 30, nullptr), nullptr);
    EXPECT_EQ(s.movie.DuplicateClip(nullptr, "x", 30, nullptr), nullptr);
}

// The copy takes the depth its source occupies, so making it removes the source. As the source has
// an unload handler, it waits at -2, which is -1 - 1, and is still usable while the copy is made.
TEST(DisplayList, DuplicateOntoItsOwnDepthWithAPendingUnloadKeepsTheSourceWaiting) {
    MovieWriter w = ClipMovie(6, {{0x4, 0, {0x81, 0}}}, OneFrameSprite());
    Stage s(w);
    PlacedObject* original = s.At(1);
    s.RunQueues();
    PlacedObject* copy = s.movie.DuplicateClip(original->OwnTimeline(), "again", 1, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(s.At(1), copy);
    EXPECT_EQ(s.At(-2), original);
    s.RunQueues();
    EXPECT_EQ(s.At(-2), nullptr);
    EXPECT_EQ(s.At(1), copy);
}

// Unloading with the keep argument swaps the clip for an empty one at the same depth, with the
// same matrix, name and clip actions. Its character is a record made for it, so the object owns
// that record.
TEST(DisplayList, UnloadWithKeepPutsAnEmptyClipInThePlacement) {
    MovieWriter w = ClipMovie(6, {{0x4, 0, {0x81, 0}}}, OneFrameSprite());
    Stage s(w);
    PlacedObject* old = s.At(1);
    old->matrix.tx = 55;
    s.RunQueues();
    s.movie.UnloadChildClip(old->OwnTimeline(), true);
    PlacedObject* empty = s.At(1);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty, old);
    EXPECT_EQ(empty->character->id, kIdUnloadedClip);
    EXPECT_TRUE(empty->flags & PlacedObject::kOwnsDefinition);
    EXPECT_EQ(empty->matrix.tx, 55);
    EXPECT_EQ(empty->name, "instance1");
    EXPECT_TRUE(empty->OwnTimeline()->clipActions.Handles(kClipEventUnload));
    EXPECT_EQ(s.At(-2), old);  // the old clip waits for its unload handler
    s.RunQueues();
    EXPECT_EQ(s.At(-2), nullptr);
    // Without the keep argument nothing takes the place. The empty clip inherited the unload
    // handler, so it too waits until the queues have been emptied.
    s.movie.UnloadChildClip(empty->OwnTimeline(), false);
    s.RunQueues();
    EXPECT_EQ(s.Root()->firstChild, nullptr);
}

// Only the inner clip has an unload handler. Its parent must stay as well, since freeing the
// parent would take the waiting child with it. Each of them moves to -2 within its own parent.
TEST(DisplayList, NestedClipsWithUnloadHandlersKeepTheirParent) {
    MovieWriter inner(6);
    PlaceRecord p;
    p.flags = 0x02 | 0x80;
    p.depth = 1;
    p.id = 2;
    p.clipActions = MovieWriter::ClipActionData(6, {{0x4, 0, {0x91, 0}}});
    inner.Place(p);
    inner.ShowFrame().End();
    MovieWriter w(6);
    w.DefineSprite(2, OneFrameSprite());
    w.DefineSprite(3, inner);
    w.PlaceObject(3, 1, At(0, 0));
    w.ShowFrame().End();
    Stage s(w);
    PlacedObject* outer = s.At(1);
    ASSERT_NE(outer->ChildAtDepth(1), nullptr);
    s.RunQueues();
    s.scene.RemoveAtDepth(s.Root(), 1);
    EXPECT_EQ(s.At(-2), outer);
    EXPECT_NE(outer->ChildAtDepth(-2), nullptr);
    // The outer clip adds no entry, because it is kept only for the sake of its child.
    EXPECT_EQ(Stage::Entries(s.scene.frameQueue), (std::vector<int>{0x91}));
    s.RunQueues();
    EXPECT_EQ(s.Root()->firstChild, nullptr);
}

// Rarely used properties live in a shared default block. Setting a property to the value it
// already has must not create a private block, and the first different value must leave the shared
// one unchanged.
TEST(PlacedObject, ExtensionIsSharedUntilADifferentValueIsSet) {
    PlacedObject o;
    EXPECT_FALSE(o.HasPrivateExtra());
    o.SetBlendMode(1);
    o.SetTabIndex(-1);
    o.SetColorTransform(ColorTransform());
    EXPECT_FALSE(o.HasPrivateExtra());
    o.SetRatio(5);
    EXPECT_TRUE(o.HasPrivateExtra());
    EXPECT_EQ(o.Extra().ratio, 5);
    EXPECT_EQ(o.Extra().blendMode, 1);
    EXPECT_EQ(o.Extra().tabIndex, -1);
    EXPECT_EQ(PlacedObject::DefaultExtra().ratio, 0);
}

// An object without a timeline reports version 9. A shape inside a sprite has no file of its own,
// so it takes version 6 from the movie that its timeline belongs to.
TEST(PlacedObject, FileVersionIsNineWithoutATimelineAndTheMoviesOtherwise) {
    PlacedObject lone;
    EXPECT_EQ(lone.GetFileVersion(), 9);
    MovieWriter inner(6);
    inner.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    inner.PlaceObject(1, 1, At(0, 0));
    inner.ShowFrame().End();
    MovieWriter w(6);
    w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    w.DefineSprite(3, inner);
    w.PlaceObject(3, 1, At(0, 0));
    w.ShowFrame().End();
    Stage s(w);
    PlacedObject* shape = s.At(1)->ChildAtDepth(1);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetFileVersion(), 6);
}

// The two objects point at each other. Destroying one must clear the other's pointer, which would
// otherwise dangle, and mark it changed.
TEST(PlacedObject, DestroyingAMaskUnmasksItsPartner) {
    // Allocated separately so that it can be destroyed while its partner is still alive.
    PlacedObject* mask = new PlacedObject;
    PlacedObject masked;
    mask->SetMaskPartner(&masked);
    masked.SetMaskPartner(mask);
    masked.flags |= PlacedObject::kIsMask;
    delete mask;
    EXPECT_EQ(masked.Extra().maskPartner, nullptr);
    EXPECT_FALSE(masked.flags & PlacedObject::kIsMask);
    EXPECT_TRUE(masked.flags & PlacedObject::kChanged);
}

}  // namespace

namespace {

// Sprite 3 contains a place tag for sprite 3. Without the refusal each placement would start
// another, with no end. The outer sprite stays, only without a child.
TEST(DisplayList, ASpriteThatPlacesItselfIsRefused) {
    MovieWriter inner(9);
    inner.PlaceObject(3, 1, Matrix());
    inner.ShowFrame().End();
    MovieWriter w(9);
    w.DefineSprite(3, inner);
    w.PlaceObject(3, 1, Matrix());
    w.ShowFrame().End();
    Stage s(w);
    PlacedObject* outer = s.At(1);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->firstChild, nullptr);
}

// An emptied clip owns its record, so a copy that shared the record would be left with a freed one
// once the source goes. The copy must have a separate record and own it.
TEST(DisplayList, DuplicateOfAnEmptiedClipOutlivesTheSource) {
    MovieWriter w = ClipMovie(6, {}, OneFrameSprite());
    Stage s(w);
    s.movie.UnloadChildClip(s.At(1)->OwnTimeline(), true);
    PlacedObject* empty = s.At(1);
    ASSERT_EQ(empty->character->id, kIdUnloadedClip);
    PlacedObject* copy = s.movie.DuplicateClip(empty->OwnTimeline(), "copy", 2, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->character, empty->character);
    EXPECT_TRUE(copy->flags & PlacedObject::kOwnsDefinition);
    s.scene.RemoveAtDepth(s.Root(), 1);
    // Reads the copy's record after the source has been removed, which a shared record would not
    // survive.
    EXPECT_EQ(s.At(2)->character->id, kIdUnloadedClip);
}

}  // namespace

namespace {

// Video objects get a timeline in both versions, buttons and edit texts only from version 6. These
// timelines have no tags to run, so their current frame stays at -1 even after a step.
TEST(DisplayList, ButtonsAndEditTextsGetTaglessTimelinesFromVersionSix) {
    for (int version : {5, 6}) {
        MovieWriter w(version);
        w.Tag(kTagCodeButton, Bytes({4, 0, 0}));
        TagWriter& t = w.BeginTag(kTagCodeEditText);
        t.WriteU16(6);
        MovieWriter::WriteRect(t, Rect::Of(0, 100, 0, 100));
        t.WriteU16(0x100);
        w.EndTag();
        w.Tag(kTagCodeVideoStream, Bytes({7, 0, 1, 0, 2, 0, 2, 0, 0, 2}));
        w.PlaceObject(4, 1, Matrix());
        w.PlaceObject(6, 2, Matrix());
        w.PlaceObject(7, 3, Matrix());
        w.ShowFrame().End();
        Stage s(w);
        bool own = version >= 6;
        EXPECT_EQ(s.At(1)->OwnTimeline() != nullptr, own) << version;
        EXPECT_EQ(s.At(2)->OwnTimeline() != nullptr, own) << version;
        ASSERT_NE(s.At(3)->OwnTimeline(), nullptr);
        EXPECT_EQ(s.At(3)->OwnTimeline()->GetStatus(), Timeline::kStatusTagless);
        s.scene.StepFrames();  // tag-less timelines step as nothing
        EXPECT_EQ(s.At(3)->OwnTimeline()->GetCurrentFrame(), -1);
    }
}

// A broadcast reports whether a clip handled the event. The second part checks the mapping from
// names and masks to indexes: the index is the position of the single set bit, so 0x20000 gives
// 17, while 0x3 has two bits and gives -1.
TEST(ClipActions, BroadcastReachesEveryClipAndNamesMapToEvents) {
    MovieWriter w = ClipMovie(6, {{0x10, 0, {0x54, 0}}}, OneFrameSprite());
    Stage s(w);
    s.scene.frameQueue.Clear();
    EXPECT_EQ(s.scene.BroadcastClipEvent(kClipEventMouseDown), 1);
    EXPECT_EQ(Stage::Entries(s.scene.frameQueue), (std::vector<int>{0x54}));
    EXPECT_EQ(s.scene.BroadcastClipEvent(kClipEventMouseUp), 0);
    EXPECT_EQ(ClipEventIndexOf("onPress"), 10);
    EXPECT_EQ(ClipEventIndexOf("onConstruct"), 18);
    EXPECT_EQ(ClipEventIndexOf("onEnterFrame"), 1);
    EXPECT_EQ(ClipEventIndexOf("onData"), -1);
    EXPECT_EQ(ClipEventIndexOf(nullptr), -1);
    EXPECT_EQ(ClipEventIndex(kClipEventKeyPress), 17);
    EXPECT_EQ(ClipEventIndex(0x3), -1);
}

// The handle lets a holder find out that a movie is gone. Asking twice gives the same handle. The
// movie gives up its own share when it is destroyed and clears the handle's pointer, so the
// holder's count of 1 remains and its release is the last.
TEST(Dictionary, LifeHandleOutlivesItsMovieAndCachedLookupsKeepTheirAnswer) {
    MovieLifeHandle* handle;
    {
        Movie movie;
        handle = movie.GetLifeHandle();
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(movie.GetLifeHandle(), handle);
        handle->count++;  // a holder keeps it
        Definition* d = movie.CreateDefinition(3);
        movie.SetExportName(d, "Thing");
        ExportNameCache cache;
        cache.name = "Thing";
        // The first cached lookup also stores its result, so the cache then holds the record
        // itself.
        EXPECT_EQ(movie.LookupExportNameCached(cache), d);
        EXPECT_EQ(cache.record, d);
    }
    EXPECT_EQ(handle->movie, nullptr);
    EXPECT_EQ(handle->count, 1);
    MovieLifeHandle::Release(handle);
}

}  // namespace

namespace {

// A move tag that also names a character swaps the character of the object at that depth. The
// emptied clip owned its old record but must not own the new one, which belongs to the dictionary.
// If the ownership flag stayed set, removing the object would free sprite 4.
TEST(DisplayList, MovingANewCharacterOntoAnEmptiedClipFreesOnlyItsOwnRecord) {
    MovieWriter w(6);
    w.DefineSprite(3, OneFrameSprite());
    w.DefineSprite(4, OneFrameSprite());
    w.PlaceObject(3, 1, Matrix());
    w.ShowFrame();
    PlaceRecord move;
    // Bit 0x01 asks for a change to the object already there, and 0x02 supplies the new character.
    move.flags = 0x01 | 0x02;
    move.depth = 1;
    move.id = 4;
    w.Place(move);
    w.ShowFrame().End();
    Stage s(w);
    s.movie.UnloadChildClip(s.At(1)->OwnTimeline(), true);
    ASSERT_TRUE(s.At(1)->flags & PlacedObject::kOwnsDefinition);
    s.scene.StepFrames();
    EXPECT_EQ(s.At(1)->character, s.movie.FindDefinition(4));
    EXPECT_FALSE(s.At(1)->flags & PlacedObject::kOwnsDefinition);
    s.scene.RemoveAtDepth(s.Root(), 1);
    EXPECT_NE(s.movie.FindDefinition(4), nullptr);
    EXPECT_EQ(s.movie.FindDefinition(4)->kind, kKindSprite);
}

}  // namespace

namespace {

// The clip has a shape, a sprite with an unload handler and a sprite without one. Only the second
// may survive the pass, and it keeps its depth of 2 here instead of moving to a negative one. The
// result is true because a child has to wait.
TEST(PlacedObject, RemovalPassKeepsOnlyClipsWithUnloadHandlers) {
    MovieWriter inner(6);
    inner.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    inner.DefineSprite(2, OneFrameSprite());
    inner.PlaceObject(1, 1, Matrix());
    PlaceRecord handler;
    handler.flags = 0x02 | 0x80;
    handler.depth = 2;
    handler.id = 2;
    handler.clipActions = MovieWriter::ClipActionData(6, {{0x4, 0, {0x91, 0}}});
    inner.Place(handler);
    inner.PlaceObject(2, 3, Matrix());
    inner.ShowFrame().End();
    MovieWriter w(6);
    w.DefineSprite(3, inner);
    w.PlaceObject(3, 1, Matrix());
    w.ShowFrame().End();
    Stage s(w);
    PlacedObject* clip = s.At(1);
    s.RunQueues();
    EXPECT_TRUE(clip->RemoveChildrenWithUnload());
    ASSERT_NE(clip->firstChild, nullptr);
    EXPECT_EQ(clip->firstChild->depth, 2);
    EXPECT_EQ(clip->firstChild->nextSibling, nullptr);
    EXPECT_EQ(clip->Extra().keptChildren, clip->firstChild);
    EXPECT_EQ(Stage::Entries(s.scene.frameQueue), (std::vector<int>{0x91}));
    // The unload event goes once.
    EXPECT_TRUE(clip->RemoveChildrenWithUnload());
    EXPECT_EQ(Stage::Entries(s.scene.frameQueue), (std::vector<int>{0x91}));
}

// Indexes count the siblings from 0 without regard to depth. Once the second of three children has
// moved into the clip, index 1 of the root is the clip itself.
TEST(PlacedObject, ChildIndexFollowsInsertedChildren) {
    MovieWriter w(9);
    w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    w.DefineSprite(3, OneFrameSprite());
    w.PlaceObject(1, 1, Matrix());
    w.PlaceObject(1, 2, Matrix());
    w.PlaceObject(3, 3, Matrix());
    w.ShowFrame().End();
    Stage s(w);
    PlacedObject* root = s.Root();
    PlacedObject* second = s.At(2);
    EXPECT_EQ(root->ChildAtIndex(1), second);
    EXPECT_EQ(root->ChildAtIndex(3), nullptr);
    PlacedObject* clip = s.At(3);
    clip->InsertChild(second, 0);
    EXPECT_EQ(second->parent, clip);
    // An object placed by script gets a special depth, so that later tags for depth 2 no longer
    // find it.
    EXPECT_EQ(second->depth, SceneRoot::kOutOfTimelineDepth);
    EXPECT_TRUE(second->flags & PlacedObject::kScriptChanged);
    EXPECT_EQ(root->ChildAtIndex(1), clip);
    EXPECT_EQ(clip->ChildAtIndex(0), second);
    clip->InsertChild(clip, 0);  // refused: an object under itself
    EXPECT_EQ(clip->parent, root);
    // A shape moved into the clip belongs to the clip's timeline from then on.
    EXPECT_EQ(second->timeline, clip->OwnTimeline());
    EXPECT_EQ(second->GetScriptTimeline(), clip->OwnTimeline());
    EXPECT_EQ(clip->GetScriptTimeline(), clip->OwnTimeline());
}

}  // namespace

namespace {

// Going back to the first frame rebuilds the timeline's children. The object a script has taken
// over must survive as it is, while its old depth is filled by a new object.
TEST(DisplayList, RebuildKeepsChildrenOutOfTimelineControl) {
    MovieWriter w(9);
    w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    w.PlaceObject(1, 1, Matrix());
    w.PlaceObject(1, 2, Matrix());
    w.ShowFrame();
    w.ShowFrame();
    w.End();
    Stage s(w);
    s.scene.StepFrames();
    PlacedObject* taken = s.At(2);
    // The parent stays the same. Inserting the object at index 0 is enough to take it away from
    // its depth and out of the timeline's control.
    s.Root()->InsertChild(taken, 0);
    s.movie.GotoAndStop(0);
    EXPECT_EQ(s.Root()->firstChild, taken);
    EXPECT_NE(s.At(1), nullptr);
    EXPECT_NE(s.At(2), nullptr);  // placed again by the first frame
    EXPECT_NE(s.At(2), taken);
}

}  // namespace

namespace {

// The request for a cache comes from the sprite's definition and not from the placement. It is
// read while placing, so the first object, placed before the bit was set, has none.
TEST(DisplayList, SpritesAskingForACacheGetOneWhenPlaced) {
    MovieWriter w(9);
    w.DefineSprite(3, OneFrameSprite());
    w.ShowFrame().End();
    Stage s(w);
    Definition* sprite = s.movie.FindDefinition(3);
    PlacementData data;
    data.flags = PlacementData::kCharacter;
    data.character = sprite;
    data.depth = 1;
    data.matrix = Matrix();
    PlacedObject* plain = s.scene.PlaceObject(s.Root(), data);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->Extra().hasCache);
    // Set directly on the definition between the two placements, so that the two objects differ
    // only in this bit and their depth.
    sprite->sprite.state |= 0x4;
    data.depth = 2;
    PlacedObject* cached = s.scene.PlaceObject(s.Root(), data);
    ASSERT_NE(cached, nullptr);
    EXPECT_TRUE(cached->Extra().hasCache);
    EXPECT_TRUE(s.scene.bitmapCachingUsed);
}

}  // namespace
