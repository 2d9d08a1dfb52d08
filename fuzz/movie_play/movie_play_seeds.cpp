// movie_play_seeds DIR: writes the seed movies of movie_play_fuzz into DIR.
//
// Mutating a movie seldom makes a script that reaches the display tree, so most seeds
// are clips whose own scripts take clips away while they run: a clip removing itself or
// its parent, its parent going to a frame without it, a copy put onto its own depth, a
// set target removed, a frame called on a clip just removed; each plain, inside a
// function call (two deep), a with-block and a try-block, followed by actions that read
// the target again. A few ordinary movies (shapes, bitmaps, a button, nested sprites,
// scripts) and the shapes of the hostile movies that once hurt the player follow.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "support/ShapeWriter.h"

namespace {

constexpr uint16_t kLeafId = 2;
constexpr uint16_t kHolderId = 1;
constexpr uint16_t kPlainId = 3;
constexpr uint16_t kBoxId = 100;
constexpr uint16_t kScriptDepth = 16384;
constexpr uint32_t kPlaceCharacter = 0x02;
constexpr uint32_t kPlaceMatrix = 0x04;
constexpr uint32_t kPlaceName = 0x20;
constexpr uint32_t kPlaceClipActions = 0x80;
constexpr uint32_t kEventLoad = 0x1;
constexpr uint32_t kEventEnterFrame = 0x2;
constexpr uint32_t kEventUnload = 0x4;

struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

Matrix Translate(int32_t x, int32_t y) { return Matrix::Fixed(65536, 0, 0, 65536, x, y); }

void Script(MovieWriter& w, const std::string& code) {
    if (!code.empty()) w.DoAction(ActionAssembler::AssembleOrDie(code));
}

void PlaceNamed(MovieWriter& w, uint16_t id, uint16_t depth, const std::string& name, int32_t x,
                const std::vector<ClipActionRecord>& events = {}, int version = 6) {
    PlaceRecord p;
    p.flags = kPlaceCharacter | kPlaceMatrix | kPlaceName | (events.empty() ? 0 : kPlaceClipActions);
    p.depth = depth;
    p.id = id;
    p.matrix = Translate(x, 400);
    p.name = name;
    if (!events.empty()) p.clipActions = MovieWriter::ClipActionData(version, events);
    w.Place(p);
}

// The scripts of the clip world; empty ones are left out.
struct ClipScripts {
    std::string main1, main2;      // the main timeline's frames 1 and 2
    std::string holder1, holder2;  // the holder's frames 1 and 2, run in "p" and in "c"
    std::string leaf1, leaf2;      // the leaf's, run in "k" of each
    std::vector<ClipActionRecord> leafEvents;
};

// Sprite 2, the leaf, shows a box in two frames; sprite 1, the holder, places the leaf
// as "k" in frame 1 and takes it away in frame 2 (labelled "empty"); sprite 3 has a box
// and no script. The main timeline places the holder as "p" at depth 1 and as "c" at
// the first script depth, and sprite 3 as "q" (the source of copies) at depth 2.
std::vector<uint8_t> ClipWorld(int version, const ClipScripts& s) {
    MovieWriter w(version);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(24).BackgroundColor(0x30, 0x30, 0x50);
    w.RectangleShape(kBoxId, Rect::FromPoints(0, 0, 800, 600), 0xE0, 0x60, 0x20);

    MovieWriter leaf(version);
    leaf.PlaceObject(kBoxId, 1, Matrix());
    Script(leaf, s.leaf1);
    leaf.ShowFrame();
    Script(leaf, s.leaf2);
    leaf.ShowFrame().End();
    w.DefineSprite(kLeafId, leaf);

    MovieWriter holder(version);
    PlaceNamed(holder, kLeafId, 1, "k", 200, s.leafEvents, version);
    holder.PlaceObject(kBoxId, 2, Translate(900, 0));
    Script(holder, s.holder1);
    holder.ShowFrame();
    holder.RemoveObject2(1).FrameLabel("empty");
    Script(holder, s.holder2);
    holder.ShowFrame().End();
    w.DefineSprite(kHolderId, holder);

    MovieWriter plain(version);
    plain.PlaceObject(kBoxId, 1, Translate(0, 700)).ShowFrame().ShowFrame().End();
    w.DefineSprite(kPlainId, plain);

    PlaceNamed(w, kHolderId, 1, "p", 0);
    PlaceNamed(w, kPlainId, 2, "q", 8000);
    PlaceNamed(w, kHolderId, kScriptDepth, "c", 4000);
    Script(w, s.main1);
    w.ShowFrame();
    Script(w, s.main2);
    w.ShowFrame().ShowFrame().End();
    return w.Finish();
}

// Where a shape's code runs: in the holder (its target "c" or "p"), the leaf ("k" in
// each) or the main timeline's first frame.
enum class Site { Holder, Leaf, Main };

struct Shape {
    const char* name;
    Site site;
    std::string take;  // the actions that take the clip away
};

// After the clip went: actions that read the target again (frame actions, variables,
// properties, frame calls, the target's path).
struct Tail {
    const char* name;
    std::string code;
};

// How the taking and the reading are put together.
struct Wrap {
    const char* name;
    int minVersion;
    std::string (*code)(const std::string& take, const std::string& read);
};

std::string Plain(const std::string& take, const std::string& read) { return take + read; }

// A function that calls a second one, which takes the clip away; the first then reads.
std::string InCall(const std::string& take, const std::string& read) {
    return "DefineFunction zap () {\n" + take + "}\nDefineFunction outer () {\nPush 0\nPush \"zap\"\nCallFunction\n" +
           "Pop\n" + read + "}\nPush 0\nPush \"outer\"\nCallFunction\nPop\n";
}

// The target's own object as the with scope.
std::string InWith(const std::string& take, const std::string& read) {
    return "Push \"this\"\nGetVariable\nWithBlock {\n" + take + read + "}\n";
}

std::string InTry(const std::string& take, const std::string& read) {
    return "TryBlock {\n" + take + read + "Push \"thrown\"\nThrow\n} Catch e {\nPlay\n} Finally {\nNextFrame\n}\n";
}

const Shape kShapes[] = {
    {"remove-self", Site::Holder, "Push \"\"\nRemoveClip\n"},
    {"remove-self-by-path", Site::Holder, "Push \"/c\"\nRemoveClip\n"},
    {"remove-self-by-this", Site::Holder, "Push \"this\"\nGetVariable\nRemoveClip\n"},
    {"remove-parent", Site::Leaf, "Push \"..\"\nRemoveClip\n"},
    {"remove-parent-by-name", Site::Leaf, "Push \"_parent\"\nRemoveClip\n"},
    {"parent-to-empty-frame", Site::Leaf, "SetTarget \"..\"\nGoToFrame 1\nSetTarget \"\"\n"},
    {"parent-to-empty-label", Site::Leaf, "Push \"_parent\"\nSetTargetByValue\nGoToLabel \"empty\"\nSetTarget \"\"\n"},
    {"parent-to-empty-by-value", Site::Leaf, "Push \"..:2\"\nGoToFrameByValue\n"},
    {"duplicate-onto-own-depth", Site::Holder, "Push \"/q\"\nPush \"c\"\nPush 16384\nDuplicateClip\n"},
    {"duplicate-self-onto-own-depth", Site::Holder, "Push \"\"\nPush \"twin\"\nPush 16384\nDuplicateClip\n"},
    {"duplicate-onto-parent-depth", Site::Leaf, "Push \"/q\"\nPush \"c\"\nPush 16384\nDuplicateClip\n"},
    {"set-target-then-remove", Site::Main, "SetTarget \"/c\"\nPush \"/c\"\nRemoveClip\n"},
    {"set-target-by-value-then-remove", Site::Main, "Push \"/c\"\nSetTargetByValue\nPush \"/c\"\nRemoveClip\n"},
    {"set-target-child-then-remove-parent", Site::Main, "SetTarget \"/c/k\"\nPush \"/c\"\nRemoveClip\n"},
    {"set-target-then-duplicate-over", Site::Main,
     "SetTarget \"/c\"\nPush \"/q\"\nPush \"c\"\nPush 16384\nDuplicateClip\n"},
};

const Tail kTails[] = {
    {"frame", "Play\nNextFrame\nGoToFrame 1\nStop\n"},
    {"variable", "Push \"after\"\nPush 1\nSetVariable\nPush \"after\"\nGetVariable\nPop\n"},
    {"property", "Push \"\"\nPush 0\nGetClipProperty\nPop\nPush \"\"\nPush 1\nPush 50\nSetClipProperty\n"},
    {"call-frame", "Push \"2\"\nCallFrame\nPush \"k:2\"\nCallFrame\n"},
    {"path", "Push \"this\"\nGetVariable\nTargetPathOf\nPop\nPush \"_target\"\nGetVariable\nTrace\n"},
};

const Wrap kWraps[] = {
    {"plain", 5, Plain},
    {"call", 6, InCall},
    {"with", 5, InWith},
    {"try", 7, InTry},
};

// The holder's and the leaf's frames run in "p" first: only "c" (the holder, or the
// leaf's parent) takes, so that "p" leaves "c" alone and no copy copies itself again.
std::string OnlyInC(const char* holderPath, const std::string& take) {
    return std::string("Push \"") + holderPath + "\"\nPush 13\nGetClipProperty\nPush \"c\"\nStringEquals\n" +
           "LogicalNot\nIfTrue notc\n" + take + "notc:\n";
}

std::vector<uint8_t> ShapeMovie(const Shape& shape, const Wrap& wrap, const Tail& tail, int version) {
    const std::string take = shape.site == Site::Holder ? OnlyInC("", shape.take)
                             : shape.site == Site::Leaf ? OnlyInC("..", shape.take)
                                                        : shape.take;
    std::string code = wrap.code(take, tail.code);
    ClipScripts s;
    switch (shape.site) {
        case Site::Holder: s.holder1 = code; break;
        case Site::Leaf: s.leaf1 = code; break;
        case Site::Main: s.main1 = code + "SetTarget \"\"\nPlay\n"; break;
    }
    // Something to run in the next frame too, on whatever is left.
    s.main2 = "Push \"/c:after\"\nGetVariable\nPop\n";
    return ClipWorld(version, s);
}

// The clip world's other ways in: clip events, a frame call that removes its caller's
// target, a drag of a clip removed, functions kept on the global object.
std::vector<Seed> OtherClipSeeds() {
    std::vector<Seed> out;
    auto event = [](uint32_t events, const std::string& code) {
        return std::vector<ClipActionRecord>{{events, 0, ActionAssembler::AssembleOrDie(code)}};
    };
    {
        ClipScripts s;
        s.leafEvents = event(kEventEnterFrame, "Push \"..\"\nRemoveClip\nPlay\nPush \"x\"\nPush 1\nSetVariable\n");
        out.push_back({"event-enter-frame-removes-parent", ClipWorld(6, s)});
    }
    {
        ClipScripts s;
        s.leafEvents = event(kEventLoad, OnlyInC("..", "Push \"/q\"\nPush \"c\"\nPush 16384\nDuplicateClip\n") +
                                             "NextFrame\nPush \"x\"\nPush 1\nSetVariable\n");
        out.push_back({"event-load-duplicates-over-parent", ClipWorld(6, s)});
    }
    {
        ClipScripts s;
        s.holder1 = "Push \"\"\nRemoveClip\n";
        s.leafEvents = event(kEventUnload, "Push \"/q\"\nPush \"c\"\nPush 16384\nDuplicateClip\nPlay\n");
        out.push_back({"event-unload-duplicates", ClipWorld(6, s)});
    }
    {
        ClipScripts s;
        s.main1 = "Push \"/c/k:2\"\nCallFrame\nPlay\nPush \"/c:x\"\nPush 1\nSetVariable\n";
        s.leaf2 = "Push \"/c\"\nRemoveClip\nPlay\nPush \"y\"\nPush 2\nSetVariable\n";
        out.push_back({"call-frame-that-removes-parent", ClipWorld(6, s)});
    }
    {
        ClipScripts s;
        s.holder1 = "Push \"2\"\nCallFrame\nPush \"k:2\"\nCallFrame\nNextFrame\n";
        s.holder2 = "Push \"\"\nRemoveClip\n";
        s.leaf2 = "Push \"..\"\nRemoveClip\nPush \"..:1\"\nCallFrame\n";
        out.push_back({"call-frame-removes-self", ClipWorld(6, s)});
    }
    {
        ClipScripts s;
        s.main1 = "Push 0\nPush 1\nPush \"/c\"\nStartDrag\nPush \"/c\"\nRemoveClip\n";
        s.main2 = "StopDrag\n";
        out.push_back({"drag-then-remove", ClipWorld(6, s)});
    }
    {
        ClipScripts s;
        s.main1 = "Push \"_global\"\nGetVariable\nPush \"zap\"\nDefineFunction (t) {\nPush \"t\"\nGetVariable\n"
                  "RemoveClip\nPlay\n}\nSetMember\n";
        s.holder1 = "Push \"this\"\nGetVariable\nPush 1\nPush \"zap\"\nCallFunction\nPop\nPush \"v\"\nPush 1\n"
                    "SetVariable\nNextFrame\n";
        s.leaf1 = "Push \"..\"\nPush 1\nPush \"zap\"\nCallFunction\nPop\nPush \"_x\"\nGetVariable\nPop\n";
        out.push_back({"global-function-removes-caller", ClipWorld(6, s)});
    }
    {
        ClipScripts s;
        s.main1 = "Push \"c\"\nGetVariable\nWithBlock {\nPush \"/c\"\nRemoveClip\nPush \"w\"\nPush 1\nSetVariable\n"
                  "Push \"_x\"\nGetVariable\nPop\n}\n";
        out.push_back({"main-with-removed-clip", ClipWorld(6, s)});
    }
    {
        ClipScripts s;
        s.holder1 = "Push \"\"\nRemoveClip\n";
        s.holder2 = "Push \"\"\nRemoveClip\n";
        s.leaf1 = "Push \"..\"\nRemoveClip\n";
        s.leaf2 = "SetTarget \"..\"\nGoToFrame 0\nSetTarget \"\"\nPlay\n";
        out.push_back({"every-site-removes", ClipWorld(6, s)});
    }
    return out;
}

std::vector<uint8_t> Finish(MovieWriter& w) { return w.End().Finish(); }

std::vector<uint8_t> MovingShapes() {
    MovieWriter w(6);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12).BackgroundColor(0x10, 0x20, 0x30);
    w.RectangleShape(1, Rect::FromPoints(0, 0, 2000, 1200), 0x20, 0xA0, 0x40);
    ShapeWriter s(kTagCodeShape3);
    int radial = s.AddFill(FillStyle::Gradient(0x12, FillStyle::GradientBox(0, 0, 1600, 1600),
                                               {{0, 0xFFFFFFFF}, {255, 0xFF0030C0}}));
    LineStyle outline;
    outline.width = 60;
    int line = s.AddLine(outline);
    s.Fill1(radial).Line(line).Ellipse(800, 800, 800, 800);
    w.Tag(kTagCodeShape3, s.ShapeTagBody(2, Rect::FromPoints(-30, -30, 1630, 1630)));
    w.PlaceObject(1, 1, Translate(500, 500)).PlaceObject(2, 2, Translate(4000, 2000)).ShowFrame();
    for (int i = 1; i < 6; i++) w.MoveObject(1, Translate(500 + i * 600, 500)).MoveObject(2, Translate(4000, 2000 + i * 300)).ShowFrame();
    w.RemoveObject2(1).ShowFrame();
    return Finish(w);
}

