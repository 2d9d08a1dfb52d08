// The movie clip methods as scripts call them, in the movie of ClipMovie.h: attaching,
// duplicating and removing, depths at their limits, coordinates under a turned and
// scaled parent, hit tests and bounds, timeline control, masks, drags, tab order, the
// loading progress of a level that is still loading, and buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClipMovie.h"
#include "builtins1/MovieClipNatives.h"
#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "player/LoadRequest.h"
#include "player/NativeCall.h"
#include "builtins1/BitmapSource.h"
#include "builtins1/GeometryObjects.h"
#include "player/ScriptUnits.h"
#include "support/ScriptCases.h"

namespace {

// Script pieces: a variable's value, a member of it, a method call on a variable with
// the arguments pushed before it (last first), and a trace.
#define V(name) "PushValues \"" name "\"\nGetVariable\n"
// Leaves the method's result on the stack. The arguments are written in reverse, so "10 \"n1\"
// \"box\"" with count 3 calls attachMovie("box", "n1", 10). The count has to match the operands
// written, because it tells the call how many to take. Target and method must be string literals,
// since the pieces are joined by the preprocessor.
#define CALL(target, method, args, count) "PushValues " args " " #count "\n" V(target) "PushValues \"" method "\"\nCallMethod\n"
#define TRACE_CALL(target, method, args, count) CALL(target, method, args, count) "Trace\n"
// The Pop matters: RunCase expects an empty stack after the script, so a result left behind fails
// the case.
#define DROP_CALL(target, method, args, count) CALL(target, method, args, count) "Pop\n"
#define TRACE_V(name) V(name) "Trace\n"
#define TRACE_TYPE(name) V(name) "TypeOf\nTrace\n"
// The value is assembler text and not a string: SET("a._visible", "false") assigns the boolean,
// and a string needs escaped quotes of its own, as in "\"red\"".
#define SET(name, value) "PushValues \"" name "\" " value "\nSetVariable\n"
// Traces r1's "x" and "y" (a point) or the four bounds of the object on the stack.
#define TRACE_POINT "PushValues r1 \"x\"\nGetMember\nTrace\nPushValues r1 \"y\"\nGetMember\nTrace\n"
// Takes the object from the top of the stack, so it directly follows a CALL. The order is xMin,
// xMax, yMin, yMax: a box from (100, 0) to (200, 50) traces 100, 200, 0, 50. It uses r2 and so
// leaves a point in r1 alone.
#define TRACE_BOUNDS                                                                                   \
    "StoreRegister r2\nPop\nPushValues r2 \"xMin\"\nGetMember\nTrace\nPushValues r2 \"xMax\"\nGetMember\n" \
    "Trace\nPushValues r2 \"yMin\"\nGetMember\nTrace\nPushValues r2 \"yMax\"\nGetMember\nTrace\n"
// Builds the point in r1, where the conversion methods receive it and change it in place;
// TRACE_POINT then reads the same object back.
#define POINT(x, y) "PushValues \"x\" " x " \"y\" " y " 2\nMakeObject\nStoreRegister r1\nPop\n"

// Opens the clip movie with a given script inside and finds its clips by path. After Open has
// returned, the script has run and its effects can be read from the player.
class ClipFixture : public InterpreterTest {
protected:
    // The script is part of the movie file, so it runs with the file's version. RunActions carries
    // out what opening the movie queued; without it there would be no traces to read.
    void Open(const std::string& script, int version) {
        player.Open(WriteMovie(clipmovie::ClipMovie(script, version)).c_str(), true);
        player.RunActions(0);
    }
    // Gives null when the path leads to no clip. The path is resolved without a starting clip, so
    // names such as "a" are read from the main timeline.
    PlacedObject* Object(const char* path) {
        Timeline* clip = player.script.ResolveTargetClip(nullptr, path, nullptr);
        return clip ? clip->GetOwnObject() : nullptr;
    }
};

class ClipCaseTest : public ClipFixture, public ::testing::WithParamInterface<TraceCase> {
protected:
    // Besides the traces, a case must end without an abort and with an empty operand stack. That
    // catches a native that takes the wrong number of arguments even when its result looks right.
    void RunCase(const TraceCase& c) {
        Open(c.source, c.version);
        EXPECT_EQ(player.traces, c.traces) << "version " << c.version;
        EXPECT_FALSE(player.IsAborting());
        EXPECT_EQ(player.actionStack.Count(), 0u);
    }
};

// Defines a class named Suite, so each table needs a name of its own. The semicolon is left to the
// place of use. A case without a trailing number runs as version 9, as the getQVXVersion case
// shows.
#define CLIP_CASES(Suite, table)                                            \
    class Suite : public ClipCaseTest {};                                   \
    TEST_P(Suite, TracesWhatTheScriptComputes) { RunCase(GetParam()); }     \
    INSTANTIATE_TEST_SUITE_P(Cases, Suite, ::testing::ValuesIn(table), ScriptCaseName)

// The symbol "box" is 100 wide, "framed" 60, so a width tells which symbol was placed. In the
// failing cases getNextHighestDepth still answers 0, which shows that nothing was placed, and not
// just that the call returned undefined. Version 5 code gets undefined although the clip n1 does
// exist afterwards.
const TraceCase kAttach[] = {
    {"AttachesTheSymbolByNameAtTheDepth",
     TRACE_CALL("_root", "attachMovie", "10 \"n1\" \"box\"", 3) TRACE_CALL("n1", "getDepth", "", 0)
         "PushValues \"n1._x\"\nGetVariable\nTrace\nPushValues \"n1._width\"\nGetVariable\nTrace\n",
     {"_root.n1", "10", "0", "100"}},
    {"TheMakeObjectGivesPropertiesAndMembers",
     "PushValues \"_x\" 50 \"v\" 7 2\nMakeObject\nPushValues 11 \"n2\" \"box\" 4\n" V("_root")
     "PushValues \"attachMovie\"\nCallMethod\nPop\n"
     "PushValues \"n2._x\"\nGetVariable\nTrace\nPushValues \"n2.v\"\nGetVariable\nTrace\n",
     {"50", "7"}},
    {"AnUnknownSymbolAnEmptyNameOrTooFewArgumentsPlaceNothing",
     TRACE_CALL("_root", "attachMovie", "10 \"n1\" \"nothing\"", 3) TRACE_CALL("_root", "attachMovie", "10 \"\" \"box\"", 3)
         TRACE_CALL("_root", "attachMovie", "\"n1\" \"box\"", 2) TRACE_CALL("_root", "getNextHighestDepth", "", 0),
     {"undefined", "undefined", "undefined", "0"}},
    {"WhatWasAtTheDepthGoes",
     DROP_CALL("_root", "attachMovie", "10 \"n1\" \"box\"", 3) DROP_CALL("_root", "attachMovie", "10 \"n3\" \"framed\"", 3)
         TRACE_TYPE("n1") "PushValues \"n3._width\"\nGetVariable\nTrace\n",
     {"undefined", "60"}},
    {"AttachesInsideAnotherClip",
     TRACE_CALL("a", "attachMovie", "0 \"inner\" \"framed\"", 3) "PushValues \"a.inner._xscale\"\nGetVariable\nTrace\n",
     {"_root.a.inner", "100"}},
    {"Version5CodeGetsNoResultButTheClip",
     TRACE_CALL("_root", "attachMovie", "10 \"n1\" \"box\"", 3) TRACE_TYPE("n1"),
     {"undefined", "movieclip"},
     5},
};
CLIP_CASES(ClipAttach, kAttach);

// Text fields made by script: placed and positioned even while no text engine gives
// them text.
const TraceCase kTextFields[] = {
    {"CreatesANamedFieldAtTheDepthAndPlace",
     TRACE_CALL("a", "createTextField", "30 100 20 10 3 \"tf\"", 6) TRACE_CALL("a.tf", "getDepth", "", 0)
         TRACE_V("a.tf._x") TRACE_V("a.tf._y") TRACE_CALL("a", "getInstanceAtDepth", "3", 1),
     {"_root.a.tf", "3", "10", "20", "_root.a.tf"}},
    {"WhatWasAtTheDepthGoes",
     DROP_CALL("_root", "attachMovie", "0 \"n1\" \"box\"", 3) DROP_CALL("_root", "createTextField", "1 1 0 0 0 \"tf\"", 6)
         TRACE_TYPE("n1") TRACE_CALL("_root", "getInstanceAtDepth", "0", 1),
     {"undefined", "_root.tf"}},
    {"TooFewArgumentsMakeNothing",
     TRACE_CALL("_root", "createTextField", "1 1 0 0 0", 5) TRACE_CALL("_root", "getNextHighestDepth", "", 0),
     {"undefined", "0"}},
    {"Version7CodeGetsNoResult",
     TRACE_CALL("_root", "createTextField", "1 1 0 7 4 \"tf\"", 6) TRACE_V("tf._x"),
     {"undefined", "7"},
     7},
};
// In the table above, "30 100 20 10 3 \"tf\"" reversed is createTextField("tf", 3, 10, 20, 100,
// 30): name, depth, x, y, width, height. The version 7 case still finds tf._x at 7, so the field
// is made and just the result is withheld.
CLIP_CASES(ClipTextFields, kTextFields);

// Script depth d is display depth d + 16384; display depths from 0x7EFFFFFD are the
// player's.
const TraceCase kDepths[] = {
    {"TheHighestScriptDepthIsAcceptedAndTheReservedOnesAreNot",
     TRACE_CALL("_root", "attachMovie", "2130690044 \"top\" \"box\"", 3)
         TRACE_CALL("_root", "attachMovie", "2130690045 \"r1\" \"box\"", 3)
             TRACE_CALL("_root", "attachMovie", "2130690046 \"r2\" \"box\"", 3)
                 TRACE_CALL("top", "getDepth", "", 0) TRACE_CALL("_root", "getNextHighestDepth", "", 0),
     {"_root.top", "undefined", "undefined", "2130690044", "2130690045"}},
    {"NegativeDisplayDepthsOnlyForVersion5Code",
     TRACE_CALL("_root", "attachMovie", "-16384 \"zero\" \"box\"", 3)
         TRACE_CALL("_root", "attachMovie", "-16385 \"below\" \"box\"", 3) TRACE_TYPE("below"),
     {"_root.zero", "undefined", "undefined"}},
    {"NegativeDisplayDepthsInVersion5",
     DROP_CALL("_root", "attachMovie", "-16385 \"below\" \"box\"", 3) TRACE_TYPE("below"),
     {"movieclip"},
     5},
    {"NextHighestDepthAfterGapsAndAboveTimelineClips",
     TRACE_CALL("_root", "getNextHighestDepth", "", 0) DROP_CALL("_root", "attachMovie", "0 \"n0\" \"box\"", 3)
         DROP_CALL("_root", "attachMovie", "5 \"n5\" \"box\"", 3) TRACE_CALL("_root", "getNextHighestDepth", "", 0)
             TRACE_CALL("a", "getNextHighestDepth", "", 0) TRACE_CALL("a", "getDepth", "", 0),
     {"0", "6", "0", "-16383"}},
    {"InstanceAtDepthFindsTimelineAndScriptClips",
     DROP_CALL("_root", "attachMovie", "7 \"n7\" \"box\"", 3) TRACE_CALL("_root", "getInstanceAtDepth", "7", 1)
         TRACE_CALL("_root", "getInstanceAtDepth", "-16383", 1) TRACE_CALL("_root", "getInstanceAtDepth", "8", 1)
             TRACE_CALL("_root", "getInstanceAtDepth", "undefined", 1),
     {"_root.n7", "_root.a", "undefined", "undefined"}},
    {"SwapsWithASiblingByNameByClipAndByNumber",
     DROP_CALL("_root", "attachMovie", "10 \"n1\" \"box\"", 3) DROP_CALL("_root", "attachMovie", "11 \"n2\" \"box\"", 3)
         DROP_CALL("n1", "swapDepths", "\"_parent.n2\"", 1) TRACE_CALL("n1", "getDepth", "", 0) TRACE_CALL("n2", "getDepth", "", 0)
             "PushValues \"n2\"\nGetVariable\nPushValues 1\n" V("n1") "PushValues \"swapDepths\"\nCallMethod\nPop\n"
                 TRACE_CALL("n1", "getDepth", "", 0) DROP_CALL("n1", "swapDepths", "20", 1)
                     TRACE_CALL("n1", "getDepth", "", 0) TRACE_CALL("_root", "getInstanceAtDepth", "10", 1),
     {"11", "10", "10", "20", "undefined"}},
    {"SwapsNeitherIntoReservedDepthsNorWithStrangers",
     DROP_CALL("a", "swapDepths", "2130690045", 1) TRACE_CALL("a", "getDepth", "", 0)
         DROP_CALL("a", "swapDepths", "\"_parent.p.c\"", 1) TRACE_CALL("a", "getDepth", "", 0)
             DROP_CALL("a", "swapDepths", "2130690044", 1) TRACE_CALL("a", "getDepth", "", 0),
     {"-16383", "-16383", "2130690044"}},
};
// The limits in the table above follow from the offset: 0x7EFFFFFD is 2130706429, less 16384 that
// is 2130690045, the first script depth refused; 2130690044 is the last one taken. With a clip
// there, getNextHighestDepth still answers one more, a depth attachMovie will not accept. Script
// depth -16383 is display depth 1, where the timeline put a, and -16385 is display depth -1.
// Timeline clips do not raise the next highest depth above 0.
CLIP_CASES(ClipDepths, kDepths);

// Script depth 1048576 is display depth 0x100000 + 0x4000 = 0x104000, so "low" and "high" stand on
// either side of the version 8 limit for removal. A duplicate takes the source's matrix first and
// the given object's members after it: a2 keeps _x 100 from a, while _y becomes 30. In version 5
// the copy is made too, as a2._x reads 100, but the call answers undefined.
const TraceCase kDuplicateRemove[] = {
    {"DuplicatesWithTheMatrixAndTheMakeObject",
     "PushValues \"_y\" 30 1\nMakeObject\nPushValues 20 \"a2\" 3\n" V("a") "PushValues \"duplicateMovieClip\"\nCallMethod\n"
     "Trace\nPushValues \"a2._x\"\nGetVariable\nTrace\nPushValues \"a2._y\"\nGetVariable\nTrace\n" TRACE_CALL("a2", "getDepth",
                                                                                                             "", 0),
     {"_root.a2", "100", "30", "20"}},
    {"DuplicatesNeitherBelowScriptDepthsNorWithoutAName",
     TRACE_CALL("a", "duplicateMovieClip", "-16385 \"a2\"", 2) TRACE_CALL("a", "duplicateMovieClip", "3 \"\"", 2)
         TRACE_CALL("_root", "getNextHighestDepth", "", 0),
     {"undefined", "undefined", "0"}},
    // The copy's filters outlive the source's next list.
    {"DuplicateKeepsTheFiltersAScriptGaveItsSource",
     "PushValues \"a.filters\" 1 3 9 3\n" V("kibra") "PushValues \"filters\"\nGetMember\nPushValues \"BlurFilter\"\n"
     "NewMethod\nPushValues 1\nMakeArray\nSetVariable\n" DROP_CALL("a", "duplicateMovieClip", "20 \"a2\"", 2)
     "PushValues \"a.filters\" 0\nMakeArray\nSetVariable\n" V("a2.filters") "PushValues \"length\"\nGetMember\nTrace\n"
     V("a2.filters") "PushValues 0\nGetMember\nPushValues \"blurX\"\nGetMember\nTrace\n" V("a.filters")
     "PushValues \"length\"\nGetMember\nTrace\n",
     {"1", "9", "0"}},
    {"Version5CodeGetsNoDuplicate",
     TRACE_CALL("a", "duplicateMovieClip", "3 \"a2\"", 2) "PushValues \"a2._x\"\nGetVariable\nTrace\n",
     {"undefined", "100"},
     5},
    {"RemovesScriptClipsButNotTimelineClips",
     DROP_CALL("_root", "attachMovie", "10 \"n1\" \"box\"", 3) DROP_CALL("n1", "removeMovieClip", "", 0) TRACE_TYPE("n1")
         DROP_CALL("a", "removeMovieClip", "", 0) TRACE_TYPE("a"),
     {"undefined", "movieclip"}},
    {"Version8CodeRemovesNothingFromDisplayDepth0x104000",
     DROP_CALL("_root", "attachMovie", "1048575 \"low\" \"box\"", 3) DROP_CALL("_root", "attachMovie", "1048576 \"high\" \"box\"", 3)
         DROP_CALL("low", "removeMovieClip", "", 0) DROP_CALL("high", "removeMovieClip", "", 0) TRACE_TYPE("low")
             TRACE_TYPE("high"),
     {"undefined", "movieclip"},
     8},
    {"Version9CodeRemovesThereToo",
     DROP_CALL("_root", "attachMovie", "1048576 \"high\" \"box\"", 3) DROP_CALL("high", "removeMovieClip", "", 0)
         TRACE_TYPE("high"),
     {"undefined"}},
};
CLIP_CASES(ClipDuplicateRemove, kDuplicateRemove);

// p maps (x, y) to (200 - 2y, 100 + 2x); c stands at (10, 0) in p.
const TraceCase kCoordinates[] = {
    {"LocalToGlobalTruncatesToWholeTwips", POINT("10.73", "0") DROP_CALL("a", "localToGlobal", "r1", 1) TRACE_POINT,
     {"110.7", "0"}},
    {"LocalToGlobalUnderATurnedAndScaledParent", POINT("5", "3") DROP_CALL("p.c", "localToGlobal", "r1", 1) TRACE_POINT,
     {"194", "130"}},
    {"GlobalToLocalUnderATurnedAndScaledParent", POINT("0", "0") DROP_CALL("p.c", "globalToLocal", "r1", 1) TRACE_POINT
         POINT("194", "130") DROP_CALL("p.c", "globalToLocal", "r1", 1) TRACE_POINT,
     {"-60", "100", "5", "3"}},
    {"APointWithoutNumbersStaysAsItIs",
     "PushValues \"x\" \"7\" \"y\" 1 2\nMakeObject\nStoreRegister r1\nPop\n" DROP_CALL("a", "localToGlobal", "r1", 1)
         TRACE_POINT,
     {"7", "1"}},
    {"HugeCoordinatesSaturate",
     POINT("107374182.4", "-107374182.4") DROP_CALL("_root", "localToGlobal", "r1", 1) TRACE_POINT
         POINT("1e300", "-1e300") DROP_CALL("_root", "localToGlobal", "r1", 1) TRACE_POINT,
     {"107374182.35", "-107374182.4", "107374182.35", "-107374182.4"}},
};
// In the table above, 10.73 pixels are 214.6 twips, cut to 214 = 10.7, and a's offset of 100 makes
// 110.7. The point (5, 3) in c is (15, 3) in p and (200 - 6, 100 + 30) = (194, 130) on the stage.
// A point with one string member is left alone as a whole. 107374182.4 pixels are 2^31 twips, one
// too many, hence 107374182.35; the negative value is exactly the smallest int32 and stays.
CLIP_CASES(ClipCoordinates, kCoordinates);

// a covers (100..200, 0..50) on the stage, b (150..250, 25..75), f's outline (295..355,
// 195..255) around an empty middle.
const TraceCase kHitTests[] = {
    {"BoundsIncludeTheirEdges",
     TRACE_CALL("a", "hitTest", "25 150", 2) TRACE_CALL("a", "hitTest", "50 200", 2) TRACE_CALL("a", "hitTest", "50 200.05", 2)
         TRACE_CALL("a", "hitTest", "-1 150", 2),
     {"true", "true", "false", "false"}},
    {"TheShapeFlagTestsTheShapesNotTheBounds",
     TRACE_CALL("f", "hitTest", "225 325", 2) TRACE_CALL("f", "hitTest", "true 225 325", 3)
         TRACE_CALL("f", "hitTest", "true 225 300", 3) TRACE_CALL("p", "hitTest", "true 130 194", 3)
             TRACE_CALL("p", "hitTest", "true 130 205", 3),
     {"true", "false", "true", "true", "false"}},
    {"HiddenClipsStillHitTheirShapes",
     SET("a._visible", "false") TRACE_CALL("a", "hitTest", "true 25 150", 3),
     {"true"}},
    {"ClipsOverlapByTheirBounds",
     TRACE_CALL("a", "hitTest", "\"_parent.b\"", 1) TRACE_CALL("a", "hitTest", "\"_root.f\"", 1)
         "PushValues \"a\"\nGetVariable\nPushValues 1\n" V("b") "PushValues \"hitTest\"\nCallMethod\nTrace\n"
             TRACE_CALL("a", "hitTest", "\"nothing\"", 1),
     {"true", "false", "true", "undefined"}},
};
// The arguments in the table above are reversed, so "25 150" is the point (150, 25). The corner
// (200, 50) still hits, and 200.05, a single twip further, does not. For p the stage point (205,
// 130) lies at (5, -2.5) in c, just above its shape, while (194, 130) is (5, 3) inside it. A
// target that does not resolve gives undefined and not false.
CLIP_CASES(ClipHitTests, kHitTests);

const TraceCase kBounds[] = {
    {"OwnSpaceAndTheRootsSpace",
     CALL("a", "getBounds", "", 0) TRACE_BOUNDS CALL("a", "getBounds", "\"_root\"", 1) TRACE_BOUNDS,
     {"0", "100", "0", "50", "100", "200", "0", "50"}},
    {"WithAndWithoutStrokes",
     CALL("f", "getBounds", "", 0) TRACE_BOUNDS CALL("f", "getRect", "", 0) TRACE_BOUNDS,
     {"-5", "55", "-5", "55", "0", "50", "0", "50"}},
    {"InAnotherClipsSpace",
     CALL("f", "getBounds", "\"_parent.a\"", 1) TRACE_BOUNDS CALL("f", "getRect", "\"_root.a\"", 1) TRACE_BOUNDS,
     {"195", "255", "195", "255", "200", "250", "200", "250"}},
    {"UnderATurnedAndScaledParent",
     CALL("p.c", "getBounds", "\"_root\"", 1) TRACE_BOUNDS CALL("_root", "getBounds", "\"p.c\"", 1)
         "StoreRegister r2\nPop\nPushValues r2 \"xMin\"\nGetMember\nTrace\n",
     {"100", "200", "120", "320", "-60"}},
    {"AnUnknownSpaceGivesNothing", TRACE_CALL("a", "getBounds", "\"nothing\"", 1), {"undefined"}},
};
CLIP_CASES(ClipBounds, kBounds);

// Reads the frame number, counted from 1, through a path variable and not through a method call.
#define FRAME(target) "PushValues \"" target "._currentframe\"\nGetVariable\nTrace\n"
// Each case is one script with no tick inside it, so gotoAndPlay still reads as the frame it went
// to. Stepping back from frame 1 stays there, and an unknown label leaves the clip on its frame.
// On the main timeline frame numbers run on across scenes: "late" is frame 3, and prevFrame goes
// from it to 2.
const TraceCase kTimeline[] = {
    {"GoesToFramesAndLabelsAndSteps",
     DROP_CALL("t", "gotoAndStop", "2", 1) FRAME("t") DROP_CALL("t", "gotoAndStop", "\"third\"", 1) FRAME("t")
         DROP_CALL("t", "prevFrame", "", 0) FRAME("t") DROP_CALL("t", "nextFrame", "", 0) FRAME("t")
             DROP_CALL("t", "gotoAndPlay", "\"first\"", 1) FRAME("t") DROP_CALL("t", "prevFrame", "", 0) FRAME("t"),
     {"2", "3", "2", "3", "1", "1"}},
    {"AnUnknownLabelStaysWhereItIs",
     DROP_CALL("t", "gotoAndStop", "2", 1) DROP_CALL("t", "gotoAndStop", "\"nowhere\"", 1) FRAME("t"),
     {"2"}},
    {"TheMainTimelineAcrossScenes",
     DROP_CALL("_root", "gotoAndStop", "\"late\"", 1) FRAME("_root") DROP_CALL("_root", "prevFrame", "", 0) FRAME("_root")
         DROP_CALL("_root", "gotoAndStop", "3", 1) FRAME("_root"),
     {"3", "2", "3"}},
};
CLIP_CASES(ClipTimeline, kTimeline);

// b masks a: only where they overlap (150..200, 25..50) does a's shape still hit.
const TraceCase kMasks[] = {
    {"AMaskLimitsTheShapeAndItsRemovalFreesIt",
     TRACE_CALL("a", "setMask", "\"_parent.b\"", 1) TRACE_CALL("a", "hitTest", "true 10 110", 3)
         TRACE_CALL("a", "hitTest", "true 30 160", 3) TRACE_CALL("a", "setMask", "null", 1)
             TRACE_CALL("a", "hitTest", "true 10 110", 3),
     {"true", "false", "true", "true", "true"}},
    {"NoClipMasksItself", V("a") "PushValues 1\n" V("a") "PushValues \"setMask\"\nCallMethod\nTrace\n", {"false"}},
    {"AnUnknownMaskChangesNothing",
     TRACE_CALL("a", "setMask", "\"nothing\"", 1) TRACE_CALL("a", "hitTest", "true 10 110", 3),
     {"undefined", "true"}},
};
// In the table above, the point (110, 10) lies in a alone and (160, 30) in the overlap with b, so
// the mask turns just the first into a miss. setMask answers true when a mask is set or removed
// with null, false for the clip itself, and undefined for a path that leads nowhere.
CLIP_CASES(ClipMasks, kMasks);

// Values are normalised on the way in: tabIndex 3.9 becomes 3, and blend mode 14 reads back as
// "hardlight". Blend mode 15 and an unknown name leave the mode as it was, whereas null returns it
// to "normal". Locking p changes the root of p itself as well as that of c inside it. A clip that
// is no root answers -1 for its file version.
const TraceCase kProperties[] = {
    {"TabIndexReadsBackAndUndefinedClearsIt",
     TRACE_V("a.tabIndex") SET("a.tabIndex", "3.9") TRACE_V("a.tabIndex") SET("a.tabIndex", "undefined")
         TRACE_V("a.tabIndex"),
     {"undefined", "3", "undefined"}},
    {"LockRootFromVersion7", TRACE_V("a._lockroot") SET("a._lockroot", "true") TRACE_V("a._lockroot"),
     {"false", "true"}},
    {"ALockedRootIsTheRootOfWhatItHolds",
     TRACE_V("p.c._root") SET("p._lockroot", "true") TRACE_V("p.c._root") TRACE_V("p._root") SET("p._lockroot", "false")
         TRACE_V("p.c._root"),
     {"_level0", "_root.p", "_root.p", "_level0"}},
    {"BlendModeByNameAndNumber",
     TRACE_V("a.blendMode") SET("a.blendMode", "\"multiply\"") TRACE_V("a.blendMode") SET("a.blendMode", "14")
         TRACE_V("a.blendMode") SET("a.blendMode", "\"Nonsense\"") TRACE_V("a.blendMode") SET("a.blendMode", "15")
             TRACE_V("a.blendMode") SET("a.blendMode", "null") TRACE_V("a.blendMode"),
     {"normal", "multiply", "hardlight", "hardlight", "hardlight", "normal"}},
    {"CacheAsBitmapAndFilters",
     TRACE_V("a.cacheAsBitmap") SET("a.cacheAsBitmap", "true") TRACE_V("a.cacheAsBitmap") V("a.filters")
         "PushValues \"length\"\nGetMember\nTrace\n",
     {"false", "true", "0"}},
    {"FileVersionOfRootsOnly", TRACE_CALL("_root", "getQVXVersion", "", 0) TRACE_CALL("a", "getQVXVersion", "", 0),
     {"9", "-1"}},
    {"MembersOfLaterVersionsAreHidden",
     TRACE_V("a.getNextHighestDepth") TRACE_V("a.tabIndex") TRACE_V("a.getDepth") TRACE_V("a._lockroot")
         TRACE_TYPE("a.attachMovie"),
     {"undefined", "undefined", "undefined", "undefined", "function"},
     5},
};
CLIP_CASES(ClipProperties, kProperties);

// Stand-ins for the geometry classes, so that what the natives hand them shows: the
// rectangle keeps its four arguments, the transform the clip it was made for.
#define THIS_GETS(name) "PushValues \"this\"\nGetVariable\nPushValues \"" name "\" \"" name "\"\nGetVariable\nSetMember\n"
// Replaces _global.kibra as a whole by { geom: { Rectangle, Transform } }. It has to come first in
// a script, before a property is read that makes an object of one of these classes. The nested
// calls of MakeObject build from the inside out: the first count, 2, closes geom, the second, 1,
// closes kibra.
#define DEFINE_GEOMETRY_CLASSES                                                                             \
    "PushValues \"_global\"\nGetVariable\nPushValues \"kibra\" \"geom\" \"Rectangle\"\n"                       \
    "DefineFunction (x, y, width, height) {\n" THIS_GETS("x") THIS_GETS("y") THIS_GETS("width") THIS_GETS("height") \
    "}\nPushValues \"Transform\"\nDefineFunction (clip) {\n" THIS_GETS("clip")                                 \
    "}\nPushValues 2\nMakeObject\nPushValues 1\nMakeObject\nSetMember\n"
// The library's own geometry classes gone: _global.kibra an empty object.
#define REMOVE_GEOMETRY_CLASSES "PushValues \"_global\"\nGetVariable\nPushValues \"kibra\" 0\nMakeObject\nSetMember\n"
// Assigns a plain object with four members, which is enough: the setter reads the members and does
// not ask for an instance of Rectangle.
#define SET_RECT(target, x, y, w, h) \
    "PushValues \"" target ".scrollRect\" \"x\" " x " \"y\" " y " \"width\" " w " \"height\" " h " 4\nMakeObject\nSetVariable\n"

// 305419896 is 0x12345678, whose low 24 bits 0x345678 are 3430008; -1 keeps 24 set bits, 16777215.
// A non-number clears the colour, and an incomplete rectangle clears an earlier one. A height of
// 40.07 is 801.4 twips, stored as 801 and read back as 40.05. Taking p's transform gives a
// rotation of 90 and a scale of 200, the matrix that maps (x, y) to (200 - 2y, 100 + 2x).
// Assigning 5 as a transform leaves the clip where it was.
const TraceCase kCacheProperties[] = {
    {"OpaqueBackgroundKeepsTheLow24BitsOfANumber",
     TRACE_V("a.opaqueBackground") SET("a.opaqueBackground", "305419896") TRACE_V("a.opaqueBackground")
         SET("a.opaqueBackground", "-1") TRACE_V("a.opaqueBackground") SET("a.opaqueBackground", "\"red\"")
             TRACE_V("a.opaqueBackground"),
     {"undefined", "3430008", "16777215", "undefined"}},
    {"ScrollRectReadsBackAsARectangleInWholeTwips",
     TRACE_V("a.scrollRect") SET_RECT("a", "1.5", "2", "30", "40.07") TRACE_V("a.scrollRect.x") TRACE_V("a.scrollRect.y")
         TRACE_V("a.scrollRect.width") TRACE_V("a.scrollRect.height") SET("a.scrollRect", "5") TRACE_V("a.scrollRect"),
     {"undefined", "1.5", "2", "30", "40.05", "undefined"}},
    {"ScrollRectIsMadeByTheClassTheMovieHas",
     DEFINE_GEOMETRY_CLASSES SET_RECT("a", "1", "2", "3", "4") TRACE_V("a.scrollRect.height"),
     {"4"}},
    {"AScrollRectWithoutAllFourNumbersClearsIt",
     SET_RECT("a", "1", "2", "3", "4")
         "PushValues \"a.scrollRect\" \"x\" 1 \"y\" 2 \"width\" 3 3\nMakeObject\nSetVariable\n" TRACE_V("a.scrollRect"),
     {"undefined"}},
    {"WithoutTheRectangleClassTheScrollRectReadsUndefined",
     REMOVE_GEOMETRY_CLASSES SET_RECT("a", "1", "2", "3", "4") TRACE_V("a.scrollRect"),
     {"undefined"}},
    {"TheTransformIsMadeForTheClip",
     DEFINE_GEOMETRY_CLASSES TRACE_V("a.transform.clip") TRACE_V("p.c.transform.clip"),
     {"_root.a", "_root.p.c"}},
    {"TheTransformReadsTheClipsMatrix", TRACE_V("b.transform.matrix.tx") TRACE_V("b.transform.matrix.ty"), {"150", "25"}},
    {"WithoutTheTransformClassThereIsNoTransform", REMOVE_GEOMETRY_CLASSES TRACE_V("a.transform"), {"undefined"}},
    {"SettingATransformCopiesTheMatrixOfItsClip",
     "PushValues \"a.transform\" \"b.transform\"\nGetVariable\nSetVariable\n" TRACE_V("a._x") TRACE_V("a._y")
         SET("a.transform", "5") TRACE_V("a._x") "PushValues \"a.transform\" \"p.transform\"\nGetVariable\nSetVariable\n"
             TRACE_V("a._rotation") TRACE_V("a._xscale"),
     {"150", "25", "150", "90", "200"}},
    {"AButtonGivesItsGridInPixels",
     TRACE_V("btn.scale9Grid.x") TRACE_V("btn.scale9Grid.y") TRACE_V("btn.scale9Grid.width") TRACE_V("btn.scale9Grid.height"),
     {"20", "10", "60", "30"}},
    {"ButtonsOfVersion7HaveNoGrid", TRACE_V("btn.scale9Grid"), {"undefined"}, 7},
    {"AButtonTakesANewGridAndLosesItToANonRectangle",
     "PushValues \"btn.scale9Grid\" 20 50 5 10 4 \"kibra.geom\"\nGetVariable\nPushValues \"Rectangle\"\nNewMethod\nSetVariable\n"
         TRACE_V("btn.scale9Grid.x") TRACE_V("btn.scale9Grid.height") SET("btn.scale9Grid", "null") TRACE_V("btn.scale9Grid"),
     {"10", "20", "undefined"}},
};
CLIP_CASES(ClipCacheProperties, kCacheProperties);

// The button stands at display depth 7, so its script depth is 7 - 16384 = -16377. Buttons share
// getDepth with clips but not attachMovie, which needs something that can hold children.
const TraceCase kButtons[] = {
    {"DepthTabIndexAndBlendMode",
     TRACE_CALL("btn", "getDepth", "", 0) TRACE_V("btn.tabIndex") SET("btn.tabIndex", "4") TRACE_V("btn.tabIndex")
         SET("btn.tabIndex", "undefined") TRACE_V("btn.tabIndex") TRACE_V("btn.blendMode") SET("btn.blendMode", "\"screen\"")
             TRACE_V("btn.blendMode") TRACE_V("btn.cacheAsBitmap"),
     {"-16377", "undefined", "4", "undefined", "normal", "screen", "false"}},
    {"ButtonsHaveNoClipMethods", TRACE_TYPE("btn.attachMovie") TRACE_TYPE("btn.getDepth"), {"undefined", "function"}},
};
CLIP_CASES(ButtonNatives, kButtons);

// These tests look at the player's own state after the script, where a trace would not reach.
class ClipPlayerTest : public ClipFixture {};

// Reversed, the call is startDrag(true, 10, 20, 40, 50): lock, left, top, right, bottom. The
// constraint is held in twips, so 10..40 pixels becomes 200..800 and 20..50 becomes 400..1000.
TEST_F(ClipPlayerTest, StartDragTakesTheLockAndTheRectangle) {
    Open(DROP_CALL("a", "startDrag", "50 40 20 10 true", 5), 9);
    ASSERT_TRUE(player.drag.IsDragging());
    EXPECT_EQ(player.drag.Dragged(), Object("a"));
    EXPECT_TRUE(player.drag.lockCentre);
    EXPECT_TRUE(player.drag.constrained);
    EXPECT_EQ(player.drag.constraint.xmin, 200);
    EXPECT_EQ(player.drag.constraint.xmax, 800);
    EXPECT_EQ(player.drag.constraint.ymin, 400);
    EXPECT_EQ(player.drag.constraint.ymax, 1000);
}

// Stopping through b ends the drag of a: there is one drag for the whole player, whichever clip
// the call goes to.
TEST_F(ClipPlayerTest, StopDragEndsTheDrag) {
    Open(DROP_CALL("a", "startDrag", "", 0) DROP_CALL("b", "stopDrag", "", 0), 9);
    EXPECT_FALSE(player.drag.IsDragging());
}

// Both counts have to equal the length stored with the sprite's definition. The check for a length
// above 0 keeps two zeros from passing as a match.
TEST_F(ClipPlayerTest, SpriteBytesAreItsDefinitionsLength) {
    Open(TRACE_CALL("t", "getBytesTotal", "", 0) TRACE_CALL("t", "getBytesLoaded", "", 0), 9);
    PlacedObject* t = Object("t");
    ASSERT_NE(t, nullptr);
    const std::string length = std::to_string(t->character->dataLength);
    EXPECT_GT(t->character->dataLength, 0);
    EXPECT_EQ(player.traces, (std::vector<std::string>{length, length}));
}

TEST_F(ClipPlayerTest, TheDropTargetIsTheClipUnderTheDraggedOne) {
    Open(DROP_CALL("a", "startDrag", "true", 1), 9);
    // The mouse moves after the drag has begun, and the tick then moves a and works out what lies
    // below it. The dragged clip must not find itself, although it is right under the mouse.
    player.input.HandleMouseMove(300, 225, false);  // on f's outline, a's origin follows
    player.timing.Tick(true);
    PlacedObject* a = Object("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Extra().dropTargetPath, "/f");
    // Opens the movie afresh in the same player; reversed, the call is startDrag(false,
    // undefined). The drag starts, but without a constraint.
    Open(DROP_CALL("a", "startDrag", "undefined false", 2), 9);
    EXPECT_TRUE(player.drag.IsDragging());
    EXPECT_FALSE(player.drag.constrained) << "an undefined second argument gives no rectangle";
}

// The indexes run against the order in which the script sets them, so b, a, btn can come from
// sorting by tabIndex and not from the order of assignment.
TEST_F(ClipPlayerTest, TabIndexesSetByScriptOrderTheTabStops) {
    Open("DefineFunction () {\n}\nStoreRegister r1\nPop\n" SET("a.onRelease", "r1") SET("b.onRelease", "r1")
             SET("btn.tabIndex", "3") SET("a.tabIndex", "2") SET("b.tabIndex", "1") TRACE_V("a.tabIndex") TRACE_V("b.tabIndex"),
         9);
    player.timing.Tick(true);
    std::vector<std::string> names;
    for (const TabStop& s : player.focus.CollectTabStops()) names.push_back(s.object->name);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "btn"}));
}

