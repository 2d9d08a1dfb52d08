#include <gtest/gtest.h>

#include "movie/SceneRoot.h"
#include "platform/DibSurface.h"
#include "render/RenderTarget.h"
#include "support/PlayerFixtures.h"

namespace {

// A scene whose stage tracks dirty areas over a 100 x 100 bitmap.
struct TrackedScene {
    TrackedScene() : bitmap(nullptr, 0, 0) {
        bitmap.CreateScreenCompatible(100, 100);
        scene.StageTarget()->SetTarget(&bitmap);
        scene.StageTarget()->ClearDirty();
    }
    ~TrackedScene() { scene.StageTarget()->SetTarget(nullptr); }
    bool StageDirty() { return scene.StageTarget()->dirtyCount > 0; }

    DibSurface bitmap;
    SceneRoot scene;
};

TEST(SceneBackground, EqualPriorityKeepsTheFirstColourAndOnlyANewColourDirtiesTheStage) {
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

TEST(SceneBackground, InvalidateStageReturnsToWhiteUnlessAColourAboveTheTagsIsSet) {
    TrackedScene t;
    t.scene.SetBackgroundColor(0xff102030u, 1);
    t.scene.StageTarget()->ClearDirty();
    t.scene.InvalidateStage();
    EXPECT_EQ(t.scene.GetBackgroundColor(), 0xffffffffu);
    EXPECT_TRUE(t.StageDirty());
    // The next tag wins again.
    t.scene.SetBackgroundColor(0xff405060u, 1);
    EXPECT_EQ(t.scene.GetBackgroundColor(), 0xff405060u);

    t.scene.SetBackgroundColor(0xff708090u, 2);
    t.scene.StageTarget()->ClearDirty();
    t.scene.InvalidateStage();
    EXPECT_EQ(t.scene.GetBackgroundColor(), 0xff708090u);
    EXPECT_FALSE(t.StageDirty());
}

using SceneBackgroundPlayer = PlayerTest;

MovieWriter ColouredMovie(uint8_t r, uint8_t g, uint8_t b, bool secondColourLater) {
    MovieWriter w(9);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    w.BackgroundColor(r, g, b).ShowFrame();
    if (secondColourLater) w.BackgroundColor(0x01, 0x02, 0x03);
    w.ShowFrame().End();
    return w;
}

TEST_F(SceneBackgroundPlayer, ASecondMovieGetsItsOwnColourAndALaterTagChangesNothing) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(ColouredMovie(0x10, 0x20, 0x30, true), "first.qvx").c_str(), true);
    EXPECT_EQ(player.scene.GetBackgroundColor(), 0xff302010u);
    for (int i = 0; i < 20 && player.MainMovie()->GetCurrentFrame() < 1; i++) {
        player.Tick(true);
        clock.Advance(20);
    }
    ASSERT_EQ(player.MainMovie()->GetCurrentFrame(), 1);
    EXPECT_EQ(player.scene.GetBackgroundColor(), 0xff302010u);

    player.Open(WriteMovie(ColouredMovie(0x40, 0x50, 0x60, false), "second.qvx").c_str(), true);
    EXPECT_EQ(player.scene.GetBackgroundColor(), 0xff605040u);
}

}  // namespace
