/*
 * Calls a scene root directly and then reads its state: background colour, dirty areas,
 * depth-sorted child lists, kept shape edges and object registrations. Small fixtures supply a
 * stage over a bitmap, a bare child list or a played movie of two squares. Dirty areas and change
 * flags pile up, so tests clear them before the call under test. Objects linked into a scene are
 * left to it; a detached one belongs to the test.
 */
#include <gtest/gtest.h>

#include "asm-lib/MovieWriter.h"
#include "movie/Definition.h"
#include "movie/DisplayRender.h"
#include "movie/SceneRoot.h"
#include "platform/DibSurface.h"
#include "render/Rasterizer.h"
#include "render/RenderTarget.h"
#include "support/RenderHarness.h"
#include "support/SceneFixtures.h"
#include "support/ShapeScene.h"
#include "support/ShapeWriter.h"

namespace {

// A scene whose stage tracks dirty areas over a 100 x 100 bitmap.
struct TrackedScene {
    TrackedScene() : bitmap(nullptr, 0, 0) {
        bitmap.CreateScreenCompatible(100, 100);
        scene.StageTarget()->SetTarget(&bitmap);
        // Cleared last, so a test starts with a clean stage whatever attaching the bitmap
        // recorded.
        scene.StageTarget()->ClearDirty();
    }
    ~TrackedScene() { scene.StageTarget()->SetTarget(nullptr); }
    bool StageDirty() { return scene.StageTarget()->dirtyCount > 0; }

    // Declared before the scene and so destroyed after it: the stage's surface outlives the stage.
    DibSurface bitmap;
    SceneRoot scene;
};

TEST(SceneBackground, EqualPriorityKeepsTheFirstColourAndOnlyANewColourDirtiesTheStage) {
    // The steps share one scene, so each expectation depends on the colour and priority left by
    // the steps before: the last one is refused because 0 is below the 3 that set red.
    struct Step {
        uint32_t colour;
        int32_t priority;
        uint32_t expectColour;
        bool expectDirty;
    };
    const Step steps[] = {
        {0xff0000ffu, 1, 0xff0000ffu, true},   // the first tag wins
        {0xff00ff00u, 1, 0xff0000ffu, false},  // a later tag of the same movie does not
        {0xff0000ffu, 2, 0xff0000ffu, false},  // a higher priority, same colour: clean
        {0xffff0000u, 3, 0xffff0000u, true},   // a higher priority, new colour
        {0xff00ff00u, 0, 0xffff0000u, false},
    };
    TrackedScene t;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << std::hex << s.colour << " at " << s.priority);
        t.scene.StageTarget()->ClearDirty();
        t.scene.SetBackgroundColor(s.colour, s.priority);
        EXPECT_EQ(t.scene.GetBackgroundColor(), s.expectColour);
        EXPECT_EQ(t.StageDirty(), s.expectDirty);
    }
}

// After the window changed the stage's size, all of the new stage is dirty and the root
// is drawn again.
TEST(SceneStage, ResizeStageTakesTheNewSizeAndDirtiesAllOfIt) {
    TrackedScene t;
    RenderTarget* stage = t.scene.StageTarget();
    // A copy, since ResizeStage changes the bounds. Comparing ratios (200 / 100 and 150 / 100)
    // keeps the unit of the bounds out of the test.
    const Rect before = stage->bounds;
    ASSERT_TRUE(t.bitmap.CreateScreenCompatible(200, 150));
    // Cleared so that the last check can only see a mark made by ResizeStage.
    t.scene.root.flags &= ~PlacedObject::kChanged;
    t.scene.ResizeStage();
    EXPECT_EQ(stage->bounds.xmax, 2 * before.xmax);
    EXPECT_EQ(stage->bounds.ymax, before.ymax * 3 / 2);
    ASSERT_TRUE(t.StageDirty());
    Rect dirty = stage->dirtyRects[0];
    for (int32_t i = 1; i < stage->dirtyCount; ++i) Rect::Union(dirty, stage->dirtyRects[i], &dirty);
    EXPECT_LE(dirty.xmin, 0);
    EXPECT_GE(dirty.xmax, stage->bounds.xmax);
    EXPECT_GE(dirty.ymax, stage->bounds.ymax);
    EXPECT_TRUE(t.scene.root.flags & PlacedObject::kChanged);
}

