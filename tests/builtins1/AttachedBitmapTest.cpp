// Script bitmaps on the stage: attached to clips, drawn pixel for pixel at whole-pixel
// places at every quality, and redrawn when a script changes them, where the stage's
// redraw of only the changed rectangles must match a whole redraw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ScriptSnippets.h"
#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "movie/TagTable.h"
#include "movie/BitmapInstance.h"
#include "movie/PlacedObject.h"
#include "platform/DibSurface.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/PlayerView.h"
#include "render/RenderTables.h"
#include "support/BitmapWriter.h"
#include "support/PlayerFixtures.h"

namespace {

using namespace snippets;

// In pixels. The movies multiply these by 20, because their coordinates are in twentieths of a
// pixel. The clips and bitmaps below are placed to fit inside this area, so shrinking it would cut
// off pixels that the tests read.
constexpr int32_t kStageWidth = 60, kStageHeight = 40;
// Has the form that StagePixel returns, so the two compare directly. It must stay equal to the
// BackgroundColor written into the movies.
constexpr uint32_t kBackground = 0xFFFFFF;

// The stage pixel as 0xRRGGBB (the stage bitmap is stored bottom up).
uint32_t StagePixel(const DibSurface& s, int32_t x, int32_t y) {
    // Row 0 of the stage is the last row in memory: with a height of 40, y = 0 reads row 39. The
    // step between rows is rowBytes, not the width times four, as a row may be padded.
    const uint8_t* p = s.bits + size_t(s.height - 1 - y) * size_t(s.rowBytes) + size_t(x) * 4;
    // The bytes lie in the order blue, green, red. The fourth byte is left out, so comparisons do
    // not depend on it.
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Copies the bytes, because callers next free the stage bitmap and draw it again; a kept pointer
// could not be compared with the new picture. A missing surface gives an empty vector.
std::vector<uint8_t> Pixels(const DibSurface* s) {
    return s ? std::vector<uint8_t>(s->bits, s->bits + size_t(s->rowBytes) * size_t(s->height)) : std::vector<uint8_t>();
}

// Pushes the value of the variable, ready to be the target of a call. The variable outlives its
// frame, so scripts of later frames reach the same bitmap through it.
const std::string kBitmap = "Push \"bm\"\nGetVariable\n";
const std::string kClipA = "Push \"a\"\nGetVariable\n";

// bm = new kibra.display.BitmapData(arguments).
std::string NewBitmapNamed(const std::string& arguments) {
    // The name "bm" is pushed before the arguments so that it lies below the new object when
    // SetVariable takes the value and then the name.
    return "Push \"bm\"\n" + PushArguments(arguments) + "Push \"kibra\"\nGetVariable\n" + Member("display") +
           "Push \"BitmapData\"\nNewMethod\nSetVariable\n";
}
std::string NewRect(const std::string& arguments) {
    // Leaves the new rectangle on the stack. Callers move it into a register, since the argument
    // lists of later calls name registers.
    return PushArguments(arguments) + "Push \"kibra\"\nGetVariable\n" + Member("geom") + "Push \"Rectangle\"\nNewMethod\n";
}
std::string NewMatrix(const std::string& arguments) {
    return PushArguments(arguments) + "Push \"kibra\"\nGetVariable\n" + Member("geom") + "Push \"Matrix\"\nNewMethod\n";
}
// Drops the method's answer, so that calls can be strung together as statements without leaving
// values on the stack. Use Call directly where the answer is to be traced.
std::string Do(const std::string& target, const std::string& method, const std::string& arguments = "") {
    return Call(target, method, arguments) + "Pop\n";
}

// The library: a 3 x 2 bitmap exported as "pic" (transparent in its last pixel) and the
// empty clip exported as "clip".
const std::vector<uint32_t> kPicPixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF102030, 0x00000000};

// An empty clip "a" at (10, 5) pixels; each script runs in its own frame. With
// `pictureClip`, also the clip "p" at (50, 30) pixels, whose timeline places "pic" as
// an image.
MovieWriter BitmapMovie(const std::vector<std::string>& frames, bool pictureClip = false) {
    MovieWriter w(8);
    // Twenty units make a pixel: 60 x 40 pixels become a frame of 1200 x 800.
    w.SetFrameRect(0, kStageWidth * 20, 0, kStageHeight * 20).SetFrameRate(12).BackgroundColor(0xFF, 0xFF, 0xFF);
    MovieWriter empty(8);
    empty.ShowFrame();
    w.DefineSprite(1, empty);
    // The 2 is the character id that the export list and the image placements refer to; 3 and 2
    // are the width and height, which must match the six entries of kPicPixels.
    w.Tag(kTagCodeLosslessBitmap2, BitmapWriter::Lossless(kTagCodeLosslessBitmap2, 2, 5, 3, 2, {}, kPicPixels));
    // Scripts find library symbols by these names. The clip is exported as well, so that
    // loadBitmap can be given a name that exists but is no bitmap.
    w.Export({{2, "pic"}, {1, "clip"}});
    PlaceRecord a;
    // The bits announce the fields filled in below: character, matrix and name. Without the name
    // the scripts could not find the clip as a variable.
    a.flags = 0x2 | 0x4 | 0x20;
    a.id = 1;
    a.depth = 1;
    // 0x10000 is 1.0 in 16.16 fixed point, so the clip is neither scaled nor turned. The offsets
    // 200 and 100 are 10 and 5 pixels.
    a.matrix = Matrix::Fixed(0x10000, 0, 0, 0x10000, 10 * 20, 5 * 20);
    a.name = "a";
    w.Place(a);
    if (pictureClip) {
        MovieWriter picture(8);
        PlaceRecord image;
        // The image bit does not fit in the first eight flag bits, which is why the record is also
        // marked as the third kind of placement.
        image.flags = 0x2 | 0x4 | 0x1000;  // character, matrix, image
        image.third = true;
        image.id = 2;
        picture.Place(image).ShowFrame().End();
        w.DefineSprite(3, picture);
        // Starts from the record of "a" to keep its flags; id, depth, matrix and name are
        // replaced. The depth has to differ, as both clips stand on the same timeline.
        PlaceRecord p = a;
        p.id = 3;
        p.depth = 2;
        p.matrix = Matrix::Fixed(0x10000, 0, 0, 0x10000, 50 * 20, 30 * 20);
        p.name = "p";
        w.Place(p);
    }
    // Script n belongs to frame n. The first one runs with RunActions(0) once the movie is open,
    // and the tests reach each following one with a Tick. The clips are placed before the first
    // ShowFrame, so the first script already finds them.
    for (const std::string& script : frames) w.DoAction(ActionAssembler::AssembleOrDie(script)).ShowFrame();
    w.End();
    return w;
}

// A 4 x 3 opaque red bitmap with a green pixel at (1, 1), attached to "a".
const std::string kAttachRed = NewBitmapNamed("4 3 false 0xFF0000") + Do(kBitmap, "setPixel", "1 1 0x00FF00") +
                               "Push \"bm\"\nGetVariable\nStoreRegister r1\nPop\n" + Do(kClipA, "attachBitmap", "r1 1");

using AttachedBitmaps = PlayerTest;

// What the stage shows from (8, 3) to (16, 10): the bitmap's colours where it lies, the
// background around it.
void ExpectRedBitmapAt10x5(const DibSurface& stage, const std::vector<std::vector<uint32_t>>& bitmap) {
    for (int32_t y = 3; y < 10; y++) {
        for (int32_t x = 8; x < 16; x++) {
            // The bitmap covers columns 10 to 13 and rows 5 to 7. The loops reach two pixels
            // further on each side, so a bitmap drawn a pixel off or too large fails as well. The
            // expected colours need three rows of four entries; a smaller bitmap is padded with
            // the background colour.
            const bool inside = x >= 10 && x < 14 && y >= 5 && y < 8;
            const uint32_t expected = inside ? bitmap[size_t(y - 5)][size_t(x - 10)] : kBackground;
            EXPECT_EQ(StagePixel(stage, x, y), expected) << "at " << x << "," << y;
        }
    }
}

// Indexed by row and then column, from the top, so the green pixel set at (1, 1) is the second
// entry of the second row.
const std::vector<std::vector<uint32_t>> kRedWithGreen = {
    {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000},
    {0xFF0000, 0x00FF00, 0xFF0000, 0xFF0000},
    {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000},
};

TEST_F(AttachedBitmaps, AWholePixelPlacementShowsEveryPixelAsItIsAtEachQuality) {
    ForcePlainForms(true);
    for (int quality : {PlayerView::kQualityLow, PlayerView::kQualityMedium, PlayerView::kQualityHigh}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        // A new player for each quality, so that nothing drawn at one setting is left over for the
        // next.
        HeadlessMoviePlayer player(kStageWidth, kStageHeight);
        // Set by the tests that read StageBitmap. Those that look only at placed objects or traces
        // leave it alone.
        player.drawsStage = true;
        player.view.SetQuality(quality);
        player.Open(WriteMovie(BitmapMovie({kAttachRed})).c_str(), true);
        // The script has to run before the screen is updated: it is what makes the bitmap and
        // attaches it, and until then the clip is empty.
        player.RunActions(0);
        player.view.UpdateScreen();
        ASSERT_NE(player.view.StageBitmap(), nullptr);
        ExpectRedBitmapAt10x5(*player.view.StageBitmap(), kRedWithGreen);
    }
    ForcePlainForms(false);
}

// At a quarter-pixel place, "auto" and "always" snap a one-to-one bitmap to whole pixels
// (at high quality, four raster steps a pixel); "never" leaves it where it is, so that
// its first column covers part of a pixel only; "always" snaps a doubled one too.
TEST_F(AttachedBitmaps, SnappingPutsTheBitmapOnWholePixels) {
    ForcePlainForms(true);
    struct Case {
        const char* snapping;
        const char* scale;
        bool wholePixels;
    };
    // At _x = 10.25 an unsnapped bitmap covers three quarters of stage column 10, so the pixel
    // there is a mix of red and white. A snapped one fills the column and gives pure red. "auto"
    // counts as unsnapped at 200%, since the bitmap is then no longer one to one.
    const Case cases[] = {{"\"auto\"", "100", true},
                          {"\"always\"", "100", true},
                          {"\"never\"", "100", false},
                          {"\"always\"", "200", true},
                          {"\"auto\"", "200", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.snapping) + " at " + c.scale + "%");
        // The place and scale are set after the bitmap is attached, so the snapping has to follow
        // the clip's matrix at the time of drawing, not the one at the time of the call.
        const std::string script = NewBitmapNamed("4 3 false 0xFF0000") + kBitmap + "StoreRegister r1\nPop\n" +
                                   Do(kClipA, "attachBitmap", std::string("r1 1 ") + c.snapping) + kClipA +
                                   "Push \"_x\" 10.25\nSetMember\n" + kClipA + "Push \"_xscale\" " + c.scale +
                                   "\nSetMember\n";
        HeadlessMoviePlayer player(kStageWidth, kStageHeight);
        player.drawsStage = true;
        player.view.SetQuality(PlayerView::kQualityHigh);
        player.Open(WriteMovie(BitmapMovie({script})).c_str(), true);
        player.RunActions(0);
        player.view.UpdateScreen();
        ASSERT_NE(player.view.StageBitmap(), nullptr);
        const DibSurface& stage = *player.view.StageBitmap();
        // Compares two truth values: the pixel must be pure red when the case snaps and must not
        // be when it does not.
        EXPECT_EQ(StagePixel(stage, 10, 6) == 0xFF0000u, c.wholePixels) << std::hex << StagePixel(stage, 10, 6);
        // Column 9 stays white in all five cases: snapping moves the bitmap to 10, never a pixel
        // further left.
        EXPECT_EQ(StagePixel(stage, 9, 6), kBackground);
    }
    ForcePlainForms(false);
}

