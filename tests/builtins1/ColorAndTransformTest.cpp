// The colour class, colour-transform objects and transform objects as scripts use them:
// every field read and written, the conversions to and from the clip's 8.8 colour
// transform, matrices and colour transforms taken from clips and given back, and the
// geometry objects made through whatever the movie's dotted class names hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptSnippets.h"
#include "support/InterpreterTest.h"
#include "support/ScriptCases.h"

namespace {

using namespace snippets;

// Leaves the package object on the stack, so the same text can precede NewMethod, a further
// Member, SetMember or DeleteMember.
const std::string kGeom = "Push \"kibra\"\nGetVariable\n" + Member("geom");

// new kibra.geom.Class(arguments).
std::string NewGeom(const std::string& className, const std::string& arguments = "") {
    // The arguments are operands of a Push, so literals and registers such as "r1" will do, but
    // not code that computes a value; TransformOf handles that case.
    return PushArguments(arguments) + kGeom + "Push \"" + className + "\"\nNewMethod\n";
}

// Traces r.name for each name.
std::string TraceMembers(int r, const std::vector<std::string>& names) {
    std::string out;
    // One trace line comes out for each name, in the order given, so the expected lists must
    // follow the order of the names.
    for (const std::string& name : names) out += Reg(r) + Member(name) + kTrace;
    return out;
}

// r.name = value.
std::string SetOn(int r, const std::string& name, const std::string& value) {
    // The value is pasted into the Push as assembler text: "3" is a number, "\"7\"" a string and
    // "r2" the content of a register.
    return "Push r" + std::to_string(r) + " \"" + name + "\" " + value + "\nSetMember\n";
}

// The result stays on the stack. Callers must pop, store or trace it, since Play also checks that
// the stack ends empty.
std::string CallOn(int r, const std::string& method, const std::string& arguments = "") {
    return Call(Reg(r), method, arguments);
}

// Same order as the constructor's eight arguments, so a row's expected values can be read against
// the argument list.
const std::vector<std::string> kCtFields = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                                            "redOffset",     "greenOffset",     "blueOffset",     "alphaOffset"};