// A clip whose tabChildren is false keeps what it holds out of the tab order; the
// clip itself stays in it.
TEST_F(ClipPlayerTest, TabChildrenFalseHidesTheChildrenFromTheTabOrder) {
    // c gets the lower index, 1, and so comes before its own parent p. Hiding the children then
    // takes away the first stop and not the last.
    const std::string handlers = "DefineFunction () {\n}\nStoreRegister r1\nPop\n" SET("p.onRelease", "r1")
        SET("p.c.onRelease", "r1") SET("p.tabIndex", "2") SET("p.c.tabIndex", "1");
    const struct {
        const char* extra;
        std::vector<std::string> stops;
    } cases[] = {
        {"", {"c", "p"}},
        {SET("p.tabChildren", "false"), {"p"}},
        {SET("p.tabChildren", "true"), {"c", "p"}},
    };
    for (const auto& c : cases) {
        Open(handlers + c.extra, 9);
        std::vector<std::string> names;
        for (const TabStop& s : player.focus.CollectTabStops()) names.push_back(s.object->name);
        EXPECT_EQ(names, c.stops) << c.extra;
    }
}

// Bitmaps come from the bitmap source: this one shows the movie's bitmap for any text.
class MovieBitmaps : public BitmapSource {
public:
    // A number gives null, which lets the test check that attachBitmap places nothing for a value
    // the source does not know.
    const Definition* BitmapOf(NativeCall& call, const ScriptValue& value) override {
        Movie* movie = call.player->levels.MainMovie();
        return value.IsString() && movie ? movie->FindDefinition(clipmovie::kBitmapId) : nullptr;
    }
};

