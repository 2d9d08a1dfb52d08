// Text snapshots as scripts use them: a clip "s" holds two static texts in the test font,
// "BOI" at depth 1 and "o-" with "B B" on the line below at depth 2 (100 pixels lower),
// so its snapshot reads "BOIo-B B". The first text's cells lie at 0..30, 30..60 and
// 58..78 pixels across and 6.2..61.2 down; the second's 100 pixels lower.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClipMovie.h"
#include "ScriptSnippets.h"
#include "asm-lib/MovieWriter.h"
#include "movie/PlacedObject.h"
#include "movie/StaticTextView.h"
#include "movie/Timeline.h"
#include "support/InterpreterTest.h"
#include "support/ScriptCases.h"
#include "support/TestFont.h"

namespace {

using namespace snippets;

constexpr uint16_t kFontId = 1, kFirstText = 2, kSecondText = 3, kClip = 4, kBox = 5, kBoxClip = 6;
// Glyph indexes in the test font, not character codes: in the order of these names they stand for
// a space, -, B, I, O and o. The texts below are written in glyphs, which the snapshot has to turn
// back into characters.
constexpr uint32_t kSpace = 0, kBar = 1, kBoxGlyph = 2, kStem = 3, kRing = 4, kOval = 5;

// Builds one record of a static text: its baseline, its colour and pairs of glyph index and
// advance in twips. A record without a font goes on with the font and height of the record before
// it, so the first one of a text needs withFont.
TextRecordEntry Run(int16_t y, uint32_t argb, std::vector<std::pair<uint32_t, int32_t>> glyphs, bool withFont) {
    TextRecordEntry r;
    if (withFont) {
        r.fontId = kFontId;
        // In twips: 51.2 pixels, the height that getTextRunInfo reports.
        r.height = 1024;
    }
    r.hasColour = true;
    r.argb = argb;
    r.hasX = r.hasY = true;
    r.y = y;
    r.glyphs = std::move(glyphs);
    return r;
}

MovieWriter SnapshotMovie(const std::string& script, int version) {
    MovieWriter w(version);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    w.DefineFont2(kFontId, MakeTestFont());
    // The advances of 600, 560 and 400 twips make the characters start at 0, 30 and 58 pixels. The
    // baseline of 1024 twips is 51.2 pixels, which the run info gives back as matrix_ty.
    w.DefineText(kFirstText, Rect::Of(0, 2000, 0, 1400), Matrix(),
                 {Run(1024, 0xFFC00000, {{kBoxGlyph, 600}, {kRing, 560}, {kStem, 400}}, true)});
    // Two runs in one text: the second has its baseline at 2400 twips, or 120 pixels, and with the
    // 100 pixels of the placement its characters report a matrix_ty of 220.
    w.DefineText(kSecondText, Rect::Of(0, 2000, 0, 2800), Matrix(),
                 {Run(1024, 0xFF0000FF, {{kOval, 600}, {kBar, 500}}, true),
                  Run(2400, 0xFF0000FF, {{kBoxGlyph, 600}, {kSpace, 300}, {kBoxGlyph, 600}}, false)});
    MovieWriter clip(version);
    clip.PlaceObject(kFirstText, 1, Matrix()).PlaceObject(kSecondText, 2, clipmovie::At(0, 100));
    clip.ShowFrame();
    w.DefineSprite(kClip, clip);
    // A shape is no static text, so the clip built from it is one that a snapshot finds nothing
    // in.
    w.RectangleShape(kBox, Rect::Of(0, 200, 0, 200), 0xFF, 0, 0);
    MovieWriter boxClip(version);
    boxClip.PlaceObject(kBox, 1, Matrix()).ShowFrame();
    w.DefineSprite(kBoxClip, boxClip);
    // Both clips are placed ahead of the actions of the same frame, so the script can already find
    // them by name.
    w.Place(clipmovie::Named(kClip, 1, "s", Matrix())).Place(clipmovie::Named(kBoxClip, 2, "b", Matrix()));
    w.DoAction(ActionAssembler::AssembleOrDie(script)).ShowFrame().ShowFrame().End();
    return w;
}

// r1 = new TextSnapshot(<the value the code pushes>).
std::string Snapshot(const std::string& pushClip) {
    // The snapshot goes into register 1, where On and Dropped look for it. Using this twice in one
    // script replaces the first snapshot.
    return pushClip + "Push 1 \"TextSnapshot\"\nNewObject\n" + Store(1);
}
const std::string kSnapS = Snapshot("Push \"s\"\nGetVariable\n");
std::string On(const std::string& method, const std::string& args = "") { return Call(Reg(1), method, args) + kTrace; }
std::string Dropped(const std::string& method, const std::string& args = "") {
    return Call(Reg(1), method, args) + "Pop\n";
}

class TextSnapshotCases : public InterpreterTest, public ::testing::WithParamInterface<TraceCase> {
protected:
    void RunCase(const TraceCase& c) {
        player.Open(WriteMovie(SnapshotMovie(c.source, c.version)).c_str(), true);
        player.RunActions(0);
        EXPECT_EQ(player.traces, c.traces) << "version " << c.version;
        EXPECT_FALSE(player.IsAborting());
        // On keeps the stack level by tracing its result, Dropped by popping it; a script that
        // leaves a value behind fails here.
        EXPECT_EQ(player.actionStack.Count(), 0u);
    }
};

// The text is indexed B0 O1 I2 o3 -4 B5 space6 B7, and the end of a range is exclusive: getText(2,
// 4) is "Io". A start outside the text is moved to its nearest character, and a range gives at
// least one character, so (20, 30) reads "B", (3, 3) reads "o" and (6, 2) reads the space.
// findText ignores case when its flag is false, takes a negative start as the beginning and gives
// -1 when nothing matches. A wrong argument count gives undefined, but null from getTextRunInfo.
const TraceCase kReading[] = {
    {"CountsAndTextsOfRanges",
     Keep(kSnapS + On("getCount") + On("getText", "0 8") + On("getText", "2 4") + On("getText", "5 6") +
          On("getText", "-4 1")),
     {"8", "BOIo-B B", "Io", "B", "B"}},
    {"LineBreaksInsideAndBetweenTexts",
     Keep(kSnapS + On("getText", "0 8 true") + On("getText", "4 6 true") + On("getText", "0 8 false")),
     {"BOI\no-\nB B", "-\nB", "BOIo-B B"}},
    {"RangesAreClampedNotEmptied",
     Keep(kSnapS + On("getText", "20 30") + On("getText", "3 3") + On("getText", "6 2")),
     {"B", "o", " "}},
    {"WrongArgumentCountsGiveUndefined",
     Keep(kSnapS + On("getText", "1") + On("getText", "0 1 true 4") + On("getCount", "1") + On("getSelected", "1") +
          On("findText", "0 \"B\"") + On("getTextRunInfo", "0")),
     {"undefined", "undefined", "undefined", "undefined", "undefined", "null"}},
    {"FindsTextByCaseRule",
     Keep(kSnapS + On("findText", "0 \"-b\" false") + On("findText", "0 \"-b\" true") +
          On("findText", "6 \"B\" true") + On("findText", "-5 \"OI\" true") + On("findText", "0 \"x\" false") +
          On("findText", "9 \"B\" false")),
     {"4", "-1", "7", "1", "-1", "-1"}},
};

// getSelected is true as soon as one character of the range is selected: after setSelected(1, 4,
// true), the range (0, 2) is true through the O and (0, 1) is false. Deselecting (2, 6) from the
// full selection leaves characters 0, 1, 6 and 7, "BO B", and a setSelected without its flag
// changes nothing. The selection is kept on the placed texts, so making another snapshot of the
// same clip can clear it.
const TraceCase kSelecting[] = {
    {"SelectedRangesAcrossTexts",
     Keep(kSnapS + On("getSelected", "0 8") + Dropped("setSelected", "1 4 true") + On("getSelected", "0 1") +
          On("getSelected", "0 2") + On("getSelected", "3 4") + On("getSelected", "4 8") + On("getSelectedText") +
          On("getSelectedText", "true")),
     {"false", "false", "true", "true", "false", "OIo", "OI\no"}},
    {"DeselectingAPartKeepsTheRest",
     Keep(kSnapS + Dropped("setSelected", "0 8 true") + Dropped("setSelected", "2 6 false") +
          On("getSelectedText") + On("getSelected", "2 6") + Dropped("setSelected", "0 8") + On("getSelectedText")),
     {"BO B", "false", "BO B"}},
    {"ANewSnapshotClearsTheSelection",
     Keep(kSnapS + Dropped("setSelected", "0 3 true") + Snapshot("Push \"s\"\nGetVariable\n") + On("getSelectedText")),
     {""}},
};

// Without a distance the point has to lie in a character's cell. With one, the nearest cell centre
// within it wins: the o spans 106.2 to 161.2 down, so its centre is at 133.7, which is 38.7 from y
// 95. A distance of 40 therefore finds it and 30 does not; a negative distance finds nothing.
const TraceCase kHitTests[] = {
    {"CharactersUnderPoints",
     Keep(kSnapS + On("hitTestTextNearPos", "15 30") + On("hitTestTextNearPos", "45 30") +
          On("hitTestTextNearPos", "70 60") + On("hitTestTextNearPos", "15 120") +
          On("hitTestTextNearPos", "300 300") + On("hitTestTextNearPos", "1")),
     {"0", "1", "2", "3", "-1", "undefined"}},
    {"NearestWithinADistance",  // (15, 95) is 61.3 from the first text's B, 38.7 from the o
     Keep(kSnapS + On("hitTestTextNearPos", "15 95 40") + On("hitTestTextNearPos", "15 95 30") +
          On("hitTestTextNearPos", "15 95 -40") + On("hitTestTextNearPos", "15 95 40000")),
     {"3", "-1", "-1", "3"}},
};

// Register 2 holds the array and register 3 its first element. Colours read as unsigned numbers:
// 0xFFC00000 is 4290772992. Reversed bounds are swapped here, unlike in getText: (7, 5) covers
// characters 5 and 6, so element 1 is the selected space, with index 1 in the run that starts at
// character 5.
const TraceCase kRunInfo[] = {
    {"OneObjectPerCharacter",
     Keep(kSnapS + Call(Reg(1), "getTextRunInfo", "0 2") + Store(2) + Reg(2) + kLength + Reg(2) + Member("0") +
          Store(3) + Reg(3) + Member("indexInRun") + kTrace + Reg(3) + Member("font") + kTrace + Reg(3) +
          Member("color") + kTrace + Reg(3) + Member("height") + kTrace + Reg(3) + Member("matrix_a") + kTrace +
          Reg(3) + Member("matrix_ty") + kTrace + Reg(3) + Member("corner0y") + kTrace + Reg(3) + Member("corner2x") +
          kTrace + Reg(2) + Member("1") + Member("matrix_tx") + kTrace + Reg(2) + Member("1") + Member("selected") +
          kTrace),
     {"2", "0", "Blocks", "4290772992", "51.2", "1", "51.2", "6.2", "30", "30", "false"}},
    {"RunsOfTheSecondTextAndSelection",
     Keep(kSnapS + Dropped("setSelected", "6 7 true") + Call(Reg(1), "getTextRunInfo", "7 5") + Store(2) + Reg(2) +
          kLength + Reg(2) + Member("1") + Member("indexInRun") + kTrace + Reg(2) + Member("1") +
          Member("selected") + kTrace + Reg(2) + Member("0") + Member("matrix_ty") + kTrace + Reg(2) + Member("0") +
          Member("color") + kTrace),
     {"2", "1", "true", "220", "4278190335"}},
};

const TraceCase kFromTheClip[] = {
    {"TheClipMethodMakesTheSnapshot",
     Keep(Call("Push \"s\"\nGetVariable\n", "getTextSnapshot") + Store(1) + On("getCount") + On("getText", "0 3")),
     {"8", "BOI"}},
    {"TheMethodIsHidden",
     Keep(Call(Static("MovieClip", "prototype"), "propertyIsEnumerable", "\"getTextSnapshot\"") + kTrace),
     {"false"}},
};

// Two kinds of nothing are kept apart. A snapshot that never got a view answers undefined, even to
// getCount. One whose clip has since changed its depth still answers, but as an empty text: 0, an
// empty string, -1 or false.
const TraceCase kNoSnapshot[] = {
    {"AClipWithoutStaticTextGivesNoView",
     Keep(Snapshot("Push \"b\"\nGetVariable\n") + On("getCount") + On("getText", "0 1")), {"undefined", "undefined"}},
    {"ANonClipArgumentGivesNoView", Keep(Snapshot("Push 5\n") + On("getCount")), {"undefined"}},
    {"NoArgumentGivesNoView", Keep("Push 0 \"TextSnapshot\"\nNewObject\n" + Store(1) + On("getCount")), {"undefined"}},
    {"AClipThatMovedAwayAnswersAsEmpty",
     Keep(kSnapS + Call("Push \"s\"\nGetVariable\n", "swapDepths", "40") + "Pop\n" + On("getCount") +
          On("getText", "0 8") + On("findText", "0 \"B\" true") + On("hitTestTextNearPos", "15 30") +
          On("getSelected", "0 8")),
     {"0", "", "-1", "-1", "false"}},
};

// Each table gets a fixture class of its own, because the class name is the suite's name and two
// tables under one suite would share the prefix Cases. The last line has no semicolon; the uses
// supply it.
#define SNAPSHOT_CASES(Suite, table)                                              \
    class Suite : public TextSnapshotCases {};                                    \
    TEST_P(Suite, TracesWhatTheScriptComputes) { RunCase(GetParam()); }           \
    INSTANTIATE_TEST_SUITE_P(Cases, Suite, ::testing::ValuesIn(table), ScriptCaseName)

SNAPSHOT_CASES(TextSnapshotReading, kReading);
SNAPSHOT_CASES(TextSnapshotSelecting, kSelecting);
SNAPSHOT_CASES(TextSnapshotHitTests, kHitTests);
SNAPSHOT_CASES(TextSnapshotRunInfo, kRunInfo);
SNAPSHOT_CASES(TextSnapshotWithoutView, kNoSnapshot);
SNAPSHOT_CASES(TextSnapshotFromTheClip, kFromTheClip);

// What the natives store shows on the texts: the selection bytes and the colour, with
// the objects marked for redraw.
class TextSnapshotStage : public InterpreterTest {
protected:
    // Looks the text up by its present depth, so it has to be called before a test changes depths.
    // Null when the clip or the child is missing, hence the assertions after its calls.
    PlacedObject* Text(int32_t depth) {
        Timeline* clip = player.script.ResolveTargetClip(nullptr, "s", nullptr);
        return clip ? clip->GetOwnObject()->ChildAtDepth(depth) : nullptr;
    }
};

TEST_F(TextSnapshotStage, SelectionAndColourReachTheTexts) {
    player.Open(WriteMovie(SnapshotMovie(kSnapS + Dropped("setSelected", "2 5 true") +
                                             Dropped("setSelectColor", "19088743"), 8))
                    .c_str(),
                true);
    player.RunActions(0);
    PlacedObject* first = Text(1);
    PlacedObject* second = Text(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // One byte per character, counted from the start of each text. The range (2, 5) covers
    // characters 2, 3 and 4 of the snapshot: the last of the first text and the first two of the
    // second, whose five characters come from both of its runs.
    EXPECT_EQ(first->Extra().textSelection.selected, (std::vector<uint8_t>{0, 0, 1}));
    EXPECT_EQ(second->Extra().textSelection.selected, (std::vector<uint8_t>{1, 1, 0, 0, 0}));
    // 19088743 is 0x01234567; the low 24 bits are kept.
    EXPECT_EQ(first->Extra().textSelection.colour, 0xFF234567u);  // alpha made opaque
    EXPECT_EQ(second->Extra().textSelection.colour, 0xFF234567u);
    EXPECT_TRUE(first->flags & PlacedObject::kChanged);
    EXPECT_TRUE(second->flags & PlacedObject::kChanged);
}

// Runs follow the texts' tab indexes (equal ones keep child order); a view by name finds
// its texts by name after they moved to other depths.
TEST_F(TextSnapshotStage, RunsInTabOrderAndViewsByName) {
    // The script is empty because the views are made directly here, without a snapshot object in
    // between.
    player.Open(WriteMovie(SnapshotMovie("", 8)).c_str(), true);
    player.RunActions(0);
    PlacedObject* first = Text(1);
    PlacedObject* second = Text(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    PlacedObject* clip = first->parent;
    struct Case {
        int32_t firstTab, secondTab;
        // The pair 5, 2 is the one that puts the second text in front. Equal indexes leave the
        // order alone, and 0, 7 agrees with it already.
        const char16_t* text;
    } cases[] = {{-1, -1, u"BOIo-B B"}, {5, 2, u"o-B BBOI"}, {1, 1, u"BOIo-B B"}, {0, 7, u"BOIo-B B"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstTab << " " << c.secondTab);
        first->SetTabIndex(c.firstTab);
        second->SetTabIndex(c.secondTab);
        // The view is made after the indexes are set, and anew in each round, so that it is built
        // with the order under test.
        std::unique_ptr<StaticTextView> view = StaticTextView::Create(clip, false);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->Text() == c.text);
        std::u16string text;
        // The end is inclusive here, unlike in the scripts' getText: 0 to 7 is all eight
        // characters.
        ASSERT_TRUE(view->GetText(0, 7, false, &text));
        EXPECT_TRUE(text == c.text);
    }
    // The texts get their names before either view is made, as the view by name needs them to find
    // the texts again.
    first->SetName("one");
    second->SetName("two");
    std::unique_ptr<StaticTextView> byName = StaticTextView::Create(clip, true);
    std::unique_ptr<StaticTextView> byDepth = StaticTextView::Create(clip, false);
    ASSERT_NE(byName, nullptr);
    ASSERT_NE(byDepth, nullptr);
    first->depth = 11;  // as a depth swap leaves it
    second->depth = 12;
    std::u16string text;
    EXPECT_TRUE(byName->GetText(0, 7, false, &text));
    EXPECT_TRUE(text == u"BOIo-B B");
    // A view whose texts are gone still succeeds; it gives an empty string instead of failing.
    EXPECT_TRUE(byDepth->GetText(0, 7, false, &text));
    EXPECT_TRUE(text.empty());  // no static text stands at depths 1 and 2 any more
    // Undoes the direct writes above, so that the texts' depths again match where the clip placed
    // them.
    first->depth = 1;
    second->depth = 2;
    EXPECT_EQ(StaticTextView::Create(first, false), nullptr);  // a text is no clip
}

}  // namespace
