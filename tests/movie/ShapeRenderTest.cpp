// Golden renders of shapes parsed from their records, at every raster scale: the hash
// covers every byte of a 32-bit surface.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "foundation/ColorTransform.h"
#include "movie/ShapeParser.h"
#include "render/RenderTables.h"
#include "support/RenderHarness.h"
#include "support/ShapeScene.h"
#include "support/ShapeWriter.h"

namespace {

// One row per scene. The position in hashes is the position in the scales array of CheckScene, so
// the two orders must stay the same.
struct ShapeGolden {
    const char* name;
    uint64_t hashes[3];  // raster scales 1, 2, 4
};

// The rows are pulled in by the preprocessor, so the included text has to be a list of
// initialisers and not a complete declaration.
const ShapeGolden kGoldens[] = {
#include "ShapeGoldens.inc"
};

// Takes the index of the scale, 0 to 2, and not the scale itself: scale 4 is index 2. A result of
// 0 means that no hash is recorded, which is also how a row with a zero entry is treated.
uint64_t GoldenFor(const std::string& name, int scaleIndex) {
    for (const ShapeGolden& g : kGoldens) {
        if (name == g.name) return g.hashes[scaleIndex];
    }
    return 0;
}

// Every test runs with the plain forms forced on. The switch outlives the fixture object, so
// TearDown turns it off again; the framework calls it even after a fatal failure in the test body.
class ShapeRender : public ::testing::Test {
protected:
    void SetUp() override { ForcePlainForms(true); }
    void TearDown() override { ForcePlainForms(false); }

