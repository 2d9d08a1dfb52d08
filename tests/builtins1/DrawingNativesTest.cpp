// The drawing methods as scripts call them: what each call appends to the clip's drawing
// list, with the argument rules, defaults and unit conversions by version, and the calls
// that must append nothing; and empty clips made to draw into.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "builtins1/GeometryObjects.h"
#include "movie/DrawingList.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "support/InterpreterTest.h"
#include "support/ScriptCases.h"
#include "ScriptSnippets.h"

namespace {

using namespace snippets;

// Scripts are built here as text, run by the interpreter, and judged either by the commands left
// in the root clip's drawing list or by the lines they trace. For the first kind, Stops and a
// matrix object fill registers r0 to r3, Gradient passes those registers to the native, and
// Describe turns the resulting list into readable lines. The later groups put a new clip or
// rectangle in r1 and read it back through properties and hit tests. Registers are shared by all
// the pieces of one script, so the order in which pieces are joined matters.
const std::string kRoot = "Push \"_root\"\nGetVariable\n";

// _root.method(arguments), its result dropped.
std::string Draw(const std::string& method, const std::string& arguments = "") {
    // Call leaves the method's result on the stack. Without this Pop the check for an empty action
    // stack at the end of each drawing case would fail.
    return Call(kRoot, method, arguments) + "Pop\n";
}

// A gradient's colours, alphas and ratios as three arrays of n stops in r0, r1 and r2
// (the four registers of timeline code hold the gradient's arguments).
std::string Stops(int n) {
    std::string colours, alphas, ratios;
    for (int i = 0; i < n; i++) {
        // Stop i gets colour 0x100 * i, so the last colour kept tells how many stops survived:
        // nine stops end in 800, and the same nine cut to eight end in 700.
        colours += " " + std::to_string(0x100 * i);
        alphas += " 100";
        // Ratios run from 0 to 255 in whole numbers: with nine stops the second is 255 / 8 = 31
        // and the last exactly 255. A single stop divides by 1 instead of 0 and gets ratio 0.
        ratios += " " + std::to_string(i * 255 / (n > 1 ? n - 1 : 1));
    }
    // Each array has a register of its own, so a case can spoil one list by storing another array
    // over it after this code, as the ratio cases do with r2.
    return Array(colours) + Store(0) + Array(alphas) + Store(1) + Array(ratios) + Store(2);
}

// A box matrix object {matrixType: "box", x, y, w, h, r} in r3.
const std::string kBox = Object("\"matrixType\" \"box\" \"x\" 0 \"y\" 0 \"w\" 100 \"h\" 50 \"r\" 0") + Store(3);

// beginGradientFill(type, r0, r1, r2, r3, extra...).
std::string Gradient(const std::string& type, const std::string& extra = "") {
    // The separating space is added just when there are extras, so a bare call passes five
    // arguments and one extra makes six, a count that version 7 refuses. The third extra is the
    // focal point, stored in the packed word as a nine-bit signed number: 1.5 clamps to 1 and
    // gives ff, -2 clamps to -1 and gives 512 - 255 = 0x101, and 0.5 gives 7f.
    return Draw("beginGradientFill", "\"" + type + "\" r0 r1 r2 r3" + (extra.empty() ? "" : " " + extra));
}

// Lower-case digits with no prefix or leading zeros, which is how the expected texts must be
// written. Eight digits and the terminator fit easily in the buffer.
std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
}