TEST_F(AttachedBitmaps, TheInstanceKeepsItsSnappingAndSmoothingAndAReference) {
    const std::string attach = NewBitmapNamed("4 3 false 0") + "Push \"bm\"\nGetVariable\nStoreRegister r1\nPop\n";
    struct Case {
        const char* arguments;
        uint8_t snapping, smoothing;
    };
    // The word is matched without regard to case, and an unknown word counts as "auto". Smoothing
    // is off when the argument is absent or 0.
    const Case cases[] = {
        {"r1 1", BitmapDataRef::kAuto, 0},           {"r1 1 \"ALWAYS\"", BitmapDataRef::kAlways, 0},
        {"r1 1 \"never\" true", BitmapDataRef::kNever, 1}, {"r1 1 \"sometimes\" 0", BitmapDataRef::kAuto, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        HeadlessMoviePlayer player(kStageWidth, kStageHeight);
        player.Open(WriteMovie(BitmapMovie({attach + Do(kClipA, "attachBitmap", c.arguments)})).c_str(), true);
        player.RunActions(0);
        PlacedObject* root = player.levels.MainMovie()->GetOwnObject();
        // Accepts whatever child it is shown, so the name alone decides which one is found.
        auto any = [](PlacedObject*, void*) { return true; };
        PlacedObject* a = root ? root->FindNamedChild("a", false, any, nullptr) : nullptr;
        ASSERT_NE(a, nullptr);
        // Depths given by scripts are stored 16384 higher than written, above those of the
        // timeline, so depth 1 is found at 16385.
        const PlacedObject* shown = a->ChildAtDepth(16384 + 1);
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->character->kind, kKindBitmapInstance);
        BitmapDataView* view = shown->character->bitmapData;
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->Ref().snapping, c.snapping);
        EXPECT_EQ(view->Ref().smoothing, c.smoothing);
        EXPECT_EQ(view->Object(), shown);
        // In twentieths of a pixel, given as left, right, top, bottom: 4 x 3 pixels become 80 x
        // 60.
        EXPECT_EQ(shown->character->bounds, Rect::Of(0, 80, 0, 60));
        // The variable and register 1 hold the same script object, which counts once. The view
        // adds the second reference, so the pixels outlive whichever of the two goes first.
        EXPECT_EQ(view->Data()->ReferenceCount(), 2) << "the script object's and the view's";
    }
}