// Six calls are made, and four of them try a different way in for a: a known bitmap, a value
// without one, a depth below the script range and a missing depth. The last two put a bitmap where
// a clip already stands.
TEST_F(ClipPlayerTest, AttachBitmapPlacesTheSourcesBitmapAtTheDepth) {
    MovieBitmaps bitmaps;
    SetBitmapSource(&bitmaps);
    Open(DROP_CALL("a", "attachBitmap", "5 \"bmp\"", 2) DROP_CALL("a", "attachBitmap", "6 7", 2)
             DROP_CALL("a", "attachBitmap", "-16385 \"bmp\"", 2) DROP_CALL("a", "attachBitmap", "\"bmp\"", 1)
                 DROP_CALL("_root", "attachMovie", "9 \"n\" \"box\"", 3) DROP_CALL("_root", "attachBitmap", "9 \"bmp\"", 2),
         9);
    // Taken out before the first assertion: a failing ASSERT leaves the function at once, and the
    // source is a local object that must not stay registered after it is gone.
    SetBitmapSource(nullptr);
    PlacedObject* a = Object("a");
    ASSERT_NE(a, nullptr);
    std::vector<int32_t> depths;
    for (const PlacedObject* c = a->firstChild; c; c = c->nextSibling) depths.push_back(c->depth);
    // Depth 1 is what the timeline placed in a, so the bitmap at 16384 + 5 is the one child the
    // four calls added.
    EXPECT_EQ(depths, (std::vector<int32_t>{1, 16384 + 5})) << "only the bitmap a source knows, at a script depth";
    const PlacedObject* shown = a->ChildAtDepth(16384 + 5);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->character->kind, kKindBitmapInstance);
    EXPECT_EQ(shown->character->bitmapSource, player.levels.MainMovie()->FindDefinition(clipmovie::kBitmapId));
    // Bounds are in twips, so 80 by 60 is a bitmap of 4 by 3 pixels.
    EXPECT_EQ(shown->character->bounds.xmax, 80);
    EXPECT_EQ(shown->character->bounds.ymax, 60);
    EXPECT_TRUE(shown->flags & PlacedObject::kPlacedByScript);
    const PlacedObject* replaced = Object("_root")->ChildAtDepth(16384 + 9);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->character->kind, kKindBitmapInstance) << "what was at the depth goes";
}