    // Draws the scene at raster scales 1, 2 and 4 and compares each with its golden hash.
    void CheckScene(const std::string& name, int32_t width, int32_t height,
                    const std::function<void(RenderScene&)>& draw) {
        const int32_t scales[3] = {1, 2, 4};
        for (int i = 0; i < 3; i++) {
            // Each scale gets a new scene, and draw runs once for each of the three. A callback
            // must therefore add the same content every time and must not use up what it captures.
            RenderScene s(width, height, DibSurface::kArgb32, scales[i]);
            s.Begin(0xFFFFFF);
            draw(s);
            s.End();
            std::string caseName = name + "-s" + std::to_string(scales[i]);
            uint64_t golden = GoldenFor(name, i);
            // Without a recorded hash the case fails, but it prints the actual hash and writes a
            // picture. Going on to the next scale lets one run report all the values a new row
            // needs.
            if (golden == 0) {
                ADD_FAILURE() << caseName << ": no golden hash; actual 0x" << std::hex << s.Hash() << " in "
                              << s.WritePng(caseName, 4);
                continue;
            }
            EXPECT_SCENE_HASH(s, caseName, golden);
        }
    }
};

TEST_F(ShapeRender, SolidFillsWithSharedEdgesAndTranslucency) {
    ShapeWriter s(kTagCodeShape3);
    int blue = s.AddFill(FillStyle::Solid(0xFF2040C0));
    int red = s.AddFill(FillStyle::Solid(0xFFE03020));
    int clear = s.AddFill(FillStyle::Solid(0x8020C040));
    // Two squares sharing a side: the side carries both fills.
    s.Move(200, 200).Fill1(blue).LineTo(1000, 200).Fill0(red).Fill1(blue).LineTo(1000, 1000);
    // Fill 0 is cleared once the shared side is done, so the two remaining sides of the blue
    // square carry blue alone.
    s.Fill0(0).Fill1(blue).LineTo(200, 1000).LineTo(200, 200);
    s.Fill0(red).Fill1(0).Move(1000, 200).LineTo(1800, 200).LineTo(1800, 1000).LineTo(1000, 1000);
    // The ellipse spans y 700 to 1500 and the squares end at 1000, so the half-transparent green
    // is blended over both squares and, below them, over the background.
    s.Fill0(0).Fill1(clear).Ellipse(1000, 1100, 600, 400);
    std::vector<uint8_t> records = s.Records();
    CheckScene("solid", 100, 80, [&](RenderScene& scene) { EXPECT_TRUE(AddShapeToScene(scene, records, TwipsToPixels())); });
}

TEST_F(ShapeRender, LinearRadialAndFocalGradients) {
    ShapeWriter s(kTagCodeShape3);
    // The same three stops serve all four gradients, so the pictures differ only by type, matrix,
    // spread and focal point.
    std::vector<std::pair<uint8_t, uint32_t>> stops = {{0, 0xFFE02020}, {128, 0xFFFFFFFF}, {255, 0xFF2020E0}};
    int linear = s.AddFill(FillStyle::Gradient(0x10, FillStyle::GradientBox(100, 100, 900, 900, 30), stops));
    int radial = s.AddFill(FillStyle::Gradient(0x12, FillStyle::GradientBox(1000, 100, 1800, 900), stops));
    int focal = s.AddFill(FillStyle::Gradient(0x13, FillStyle::GradientBox(1900, 100, 2700, 900), stops, 0, -128));
    // The gradient box is 400 twips wide while the rectangle it fills is 2600 wide. Most of the
    // area lies outside the box and shows the reflected repeats.
    int reflect = s.AddFill(FillStyle::Gradient(0x10, FillStyle::GradientBox(400, 1100, 800, 1500), stops, 1));
    s.Fill1(linear).Rect(100, 100, 900, 900);
    s.Fill1(radial).Ellipse(1400, 500, 400, 400);
    s.Fill1(focal).Rect(1900, 100, 2700, 900);
    s.Fill1(reflect).Rect(100, 1000, 2700, 1600);
    std::vector<uint8_t> records = s.Records();
    CheckScene("gradients", 140, 85, [&](RenderScene& scene) { EXPECT_TRUE(AddShapeToScene(scene, records, TwipsToPixels())); });
}

TEST_F(ShapeRender, LineStylesOfBothFormats) {
    ShapeWriter classic(kTagCodeShape2);
    LineStyle thin;
    // At 20 twips a pixel this is a line one pixel wide, against eight pixels for the wide one.
    thin.width = 20;
    thin.argb = 0xFF000000;
    LineStyle wide;
    wide.width = 160;
    wide.argb = 0xFF3060D0;
    int fill = classic.AddFill(FillStyle::Solid(0xFFFFD040));
    int a = classic.AddLine(thin);
    int b = classic.AddLine(wide);
    classic.Fill1(fill).Line(a).Rect(200, 200, 1000, 1000);
    classic.Fill1(0).Line(b).Move(1200, 300).LineTo(1800, 900).CurveTo(2200, 200, 2600, 900);

    ShapeWriter flagged(kTagCodeShape4);
    LineStyle translucent;
    translucent.width = 120;
    translucent.argb = 0x80C02020;
    translucent.flags = 0x20;  // miter join
    LineStyle gradientLine;
    gradientLine.width = 200;
    // The stroke takes its colour from the gradient below, whose box spans the curve from end to
    // end.
    gradientLine.hasFill = true;
    gradientLine.fill = FillStyle::Gradient(0x10, FillStyle::GradientBox(200, 1200, 2600, 1600),
                                            {{0, 0xFF00A000}, {255, 0xFF0000A0}});
    LineStyle fixedWidth;
    fixedWidth.width = 40;
    fixedWidth.flags = 0x06;  // no scale either way: 2 pixels whatever the matrix
    int t = flagged.AddLine(translucent);
    int g = flagged.AddLine(gradientLine);
    int f = flagged.AddLine(fixedWidth);
    // An open path with one sharp turn at 900, 1300, where the miter join shows. The stroke is
    // translucent, so pieces painted twice would come out darker there.
    flagged.Line(t).Move(300, 1300).LineTo(900, 1300).LineTo(600, 1700);
    flagged.Line(g).Move(1100, 1400).CurveTo(1800, 1000, 2500, 1400);
    flagged.Line(f).Move(200, 1900).LineTo(2600, 1900);
    std::vector<uint8_t> first = classic.Records(), second = flagged.Records();
    CheckScene("lines", 140, 100, [&](RenderScene& scene) {
        SceneShapeOptions c;
        // The tag must match the writer that made the records, as the line style layout differs
        // between the two. The tests that write kTagCodeShape3 records leave this option at its
        // default.
        c.tagCode = kTagCodeShape2;
        EXPECT_TRUE(AddShapeToScene(scene, first, TwipsToPixels(), c));
        SceneShapeOptions o;
        o.tagCode = kTagCodeShape4;
        EXPECT_TRUE(AddShapeToScene(scene, second, TwipsToPixels(), o));
    });
}

TEST_F(ShapeRender, ColorTransformOnFillsLinesAndGradients) {
    ShapeWriter s(kTagCodeShape3);
    int solid = s.AddFill(FillStyle::Solid(0xFF4080C0));
    int grad = s.AddFill(FillStyle::Gradient(0x10, FillStyle::GradientBox(1000, 200, 1800, 1000),
                                             {{0, 0xFF000000}, {255, 0xFFFFFFFF}}));
    LineStyle l;
    l.width = 80;
    l.argb = 0xFF00FF00;
    int line = s.AddLine(l);
    s.Fill1(solid).Line(line).Rect(200, 200, 900, 1000);
    s.Fill1(grad).Line(0).Rect(1000, 200, 1800, 1000);
    std::vector<uint8_t> records = s.Records();
    ColorTransform cx;
    // For the solid fill 0x4080C0 this gives red 64 * 64 >> 8 = 16, green 128 + 40 = 168, blue 192
    // - 100 = 92 and alpha 255 * 192 >> 8 = 191, before premultiplying. Black's blue at -100 and
    // the line's green at 255 + 40 = 295 reach past both ends of the channel range.
    cx.redMultiplier = 64;
    cx.blueOffset = -100;
    cx.alphaMultiplier = 192;
    cx.greenOffset = 40;
    // Comes after the last field is set, so that the flags describe the final values.
    cx.UpdateFlags();
    CheckScene("colortransform", 100, 60, [&](RenderScene& scene) {
        SceneShapeOptions o;
        o.colorTransform = &cx;
        EXPECT_TRUE(AddShapeToScene(scene, records, TwipsToPixels(), o));
    });
}

TEST_F(ShapeRender, ClipLayerGatesTheShapesAboveIt) {
    ShapeWriter mask(kTagCodeShape3);
    int m1 = mask.AddFill(FillStyle::Solid(0xFFFF0000));
    int m2 = mask.AddFill(FillStyle::Solid(0xFF00FF00));
    LineStyle l;
    // At 200 twips the outline would widen the ellipse by five pixels all round if it counted
    // towards the mask, so the picture changes if the stroke is kept.
    l.width = 200;
    int ml = mask.AddLine(l);
    mask.Fill1(m1).Line(ml).Ellipse(800, 800, 600, 600);
    // The rectangle stands apart from the ellipse and has another colour, so the mask is two
    // separate areas under one clip paint.
    mask.Fill1(m2).Line(0).Rect(1500, 200, 1900, 1400);
    ShapeWriter content(kTagCodeShape3);
    int c = content.AddFill(FillStyle::Gradient(0x10, FillStyle::GradientBox(0, 0, 2000, 1600, 45),
                                                {{0, 0xFF2040C0}, {255, 0xFFE0C020}}));
    content.Fill1(c).Rect(100, 100, 1900, 1500);
    ShapeWriter sibling(kTagCodeShape3);
    int sfill = sibling.AddFill(FillStyle::Solid(0xFF202020));
    sibling.Fill1(sfill).Rect(0, 1300, 2000, 1600);
    std::vector<uint8_t> maskRecords = mask.Records(), contentRecords = content.Records(),
                         siblingRecords = sibling.Records();
    CheckScene("cliplayer", 100, 80, [&](RenderScene& scene) {
        SceneShapeOptions clip;
        clip.clipLayer = true;
        // The mask itself is under no other clip, so its chain ends here.
        clip.clipChain = kClipChainEnd;
        // Remembers how many paints the scene had, so that the search below looks only at those
        // the mask added.
        size_t before = scene.paints.size();
        EXPECT_TRUE(AddShapeToScene(scene, maskRecords, TwipsToPixels(), clip));
        // One clip paint stands for every fill; the line style is dropped.
        int clipPaints = 0;
        RasterPaint* clipPaint = nullptr;
        for (size_t i = before; i < scene.paints.size(); i++) {
            if (scene.paints[i]->kind == RasterPaint::kClip) {
                clipPaints++;
                // The scene keeps ownership; this pointer is borrowed and stays good while the
                // scene holds the paint.
                clipPaint = scene.paints[i].get();
            }
        }
        EXPECT_EQ(clipPaints, 1);
        // A failed ASSERT returns only from this callback. CheckScene still ends the scene and
        // compares its hash, then goes on to the next scale.
        ASSERT_NE(clipPaint, nullptr);
        SceneShapeOptions inside;
        // Links the content to the mask through its clip paint, which is known only once the mask
        // has been added; the order of the two calls cannot be swapped.
        inside.clipChain = clipPaint;
        EXPECT_TRUE(AddShapeToScene(scene, contentRecords, TwipsToPixels(), inside));
        // A sibling above the clipped range is drawn whole.
        EXPECT_TRUE(AddShapeToScene(scene, siblingRecords, TwipsToPixels()));
    });
}

}  // namespace