// The shape hit test finds the bitmap anywhere in its rectangle (stage pixels 10 to 13
// across, 5 to 7 down), and nothing beside it.
TEST_F(AttachedBitmaps, TheShapeHitTestFindsTheBitmapsRectangle) {
    // Tries a point inside, the first and last pixels of the rectangle, and then one to the right,
    // one below and one to the left. The last argument, true, asks for the shape rather than the
    // bounding box.
    std::string script = kAttachRed;
    for (const char* xy : {"11 6", "10 5", "13 7", "15 6", "11 9", "9 6"})
        script += Call(kClipA, "hitTest", std::string(xy) + " true") + kTrace;
    // The screen is never updated here: the hit test has to work from the placed objects, not from
    // drawn pixels.
    HeadlessMoviePlayer player(kStageWidth, kStageHeight);
    player.Open(WriteMovie(BitmapMovie({script})).c_str(), true);
    player.RunActions(0);
    EXPECT_EQ(player.traces, (std::vector<std::string>{"true", "true", "true", "false", "false", "false"}));
}

TEST_F(AttachedBitmaps, ADisposedOrInvalidBitmapAttachesNothing) {
    const std::string attach = "Push \"bm\"\nGetVariable\nStoreRegister r1\nPop\n" + Do(kClipA, "attachBitmap", "r1 1");
    // Two routes to a bitmap without pixels: one made properly and then disposed, and one whose
    // width of 0 is refused from the start.
    for (const std::string& make : {NewBitmapNamed("4 3") + Do(kBitmap, "dispose"), NewBitmapNamed("0 3")}) {
        HeadlessMoviePlayer player(kStageWidth, kStageHeight);
        player.Open(WriteMovie(BitmapMovie({make + attach})).c_str(), true);
        player.RunActions(0);
        PlacedObject* root = player.levels.MainMovie()->GetOwnObject();
        auto any = [](PlacedObject*, void*) { return true; };
        PlacedObject* a = root ? root->FindNamedChild("a", false, any, nullptr) : nullptr;
        ASSERT_NE(a, nullptr);
        // Not even an empty child may be left at the depth, because scripts and drawing would then
        // meet an instance with nothing to show.
        EXPECT_EQ(a->ChildAtDepth(16384 + 1), nullptr);
    }
}