std::vector<uint8_t> Bitmaps() {
    MovieWriter w(8);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    std::vector<uint32_t> argb(16 * 16), indices(16 * 16);
    std::vector<uint8_t> rgb(16 * 16 * 3);
    for (size_t i = 0; i < argb.size(); i++) {
        argb[i] = 0xFF000000 | uint32_t(i * 0x010305);
        indices[i] = uint32_t(i % 4);
        rgb[i * 3] = uint8_t(i), rgb[i * 3 + 1] = uint8_t(255 - i), rgb[i * 3 + 2] = 0x80;
    }
    w.Tag(kTagCodeLosslessBitmap2, BitmapWriter::Lossless(kTagCodeLosslessBitmap2, 1, 5, 16, 16, {}, argb));
    w.Tag(kTagCodeLosslessBitmap, BitmapWriter::Lossless(kTagCodeLosslessBitmap, 2, 3, 16, 16,
                                                         {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}, indices));
    w.Tag(kTagCodeBitmap2, BitmapWriter::JpegBody(3, BitmapWriter::Jpeg(16, 16, 3, rgb, 70)));
    for (uint16_t id = 1; id <= 3; id++) {
        ShapeWriter s(kTagCodeShape2);
        int fill = s.AddFill(FillStyle::Bitmap(uint8_t(0x40 + id - 1), id, Matrix::Fixed(65536 * 20, 0, 0, 65536 * 20, 0, 0)));
        s.Fill1(fill).Rect(0, 0, 320 * 2, 320 * 2);
        w.Tag(kTagCodeShape2, s.ShapeTagBody(uint16_t(10 + id), Rect::FromPoints(0, 0, 640, 640)));
        w.PlaceObject(uint16_t(10 + id), id, Translate(id * 2000, 1000));
    }
    w.ShowFrame();
    w.MoveObject(2, Matrix::Fixed(50000, 20000, -20000, 50000, 3000, 3000)).ShowFrame();
    return Finish(w);
}