TEST_F(ClipPlayerTest, WithoutABitmapSourceAttachBitmapPlacesNothing) {
    Open(DROP_CALL("a", "attachBitmap", "5 \"bmp\"", 2), 9);
    EXPECT_EQ(Object("a")->ChildAtDepth(16384 + 5), nullptr);
}

// Passing null is recorded like an attachment, with the clip's timeline and no source; that pair
// is what tells the sound side to detach.
TEST_F(ClipPlayerTest, AttachAudioDetachesThroughTheSoundSeam) {
    Open(DROP_CALL("a", "attachAudio", "null", 1), 9);
    ASSERT_EQ(player.sounds.audioAttachments.size(), 1u);
    EXPECT_EQ(player.sounds.audioAttachments[0].clip, Object("a")->OwnTimeline());
    EXPECT_EQ(player.sounds.audioAttachments[0].source, nullptr);
}

// Two actions in a row have to be counted twice, so repeats are passed on and not merged.
TEST_F(ClipPlayerTest, TheStopAllSoundsActionReachesTheSoundSeam) {
    Open("StopAllSounds\nStopAllSounds\n", 9);
    EXPECT_EQ(player.sounds.stopAllCount, 2);
}

// The first two script values are a position, the last two a size: 1.5 and 2 pixels are 30 and 40
// twips, 30 and 40.07 are 600 and 801. The stored array is thus x, y, width, height and not a pair
// of corners. On b the later 0 undoes the earlier true.
TEST_F(ClipPlayerTest, SettingsLandOnTheDisplayObject) {
    Open(SET_RECT("a", "1.5", "2", "30", "40.07") SET("a.opaqueBackground", "255") SET("a.forceSmoothing", "true")
             SET("b.forceSmoothing", "true") SET("b.forceSmoothing", "0"),
         9);
    PlacedObject* a = Object("a");
    PlacedObject* b = Object("b");
    ASSERT_TRUE(a && b);
    const PlacedObjectExtra& e = a->Extra();
    EXPECT_TRUE(e.hasScrollRect);
    EXPECT_EQ(std::vector<int32_t>(e.scrollRect, e.scrollRect + 4), (std::vector<int32_t>{30, 40, 600, 801}));
    EXPECT_TRUE(e.hasOpaqueBackground);
    EXPECT_EQ(e.opaqueBackground, 0xFFu);
    EXPECT_TRUE(e.hasCache) << "both live with the bitmap cache";
    EXPECT_FALSE(e.cacheEnabled) << "without turning it on";
    EXPECT_TRUE(a->flags & PlacedObject::kScriptChanged);
    EXPECT_EQ(e.forceSmoothing, 1);
    EXPECT_EQ(b->Extra().forceSmoothing, 0);
    EXPECT_FALSE(b->Extra().hasScrollRect);
}