// One line per command, end-path commands left out.
std::vector<std::string> Describe(const DrawingList* list) {
    std::vector<std::string> out;
    // A clip without a list and a clip with an empty one both give no lines, so cases expecting
    // nothing accept either.
    if (!list) return out;
    for (int32_t i = 0; i < list->count; i++) {
        const DrawingCommand& c = list->commands[i];
        // Words are wide enough to carry pointers, so a number is cut to its low 32 bits and read
        // as signed. Otherwise a coordinate of -51 would print as a huge positive value.
        auto w = [&](int k) { return std::to_string(int32_t(uint32_t(c.words[k]))); };
        switch (c.kind) {
            case DrawingCommand::kSolidFill:
                // A nonzero word 0 means no fill, whatever the other words hold. Alpha is the
                // percentage times 255: 100 gives 25500, and 50.7 gives 12928.5, cut to 12928,
                // while version 7 first drops the fraction and gets 50 * 255 = 12750.
                out.push_back(c.words[0] ? "no fill" : "fill " + Hex(uint32_t(c.words[1])) + " " + w(2));
                break;
            case DrawingCommand::kGradientFill: {
                // Words 3 and 1 hold addresses, of the gradient and its matrix, so they are read
                // in full width and not through w.
                auto* g = reinterpret_cast<const DrawingGradient*>(c.words[3]);
                auto* m = reinterpret_cast<const Matrix*>(c.words[1]);
                char text[160];
                // The last colour is read at count - 1, so a gradient must have at least one stop.
                // Adding 0.0 turns a negative zero into a plain one, which would otherwise print
                // as -0.00000 and miss the expected text. For the usual box the scales are 100 /
                // 1638.4 = 0.06104 and 50 / 1638.4 = 0.03052, and the offsets are its centre (50,
                // 25) in twips, 1000 and 500.
                std::snprintf(text, sizeof text, "gradient %s %d stops, last %x, packed %x, matrix %.5f %.5f %.5f %.5f %d %d",
                              c.words[2] ? "linear" : "radial", g->count,
                              g->rgba[g->count - 1][0] << 16 | g->rgba[g->count - 1][1] << 8 | g->rgba[g->count - 1][2],
                              uint32_t(c.words[4]), m->GetA() + 0.0, m->GetB() + 0.0, m->GetC() + 0.0, m->GetD() + 0.0, m->tx,
                              m->ty);
                // Fills and line gradients share one command kind, and word 5 is what tells them
                // apart.
                out.push_back(std::string(text) + (c.words[5] == DrawingList::kGradientForLine ? " for the line" : ""));
                break;
            }
            case DrawingCommand::kMoveTo: out.push_back("move " + w(0) + " " + w(1)); break;
            case DrawingCommand::kLineTo: out.push_back("line " + w(0) + " " + w(1)); break;
            case DrawingCommand::kCurveTo: out.push_back("curve " + w(0) + " " + w(1) + " " + w(2) + " " + w(3)); break;
            case DrawingCommand::kLineStyle:
                // Word 3 set means no line. Otherwise the width is in twips, so a thickness of 300
                // held to 255 pixels shows as 5100, and the miter limit is in 256ths, so 2.5 shows
                // as 640. A miter join given without a limit shows 768, which is 3.
                out.push_back(c.words[3] ? "no line"
                                         : "line style " + w(0) + " " + Hex(uint32_t(c.words[1])) + " " + w(2) +
                                               " flags " + Hex(uint32_t(c.words[4])) + " miter " + w(5));
                break;
            case DrawingCommand::kEndFill: out.push_back("end fill"); break;
            // Kinds without a case above vanish from the text, so a new command kind must be added
            // here before a test can notice it.
            default: break;
        }
    }
    return out;
}

// One script and the exact list it must leave. The name becomes part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct DrawingCase {
    const char* name;
    std::string script;
    std::vector<std::string> commands;
    // Cases for the older rules give 7 as their last value.
    int version = 8;
};

// GoogleTest prints the parameter of a failing case through this operator, so the report shows the
// case's name instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const DrawingCase& c) { return out << c.name; }

class DrawingNatives : public InterpreterTest, public ::testing::WithParamInterface<DrawingCase> {};