const TraceCase kColorTransformCases[] = {
    {"MadeWithoutArgumentsIsTheIdentity", Keep(NewGeom("ColorTransform") + Store(1) + TraceMembers(1, kCtFields)),
     {"1", "1", "1", "1", "0", "0", "0", "0"}, 8},
    {"EightArgumentsAreMultipliersThenOffsets",
     Keep(NewGeom("ColorTransform", "0.5 0.25 2 -1 10 -20 30.5 40") + Store(1) + TraceMembers(1, kCtFields)),
     {"0.5", "0.25", "2", "-1", "10", "-20", "30.5", "40"}, 8},
    {"SevenArgumentsGiveTheIdentity",
     Keep(NewGeom("ColorTransform", "0.5 0.5 0.5 0.5 1 2 3") + Store(1) +
          TraceMembers(1, {"redMultiplier", "alphaMultiplier", "redOffset", "blueOffset"})),
     {"1", "1", "0", "0"}, 8},
    // A copy has its own record.
    {"OneColourTransformArgumentIsCopied",
     Keep(NewGeom("ColorTransform", "0.5 1 1 1 7 0 0 0") + Store(1) + NewGeom("ColorTransform", "r1") + Store(2) +
          SetOn(2, "redMultiplier", "3") + TraceMembers(2, {"redMultiplier", "redOffset"}) +
          TraceMembers(1, {"redMultiplier"})),
     {"3", "7", "0.5"}, 8},
    {"OneOtherArgumentGivesTheIdentity",
     Keep(Object("\"redMultiplier\" 5") + Store(2) + NewGeom("ColorTransform", "r2") + Store(1) +
          TraceMembers(1, {"redMultiplier"})),
     {"1"}, 8},
    {"EveryFieldIsWrittenAndReadBack",
     Keep(NewGeom("ColorTransform") + Store(1) + SetOn(1, "redMultiplier", "0.1") +
          SetOn(1, "greenMultiplier", "0.2") + SetOn(1, "blueMultiplier", "0.3") + SetOn(1, "alphaMultiplier", "0.4") +
          SetOn(1, "redOffset", "-5") + SetOn(1, "greenOffset", "6") + SetOn(1, "blueOffset", "\"7\"") +
          SetOn(1, "alphaOffset", "-255") + TraceMembers(1, kCtFields)),
     {"0.1", "0.2", "0.3", "0.4", "-5", "6", "7", "-255"}, 8},
    {"RgbSetsTheOffsetsAndZeroesTheMultipliersButAlpha",
     Keep(NewGeom("ColorTransform", "2 2 2 0.5 1 1 1 9") + Store(1) + SetOn(1, "rgb", "0x123456") +
          TraceMembers(1, kCtFields) + TraceMembers(1, {"rgb"})),
     {"0", "0", "0", "0.5", "18", "52", "86", "9", "1193046"}, 8},
    // The colour getter packs the offsets without masking them.
    {"RgbOfOffsetsOutOfRangeSpills",
     Keep(NewGeom("ColorTransform", "1 1 1 1 0 16 300 0") + Store(1) + TraceMembers(1, {"rgb"}) +
          NewGeom("ColorTransform", "1 1 1 1 -1 0 0.9 0") + Store(1) + TraceMembers(1, {"rgb"})),
     {"4396", "-65536"}, 8},
    {"ConcatenatingTheIdentityChangesNothing",
     Keep(NewGeom("ColorTransform", "0.5 2 1 1 10 -10 3 4") + Store(1) + NewGeom("ColorTransform") + Store(2) +
          CallOn(1, "concat", "r2") + "Pop\n" + TraceMembers(1, kCtFields)),
     {"0.5", "2", "1", "1", "10", "-10", "3", "4"}, 8},
    {"ConcatenatingScalesTheOtherOffsetByThisMultiplier",
     Keep(NewGeom("ColorTransform", "0.5 1 2 1 10 0 1 0") + Store(1) +
          NewGeom("ColorTransform", "0.5 1 0.25 1 4 0 8 0") + Store(2) + CallOn(1, "concat", "r2") + "Pop\n" +
          TraceMembers(1, {"redMultiplier", "redOffset", "blueMultiplier", "blueOffset"}) + CallOn(1, "concat", "r2") +
          "Pop\n" + TraceMembers(1, {"redMultiplier"})),
     {"0.25", "12", "0.5", "17", "0.125"}, 8},
    {"ConcatWithSomethingElseChangesNothing",
     Keep(NewGeom("ColorTransform", "0.5 1 1 1 0 0 0 0") + Store(1) + CallOn(1, "concat") + "Pop\n" +
          CallOn(1, "concat", "5") + "Pop\n" + TraceMembers(1, {"redMultiplier"})),
     {"0.5"}, 8},
    // The accessors and methods answer only for colour-transform objects.
    {"AnObjectOfAnotherKindGetsNothing",
     Keep("Push 0\nMakeObject\n" + Store(1) + "Push r1 \"__proto__\"\n" + kGeom + Member("ColorTransform") +
          Member("prototype") + "SetMember\n" + SetOn(1, "redMultiplier", "5") + TraceMembers(1, {"redMultiplier", "rgb"}) +
          NewGeom("ColorTransform") + Store(2) + Call(Reg(1), "concat", "r2") + kTrace),
     {"undefined", "undefined", "undefined"}, 8},
    {"HiddenBeforeVersion8", Keep(kGeom + Member("ColorTransform") + kTrace + "Push \"Color\"\nGetVariable\nTypeOf\n" + kTrace),
     {"undefined", "function"}, 7},
};
QVX_SCRIPT_CASES(ColorTransformObject, kColorTransformCases);

// c = new Color("_root") in r1.
const std::string kRootColor = New("Color", "\"_root\"") + Store(1);
// For each channel the multiplier in percent comes first, then the offset; red, green, blue,
// alpha.
const std::vector<std::string> kPercentNames = {"ra", "rb", "ga", "gb", "ba", "bb", "aa", "ab"};

// c.setTransform({pairs}).
std::string SetTransform(const std::string& pairs) {
    // Expects the Color object in r1 and overwrites r3. Channels left out of the pairs are absent
    // from the object, which is what the partial-update cases depend on.
    return Object(pairs) + Store(3) + CallOn(1, "setTransform", "r3") + "Pop\n";
}