// A button of the box in all four states with a press action.
std::vector<uint8_t> Button() {
    MovieWriter w(6);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    w.RectangleShape(1, Rect::FromPoints(0, 0, 1000, 1000), 0x80, 0x80, 0xFF);
    TagWriter& b = w.BeginTag(kTagCodeButton2);
    b.WriteU16(2);
    b.WriteU8(0);  // not a menu
    std::vector<uint8_t> press = ActionAssembler::AssembleOrDie("Push \"pressed\"\nTrace\nPlay\nEnd\n");
    TagWriter records;
    for (uint8_t state : {0x1, 0x2, 0x4, 0x8}) {
        records.WriteU8(state);
        records.WriteU16(1);
        records.WriteU16(state);
        MovieWriter::WriteMatrix(records, Translate(state * 100, 0));
        MovieWriter::WriteColorTransform(records, ColorTransform(), true);
    }
    records.WriteU8(0);
    b.WriteU16(uint32_t(records.Length() + 2));
    b.WriteBytes(records.Data(), records.Length());
    b.WriteU16(0);       // the last condition
    b.WriteU16(0x0008);  // press
    b.WriteBytes(press.data(), int32_t(press.size()));
    w.EndTag();
    w.PlaceObject(2, 1, Translate(2000, 2000)).ShowFrame().ShowFrame();
    return Finish(w);
}

