// The keyboard focus: tab order by position and by tab index, Tab and Shift+Tab with
// their wrap, the arrow keys, Enter and Space on a focused clip, the focus handlers and
// listeners, the yellow focus rectangle in the stage bitmap, and objects that go or hide
// while they hold the focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "movie/DisplayRender.h"
#include "movie/FocusRect.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "platform/DibSurface.h"
#include "player/KeyEvent.h"
#include "player/PlayerFocus.h"
#include "player/StageDraw.h"
#include "render/RasterHost.h"
#include "render/Rasterizer.h"
#include "support/KeyEvents.h"
#include "support/PlayerFixtures.h"

namespace {

// Builds small movies with a movie writer, opens them in a headless player and checks which object
// holds the focus, what the scripts trace and which pixels are drawn. FocusMovie or ButtonMovie
// makes the bytes, Open or OpenButtons plays them up to the end of the first frame's actions, and
// the tests then send keys through Press or call the focus code directly. Two tests need no movie
// and feed hand-made stops to the candidate and sorting functions. The bitmap tests must switch on
// drawsStage before opening, and they compare the incrementally updated stage with FullRender's
// fresh drawing.
constexpr uint16_t kSquare = 1;      // a 600-twip square shape
constexpr uint16_t kPlainClip = 2;   // a sprite holding the square
constexpr uint16_t kHolderClip = 3;  // a sprite holding two plain clips "x" and "y"
// At the 20 twips a pixel these tests use, 600 twips make a square of 30 pixels.
constexpr int32_t kSide = 600;
constexpr uint32_t kYellow = 0xFFFF00;
// Must match the bytes 0x30, 0xA0, 0x50 given to RectangleShape, since PixelAt returns colours as
// 0xRRGGBB. The yellow and the background follow the same layout.
constexpr uint32_t kSquareColor = 0x30A050;
constexpr uint32_t kBackground = 0x203040;

// One clip on the stage: where it stands (twips), its tab index (-1 none) and whether a
// press handler makes it act as a button.
struct ClipSpec {
    // Serves as the instance name, so it is the last part of the path given to Object and the word
    // after "press", "release" or "key k" in the traces.
    std::string name;
    int32_t x = 0, y = 0;
    int32_t tabIndex = -1;
    bool button = true;
    uint16_t id = kPlainClip;
};

// 65536 is 1.0 in 16.16 fixed point, so the matrix only moves by x and y twips, without scaling or
// skewing.
Matrix At(int32_t x, int32_t y) { return Matrix::Fixed(65536, 0, 0, 65536, x, y); }

// The text has to bring its own closing End; TraceCode and FocusMovie add it for their callers.
std::vector<uint8_t> Code(const std::string& text) { return ActionAssembler::AssembleOrDie(text); }

// The text goes between quotes in the assembler source, so it must not hold a quote itself.
std::vector<uint8_t> TraceCode(const std::string& text) { return Code("Push \"" + text + "\"\nTrace\nEnd"); }

// A 4000 x 3000 twip stage holding the clips at depths 1, 2, ... and running `script` in
// its first frame; a second frame removes the clip at depth 1 (when asked).
MovieWriter FocusMovie(const std::vector<ClipSpec>& clips, const std::string& script, int version = 9) {
    MovieWriter w(version);
    w.SetFrameRect(0, 4000, 0, 3000).SetFrameCount(2);
    w.BackgroundColor(0x20, 0x30, 0x40);
    w.RectangleShape(kSquare, Rect::Of(0, kSide, 0, kSide), 0x30, 0xA0, 0x50);
    // A sprite's content is written as a movie of its own and then wrapped by DefineSprite. The
    // shape it places has to be defined in the outer movie before that.
    MovieWriter plain(version);
    plain.PlaceObject(kSquare, 1, At(0, 0)).ShowFrame();
    w.DefineSprite(kPlainClip, plain);
    MovieWriter holder(version);
    for (int i = 0; i < 2; i++) {
        PlaceRecord place;
        // The flag bits announce the fields that follow: character id, matrix, name and clip
        // actions. A field that is filled in without its bit would not be read by the player.
        place.flags = 0x2 | 0x4 | 0x20 | 0x80;
        place.depth = uint16_t(i + 1);
        place.id = kPlainClip;
        // With squares 600 twips wide, "x" covers 0..600 and "y" 800..1400 inside the holder, so
        // their positions differ.
        place.matrix = At(i * 800, 0);
        place.name = i == 0 ? "x" : "y";
        // 0x400 is the press event. It gives both children a button handler, so they are tab stops
        // even though the holder has no handler.
        place.clipActions = MovieWriter::ClipActionData(version, {{0x400, 0, TraceCode("press " + place.name)}});
        holder.Place(place);
    }
    holder.ShowFrame();
    w.DefineSprite(kHolderClip, holder);
    // Depths follow the order of the list, so the first ClipSpec gets depth 1 and is the one that
    // the second frame removes.
    uint16_t depth = 1;
    for (const ClipSpec& c : clips) {
        PlaceRecord place;
        place.flags = 0x2 | 0x4 | 0x20;
        place.depth = depth;
        place.id = c.id;
        place.matrix = At(c.x, c.y);
        place.name = c.name;
        if (c.button) {
            place.flags |= 0x80;
            // The events are press, release and key press; the last one carries the character it
            // waits for. A clip without these handlers does not act as a button and is no tab stop
            // by itself.
            place.clipActions = MovieWriter::ClipActionData(
                version, {{0x400, 0, TraceCode("press " + c.name)}, {0x800, 0, TraceCode("release " + c.name)},
                          {0x20000, 'k', TraceCode("key k " + c.name)}});
        }
        w.Place(place);
        if (c.tabIndex >= 0) {
            // The tag names the clip by depth, then gives the index, both as 16 bits with the low
            // byte first. Index 0 is written too, because only -1 means none.
            w.Tag(kTagCodeTabIndex, {uint8_t(depth), uint8_t(depth >> 8), uint8_t(c.tabIndex), uint8_t(c.tabIndex >> 8)});
        }
        depth++;
    }
    // The script gets its End here, so callers pass plain statements without one. It runs after
    // the clips of the frame are placed and can therefore reach them by name.
    if (!script.empty()) w.DoAction(Code(script + "\nEnd"));
    w.ShowFrame();
    // This frame is in the file for every test, but it changes nothing until a test moves the
    // playhead onto it with GotoFrame or Tick.
    w.RemoveObject2(1).ShowFrame().End();
    return w;
}


class FocusTest : public PlayerTest {
public:
    // A fatal assertion in here leaves only this helper, not the test that called it, so a test
    // goes on after a failed open and reports further failures.
    void Open(const std::vector<ClipSpec>& clips, const std::string& script = "", int version = 9) {
        path = WriteMovie(FocusMovie(clips, script, version));
        player.Open(path.c_str(), true);
        ASSERT_TRUE(player.timing.IsTimingActive());
        // The first frame's script has to run before a test looks at the stops, because it sets
        // properties such as tabEnabled and _visible and installs the focus handlers.
        player.RunActions();
    }
    // Resolves an absolute path such as "/h/x" from the main movie. The result is null when no
    // clip is found there, which the removal tests use as their check that the clip is gone.
    PlacedObject* Object(const char* target) {
        Timeline* clip = player.script.ResolveTargetClip(nullptr, target, nullptr);
        return clip ? clip->GetOwnObject() : nullptr;
    }
    std::string FocusName() {
        PlacedObject* o = player.focus.ButtonFocus();
        return o ? o->name : "<none>";
    }
    // Presses the key as the shell does after its key down.
    bool Press(KeyEvent key) { return player.focus.HandleKeyForFocus(key, nullptr); }
    // Collects the stops anew on each call, so it also refreshes what ExplicitTabOrder and
    // TabStops report afterwards.
    std::vector<std::string> StopNames() {
        std::vector<std::string> names;
        for (const TabStop& s : player.focus.CollectTabStops()) names.push_back(s.object->name);
        return names;
    }