// Expects the Color object in r1 and overwrites r2 with the object that getTransform returns.
std::string TraceTransform() { return CallOn(1, "getTransform") + Store(2) + TraceMembers(2, kPercentNames); }

// Percentages pass through 8.8 fixed point and are cut towards zero, so most do not come back as
// given: 33.3 is 85.248 in 256ths, kept as 85 and read as 33.203125; -20 is -51.2, kept as -51 and
// read as -19.921875. Offsets lose their fraction, 10.9 becoming 10. The target is looked up at
// each call, so a Color made for a name that finds no clip starts to work once its target property
// names one.
const TraceCase kColorCases[] = {
    {"StartsAsTheIdentity", Keep(kRootColor + TraceTransform() + CallOn(1, "getRGB") + kTrace),
     {"100", "0", "100", "0", "100", "0", "100", "0", "0"}, 6},
    {"SetRgbKeepsAlpha",
     Keep(kRootColor + SetTransform("\"aa\" 50 \"ab\" 7") +
          CallOn(1, "setRGB", "0x123456") + "Pop\n" + TraceTransform() + CallOn(1, "getRGB") + kTrace),
     {"0", "18", "0", "52", "0", "86", "50", "7", "1193046"}, 6},
    // ra 50 is 128 in 8.8; read back it is 50 again. Absent channels keep their values.
    {"SetTransformChangesOnlyWhatIsGiven",
     Keep(kRootColor + SetTransform("\"ba\" -20 \"gb\" 30") +
          SetTransform("\"ra\" 50") + TraceTransform()),
     {"50", "0", "100", "30", "-19.921875", "0", "100", "0"}, 6},
    {"PercentsAreTruncatedToEightEight",
     Keep(kRootColor + SetTransform("\"ra\" 33.3 \"rb\" 10.9 \"ga\" \"12\"") +
          TraceTransform()),
     {"33.203125", "10", "11.71875", "0", "100", "0", "100", "0"}, 6},
    // The colour getter takes each offset as a signed 16-bit value and does not mask it.
    {"GetRgbOfOffsetsOutOfRange",
     Keep(kRootColor + SetTransform("\"rb\" 0 \"gb\" 16 \"bb\" 300") +
          CallOn(1, "getRGB") + kTrace + SetTransform("\"rb\" -1 \"gb\" 0 \"bb\" 0") + CallOn(1, "getRGB") + kTrace),
     {"4396", "-65536"}, 6},
    // The clip's own transform: what Color wrote, _alpha reads.
    {"TheClipSeesTheTransform",
     Keep(kRootColor + SetTransform("\"aa\" 50") +
          "Push \"_root\"\nGetVariable\n" + Member("_alpha") + kTrace),
     {"50"}, 6},
    {"NoTargetChangesNothing",
     Keep(New("Color", "\"nothing\"") + Store(1) + CallOn(1, "setRGB", "0xFF") + "Pop\n" + CallOn(1, "getRGB") +
          kTrace + New("Color") + Store(1) + CallOn(1, "getTransform") + kTrace),
     {"undefined", "undefined"}, 6},
    {"TheTargetIsReadOnEveryCall",
     Keep(New("Color", "\"nothing\"") + Store(1) + SetOn(1, "target", "\"_root\"") + CallOn(1, "setRGB", "0xFF") +
          "Pop\n" + CallOn(1, "getRGB") + kTrace),
     {"255"}, 6},
};
QVX_SCRIPT_CASES(ColorClass, kColorCases);

