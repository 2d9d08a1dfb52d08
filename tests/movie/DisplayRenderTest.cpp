// The display tree drawn from movies: nested sprites with their matrices, clip layers
// and their siblings, morph ratios from place tags, and corrupt shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/DisplayRender.h"
#include "movie/Movie.h"
#include "movie/SceneRoot.h"
#include "render/RenderTables.h"
#include "render/StageUpdate.h"
#include "support/RenderHarness.h"
#include "support/ShapeScene.h"
#include "support/ShapeWriter.h"

namespace {

// The size is in twips, 20 to a pixel, so 200 gives a 10-pixel square. The square's top left
// corner sits at the origin, so the translation of a placing matrix is where that corner lands.
// The writer is returned rather than a finished tag, because each caller picks its own id and
// bounds.
ShapeWriter Square(uint32_t argb, int32_t size) {
    ShapeWriter s(kTagCodeShape3);
    s.Fill1(s.AddFill(FillStyle::Solid(argb))).Rect(0, 0, size, size);
    return s;
}

TEST(DisplayRender, NestedSpriteMatricesMultiply) {
    // A 10-pixel square inside a sprite at (20, 10) scaled by 2, inside a sprite at (100, 40).
    MovieWriter w;
    // 4000 by 2000 twips is 200 by 100 pixels, the size PlayedMovie gets below, so a pixel
    // coordinate is twips divided by 20.
    w.SetFrameRect(0, 4000, 0, 2000);
    w.Tag(kTagCodeShape3, Square(0xFF2040C0, 200).ShapeTagBody(1, Rect::FromPoints(0, 0, 200, 200)));
    MovieWriter innerSprite;
    // Scales are 16.16 fixed point, so 0x20000 is 2.0, while translations stay in twips: 400 and
    // 200 are 20 and 10 pixels.
    innerSprite.PlaceObject(1, 1, Matrix::Fixed(0x20000, 0, 0, 0x20000, 400, 200)).ShowFrame().End();
    w.DefineSprite(2, innerSprite);
    MovieWriter outerSprite;
    // Horizontally the square's edges go from 0 and 200 to 400 and 800 in the inner sprite, then
    // to 2400 and 2800 here, which are pixels 120 and 140. Multiplied in the wrong order, the left
    // edge would be (0 + 2000) x 2 + 400 = 4400, or pixel 220, off the stage.
    outerSprite.PlaceObject(2, 1, Matrix::Fixed(0x10000, 0, 0, 0x10000, 2000, 800)).ShowFrame().End();
    w.DefineSprite(3, outerSprite);
    w.PlaceObject(3, 1, Matrix()).ShowFrame().End();
    // The same pixel positions are read at each quality, since quality changes the sampling and
    // not the stage size.
    for (int32_t quality : {1, 2, 4}) {
        PlayedMovie m(w, 200, 100, quality);
        m.StepTo(1);
        ASSERT_TRUE(m.Draw());
        // The square covers (120, 50) to (140, 70).
        EXPECT_EQ(m.Pixel(121, 51), 0xFF2040C0u) << quality;
        EXPECT_EQ(m.Pixel(139, 69), 0xFF2040C0u);
        // The white probes lie just past the right, bottom and left edges, so a square shifted or
        // grown by two pixels fails even when the inner probes still pass.
        EXPECT_EQ(m.Pixel(141, 60), 0xFFFFFFFFu);
        EXPECT_EQ(m.Pixel(130, 71), 0xFFFFFFFFu);
        EXPECT_EQ(m.Pixel(119, 60), 0xFFFFFFFFu);
    }
}

TEST(DisplayRender, ClipLayerMasksUpToItsDepthAndNotAbove) {
    MovieWriter w;
    w.SetFrameRect(0, 4000, 0, 2000);
    ShapeWriter mask(kTagCodeShape3);
    // The mask is 1000 twips, or 50 pixels, on a side. Its red appears nowhere else in this movie.
    mask.Fill1(mask.AddFill(FillStyle::Solid(0xFFFF0000))).Rect(0, 0, 1000, 1000);  // never drawn itself
    w.Tag(kTagCodeShape3, mask.ShapeTagBody(1, Rect::FromPoints(0, 0, 1000, 1000)));
    w.Tag(kTagCodeShape3, Square(0xFF00A000, 2000).ShapeTagBody(2, Rect::FromPoints(0, 0, 2000, 2000)));
    w.Tag(kTagCodeShape3, Square(0xFF0000C0, 2000).ShapeTagBody(3, Rect::FromPoints(0, 0, 2000, 2000)));
    PlaceRecord clip;
    // The flags name the fields the place record carries: 0x02 the id, 0x04 the matrix and 0x40
    // the clip depth. Without 0x40 the shape would be an ordinary child.
    clip.flags = 0x02 | 0x04 | 0x40;
    clip.id = 1;
    clip.depth = 1;
    // A clip layer at depth 1 with clip depth 2 masks the siblings above it up to and including
    // depth 2, so depth 3 is the first one left alone.
    clip.clipDepth = 2;
    w.Place(clip);
    w.PlaceObject(2, 2, Matrix());                                      // clipped
    // The shift of 2000 twips puts this square at pixels 100 to 200, wholly outside the 50-pixel
    // mask. If the clip leaked past its depth, nothing of it would show.
    w.PlaceObject(3, 3, Matrix::Fixed(0x10000, 0, 0, 0x10000, 2000, 0));  // above the clip: whole
    w.ShowFrame().End();
    PlayedMovie m(w, 200, 100, 4);
    m.StepTo(1);
    ASSERT_TRUE(m.Draw());
    EXPECT_EQ(m.Pixel(10, 10), 0xFF00A000u);   // inside the clip
    // The green square reaches pixel 100 but the mask stops at 50, so this pixel is white only
    // because of the clip.
    EXPECT_EQ(m.Pixel(70, 70), 0xFFFFFFFFu);   // green square outside the clip: hidden
    EXPECT_EQ(m.Pixel(150, 80), 0xFF0000C0u);  // the sibling above the clip depth
}

TEST(DisplayRender, CorruptShapeStopsTheFrameAndSetsTheAbortFlag) {
    MovieWriter w;
    w.SetFrameRect(0, 4000, 0, 2000);
    ShapeWriter bad(kTagCodeShape3);
    FillStyle f = FillStyle::Solid(0xFF000000);
    // Only the type is overwritten, after a normal solid fill is built, so the fill type is the
    // one thing wrong in the movie.
    f.type = 0x33;  // no such fill type
    bad.Fill1(bad.AddFill(f)).Rect(0, 0, 1000, 1000);
    w.Tag(kTagCodeShape3, bad.ShapeTagBody(1, Rect::FromPoints(0, 0, 1000, 1000)));
    w.PlaceObject(1, 1, Matrix()).ShowFrame().End();
    PlayedMovie m(w, 200, 100, 1);
    m.StepTo(1);
    // The failure has to come out both ways: as the result of Draw, and as the flag on the host
    // that the scene lends to the renderer.
    EXPECT_FALSE(m.Draw());
    EXPECT_TRUE(m.scene.host.aborted);
}

// Each row holds one frame's hashes in the order of the qualities array in the test below: 1, 2,
// 4. Changing that order means reordering the rows.
const struct {
    int32_t frame;
    uint64_t hashes[3];
} kDemoGoldens[] = {
#include "DisplayGoldens.inc"
};

// The shapes demo: gradients, strokes, a morph and a masked sprite, at three qualities.
TEST(DisplayRender, ShapesDemoFrames) {
    // The hashes are of exact pixels, so the drawing routines are pinned to their plain forms for
    // the whole test and released at the end.
    ForcePlainForms(true);
    MovieWriter w;
    WriteShapesDemo(w, 36);
    const int32_t qualities[3] = {1, 2, 4};
    for (int32_t frame : {1, 18, 36}) {
        // This stays null when the table has no row for the frame, which is reported below for
        // each quality instead of being read.
        const uint64_t* golden = nullptr;
        for (auto& g : kDemoGoldens) {
            if (g.frame == frame) golden = g.hashes;
        }
        for (int i = 0; i < 3; i++) {
            // Each frame and quality plays the movie again from its start, so no image depends on
            // what an earlier one left behind.
            PlayedMovie m(w, 275, 200, qualities[i]);
            m.StepTo(frame);
            ASSERT_TRUE(m.Draw());
            std::string name = "demo-f" + std::to_string(frame) + "-q" + std::to_string(qualities[i]);
            // ADD_FAILURE does not end the test, so with a missing row one run still prints the
            // actual hash and writes a picture for all three qualities.
            if (!golden) {
                ADD_FAILURE() << name << ": no golden hash; actual 0x" << std::hex << m.scene.Hash() << " in "
                              << m.scene.WritePng(name, 2);
                continue;
            }
            EXPECT_SCENE_HASH(m.scene, name, golden[i]);
        }
    }
    ForcePlainForms(false);
}

}  // namespace

