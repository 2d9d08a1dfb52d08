// The script filter classes: constructors with their defaults and clamps, every property
// read back after a write, the type and mode texts, the gradient and matrix arrays, and
// clones that own their filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptSnippets.h"
#include "support/InterpreterTest.h"
#include "support/ScriptCases.h"

namespace {

using namespace snippets;

// Scripts create filter objects, write and read their properties, and hand them to bitmaps and to
// the root clip, and the traced lines are compared with the texts listed in each case. NewFilter
// and NewIn leave an object in a numbered register, SetOn writes through that register, and
// TraceMembers and TraceElement read through it. Arrays travel the same way, so a register must be
// filled before the piece that names it and keeps its value until the next store.
const std::string kFilters = "Push \"kibra\"\nGetVariable\n" + Member("filters");

// new kibra.filters.Class(arguments) into register r.
std::string NewFilter(int r, const std::string& className, const std::string& arguments = "") {
    // Arguments are pushed before the package and class name, and before the new object is stored,
    // so an argument such as r2 means what that register held until then. With no arguments the
    // constructor's defaults show: a BlurFilter reads back 4, 4 and 1.
    return PushArguments(arguments) + kFilters + "Push \"" + className + "\"\nNewMethod\n" + Store(r);
}

// new kibra.package.Class(arguments) into register r.
std::string NewIn(int r, const std::string& package, const std::string& className, const std::string& arguments) {
    // Same stack order as for filters, with the package as a parameter because bitmaps come from
    // display and rectangles from geom. In the bitmap case a blur of 4 reaches 2 pixels to each
    // side, so the 10 by 10 rectangle made here grows to x = -2 and width 14.
    return PushArguments(arguments) + "Push \"kibra\"\nGetVariable\n" + Member(package) + "Push \"" + className +
           "\"\nNewMethod\n" + Store(r);
}

// Traces one line for each name, in the order given, so the expected texts must follow that order.
// A name the object doesn't answer to still takes up a line, as undefined.
std::string TraceMembers(int r, const std::vector<std::string>& names) {
    std::string out;
    // Member uses up the object it reads from, so the register is pushed again for each name.
    for (const std::string& name : names) out += Reg(r) + Member(name) + kTrace;
    return out;
}

// Writes obey the same limits as constructor arguments. A strength of 300 reads back as 255 and a
// quality of -3 as 0, and a colour keeps its low 24 bits, so 0xFFFFFFFF gives 16777215. A shadow's
// alpha is held in 255ths and cut: 0.5 becomes 127 / 255, read back as 0.498039215686275.
std::string SetOn(int r, const std::string& name, const std::string& value) {
    // The value goes into the script as it stands, so it can be a number or a register such as r2,
    // while a text must bring its own quotes. SetMember leaves no result, so no Pop follows.
    return "Push r" + std::to_string(r) + " \"" + name + "\" " + value + "\nSetMember\n";
}

// r.name[index], traced.
std::string TraceElement(int r, const std::string& name, int index) {
    // The property is read afresh each time, so the element comes from what the filter holds now
    // and not from the array the script once passed in. In the gradient case alpha 0 reads 128 /
    // 255, since gradient alphas are rounded where a shadow's is cut, and alpha 1, which was not
    // given, reads 1.
    return Reg(r) + Member(name) + "Push " + std::to_string(index) + "\nGetMember\n" + kTrace;
}

// This is also the order of the constructor's arguments, so the clamping case can be read column
// by column: alpha 2 becomes 1, blurX 300 becomes 255, strength -1 becomes 0 and quality 20
// becomes 15.
const std::vector<std::string> kShadowFields = {"distance", "angle",   "color",  "alpha",  "blurX",     "blurY",
                                                "strength", "quality", "inner",  "knockout", "hideObject"};

// Some results depend on earlier steps. Writing ratios sets the number of stops, so three ratios
// give three colours and a later single one leaves one. A convolution without a divisor takes the
// sum of its matrix, 1 + 2 + ... + 9 = 45, and a matrix grown to 3 by 3 keeps its 9 entries when
// matrixX drops to 2. Bevel types are matched by exact case, so "Outer" falls back to full, while
// displacement modes ignore case and an unknown one becomes wrap. Pixels trace as signed numbers:
// 0xFF0000FF is -16776961.
const TraceCase kFilterCases[] = {
    {"DropShadowDefaults", Keep(NewFilter(1, "DropShadowFilter") + TraceMembers(1, kShadowFields)),
     {"4", "45", "0", "1", "4", "4", "1", "1", "false", "false", "false"}, 8},
    {"DropShadowArgumentsAreClamped",
     Keep(NewFilter(1, "DropShadowFilter", "7 90 0x123456 2 300 2.5 -1 20 true false true") +
          TraceMembers(1, kShadowFields)),
     {"7", "90", "1193046", "1", "255", "2.5", "0", "15", "true", "false", "true"}, 8},
    {"ShadowPropertiesWrittenAndRead",
     Keep(NewFilter(1, "DropShadowFilter") + SetOn(1, "alpha", "0.5") + SetOn(1, "strength", "300") +
          SetOn(1, "quality", "-3") + SetOn(1, "blurY", "255.5") + SetOn(1, "color", "0xFFFFFFFF") +
          SetOn(1, "hideObject", "1") + TraceMembers(1, {"alpha", "strength", "quality", "blurY", "color", "hideObject"})),
     {"0.498039215686275", "255", "0", "255", "16777215", "true"}, 8},
    {"GlowDefaults",
     Keep(NewFilter(1, "GlowFilter") + TraceMembers(1, {"color", "alpha", "blurX", "blurY", "strength", "quality",
                                                         "inner", "knockout"})),
     {"16711680", "1", "6", "6", "2", "1", "false", "false"}, 8},
    {"BlurDefaultsAndArguments",
     Keep(NewFilter(1, "BlurFilter") + TraceMembers(1, {"blurX", "blurY", "quality"}) +
          NewFilter(2, "BlurFilter", "10 -2 3") + TraceMembers(2, {"blurX", "blurY", "quality"})),
     {"4", "4", "1", "10", "0", "3"}, 8},
    {"BevelTypesCompareExactly",
     Keep(NewFilter(1, "BevelFilter") + TraceMembers(1, {"type", "highlightColor", "shadowColor", "highlightAlpha"}) +
          SetOn(1, "type", "\"outer\"") + TraceMembers(1, {"type"}) + SetOn(1, "type", "\"Outer\"") +
          TraceMembers(1, {"type"}) + SetOn(1, "type", "\"inner\"") + TraceMembers(1, {"type"})),
     {"inner", "16777215", "0", "1", "outer", "full", "inner"}, 8},
    {"GradientStopsFromArrays",
     Keep(Array("0xFF0000 0x00FF00 0x0000FF") + Store(2) + Array("0.5") + Store(3) +
          NewFilter(1, "GradientGlowFilter", "2 0 r2 r3") + Array("0 128 255") + Store(2) + SetOn(1, "ratios", "r2") +
          Reg(1) + Member("colors") + kLength + TraceElement(1, "colors", 1) + TraceElement(1, "alphas", 0) +
          TraceElement(1, "alphas", 1) + TraceElement(1, "ratios", 2) + TraceMembers(1, {"type", "distance"}) +
          Array("9") + Store(2) + SetOn(1, "ratios", "r2") + Reg(1) + Member("colors") + kLength),
     {"3", "65280", "0.501960784313725", "1", "255", "inner", "2", "1"}, 8},
    {"TwentyGradientColoursKeepSixteen",
     Keep(Array("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20") + Store(2) +
          NewFilter(1, "GradientBevelFilter", "4 45 r2 r2 r2") + Reg(1) + Member("colors") + kLength +
          Reg(1) + Member("ratios") + kLength),
     {"16", "16"}, 8},
    {"ConvolutionDivisorIsTheSumWithoutOne",
     Keep(Array("1 2 3 4 5 6 7 8 9") + Store(2) + NewFilter(1, "ConvolutionFilter", "3 3 r2") +
          TraceMembers(1, {"divisor", "bias", "preserveAlpha", "clamp", "color", "alpha"}) +
          NewFilter(3, "ConvolutionFilter", "3 3 r2 2 0 true true 0xFF00 ") + TraceMembers(3, {"divisor", "alpha"})),
     {"45", "0", "true", "true", "0", "0", "2", "1"}, 8},
    {"ConvolutionMatrixNeverShrinks",
     Keep(NewFilter(1, "ConvolutionFilter") + SetOn(1, "matrixX", "3") + SetOn(1, "matrixY", "3") +
          SetOn(1, "matrixX", "2") + Reg(1) + Member("matrix") + kLength + TraceMembers(1, {"matrixX"}) +
          SetOn(1, "matrixY", "40") + TraceMembers(1, {"matrixY"})),
     {"9", "2", "15"}, 8},
    {"ColourMatrixDefaultsAndShortArrays",
     Keep(NewFilter(1, "ColorMatrixFilter") + TraceElement(1, "matrix", 18) + TraceElement(1, "matrix", 1) +
          Array("1 2 3 4 5 6 7 8 9 10") + Store(2) + SetOn(1, "matrix", "r2") + TraceElement(1, "matrix", 9) +
          TraceElement(1, "matrix", 18) + Reg(1) + Member("matrix") + kLength),
     {"1", "0", "10", "0", "20"}, 8},
    {"DisplacementModesAndScales",
     Keep(NewFilter(1, "DisplacementMapFilter", "null null 1 4 70000 -70000 \"CLAMP\" 0xFF 0.5") +
          TraceMembers(1, {"componentX", "componentY", "scaleX", "scaleY", "mode", "color", "alpha"}) +
          SetOn(1, "mode", "\"bogus\"") + TraceMembers(1, {"mode"}) + SetOn(1, "mode", "\"Color\"") +
          TraceMembers(1, {"mode"})),
     {"1", "4", "65535", "-65535", "clamp", "255", "0.498039215686275", "wrap", "color"}, 8},
    {"ClonesOwnTheirFilters",
     Keep(NewFilter(1, "BlurFilter", "3 5 2") + Call(Reg(1), "clone") + Store(2) + SetOn(2, "blurX", "9") +
          TraceMembers(2, {"blurX", "blurY", "quality"}) + TraceMembers(1, {"blurX"}) + Reg(2) + kFilters +
          Member("BlurFilter") + "InstanceOf\n" + kTrace),
     {"9", "5", "2", "3", "true"}, 8},
    {"AccessorsAnswerOnlyTheirOwnKind",
     Keep(NewFilter(1, "BlurFilter") + "Push 0\nMakeObject\n" + Store(2) + "Push r2 \"__proto__\"\n" + kFilters +
          Member("GlowFilter") + Member("prototype") + "SetMember\n" + TraceMembers(2, {"blurX", "color"})),
     {"undefined", "undefined"}, 8},
    // Registers: r0 the target, r1 the source, r2 the rectangle, r3 the filter.
    {"BitmapsApplyFiltersAndMeasureTheirReach",
     Keep(NewIn(1, "display", "BitmapData", "20 20 true 0xFF0000FF") + NewIn(2, "geom", "Rectangle", "0 0 10 10") +
          NewFilter(3, "BlurFilter", "4 4 1") + Call(Reg(1), "generateFilterRect", "r2 r3") + Member("x") + kTrace +
          Call(Reg(1), "generateFilterRect", "r2 r3") + Member("width") + kTrace +
          Call(Reg(1), "generateFilterRect", "r2 7") + kTrace + Call(Reg(1), "applyFilter", "r1 r2 undefined 7") +
          kTrace + NewIn(0, "display", "BitmapData", "20 20 true 0") +
          Call(Reg(0), "applyFilter", "r1 r2 undefined r3") + kTrace + Call(Reg(0), "getPixel32", "5 5") + kTrace +
          Call(Reg(0), "getPixel32", "19 19") + kTrace),
     {"-2", "14", "-2", "-5", "0", "-16776961", "0"}, 8},
    // The root clip's filters: copies both ways; elements that are not filters are skipped.
    {"ClipFiltersAreCopies",
     Keep(NewFilter(1, "BlurFilter", "5.5 3 2") + NewFilter(2, "DropShadowFilter", "8") + Array("7 r1 r2") + Store(3) +
          "Push \"_root\"\nGetVariable\nPush \"filters\" r3\nSetMember\n" + SetOn(1, "blurX", "9") +
          "Push \"_root\"\nGetVariable\n" + Member("filters") + Store(3) + Reg(3) + kLength +
          Reg(3) + "Push 0\nGetMember\n" + Member("blurX") + kTrace + Reg(3) +
          "Push 1\nGetMember\n" + Member("distance") + kTrace + Reg(3) + "Push 0\nGetMember\n" + kFilters +
          Member("BlurFilter") + "InstanceOf\n" + kTrace +
          "Push \"_root\"\nGetVariable\nPush \"filters\" 0\nMakeArray\nSetMember\n" +
          "Push \"_root\"\nGetVariable\n" + Member("filters") + kLength),
     {"2", "5.5", "8", "true", "0"}, 8},
    // Registers: r2 the map bitmap, r1 the filter reading it. The map property shows the
    // same pixels; no map reads back undefined.
    {"DisplacementMapShowsItsBitmap",
     Keep(NewIn(2, "display", "BitmapData", "4 3 true 0xFF808080") +
          NewFilter(1, "DisplacementMapFilter", "r2 undefined 1 2 10 10") + Reg(1) + Member("mapBitmap") +
          Member("width") + kTrace + Reg(1) + Member("mapBitmap") + Member("height") + kTrace +
          Call(Reg(2), "setPixel32", "1 1 0xFFC08080") + Call(Reg(1) + Member("mapBitmap"), "getPixel32", "1 1") +
          kTrace + NewFilter(3, "DisplacementMapFilter") + Reg(3) + Member("mapBitmap") + kTrace +
          SetOn(3, "mapBitmap", "r2") + Reg(3) + Member("mapBitmap") + Member("height") + kTrace),
     {"4", "3", "-4161408", "undefined", "3"}, 8},
    // A clip's list keeps its displacement maps, in their place among the other filters.
    // Registers: r2 the map (then the filter read back), r1 the filter, r0 a blur, r3 the list.
    {"ClipFiltersKeepDisplacementMaps",
     Keep(NewIn(2, "display", "BitmapData", "5 2 true 0xFF808080") +
          NewFilter(1, "DisplacementMapFilter", "r2 undefined 1 4 20 -3 \"clamp\"") +
          NewFilter(0, "BlurFilter", "6 6 1") + Array("r0 r1 r0") + Store(3) +
          "Push \"_root\"\nGetVariable\nPush \"filters\" r3\nSetMember\n" + "Push \"_root\"\nGetVariable\n" +
          Member("filters") + Store(3) + Reg(3) + kLength + Reg(3) + "Push 1\nGetMember\n" + Store(2) +
          TraceMembers(2, {"componentY", "scaleX", "scaleY", "mode"}) + Reg(2) + Member("mapBitmap") +
          Member("width") + kTrace + Reg(3) + "Push 2\nGetMember\n" + Member("blurX") + kTrace +
          Array("r1") + Store(3) + "Push \"_root\"\nGetVariable\nPush \"filters\" r3\nSetMember\n" +
          "Push \"_root\"\nGetVariable\n" + Member("filters") + kLength),
     {"3", "4", "20", "-3", "clamp", "5", "6", "1"}, 8},
    {"HiddenBeforeVersionEight",
     Keep(kFilters + Member("BlurFilter") + kTrace + kFilters + Member("GlowFilter") + kTrace), {"undefined", "undefined"},
     7},
};
QVX_SCRIPT_CASES(ScriptFilters, kFilterCases);

}  // namespace