// Each frame changes the bitmap: the stage shows the change, and its redraw of only the
// changed rectangles equals a whole redraw.
TEST_F(AttachedBitmaps, ChangesRedrawTheClipsThatShowTheBitmap) {
    ForcePlainForms(true);
    struct Step {
        const char* what;
        std::string script;
        std::vector<std::vector<uint32_t>> shown;  // empty: nothing drawn
    };
    // k is what a fill with 0 leaves: the bitmap was made opaque, so the colour turns black
    // instead of letting the background through.
    const uint32_t r = 0xFF0000, g = 0x00FF00, b = 0x0000FF, k = 0x000000;
    // The steps build on each other. The scroll moves the rows one to the right and leaves the
    // first column as it was, so r,g,r,r becomes r,r,g,r and the blue pixel falls off the edge.
    // The draw onto itself must read the old rows: row 2 gets the former row 1. A copy from the
    // top down without a buffer would repeat row 0 there.
    const std::vector<Step> steps = {
        {"set pixel", Do(kBitmap, "setPixel32", "3 2 0xFF0000FF"), {{r, r, r, r}, {r, g, r, r}, {r, r, r, b}}},
        {"fill", NewRect("0 0 2 1") + "StoreRegister r1\nPop\n" + Do(kBitmap, "fillRect", "r1 0"),
         {{k, k, r, r}, {r, g, r, r}, {r, r, r, b}}},
        {"scroll", Do(kBitmap, "scroll", "1 0"), {{k, k, k, r}, {r, r, g, r}, {r, r, r, r}}},
        {"draw into itself, a row lower",
         NewMatrix("1 0 0 1 0 1") + "StoreRegister r1\nPop\n" + kBitmap + "StoreRegister r2\nPop\n" +
             Do(kBitmap, "draw", "r2 r1"),
         {{k, k, k, r}, {k, k, k, r}, {r, r, g, r}}},
        {"dispose", Do(kBitmap, "dispose"), {}},
    };
    // Frame one attaches the bitmap and each step gets the next frame, so the order of the steps
    // is the order of the ticks.
    std::vector<std::string> frames = {kAttachRed};
    for (const Step& s : steps) frames.push_back(s.script);
    for (int quality : {PlayerView::kQualityLow, PlayerView::kQualityHigh}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        HeadlessMoviePlayer player(kStageWidth, kStageHeight);
        player.drawsStage = true;
        player.view.SetQuality(quality);
        player.Open(WriteMovie(BitmapMovie(frames)).c_str(), true);
        player.RunActions(0);
        player.view.UpdateScreen();
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            // Runs the step's script and redraws what it changed. UpdateScreen is left out on
            // purpose, as the partial redraw of the tick is what is being tested.
            player.timing.Tick(false);
            const DibSurface* stage = player.view.StageBitmap();
            ASSERT_NE(stage, nullptr);
            // After the dispose, two places that used to show the bitmap are looked at: its pixel
            // (1, 1) and its last one, (3, 2).
            if (s.shown.empty()) {
                EXPECT_EQ(StagePixel(*stage, 11, 6), kBackground);
                EXPECT_EQ(StagePixel(*stage, 13, 7), kBackground);
            } else {
                ExpectRedBitmapAt10x5(*stage, s.shown);
            }
            // Has to be taken before the stage bitmap is freed, since the pointer is of no use
            // afterwards. With the old picture gone, UpdateScreen must draw the whole stage, which
            // gives the picture to compare with.
            const std::vector<uint8_t> incremental = Pixels(stage);
            player.view.FreeOffscreenBitmap();
            player.view.UpdateScreen();
            EXPECT_TRUE(incremental == Pixels(player.view.StageBitmap()));
        }
    }
    ForcePlainForms(false);
}