TEST(SceneBackground, InvalidateStageReturnsToWhiteUnlessAColourAboveTheTagsIsSet) {
    TrackedScene t;
    t.scene.SetBackgroundColor(0xff102030u, 1);
    t.scene.StageTarget()->ClearDirty();
    t.scene.InvalidateStage();
    EXPECT_EQ(t.scene.GetBackgroundColor(), 0xffffffffu);
    EXPECT_TRUE(t.StageDirty());
    // The next tag wins again.
    t.scene.SetBackgroundColor(0xff405060u, 1);
    // An equal priority would lose, so being accepted at 1 shows that the reset also lowered the
    // stored priority.
    EXPECT_EQ(t.scene.GetBackgroundColor(), 0xff405060u);

    t.scene.SetBackgroundColor(0xff708090u, 2);
    t.scene.StageTarget()->ClearDirty();
    t.scene.InvalidateStage();
    EXPECT_EQ(t.scene.GetBackgroundColor(), 0xff708090u);
    EXPECT_FALSE(t.StageDirty());
}

// Two squares on a 100 x 50 stage, the second inside a sprite: shape 1 at depth 1,
// sprite 3 (holding shape 2) at depth 2.
MovieWriter TwoSquares() {
    MovieWriter w;
    // In twips, 20 to a pixel: 100 x 50 pixels. The squares of 300 are 15 pixels wide.
    w.SetFrameRect(0, 2000, 0, 1000);
    for (uint16_t id : {1, 2}) {
        ShapeWriter s(kTagCodeShape3);
        s.Fill1(s.AddFill(FillStyle::Solid(id == 1 ? 0xFF2040C0 : 0xFFC04020))).Rect(0, 0, 300, 300);
        w.Tag(kTagCodeShape3, s.ShapeTagBody(id, Rect::FromPoints(0, 0, 300, 300)));
    }
    // The sprite has its own timeline with its own End. Shape 2 is defined before it, and the
    // sprite before the main timeline places it.
    MovieWriter inner;
    inner.PlaceObject(2, 1, Matrix()).ShowFrame().End();
    w.DefineSprite(3, inner);
    w.PlaceObject(1, 1, Matrix::Fixed(0x10000, 0, 0, 0x10000, 100, 100));
    w.PlaceObject(3, 2, Matrix::Fixed(0x10000, 0, 0, 0x10000, 1000, 100));
    w.ShowFrame().End();
    return w;
}

// Counts shape parses to tell whether kept edges were used again. googletest makes a new fixture
// per test, so no test meets edges built by another.
class EdgeCacheTest : public ::testing::Test {
public:
    void SetUp() override { movie.StepTo(1); }
    // Adds the tree to the scene's rasteriser; answers how many shapes were parsed.
    int32_t Builds(Rasterizer* rasterizer = nullptr) {
        DisplayFrame frame(&movie.scene.host, rasterizer ? rasterizer : movie.scene.rasterizer.get());
        frame.AddTree(&movie.root.root, movie.View());
        // Read before Release. The kept edges must survive both the release and the rasteriser's
        // reset, or a repeated call could never answer 0.
        int32_t built = frame.shapesBuilt;
        frame.Release();
        movie.scene.rasterizer->Reset();
        return built;
    }
    PlacedObject* Square() { return movie.movie.GetOwnObject()->ChildAtDepth(1); }
    PlacedObject* Sprite() { return movie.movie.GetOwnObject()->ChildAtDepth(2); }

    PlayedMovie movie{TwoSquares(), 100, 50, 1};
};