// Sprites three deep with labels, loops and traces.
std::vector<uint8_t> NestedSprites() {
    MovieWriter w(7);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(30);
    w.RectangleShape(1, Rect::FromPoints(0, 0, 400, 400), 0xFF, 0xFF, 0x00);
    MovieWriter inner(7);
    inner.PlaceObject(1, 1, Matrix()).FrameLabel("start");
    Script(inner, "Push \"inner\"\nTrace\n");
    inner.ShowFrame().MoveObject(1, Translate(200, 0)).ShowFrame();
    Script(inner, "GoToLabel \"start\"\nPlay\n");
    inner.ShowFrame().End();
    w.DefineSprite(2, inner);
    MovieWriter middle(7);
    PlaceNamed(middle, 2, 1, "in", 0);
    PlaceNamed(middle, 2, 2, "in2", 600);
    middle.ShowFrame().ShowFrame();
    Script(middle, "Push \"in:1\"\nGoToFrameByValue Play\nPush \"in2\"\nPush 7\nPush 200\nSetClipProperty\n");
    middle.ShowFrame().End();
    w.DefineSprite(3, middle);
    PlaceNamed(w, 3, 1, "mid", 1000);
    PlaceNamed(w, 3, 2, "mid2", 5000);
    Script(w, "Push \"/mid/in:v\"\nPush 3\nSetVariable\nPush \"/mid2\"\nPush \"copy\"\nPush 16390\nDuplicateClip\n");
    w.ShowFrame().ShowFrame();
    Script(w, "Push \"/copy\"\nRemoveClip\nPush \"/mid/in:v\"\nGetVariable\nTrace\n");
    w.ShowFrame();
    return Finish(w);
}