    // The 4000 x 3000 twip stage shown in 200 x 150 pixels gives 20 twips a pixel, which the pixel
    // positions in the bitmap tests rely on.
    HeadlessMoviePlayer player{200, 150};
    std::string path;
};

TEST_F(FocusTest, StopsByPositionAreOrderedByRowsAndColumnsAndTabVisitsThemInThatOrder) {
    // Placed in another order than they are visited.
    Open({{"low", 0, 200}, {"right", 200, 0}, {"first", 0, 0}});
    // This refers to the returned list rather than copying it, so the entries are checked before
    // the Tab presses below can collect again.
    const std::vector<TabStop>& stops = player.focus.CollectTabStops();
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_FALSE(player.focus.ExplicitTabOrder());
    const char* names[] = {"first", "right", "low"};
    // A key is a third of the left edge plus twice the top edge: "right" gives 200 / 3 = 66 and
    // "low" gives 2 * 200 = 400. A step down thus weighs six times as much as the same step to the
    // right.
    const int32_t keys[] = {0, 66, 400};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(stops[i].object->name, names[i]);
        EXPECT_EQ(stops[i].key, keys[i]);
    }
    EXPECT_EQ(stops[1].bounds, Rect::Of(200, 200 + kSide, 0, kSide));
    // The fourth press is there for the wrap from the last stop to the first.
    for (const char* expected : {"first", "right", "low", "first"}) {
        EXPECT_TRUE(Press(SpecialKey(PlayerKey::kTab)));
        EXPECT_EQ(FocusName(), expected);
    }
}

TEST_F(FocusTest, OneTabIndexLeavesOnlyIndexedStopsInIndexOrder) {
    struct Case {
        std::vector<int32_t> indexes;  // per clip a, b, c, d
        std::vector<std::string> order;
    };
    // One index is enough to drop the stops that have none: {-1, 5, -1, 2} leaves "d" (2) before
    // "b" (5). In {3, 1, 2, 0} the index 0 counts like the others and puts "d" first.
    const Case cases[] = {
        {{-1, 7, -1, -1}, {"b"}},
        {{-1, 5, -1, 2}, {"d", "b"}},
        {{3, 1, 2, 0}, {"d", "b", "c", "a"}},
        {{-1, -1, -1, -1}, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order.front());
        player.Reset();
        std::vector<ClipSpec> clips;
        const char* names[] = {"a", "b", "c", "d"};
        // The clips stand 700 twips apart in one row, so by position they would come as a, b, c,
        // d. Another order can then only come from the indexes.
        for (size_t i = 0; i < 4; i++) clips.push_back({names[i], int32_t(i) * 700, 0, c.indexes[i]});
        Open(clips);
        EXPECT_EQ(StopNames(), c.order);
        const bool indexed = c.indexes != std::vector<int32_t>{-1, -1, -1, -1};
        EXPECT_EQ(player.focus.ExplicitTabOrder(), indexed);
        if (indexed) {
            // Positions replace the indexes as keys.
            const std::vector<TabStop>& stops = player.focus.TabStops();
            for (size_t i = 0; i < stops.size(); i++) EXPECT_EQ(stops[i].key, int32_t(i));
        }
        for (const std::string& expected : c.order) {
            Press(SpecialKey(PlayerKey::kTab));
            EXPECT_EQ(FocusName(), expected);
        }
    }
}

TEST_F(FocusTest, ShiftTabGoesBackAndWrapsFromTheFirstToTheLast) {
    Open({{"a", 0, 0}, {"b", 1000, 0}, {"c", 2000, 0}});
    Press(SpecialKey(PlayerKey::kTab));
    ASSERT_EQ(FocusName(), "a");
    // Starting on "a", the first step back has nothing before it and wraps to "c"; the last step
    // repeats that after a full round.
    for (const char* expected : {"c", "b", "a", "c"}) {
        EXPECT_TRUE(Press(SpecialKey(PlayerKey::kTab, true)));
        EXPECT_EQ(FocusName(), expected);
    }
    // Asked for, the wrap is reported instead of made.
    Press(SpecialKey(PlayerKey::kTab));
    ASSERT_EQ(FocusName(), "a");
    int32_t wrapped = 0;
    // The first argument asks for the backward direction. Given a pointer, the call writes -1 for
    // a wrap at the front and 1 for one at the end.
    player.focus.MoveFocusByTab(true, &wrapped);
    EXPECT_EQ(wrapped, -1);
    // Puts the focus on the last stop, so that the forward move right after it has to pass the
    // end.
    player.focus.SetFocus(Object("/c"), PlayerFocus::kReasonKeyboard, false);
    player.focus.MoveFocusByTab(false, &wrapped);
    EXPECT_EQ(wrapped, 1);
    // With nothing to tab to, the focus goes and the wrap is reported either way.
    player.Reset();
    // The only clip has no handlers, so the list of stops is empty and Tab is not consumed.
    Open({{"plain", 0, 0, -1, false}});
    EXPECT_FALSE(Press(SpecialKey(PlayerKey::kTab)));
    player.focus.MoveFocusByTab(false, &wrapped);
    EXPECT_EQ(wrapped, 1);
    EXPECT_EQ(player.focus.FocusRectObject(), nullptr);
}