// A level whose movie still arrives answers with the bytes so far and the file's
// length; once all is in, with the whole.
TEST_F(ClipPlayerTest, ALevelStillLoadingCountsTheBytesThatArrived) {
    Open("", 9);
    // Asks through "this", so that the answer is about the level the script runs in and not about
    // the main movie.
    const std::string query = TRACE_CALL("this", "getBytesLoaded", "", 0) TRACE_CALL("this", "getBytesTotal", "", 0);
    MovieWriter level(9);
    // Left uncompressed, so that a position in the file corresponds directly to a place in its
    // tags and the cut can be chosen by counting bytes.
    level.SetCompressed(false).SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    level.DoAction(ActionAssembler::AssembleOrDie(query)).ShowFrame();
    // The second frame repeats the query and is then held back by 1000 bytes of padding, so it
    // cannot be complete until the rest arrives.
    level.DoAction(ActionAssembler::AssembleOrDie(query)).Tag(1000, std::vector<uint8_t>(1000, 0x55));
    level.ShowFrame().End();
    std::vector<uint8_t> file = level.Finish();
    ASSERT_GT(file.size(), 1000u);  // the cut below falls in the padding of frame 2
    // The last 500 bytes are missing: frame 1 is whole, while the padding of frame 2 is cut near
    // its middle.
    const int32_t first = int32_t(file.size()) - 500;
    Movie* one = player.levels.GetOrCreateLevel(1, false, false);
    ASSERT_NE(one, nullptr);
    one->ReceiveData(file.data(), first);
    ASSERT_TRUE(one->TakesMoreData());
    player.traces.clear();
    // Frames are counted from 0 here. Going to the frame queues its actions, and RunActions then
    // runs them; the traces are cleared first so that only this frame's answers remain.
    one->GotoFrame(0, false);
    player.RunActions(0);
    // The total is already the full length while part of the file is missing, so it cannot be
    // taken from the bytes received.
    EXPECT_EQ(player.traces, (std::vector<std::string>{std::to_string(first), std::to_string(file.size())}));
    one->ReceiveData(file.data() + first, int32_t(file.size()) - first);
    ASSERT_FALSE(one->TakesMoreData());
    player.traces.clear();
    // The second frame can be reached now that its tags are complete, and its query finds loaded
    // and total equal.
    one->GotoFrame(1, false);
    player.RunActions(0);
    EXPECT_EQ(player.traces, (std::vector<std::string>{std::to_string(file.size()), std::to_string(file.size())}));
}