TEST_F(EdgeCacheTest, UnchangedShapesAreNotParsedAgainAndEveryChangeParsesTheShapesItAffects) {
    struct Change {
        const char* name;
        void (*apply)(EdgeCacheTest&);
        int32_t expectBuilds;
    };
    // The changes pile up on one movie, each starting from edges the round before brought up to
    // date. A count of 1 means one square was affected: the sprite has no shape of its own, so
    // moving or tinting it rebuilds just its child. Freeing the caches costs both squares, hence
    // 2.
    const Change changes[] = {
        {"nothing", [](EdgeCacheTest&) {}, 0},
        {"own matrix", [](EdgeCacheTest& t) { t.Square()->matrix.tx += 20; }, 1},
        {"parent matrix moves the child", [](EdgeCacheTest& t) { t.Sprite()->matrix.ty += 20; }, 1},
        {"parent colour reaches the child",
         [](EdgeCacheTest& t) {
             ColorTransform cx;
             cx.redMultiplier = 128;
             cx.UpdateFlags();
             t.Sprite()->SetColorTransform(cx);
         },
         1},
        {"ratio", [](EdgeCacheTest& t) { t.Square()->SetRatio(7); }, 1},
        {"character", [](EdgeCacheTest& t) { t.Square()->character = t.Sprite()->firstChild->character; }, 1},
        {"change mark", [](EdgeCacheTest& t) { t.Square()->Invalidate(PlacedObject::kChanged); }, 1},
        {"descendant mark only", [](EdgeCacheTest& t) { t.Sprite()->Invalidate(PlacedObject::kDescendantChanged); },
         0},
        {"scene frees every cache", [](EdgeCacheTest& t) { t.movie.root.FreeCachedEdges(); }, 2},
    };
    ASSERT_EQ(Builds(), 2);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.apply(*this);
        EXPECT_EQ(Builds(), c.expectBuilds);
        EXPECT_EQ(Builds(), 0);  // and kept again afterwards
    }
}

TEST_F(EdgeCacheTest, AnotherRasteriserBuildsItsOwnEdges) {
    ASSERT_EQ(Builds(), 2);
    RenderScene other(100, 50, DibSurface::kArgb32, 4);
    EXPECT_EQ(Builds(other.rasterizer.get()), 2);
    // Back on the first rasteriser both shapes are parsed again, so the build for the other one
    // replaced the kept edges instead of standing beside them.
    EXPECT_EQ(Builds(), 2);
}

TEST_F(EdgeCacheTest, FramesDrawnFromKeptEdgesEqualFreshOnes) {
    // Builds edges for the unchanged movie, so the changes below meet kept edges that are out of
    // date.
    ASSERT_TRUE(movie.Draw());
    ColorTransform cx;
    cx.greenMultiplier = 64;
    cx.UpdateFlags();
    Sprite()->SetColorTransform(cx);
    // 140 twips are 7 pixels: the square now covers 12 to 27, still clear of the other at 50.
    Square()->matrix.tx += 140;
    ASSERT_TRUE(movie.Draw());  // the square and the sprite's child from new edges
    ASSERT_TRUE(movie.Draw());  // both from kept edges

    // Gets the same changes before its first draw, so its picture cannot hold edges from an
    // earlier state.
    PlayedMovie fresh(TwoSquares(), 100, 50, 1);
    fresh.StepTo(1);
    fresh.movie.GetOwnObject()->ChildAtDepth(2)->SetColorTransform(cx);
    fresh.movie.GetOwnObject()->ChildAtDepth(1)->matrix.tx += 140;
    ASSERT_TRUE(fresh.Draw());
    EXPECT_TRUE(SurfacesEqual(*movie.scene.surface, *fresh.scene.surface, "kept-edges"));
}

}  // namespace

