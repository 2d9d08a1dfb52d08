// What a clip handles is recomputed in the frame after its script object, or an object of
// its prototype chain, gained or lost an event handler.
#include <gtest/gtest.h>

#include "movie/Movie.h"
#include "movie/Timeline.h"
#include "player/ActionObject.h"
#include "player/ClipTreeMovie.h"
#include "support/PlayerFixtures.h"

namespace {

// Runs a movie whose clip "a" is placed once and then left alone, so changes in its handler mask
// come from what a test does to the clip's script object.
class HandlerRecompute : public PlayerTest {
protected:
    void SetUp() override {
        MovieWriter w(9);
        w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
        PlaceClipA(w, 9, {}).ShowFrame();
        // Spare frames: MaskAfterAFrame waits for the frame number to change, so the timeline
        // needs somewhere to go for each of a test's calls.
        for (int i = 0; i < 30; ++i) w.ShowFrame();
        w.End();
        player.Open(WriteMovie(w).c_str(), true);
        a = player.script.ResolveTargetClip(nullptr, "/a", nullptr);
        ASSERT_NE(a, nullptr);
        object = player.GetClipObject(a);
        ASSERT_NE(object, nullptr);
    }
    ScriptValue Value(ActionObject* o) {
        ScriptValue v;
        v.SetObjectPointer(o);
        return v;
    }
    // Both names share one plain object that is not a function; the tests read the mask and do not
    // depend on what a call would do.
    ActionObject* WithHandlers() {
        ActionObject* p = player.globals.NewScriptObject(0);
        ActionObject* handler = player.globals.NewScriptObject(0);
        p->SetPropertyByText("onEnterFrame", Value(handler), 0);
        p->SetPropertyByText("onPress", Value(handler), 0);
        return p;
    }
    // The mask after the next frame.
    uint32_t MaskAfterAFrame() {
        Movie* main = player.levels.MainMovie();
        int32_t frame = main->GetCurrentFrame();
        // At 12 frames a second a frame lasts about 83 ms, so about 11 steps of 8 ms reach the
        // next one. The limit of 20 steps (160 ms) ends the loop if the movie never advances.
        for (int i = 0; i < 20 && main->GetCurrentFrame() == frame; ++i) {
            clock.Advance(8);
            player.timing.Tick(true);
        }
        return a->handlerMask;
    }

    HeadlessMoviePlayer player;
    Timeline* a = nullptr;
    ActionObject* object = nullptr;
};

TEST_F(HandlerRecompute, APrototypeChangeInEitherDirectionIsSeen) {
    ActionObject* handlers = WithHandlers();
    object->SetPropertyByText("__proto__", Value(handlers), 0);
    const uint32_t withHandlers = MaskAfterAFrame();
    EXPECT_NE(withHandlers, 0u);
    object->SetPropertyByText("__proto__", Value(player.globals.NewScriptObject(0)), 0);
    EXPECT_EQ(MaskAfterAFrame(), 0u) << "a prototype without handlers replaced one with them";
    // Puts the same object back: the mask must return to its earlier value, and the deletion below
    // then starts from a mask that is not zero.
    object->SetPropertyByText("__proto__", Value(handlers), 0);
    EXPECT_EQ(MaskAfterAFrame(), withHandlers);
    EXPECT_TRUE(object->DeleteProperty(player.script.Intern("__proto__")));
    EXPECT_EQ(MaskAfterAFrame(), 0u) << "the prototype was deleted";
}

}  // namespace
