// Script bitmaps as scripts use them: construction and its limits, pixel reads and
// writes, fills, copies, merges, thresholds, comparisons, bounds, hit tests, noise,
// cloning and disposal, each checked by the pixel values read back.
#include <gtest/gtest.h>

#include <string>

#include "ScriptSnippets.h"
#include "support/ScriptCases.h"

namespace {

using namespace snippets;

// new kibra.<package>.<className>(arguments).
std::string NewIn(const std::string& package, const std::string& className, const std::string& arguments = "") {
    return PushArguments(arguments) + "Push \"kibra\"\nGetVariable\n" + Member(package) + "Push \"" + className +
           "\"\nNewMethod\n";
}
std::string NewBitmap(const std::string& arguments) { return NewIn("display", "BitmapData", arguments); }
std::string NewPoint(const std::string& arguments) { return NewIn("geom", "Point", arguments); }
std::string NewRect(const std::string& arguments) { return NewIn("geom", "Rectangle", arguments); }

// trace(r.method(arguments)).
std::string TraceCall(int r, const std::string& method, const std::string& arguments = "") {
    return Call(Reg(r), method, arguments) + kTrace;
}
// r.method(arguments), the result dropped.
std::string Do(int r, const std::string& method, const std::string& arguments = "") {
    return Call(Reg(r), method, arguments) + "Pop\n";
}
std::string TraceMember(int r, const std::string& name) { return Reg(r) + Member(name) + kTrace; }

constexpr int kVersion = 8;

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
    {"PixelDissolveAnswersTheNextSeed",
     Keep(NewBitmap("4 4 false 0") + Store(1) + NewPoint("0 0") + Store(2) + Reg(1) + Member("rectangle") + Store(3) +
          Call(Reg(1), "pixelDissolve", "r1 r3 r2 0 15 0xFFFFFF") + Store(0) + TraceCall(1, "getPixel", "3 3") +
          TraceCall(1, "getPixel", "0 0") + Reg(0) + kTrace),
     // One full period of the register brings it back to where a seed of 0 starts it.
     {"16777215", "16777215", "12"}, kVersion},
};

QVX_SCRIPT_CASES(BitmapDataObject, kBitmapDataCases);

}  // namespace