TEST_P(DrawingNatives, AppendsWhatTheArgumentsAsk) {
    const DrawingCase& c = GetParam();
    // The closing trace proves that the script ran to its end. Without it, a case expecting an
    // empty list would also pass when the script stopped early.
    Run(c.script + "Push \"done\"\nTrace\n", c.version);
    ASSERT_EQ(player.traces, std::vector<std::string>{"done"});
    EXPECT_EQ(player.actionStack.Count(), 0u);
    // The scripts draw into _root, which is the main movie's own object, so its list is the one to
    // compare.
    PlacedObject* root = player.levels.MainMovie()->GetOwnObject();
    EXPECT_EQ(Describe(root->drawing.get()), c.commands) << "version " << c.version;
}

const std::string kHuge = "1e300";
// The scripts are put together during static initialisation, in order of definition, so the
// strings they use, such as kRoot and kBox, must stay above this table. Coordinates are multiplied
// by 20 and cut toward zero: 1.5 becomes 30 and -2.57, from -51.4, becomes -51. At the limit,
// 107374182.25 gives 2147483645 and still fits, while 107374182.5 would give 2147483650 and is
// held at 2147483647.
const DrawingCase kCases[] = {
    // Coordinates: pixels to twips, truncated; NaN is 0; huge values saturate.
    {"LinesAndCurvesInTwips", Draw("moveTo", "1.5 -2.57") + Draw("lineTo", "10 20") + Draw("curveTo", "1 2 3 4"),
     {"move 30 -51", "line 200 400", "curve 20 40 60 80"}},
    {"NaNCoordinateIsZero", Draw("lineTo", "nan 5"), {"line 0 100"}},
    {"HugeCoordinatesSaturate", Draw("moveTo", kHuge + " -" + kHuge) + Draw("lineTo", "107374182.5 -107374182.5"),
     {"move 2147483647 -2147483648", "line 2147483647 -2147483648"}},
    {"JustInsideTheTwipsRange", Draw("lineTo", "107374182.25 -107374182.25"), {"line 2147483645 -2147483645"}},
    {"TooFewCoordinatesAppendNothing",
     Draw("moveTo", "5") + Draw("lineTo") + Draw("curveTo", "1 2 3"), {}},
    // Solid fills: the alpha as given (the list clamps it) and its form by version.
    {"FillDefaultsToOpaque", Draw("beginFill", "0xFF8000"), {"fill ff8000 25500"}},
    {"FillWithoutColourIsNoFill", Draw("beginFill") + Draw("beginFill", "undefined 50"), {"no fill", "no fill"}},
    {"NegativeAndHugeAlphasClamp", Draw("beginFill", "0xFF -50") + Draw("beginFill", "0xFF 1e9"),
     {"fill ff 0", "fill ff 25500"}},
    {"FractionalAlphaKeptFromVersion8", Draw("beginFill", "0x10 50.7"), {"fill 10 12928"}},
    {"FractionalAlphaTruncatedBefore8", Draw("beginFill", "0x10 50.7"), {"fill 10 12750"}, 7},
    {"NaNAlphaIsTransparent", Draw("beginFill", "0x10 nan"), {"fill 10 0"}},
    {"FillThenEnd", Draw("beginFill", "0x123456 100") + Draw("endFill"), {"fill 123456 25500", "end fill"}},
    // Gradients.
    {"LinearGradientWithABox", Stops(2) + kBox + Gradient("linear"),
     {"gradient linear 2 stops, last 100, packed 0, matrix 0.06104 0.00000 0.00000 0.03052 1000 500"}},
    {"SpreadAndInterpolation", Stops(2) + kBox + Gradient("linear", "\"reflect\" \"linearRGB\"") +
                                   Gradient("linear", "\"repeat\" \"rgb\"") + Gradient("linear", "\"pad\""),
     {"gradient linear 2 stops, last 100, packed a00, matrix 0.06104 0.00000 0.00000 0.03052 1000 500",
      "gradient linear 2 stops, last 100, packed 1000, matrix 0.06104 0.00000 0.00000 0.03052 1000 500",
      "gradient linear 2 stops, last 100, packed 0, matrix 0.06104 0.00000 0.00000 0.03052 1000 500"}},
    {"FocalPointIsClamped", Stops(2) + kBox + Gradient("radial", "\"pad\" \"rgb\" 1.5") +
                                Gradient("radial", "\"pad\" \"rgb\" -2") + Gradient("radial", "\"pad\" \"rgb\" 0.5"),
     {"gradient radial 2 stops, last 100, packed ff, matrix 0.06104 0.00000 0.00000 0.03052 1000 500",
      "gradient radial 2 stops, last 100, packed 101, matrix 0.06104 0.00000 0.00000 0.03052 1000 500",
      "gradient radial 2 stops, last 100, packed 7f, matrix 0.06104 0.00000 0.00000 0.03052 1000 500"}},
    {"FocalPointOnlyForRadial", Stops(2) + kBox + Gradient("linear", "\"pad\" \"rgb\" 1"),
     {"gradient linear 2 stops, last 100, packed 0, matrix 0.06104 0.00000 0.00000 0.03052 1000 500"}},
    {"NineStopsBefore8UseEight", Stops(9) + kBox + Gradient("linear"),
     {"gradient linear 8 stops, last 700, packed 0, matrix 0.06104 0.00000 0.00000 0.03052 1000 500"}, 7},
    {"NineStopsFrom8", Stops(9) + kBox + Gradient("linear"),
     {"gradient linear 9 stops, last 800, packed 0, matrix 0.06104 0.00000 0.00000 0.03052 1000 500"}},
    // 17 stops: the native takes 16, the list keeps the 15 it has room for.
    {"SeventeenStops", Stops(17) + kBox + Gradient("linear"),
     {"gradient linear 15 stops, last e00, packed 0, matrix 0.06104 0.00000 0.00000 0.03052 1000 500"}},
    {"SixArgumentsBefore8DoNothing", Stops(2) + kBox + Gradient("linear", "\"pad\""), {}, 7},
    {"WrongTypeOrShapeDoesNothing",
     Stops(2) + kBox + Gradient("conic") + Draw("beginGradientFill", "undefined r0 r1 r2 r3") +
         Draw("beginGradientFill", "\"linear\" r0 r1 r2") + Draw("beginGradientFill", "\"linear\" r0 r1 5 r3") +
         Draw("beginGradientFill", "\"linear\" r0 r1 r2 r3 \"pad\" \"rgb\" 0 9"),
     {}},
    {"StopListsOfDifferentLengthsDoNothing",
     Stops(2) + kBox + Array("1 2 3") + Store(2) + Gradient("linear"), {}},
    {"RatioOutOfRangeKeepsTheFill", Stops(2) + kBox + Array("0 256") + Store(2) + Gradient("linear"), {}},
    {"MatrixObjectInPixels",
     Stops(2) + Object("\"a\" 2 \"b\" 0 \"c\" 0 \"d\" 0.5 \"tx\" 10 \"ty\" -3") + Store(3) + Gradient("radial"),
     {"gradient radial 2 stops, last 100, packed 0, matrix 2.00000 0.00000 0.00000 0.50000 200 -60"}},
    {"OldMatrixForm",
     Stops(2) + Object("\"a\" 1638.4 \"b\" 0 \"d\" 0 \"e\" 819.2 \"g\" 5 \"h\" 6") + Store(3) + Gradient("linear"),
     {"gradient linear 2 stops, last 100, packed 0, matrix 1.00000 0.00000 0.00000 0.50000 100 120"}},
    {"IncompleteMatrixDoesNothing",
     Stops(2) + Object("\"a\" 1 \"b\" 0 \"c\" 0 \"d\" 1 \"tx\" 0") + Store(3) + Gradient("linear") +
         Object("\"matrixType\" \"box\" \"x\" 0 \"y\" 0 \"w\" 1") + Store(3) + Gradient("linear"),
     {}},
    {"BoxTurnedAQuarter",
     Stops(2) + Object("\"matrixType\" \"box\" \"x\" 10 \"y\" 20 \"w\" 1638.4 \"h\" 1638.4 \"r\" 1.5707963267948966") +
         Store(3) + Gradient("linear"),
     {"gradient linear 2 stops, last 100, packed 0, matrix 0.00000 1.00000 -1.00000 0.00000 16584 16784"}},
    // Line styles.
    {"LineStyleWithoutArgumentsDrawsNoLine", Draw("lineStyle") + Draw("lineStyle", "undefined 0xFF"),
     {"no line", "no line"}},
    {"HairlineOfWidthZero", Draw("lineStyle", "0"), {"line style 0 0 25500 flags 0 miter 0"}},
    {"ThicknessIsClampedByTheList", Draw("lineStyle", "300 0xFF 50") + Draw("lineStyle", "-4 0xFF nan"),
     {"line style 5100 ff 12750 flags 0 miter 0", "line style 0 ff 0 flags 0 miter 0"}},
    {"StyleFlagsFrom8",
     Draw("lineStyle", "2 0xFF 100 true \"none\" \"square\" \"miter\"") +
         Draw("lineStyle", "2 0xFF 100 false \"vertical\" \"none\" \"bevel\"") +
         Draw("lineStyle", "2 0xFF 100 false \"horizontal\" \"round\" \"miter\" 2.5") +
         Draw("lineStyle", "2 0xFF 100 false \"normal\" \"round\" \"round\" 0.5"),
     {"line style 40 ff 25500 flags 2a7 miter 768", "line style 40 ff 25500 flags 152 miter 0",
      "line style 40 ff 25500 flags 24 miter 640", "line style 40 ff 25500 flags 0 miter 0"}},
    {"StyleFlagsIgnoredBefore8", Draw("lineStyle", "2 0xFF 50.5 true \"none\" \"square\" \"miter\""),
     {"line style 40 ff 12750 flags 0 miter 0"}, 7},
    // The line's gradient takes the gradient arguments and keeps the path open.
    {"LineGradientStyle",
     Draw("lineStyle", "4") + Draw("moveTo", "1 1") + Stops(2) + kBox + Draw("lineGradientStyle", "\"radial\" r0 r1 r2 r3") +
         Draw("lineTo", "5 5"),
     {"line style 80 0 25500 flags 0 miter 0", "move 20 20",
      "gradient radial 2 stops, last 100, packed 0, matrix 0.06104 0.00000 0.00000 0.03052 1000 500 for the line",
      "line 100 100"}},
    {"LineGradientStyleNeedsWhatAGradientFillNeeds",
     Stops(2) + kBox + Draw("lineGradientStyle", "\"conic\" r0 r1 r2 r3") + Draw("lineGradientStyle", "\"linear\" r0 r1 r2") +
         Draw("lineGradientStyle", "\"linear\" r0 r1 r2 r3 \"pad\""),
     {}, 7},
    // Bad numbers: NaN colours and ratios are 0, infinite coordinates saturate, a NaN
    // thickness is a hairline.
    {"NaNAndInfinities",
     Draw("beginFill", "nan 50") + Draw("lineTo", "inf -inf") + Draw("lineStyle", "nan nan nan"),
     {"fill 0 12750", "line 2147483647 -2147483648", "line style 0 0 0 flags 0 miter 0"}},
    {"NaNStopsAreZero", Array("nan 1") + Store(0) + Array("100 nan") + Store(1) + Array("nan 255") + Store(2) + kBox +
                            Gradient("linear"),
     {"gradient linear 2 stops, last 1, packed 0, matrix 0.06104 0.00000 0.00000 0.03052 1000 500"}},
    {"ClearEmptiesTheList", Draw("beginFill", "1") + Draw("lineTo", "1 1") + Draw("clear") + Draw("moveTo", "1 1"),
     {"move 20 20"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DrawingNatives, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DrawingCase>& info) { return std::string(info.param.name); });

TEST(PixelsToTwips, TruncatesTowardZeroAndSaturates) {
    const struct {
        double pixels;
        int32_t twips;
    } kCases[] = {{0, 0},
                  {1.04, 20},
                  {-1.04, -20},
                  {1.06, 21},
                  {-1.06, -21},
                  {std::nan(""), 0},
                  {107374182.25, 2147483645},
                  {-107374182.25, -2147483645},
                  {2147483648.0 / 20, INT32_MAX},  // 2^31 twips
                  {-2147483648.0 / 20, INT32_MIN},
                  {1e300, INT32_MAX},
                  {-1e300, INT32_MIN}};
    for (const auto& c : kCases) EXPECT_EQ(PixelsToTwips(c.pixels), c.twips) << c.pixels;
}

}  // namespace