namespace {

// A parent with plain children at the given depths (no characters: only the list).
struct DepthList {
    explicit DepthList(std::initializer_list<int32_t> depths) {
        for (int32_t d : depths) {
            PlacedObject* o = new PlacedObject;
            o->scene = &scene;
            o->depth = d;
            // Assigned, not added, so the object carries no change mark when it is linked. After
            // that the scene has it: nothing here deletes it.
            o->flags = PlacedObject::kVisible;
            scene.LinkByDepth(&scene.root, o, true);
        }
    }
    std::vector<int32_t> Depths() const {
        std::vector<int32_t> out;
        for (PlacedObject* c = scene.root.firstChild; c; c = c->nextSibling) out.push_back(c->depth);
        return out;
    }
    SceneRoot scene;
};

TEST(SceneSwapDepths, ExchangesOrMovesAndKeepsTheListSorted) {
    struct Case {
        const char* name;
        int32_t depth1, depth2;
        std::vector<int32_t> expectDepths;
        int32_t movedNowAt;  // where the object from depth1 ends up (-1000: untouched)
    };
    // Each list starts as 1, 3, 5. Moving 1 to 9 leaves 3, 5, 9, and moving 5 to 2 leaves 1, 2, 3.
    // An exchange gives the same depths as before, so there only the checks on the objects
    // themselves can show it happened.
    const Case cases[] = {
        {"exchange", 1, 5, {1, 3, 5}, 5},
        {"to an empty depth above", 1, 9, {3, 5, 9}, 9},
        {"to an empty depth between", 5, 2, {1, 2, 3}, 2},
        {"nothing at depth1", 4, 5, {1, 3, 5}, -1000},
        {"equal depths", 3, 3, {1, 3, 5}, -1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DepthList list{1, 3, 5};
        // Both are looked up before the call, since afterwards the same depths may hold other
        // objects. Either is null where the case names an empty depth.
        PlacedObject* first = list.scene.root.ChildAtDepth(c.depth1);
        PlacedObject* second = list.scene.root.ChildAtDepth(c.depth2);
        list.scene.SwapDepths(&list.scene.root, c.depth1, &list.scene.root, c.depth2);
        EXPECT_EQ(list.Depths(), c.expectDepths);
        // Nothing may have moved here. When depth 4 is asked for, `first` is null; for equal
        // depths it is the object at 3, which must not gain a script mark.
        if (c.movedNowAt == -1000) {
            if (first) {
                EXPECT_FALSE(first->flags & PlacedObject::kScriptChanged);
            }
            continue;
        }
        ASSERT_TRUE(first);
        EXPECT_EQ(first->depth, c.movedNowAt);
        EXPECT_EQ(list.scene.root.ChildAtDepth(c.movedNowAt), first);
        EXPECT_TRUE(first->flags & PlacedObject::kScriptChanged);
        EXPECT_TRUE(first->flags & PlacedObject::kChanged);
        if (second) {
            EXPECT_EQ(second->depth, c.depth1);
            EXPECT_TRUE(second->flags & PlacedObject::kScriptChanged);
        }
    }
}

TEST(SceneSwapDepths, MovesBetweenParents) {
    DepthList list{1, 2};
    PlacedObject* a = list.scene.root.ChildAtDepth(1);
    PlacedObject* b = list.scene.root.ChildAtDepth(2);
    PlacedObject* child = new PlacedObject;
    child->scene = &list.scene;
    child->depth = 7;
    list.scene.LinkByDepth(b, child, true);
    // Nothing stands at depth 4 under `a`, so this is a move and not an exchange. Both parents
    // must be marked, because one list lost the child and the other gained it.
    list.scene.SwapDepths(b, 7, a, 4);
    EXPECT_EQ(b->firstChild, nullptr);
    EXPECT_EQ(a->ChildAtDepth(4), child);
    EXPECT_EQ(child->parent, a);
    EXPECT_TRUE(a->flags & PlacedObject::kChildListChanged);
    EXPECT_TRUE(b->flags & PlacedObject::kChildListChanged);
}

TEST(SceneTransforms, EqualOnlyWhenBothMatrixAndColourAgreeInOneNumberForm) {
    // 0x8000 in 16.16 is 0x8000 / 0x10000 = 0.5, so this matrix and the float one below say the
    // same in two number forms and must compare equal.
    const Matrix fixedHalf = Matrix::Fixed(0x8000, 0, 0, 0x8000, 10, 20);
    Matrix floatHalf;
    floatHalf.SetScaleFloat(0.5f, 0.5f);
    floatHalf.tx = 10;
    floatHalf.ty = 20;
    ColorTransform plain, tinted;
    tinted.redMultiplier = 10;
    tinted.UpdateFlags();
    Matrix moved = fixedHalf;
    moved.tx = 11;
    EXPECT_TRUE(SceneRoot::TransformsEqual(fixedHalf, fixedHalf, plain, plain));
    EXPECT_TRUE(SceneRoot::TransformsEqual(fixedHalf, floatHalf, plain, plain));
    EXPECT_FALSE(SceneRoot::TransformsEqual(fixedHalf, moved, plain, plain));
    EXPECT_FALSE(SceneRoot::TransformsEqual(fixedHalf, fixedHalf, plain, tinted));
}

}  // namespace

namespace {

TEST(SceneDetach, TheObjectLeavesItsParentAliveAndWhereItWasDrawnIsDirty) {
    TrackedScene t;
    PlacedObject* parent = new PlacedObject;
    parent->scene = &t.scene;
    parent->depth = 1;
    t.scene.LinkByDepth(&t.scene.root, parent, true);
    PlacedObject* child = new PlacedObject;
    child->scene = &t.scene;
    child->depth = 3;
    t.scene.LinkByDepth(parent, child, true);
    // Nothing is drawn in this test, so the bounds and the flag below tell the scene by hand where
    // the child was last seen. The detach must make that area dirty.
    child->bounds = Rect{40, 60, 40, 60};
    child->flags |= PlacedObject::kBoundsDrawn;
    parent->flags &= ~PlacedObject::kChildListChanged;

    t.scene.DetachChild(child);
    EXPECT_EQ(parent->firstChild, nullptr);
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(child->nextSibling, nullptr);
    EXPECT_EQ(child->depth, SceneRoot::kOutOfTimelineDepth);
    EXPECT_TRUE(child->flags & PlacedObject::kScriptChanged);
    EXPECT_TRUE(parent->flags & PlacedObject::kChildListChanged);
    RenderTarget* stage = t.scene.StageTarget();
    ASSERT_EQ(stage->dirtyCount, 1);
    EXPECT_TRUE(stage->dirtyRects[0].ContainsRect(Rect{40, 60, 40, 60}));

    // A second detach finds no parent and changes nothing.
    stage->ClearDirty();
    t.scene.DetachChild(child);
    EXPECT_EQ(stage->dirtyCount, 0);
    // The detach took the child out of the tree without freeing it, so the test has to. The parent
    // is still linked and stays with the scene.
    delete child;
}

}  // namespace

TEST(SceneLifecycle, CreateRootObjectRemakesTheRootAndHoldsOneStageReference) {
    SceneRoot scene;
    scene.rootCharacter.reset(new Definition(nullptr, 0, kKindSprite, 0));
    // Three rounds on one scene: if a call added a stage reference without dropping the earlier
    // one, the count would reach 3 by the last round.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        DisturbRoot(scene.root);
        scene.CreateRootObject();
        const PlacedObject& root = scene.root;
        EXPECT_TRUE(SceneRoot::TransformsEqual(root.matrix, Matrix(), ColorTransform(), ColorTransform()));
        EXPECT_EQ(root.flags, PlacedObject::kVisible);
        EXPECT_EQ(root.xScale, 100);
        EXPECT_EQ(root.yScale, 100);
        EXPECT_EQ(root.rotation, 0);
        EXPECT_EQ(root.skewX, 0);
        EXPECT_EQ(root.character, scene.rootCharacter.get());
        EXPECT_EQ(root.scene, &scene);
        ASSERT_NE(scene.StageTarget(), nullptr);
        EXPECT_EQ(scene.rootTarget, scene.StageTarget());
        EXPECT_EQ(scene.StageTarget()->refCount, 1);  // not one more per call
    }
}