// Ordinary script work: numbers, strings, objects, arrays, functions, loops.
std::vector<uint8_t> Scripts() {
    MovieWriter w(7);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    Script(w, R"(DefineConstants "n" "s" "o" "a" "sum"
DefineFunction add (x, y) {
Push "x"
GetVariable
Push "y"
GetVariable
Add
Return
}
Push c0 0
SetVariable
Push c1 "text"
SetVariable
Push c2 "k" 1 "m" "two" 2
MakeObject
SetVariable
Push c3 3 2 1 3
MakeArray
SetVariable
loop:
Push c0 c0
GetVariable
Increment
SetVariable
Push c1 c1
GetVariable
Push c0
GetVariable
StringConcat
SetVariable
Push c0
GetVariable
Push 10
Less
IfTrue loop
Push c4 3 2 2 "add"
CallFunction
SetVariable
Push c1
GetVariable
Push 2 3
StringExtract
Trace
Push c3
GetVariable
Push "length"
GetMember
Trace
Push c2
GetVariable
Push "k"
GetMember
Trace
)");
    w.ShowFrame();
    Script(w, "Push \"n\"\nGetVariable\nPush 3\nModulo\nTrace\nPreviousFrame\n");
    w.ShowFrame();
    return Finish(w);
}

// The hostile movies' shapes, at sizes that stay quick.
std::vector<uint8_t> InvertedStage() {
    MovieWriter w(8);
    w.SetFrameRect(11000, 0, 8000, 0).SetFrameRate(12);
    w.RectangleShape(1, Rect::FromPoints(0, 0, 1000, 1000), 0x40, 0x40, 0x40);
    w.PlaceObject(1, 1, Matrix()).ShowFrame().ShowFrame();
    return Finish(w);
}