namespace {

using namespace snippets;

// _root.createEmptyMovieClip(arguments) in r1.
std::string CreateEmpty(const std::string& arguments) {
    // A refused call also writes its result to r1, so the code that follows sees undefined there
    // and not a clip from an earlier call. Arguments that need a register must use another one.
    return Call("Push \"_root\"\nGetVariable\n", "createEmptyMovieClip", arguments) + Store(1);
}

// Each entry is a name, a script, the lines it must trace and the version. The strict comparison
// in the first case shows that the variable kid and the returned value are the same clip. In the
// drawing case the root's own width is also 10, because it takes in the bounds of the child.
const TraceCase kEmptyClipCases[] = {
    {"MadeWithItsNameAtItsDepth",
     Keep(CreateEmpty("\"kid\" 5") + Reg(1) + "TypeOf\n" + kTrace + Reg(1) + Member("_name") + kTrace +
          Call(Reg(1), "getDepth") + kTrace + "Push \"kid\"\nGetVariable\n" + Reg(1) + "StrictEquals\n" + kTrace),
     {"movieclip", "kid", "5", "true"}, 6},
    // Only a name and a depth: a third argument is no init object.
    {"TakesNoInitObject",
     Keep(Object("\"x\" 1") + Store(2) + CreateEmpty("\"kid\" 5 r2") + Reg(1) + Member("x") + kTrace),
     {"undefined"}, 8},
    {"NeedsANameAndADepth",
     Keep(CreateEmpty("\"kid\"") + Reg(1) + "TypeOf\n" + kTrace + CreateEmpty("\"\" 3") + Reg(1) + "TypeOf\n" + kTrace),
     {"undefined", "undefined"}, 8},
    // What is drawn into the new clip is its own.
    {"DrawsIntoItself",
     Keep(CreateEmpty("\"kid\" 5") + Call(Reg(1), "beginFill", "0") + "Pop\n" + Call(Reg(1), "lineTo", "10 0") + "Pop\n" +
          Call(Reg(1), "lineTo", "10 10") + "Pop\n" + Call(Reg(1), "endFill") + "Pop\n" + Reg(1) + Member("_width") +
          kTrace + "Push \"_root\"\nGetVariable\n" + Member("_width") + kTrace),
     {"10", "10"}, 8},
    {"HiddenBefore6", Keep(CreateEmpty("\"kid\" 5") + "Push \"kid\"\nGetVariable\nTypeOf\n" + kTrace), {"undefined"}, 5},
};
QVX_SCRIPT_CASES(CreateEmptyClip, kEmptyClipCases);

}  // namespace