TEST(SceneLifecycle, TeardownEndsEveryRegistrationFreesTheCharacterAndReleasesTheStage) {
    SceneRoot scene;
    scene.rootCharacter.reset(new Definition(nullptr, 0, kKindSprite, 0));
    scene.CreateRootObject();
    PlacedObject objects[3];
    // These live on the stack, so the scene may list them but must not delete them; the teardown
    // clears their `registration` and leaves the objects alone.
    for (PlacedObject& o : objects) ASSERT_TRUE(scene.RegisterObject(&o));
    EXPECT_TRUE(scene.RegisterObject(&objects[1]));  // once only
    scene.trackedObject = &objects[2];
    // Someone else holding the stage target keeps it alive past the teardown.
    RenderTarget* stage = scene.StageTarget();
    // Without this reference the teardown could drop the last one, and the count read below would
    // belong to a freed target.
    stage->AddRef();

    scene.Teardown();
    for (PlacedObject& o : objects) EXPECT_EQ(o.registration, nullptr);
    EXPECT_TRUE(scene.objectList.IsEmpty());
    EXPECT_EQ(scene.trackedObject, nullptr);
    EXPECT_EQ(scene.rootCharacter, nullptr);
    EXPECT_EQ(scene.root.character, nullptr);
    EXPECT_EQ(scene.rootTarget, nullptr);
    EXPECT_EQ(scene.stageTarget, nullptr);
    EXPECT_EQ(stage->refCount, 1);
    stage->Release();
    scene.Teardown();  // a second teardown (the scene's destructor) finds nothing to do
}