TEST_F(FocusTest, TabChildrenFalseHidesTheChildrenButTheClipStaysAStop) {
    const std::string stop = "Push \"h\"\nGetVariable\nPush \"tabEnabled\" true\nSetMember";
    // The leading line break lets this text be appended to the one above. Used alone in the last
    // case, it is cut off with substr(1).
    const std::string hide = "\nPush \"h\"\nGetVariable\nPush \"tabChildren\" false\nSetMember";
    struct Case {
        std::string script;
        std::vector<std::string> stops;
    };
    // The holder has no handler, so it is a stop only with tabEnabled set, while "x" and "y" are
    // stops through their own press handlers. tabChildren false removes those two in either case
    // and leaves the holder's own state as it was.
    const Case cases[] = {
        {"", {"a", "x", "y"}},
        {stop, {"a", "h", "x", "y"}},
        {stop + hide, {"a", "h"}},
        {hide.substr(1), {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        player.Reset();
        // The holder and its child "x" share the corner (0, 1000) and so the key 2000. The sort
        // keeps equal keys in the order they were collected, which is why "h" is expected before
        // "x".
        ClipSpec holder{"h", 0, 1000, -1, false, kHolderClip};
        Open({{"a", 0, 0}, holder}, c.script);
        EXPECT_EQ(StopNames(), c.stops);
    }
}

TEST_F(FocusTest, InvisibleClipsAndClipsThatAreNoButtonsAreNoStops) {
    Open({{"a", 0, 0}, {"plain", 1000, 0, -1, false}, {"hidden", 2000, 0},
          {"enabled", 3000, 0, -1, false}},
         "Push \"hidden\"\nGetVariable\nPush \"_visible\" false\nSetMember\n"
         "Push \"enabled\"\nGetVariable\nPush \"tabEnabled\" true\nSetMember\n"
         "Push \"a\"\nGetVariable\nPush \"tabEnabled\" false\nSetMember");
    // The one survivor has no handler but tabEnabled true. "a" shows the opposite: its handlers do
    // not help once tabEnabled is false. "hidden" has handlers too and drops out through _visible
    // alone.
    EXPECT_EQ(StopNames(), std::vector<std::string>{"enabled"});
}

TEST_F(FocusTest, ArrowsMoveToTheStopAcrossTheDirectionThenTheNearest) {
    // A row of three, a stop below the middle and one below the right one:
    //   l(0,0)  m(1000,0)     r(2000,0)
    //           d(1000,1000)
    //                           e(2400,2000)
    const std::vector<ClipSpec> layout = {
        {"l", 0, 0}, {"m", 1000, 0}, {"r", 2000, 0}, {"d", 1000, 1000}, {"e", 2400, 2000}};
    struct Case {
        const char* from;
        int32_t key;
        const char* to;
    };
    // Across means that the two ranges overlap on the other axis. Down from "r" (columns
    // 2000..2600) picks "e" (2400..3000) over the nearer "d" (1000..1600), which shares no column.
    // Right from "d" finds no shared rows, so "r", 400 twips away, beats "e", 800 twips away.
    const Case cases[] = {
        // Across the direction, the nearer one.
        {"m", PlayerKey::kLeft, "l"},  {"m", PlayerKey::kRight, "r"}, {"m", PlayerKey::kDown, "d"},
        {"d", PlayerKey::kUp, "m"},    {"l", PlayerKey::kRight, "m"}, {"r", PlayerKey::kDown, "e"},
        {"e", PlayerKey::kUp, "r"},
        // Nothing across: the nearest.
        {"d", PlayerKey::kRight, "r"}, {"e", PlayerKey::kLeft, "d"},
        // Nothing in the direction: the focus stays.
        {"l", PlayerKey::kLeft, "l"},  {"m", PlayerKey::kUp, "m"},
    };
    Open(layout);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.key));
        // Each case sets its own start, so none depends on where the one before ended. The
        // keyboard reason also frames the object, and the arrows work only while something is
        // framed.
        player.focus.SetFocus(Object((std::string("/") + c.from).c_str()), PlayerFocus::kReasonKeyboard, false);
        ASSERT_EQ(FocusName(), c.from);
        // The arrow counts as consumed even in the cases where nothing lies in its direction and
        // the focus stays.
        EXPECT_TRUE(Press(SpecialKey(c.key)));
        EXPECT_EQ(FocusName(), c.to);
        EXPECT_EQ(player.focus.FocusRectObject(), player.focus.ButtonFocus());
    }
}