// A clip "a" (scaled by 2 and 0.5, at (10, -5) pixels) holding "b" at (20, 0): frame 1
// runs the first script, frame 2 removes "a" and runs the second.
class TransformObject : public InterpreterTest {
protected:
    // Builds the movie, plays both frames and returns the traces of the two scripts in one list.
    // Each script must take off the stack all that it pushes.
    std::vector<std::string> Play(const std::string& first, const std::string& second = "", int version = 8) {
        MovieWriter w(version);
        w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
        MovieWriter empty(version);
        empty.ShowFrame();
        // Sprite 1 places sprite 2, so sprite 2 has to be defined before it.
        w.DefineSprite(2, empty);
        MovieWriter inner(version);
        // Positions are in twips, 20 to a pixel: 400 is 20 pixels.
        inner.Place(Named(2, "b", Matrix::Fixed(0x10000, 0, 0, 0x10000, 400, 0)));
        inner.ShowFrame();
        w.DefineSprite(1, inner);
        // The scales are 16.16 fixed point, 0x20000 being 2 and 0x8000 being 0.5; 200 and -100
        // twips are 10 and -5 pixels.
        w.Place(Named(1, "a", Matrix::Fixed(0x20000, 0, 0, 0x8000, 200, -100)));
        w.DoAction(ActionAssembler::AssembleOrDie(first)).ShowFrame();
        // The removal stands before the second script's tag, so that script finds "a" already gone
        // from depth 1.
        w.RemoveObject2(1);
        w.DoAction(ActionAssembler::AssembleOrDie(second)).ShowFrame().End();
        player.Open(WriteMovie(w).c_str(), true);
        player.RunActions(0);
        // Takes the movie on to frame 2, without which the removal and the second script would not
        // be tested.
        player.timing.Tick(true);
        // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_FALSE(player.IsAborting());
        EXPECT_EQ(player.actionStack.Count(), 0u);
        return player.traces;
    }
    static PlaceRecord Named(uint16_t id, const std::string& name, const Matrix& m) {
        PlaceRecord p;
        // The three flag bits go with the three fields filled in below: character, matrix and
        // name. The depth keeps the record's default, and the removal in Play counts on "a"
        // standing at depth 1.
        p.flags = 0x2 | 0x4 | 0x20;
        p.id = id;
        p.matrix = m;
        p.name = name;
        return p;
    }
};

const std::string kA = "Push \"a\"\nGetVariable\n";
const std::string kB = kA + Member("b");
// new kibra.geom.Transform(clip) of the code that pushes the clip, in r1.
std::string TransformOf(const std::string& clip) {
    // The clip is pushed by code, not as a literal, so the argument count 1 is written by hand
    // instead of coming from PushArguments.
    return clip + "Push 1\n" + kGeom + "Push \"Transform\"\nNewMethod\n" + Store(1);
}
const std::vector<std::string> kMatrixNames = {"a", "b", "c", "d", "tx", "ty"};

TEST_F(TransformObject, MatrixIsReadAndWrittenInPixels) {
    // The first six values are the placement converted from twips to pixels. After the write, the
    // six new values come back through a freshly read matrix, and _x of 3.5 shows that the clip
    // itself moved.
    EXPECT_EQ(Play(TransformOf(kA) + Reg(1) + Member("matrix") +
                   Store(2) + TraceMembers(2, kMatrixNames) + NewGeom("Matrix", "1 0.5 -0.5 1 3.5 7") + Store(2) +
                   SetOn(1, "matrix", "r2") + Reg(1) + Member("matrix") + Store(2) + TraceMembers(2, kMatrixNames) +
                   kA + Member("_x") + kTrace),
              (std::vector<std::string>{"2", "0", "0", "0.5", "10", "-5", "1", "0.5", "-0.5", "1", "3.5", "7", "3.5"}));
}

TEST_F(TransformObject, IncompleteMatrixChangesNothing) {
    // The first object lacks "ty" and the second value is a plain number. Neither may be applied
    // even in part, so "a" stays 2 and "ty" stays -5.
    EXPECT_EQ(Play(TransformOf(kA) + Object("\"a\" 1 \"b\" 0 \"c\" 0 \"d\" 1 \"tx\" 0") + Store(2) +
                   SetOn(1, "matrix", "r2") + SetOn(1, "matrix", "5") + Reg(1) + Member("matrix") + Store(2) +
                   TraceMembers(2, {"a", "ty"})),
              (std::vector<std::string>{"2", "-5"}));
}

TEST_F(TransformObject, ConcatenatedMatrixTakesTheParents) {
    // The origin of "b" at (20, 0) passes through the matrix of "a": x is 2 * 20 + 10 = 50, y is
    // 0.5 * 0 - 5 = -5.
    EXPECT_EQ(Play(TransformOf(kB) + Reg(1) + Member("concatenatedMatrix") + Store(2) + TraceMembers(2, kMatrixNames)),
              (std::vector<std::string>{"2", "0", "0", "0.5", "50", "-5"}));
}

