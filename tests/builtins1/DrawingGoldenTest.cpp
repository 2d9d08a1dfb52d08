// Pictures drawn by scripts with the drawing methods, as the player's stage shows them at
// each quality, compared byte for byte (by hash) with pictures checked once by eye. A
// missing or different hash writes the picture to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ScriptSnippets.h"
#include "builtins1/BitmapSource.h"
#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/Timeline.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptRuntime.h"
#include "platform/DibSurface.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/PlayerView.h"
#include "render/RenderTables.h"
#include "support/BitmapWriter.h"
#include "support/PlayerFixtures.h"
#include "support/RenderHarness.h"

namespace {

using namespace snippets;

// Builds scripts as assembler text, runs them in a small generated movie and compares the hash of
// the resulting stage with a stored one. Scene functions join snippets that pass values through
// registers: the gradient's stops go into r1 to r3 and a matrix into r0 before the call that reads
// them, so the order of the snippets matters. The parameterized test wraps a scene's script in a
// movie with two clips and a bitmap, then plays it once at low, medium and high quality. The
// bitmap source and the plain forms are settings shared beyond the test, so it sets them first and
// puts them back at the end.
constexpr int32_t kWidth = 160, kHeight = 120;

struct DrawingGolden {
    // Together with the quality this is the key of a row: the test joins both as scene-qN and
    // compares that text.
    const char* scene;
    int32_t quality;
    uint64_t hash;
};

// A scene and quality without a row is compared with 0, so it fails and leaves its picture and
// hash, which is how a new row is obtained.
const DrawingGolden kGoldens[] = {
#include "DrawingGoldens.inc"
};

// target.method(arguments) with its result dropped, for each call.
struct Stroke {
    // The arguments are assembler text in the order of a written call, as in "10 10" for x and y.
    // An empty text makes a call without arguments.
    std::string method, arguments;
};
std::string Calls(const std::string& target, const std::vector<Stroke>& calls) {
    std::string out;
    // A method call leaves its result on the stack. The Pop removes it, so that long lists of
    // calls don't pile up values.
    for (const Stroke& c : calls) out += Call(target, c.method, c.arguments) + "Pop\n";
    return out;
}

// Not an object but the text that pushes one, so it is repeated in front of each call that needs
// the target.
const std::string kRoot = "Push \"_root\"\nGetVariable\n";
const std::string kA = "Push \"a\"\nGetVariable\n";
const std::string kB = "Push \"b\"\nGetVariable\n";

// The gradient's colours, alphas and ratios in r1, r2 and r3.
std::string Stops(const std::string& colours, const std::string& alphas, const std::string& ratios) {
    // The three lists run in parallel, one entry for each stop, with ratios from 0 to 255. The
    // registers keep them until the next Stops, so several gradients can share one set.
    return Array(colours) + Store(1) + Array(alphas) + Store(2) + Array(ratios) + Store(3);
}
// A box matrix {matrixType: "box", x, y, w, h, r} in r0.
std::string Box(const std::string& x, const std::string& y, const std::string& w, const std::string& h,
                const std::string& r = "0") {
    // Overwrites r0, which NewGeomMatrix and the plain matrix objects use as well; a fill reads
    // whichever was stored last.
    return Object("\"matrixType\" \"box\" \"x\" " + x + " \"y\" " + y + " \"w\" " + w + " \"h\" " + h + " \"r\" " + r) +
           Store(0);
}
std::string Gradient(const std::string& target, const std::string& type, const std::string& extra = "") {
    // The optional arguments are positional after the matrix: spread, colour space, focal point. A
    // focal point therefore needs the two before it, as in "pad" "rgb" 0.75.
    return Call(target, "beginGradientFill", "\"" + type + "\" r1 r2 r3 r0" + (extra.empty() ? "" : " " + extra)) +
           "Pop\n";
}
// A closed rectangle path.
std::string RectPath(const std::string& target, int x, int y, int w, int h) {
    auto p = [](int a, int b) { return std::to_string(a) + " " + std::to_string(b); };
    // The last lineTo returns to the start, so a line style in force draws all four sides and not
    // just three.
    return Calls(target, {{"moveTo", p(x, y)},
                          {"lineTo", p(x + w, y)},
                          {"lineTo", p(x + w, y + h)},
                          {"lineTo", p(x, y + h)},
                          {"lineTo", p(x, y)}});
}
// A circle of eight quadratic curves.
// new kibra.geom.Matrix(a, b, c, d, tx, ty) in r0.
std::string NewGeomMatrix(const std::string& arguments) {
    // The arguments are pushed before the package is fetched, because NewMethod expects the name
    // on top, the object under it and the arguments below both.
    return PushArguments(arguments) + "Push \"kibra\"\nGetVariable\n" + Member("geom") + "Push \"Matrix\"\nNewMethod\n" +
           Store(0);
}

// Draws eight arcs of 45 degrees, one curveTo for each, starting at the rightmost point. A
// quadratic curve can't follow a circle exactly, but over so short an arc the difference is small.
std::string CirclePath(const std::string& target, double cx, double cy, double r) {
    // k is the tangent of 22.5 degrees and d the cosine of 45. The tangents at both ends of the
    // first arc meet at (1, k), which is its control point, and the arc ends at (d, d). With
    // centre 40,40 and radius 35 it runs from 75,40 by way of 75,54.497 to 64.749,64.749.
    const double k = 0.41421356237309503, d = 0.70710678118654757;
    auto n = [](double v) { return std::to_string(v); };
    std::string out = Call(target, "moveTo", n(cx + r) + " " + n(cy)) + "Pop\n";
    // Rows are control x, control y, end x, end y on a unit circle. A row starts where the one
    // before ended, and the last ends at (1, 0), the point of the moveTo, so the path closes.
    const double pts[8][4] = {{1, k, d, d},   {k, 1, 0, 1},   {-k, 1, -d, d}, {-1, k, -1, 0},
                              {-1, -k, -d, -d}, {-k, -1, 0, -1}, {k, -1, d, -d}, {1, -k, 1, 0}};
    for (const auto& q : pts) {
        out += Call(target, "curveTo",
                    n(cx + q[0] * r) + " " + n(cy + q[1] * r) + " " + n(cx + q[2] * r) + " " + n(cy + q[3] * r)) +
               "Pop\n";
    }
    return out;
}

struct Scene {
    // Also the key of the stored hashes, the name of the movie file and, with its dashes changed,
    // the name of the test. Renaming a scene means renaming its rows.
    const char* name;
    std::string script;
};

Scene SolidAndCurves() {
    // State carries over between the calls, so the order is part of the picture. The lineStyle
    // without arguments switches the blue line off; otherwise it would outline the translucent
    // fill that follows.
    return {"solid-curves",
            Calls(kRoot, {{"beginFill", "0xE03020 100"},
                          {"moveTo", "10 10"},
                          {"curveTo", "40 0 70 10"},
                          {"curveTo", "80 40 70 70"},
                          {"lineTo", "10 70"},
                          {"endFill", ""},
                          {"lineStyle", "4 0x2040C0 100"},
                          {"moveTo", "90 20"},
                          {"curveTo", "150 20 150 60"},
                          {"curveTo", "150 100 90 100"},
                          {"curveTo", "120 60 90 20"},
                          // An open translucent fill, closed back to its start.
                          {"lineStyle", ""},
                          {"beginFill", "0x20A040 50"},
                          {"moveTo", "40 40"},
                          {"lineTo", "120 50"},
                          {"lineTo", "60 110"},
                          {"endFill", ""},
                          // A fill without a colour fills nothing; the line still draws.
                          {"beginFill", ""},
                          {"lineStyle", "1 0 100"},
                          {"moveTo", "5 115"},
                          {"curveTo", "80 80 155 115"}})};
}

Scene LinearSpreads() {
    std::string s = Stops("0xFF0000 0xFFFF00 0x0000FF", "100 100 60", "0 128 255");
    const char* spreads[3] = {"\"pad\"", "\"reflect\"", "\"repeat\""};
    for (int i = 0; i < 3; i++) {
        // The rectangles start at 5, 57 and 109. The gradient covers just the middle 20 of their
        // 48 pixels, leaving 14 on either side (14 + 20 + 14) where the spread shows.
        int x = 5 + i * 52;
        s += Box(std::to_string(x + 14), "5", "20", "50") + Gradient(kRoot, "linear", std::string(spreads[i])) +
             RectPath(kRoot, x, 5, 48, 50) + Call(kRoot, "endFill") + "Pop\n";
    }
    // The same stops across the width in plain and in linear light, turned a little.
    s += Stops("0xFF0000 0x0000FF", "100 100", "0 255");
    // Same stops, box and turn as the next strip, so the two differ in nothing but the colour
    // space in which the stops are mixed.
    s += Box("5", "62", "150", "24", "0.2") + Gradient(kRoot, "linear", "\"pad\" \"rgb\"") + RectPath(kRoot, 5, 62, 150, 24);
    s += Box("5", "89", "150", "24", "0.2") + Gradient(kRoot, "linear", "\"pad\" \"linearRGB\"") +
         RectPath(kRoot, 5, 89, 150, 24) + Call(kRoot, "endFill") + "Pop\n";
    return {"linear-spreads", s};
}

Scene RadialAndFocal() {
    std::string s = Stops("0xFFFFFF 0xFF8040 0x901000", "100 100 100", "0 90 255");
    // The box from 5,5 with side 70 encloses the circle at 40,40 with radius 35 exactly, so the
    // last stop falls on the circle's edge.
    s += Box("5", "5", "70", "70") + Gradient(kRoot, "radial") + CirclePath(kRoot, 40, 40, 35);
    s += Box("85", "5", "70", "70") + Gradient(kRoot, "radial", "\"pad\" \"rgb\" 0.75") + CirclePath(kRoot, 120, 40, 35);
    // The matrix of a matrix object, and the old 3x3 form, with reflect.
    s += Object("\"a\" 0.0244140625 \"b\" 0.01 \"c\" 0 \"d\" 0.018310546875 \"tx\" 40 \"ty\" 98") + Store(0) +
         Gradient(kRoot, "radial", "\"reflect\"") + RectPath(kRoot, 5, 80, 70, 36);
    // g and h place the gradient at 120,98, the middle of the 70 by 36 rectangle that starts at
    // 85,80. The negative focal point moves the bright spot to the opposite side from the 0.75
    // above.
    s += Object("\"a\" 30 \"b\" 0 \"d\" 0 \"e\" 20 \"g\" 120 \"h\" 98") + Store(0) +
         Gradient(kRoot, "radial", "\"repeat\" \"rgb\" -0.5") + RectPath(kRoot, 85, 80, 70, 36) +
         Call(kRoot, "endFill") + "Pop\n";
    return {"radial-focal", s};
}

Scene LineStyles() {
    std::string s;
    // Caps: none, square, round on thick lines.
    const char* caps[3] = {"\"none\"", "\"square\"", "\"round\""};
    for (int i = 0; i < 3; i++) {
        std::string y = std::to_string(12 + i * 16);
        // Caps and joints come after pixel hinting and scale mode, so those two have to be spelled
        // out here. The line is 10 thick, so a square or round cap reaches 5 pixels past the end
        // points while "none" stops at them.
        s += Call(kRoot, "lineStyle", std::string("10 0x3050A0 100 false \"normal\" ") + caps[i] + " \"round\"") + "Pop\n";
        s += Calls(kRoot, {{"moveTo", ("15 " + y)}, {"lineTo", ("65 " + y)}});
    }
    // Joints: miter (limit 3 and 1), bevel, round on zigzags.
    const char* joints[4] = {"\"miter\"", "\"miter\" 1", "\"bevel\"", "\"round\""};
    for (int i = 0; i < 4; i++) {
        int x = 82 + (i % 2) * 40, y = 8 + (i / 2) * 30;
        auto p = [](int a, int b) { return (std::to_string(a) + " " + std::to_string(b)); };
        s += Call(kRoot, "lineStyle", std::string("6 0xA03050 80 false \"normal\" \"none\" ") + joints[i]) + "Pop\n";
        s += Calls(kRoot, {{"moveTo", p(x, y + 20)}, {"lineTo", p(x + 12, y)}, {"lineTo", p(x + 24, y + 20)}});
    }
    // Hairline, and pixel hinting on a half-pixel line.
    s += Call(kRoot, "lineStyle", "0 0 100") + "Pop\n" + Calls(kRoot, {{"moveTo", "10 70"}, {"curveTo", "40 50 70 70"}});
    s += Call(kRoot, "lineStyle", "1 0 100 true") + "Pop\n" + Calls(kRoot, {{"moveTo", "10.5 78.5"}, {"lineTo", "70.5 78.5"}});
    // In "a", stretched three times across: the scale modes.
    const char* modes[4] = {"\"normal\"", "\"none\"", "\"vertical\"", "\"horizontal\""};
    for (int i = 0; i < 4; i++) {
        std::string x = std::to_string(3 + i * 6);
        // The strokes run downwards, so the clip's stretch across acts on their thickness, which
        // is what the scale modes treat differently. With the clip at 80 pixels, x 3, 9, 15 and 21
        // land at 89, 107, 125 and 143.
        s += Call(kA, "lineStyle", std::string("3 0x207040 100 false ") + modes[i]) + "Pop\n";
        s += Calls(kA, {{"moveTo", (x + " 0")}, {"lineTo", (x + " 30")}});
    }
    return {"line-styles", s};
}

Scene Clear() {
    // Anything red in the picture means that clear left something behind. The line style is set
    // anew after it, since the green curve must not rely on the one from before.
    std::string s = Calls(kRoot, {{"beginFill", "0xFF0000"}, {"lineStyle", "8 0xFF0000"}}) + RectPath(kRoot, 10, 10, 100, 80) +
                    Calls(kRoot, {{"endFill", ""}, {"clear", ""}, {"lineStyle", "3 0x008000"}, {"moveTo", "20 100"},
                                  {"curveTo", "80 20 140 100"}});
    return {"clear", s};
}

// "a" and "b" are the same rounded box stretched three by one and a half; "a" has a grid.
Scene ScaleGrid() {
    // The box is 40 by 24 with corners of 8, and it is drawn by the same calls in both clips, so a
    // difference on the stage beyond their position comes from the grid.
    std::string box;
    for (const std::string& target : {kA, kB}) {
        box += Calls(target, {{"lineStyle", "2 0x202020"},
                              {"beginFill", "0x60A0E0"},
                              {"moveTo", "8 0"},
                              {"lineTo", "32 0"},
                              {"curveTo", "40 0 40 8"},
                              {"lineTo", "40 16"},
                              {"curveTo", "40 24 32 24"},
                              {"lineTo", "8 24"},
                              {"curveTo", "0 24 0 16"},
                              {"lineTo", "0 8"},
                              {"curveTo", "0 0 8 0"},
                              {"endFill", ""}});
    }
    // In the clip's own pixels the middle cell spans 8 to 32 across and 8 to 16 down, which leaves
    // the 8 by 8 corners, where the curves are, outside the stretched part.
    std::string grid = PushArguments("8 8 24 8") + "Push \"kibra\"\nGetVariable\n" + Member("geom") +
                       "Push \"Rectangle\"\nNewMethod\n" + Store(0) + "Push \"a\"\nGetVariable\nPush \"scale9Grid\" r0\nSetMember\n";
    return {"scale9", box + grid};
}

// Gradient lines: a thick linear-gradient curve, and a filled circle outlined by a
// radial gradient with reflect; the plain line after it is solid again.
Scene GradientLines() {
    std::string s = Stops("0xFF0000 0xFFFF00 0x0000FF", "100 100 100", "0 128 255");
    // lineGradientStyle takes over the colour of the current line and keeps its thickness, caps
    // and joints, so it has to follow a lineStyle.
    s += Call(kRoot, "lineStyle", "10 0 100 false \"normal\" \"round\" \"round\"") + "Pop\n" + Box("10", "10", "140", "40") +
         Call(kRoot, "lineGradientStyle", "\"linear\" r1 r2 r3 r0") + "Pop\n" +
         Calls(kRoot, {{"moveTo", "15 30"}, {"curveTo", "80 -5 145 30"}});
    s += Call(kRoot, "beginFill", "0xE0E0FF") + "Pop\n" + Call(kRoot, "lineStyle", "6") + "Pop\n" + Box("30", "60", "50", "50") +
         Call(kRoot, "lineGradientStyle", "\"radial\" r1 r2 r3 r0 \"reflect\"") + "Pop\n" + CirclePath(kRoot, 80, 85, 25) +
         Call(kRoot, "endFill") + "Pop\n";
    // A new lineStyle ends the gradient; the line must come out in plain green.
    s += Call(kRoot, "lineStyle", "2 0x208020") + "Pop\n" + Calls(kRoot, {{"moveTo", "120 60"}, {"lineTo", "150 110"}});
    return {"gradient-lines", s};
}

// The bitmap (16 x 16 rings) as fills: repeated at 2 pixels a bitmap pixel and turned,
// clipped and smoothed at 4, and at its own size; a value that shows no bitmap changes
// nothing, so the last rectangle keeps the fill before it.
Scene BitmapFills() {
    // 5 is the character id under which WriteScene defines the rings; BitmapsById reads it back
    // from this member.
    std::string s = Object("\"bitmapId\" 5") + Store(1);
    s += NewGeomMatrix("2 0 0 2 0 0") + Call(kRoot, "beginBitmapFill", "r1 r0") + "Pop\n" + RectPath(kRoot, 5, 5, 70, 50);
    // A scale of 4 turned by 45 degrees: 4 x 0.7071 = 2.828 in all four places. The two flags
    // switch repeating off and smoothing on.
    s += NewGeomMatrix("2.828 2.828 -2.828 2.828 120 10") + Call(kRoot, "beginBitmapFill", "r1 r0 false true") + "Pop\n" +
         CirclePath(kRoot, 120, 40, 34);
    s += Call(kRoot, "beginBitmapFill", "r1") + "Pop\n" + RectPath(kRoot, 5, 65, 70, 50);
    s += Object("\"bitmapId\" 99") + Store(2) + Call(kRoot, "beginBitmapFill", "r2") + "Pop\n" +
         RectPath(kRoot, 85, 80, 70, 35) + Call(kRoot, "endFill") + "Pop\n";
    return {"bitmap-fills", s};
}

// The bitmap of an object's "bitmapId" among the movie's characters.
class BitmapsById : public BitmapSource {
public:
    // Answers null for a value that isn't an object, a missing or non-numeric bitmapId, or an id
    // with no bitmap behind it, such as 99.
    const Definition* BitmapOf(NativeCall& call, const ScriptValue& value) override {
        ActionObject* object = value.IsObject() ? value.GetObject() : nullptr;
        ScriptValue id;
        if (!object || !call.player->script.GetMemberByText(object, "bitmapId", &id) || !id.IsNumber()) return nullptr;
        Movie* movie = call.player->levels.MainMovie() ? call.player->levels.MainMovie()->GetMovie() : nullptr;
        const Definition* d = movie ? movie->FindDefinition(uint16_t(id.GetNumber())) : nullptr;
        // Ids are shared by all kinds of characters: 1 is the clips' sprite, so the kind has to be
        // checked before the definition counts as a bitmap.
        return d && d->kind == kKindBitmap ? d : nullptr;
    }
};

class DrawingGoldens : public PlayerTest, public ::testing::WithParamInterface<Scene> {
protected:
    // "a" at (10, 60) and "b" at (10, 90) pixels in stage space, each stretched 3 x 1.5
    // ("a" 3 x 1 in the line-style scene is the same clip).
    void WriteScene(MovieWriter& w, const std::string& script) {
        // The frame is given in twips, 20 to a pixel: 3200 by 2400 for 160 by 120.
        w.SetFrameRect(0, kWidth * 20, 0, kHeight * 20).SetFrameRate(12).BackgroundColor(0xF4, 0xF0, 0xE6);
        // Both clips are instances of this empty sprite, so what they show comes from the script
        // alone.
        MovieWriter empty(8);
        empty.ShowFrame();
        w.DefineSprite(1, empty);
        std::vector<uint32_t> rings;
        for (int y = 0; y < 16; y++) {
            for (int x = 0; x < 16; x++) {
                // Measured from the middle of the 16 pixels, between 7 and 8, and cut to a whole
                // number. The corner 0,0 gives 10; 10 % 4 is 2, so it falls in a chequered ring
                // and, with an even x + y, gets 0xFFE08020.
                const int r = int(std::hypot(x - 7.5, y - 7.5));
                rings.push_back(r % 4 < 2 ? 0xFF2060C0 : (x + y) % 2 ? 0xFFF0C020 : 0xFFE08020);
            }
        }
        w.Tag(kTagCodeLosslessBitmap2, BitmapWriter::Lossless(kTagCodeLosslessBitmap2, 5, 5, 16, 16, {}, rings));
        // Tied to the scene's name: without the match "a" would lie at 10,5 with its height
        // stretched too.
        const bool lines = std::string(GetParam().name) == "line-styles";
        // Scales are 16.16 fixed point, so 0x30000 is 3 and 0x18000 is 1.5; offsets are twips.
        // 1600,1700 is 80,85 in pixels and 200,100 is 10,5, while "b" below stands at 10,65.
        w.Place(Named("a", 1, lines ? Matrix::Fixed(0x30000, 0, 0, 0x10000, 1600, 1700)
                                    : Matrix::Fixed(0x30000, 0, 0, 0x18000, 200, 100)));
        w.Place(Named("b", 2, Matrix::Fixed(0x30000, 0, 0, 0x18000, 200, 1300)));
        // The trace comes last, so seeing it shows that the script ran through to its end.
        w.DoAction(ActionAssembler::AssembleOrDie(script + "Push \"done\"\nTrace\n")).ShowFrame().End();
    }
    static PlaceRecord Named(const std::string& name, uint16_t depth, const Matrix& m) {
        PlaceRecord p;
        p.flags = 0x2 | 0x4 | 0x20;
        p.id = 1;
        p.depth = depth;
        p.matrix = m;
        p.name = name;
        return p;
    }
};

TEST_P(DrawingGoldens, StageMatchesTheCheckedPicture) {
    ForcePlainForms(true);
    BitmapsById bitmaps;
    // The source is a local object, so the former one must be set again before the test returns.
    BitmapSource* previous = SetBitmapSource(&bitmaps);
    const Scene& scene = GetParam();
    for (int32_t quality : {PlayerView::kQualityLow, PlayerView::kQualityMedium, PlayerView::kQualityHigh}) {
        // A new player for each quality, so that no drawing or trace carries over from the one
        // before.
        HeadlessMoviePlayer player(kWidth, kHeight);
        player.drawsStage = true;
        player.view.SetQuality(quality);
        MovieWriter w(8);
        WriteScene(w, scene.script);
        const std::string path = WriteMovie(w, std::string(scene.name) + ".qvx");
        player.Open(path.c_str(), true);
        player.RunActions(0);
        // A script that stops early would still give a picture, so this is checked ahead of the
        // hash.
        ASSERT_EQ(player.traces, std::vector<std::string>{"done"});
        player.view.UpdateScreen();
        const DibSurface* stage = player.view.StageBitmap();
        ASSERT_NE(stage, nullptr);
        const std::string name = std::string(scene.name) + "-q" + std::to_string(quality);
        uint64_t golden = 0;
        for (const DrawingGolden& g : kGoldens) {
            if (name == std::string(g.scene) + "-q" + std::to_string(g.quality)) golden = g.hash;
        }
        const uint64_t actual = SurfaceHash(*stage);
        // The failure doesn't end the loop, so one run writes the pictures of all the qualities
        // that differ.
        if (actual != golden) {
            std::string png = TestOutputFolder() + "/drawing-" + name + ".png";
            WriteRgbaPng(png, stage->width, stage->height, SurfaceToRgba(*stage));
            ADD_FAILURE() << name << ": hash 0x" << std::hex << actual << " expected 0x" << golden << std::dec
                          << "; picture " << png;
        }
    }
    SetBitmapSource(previous);
    ForcePlainForms(false);
}

INSTANTIATE_TEST_SUITE_P(Scenes, DrawingGoldens,
                         ::testing::Values(SolidAndCurves(), LinearSpreads(), RadialAndFocal(), LineStyles(), Clear(),
                                           ScaleGrid(), GradientLines(), BitmapFills()),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                             std::string n = info.param.name;
                             // gtest allows letters, digits and underscores in a parameter's name,
                             // so "solid-curves" becomes "solid_curves". The scene's own name
                             // keeps its dash for the stored hashes.
                             for (char& c : n) c = c == '-' ? '_' : c;
                             return n;
                         });

}  // namespace