std::vector<uint8_t> EndlessPush() {
    MovieWriter w(6);
    w.SetFrameRect(0, 11000, 0, 8000);
    Script(w, "loop:\nPush 1 \"two\" 3.5\nJump loop\n");
    w.ShowFrame();
    return Finish(w);
}

std::vector<uint8_t> StringDoubling() {
    MovieWriter w(6);
    w.SetFrameRect(0, 11000, 0, 8000);
    Script(w, "Push \"s\" \"ab\"\nSetVariable\nloop:\nPush \"s\" \"s\"\nGetVariable\nPush \"s\"\nGetVariable\nAdd\n"
              "SetVariable\nJump loop\n");
    w.ShowFrame();
    return Finish(w);
}

std::vector<uint8_t> ManyDepths(int count) {
    MovieWriter w(6);
    w.SetFrameRect(0, 11000, 0, 8000).SetCompressed(true);
    w.RectangleShape(1, Rect::FromPoints(0, 0, 100, 100), 0x80, 0x20, 0x20);
    for (int d = 1; d <= count; d++) w.PlaceObject(1, uint16_t(d), Translate((d % 100) * 100, (d / 100 % 80) * 100));
    w.ShowFrame();
    return Finish(w);
}

std::vector<uint8_t> LargeLosslessBitmaps(int count, int32_t side) {
    MovieWriter w(8);
    w.SetFrameRect(0, 11000, 0, 8000).SetCompressed(true);
    std::vector<uint32_t> pixels(size_t(side) * size_t(side), 0xFF336699);
    for (uint16_t i = 0; i < count; i++) {
        const uint16_t id = uint16_t(1 + i * 2);
        w.Tag(kTagCodeLosslessBitmap2, BitmapWriter::Lossless(kTagCodeLosslessBitmap2, id, 5, side, side, {}, pixels));
        ShapeWriter s(kTagCodeShape2);
        int fill = s.AddFill(FillStyle::Bitmap(0x41, id, Matrix::Fixed(65536 * 20, 0, 0, 65536 * 20, 0, 0)));
        s.Fill1(fill).Rect(0, 0, 2000, 2000);
        w.Tag(kTagCodeShape2, s.ShapeTagBody(uint16_t(id + 1), Rect::FromPoints(0, 0, 2000, 2000)));
        w.PlaceObject(uint16_t(id + 1), uint16_t(i + 1), Translate(i * 500, 0));
    }
    w.ShowFrame();
    return Finish(w);
}