// The methods written in script: each request comes from the clip, with the clip's
// variables when a method is given.
struct ClipRequestCase {
    const char* name;
    // Script run after a.n has been set to "a b"; the text is assembled together with that line.
    const char* source;
    const char* url;
    const char* target;
    // Stays empty unless the method is POST, because GET puts the variables into the url.
    const char* body;
    // Compared with the low eight bits of the request's flags; higher bits are ignored.
    uint32_t flags;
};
// Lets the test framework print a failing case by its name instead of by its raw bytes.
std::ostream& operator<<(std::ostream& out, const ClipRequestCase& c) { return out << c.name; }

class ClipRequestTest : public ClipFixture, public ::testing::WithParamInterface<ClipRequestCase> {};

TEST_P(ClipRequestTest, TheClipMakesTheRequest) {
    const ClipRequestCase& c = GetParam();
    // The space in the value is there to show the encoding: the variable has to arrive as n=a+b.
    Open(std::string(SET("a.n", "\"a b\"")) + c.source, 9);
    // The script just queues its request; this step hands it on to the place where the test can
    // read it.
    player.loading.ProcessLoadRequests(false);
    ASSERT_EQ(player.requests.size(), 1u);
    EXPECT_EQ(player.requests[0].url, c.url);
    EXPECT_EQ(player.requests[0].target, c.target);
    EXPECT_EQ(player.requests[0].body, c.body);
    // The low byte tells where the data goes and by which method it is sent, which is what the
    // cases differ in.
    EXPECT_EQ(player.requests[0].flags & 0xFFu, c.flags);
}