TEST(FocusMoves, CandidateRules) {
    const Rect origin = Rect::Of(1000, 1600, 1000, 1600);
    struct Case {
        const char* what;
        int direction;
        Rect a, b;
        bool aWins;
    };
    // The origin covers 1000..1600 both ways. In the first case a's columns 1500..1800 overlap it
    // and b's 1700..1900 do not, so a wins although it lies 1400 twips below and b only 100. In
    // the second case a's left edge 1600 just meets the origin's right edge, which still counts.
    const Case cases[] = {
        {"down: across beats nearer", PlayerFocus::kDown, Rect::Of(1500, 1800, 3000, 3300),
         Rect::Of(1700, 1900, 1700, 1900), true},
        {"down: edges touching count as across", PlayerFocus::kDown, Rect::Of(1600, 1900, 3000, 3300),
         Rect::Of(1700, 1900, 1700, 1900), true},
        {"right: rows decide", PlayerFocus::kRight, Rect::Of(3000, 3300, 1700, 1900),
         Rect::Of(3000, 3300, 1500, 1800), false},
        {"up: nearer of two across", PlayerFocus::kUp, Rect::Of(1000, 1600, 0, 300),
         Rect::Of(1000, 1600, 500, 800), false},
        {"left: nearer of two across", PlayerFocus::kLeft, Rect::Of(500, 800, 1000, 1600),
         Rect::Of(0, 300, 1000, 1600), true},
        {"down, neither across: wholly below loses", PlayerFocus::kDown, Rect::Of(2000, 2300, 1700, 2000),
         Rect::Of(1800, 2000, 1400, 1700), false},
        {"up, neither across: no below rule, nearer wins", PlayerFocus::kUp, Rect::Of(2000, 2300, 0, 300),
         Rect::Of(3000, 3300, 700, 900), true},
        {"tie keeps the second", PlayerFocus::kDown, Rect::Of(1000, 1600, 2000, 2300),
         Rect::Of(1000, 1600, 2000, 2300), false},
    };
    // Only its address is used, as an object pointer that is not null. There is no real
    // PlacedObject behind it, so the function under test must decide by the bounds alone and never
    // follow the pointer.
    int dummy = 0;
    for (const Case& c : cases) {
        TabStop a{reinterpret_cast<PlacedObject*>(&dummy), c.a, 0};
        TabStop b{reinterpret_cast<PlacedObject*>(&dummy), c.b, 0};
        const TabStop* won = FocusMoveCandidate(origin, c.direction, &a, &b);
        EXPECT_EQ(won, c.aWins ? &a : &b) << c.what;
    }
    // A missing candidate loses to whatever the other one is, in either argument position, so a
    // search can start with null and keep the winner of each round.
    TabStop only{reinterpret_cast<PlacedObject*>(&dummy), Rect::Of(0, 1, 0, 1), 0};
    EXPECT_EQ(FocusMoveCandidate(origin, PlayerFocus::kUp, nullptr, &only), &only);
    EXPECT_EQ(FocusMoveCandidate(origin, PlayerFocus::kUp, &only, nullptr), &only);
}

TEST(TabCandidates, TheListGrowsByFiftyAndSortingKeepsEqualKeysInOrder) {
    HeadlessMoviePlayer player;
    PlayerFocus focus(player);
    // Distinct addresses that tell the stops apart. They are compared but must not be followed as
    // objects.
    int objects[60] = {};
    for (int i = 0; i < 51; i++) {
        focus.AddTabCandidate(TabStop{reinterpret_cast<PlacedObject*>(&objects[i]), Rect(), 0});
        // The 50th entry still fits the first block, so the capacity is exactly 50. The 51st,
        // added after this check, takes it to 100.
        if (i == 49) {
            EXPECT_EQ(focus.TabStops().capacity(), 50u);
        }
    }
    EXPECT_EQ(focus.TabStops().capacity(), 100u);

    std::vector<TabStop> stops;
    const int32_t keys[] = {5, 1, 5, 0, 1};
    for (int i = 0; i < 5; i++) stops.push_back(TabStop{reinterpret_cast<PlacedObject*>(&objects[i]), Rect(), keys[i]});
    SortTabCandidates(stops);
    // The places in the keys array after sorting: key 0 is at 3, the two 1s are at 1 and 4, and
    // the two 5s at 0 and 2. Equal keys stay in their first order, so an unstable sort would fail
    // here.
    const int order[] = {3, 1, 4, 0, 2};
    for (int i = 0; i < 5; i++) EXPECT_EQ(stops[size_t(i)].object, reinterpret_cast<PlacedObject*>(&objects[order[i]]));
    // The division by three truncates toward zero: -7 / 3 is -2, not -3. The top edge 10 adds 20,
    // so the key is 18.
    EXPECT_EQ(GeometricTabKey(Rect::Of(-7, 0, 10, 20)), -2 + 20);
}

TEST_F(FocusTest, EnterAndSpacePressTheFocusedClipAndKeepTheRectangleOnIt) {
    Open({{"a", 0, 0}, {"b", 1000, 0}});
    // Keys other than Tab do nothing while nothing is framed.
    EXPECT_FALSE(Press(SpecialKey(PlayerKey::kEnter)));
    Press(SpecialKey(PlayerKey::kTab));
    ASSERT_EQ(FocusName(), "a");
    // A copy, so that it still holds the first rectangle when the scene's own is compared with it
    // after the key presses.
    const Rect framed = player.scene.focusRect;
    EXPECT_EQ(framed, Rect::Of(0, kSide, 0, kSide));
    for (KeyEvent key : {SpecialKey(PlayerKey::kEnter), CharacterKey(' ')}) {
        player.traces.clear();
        EXPECT_TRUE(Press(key));
        // One key event runs both handlers, press first; no separate key up is sent.
        EXPECT_EQ(player.traces, (std::vector<std::string>{"press a", "release a"}));
        EXPECT_EQ(FocusName(), "a");
        EXPECT_EQ(player.scene.focusObject, Object("/a"));
        EXPECT_EQ(player.scene.focusRect, framed);
    }
    // Other characters pass.
    EXPECT_FALSE(Press(CharacterKey('q')));
}

TEST_F(FocusTest, KeyPressHandlersOfStopsFireForTheirKeyWhateverHasTheFocus) {
    Open({{"a", 0, 0}, {"b", 1000, 0}, {"plain", 2000, 0, -1, false}});
    player.traces.clear();
    // No Tab came before this, so nothing has the focus, yet the key handlers of both button clips
    // run. "plain" has no handlers and adds no trace.
    Press(CharacterKey('k'));
    EXPECT_EQ(player.traces, (std::vector<std::string>{"key k a", "key k b"}));
    player.traces.clear();
    Press(CharacterKey('j'));
    EXPECT_TRUE(player.traces.empty());
}

