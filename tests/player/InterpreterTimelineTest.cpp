// Timeline actions of the first frame's script on the main movie: navigation, play and
// stop, SetTarget, clip properties by number and the target path of a clip.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/InterpreterTest.h"

namespace {

// Each test assembles a script, plays it in a small movie or through the base class's Run, and
// compares what is left behind: the current frame, the traces, the flags or the load requests. The
// two tables, one for timeline actions and one for requests, feed parameterized tests that check
// every row alike, while behaviour needing its own movie layout or a second script has a test of
// its own. Traces and frames are read after RunActions, requests only after ProcessLoadRequests
// has also run.
struct TimelineCase {
    const char* name;
    const char* source;
    int32_t frame;  // the main timeline's frame afterwards (0 first)
    // Compared as a whole list, so a row that leaves it out demands that its script traces
    // nothing.
    std::vector<std::string> traces = {};
};
std::ostream& operator<<(std::ostream& out, const TimelineCase& c) { return out << c.name; }

class TimelineActionTest : public InterpreterTest, public ::testing::WithParamInterface<TimelineCase> {
protected:
    // Five frames; frame 3 (0 first) is labelled "three".
    void RunOnFiveFrames(const std::string& source) {
        MovieWriter w(9);
        w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
        w.DoAction(ActionAssembler::AssembleOrDie(source)).ShowFrame();
        // The label belongs to the frame that the next ShowFrame closes. Three are closed before
        // it, so "three" names index 3, and the last ShowFrame makes five frames in all.
        w.ShowFrame().ShowFrame().FrameLabel("three").ShowFrame().ShowFrame().End();
        player.Open(WriteMovie(w).c_str(), true);
        player.RunActions(0);
    }
};

TEST_P(TimelineActionTest, MovesTheTarget) {
    const TimelineCase& c = GetParam();
    RunOnFiveFrames(c.source);
    // Stops the test here, since the next line dereferences the movie.
    ASSERT_NE(player.levels.MainMovie(), nullptr);
    EXPECT_EQ(player.levels.MainMovie()->GetCurrentFrame(), c.frame);
    EXPECT_EQ(player.traces, c.traces);
    EXPECT_FALSE(player.IsAborting());
}

// Two ways of counting meet here. GoToFrame takes an index from 0, so 2 ends on frame 2, which
// property 4 reports as 3; GoToFrameByValue counts from 1, so a pushed 3 ends on index 2. In the
// SetTarget row the jump to 3 is ignored, the empty target brings the main timeline back, and
// NextFrame then goes from 0 to 1; had the jump worked, the result would be 4.
const TimelineCase kTimelineCases[] = {
    {"GoToFrame", "GoToFrame 3", 3},
    {"NextFrame", "NextFrame", 1},
    {"PreviousFrameStopsAtZero", "PreviousFrame", 0},
    {"GoToLabel", "GoToLabel \"three\"", 3},
    {"GoToMissingLabelDoesNothing", "GoToLabel \"nowhere\"", 0},
    {"CurrentFrameIsOneBased", "GoToFrame 2\nPush \"\" 4\nGetClipProperty\nTrace", 2, {"3"}},
    {"TotalFrames", "Push \"\" 5\nGetClipProperty\nTrace", 0, {"5"}},
    {"ClipPropertyOfNothing", "Push \"nowhere\" 5\nGetClipProperty\nTrace", 0, {"undefined"}},
    {"SetTargetToNothingDisablesTimelineActions", "SetTarget \"nowhere\"\nGoToFrame 3\nSetTarget \"\"\nNextFrame", 1},
    {"SetTargetByValueToNothing", "Push \"nowhere\"\nSetTargetByValue\nGoToFrame 3", 0},
    {"RootPath", "Push \"_root\"\nGetVariable\nTargetPathOf\nTrace", 0, {"_level0"}},
    {"TargetPathOfNonClip", "Push 5\nTargetPathOf\nTrace", 0, {"undefined"}},
    {"GoToFrameByValueAndPlay", "Push 3\nGoToFrameByValue Play\nPush \"\" 4\nGetClipProperty\nTrace", 2, {"3"}},
};
INSTANTIATE_TEST_SUITE_P(Interpreter, TimelineActionTest, ::testing::ValuesIn(kTimelineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimelineActionTest, StopAndPlaySetThePlayingFlag) {
    RunOnFiveFrames("Stop");
    EXPECT_FALSE(player.levels.MainMovie()->GetFlags() & Timeline::kPlaying);
    player.traces.clear();
    QueueRaw(ActionAssembler::AssembleOrDie("Play"));
    player.RunActions(0);
    // Raw code has no target timeline: Play does nothing there.
    EXPECT_FALSE(player.levels.MainMovie()->GetFlags() & Timeline::kPlaying);
}

TEST_F(TimelineActionTest, PlayRestartsTheTimeline) {
    RunOnFiveFrames("Stop\nPlay");
    // Either bit satisfies this, so the test does not fix which of the two Play leaves set.
    EXPECT_TRUE(player.levels.MainMovie()->GetFlags() & (Timeline::kPlaying | Timeline::kPlayRequested));
}

struct UrlCase {
    const char* name;
    const char* source;
    std::string url, target, body;
    uint32_t flags;
};
std::ostream& operator<<(std::ostream& out, const UrlCase& c) { return out << c.name; }

class UrlActionTest : public InterpreterTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(UrlActionTest, QueuesTheRequest) {
    const UrlCase& c = GetParam();
    Run(c.source);
    player.loading.ProcessLoadRequests(false);
    // Must hold before index 0 is read, and also catches a request sent twice.
    ASSERT_EQ(player.requests.size(), 1u);
    EXPECT_EQ(player.requests[0].url, c.url);
    EXPECT_EQ(player.requests[0].target, c.target);
    EXPECT_EQ(player.requests[0].body, c.body);
    // Only the low byte is compared: higher bits may vary freely, and a row expecting a flag above
    // 0xFF could never match.
    EXPECT_EQ(player.requests[0].flags & 0xFFu, c.flags);
}

// Level 0's root always holds the player's version.
const std::string kVersionPair = "%24version=WIN+9%2C0%2C45%2C0";

// Rows join kVersionPair into their texts while this array is initialized, so it has to stay
// defined above. The variables follow a "?" when the address has no query and an "&" when it has
// one; a bare host first gets a "/". The mail row shows that leading spaces do not hide the scheme
// and are kept in the address.
const UrlCase kUrlCases[] = {
    {"GetUrl", "GetUrl \"http://a/b\" \"_blank\"", "http://a/b", "_blank", "", 0},
    {"GetUrlByValueWithoutVariables", "Push \"http://a/\" \"_self\"\nGetUrlByValue 0", "http://a/", "_self", "", 0},
    {"GetSendsTheTimelinesVariables",
     "Push \"n\" \"a b\"\nSetVariable\nPush \"http://a/x\" \"\"\nGetUrlByValue Get", "http://a/x?" + kVersionPair + "&n=a+b", "", "", 1},
    {"GetAddsToAQuery", "Push \"n\" 1\nSetVariable\nPush \"http://a/x?q=2\" \"\"\nGetUrlByValue Get",
     "http://a/x?q=2&" + kVersionPair + "&n=1", "", "", 1},
    {"GetGivesAHostItsPath", "Push \"http://a\" \"\"\nGetUrlByValue Get", "http://a/?" + kVersionPair, "", "", 1},
    {"PostSendsThemAsBody", "Push \"n\" 1\nSetVariable\nPush \"http://a/x\" \"\"\nGetUrlByValue Post", "http://a/x",
     "", kVersionPair + "&n=1", 2},
    {"MailUrlsCarryNoVariables", "Push \"n\" 1\nSetVariable\nPush \"  mailto:x@y\" \"\"\nGetUrlByValue Get",
     "  mailto:x@y", "", "", 1},
    {"LoadIntoLevel", "Push \"m.qvx\" \"_level2\"\nGetUrlByValue LoadClip", "m.qvx", "_level2", "",
     LoadRequest::kTargetIsClipPath},
    {"LoadIntoRootOfLevel0", "Push \"m.qvx\" \"/\"\nGetUrlByValue LoadClip", "m.qvx", "_level0", "",
     LoadRequest::kTargetIsClipPath},
};
INSTANTIATE_TEST_SUITE_P(Interpreter, UrlActionTest, ::testing::ValuesIn(kUrlCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterpreterTest, LoadIntoAMissingClipIsDropped) {
    Run("Push \"m.qvx\" \"nowhere\"\nGetUrlByValue LoadClip");
    // Processed as in the request table's test, so an empty list means the load was dropped and
    // not that it is still waiting.
    player.loading.ProcessLoadRequests(false);
    EXPECT_TRUE(player.requests.empty());
}

// Enumerating a clip pushes its named children first, then its object's variables; the
// script pops them in the other order.
TEST_F(InterpreterTest, EnumerateClipGivesChildrenThenVariables) {
    MovieWriter w(9);
    w.SetFrameRect(0, 11000, 0, 8000);
    MovieWriter inner(9);
    inner.ShowFrame();
    w.DefineSprite(1, inner);
    // Both placements share sprite 1, so only their names tell the children apart in the traces.
    for (uint16_t depth : {3, 5}) {
        PlaceRecord place;
        place.flags = 0x2 | 0x20;
        place.depth = depth;
        place.id = 1;
        place.name = depth == 3 ? "first" : "second";
        w.Place(place);
    }
    // StoreRegister leaves the value on the stack, so one copy is used up by the comparison and
    // the other stays in r1 for the trace. The loop ends at the first undefined it pops.
    w.DoAction(ActionAssembler::AssembleOrDie("Push \"v\" 1\nSetVariable\nPush \"_root\"\nEnumerateVariable\n"
                                              "loop: StoreRegister r1\nPush undefined\nStrictEquals\nIfTrue done\n"
                                              "Push r1\nTrace\nJump loop\ndone:"));
    w.ShowFrame().End();
    player.Open(WriteMovie(w).c_str(), true);
    player.RunActions(0);
    // The root holds more than "v", such as the player's version, so the children are looked for
    // from the end and "v" anywhere. The size check also keeps the subtraction below from
    // wrapping.
    ASSERT_GE(player.traces.size(), 3u);
    EXPECT_EQ(player.traces[player.traces.size() - 2], "second");
    EXPECT_EQ(player.traces.back(), "first");
    EXPECT_NE(std::find(player.traces.begin(), player.traces.end(), "v"), player.traces.end());
}

// The second frame's two action tags run as a subroutine of the first frame's script.
TEST_F(InterpreterTest, CallFrameRunsThatFramesActionsAndReturns) {
    MovieWriter w(9);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    // CallFrame counts from 1, so 2 means the frame with the two action tags below.
    w.DoAction(ActionAssembler::AssembleOrDie("Push 2\nCallFrame\nPush \"back\"\nTrace")).ShowFrame();
    w.DoAction(ActionAssembler::AssembleOrDie("Push \"called\"\nTrace"));
    w.DoAction(ActionAssembler::AssembleOrDie("Push \"twice\"\nTrace")).ShowFrame();
    // This script must stay silent: it shows that the call ends with its own frame's actions.
    w.DoAction(ActionAssembler::AssembleOrDie("Push \"third frame\"\nTrace")).ShowFrame().End();
    player.Open(WriteMovie(w).c_str(), true);
    player.RunActions(0);
    EXPECT_EQ(player.traces, (std::vector<std::string>{"called", "twice", "back"}));
    // The call runs the other frame's actions without moving the timeline, and its script frame is
    // gone afterwards.
    EXPECT_EQ(player.levels.MainMovie()->GetCurrentFrame(), 0);
    EXPECT_EQ(player.TopScriptFrame(), nullptr);
}

TEST_F(InterpreterTest, CallFrameOfAMissingFrameContinues) {
    EXPECT_EQ(Run("Push 40\nCallFrame\nPush \"next\"\nTrace"), (std::vector<std::string>{"next"}));
}

}  // namespace