// A change of one pixel redraws about that pixel's area of the stage, where the bitmap
// stands upright (one to one, enlarged, mirrored); turned, the whole bitmap is redrawn.
// Either way the stage equals a whole redraw.
TEST_F(AttachedBitmaps, AChangedPixelRedrawsItsAreaOfTheStageAlone) {
    ForcePlainForms(true);
    struct Case {
        const char* what;
        const char* placement;                 // members of "a" set before the change
        int32_t left, top, right, bottom;      // the stage pixels the changed pixel covers
        bool narrowed;
    };
    // The changed pixel is (13, 9) of a bitmap that starts at (10, 5). One to one it lands on 23,
    // 14; doubled on 10 + 26 = 36 and 5 + 18 = 23, two pixels wide. Mirrored about x = 40 it spans
    // 26 to 27. Turned by 90 degrees its row counts leftwards from 40 and its column downwards
    // from 5, which gives 30, 18.
    const Case cases[] = {
        {"one to one", "", 23, 14, 24, 15, true},
        {"enlarged", "Push \"a\"\nGetVariable\nPush \"_xscale\" 200\nSetMember\nPush \"a\"\nGetVariable\nPush \"_yscale\" 200\nSetMember\n",
         36, 23, 38, 25, true},
        {"mirrored", "Push \"a\"\nGetVariable\nPush \"_x\" 40\nSetMember\nPush \"a\"\nGetVariable\nPush \"_xscale\" -100\nSetMember\n",
         26, 14, 27, 15, true},
        {"turned", "Push \"a\"\nGetVariable\nPush \"_x\" 40\nSetMember\nPush \"a\"\nGetVariable\nPush \"_rotation\" 90\nSetMember\n",
         30, 18, 31, 19, false},
    };
    // Much larger than the bitmap of the other tests, so that the area of one pixel with its
    // margin is clearly smaller than the whole bitmap.
    const std::string attach = NewBitmapNamed("20 16 false 0xFF0000") +
                               "Push \"bm\"\nGetVariable\nStoreRegister r1\nPop\n" + Do(kClipA, "attachBitmap", "r1 1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessMoviePlayer player(kStageWidth, kStageHeight);
        player.drawsStage = true;
        player.Open(WriteMovie(BitmapMovie({attach + c.placement, Do(kBitmap, "setPixel", "13 9 0x0000FF")})).c_str(),
                    true);
        player.RunActions(0);
        player.view.UpdateScreen();
        // Forgets the rectangles of the first full drawing; otherwise they would be counted as
        // part of the change.
        player.shownRects.clear();
        player.timing.Tick(false);
        const DibSurface* stage = player.view.StageBitmap();
        ASSERT_NE(stage, nullptr);
        // This and the next check read opposite corners of the covered area. Right and bottom are
        // exclusive, hence the minus one.
        EXPECT_EQ(StagePixel(*stage, c.left, c.top), 0x0000FFu);
        EXPECT_EQ(StagePixel(*stage, c.right - 1, c.bottom - 1), 0x0000FFu);
        ASSERT_FALSE(player.shownRects.empty());
        // Builds the box around all the rectangles shown. It starts from the first one, which is
        // why the list must not be empty.
        PixelRect shown = player.shownRects[0];
        for (const PixelRect& r : player.shownRects) {
            shown.left = std::min(shown.left, r.left);
            shown.top = std::min(shown.top, r.top);
            shown.right = std::max(shown.right, r.right);
            shown.bottom = std::max(shown.bottom, r.bottom);
        }
        EXPECT_LE(shown.left, c.left);
        EXPECT_LE(shown.top, c.top);
        EXPECT_GE(shown.right, c.right);
        EXPECT_GE(shown.bottom, c.bottom);
        // The changed pixel with a pixel of the bitmap around it, and the stage's margin.
        const int32_t margin = 2 * (c.right - c.left) + 3;
        // One to one the margin is 2 * 1 + 3 = 5, so at most 11 pixels each way may be redrawn,
        // where the bitmap has 20 x 16. Doubled it is 7, which allows 16 against 40 x 32. A redraw
        // of the whole bitmap would therefore fail.
        if (c.narrowed) {
            EXPECT_LE(shown.right - shown.left, c.right - c.left + 2 * margin);
            EXPECT_LE(shown.bottom - shown.top, c.bottom - c.top + 2 * margin);
        } else {
            // Turned by 90 degrees, the 20 x 16 bitmap stands 16 wide and 20 high, and the redraw
            // must cover all of that.
            EXPECT_GE(shown.right - shown.left, 16);
            EXPECT_GE(shown.bottom - shown.top, 20);
        }
        const std::vector<uint8_t> incremental = Pixels(stage);
        player.view.FreeOffscreenBitmap();
        player.view.UpdateScreen();
        EXPECT_TRUE(incremental == Pixels(player.view.StageBitmap()));
    }
    ForcePlainForms(false);
}

// ---- bitmap fills drawn by script ----

// a.beginBitmapFill(bm, matrix...) over the rectangle (0, 0) to (8, 6) pixels.
std::string FillRect(const std::string& fillArguments) {
    // Loads the bitmap into register 1, so the fill arguments can name it as r1. A matrix has to
    // be in another register beforehand; the cases use r2. The coordinates are those of clip "a",
    // so the rectangle lies at (10, 5) on the stage, and the last line returns to the start to
    // close it before endFill.
    return "Push \"bm\"\nGetVariable\nStoreRegister r1\nPop\n" + Do(kClipA, "beginBitmapFill", fillArguments) +
           Do(kClipA, "moveTo", "0 0") + Do(kClipA, "lineTo", "8 0") + Do(kClipA, "lineTo", "8 6") +
           Do(kClipA, "lineTo", "0 6") + Do(kClipA, "lineTo", "0 0") + Do(kClipA, "endFill");
}

using BitmapFills = PlayerTest;