namespace {

// Frame 2 moves one small shape: only its old and new places are redrawn, and the
// result equals a full render of frame 2.
TEST(DisplayStageUpdate, MovingOneShapeRedrawsOnlyItsOldAndNewPlaces) {
    ForcePlainForms(true);
    MovieWriter w;
    w.SetFrameRect(0, 4000, 0, 2000);
    ShapeWriter big(kTagCodeShape3);
    // Gradients under the dot: each pixel of a clipped redraw must match the full render
    // wherever the clipped span starts.
    big.Fill1(big.AddFill(FillStyle::Gradient(0x10, FillStyle::GradientBox(300, 100, 1700, 1300, 23),
                                              {{0, 0xFF2040C0}, {128, 0xFFFFFFFF}, {255, 0xFF20A040}}, 1)))
        .Rect(0, 0, 4000, 2000);
    // These stops are translucent, as is the dot. A redraw that blended over the old pixels
    // instead of starting again from the background would apply them twice and differ from the
    // full render.
    big.Fill1(big.AddFill(FillStyle::Gradient(0x13, FillStyle::GradientBox(700, 400, 3300, 1600, -17),
                                              {{0, 0x8020E040}, {255, 0x40E02020}}, 2, -90)))
        .Ellipse(2000, 1000, 1500, 700);
    w.Tag(kTagCodeShape3, big.ShapeTagBody(1, Rect::FromPoints(0, 0, 4000, 2000)));
    ShapeWriter dot(kTagCodeShape3);
    // The dot has a radius of 100 twips, or 5 pixels, around its own origin, so its matrix
    // translation is its centre: 600, 600 is pixel 30, 30 and covers 25 to 35 both ways.
    dot.Fill1(dot.AddFill(FillStyle::Solid(0xC0E02020))).Ellipse(0, 0, 100, 100);
    w.Tag(kTagCodeShape3, dot.ShapeTagBody(2, Rect::FromPoints(-100, -100, 100, 100)));
    w.PlaceObject(1, 1, Matrix());
    w.PlaceObject(2, 2, Matrix::Fixed(0x10000, 0, 0, 0x10000, 600, 600));
    w.ShowFrame();
    // Only depth 2 changes in frame 2. Its new centre of 2600, 1200 twips is pixel 130, 60.
    w.MoveObject(2, Matrix::Fixed(0x10000, 0, 0, 0x10000, 2600, 1200));
    w.ShowFrame().End();
    for (int32_t quality : {1, 4}) {
        for (bool plain : {true, false}) {
            // Both forms of the drawing routines are tried, because a clipped redraw may start a
            // span at another pixel than the full render does.
            ForcePlainForms(plain);
            PlayedMovie incremental(w, 200, 100, quality);
            // This list carries the state from one call to the next. It is empty for frame 1 and
            // holds that frame's records when frame 2 is compared with it, so the two calls must
            // share it and run in this order.
            std::vector<DisplayRecord> previous;
            DirtyRegion region;
            // Twips to raster units in 16.16 fixed point, rounded to nearest: quality 1 gives
            // 3276.8, so 3277, and quality 4 gives 13107.2, so 13107.
            int32_t k = int32_t(std::lround(65536.0 * quality / 20));
            Matrix view = Matrix::Fixed(k, 0, 0, k, 0, 0);
            incremental.StepTo(1);
            ASSERT_TRUE(RenderChangedRects(&incremental.root.root, 0xFFFFFF, view, incremental.scene.rasterizer.get(),
                                           &incremental.scene.host, &previous, &region));
            ASSERT_EQ(region.count, 1);  // the first frame: everything
            incremental.StepTo(2);
            // The second call draws onto the surface that still holds frame 1. Pixels outside the
            // region are therefore the old ones, and the comparison below also checks them.
            ASSERT_TRUE(RenderChangedRects(&incremental.root.root, 0xFFFFFF, view, incremental.scene.rasterizer.get(),
                                           &incremental.scene.host, &previous, &region));
            EXPECT_GE(region.count, 1);
            EXPECT_LE(region.count, DirtyRegion::kMaxRects);
            // The dot covers pixels 25..35 in frame 1 and 125..135 x 55..65 in frame 2.
            Rect oldPlace = Rect{25, 35, 25, 35}, newPlace = Rect{125, 135, 55, 65};
            // Each place must lie whole inside a single rectangle; being covered piecemeal by
            // several does not count. The rectangles are in stage pixels, so the same places serve
            // both qualities.
            bool oldCovered = false, newCovered = false;
            for (int32_t i = 0; i < region.count; i++) {
                oldCovered = oldCovered || region.rects[i].ContainsRect(oldPlace);
                newCovered = newCovered || region.rects[i].ContainsRect(newPlace);
            }
            EXPECT_TRUE(oldCovered);
            EXPECT_TRUE(newCovered);
            // The limit is 2,000 pixels. The two places take 100 each, which leaves room for
            // margins, but one rectangle around both would be 110 x 40 = 4,400 and fail.
            EXPECT_LT(region.Area(), 200 * 100 / 10) << "a small move redraws a small part";

            // The reference is a separate playing of the movie that goes to frame 2 and draws it
            // in one pass, without any earlier frame on its surface.
            PlayedMovie full(w, 200, 100, quality);
            full.StepTo(2);
            ASSERT_TRUE(full.Draw());
            EXPECT_TRUE(SurfacesEqual(*incremental.scene.surface, *full.scene.surface,
                                      "stage-incremental-q" + std::to_string(quality) + (plain ? "" : "-sse")));
        }
    }
    ForcePlainForms(false);
}

}  // namespace