TEST_F(TransformObject, ColourTransformMeetsTheColourClass) {
    // Both objects work on the same clip, the Transform in r1 and the Color in r3, so a change
    // made through one must show in the other.
    const std::string color = New("Color", "\"a\"") + Store(3);
    // The write goes through 8.8 as well: 0.3 is 76.8 in 256ths, kept as 76, which Color shows as
    // 29.6875 percent and colorTransform as 0.296875. The offset -2.5 is cut towards zero to -2.
    EXPECT_EQ(Play(TransformOf(kA) + color + Object("\"ra\" 50 \"rb\" 10") + Store(2) + Call(Reg(3), "setTransform", "r2") +
                   "Pop\n" + Reg(1) + Member("colorTransform") + Store(2) +
                   TraceMembers(2, {"redMultiplier", "redOffset", "greenMultiplier"}) +
                   NewGeom("ColorTransform", "0.3 1 1 1.5 0 -2.5 0 -20") + Store(2) + SetOn(1, "colorTransform", "r2") +
                   Call(Reg(3), "getTransform") + Store(2) + TraceMembers(2, {"ra", "aa", "gb", "ab"}) + Reg(1) +
                   Member("colorTransform") + Store(2) + TraceMembers(2, {"redMultiplier", "alphaMultiplier"})),
              (std::vector<std::string>{"0.5", "10", "1", "29.6875", "150", "-2", "-20", "0.296875", "1.5"}));
}

TEST_F(TransformObject, ConcatenatedColourTransformTakesTheParents) {
    // Stays in r2 for both setTransform calls, so r2 may only be reused after the second one.
    const std::string halfRed = Object("\"ra\" 50 \"rb\" 8") + Store(2);
    // The root and "a" each halve red and add 8. Together the multiplier is 0.5 * 0.5 = 0.25 and
    // the offset 8 + 0.5 * 8 = 12, while the clip's own colorTransform still reads 1.
    EXPECT_EQ(Play(TransformOf(kB) + halfRed + New("Color", "\"_root\"") + Store(3) + Call(Reg(3), "setTransform", "r2") +
                   "Pop\n" + New("Color", "\"a\"") + Store(3) + Call(Reg(3), "setTransform", "r2") + "Pop\n" +
                   Reg(1) + Member("concatenatedColorTransform") + Store(2) +
                   TraceMembers(2, {"redMultiplier", "redOffset", "blueMultiplier"}) + Reg(1) + Member("colorTransform") +
                   Store(2) + TraceMembers(2, {"redMultiplier"})),
              (std::vector<std::string>{"0.25", "12", "1", "1"}));
}

TEST_F(TransformObject, PixelBoundsOfDrawnContent) {
    // Drawn in the clip's own coordinates, 10 by 10, before the scaling of "a" applies.
    const std::string square = Call(kA, "beginFill", "0") + "Pop\n" + Call(kA, "moveTo", "0 0") + "Pop\n" +
                               Call(kA, "lineTo", "10 0") + "Pop\n" + Call(kA, "lineTo", "10 10") + "Pop\n" +
                               Call(kA, "lineTo", "0 10") + "Pop\n" + Call(kA, "endFill") + "Pop\n";
    // Scaled by 2 and 0.5, the square measures 20 by 5 with its corner at (10, -5). The child "b"
    // is an empty sprite and adds nothing to the bounds.
    EXPECT_EQ(Play(square + TransformOf(kA) + Reg(1) + Member("pixelBounds") + Store(2) +
                   TraceMembers(2, {"x", "y", "width", "height"}) + kA + Member("_width") + kTrace + kA +
                   Member("_height") + kTrace),
              (std::vector<std::string>{"10", "-5", "20", "5", "20", "5"}));
}

TEST_F(TransformObject, MadeOnlyOfOneClip) {
    // Tries no argument, the number 5 and an empty plain object in turn. In "Push 5 1" the 5 is
    // the argument and the 1 is the count. TypeOf must see undefined, not a half-made object.
    const std::string made = "Push 0\n" + kGeom + "Push \"Transform\"\nNewMethod\nTypeOf\n" + kTrace + "Push 5 1\n" +
                             kGeom + "Push \"Transform\"\nNewMethod\nTypeOf\n" + kTrace + "Push 0\nMakeObject\nPush 1\n" +
                             kGeom + "Push \"Transform\"\nNewMethod\nTypeOf\n" + kTrace;
    EXPECT_EQ(Play(made), (std::vector<std::string>{"undefined", "undefined", "undefined"}));
}