TEST_F(FocusTest, FocusChangesCallTheHandlersAndTellTheSelectionListeners) {
    // Handlers on "a" and "b" trace the object they are given. The global Selection is replaced by
    // an empty object whose broadcastMessage traces its arguments, so the broadcast shows up in
    // the traces without a registered listener.
    const std::string script =
        "Push \"a\"\nGetVariable\nPush \"onSetFocus\"\nDefineFunction (old) {\n Push \"a set \"\n Push \"old\"\n"
        " GetVariable\n Add\n Trace\n}\nSetMember\n"
        "Push \"a\"\nGetVariable\nPush \"onKillFocus\"\nDefineFunction (next) {\n Push \"a kill \"\n Push \"next\"\n"
        " GetVariable\n Add\n Trace\n}\nSetMember\n"
        "Push \"b\"\nGetVariable\nPush \"onSetFocus\"\nDefineFunction (old) {\n Push \"b set \"\n Push \"old\"\n"
        " GetVariable\n Add\n Trace\n}\nSetMember\n"
        "Push \"_global\"\nGetVariable\nPush \"Selection\" 0\nMakeObject\nSetMember\n"
        "Push \"Selection\"\nGetVariable\nPush \"broadcastMessage\"\nDefineFunction (name, old, next) {\n"
        " Push \"heard \"\n Push \"name\"\n GetVariable\n Add\n Push \" \"\n Add\n Push \"old\"\n GetVariable\n Add\n"
        " Push \" \"\n Add\n Push \"next\"\n GetVariable\n Add\n Trace\n}\nSetMember";
    Open({{"a", 0, 0}, {"b", 1000, 0}}, script, 7);
    player.traces.clear();
    Press(SpecialKey(PlayerKey::kTab));
    Press(SpecialKey(PlayerKey::kTab));
    // The third change takes the focus from "b" to nothing. "b" has no onKillFocus handler, so
    // only the broadcast is traced for it.
    player.focus.SetFocus(nullptr, PlayerFocus::kReasonRestored, false);
    // Focusing what has the focus already tells nobody.
    player.focus.NotifyFocusChange(nullptr);
    // Within one change the old object's onKillFocus runs first, then the new one's onSetFocus and
    // last the broadcast. The handlers get the other object of the change, the broadcast gets the
    // old and the new one.
    const std::vector<std::string> expected = {
        "a set null",
        "heard onSetFocus null _root.a",
        "a kill _root.b",
        "b set _root.a",
        "heard onSetFocus _root.a _root.b",
        "heard onSetFocus _root.b null",
    };
    EXPECT_EQ(player.traces, expected);
    EXPECT_EQ(player.focus.ScriptFocus(), nullptr);
}

TEST_F(FocusTest, AnObjectThatGoesOrHidesTakesTheFocusWithIt) {
    enum How { kRemoved, kHidden, kDetachedParent };
    struct Case {
        const char* how;
        How kind;
    };
    for (Case c : {Case{"removed by the next frame", kRemoved}, Case{"hidden by a script", kHidden},
                   Case{"taken out of the tree with its parent", kDetachedParent}}) {
        SCOPED_TRACE(c.how);
        player.Reset();
        Open({{"a", 0, 0}, {"b", 1000, 0}, {"h", 0, 1000, -1, false, kHolderClip}});
        if (c.kind == kDetachedParent) {
            // The focus sits on a child while its parent is taken out, so the player has to notice
            // that the focused object lies below the detached one.
            player.focus.SetFocus(Object("/h/x"), PlayerFocus::kReasonKeyboard, false);
            ASSERT_EQ(player.scene.focusObject, Object("/h/x"));
            PlacedObject* holder = Object("/h");
            // Detaching hands the object to the test, which deletes it below. The checks stand
            // between the two steps, so the focus must go at the detaching and not only at the
            // destruction.
            player.scene.DetachChild(holder);
            EXPECT_EQ(player.focus.ButtonFocus(), nullptr);
            EXPECT_EQ(player.scene.focusObject, nullptr);
            EXPECT_TRUE(player.scene.focusRect.IsEmpty());
            delete holder;
            // The checks after this point concern "a", which this case neither focuses nor
            // removes.
            continue;
        }
        Press(SpecialKey(PlayerKey::kTab));
        // In the removal case this pointer must not be followed after the frame change; from there
        // on the test asks for "/a" again by path.
        PlacedObject* a = Object("/a");
        ASSERT_EQ(player.focus.ButtonFocus(), a);
        ASSERT_EQ(player.scene.focusObject, a);
        Timeline* clip = a->OwnTimeline();
        EXPECT_TRUE(player.HasKeyFocus(*clip));
        if (c.kind == kHidden) {
            ScriptValue hidden;
            hidden.SetBoolean(false);
            // Property 7 is _visible, so this hides the clip the way a script does.
            player.script.SetClipProperty(clip, 7, hidden);
        } else {
            // Frames count from 0 here, so 1 is the second frame, the one that removes depth 1 and
            // with it "a".
            player.levels.MainMovie()->GotoFrame(1, false);
            player.RunActions();
            ASSERT_EQ(Object("/a"), nullptr);
        }
        EXPECT_EQ(player.focus.ButtonFocus(), nullptr);
        EXPECT_EQ(player.focus.ScriptFocus(), nullptr);
        EXPECT_EQ(player.focus.FocusRectObject(), nullptr);
        EXPECT_EQ(player.scene.focusObject, nullptr);
        EXPECT_TRUE(player.scene.focusRect.IsEmpty());
        // Tab goes on from the start.
        Press(SpecialKey(PlayerKey::kTab));
        // With "a" gone, "b" at (1000, 0) has the key 333 and comes before the holder's children,
        // whose keys start at 2000.
        EXPECT_EQ(FocusName(), "b");
    }
}

TEST_F(FocusTest, DeactivatingTheWindowClearsTheFocus) {
    Open({{"a", 0, 0}});
    Press(SpecialKey(PlayerKey::kTab));
    ASSERT_EQ(FocusName(), "a");
    // Activating must leave the focus alone, so the loss after the next call is due to the
    // deactivation only.
    player.input.HandleActivate(true, true);
    EXPECT_EQ(FocusName(), "a");
    player.input.HandleActivate(false, true);
    EXPECT_EQ(FocusName(), "<none>");
    EXPECT_EQ(player.scene.focusObject, nullptr);
}

