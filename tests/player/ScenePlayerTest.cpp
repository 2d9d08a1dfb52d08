// The scene root as a player's movies use it.

#include <gtest/gtest.h>

#include "asm-lib/MovieWriter.h"
#include "movie/SceneRoot.h"
#include "render/RenderTarget.h"
#include "support/PlayerFixtures.h"
#include "support/SceneFixtures.h"

namespace {

using SceneBackgroundPlayer = PlayerTest;

// Builds two frames at 12 frames a second. The optional second colour is written after the first
// ShowFrame, so it belongs to frame index 1 and is met only once playback gets there.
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
    // Red sits in the lowest byte and alpha in the highest, so 0x10, 0x20, 0x30 reads back as
    // 0xff302010.
    EXPECT_EQ(player.scene.GetBackgroundColor(), 0xff302010u);
    // A frame lasts about 83 ms at this rate and each step adds 20 ms, so 20 steps are ample, and
    // the bound keeps a stalled movie from hanging the test.
    for (int i = 0; i < 20 && player.levels.MainMovie()->GetCurrentFrame() < 1; i++) {
        player.timing.Tick(true);
        clock.Advance(20);
    }
    // Without this the next check could pass simply because the later tag was never reached. Had
    // that tag counted, the colour would be 0xff030201.
    ASSERT_EQ(player.levels.MainMovie()->GetCurrentFrame(), 1);
    EXPECT_EQ(player.scene.GetBackgroundColor(), 0xff302010u);

    player.Open(WriteMovie(ColouredMovie(0x40, 0x50, 0x60, false), "second.qvx").c_str(), true);
    EXPECT_EQ(player.scene.GetBackgroundColor(), 0xff605040u);
}

using SceneLifecyclePlayer = PlayerTest;

// The same player opens both movies, so the second pass checks what Open restores after
// DisturbRoot has had the root. The reference count must be 1 again and not grow with each movie.
TEST_F(SceneLifecyclePlayer, EachMovieStartsWithAFreshRootAndTheSameStageReference) {
    HeadlessMoviePlayer player;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        player.Open(WriteMovie(ColouredMovie(0x10, 0x20, 0x30, false), "lifecycle.qvx").c_str(), true);
        EXPECT_EQ(player.scene.root.xScale, 100);
        EXPECT_TRUE(player.scene.root.flags & PlacedObject::kVisible);
        EXPECT_EQ(player.scene.root.scene, &player.scene);
        ASSERT_NE(player.scene.rootTarget, nullptr);
        EXPECT_EQ(player.scene.rootTarget, player.scene.StageTarget());
        EXPECT_EQ(player.scene.rootTarget->refCount, 1);
        DisturbRoot(player.scene.root);
    }
}

TEST_F(SceneLifecyclePlayer, AnObjectRegisteredWithAPlayerOutlivesItSafely) {
    // Declared outside the block so that it is destroyed after the player.
    PlacedObject survivor;
    {
        HeadlessMoviePlayer player;
        player.Open(WriteMovie(ColouredMovie(0x10, 0x20, 0x30, false), "outlived.qvx").c_str(), true);
        // If registration failed, the null check below would prove nothing.
        ASSERT_TRUE(player.scene.RegisterObject(&survivor));
    }
    // Its own destructor, later, must not reach the gone scene's list.
    EXPECT_EQ(survivor.registration, nullptr);
}

}  // namespace