namespace {

const QualityGolden kBlendGoldens[] = {
#include "DisplayBlendGoldens.inc"
};

// Every blend mode: a sprite of two overlapping squares (red, and translucent blue) over
// a background of four bands, one cell per mode from "normal" to "hardlight".
TEST(DisplayRender, EveryBlendModeOverBands) {
    ForcePlainForms(true);
    MovieWriter w;
    // Fourteen cells of 400 twips make 5600, or 280 pixels, and 1600 twips are 80 pixels, matching
    // the stage size given to PlayedMovie.
    w.SetFrameRect(0, 14 * 400, 0, 1600);
    ShapeWriter bands(kTagCodeShape3);
    const uint32_t colours[4] = {0xFF000000, 0xFFFFFFFF, 0xFF40C040, 0x80FFD000};
    // Each band is 400 twips high and spans all the cells, so every mode meets the same four
    // colours. The last one is translucent and lets the stage background through.
    for (int i = 0; i < 4; i++) bands.Fill1(bands.AddFill(FillStyle::Solid(colours[i]))).Rect(0, i * 400, 14 * 400, i * 400 + 400);
    w.Tag(kTagCodeShape3, bands.ShapeTagBody(1, Rect::FromPoints(0, 0, 14 * 400, 1600)));
    ShapeWriter red(kTagCodeShape3), blue(kTagCodeShape3);
    // Both squares start in the first band and end in the fourth, so each crosses all four. They
    // overlap from 140 to 280, and the margins at the sides leave bare bands between neighbouring
    // cells.
    red.Fill1(red.AddFill(FillStyle::Solid(0xFFE02020))).Rect(40, 100, 280, 1300);
    blue.Fill1(blue.AddFill(FillStyle::Solid(0xA02040E0))).Rect(140, 300, 360, 1500);
    w.Tag(kTagCodeShape3, red.ShapeTagBody(2, Rect::FromPoints(40, 100, 280, 1300)));
    w.Tag(kTagCodeShape3, blue.ShapeTagBody(3, Rect::FromPoints(140, 300, 360, 1500)));
    MovieWriter inner;
    // The squares are placed without a mode of their own. The mode is set once, on the sprite that
    // holds them both.
    inner.PlaceObject(2, 1, Matrix()).PlaceObject(3, 2, Matrix()).ShowFrame().End();
    w.DefineSprite(4, inner);
    w.PlaceObject(1, 1, Matrix());
    for (int mode = 1; mode <= 14; mode++) {
        PlaceRecord p;
        // The blend mode needs the third form of the place tag, since its flag, 0x200, lies beyond
        // the single flag byte of the older form.
        p.third = true;
        p.flags = 0x02 | 0x04 | 0x200;
        p.id = 4;
        // Depth 1 belongs to the bands, so modes 1 to 14 take depths 2 to 15.
        p.depth = uint16_t(1 + mode);
        // Mode 1 starts at 0 and mode 14 at 13 x 400 = 5200, the last cell of the stage.
        p.matrix = Matrix::Fixed(0x10000, 0, 0, 0x10000, (mode - 1) * 400, 0);
        p.blendMode = uint8_t(mode);
        w.Place(p);
    }
    w.ShowFrame().End();
    for (int32_t quality : {1, 2, 4}) {
        PlayedMovie m(w, 280, 80, quality);
        m.StepTo(1);
        ASSERT_TRUE(m.Draw());
        ExpectQualityGolden(m.scene, "blend-modes-q" + std::to_string(quality), kBlendGoldens, quality);
    }
    ForcePlainForms(false);
}

}  // namespace