TEST_F(FocusTest, TheFocusRectangleFollowsTheOwnAndThePlayersSetting) {
    struct Case {
        const char* script;
        bool shown;
    };
    // The clip's own _focusrect decides when it is set, and the one set on the main timeline
    // counts only otherwise. The last case sets them against each other, and the clip's true wins.
    const Case cases[] = {
        {"", true},
        {"Push \"a\"\nGetVariable\nPush \"_focusrect\" false\nSetMember", false},
        {"Push \"_focusrect\" false\nSetVariable", false},
        {"Push \"_focusrect\" false\nSetVariable\nPush \"a\"\nGetVariable\nPush \"_focusrect\" true\nSetMember", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        player.Reset();
        Open({{"a", 0, 0}}, c.script);
        Press(SpecialKey(PlayerKey::kTab));
        // The setting governs only the frame: the clip takes the focus from Tab whether or not a
        // rectangle is shown.
        EXPECT_EQ(FocusName(), "a");
        EXPECT_EQ(player.focus.FocusRectShown(), c.shown);
        EXPECT_EQ(player.scene.focusObject != nullptr, c.shown);
    }
}

TEST_F(FocusTest, TheRectangleFollowsAPropertyWriteOnTheObjectOrAnAncestor) {
    ClipSpec holder{"h", 0, 1000, -1, false, kHolderClip};
    Open({{"a", 0, 0}, holder});
    struct Case {
        const char* focused;
        const char* moved;
        int32_t property;
        double value;
        Rect expected;
    };
    // Property 0 is _x and 1 is _y, given in pixels: 50 pixels are 1000 twips. In the second case
    // "y" stands 800 twips into the holder, so moving the holder to 100 pixels puts the frame at
    // 800 across and 2000 down.
    const Case cases[] = {
        {"/a", "/a", 0, 50, Rect::Of(1000, 1000 + kSide, 0, kSide)},
        {"/h/y", "/h", 1, 100, Rect::Of(800, 800 + kSide, 2000, 2000 + kSide)},
        // Another object's move leaves it.
        {"/a", "/h", 0, 10, Rect::Of(0, kSide, 0, kSide)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moved);
        // The cases share one movie, so the focus is dropped and the positions changed by earlier
        // cases are put back: x of both clips to 0, and y of the holder to 50 pixels.
        player.focus.SetFocus(nullptr, PlayerFocus::kReasonRestored, false);
        for (const char* t : {"/a", "/h"}) {
            ScriptValue zero;
            zero.SetInt32(0, player.ObjectHost().Heap());
            player.script.SetClipProperty(player.script.ResolveTargetClip(nullptr, t, nullptr), 0, zero);
        }
        ScriptValue y;
        y.SetInt32(50, player.ObjectHost().Heap());
        player.script.SetClipProperty(player.script.ResolveTargetClip(nullptr, "/h", nullptr), 1, y);
        // The focus comes before the write on purpose: the rectangle is first taken at the old
        // place, and only the property write can bring it to the expected one.
        player.focus.SetFocus(Object(c.focused), PlayerFocus::kReasonKeyboard, false);
        ASSERT_TRUE(player.focus.FocusRectShown());
        ScriptValue v;
        v.SetInt32(int32_t(c.value), player.ObjectHost().Heap());
        player.script.SetClipProperty(player.script.ResolveTargetClip(nullptr, c.moved, nullptr), c.property, v);
        EXPECT_EQ(player.scene.focusRect, c.expected);
    }
}

TEST_F(FocusTest, PanelModeTakesTheFocusAwayAndGivesItBack) {
    Open({{"a", 0, 0}, {"b", 1000, 0}});
    Press(SpecialKey(PlayerKey::kTab));
    ASSERT_EQ(FocusName(), "a");
    player.focus.EnterPanelFocusMode();
    EXPECT_TRUE(player.focus.InPanelMode());
    EXPECT_EQ(FocusName(), "<none>");
    // Without a panel there is nothing to tab to.
    EXPECT_TRUE(player.focus.CollectTabStops().empty());
    EXPECT_FALSE(Press(SpecialKey(PlayerKey::kTab)));
    // Leaving gives back both what was focused on entering and its frame, without a key press.
    player.focus.LeavePanelFocusMode();
    EXPECT_FALSE(player.focus.InPanelMode());
    EXPECT_EQ(FocusName(), "a");
    EXPECT_TRUE(player.focus.FocusRectShown());
    // Entered without a rectangle shown, the focus comes back unframed.
    player.focus.SetFocus(Object("/b"), PlayerFocus::kReasonMouse, false);
    // The frame is emptied by hand before entering, because the mode has to remember whether one
    // was shown and not just which object had the focus.
    player.scene.focusRect.SetEmpty();
    player.focus.EnterPanelFocusMode();
    player.focus.LeavePanelFocusMode();
    EXPECT_EQ(FocusName(), "b");
    EXPECT_FALSE(player.focus.FocusRectShown());
}

// ---- buttons ----

std::vector<uint8_t> Pixels(const DibSurface& s);
// Declared ahead because a button test below compares bitmaps before the section that defines
// these two helpers.
std::vector<uint8_t> FullRender(HeadlessMoviePlayer& player);

constexpr uint16_t kHitShape = 6;  // 800 x 400 twips: the hit area differs from the square
constexpr uint16_t kButton = 7;

// Buttons showing the square in every state over a wider hit area, at twip positions;
// their conditions trace the roll over, roll out, press and release, and the key "k".
MovieWriter ButtonMovie(const std::vector<std::pair<int32_t, int32_t>>& positions) {
    MovieWriter w(9);
    w.SetFrameRect(0, 4000, 0, 3000);
    w.BackgroundColor(0x20, 0x30, 0x40);
    w.RectangleShape(kSquare, Rect::Of(0, kSide, 0, kSide), 0x30, 0xA0, 0x50);
    w.RectangleShape(kHitShape, Rect::Of(0, 800, 0, 400), 0xFF, 0xFF, 0xFF);
    std::vector<ButtonConditionEntry> conditions;
    const std::pair<int, const char*> traced[] = {{0, "over"}, {1, "out"}, {2, "press"}, {3, "release"}};
    // A condition is a bit mask with one bit for each transition, so press, number 2, becomes 0x4.
    // The key stays 0 here, and the "k" entry after the loop does the reverse with no transition
    // bit.
    for (const auto& [transition, text] : traced) conditions.push_back({uint16_t(1u << transition), 0, TraceCode(text)});
    conditions.push_back({0, 'k', TraceCode("key k")});
    // The mask 0x7 shows the square in the up, over and down states. 0x8 is the hit state, which
    // is not drawn but takes the pointer and gives the button its bounds.
    w.DefineButton2(kButton, false, {ButtonRecordEntry::Of(0x7, kSquare, 1), ButtonRecordEntry::Of(0x8, kHitShape, 2)},
                    conditions);
    uint16_t depth = 1;
    for (const auto& [x, y] : positions) {
        PlaceRecord place;
        place.flags = 0x2 | 0x4 | 0x20;
        place.depth = depth;
        place.id = kButton;
        place.matrix = At(x, y);
        // The depth moves on only here, after it was stored in the record, so the name and the
        // depth agree: "button1" is at depth 1.
        place.name = "button" + std::to_string(depth++);
        w.Place(place);
    }
    w.ShowFrame().End();
    return w;
}

class ButtonFocusTest : public FocusTest {
public:
    // Opens as the base fixture's Open does and then empties the traces, so a test sees only what
    // its own input causes.
    void OpenButtons(const std::vector<std::pair<int32_t, int32_t>>& positions) {
        path = WriteMovie(ButtonMovie(positions));
        player.Open(path.c_str(), true);
        ASSERT_TRUE(player.timing.IsTimingActive());
        player.RunActions();
        player.traces.clear();
    }
};

TEST_F(ButtonFocusTest, ButtonsByPositionAreVisitedInRowAndColumnOrder) {
    OpenButtons({{0, 200}, {200, 0}, {0, 0}});
    const std::vector<TabStop>& stops = player.focus.CollectTabStops();
    ASSERT_EQ(stops.size(), 3u);
    const char* names[] = {"button3", "button2", "button1"};
    // The same positions as in the clip test give the same keys, since a key depends on the left
    // and top edges and not on the size of the hit area.
    const int32_t keys[] = {0, 66, 400};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(stops[i].object->name, names[i]);
        EXPECT_EQ(stops[i].key, keys[i]);
    }
    // A button's bounds are its hit area's.
    EXPECT_EQ(stops[1].bounds, Rect::Of(200, 1000, 0, 400));
    for (const char* expected : {"button3", "button2", "button1", "button3"}) {
        Press(SpecialKey(PlayerKey::kTab));
        EXPECT_EQ(FocusName(), expected);
    }
}