TEST(SceneLifecycle, ObjectsThatGoLeaveTheObjectList) {
    // Two ways for an object to go: the scene removes it from the tree, or its owner deletes it
    // without calling the scene. Both must leave the same result.
    struct Case {
        const char* name;
        bool throughTheScene;  // removed at its depth, else deleted by its owner
    };
    const Case cases[] = {{"removed at its depth", true}, {"deleted directly", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DepthList list{1, 2};
        PlacedObject* gone = list.scene.root.ChildAtDepth(1);
        PlacedObject* kept = list.scene.root.ChildAtDepth(2);
        if (!c.throughTheScene) {
            gone = new PlacedObject;  // outside the tree: nothing but its owner sees it go
            gone->scene = &list.scene;
        }
        ASSERT_TRUE(list.scene.RegisterObject(gone));
        ASSERT_TRUE(list.scene.RegisterObject(kept));
        list.scene.trackedObject = gone;
        // A walk of the list standing on the object that goes steps on to the next.
        PtrListIterator walk(&list.scene.objectList);
        ASSERT_EQ(walk.Next(), kept);
        if (c.throughTheScene) {
            list.scene.RemoveAtDepth(&list.scene.root, 1);
        } else {
            delete gone;
        }
        EXPECT_EQ(walk.Next(), nullptr);
        EXPECT_EQ(list.scene.trackedObject, nullptr);
        // The object may no longer exist, so its address is only a key to look for; the test does
        // not read through it.
        EXPECT_FALSE(list.scene.objectList.Contains(gone));
        EXPECT_TRUE(list.scene.objectList.Contains(kept));
    }
}

TEST(SceneLifecycle, ForgetObjectKeepsOthersTracked) {
    SceneRoot scene;
    PlacedObject a, b;
    scene.RegisterObject(&a);
    scene.RegisterObject(&b);
    scene.trackedObject = &b;
    // Clears the link of the object named and no other. The tracked object stays, since it is
    // dropped only when it is the one that goes.
    scene.ForgetObject(&a);
    EXPECT_EQ(a.registration, nullptr);
    EXPECT_EQ(b.registration, &scene.objectList);
    EXPECT_EQ(scene.trackedObject, &b);
    scene.ForgetObject(&a);  // again: nothing
    EXPECT_TRUE(scene.objectList.Contains(&b));
}

TEST(SceneLifecycle, SetRasterizerAnswersTheOneItReplaces) {
    SceneRoot scene;
    Rasterizer first, second;
    // A new scene has no rasteriser, so the first call answers null. Later calls hand back the
    // previous one, which lets a caller restore it.
    EXPECT_EQ(scene.SetRasterizer(&first), nullptr);
    EXPECT_EQ(scene.SetRasterizer(&second), &first);
    EXPECT_EQ(scene.rasterizer, &second);
}