namespace {

using namespace snippets;

const std::string kRootClip = "Push \"_root\"\nGetVariable\n";
// _root.scale9Grid = the object in r1 (made by the code before).
const std::string kSetGrid = kRootClip + "Push \"scale9Grid\" r1\nSetMember\n";
// new kibra.geom.Rectangle(arguments) in r1.
std::string Rectangle(const std::string& arguments) {
    // The arguments go on the stack first, below the package object and the class name that
    // NewMethod takes from the top. The class is looked up when the script runs, so it must still
    // exist at that point.
    return PushArguments(arguments) + "Push \"kibra\"\nGetVariable\n" + Member("geom") + "Push \"Rectangle\"\nNewMethod\n" +
           Store(1);
}
// Traces the grid's four values, or "undefined" once when there is none.
const std::string kTraceGrid = kRootClip + Member("scale9Grid") + Store(2) + Reg(2) + "TypeOf\n" + kTrace;

const TraceCase kScaleGridCases[] = {
    {"NoneAtFirst", Keep(kTraceGrid), {"undefined"}, 8},
    // Each value truncated to whole pixels, kept in twips and read back in pixels.
    {"SetAndReadBack",
     Keep(Rectangle("1.9 -2.5 30 40.99") + kSetGrid + kTraceGrid + Reg(2) + Member("x") + kTrace + Reg(2) + Member("y") +
          kTrace + Reg(2) + Member("width") + kTrace + Reg(2) + Member("height") + kTrace),
     {"object", "1", "-2", "30", "40"}, 8},
    {"AnyOtherValueRemovesIt",
     Keep(Rectangle("1 2 3 4") + kSetGrid + "Push 5\n" + Store(1) + kSetGrid + kTraceGrid + Rectangle("1 2 3 4") + kSetGrid +
          Object("\"x\" 1 \"y\" 2 \"width\" 3") + Store(1) + kSetGrid + kTraceGrid),
     {"undefined", "undefined"}, 8},
    // The getter makes its rectangle with whatever kibra.geom.Rectangle holds.
    {"ReadWithoutTheRectangleClass",
     Keep(Rectangle("1 2 3 4") + kSetGrid + "Push \"kibra\"\nGetVariable\n" + Member("geom") +
          "Push \"Rectangle\"\nDeleteMember\nPop\n" + kTraceGrid),
     {"undefined"}, 8},
};
QVX_SCRIPT_CASES(ScaleGridProperty, kScaleGridCases);

}  // namespace

