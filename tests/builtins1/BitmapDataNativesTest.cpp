// Script bitmaps as scripts use them: construction and its limits, pixel reads and
// writes, fills, copies, merges, thresholds, comparisons, bounds, hit tests, noise,
// cloning, disposal and drawing into bitmaps, each checked by the pixel values read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptSnippets.h"
#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "player/HeadlessMoviePlayer.h"
#include "support/PlayerFixtures.h"
#include "support/ScriptCases.h"

namespace {

using namespace snippets;

// new kibra.<package>.<className>(arguments).
std::string NewIn(const std::string& package, const std::string& className, const std::string& arguments = "") {
    // The arguments go on the stack first, then the package object, read as a member of kibra, and
    // last the class name that NewMethod pops first. The new object stays on the stack, so each
    // caller follows with Store, kTrace or another step that uses it. Arguments are one text
    // separated by spaces, in which r0 to r3 stand for registers, as in "r1 r0 r3".
    return PushArguments(arguments) + "Push \"kibra\"\nGetVariable\n" + Member(package) + "Push \"" + className +
           "\"\nNewMethod\n";
}
// Width and height come first, then transparency and the fill colour. With the last two left out
// the bitmap is transparent but filled with opaque white, which is why a fresh "10 5" bitmap reads
// -1 from getPixel32. Cases that need empty pixels therefore pass "true 0".
std::string NewBitmap(const std::string& arguments) { return NewIn("display", "BitmapData", arguments); }
std::string NewPoint(const std::string& arguments) { return NewIn("geom", "Point", arguments); }
std::string NewRect(const std::string& arguments) { return NewIn("geom", "Rectangle", arguments); }

// trace(r.method(arguments)).
std::string TraceCall(int r, const std::string& method, const std::string& arguments = "") {
    // For calls whose answer is itself under test, such as a pixel value or a result code. Calls
    // made for their effect go through Do, so that the list of expected traces holds only what the
    // case checks.
    return Call(Reg(r), method, arguments) + kTrace;
}
// r.method(arguments), the result dropped.
std::string Do(int r, const std::string& method, const std::string& arguments = "") {
    // A method call leaves a result even when nobody wants it. Without the Pop it would stay on
    // the stack beneath the values of the steps that follow.
    return Call(Reg(r), method, arguments) + "Pop\n";
}
// Reads a property, not a method. On a disposed bitmap this traces "undefined", which
// CloneAndDispose uses to tell the dead original from its living clone.
std::string TraceMember(int r, const std::string& name) { return Reg(r) + Member(name) + kTrace; }

// The version a case runs under unless it says otherwise. HiddenBelowVersionEight passes 7 to show
// that the same constructor then yields undefined.
constexpr int kVersion = 8;

// Colours are traced as decimal numbers, and getPixel32 answers a signed 32-bit one: opaque
// 0x123456 is 0xFF123456, traced as -15584170, while getPixel drops the alpha and gives 1193046.
// In PixelsRoundTripThroughPremultiplication a setPixel on a pixel with alpha 0 reads back 0,
// since its colour is lost, while one with alpha 0x80 keeps that alpha and becomes 0x800000FF, or
// -2147483393. In CompareCodesAndDifferences alphas 0x00 and 0x10 differ by 0xF0 after wrapping,
// over white: 0xF0FFFFFF, or -251658241. Registers are reused once their earlier value is finished
// with, so the order of steps within a case matters.
const TraceCase kBitmapDataCases[] = {
    {"SizesAndDefaults",
     Keep(NewBitmap("10 5") + Store(1) + TraceMember(1, "width") + TraceMember(1, "height") +
          TraceMember(1, "transparent") + TraceCall(1, "getPixel32", "0 0") + NewBitmap("4 4 false 0x123456") +
          Store(2) + TraceMember(2, "transparent") + TraceCall(2, "getPixel32", "0 0") +
          TraceCall(2, "getPixel", "3 3") + TraceCall(2, "getPixel", "4 0")),
     {"10", "5", "true", "-1", "false", "-15584170", "1193046", "0"}, kVersion},
    {"HiddenBelowVersionEight", Keep(NewBitmap("2 2") + kTrace), {"undefined"}, 7},
    {"SidesOutsideTheLimitsGiveUndefined",
     Keep(NewBitmap("2881 1") + kTrace + NewBitmap("1 0") + kTrace + NewBitmap("5") + kTrace + NewBitmap("2880 1") +
          Store(1) + TraceMember(1, "width")),
     {"undefined", "undefined", "undefined", "2880"}, kVersion},
    {"PixelsRoundTripThroughPremultiplication",
     Keep(NewBitmap("3 3 true 0") + Store(1) + Do(1, "setPixel32", "1 1 0x80FF0000") +
          TraceCall(1, "getPixel32", "1 1") + TraceCall(1, "getPixel", "1 1") + Do(1, "setPixel", "2 2 0xFFFFFF") +
          TraceCall(1, "getPixel32", "2 2") + Do(1, "setPixel", "1 1 0x0000FF") + TraceCall(1, "getPixel32", "1 1")),
     {"-2130771968", "16711680", "0", "-2147483393"}, kVersion},
    {"FillAndScroll",
     Keep(NewBitmap("4 4 false 0") + Store(1) + NewRect("1 1 2 2") + Store(2) + Do(1, "fillRect", "r2 0xFF00FF") +
          TraceCall(1, "getPixel", "1 1") + TraceCall(1, "getPixel", "0 0") + Do(1, "scroll", "1 0") +
          TraceCall(1, "getPixel", "3 1") + TraceCall(1, "getPixel", "1 1") + TraceCall(1, "getPixel", "0 1")),
     {"16711935", "0", "16711935", "0", "0"}, kVersion},
    {"CopyPixelsAndCopyChannel",
     Keep(NewBitmap("2 2 false 0x336699") + Store(1) + NewBitmap("3 3 false 0") + Store(2) + NewPoint("1 1") +
          Store(3) + Reg(1) + Member("rectangle") + Store(0) + Do(2, "copyPixels", "r1 r0 r3") +
          TraceCall(2, "getPixel", "2 2") + TraceCall(2, "getPixel", "0 0") + Do(2, "copyChannel", "r1 r0 r3 1 4") +
          TraceCall(2, "getPixel", "1 1")),
     {"3368601", "0", "3368499"}, kVersion},
    {"MergeClampsItsMultipliers",
     Keep(NewBitmap("1 1 false 0") + Store(1) + NewBitmap("1 1 false 0x204060") + Store(2) + NewPoint("0 0") +
          Store(3) + Reg(2) + Member("rectangle") + Store(0) + Do(1, "merge", "r2 r0 r3 300 300 300") +
          TraceCall(1, "getPixel", "0 0") + TraceCall(1, "merge", "r2 r0 r3 1 1") + TraceCall(1, "merge", "7 r0 r3 1 1 1")),
     {"2113632", "-1", "-2"}, kVersion},
    // Red and blue through one table, whose value for blue lands in the red bits: the
    // sums are not masked. Green and alpha have no table.
    {"PaletteMapSumsItsTables",
     Keep(NewBitmap("1 1 false 0x102010") + Store(1) + NewPoint("0 0") + Store(2) + Reg(1) + Member("rectangle") +
          Store(3) + Array("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0x440000") + Store(0) +
          Do(1, "paletteMap", "r1 r3 r2 r0 null r0") + TraceCall(1, "getPixel", "0 0") +
          TraceCall(1, "paletteMap", "r1 r3 r2")),
     {"8921088", "-1"}, kVersion},
    {"ThresholdByOperatorText",
     Keep(NewBitmap("3 1 true 0") + Store(1) + Do(1, "setPixel32", "1 0 0xFF000000") + NewPoint("0 0") + Store(2) +
          Reg(1) + Member("rectangle") + Store(3) +
          TraceCall(1, "threshold", "r1 r3 r2 \"==\" 0 0xFFFF0000 0xFF000000") + TraceCall(1, "getPixel32", "0 0") +
          TraceCall(1, "getPixel32", "1 0") + TraceCall(1, "threshold", "r1 r3 r2 \"=<\" 0 0 0") +
          TraceCall(1, "threshold", "r1 r3 r2 \">=\" 0 0x11 0")),
     {"2", "-65536", "-16777216", "0", "3"}, kVersion},
    {"CompareCodesAndDifferences",
     Keep(NewBitmap("10 10 true 0") + Store(1) + NewBitmap("10 10 true 0") + Store(2) + TraceCall(1, "compare", "r2") +
          NewBitmap("10 11") + Store(3) + TraceCall(1, "compare", "r3") + NewBitmap("11 10") + Store(3) +
          TraceCall(1, "compare", "r3") + TraceCall(1, "compare", "5") + Do(2, "setPixel32", "3 4 0x10000000") +
          Call(Reg(1), "compare", "r2") + Store(0) + TraceCall(0, "getPixel32", "3 4") + TraceMember(0, "width")),
     {"0", "-4", "-3", "-2", "-251658241", "10"}, kVersion},
    {"ColourBoundsAndFloodFill",
     Keep(NewBitmap("10 10 true 0") + Store(1) + Do(1, "setPixel32", "5 7 0xFFFFFFFF") +
          Call(Reg(1), "getColorBoundsRect", "0xFFFFFFFF 0xFFFFFFFF") + Store(2) + TraceMember(2, "x") +
          TraceMember(2, "y") + TraceMember(2, "width") + TraceMember(2, "height") +
          Do(1, "floodFill", "0 0 0x80FF0000") + TraceCall(1, "getPixel32", "9 9") + TraceCall(1, "getPixel32", "5 7")),
     {"5", "7", "1", "1", "-2130771968", "-1"}, kVersion},
    {"HitTestForms",
     Keep(NewBitmap("4 4 true 0") + Store(1) + Do(1, "setPixel32", "1 1 0xFFFFFFFF") + NewPoint("10 10") + Store(2) +
          NewPoint("11 11") + Store(3) + TraceCall(1, "hitTest", "r2 128 r3") + NewPoint("12 12") + Store(3) +
          TraceCall(1, "hitTest", "r2 128 r3") + NewRect("10 10 2 2") + Store(3) +
          TraceCall(1, "hitTest", "r2 128 r3") + TraceCall(1, "hitTest", "") + TraceCall(1, "hitTest", "r2 0 7")),
     {"true", "false", "true", "-2", "-3"}, kVersion},
    {"NoiseClampsItsRange",
     Keep(NewBitmap("3 3 false 0") + Store(1) + Do(1, "noise", "5 128 100 7 true") + TraceCall(1, "getPixel", "2 2") +
          Do(1, "noise", "5 -20 0") + TraceCall(1, "getPixel", "0 0")),
     {"8421504", "0"}, kVersion},
    {"PerlinNoiseWithoutFrequencyIsFlat",
     Keep(NewBitmap("4 4 false 0") + Store(1) + Do(1, "perlinNoise", "0 0 3 7 false true") +
          TraceCall(1, "getPixel", "0 0") + TraceCall(1, "getPixel", "3 3")),
     {"8355711", "8355711"}, kVersion},
    {"CloneAndDispose",
     Keep(NewBitmap("2 2 true 0x40FFFFFF") + Store(1) + Call(Reg(1), "clone") + Store(2) + Do(1, "setPixel32",
          "0 0 0") + TraceCall(2, "getPixel32", "0 0") + TraceMember(2, "transparent") + Do(1, "dispose") +
          TraceCall(1, "getPixel", "0 0") + TraceMember(1, "width") + TraceCall(1, "clone") + TraceMember(2, "width")),
     {"1090519039", "true", "undefined", "undefined", "undefined", "2"}, kVersion},
    // Red gains 16 and green halves in the first pixel only; no rectangle gives -2.
    {"ColourTransformOfARectangle",
     Keep(NewBitmap("2 1 false 0x804020") + Store(1) + NewRect("0 0 1 1") + Store(2) +
          NewIn("geom", "ColorTransform", "1 0.5 1 1 16 0 0 0") + Store(3) + Do(1, "colorTransform", "r2 r3") +
          TraceCall(1, "getPixel", "0 0") + TraceCall(1, "getPixel", "1 0") + TraceCall(1, "colorTransform", "5 r3")),
     {"9445408", "8405024", "-2"}, kVersion},
    {"PixelDissolveAnswersTheNextSeed",
     Keep(NewBitmap("4 4 false 0") + Store(1) + NewPoint("0 0") + Store(2) + Reg(1) + Member("rectangle") + Store(3) +
          Call(Reg(1), "pixelDissolve", "r1 r3 r2 0 15 0xFFFFFF") + Store(0) + TraceCall(1, "getPixel", "3 3") +
          TraceCall(1, "getPixel", "0 0") + Reg(0) + kTrace),
     // One full period of the register brings it back to where a seed of 0 starts it.
     {"16777215", "16777215", "12"}, kVersion},
};

QVX_SCRIPT_CASES(BitmapDataObject, kBitmapDataCases);

// ---- drawing into bitmaps: another bitmap or a clip, under a matrix, colour
// transform, blend mode, clip rectangle and smoothing ----

std::string NewMatrix(const std::string& arguments) { return NewIn("geom", "Matrix", arguments); }

// The pixel as "alpha rgb" in hex: trace((r.getPixel32(x, y) >>> 24).toString(16) + " " +
// r.getPixel(x, y).toString(16)), through the variable "px" (code has registers r0 to r3).
std::string Hex(int r, const std::string& xy) {
    // Call takes the code that produces its object, so the number has to be fetched again at the
    // point where toString is called on it. A variable does this without taking one of the four
    // registers the cases already fill.
    const std::string px = "Push \"px\"\nGetVariable\n";
    // SetVariable needs the name beneath the value, hence the early push of "px". The second
    // assignment may overwrite the first because the alpha text and the space are by then joined
    // on the stack. An opaque red pixel is -65536 from getPixel32; the unsigned shift by 24 makes
    // it 255, or "ff", and getPixel adds "ff0000". Nothing is padded with zeros, so opaque green
    // reads "ff ff00", opaque blue "ff ff" and an empty pixel "0 0".
    return "Push \"px\"\n" + Call(Reg(r), "getPixel32", xy) + "Push 24\nShiftRightUnsigned\nSetVariable\n" +
           Call(px, "toString", "16") + "Push \" \"\nAdd\nPush \"px\"\n" + Call(Reg(r), "getPixel", xy) +
           "SetVariable\n" + Call(px, "toString", "16") + "Add\n" + kTrace;
}

// r1: 2 x 2 opaque, red, green / blue, white. r2: 4 x 4 transparent black.
const std::string kSource = NewBitmap("2 2 false 0xFF0000") + Store(1) + Do(1, "setPixel", "1 0 0x00FF00") +
                            Do(1, "setPixel", "0 1 0x0000FF") + Do(1, "setPixel", "1 1 0xFFFFFF");
// Starting empty lets a case tell a pixel the drawing never reached, "0 0", from one painted
// opaque black, which would read "ff 0".
const std::string kTarget = NewBitmap("4 4 true 0") + Store(2);
// Strings at namespace scope are built in the order they are defined in, so this must stay below
// the two it joins and above the table that uses it. Cases that start with it have r1 and r2 taken
// and may use r3 and r0 freely.
const std::string kBoth = kSource + kTarget;

// The arguments of draw are source, matrix, colour transform, blend mode, clip rectangle and
// smoothing, with null standing for one passed over. Under the matrix "2 0 0 2 1 1" source pixel
// (1, 0) lands on columns 3 and 4 of rows 1 and 2, so (3, 1) is green and (0, 1) stays empty. A
// case that draws twice for separate answers makes a new target in between, or the first drawing
// would show through. SmoothingMixesNeighbours checks only that the smoothed pixel differs from
// the plain one, not its exact mix.
const TraceCase kDrawCases[] = {
    {"IdentityCopiesPixelForPixel",
     Keep(kBoth + TraceCall(2, "draw", "r1") + Hex(2, "0 0") + Hex(2, "1 0") + Hex(2, "0 1") + Hex(2, "1 1") +
          Hex(2, "2 0") + Hex(2, "0 2")),
     {"0", "ff ff0000", "ff ff00", "ff ff", "ff ffffff", "0 0", "0 0"}, kVersion},
    {"MatrixScalesAndMoves",
     Keep(kBoth + NewMatrix("2 0 0 2 1 1") + Store(3) + Do(2, "draw", "r1 r3") + Hex(2, "0 0") + Hex(2, "1 1") +
          Hex(2, "2 2") + Hex(2, "3 1") + Hex(2, "1 3") + Hex(2, "3 3") + Hex(2, "0 1")),
     {"0 0", "ff ff0000", "ff ff0000", "ff ff00", "ff ff", "ff ffffff", "0 0"}, kVersion},
    {"ColourTransformOffsetsAndFades",
     Keep(kBoth + NewIn("geom", "ColorTransform", "1 1 1 1 0 0 255 0") + Store(3) + Do(2, "draw", "r1 null r3") +
          Hex(2, "0 0") + Hex(2, "1 0") + NewBitmap("4 4 true 0") + Store(2) +
          NewIn("geom", "ColorTransform", "1 1 1 0 0 0 0 0") + Store(3) + Do(2, "draw", "r1 null r3") + Hex(2, "0 0")),
     {"ff ff00ff", "ff ffff", "0 0"}, kVersion},
    {"ClipRectangleLimitsTheDrawing",
     Keep(kBoth + NewMatrix("2 0 0 2 0 0") + Store(3) + NewIn("geom", "Rectangle", "1 1 2 2") + Store(0) +
          Do(2, "draw", "r1 r3 null null r0") + Hex(2, "0 0") + Hex(2, "1 1") + Hex(2, "2 1") + Hex(2, "1 2") +
          Hex(2, "2 2") + Hex(2, "3 3") + Hex(2, "3 1")),
     {"0 0", "ff ff0000", "ff ff00", "ff ff", "ff ffffff", "0 0", "0 0"}, kVersion},
    // Multiply on mid grey halves each channel the source has and blacks the others.
    {"BlendModeComposesWithWhatIsThere",
     Keep(kSource + NewBitmap("2 2 false 0x808080") + Store(2) + Do(2, "draw", "r1 null null \"multiply\"") +
          Hex(2, "0 0") + Hex(2, "1 1") + NewBitmap("2 2 false 0x808080") + Store(2) +
          Do(2, "draw", "r1 null null \"normal\"") + Hex(2, "0 0")),
     {"ff 800000", "ff 808080", "ff ff0000"}, kVersion},
    // The clip's own place is not the drawing's: only the matrix given counts.
    {"AClipWithWhatItHolds",
     Keep(kTarget + Call("Push \"_root\"\nGetVariable\n", "createEmptyMovieClip", "\"c\" 1") + Store(3) +
          "Push r3 \"_x\" 50\nSetMember\n" + Do(3, "beginFill", "0x0000FF") + Do(3, "moveTo", "0 0") +
          Do(3, "lineTo", "2 0") + Do(3, "lineTo", "2 2") + Do(3, "lineTo", "0 2") + Do(3, "endFill") +
          TraceCall(2, "draw", "r3") + Hex(2, "0 0") + Hex(2, "1 1") + Hex(2, "2 2") + NewMatrix("1 0 0 1 2 1") +
          Store(0) + Do(2, "draw", "r3 r0") + Hex(2, "3 2") + Hex(2, "2 0")),
     {"0", "ff ff", "ff ff", "0 0", "ff ff", "0 0"}, kVersion},
    {"ABitmapDrawnIntoItselfReadsItsOldPixels",
     Keep(kSource + NewMatrix("1 0 0 1 1 0") + Store(3) + Do(1, "draw", "r1 r3") + Hex(1, "0 0") + Hex(1, "1 0") +
          Hex(1, "1 1")),
     {"ff ff0000", "ff ff0000", "ff ff"}, kVersion},
    // Between a red and a green pixel, a smoothed enlargement mixes them.
    {"SmoothingMixesNeighbours",
     Keep(kBoth + NewBitmap("4 4 true 0") + Store(0) + NewMatrix("2 0 0 2 0 0") + Store(3) +
          Do(2, "draw", "r1 r3 null null null false") + Do(0, "draw", "r1 r3 null null null true") + Hex(2, "1 0") +
          Call(Reg(0), "getPixel32", "1 0") + Call(Reg(2), "getPixel32", "1 0") + "Equals\nLogicalNot\n" + kTrace),
     {"ff ff0000", "true"}, kVersion},
    {"ResultCodes",
     Keep(kBoth + TraceCall(2, "draw", "5") + TraceCall(2, "draw") + NewBitmap("2 2") + Store(3) + Do(3, "dispose") +
          TraceCall(2, "draw", "r3") + TraceCall(2, "draw", "r1 \"matrix\"") + TraceCall(2, "draw", "r1 null") +
          Do(2, "dispose") + TraceCall(2, "draw", "r1")),
     {"-2", "-2", "-3", "-4", "0", "undefined"}, kVersion},
};

QVX_SCRIPT_CASES(BitmapDraw, kDrawCases);

// draw(clip) of a movie from another origin: level 0 draws level 1 on its third frame,
// when level 1's first (which may grant) has run.
// The running code may draw a movie it may read (same host, or one that granted it);
// any other is refused with -5 and the bitmap keeps its pixels.
class BitmapDrawAcrossMovies : public PlayerTest {
protected:
    // Writes the movie for level 0 and returns its path. Its script traces two values, the result
    // code of draw and then pixel (1, 1), which are the two strings each case expects.
    std::string Drawer() {
        MovieWriter w(kVersion);
        w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
        // Two empty frames put the script on the third, leaving level 1 time to run its own first
        // frame. Drawing earlier could come before the grant and be refused.
        w.ShowFrame().ShowFrame();
        // The target is opaque black, so a refused draw leaves "ff 0" and an allowed one shows the
        // red square as "ff ff0000". The Stop holds the movie on this frame; if it played round
        // again, the script would add a second pair of traces.
        w.DoAction(ActionAssembler::AssembleOrDie(NewBitmap("4 4 false 0x000000") + Store(1) +
                                                  "Push \"_level1\"\nGetVariable\n" + Store(2) +
                                                  TraceCall(1, "draw", "r2") + Hex(1, "1 1") + "Stop\n"));
        w.ShowFrame().End();
        return WriteMovie(w, "drawer.qvx");
    }
    // A red square over its whole stage; it may grant the drawer's host.
    std::string Drawn(const char* grant) {
        MovieWriter w(kVersion);
        w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
        // The square covers the whole stage, so the pixel read at (1, 1) lies well inside it and
        // away from any edge.
        w.RectangleShape(1, Rect::Of(0, 2000, 0, 2000), 0xFF, 0, 0).PlaceObject(1, 1, Matrix());
        // The Stop is there with or without a grant, and the grant is put in front of it, so both
        // belong to the first frame's actions.
        std::string script = "Stop\n";
        // A null grant leaves the script without any allowDomain call. Otherwise the host and the
        // argument count 1 are pushed first, then System.security as the object and the method
        // name, and the unused result is popped.
        if (grant)
            script = std::string("Push \"") + grant +
                     "\" 1 \"System\"\nGetVariable\nPush \"security\"\nGetMember\nPush \"allowDomain\"\nCallMethod\nPop\n" +
                     script;
        w.DoAction(ActionAssembler::AssembleOrDie(script)).ShowFrame().End();
        return WriteMovie(w, "drawn.qvx");
    }
};

TEST_F(BitmapDrawAcrossMovies, AClipOfAMovieTheCodeMayNotReadIsRefused) {
    // The drawer's origin is the same in every case; only the drawn movie's origin and the host it
    // grants vary. The last row shows that a grant helps only the host it names: the movie does
    // allow someone, yet the drawer still gets -5.
    struct {
        const char* name;
        const char* drawnOrigin;
        const char* grant;
        std::vector<std::string> traces;
    } const cases[] = {
        {"same host", "http://a.example/drawn.qvx", nullptr, {"0", "ff ff0000"}},
        {"other host", "http://b.example/drawn.qvx", nullptr, {"-5", "ff 0"}},
        {"other host that grants the drawer", "http://b.example/drawn.qvx", "a.example", {"0", "ff ff0000"}},
        {"other host that grants another", "http://b.example/drawn.qvx", "c.example", {"-5", "ff 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The paths are kept in named strings because the player is handed their c_str() pointers
        // below.
        const std::string drawer = Drawer(), drawn = Drawn(c.grant);
        // A new player for each case keeps the traces and any grant of one case out of the next.
        HeadlessMoviePlayer player;
        // The file is opened under a given web origin instead of its place on disk, since the
        // hosts of the two movies decide whether the drawing is allowed.
        player.OpenAs(drawer.c_str(), "http://a.example/drawer.qvx");
        player.LoadLevelAs(1, drawn.c_str(), c.drawnOrigin);
        // Without level 1 the draw would fail for a reason that has nothing to do with hosts, so
        // the test ends here instead of comparing misleading traces.
        ASSERT_NE(player.FindLevel(1), nullptr);
        // At 12 frames a second 500 ms is about six frames, twice what the drawer needs to reach
        // its third.
        player.RunFor(clock, 500);
        // The whole list is compared, so a script that ran twice or not at all fails as surely as
        // a wrong value.
        EXPECT_EQ(player.traces, c.traces);
    }
}

}  // namespace