constexpr uint32_t kIntoClip = LoadRequest::kTargetIsClipPath;
// Loading variables aims at a clip path just as loading a movie does; the extra flag is what keeps
// the two apart.
constexpr uint32_t kVariablesIntoClip = LoadRequest::kTargetIsClipPath | LoadRequest::kDataLoad;
// The method name is matched in any case, "get", "Get" and "POST" alike. An unknown one such as
// "PUT" counts as none: the request still goes out, without method bits and without variables.
// Targets are given as slash paths, /a or /p/c. Unloading is a load with an empty url into the
// same clip.
const ClipRequestCase kClipRequests[] = {
    {"GetUrlWithoutAMethodSendsNothing", DROP_CALL("a", "getURL", "\"_blank\" \"http://h/p\"", 2), "http://h/p",
     "_blank", "", 0},
    {"GetUrlSendsTheClipsVariables", DROP_CALL("a", "getURL", "\"get\" \"\" \"http://h/p\"", 3), "http://h/p?n=a+b", "",
     "", LoadRequest::kMethodGet},
    {"LoadMovieIntoTheClip", DROP_CALL("a", "loadMovie", "\"m.qvx\"", 1), "m.qvx", "/a", "", kIntoClip},
    {"LoadMoviePostsTheVariables", DROP_CALL("a", "loadMovie", "\"POST\" \"m.qvx\"", 2), "m.qvx", "/a", "n=a+b",
     kIntoClip | LoadRequest::kMethodPost},
    {"LoadVariablesIntoTheClip", DROP_CALL("a", "loadVariables", "\"Get\" \"v.txt\"", 2), "v.txt?n=a+b", "/a",
     "", kVariablesIntoClip | LoadRequest::kMethodGet},
    {"AnUnknownMethodSendsNothing", DROP_CALL("a", "loadVariables", "\"PUT\" \"v.txt\"", 2), "v.txt", "/a", "",
     kVariablesIntoClip},
    {"UnloadIsAnEmptyLoad", DROP_CALL("p.c", "unloadMovie", "", 0), "", "/p/c", "", kIntoClip},
};
// The case names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, ClipRequestTest, ::testing::ValuesIn(kClipRequests),
                         [](const auto& info) { return std::string(info.param.name); });