namespace {

// A sprite with a scaling grid holding three bands (red, green, blue) of 1,000 twips
// each: stretched three times, the outer bands keep their size and the middle takes the
// rest; the left corner is the same pixels as unstretched.
TEST(DisplayRender, NineSliceKeepsCornersUnderAStretch) {
    // Builds the same movie for any whole horizontal stretch, so the stretched and plain versions
    // differ in nothing but the scale in the final matrix.
    auto movie = [](int32_t xScale) {
        MovieWriter w;
        w.SetFrameRect(0, 10000, 0, 3000);
        ShapeWriter s(kTagCodeShape3);
        const uint32_t colours[3] = {0xFFE02020, 0xFF20A020, 0xFF2020E0};
        for (int i = 0; i < 3; i++) s.Fill1(s.AddFill(FillStyle::Solid(colours[i]))).Rect(i * 1000, 0, i * 1000 + 1000, 3000);
        w.Tag(kTagCodeShape3, s.ShapeTagBody(1, Rect::FromPoints(0, 0, 3000, 3000)));
        MovieWriter inner;
        inner.PlaceObject(1, 1, Matrix()).ShowFrame().End();
        w.DefineSprite(2, inner);
        TagWriter grid;
        // The tag body is the id of the sprite the grid belongs to, followed by the grid's centre
        // rectangle in the sprite's own coordinates.
        grid.WriteU16(2);
        MovieWriter::WriteRect(grid, Rect::FromPoints(1000, 1000, 2000, 2000));
        w.Tag(kTagCodeScalingGrid, std::vector<uint8_t>(grid.Data(), grid.Data() + grid.Length()));
        // At a stretch of 3 the sprite is 9000 twips wide. The outer bands keep 1000 each and the
        // middle gets 7000, so the borders fall at pixels 50, 400 and 450.
        w.PlaceObject(2, 1, Matrix::Fixed(xScale << 16, 0, 0, 0x10000, 0, 0));
        w.ShowFrame().End();
        return w;
    };
    for (int32_t quality : {1, 4}) {
        PlayedMovie stretched(movie(3), 500, 150, quality), plain(movie(1), 500, 150, quality);
        stretched.StepTo(1);
        plain.StepTo(1);
        ASSERT_TRUE(stretched.Draw());
        ASSERT_TRUE(plain.Draw());
        // The probes sit two pixels either side of each border. Plain scaling would put the first
        // two borders at 150 and 300 and fail here.
        EXPECT_EQ(stretched.Pixel(48, 75), 0xFFE02020u) << quality;
        EXPECT_EQ(stretched.Pixel(52, 75), 0xFF20A020u);
        EXPECT_EQ(stretched.Pixel(398, 75), 0xFF20A020u);
        EXPECT_EQ(stretched.Pixel(402, 75), 0xFF2020E0u);
        EXPECT_EQ(stretched.Pixel(448, 75), 0xFF2020E0u);
        EXPECT_EQ(stretched.Pixel(452, 75), 0xFFFFFFFFu);
        for (int32_t y = 0; y < 150; y += 7) {
            // ASSERT is used inside the loops so that a broken slice stops at its first wrong
            // pixel instead of reporting thousands.
            for (int32_t x = 0; x < 50; x++) ASSERT_EQ(stretched.Pixel(x, y), plain.Pixel(x, y)) << x << "," << y;
            // The right corner moved from 100..150 to 400..450, unchanged.
            for (int32_t x = 0; x < 50; x++) ASSERT_EQ(stretched.Pixel(400 + x, y), plain.Pixel(100 + x, y)) << x << "," << y;
        }
    }
}

}  // namespace