TEST_F(ButtonFocusTest, FocusRollsOverEnterAndSpacePressAndReleaseAndTheRectangleStays) {
    OpenButtons({{0, 0}, {1000, 0}});
    Press(SpecialKey(PlayerKey::kTab));
    // Taking the focus by keyboard counts as rolling over the button, and nothing is pressed yet.
    EXPECT_EQ(player.traces, std::vector<std::string>{"over"});
    const Rect framed = Rect::Of(0, 800, 0, 400);
    EXPECT_EQ(player.scene.focusRect, framed);
    for (KeyEvent key : {SpecialKey(PlayerKey::kEnter), CharacterKey(' ')}) {
        player.traces.clear();
        EXPECT_TRUE(Press(key));
        EXPECT_EQ(player.traces, (std::vector<std::string>{"press", "release"}));
        EXPECT_EQ(FocusName(), "button1");
        EXPECT_EQ(player.scene.focusObject, Object("/button1"));
        EXPECT_EQ(player.scene.focusRect, framed);
    }
    // Moving on rolls out of the first and over the second.
    player.traces.clear();
    Press(SpecialKey(PlayerKey::kRight));
    EXPECT_EQ(FocusName(), "button2");
    // The button that loses the focus gets its roll out before the next one gets its roll over.
    EXPECT_EQ(player.traces, (std::vector<std::string>{"out", "over"}));
}

TEST_F(ButtonFocusTest, ThePointerOverAnotherButtonTakesTheFrameAway) {
    // Has to be set before the movie opens, so that there is a stage bitmap to look at.
    player.drawsStage = true;
    OpenButtons({{0, 0}, {1000, 0}});
    Press(SpecialKey(PlayerKey::kTab));
    player.view.UpdateScreen();
    ASSERT_TRUE(player.focus.FocusRectShown());
    // Over the second button (window pixels 50..89 across, 0..19 down).
    player.input.HandleMouseMove(60, 10, false);
    EXPECT_FALSE(player.focus.FocusRectShown());
    // Only the frame goes; the keyboard focus itself stays where Tab put it.
    EXPECT_EQ(FocusName(), "button1");
    player.view.UpdateScreen();
    // A yellow pixel left over from the frame would make the incrementally updated bitmap differ
    // from the full drawing.
    EXPECT_TRUE(Pixels(*player.view.StageBitmap()) == FullRender(player));
    // Arrows wait for the frame; Tab brings it back.
    EXPECT_FALSE(Press(SpecialKey(PlayerKey::kRight)));
    Press(SpecialKey(PlayerKey::kTab));
    EXPECT_TRUE(player.focus.FocusRectShown());
}

TEST_F(ButtonFocusTest, KeyConditionsOfEveryButtonFireForTheirKey) {
    OpenButtons({{0, 0}, {1000, 0}, {2000, 0}});
    Press(CharacterKey('k'));
    EXPECT_EQ(player.traces, (std::vector<std::string>{"key k", "key k", "key k"}));
    player.traces.clear();
    Press(CharacterKey('j'));
    EXPECT_TRUE(player.traces.empty());
    // Without the focus keys' help: nothing is framed and the key is not consumed.
    EXPECT_EQ(player.scene.focusObject, nullptr);
}

// ---- the rectangle in the stage bitmap ----

