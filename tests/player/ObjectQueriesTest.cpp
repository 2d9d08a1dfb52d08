// The script properties the movie model reads of display objects: a button's "enabled"
// and a clip's "hitArea", set by a frame script and seen by the button tracker and the
// mouse-target walk.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "movie/ClipActions.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "player/HeadlessMoviePlayer.h"
#include "support/PlayerFixtures.h"

namespace {

constexpr int32_t kTwips = 20;
constexpr uint16_t kSquare = 1;
constexpr uint16_t kButton = 2;
constexpr uint16_t kSprite = 3;
constexpr uint16_t kDepthButton = 1, kDepthSprite = 2, kDepthArea = 3, kDepthPlain = 4;

std::vector<uint8_t> Trace(const std::string& text) {
    return ActionAssembler::AssembleOrDie("Push \"" + text + "\"\nTrace\nEnd");
}

PlaceRecord Named(uint16_t id, uint16_t depth, int32_t xPixels, const std::string& name) {
    PlaceRecord p;
    p.flags = 0x02 | 0x04 | 0x20;
    p.id = id;
    p.depth = depth;
    p.matrix = Matrix::Fixed(0x10000, 0, 0, 0x10000, xPixels * kTwips, 0);
    p.name = name;
    return p;
}

// Stage 400 x 50: a button "b" at x 0, a sprite "s" with a press handler at x 100, the
// sprite "h" at x 200 and "plain" at x 300, each a 40-pixel square. The frame script runs
// the given text first.
MovieWriter Scene(const std::string& frameScript) {
    MovieWriter w(9);
    w.SetFrameRect(0, 400 * kTwips, 0, 50 * kTwips);
    w.RectangleShape(kSquare, Rect::Of(0, 40 * kTwips, 0, 40 * kTwips), 200, 40, 40);
    ButtonConditionEntry press;
    press.transitions = 1 << 2;
    press.actions = Trace("pressed");
    w.DefineButton2(kButton, false, {ButtonRecordEntry::Of(0x0f, kSquare, 1)}, {press});
    MovieWriter inner(9);
    inner.PlaceObject(kSquare, 1, Matrix()).ShowFrame().End();
    w.DefineSprite(kSprite, inner, 1);
    w.Place(Named(kButton, kDepthButton, 0, "b"));
    PlaceRecord handled = Named(kSprite, kDepthSprite, 100, "s");
    handled.flags |= 0x80;
    handled.clipActions = MovieWriter::ClipActionData(9, {{kClipEventPress, 0, Trace("s pressed")}});
    w.Place(handled);
    w.Place(Named(kSprite, kDepthArea, 200, "h"));
    w.Place(Named(kSprite, kDepthPlain, 300, "plain"));
    w.DoAction(ActionAssembler::AssembleOrDie(frameScript + "\nEnd"));
    w.ShowFrame().End();
    return w;
}

class ObjectQueries : public PlayerTest {
protected:
    PlacedObject* Open(HeadlessMoviePlayer& player, const std::string& frameScript) {
        player.SetClientSize(400, 50);
        player.drawsStage = true;  // the view maps stage pixels to the window
        player.Open(WriteMovie(Scene(frameScript)).c_str(), true);
        player.RunActions(0);
        player.view.UpdateScreen();
        return player.levels.MainMovie()->GetOwnObject();
    }
};

constexpr const char* kDisable = "Push \"b\"\nGetVariable\nPush \"enabled\"\nPush false\nSetMember";
constexpr const char* kNameArea = "Push \"s\"\nGetVariable\nPush \"hitArea\"\nPush \"h\"\nGetVariable\nSetMember";

TEST_F(ObjectQueries, FlagPropertiesReadTheScriptValueOrTheDefault) {
    HeadlessMoviePlayer player;
    PlacedObject* root = Open(player, std::string(kDisable) + "\nPush \"s\"\nGetVariable\nPush \"trackAsMenu\"\nPush "
                                                              "1\nSetMember");
    PlacedObject* button = root->ChildAtDepth(kDepthButton);
    PlacedObject* sprite = root->ChildAtDepth(kDepthSprite);
    PlacedObject* plain = root->ChildAtDepth(kDepthPlain);
    ASSERT_TRUE(button && sprite && plain);
    EXPECT_FALSE(player.GetFlagProperty(*button, "enabled", true));
    EXPECT_TRUE(player.GetFlagProperty(*sprite, "trackAsMenu", false));  // 1 reads as true
    // Not set, or no script object at all: the caller's default.
    EXPECT_TRUE(player.GetFlagProperty(*button, "trackAsMenu", true));
    EXPECT_FALSE(player.GetFlagProperty(*plain, "enabled", false));
    EXPECT_TRUE(player.GetFlagProperty(*plain, "enabled", true));
}

TEST_F(ObjectQueries, DisabledButtonRunsNoActions) {
    for (bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "disabled" : "enabled");
        HeadlessMoviePlayer player;
        PlacedObject* root = Open(player, disabled ? kDisable : "Push 0\nPop");
        PlacedObject* button = root->ChildAtDepth(kDepthButton);
        ASSERT_TRUE(button);
        player.traces.clear();
        player.scene.TrackButtonMouse(button, false, 0);
        player.scene.TrackButtonMouse(button, true, 0);
        player.RunActions(0);
        EXPECT_EQ(player.traces, disabled ? std::vector<std::string>{} : std::vector<std::string>{"pressed"});
    }
}

TEST_F(ObjectQueries, HitAreaNamedByScriptTakesTheClipsClicks) {
    HeadlessMoviePlayer player;
    PlacedObject* root = Open(player, kNameArea);
    PlacedObject* sprite = root->ChildAtDepth(kDepthSprite);
    PlacedObject* area = root->ChildAtDepth(kDepthArea);
    ASSERT_TRUE(sprite && area);
    ASSERT_NE(sprite->OwnTimeline(), nullptr);
    EXPECT_EQ(player.GetHitArea(*sprite->OwnTimeline()), area);
    ASSERT_NE(area->OwnTimeline(), nullptr);
    EXPECT_EQ(player.GetHitArea(*area->OwnTimeline()), nullptr);
    // Over the named area the handled clip is the target; over its own square it is not.
    EXPECT_EQ(player.scene.FindMouseTarget(Point{220, 20}, 0), sprite);
    EXPECT_NE(player.scene.FindMouseTarget(Point{120, 20}, 0), sprite);
}

}  // namespace