// A progressive JPEG whose header claims 16384 x 16384 pixels.
std::vector<uint8_t> HugeProgressiveJpeg() {
    std::vector<uint8_t> jpeg = BitmapWriter::Jpeg(8, 8, 1, std::vector<uint8_t>(64, 0x80));
    for (size_t i = 0; i + 8 < jpeg.size(); i++) {
        if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xC0) continue;
        jpeg[i + 1] = 0xC2;
        jpeg[i + 5] = 0x40, jpeg[i + 6] = 0x00;  // height
        jpeg[i + 7] = 0x40, jpeg[i + 8] = 0x00;  // width
        break;
    }
    MovieWriter w(8);
    w.SetFrameRect(0, 11000, 0, 8000);
    w.Tag(kTagCodeBitmap2, BitmapWriter::JpegBody(1, jpeg));
    ShapeWriter s(kTagCodeShape2);
    int fill = s.AddFill(FillStyle::Bitmap(0x41, 1, Matrix()));
    s.Fill1(fill).Rect(0, 0, 2000, 2000);
    w.Tag(kTagCodeShape2, s.ShapeTagBody(2, Rect::FromPoints(0, 0, 2000, 2000)));
    w.PlaceObject(2, 1, Matrix()).ShowFrame();
    return Finish(w);
}

std::vector<Seed> AllSeeds() {
    std::vector<Seed> out;
    for (const Shape& shape : kShapes)
        for (const Wrap& wrap : kWraps)
            for (const Tail& tail : kTails) {
                // Every shape plain with every tail; the wrappers with two tails each.
                if (&wrap != &kWraps[0] && &tail != &kTails[0] && &tail != &kTails[1]) continue;
                const int version = std::max(wrap.minVersion, 6);
                out.push_back({std::string(shape.name) + "-" + wrap.name + "-" + tail.name,
                               ShapeMovie(shape, wrap, tail, version)});
            }
    for (int version : {5, 7, 8, 9})
        for (const Shape& shape : kShapes)
            out.push_back({std::string(shape.name) + "-v" + std::to_string(version),
                           ShapeMovie(shape, kWraps[0], kTails[0], version)});
    for (Seed& s : OtherClipSeeds()) out.push_back(std::move(s));
    out.push_back({"moving-shapes", MovingShapes()});
    out.push_back({"bitmaps", Bitmaps()});
    out.push_back({"button", Button()});
    out.push_back({"nested-sprites", NestedSprites()});
    out.push_back({"scripts", Scripts()});
    MovieWriter demo;
    WriteShapesDemo(demo, 8, true);
    out.push_back({"shapes-demo", demo.Finish()});
    out.push_back({"inverted-stage", InvertedStage()});
    out.push_back({"endless-push", EndlessPush()});
    out.push_back({"string-doubling", StringDoubling()});
    out.push_back({"many-depths", ManyDepths(4096)});
    out.push_back({"large-bitmaps", LargeLosslessBitmaps(4, 1024)});
    out.push_back({"huge-progressive-jpeg", HugeProgressiveJpeg()});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: movie_play_seeds DIR\n");
        return 1;
    }
    for (const Seed& seed : AllSeeds()) {
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        const bool ok = f && std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), f) == seed.bytes.size();
        if (!f || std::fclose(f) != 0 || !ok) {
            std::fprintf(stderr, "movie_play_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