// The 4 x 3 bitmap repeats across the 8 x 6 rectangle at (10, 5), one bitmap pixel a
// stage pixel, and then at 2 x 2 stage pixels a bitmap pixel; a change of the bitmap
// shows in every tile, and the changed rectangles equal a whole redraw.
TEST_F(BitmapFills, ARepeatedScriptBitmapTilesAndFollowsItsChanges) {
    ForcePlainForms(true);
    const std::string makeBitmap = NewBitmapNamed("4 3 false 0xFF0000") + Do(kBitmap, "setPixel", "1 1 0x00FF00");
    struct Case {
        const char* what;
        std::string fill;
        int32_t pixelSize;
    };
    // One to one, the rectangle holds two tiles across and two down. Doubled, a single tile of 8 x
    // 6 fills it exactly, so this case tests the scaling and the first one the repeating.
    const Case cases[] = {
        {"one to one", FillRect("r1"), 1},
        {"doubled", NewMatrix("2 0 0 2 0 0") + "StoreRegister r2\nPop\n" + FillRect("r1 r2 true"), 2},
    };
    for (const Case& c : cases) {
        for (int quality : {PlayerView::kQualityLow, PlayerView::kQualityHigh}) {
            SCOPED_TRACE(std::string(c.what) + ", quality " + std::to_string(quality));
            HeadlessMoviePlayer player(kStageWidth, kStageHeight);
            player.drawsStage = true;
            player.view.SetQuality(quality);
            const std::string change = Do(kBitmap, "setPixel", "3 2 0x0000FF");
            player.Open(WriteMovie(BitmapMovie({makeBitmap + c.fill, change})).c_str(), true);
            player.RunActions(0);
            player.view.UpdateScreen();
            // The first pass checks the picture as attached by frame one; the second ticks to the
            // script that turns one bitmap pixel blue.
            for (int frame = 1; frame <= 2; frame++) {
                if (frame == 2) player.timing.Tick(false);
                const DibSurface* stage = player.view.StageBitmap();
                ASSERT_NE(stage, nullptr);
                for (int32_t y = 0; y < 6; y++) {
                    for (int32_t x = 0; x < 8; x++) {
                        // The place is first divided by the pixel size and then wrapped at the
                        // bitmap's 4 x 3. At x = 7, y = 5 both cases give (3, 2), the pixel that
                        // turns blue: 7 % 4 and 5 % 3 one to one, 7 / 2 % 4 and 5 / 2 % 3 doubled.
                        const int32_t bx = x / c.pixelSize % 4, by = y / c.pixelSize % 3;
                        uint32_t expected = bx == 1 && by == 1 ? 0x00FF00 : 0xFF0000;
                        if (frame == 2 && bx == 3 && by == 2) expected = 0x0000FF;
                        EXPECT_EQ(StagePixel(*stage, 10 + x, 5 + y), expected) << "frame " << frame << " at " << x << "," << y;
                    }
                }
                // The first pixels past the right and the lower edge: the repeating must end with
                // the outline.
                EXPECT_EQ(StagePixel(*stage, 18, 5), kBackground);
                EXPECT_EQ(StagePixel(*stage, 10, 11), kBackground);
            }
            // Taken after the second frame, so it holds the picture that the partial redraw left
            // behind.
            const std::vector<uint8_t> incremental = Pixels(player.view.StageBitmap());
            player.view.FreeOffscreenBitmap();
            player.view.UpdateScreen();
            EXPECT_TRUE(incremental == Pixels(player.view.StageBitmap()));
        }
    }
    ForcePlainForms(false);
}

// Once its bitmap is disposed the fill draws nothing (its outline stays, transparent),
// and the attached bitmap beside it goes too.
TEST_F(BitmapFills, ADisposedBitmapFillsNothing) {
    ForcePlainForms(true);
    HeadlessMoviePlayer player(kStageWidth, kStageHeight);
    player.drawsStage = true;
    player.Open(WriteMovie(BitmapMovie({kAttachRed + FillRect("r1"), Do(kBitmap, "dispose")})).c_str(), true);
    player.RunActions(0);
    player.view.UpdateScreen();
    ASSERT_NE(player.view.StageBitmap(), nullptr);
    // Lies at (7, 5) in the clip, outside the attached 4 x 3 bitmap, so the colour can only come
    // from the fill.
    EXPECT_EQ(StagePixel(*player.view.StageBitmap(), 17, 10), 0xFF0000u) << "the fill";
    EXPECT_EQ(StagePixel(*player.view.StageBitmap(), 11, 6), 0x00FF00u) << "the attached bitmap over it";
    player.timing.Tick(false);
    // Row 10 is below the attached bitmap, which ends at row 7, so these four places test the fill
    // alone.
    for (int32_t x : {10, 11, 13, 17}) EXPECT_EQ(StagePixel(*player.view.StageBitmap(), x, 10), kBackground) << x;
    // Here the fill and the attached bitmap lie over each other, so the background shows only if
    // both are gone.
    EXPECT_EQ(StagePixel(*player.view.StageBitmap(), 11, 6), kBackground);
    ForcePlainForms(false);
}

// ---- clips that show a bitmap, passed where a bitmap is asked for ----

// A new empty clip of _root at (x, y) pixels, left in register r3.
std::string EmptyClipAt(const char* name, int depth, int x, int y) {
    // Register 3 is overwritten by the next call, so a clip must be finished before another one is
    // made. The other registers stay as they are. The depths must differ, since the clips share a
    // parent.
    return Call("Push \"_root\"\nGetVariable\n", "createEmptyMovieClip", "\"" + std::string(name) + "\" " +
                std::to_string(depth)) +
           "StoreRegister r3\nPop\nPush r3 \"_x\" " + std::to_string(x) + "\nSetMember\nPush r3 \"_y\" " +
           std::to_string(y) + "\nSetMember\n";
}