namespace {

using namespace snippets;

// k = _root.createEmptyMovieClip("k", 1) at (20, 10) holding a drawn right triangle
// (0, 0), (40, 0), (0, 40); then k.hitTest(x, y, true) for each point, in stage pixels.
std::string HitTests(const std::string& points) {
    // The clip is moved before anything is drawn, so on the stage the triangle's corners are (20,
    // 10), (60, 10) and (20, 50).
    std::string s = Call("Push \"_root\"\nGetVariable\n", "createEmptyMovieClip", "\"k\" 1") + Store(1) +
                    "Push r1 \"_x\" 20\nSetMember\nPush r1 \"_y\" 10\nSetMember\n";
    for (const char* c : {"beginFill 0", "moveTo 0 0", "lineTo 40 0", "lineTo 0 40", "endFill"}) {
        std::string call = c;
        size_t space = call.find(' ');
        // endFill has no space, so find returns npos. The first substr then takes the whole text,
        // but npos + 1 wraps to 0 and the second would pass the method's own name as an argument,
        // hence the check.
        s += Call(Reg(1), call.substr(0, space), space == std::string::npos ? "" : call.substr(space + 1)) + "Pop\n";
    }
    std::vector<std::string> list = Items(points);
    // Numbers are taken in pairs and an odd one at the end is ignored. With no points the script
    // just builds the clip and leaves it in r1 for the caller to test.
    for (size_t i = 0; i + 1 < list.size(); i += 2) s += Call(Reg(1), "hitTest", list[i] + " " + list[i + 1] + " true") + kTrace;
    return s;
}

// On the stage the long side is the line x + y = 70. (25, 15) adds up to 40 and (55, 12) to 67,
// both inside, while (50, 40) adds up to 90 and lies past it, though still within the bounds. The
// second case asks about that same point without the shape flag and gets true.
const TraceCase kDrawnHitCases[] = {
    // Inside the triangle (once near its long side); in its bounds past that side; outside.
    {"TheShapeOfWhatWasDrawn", Keep(HitTests("25 15  55 12  50 40  10 5")), {"true", "true", "false", "false"}, 8},
    // Without the shape flag the bounds answer.
    {"BoundsWithoutTheShapeFlag", Keep(HitTests("") + Call(Reg(1), "hitTest", "50 40 false") + kTrace), {"true"}, 8},
};
QVX_SCRIPT_CASES(DrawnHitTest, kDrawnHitCases);

}  // namespace