uint32_t PixelAt(const DibSurface& s, int32_t x, int32_t y) {
    // The bitmap stores its bottom row first, so y is counted from the other end: with 150 rows, y
    // = 20 is stored row 129. A pixel takes four bytes, blue, green, red and one unused here. The
    // position is not checked and must lie inside the surface.
    const uint8_t* p = s.bits + size_t(s.height - 1 - y) * size_t(s.rowBytes) + size_t(x) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

std::vector<uint8_t> Pixels(const DibSurface& s) {
    // Takes whole stored rows, including the fourth byte of each pixel, so two results compare
    // equal only for surfaces of the same size and layout.
    return std::vector<uint8_t>(s.bits, s.bits + size_t(s.rowBytes) * size_t(s.height));
}

// The whole stage drawn at once, as a first frame is.
std::vector<uint8_t> FullRender(HeadlessMoviePlayer& player) {
    // The stage bitmap must exist already, since its size is read here. Callers therefore run
    // UpdateScreen first.
    const DibSurface* stage = player.view.StageBitmap();
    DibSurface surface(nullptr, stage->width, stage->height);
    const ViewTransform& view = player.view.GetViewTransform();
    Rasterizer rasterizer(DefaultRasterHost());
    // Uses the view's own anti-aliasing and matrix, because a different scale or offset would make
    // even a correct stage differ from this drawing.
    rasterizer.SetTarget(&surface, nullptr, 1 << view.antiAliasShift);
    EXPECT_TRUE(RenderDisplayFrame(&player.scene.root, StageBackgroundRgb(player.scene.GetBackgroundColor()),
                                   StageRasterMatrix(view, 0, 0), &rasterizer, DefaultRasterHost()));
    return Pixels(surface);
}

TEST_F(FocusTest, TheRectangleIsThreeYellowPixelsInsideTheBoundsAndIncrementalFramesMatchFullOnes) {
    player.drawsStage = true;
    // 20 twips a pixel: "a" covers pixels 20..49, "b" 100..129 across, both 20..49 down.
    Open({{"a", 400, 400}, {"b", 2000, 400}});
    player.view.UpdateScreen();
    const DibSurface* bitmap = player.view.StageBitmap();
    ASSERT_NE(bitmap, nullptr);
    // Checks the unframed state first: column 21 will lie in the yellow band later, so the yellow
    // found there must come from the focus.
    ASSERT_EQ(PixelAt(*bitmap, 35, 35), kSquareColor);
    ASSERT_EQ(PixelAt(*bitmap, 21, 35), kSquareColor);
    ASSERT_EQ(PixelAt(*bitmap, 10, 35), kBackground);

    struct Step {
        const char* what;
        // A plain function pointer, so the steps are lambdas without captures and get the fixture
        // passed in.
        void (*act)(FocusTest&);
        int32_t left;  // the framed object's first column, -1 for none
    };
    const Step steps[] = {
        {"shown", [](FocusTest& t) { t.Press(SpecialKey(PlayerKey::kTab)); }, 20},
        {"moved", [](FocusTest& t) { t.Press(SpecialKey(PlayerKey::kTab)); }, 100},
        {"moved back", [](FocusTest& t) { t.Press(SpecialKey(PlayerKey::kTab, true)); }, 20},
        {"removed", [](FocusTest& t) { t.player.focus.SetFocus(nullptr, PlayerFocus::kReasonRestored, true); }, -1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Emptied before each step, so the list holds only what this step's update sends to the
        // window.
        player.shownRects.clear();
        s.act(*this);
        player.view.UpdateScreen();
        // The same surface must be kept over the steps; a new one would mean that nothing was
        // updated in place.
        ASSERT_EQ(player.view.StageBitmap(), bitmap);
        // Only the rectangles where the frame was and is reach the window.
        EXPECT_FALSE(player.shownRects.empty());
        // A framed clip is 30 pixels wide. Redrawing the 200 pixel stage, or one area joining both
        // clips (20..129, 110 pixels), would exceed the limit of 60.
        for (const PixelRect& r : player.shownRects) EXPECT_LE(r.right - r.left, 60);
        EXPECT_TRUE(Pixels(*bitmap) == FullRender(player));
        // Both clips are checked after each step, so the clip that lost the frame must show its
        // plain square again along the whole band.
        for (int32_t left : {20, 100}) {
            const bool framed = left == s.left;
            const uint32_t band = framed ? kYellow : kSquareColor;
            // The first and third column of the left band and of the right band: for "a" these are
            // 20 and 22, then 47 and 49.
            for (int32_t x : {left, left + 2, left + 27, left + 29}) {
                EXPECT_EQ(PixelAt(*bitmap, x, 35), band) << "column " << x;
                EXPECT_EQ(PixelAt(*bitmap, x, 20), band) << "top row at " << x;
                EXPECT_EQ(PixelAt(*bitmap, x, 49), band) << "bottom row at " << x;
            }
            for (int32_t y : {20, 22, 47, 49}) EXPECT_EQ(PixelAt(*bitmap, left + 15, y), band) << "row " << y;
            // Three pixels wide: the fourth shows the square, outside shows the stage.
            EXPECT_EQ(PixelAt(*bitmap, left + 3, 35), kSquareColor);
            EXPECT_EQ(PixelAt(*bitmap, left + 26, 35), kSquareColor);
            EXPECT_EQ(PixelAt(*bitmap, left + 15, 23), kSquareColor);
            EXPECT_EQ(PixelAt(*bitmap, left - 1, 35), kBackground);
            EXPECT_EQ(PixelAt(*bitmap, left + 30, 35), kBackground);
        }
    }
}

TEST_F(ButtonFocusTest, AFocusedButtonIsFramedAroundItsHitArea) {
    player.drawsStage = true;
    // The square covers pixels 20..49, the hit area 20..59 across and 20..39 down.
    OpenButtons({{400, 400}});
    player.view.UpdateScreen();
    Press(SpecialKey(PlayerKey::kTab));
    player.view.UpdateScreen();
    const DibSurface* bitmap = player.view.StageBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(Pixels(*bitmap) == FullRender(player));
    for (int32_t x : {20, 22, 57, 59}) EXPECT_EQ(PixelAt(*bitmap, x, 30), kYellow) << "column " << x;
    for (int32_t y : {20, 22, 37, 39}) EXPECT_EQ(PixelAt(*bitmap, 40, y), kYellow) << "row " << y;
    // Column 56 lies just inside the right band but beyond the square, which ends at 49, so the
    // background shows there.
    EXPECT_EQ(PixelAt(*bitmap, 56, 30), kBackground);
    // Row 40 is below the hit area, which ends at 39, while the square goes on to 49: the frame
    // follows the hit area and not what is drawn.
    EXPECT_EQ(PixelAt(*bitmap, 40, 40), kSquareColor);
    EXPECT_EQ(PixelAt(*bitmap, 60, 30), kBackground);
}

TEST_F(FocusTest, ARemovedFocusedClipLeavesNoRectangleBehind) {
    player.drawsStage = true;
    Open({{"a", 400, 400}, {"b", 2000, 400}});
    Press(SpecialKey(PlayerKey::kTab));
    player.view.UpdateScreen();
    const DibSurface* bitmap = player.view.StageBitmap();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(PixelAt(*bitmap, 20, 35), kYellow);
    // The tick plays the second frame, which removes "a". No UpdateScreen follows, so the tick
    // itself has to bring the bitmap up to date.
    player.timing.Tick(false);
    ASSERT_EQ(Object("/a"), nullptr);
    EXPECT_EQ(PixelAt(*bitmap, 20, 35), kBackground);
    EXPECT_TRUE(Pixels(*bitmap) == FullRender(player));
}

}  // namespace