using ShownBitmaps = PlayerTest;

// "c" attaches the bitmap "a" shows (one bitmap: a change shows in both); "e" attaches
// and "d" fills with the library bitmap the clip "p" places. Clips that show no bitmap
// give nothing.
TEST_F(ShownBitmaps, AClipThatShowsABitmapGivesItToAttachBitmapAndBitmapFills) {
    ForcePlainForms(true);
    const std::string kClipP = "Push \"p\"\nGetVariable\n";
    // Register 2 holds the clip that is passed as a bitmap: first "a" for "c", then "p" for both
    // "e" and "d". Last it holds "d", which has a bitmap fill but no bitmap of its own to give, so
    // "f" must stay empty.
    const std::string first =
        kAttachRed + kClipA + "StoreRegister r2\nPop\n" + EmptyClipAt("c", 5, 30, 5) + Do(Reg(3), "attachBitmap", "r2 1") +
        kClipP + "StoreRegister r2\nPop\n" + EmptyClipAt("e", 7, 45, 20) + Do(Reg(3), "attachBitmap", "r2 1") +
        EmptyClipAt("d", 6, 30, 20) + Do(Reg(3), "beginBitmapFill", "r2") + Do(Reg(3), "moveTo", "0 0") +
        Do(Reg(3), "lineTo", "6 0") + Do(Reg(3), "lineTo", "6 4") + Do(Reg(3), "lineTo", "0 4") +
        Do(Reg(3), "lineTo", "0 0") + Do(Reg(3), "endFill") +
        // "c" shows nothing yet it is now given: a clip without a bitmap attaches nothing.
        EmptyClipAt("f", 8, 2, 30) + "Push \"d\"\nGetVariable\nStoreRegister r2\nPop\n" +
        Do(Reg(3), "attachBitmap", "r2 1");
    // Changes only the bitmap made by script. "a" and "c" must both follow, while "d" and "e" keep
    // the pixels of the library.
    const std::string second = Do(kBitmap, "setPixel", "3 2 0x0000FF");
    const uint32_t w = kBackground;
    // The last pixel of "pic" is transparent, so the background is expected there.
    const uint32_t pic[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x102030, w}};
    for (int quality : {PlayerView::kQualityLow, PlayerView::kQualityHigh}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        HeadlessMoviePlayer player(kStageWidth, kStageHeight);
        player.drawsStage = true;
        player.view.SetQuality(quality);
        player.Open(WriteMovie(BitmapMovie({first, second}, true)).c_str(), true);
        player.RunActions(0);
        player.view.UpdateScreen();
        for (int frame = 1; frame <= 2; frame++) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            if (frame == 2) player.timing.Tick(false);
            const DibSurface* stage = player.view.StageBitmap();
            ASSERT_NE(stage, nullptr);
            for (int32_t y = 0; y < 3; y++) {
                for (int32_t x = 0; x < 4; x++) {
                    uint32_t expected = kRedWithGreen[size_t(y)][size_t(x)];
                    if (frame == 2 && x == 3 && y == 2) expected = 0x0000FF;
                    EXPECT_EQ(StagePixel(*stage, 10 + x, 5 + y), expected) << "a at " << x << "," << y;
                    EXPECT_EQ(StagePixel(*stage, 30 + x, 5 + y), expected) << "c at " << x << "," << y;
                }
            }
            // The fill of "d" is 6 x 4 and repeats the 3 x 2 picture twice each way, hence the
            // remainders. "e" shows it once, so only the first three columns and two rows are
            // compared.
            for (int32_t y = 0; y < 4; y++) {
                for (int32_t x = 0; x < 6; x++) {
                    EXPECT_EQ(StagePixel(*stage, 30 + x, 20 + y), pic[y % 2][x % 3]) << "d at " << x << "," << y;
                    if (x < 3 && y < 2) {
                        EXPECT_EQ(StagePixel(*stage, 45 + x, 20 + y), pic[y][x]) << "e at " << x << "," << y;
                    }
                }
            }
            EXPECT_EQ(StagePixel(*stage, 2, 30), w) << "f";
        }
        const std::vector<uint8_t> incremental = Pixels(player.view.StageBitmap());
        player.view.FreeOffscreenBitmap();
        player.view.UpdateScreen();
        EXPECT_TRUE(incremental == Pixels(player.view.StageBitmap()));
        // The pixel check could also pass with an invisible child in "f", so the clip itself is
        // looked up and its children are checked.
        PlacedObject* root = player.levels.MainMovie()->GetOwnObject();
        auto any = [](PlacedObject*, void*) { return true; };
        PlacedObject* f = root ? root->FindNamedChild("f", false, any, nullptr) : nullptr;
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->firstChild, nullptr) << "a clip that shows no bitmap attaches nothing";
    }
    ForcePlainForms(false);
}

// ---- bitmaps from library symbols ----

using LibraryBitmaps = PlayerTest;