// Kept on the timeline across the removal: the object outlives its clip and answers nothing.
TEST_F(TransformObject, ClipRemovedAnswersNothing) {
    // The variable carries the object from the script of frame 1 to that of frame 2.
    const std::string keep = TransformOf(kA) + "Push \"t\" r1\nSetVariable\n";
    const std::string t = "Push \"t\"\nGetVariable\n";
    // The last trace follows an attempt to set a new matrix, which must neither fail nor bring the
    // property back.
    EXPECT_EQ(Play(keep, t + Member("matrix") + kTrace + t + Member("colorTransform") + kTrace + t +
                             Member("pixelBounds") + kTrace + t + "Push \"matrix\"\n" + NewGeom("Matrix") +
                             "SetMember\n" + t + Member("matrix") + kTrace),
              (std::vector<std::string>{"undefined", "undefined", "undefined", "undefined"}));
}

// Natives make their geometry objects with whatever the dotted names hold when they are
// called: a movie's own class, nothing when the name is gone or is no function.
TEST_F(TransformObject, GeometryObjectsComeFromTheClassesTheNamesHold) {
    // Replaces the class with a function that traces its "a" and "tx" and marks the new object.
    // "made 2 10" shows that the native passes the six values as arguments with the position in
    // pixels, and "mine" that its result is the object this function built.
    const std::string ownMatrix = kGeom + "Push \"Matrix\"\nDefineFunction (a, b, c, d, tx, ty) {\n"
                                  " Push \"made \" \"a\"\n GetVariable\n StringConcat\n Push \" \"\n StringConcat\n"
                                  " Push \"tx\"\n GetVariable\n StringConcat\n Trace\n"
                                  " Push \"this\"\n GetVariable\n Push \"mine\" true\n SetMember\n}\nSetMember\n";
    // DeleteMember leaves a result on the stack, hence the Pop.
    const std::string deleteRectangle = kGeom + "Push \"Rectangle\"\nDeleteMember\nPop\n";
    // Puts a number under the name Matrix, the case of a name that holds no function.
    const std::string pointIsFive = kGeom + "Push \"Matrix\" 5\nSetMember\n";
    // The steps build on one another: the replaced Matrix is used first, then Rectangle is deleted
    // and pixelBounds reads undefined, then Matrix becomes 5 and matrix reads undefined.
    // ColorTransform was not touched and can still be made.
    EXPECT_EQ(Play(TransformOf(kA) + ownMatrix + Reg(1) + Member("matrix") + Member("mine") + kTrace + deleteRectangle +
                   Reg(1) + Member("pixelBounds") + kTrace + pointIsFive + Reg(1) + Member("matrix") + kTrace +
                   NewGeom("ColorTransform") + Store(2) + TraceMembers(2, {"redMultiplier"})),
              (std::vector<std::string>{"made 2 10", "true", "undefined", "undefined", "1"}));
}

// The first name is looked up from the calling clip, so a timeline variable comes first.
TEST_F(TransformObject, DottedNameStartsAtTheCallingClip) {
    // The three names wait on the stack while the objects are built from the inside out: the
    // function goes into an object under "Matrix", that one into another under "geom", and
    // SetVariable stores the result as "kibra".
    const std::string ownKibra = "Push \"kibra\" \"geom\" \"Matrix\"\nDefineFunction () {\n Push \"timeline's\"\n Trace\n}\n"
                                 "Push 1\nMakeObject\nPush 1\nMakeObject\nSetVariable\n";
    // The Transform must be made before the variable is set, since TransformOf itself looks up
    // "kibra" and the timeline's own has no Transform class.
    EXPECT_EQ(Play(TransformOf(kA) + ownKibra + Reg(1) + Member("matrix") + "TypeOf\n" + kTrace),
              (std::vector<std::string>{"timeline's", "object"}));
}

}  // namespace