// Two words matter, compared without regard to case: "never" is 0 and "always" is 1. Anything
// else, an empty string and a null pointer included, falls back to 2, the value of "auto".
TEST(ClipPixelSnapping, NamesInAnyCase) {
    const struct {
        const char* text;
        int32_t snapping;
    } cases[] = {{"never", 0}, {"Never", 0}, {"ALWAYS", 1}, {"always", 1}, {"auto", 2}, {"sometimes", 2}, {"", 2}, {nullptr, 2}};
    for (const auto& c : cases) EXPECT_EQ(PixelSnappingOf(c.text), c.snapping) << (c.text ? c.text : "(none)");
}

TEST(ScriptUnits, PixelsBecomeTwipsTruncatedAndSaturated) {
    const struct {
        double pixels;
        int32_t twips;
    } cases[] = {
        {10.73, 214},
        {-10.73, -214},
        {0.049, 0},
        {2147483647.0 / 20, 2147483647},
        {2147483648.0 / 20, INT32_MAX},
        {-2147483648.0 / 20, INT32_MIN},
        {-2147483649.0 / 20, INT32_MIN},
        {1e300, INT32_MAX},
        {-1e300, INT32_MIN},
        {0.0 / 0.0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PixelsToTwips(c.pixels), c.twips) << c.pixels;
}

TEST(ScriptUnits, DepthsAtTheLimits) {
    // The two functions work as a pair: the first adds the offset of 16384, the second judges the
    // sum. The reserved range begins exactly at 0x7EFFFFFD, so one script depth lower is still
    // accepted.
    EXPECT_EQ(DisplayDepthOf(0x7EFFFFFD - 16384), 0x7EFFFFFD);
    EXPECT_FALSE(IsScriptDisplayDepth(DisplayDepthOf(0x7EFFFFFD - 16384), false));
    EXPECT_TRUE(IsScriptDisplayDepth(DisplayDepthOf(0x7EFFFFFD - 16385), false));
    // INT32_MAX + 16384 does not fit an int32. A sum that wrapped would come out negative and be
    // accepted for version 5 code, so the conversion has to hold on to the top.
    EXPECT_FALSE(IsScriptDisplayDepth(DisplayDepthOf(INT32_MAX), false)) << "no overflow past the top";
    EXPECT_FALSE(IsScriptDisplayDepth(DisplayDepthOf(-16385), false));
    // The second argument allows negative display depths, as version 5 code may use them: script
    // depth -16385 is display depth -1.
    EXPECT_TRUE(IsScriptDisplayDepth(DisplayDepthOf(-16385), true));
    EXPECT_TRUE(IsRemovableDepth(0x103FFF, 8));
    EXPECT_FALSE(IsRemovableDepth(0x104000, 8));
    // Version 9 lifts the upper limit that version 8 has at 0x104000, but not without end:
    // 0x7EFFFFF0 can be attached to and still not be removed. The lower limit is the same idea as
    // for timeline clips, since 0x3FFF is the last display depth below script depth 0.
    EXPECT_TRUE(IsRemovableDepth(0x104000, 9));
    EXPECT_FALSE(IsRemovableDepth(0x7EFFFFF0, 9));
    EXPECT_FALSE(IsRemovableDepth(0x3FFF, 9));
}

}  // namespace