TEST_F(LibraryBitmaps, LoadBitmapCopiesAnExportedBitmapAndNothingElse) {
    // loadBitmap is called on the class, not on an instance. The name and the argument count are
    // pushed first, then the class is reached through its package, and the method name comes last.
    const std::string load = "Push \"pic\" 1 \"kibra\"\nGetVariable\n" + Member("display") + "Push \"BitmapData\"\n" +
                             "GetMember\nPush \"loadBitmap\"\nCallMethod\n";
    auto loadNamed = [](const std::string& name) {
        return "Push \"" + name + "\" 1 \"kibra\"\nGetVariable\n" + Member("display") +
               "Push \"BitmapData\"\nGetMember\nPush \"loadBitmap\"\nCallMethod\n";
    };
    std::string script = load + "StoreRegister r1\nPop\n";
    for (const char* member : {"width", "height", "transparent"}) script += Reg(1) + Member(member) + kTrace;
    // Reads the six pixels row by row, in the order of kPicPixels.
    for (const char* xy : {"0 0", "1 0", "2 0", "0 1", "1 1", "2 1"}) script += Call(Reg(1), "getPixel32", xy) + kTrace;
    // A bitmap of its own: drawing on it leaves the library's pixels alone.
    script += Do(Reg(1), "setPixel32", "0 0 0") + loadNamed("pic") + "StoreRegister r2\nPop\n" +
              Call(Reg(2), "getPixel32", "0 0") + kTrace + Reg(2) + Member("getPixel") + "TypeOf\n" + kTrace;
    // Neither name gives a bitmap: "clip" is exported but is a clip, and "none" is not exported.
    // Both must answer undefined and let the script go on.
    script += loadNamed("clip") + kTrace + loadNamed("none") + kTrace;
    HeadlessMoviePlayer player(kStageWidth, kStageHeight);
    player.Open(WriteMovie(BitmapMovie({script})).c_str(), true);
    player.RunActions(0);
    // getPixel32 answers signed 32-bit numbers: 0xFFFF0000 reads as -65536 and 0xFF102030 as
    // -15720400. The second -65536 comes from a fresh load after the first copy's pixel was
    // cleared, so the copies do not share their pixels.
    const std::vector<std::string> expected = {"3", "2", "true", "-65536", "-16711936", "-16776961", "-1",
                                               "-15720400", "0", "-65536", "function", "undefined", "undefined"};
    EXPECT_EQ(player.traces, expected);
}

// A library bitmap shows pixel for pixel where it is put, its transparent pixel showing
// the background: attached by its loaded copy as any script bitmap, or placed by the
// timeline as an image.
TEST_F(LibraryBitmaps, ShowPixelForPixelLoadedOrPlacedAsAnImage) {
    ForcePlainForms(true);
    const std::string attachLoaded = "Push \"pic\" 1 \"kibra\"\nGetVariable\n" + Member("display") +
                                     "Push \"BitmapData\"\nGetMember\nPush \"loadBitmap\"\nCallMethod\n"
                                     "StoreRegister r1\nPop\n" + Do(kClipA, "attachBitmap", "r1 1");
    MovieWriter placed(8);
    placed.SetFrameRect(0, kStageWidth * 20, 0, kStageHeight * 20).SetFrameRate(12).BackgroundColor(0xFF, 0xFF, 0xFF);
    placed.Tag(kTagCodeLosslessBitmap2, BitmapWriter::Lossless(kTagCodeLosslessBitmap2, 2, 5, 3, 2, {}, kPicPixels));
    PlaceRecord image;
    image.flags = 0x2 | 0x4 | 0x1000;  // character, matrix, image
    image.third = true;
    image.id = 2;
    image.depth = 2;
    // The same place as clip "a" in the other movie, so one check serves both ways of showing the
    // bitmap.
    image.matrix = Matrix::Fixed(0x10000, 0, 0, 0x10000, 10 * 20, 5 * 20);
    placed.Place(image).ShowFrame().End();
    // Both movies are written before either is opened, so they need file names of their own; with
    // a shared name the second would replace the first.
    const struct {
        const char* what;
        std::string path;
    } cases[] = {{"loaded and attached", WriteMovie(BitmapMovie({attachLoaded}), "loaded.qvx")},
                 {"placed as an image", WriteMovie(placed, "placed.qvx")}};
    for (const auto& c : cases) {
        for (int quality : {PlayerView::kQualityLow, PlayerView::kQualityHigh}) {
            SCOPED_TRACE(std::string(c.what) + ", quality " + std::to_string(quality));
            HeadlessMoviePlayer player(kStageWidth, kStageHeight);
            player.drawsStage = true;
            player.view.SetQuality(quality);
            player.Open(c.path.c_str(), true);
            player.RunActions(0);
            player.view.UpdateScreen();
            ASSERT_NE(player.view.StageBitmap(), nullptr);
            // The 3 x 2 picture is padded to the 4 x 3 that the check reads. The third entry of
            // the second row is background because that pixel is transparent; the remaining
            // padding lies outside the bitmap.
            ExpectRedBitmapAt10x5(*player.view.StageBitmap(), {{0xFF0000, 0x00FF00, 0x0000FF, kBackground},
                                                               {0xFFFFFF, 0x102030, kBackground, kBackground},
                                                               {kBackground, kBackground, kBackground, kBackground}});
        }
    }
    ForcePlainForms(false);
}

}  // namespace
