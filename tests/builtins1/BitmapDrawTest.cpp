// Drawing into script bitmaps: another bitmap or a clip, under a matrix, colour transform,
// blend mode, clip rectangle and smoothing, each case read back by exact pixel values.
#include <gtest/gtest.h>

#include <string>

#include "ScriptSnippets.h"
#include "support/ScriptCases.h"

namespace {

using namespace snippets;

// The operands go on the stack in the order NewMethod takes them: arguments with their count, then
// the package object, then the class name. The new object stays on the stack, so a caller follows
// with Store or another use of it.
std::string NewIn(const std::string& package, const std::string& className, const std::string& arguments = "") {
    return PushArguments(arguments) + "Push \"kibra\"\nGetVariable\n" + Member(package) + "Push \"" + className +
           "\"\nNewMethod\n";
}
std::string NewBitmap(const std::string& arguments) { return NewIn("display", "BitmapData", arguments); }
std::string NewMatrix(const std::string& arguments) { return NewIn("geom", "Matrix", arguments); }
// Drops the method's result, so a call made only for its effect leaves nothing on the stack.
std::string Do(int r, const std::string& method, const std::string& arguments = "") {
    return Call(Reg(r), method, arguments) + "Pop\n";
}
// Serves where the result itself matters. In ResultCodes a draw answers 0, a missing source or a
// number -2, a disposed source -3, a second argument that is no matrix -4 (null is accepted), and
// a call on a disposed target undefined.
std::string TraceCall(int r, const std::string& method, const std::string& arguments = "") {
    return Call(Reg(r), method, arguments) + kTrace;
}
// The pixel as "alpha rgb" in hex: trace((r.getPixel32(x, y) >>> 24).toString(16) + " " +
// r.getPixel(x, y).toString(16)), through the variable "px" (code has registers r0 to r3).
std::string Hex(int r, const std::string& xy) {
    // Fetches the variable anew at each use, because "px" holds the alpha first and the colour
    // afterwards.
    const std::string px = "Push \"px\"\nGetVariable\n";
    // The unsigned shift keeps an alpha of 0xFF at 255 instead of -1. The texts have no leading
    // zeros: opaque green reads "ff ff00", opaque blue "ff ff" and transparent black "0 0".
    return "Push \"px\"\n" + Call(Reg(r), "getPixel32", xy) + "Push 24\nShiftRightUnsigned\nSetVariable\n" +
           Call(px, "toString", "16") + "Push \" \"\nAdd\nPush \"px\"\n" + Call(Reg(r), "getPixel", xy) +
           "SetVariable\n" + Call(px, "toString", "16") + "Add\n" + kTrace;
}

// r1: 2 x 2 opaque, red, green / blue, white. r2: 4 x 4 transparent black.
const std::string kSource = NewBitmap("2 2 false 0xFF0000") + Store(1) + Do(1, "setPixel", "1 0 0x00FF00") +
                            Do(1, "setPixel", "0 1 0x0000FF") + Do(1, "setPixel", "1 1 0xFFFFFF");
const std::string kTarget = NewBitmap("4 4 true 0") + Store(2);
// Fills r1 and r2, which leaves r0 and r3 free for a case's matrix, transform, rectangle or second
// target.
const std::string kBoth = kSource + kTarget;

constexpr int kVersion = 8;

// Each row holds a name, a script, the expected traces in order and the movie version. Under the
// matrix 2 0 0 2 1 1, source pixel (1, 0) covers x 3 to 4 and y 1 to 2, so (3, 1) reads green
// while (0, 1) stays empty. The clip rectangle 1 1 2 2 lets through only x and y of 1 and 2.
// Drawing r1 into itself one pixel to the right must put the old red and blue in column 1. A blue
// offset of 255 turns red into ff00ff and green into 00ffff, printed "ffff".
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

}  // namespace