namespace {

// An object masked by another is drawn only inside the mask, which is not drawn itself.
TEST(DisplayRender, MaskedObjectShowsOnlyInsideItsMask) {
    MovieWriter w;
    w.SetFrameRect(0, 4000, 0, 2000);
    w.Tag(kTagCodeShape3, Square(0xFF00A000, 2000).ShapeTagBody(1, Rect::FromPoints(0, 0, 2000, 2000)));
    ShapeWriter disc(kTagCodeShape3);
    // A radius of 400 twips is 20 pixels, so once placed at 1000, 1000 the disc covers pixels 30
    // to 70 around 50, 50.
    disc.Fill1(disc.AddFill(FillStyle::Solid(0xFFFF0000))).Ellipse(0, 0, 400, 400);
    w.Tag(kTagCodeShape3, disc.ShapeTagBody(2, Rect::FromPoints(-400, -400, 400, 400)));
    w.PlaceObject(1, 1, Matrix());
    w.PlaceObject(2, 2, Matrix::Fixed(0x10000, 0, 0, 0x10000, 1000, 1000));
    w.ShowFrame().End();
    PlayedMovie m(w, 200, 100, 4);
    m.StepTo(1);
    // The objects can be looked up only after StepTo, because the place tags of frame 1 create
    // them.
    PlacedObject* level = m.root.root.firstChild;
    ASSERT_NE(level, nullptr);
    PlacedObject* content = level->ChildAtDepth(1);
    PlacedObject* mask = level->ChildAtDepth(2);
    ASSERT_NE(content, nullptr);
    ASSERT_NE(mask, nullptr);
    // The link is set in both directions, and the kIsMask flag then tells which of the two is the
    // mask.
    content->SetMaskPartner(mask);
    mask->SetMaskPartner(content);
    mask->flags |= PlacedObject::kIsMask;
    ASSERT_TRUE(m.Draw());
    EXPECT_EQ(m.Pixel(50, 50), 0xFF00A000u);  // the disc's centre: content
    EXPECT_EQ(m.Pixel(10, 10), 0xFFFFFFFFu);  // content outside the disc: hidden
    EXPECT_EQ(m.Pixel(150, 50), 0xFFFFFFFFu);
    for (int32_t y = 0; y < 100; y += 3) {
        // Every third pixel is enough: the disc is 40 pixels wide, so a drawn mask could not fall
        // between the samples.
        for (int32_t x = 0; x < 200; x += 3) ASSERT_NE(m.Pixel(x, y), 0xFFFF0000u) << "the mask is never drawn";
    }
}

}  // namespace

namespace {

const QualityGolden kTreeGoldens[] = {
#include "DisplayTreeGoldens.inc"
};

// Exact bytes of a tree: sprites nested with turned and scaled matrices and a colour
// transform, a clip layer inside with siblings below and above its clip depth, and a
// gradient masked by a turned ellipse.
TEST(DisplayRender, NestedSpritesMasksAndClipLayersGolden) {
    ForcePlainForms(true);
    MovieWriter w;
    w.SetFrameRect(0, 6000, 0, 3000);
    w.Tag(kTagCodeShape3, Square(0xFF2040C0, 600).ShapeTagBody(1, Rect::FromPoints(0, 0, 600, 600)));
    w.Tag(kTagCodeShape3, Square(0xC0E04020, 600).ShapeTagBody(2, Rect::FromPoints(0, 0, 600, 600)));
    ShapeWriter lens(kTagCodeShape3);
    // This ellipse serves twice: as the clip layer inside the inner sprite, and as the mask of the
    // gradient on the main level.
    lens.Fill1(lens.AddFill(FillStyle::Solid(0xFF000000))).Ellipse(0, 0, 500, 250);
    w.Tag(kTagCodeShape3, lens.ShapeTagBody(3, Rect::FromPoints(-500, -250, 500, 250)));
    ShapeWriter wash(kTagCodeShape3);
    wash.Fill1(wash.AddFill(FillStyle::Gradient(0x12, FillStyle::GradientBox(-800, -800, 800, 800),
                                                {{0, 0xFFFFF080}, {160, 0xFF40A060}, {255, 0xFF103020}})))
        .Rect(-800, -800, 800, 800);
    w.Tag(kTagCodeShape3, wash.ShapeTagBody(4, Rect::FromPoints(-800, -800, 800, 800)));
    // Inner sprite: a clip layer (the lens) over two squares, a third square above it.
    MovieWriter inner;
    PlaceRecord clip;
    clip.flags = 0x02 | 0x04 | 0x40;
    clip.id = 3;
    clip.depth = 1;
    // The clip covers depths 2 and 3, so the half-size square at depth 4 is drawn whole.
    clip.clipDepth = 3;
    // 0xE000 and 0x6000 are 0.875 and 0.375, a turn of about 23 degrees at roughly 0.95 of the
    // size, so the clip's edge is slanted and curved.
    clip.matrix = Matrix::Fixed(0xE000, 0x6000, -0x6000, 0xE000, 300, 300);
    inner.Place(clip);
    inner.PlaceObject(1, 2, Matrix::Fixed(0x10000, 0, 0, 0x10000, -200, -100));
    inner.PlaceObject(2, 3, Matrix::Fixed(0x10000, 0, 0, 0x10000, 200, 100));
    inner.PlaceObject(2, 4, Matrix::Fixed(0x8000, 0, 0, 0x8000, 700, 400));
    inner.ShowFrame().End();
    w.DefineSprite(10, inner);
    MovieWriter outer;
    outer.PlaceObject(10, 1, Matrix::Fixed(0x14000, 0x3000, -0x3000, 0x14000, 400, 200));
    // The same sprite is placed a second time, smaller and with a negative vertical scale, so its
    // clip layer is also drawn mirrored.
    outer.PlaceObject(10, 2, Matrix::Fixed(0x9000, 0, 0, -0x9000, 1800, 1400));
    outer.ShowFrame().End();
    w.DefineSprite(11, outer);
    PlaceRecord tinted;
    tinted.flags = 0x02 | 0x04 | 0x08;
    tinted.id = 11;
    tinted.depth = 1;
    tinted.matrix = Matrix::Fixed(0x10000, 0, 0, 0x10000, 300, 300);
    tinted.colorTransform.greenMultiplier = 180;
    tinted.colorTransform.redOffset = 40;
    // The fields are written directly, so the flags are brought up to date after both values are
    // in place.
    tinted.colorTransform.UpdateFlags();
    w.Place(tinted);
    w.PlaceObject(4, 2, Matrix::Fixed(0x10000, 0, 0, 0x10000, 4600, 1500));
    // 0xB505 is about 0.7071, the sine and cosine of 45 degrees, so this is a pure turn. The
    // centre is the same as the gradient's.
    w.PlaceObject(3, 3, Matrix::Fixed(0xB505, 0xB505, -0xB505, 0xB505, 4600, 1500));
    w.ShowFrame().End();
    for (int32_t quality : {1, 2, 4}) {
        PlayedMovie m(w, 300, 150, quality);
        m.StepTo(1);
        PlacedObject* level = m.root.root.firstChild;
        ASSERT_NE(level, nullptr);
        PlacedObject* washed = level->ChildAtDepth(2);
        PlacedObject* mask = level->ChildAtDepth(3);
        ASSERT_TRUE(washed && mask);
        // Masks are linked by hand for each quality, since each PlayedMovie has its own objects.
        washed->SetMaskPartner(mask);
        mask->SetMaskPartner(washed);
        mask->flags |= PlacedObject::kIsMask;
        ASSERT_TRUE(m.Draw());
        EXPECT_EQ(m.Pixel(230, 20), 0xFFFFFFFFu);  // the gradient outside its mask
        ExpectQualityGolden(m.scene, "display-tree-q" + std::to_string(quality), kTreeGoldens, quality);
    }
    ForcePlainForms(false);
}

}  // namespace
