/*
 * Draws one hinted horizontal line by two routes, a DrawingList's recorded commands and a morph
 * shape's records, and checks the finished pixels at raster scales 1, 2 and 4. Each test fills a
 * 50 by 20 scene between Begin and End, and only then does ExpectOneRow read the surface. The
 * fixture switches the plain forms on before each test and off again afterwards, because that
 * setting outlives a single scene.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie/DrawingList.h"
#include "movie/PlacedObject.h"
#include "movie/ShapeParser.h"
#include "render/RasterPaint.h"
#include "render/RenderTables.h"
#include "render/Stroker.h"
#include "support/RenderHarness.h"
#include "support/ShapeScene.h"
#include "support/ShapeWriter.h"

namespace {

constexpr uint32_t kInk = 0xFF102080;
constexpr uint32_t kWhite = 0xFFFFFFFF;
// A hinted one-pixel line without caps, at y = 10.3 pixels, from x = 5 to 45.
constexpr uint16_t kHintedFlags = Stroker::kPixelHinting | Stroker::kStartCapNone | Stroker::kEndCapNone;
// Without hinting, a line one pixel wide centred on 10.3 would span 9.8 to 10.8 and tint row 9 as
// well.
constexpr int32_t kLineY = 206, kLineX0 = 100, kLineX1 = 900;

uint32_t PixelAt(const RenderScene& s, int32_t x, int32_t y) {
    // The row offset is counted in bytes, so it is added before the cast; x then steps in whole
    // 32-bit pixels.
    return reinterpret_cast<const uint32_t*>(s.surface->bits + size_t(y) * size_t(s.surface->rowBytes))[x];
}

// The line lies in pixel row 10 only, whatever the raster scale.
void ExpectOneRow(const RenderScene& s, const std::string& name) {
    // Columns 7 to 43 stay clear of the ends at 5 and 45, so only the line's height is judged.
    for (int32_t x = 7; x < 44; x++) {
        EXPECT_EQ(PixelAt(s, x, 10), kInk) << name << " x " << x;
        EXPECT_EQ(PixelAt(s, x, 9), kWhite) << name << " x " << x;
        EXPECT_EQ(PixelAt(s, x, 11), kWhite) << name << " x " << x;
    }
}

class StrokeScale : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override { ForcePlainForms(true); }
    void TearDown() override { ForcePlainForms(false); }
};

TEST_P(StrokeScale, HintedDrawingLineCoversOneRow) {
    DrawingList list(nullptr);
    list.LineStyle(1, kInk & 0xFFFFFF, 100, false, kHintedFlags, 0);
    list.MoveTo(kLineX0, kLineY);
    list.LineTo(kLineX1, kLineY);
    RenderScene s(50, 20, DibSurface::kArgb32, GetParam());
    s.Begin(0xFFFFFF);
    ShapeTarget target;
    target.pool = &s.edgePool;
    list.BuildEdges(RasterMatrix(s, TwipsToPixels()), ColorTransform(), &s.host, s.rasterizer.get(), &target, false,
                    false);
    s.edgeLists.push_back(target.edges);
    s.rasterizer->AddShape(target.edges, target.paints, nullptr, nullptr);
    for (RasterPaint* p = target.paints; p; p = p->nextPaint) s.paints.emplace_back(p);
    s.End();
    ExpectOneRow(s, "drawing-s" + std::to_string(GetParam()));
}

TEST_P(StrokeScale, HintedMorphLineCoversOneRow) {
    ShapeWriter start(kTagCodeMorphShape2), end(kTagCodeMorphShape2);
    // Only the start shape selects the line style. Both shapes hold the same points, so the line
    // must stay put at every ratio.
    start.Line(1).Move(kLineX0, kLineY).LineTo(kLineX1, kLineY);
    end.Move(kLineX0, kLineY).LineTo(kLineX1, kLineY);
    MorphLineStyle line;
    line.start.width = line.end.width = 20;
    line.start.argb = line.end.argb = kInk;
    line.start.flags = kHintedFlags;
    std::vector<uint8_t> records = ShapeWriter::MorphRecords(kTagCodeMorphShape2, {}, {line}, start, end);
    for (int32_t ratio : {0, 32768, 65535}) {
        RenderScene s(50, 20, DibSurface::kArgb32, GetParam());
        s.Begin(0xFFFFFF);
        EXPECT_TRUE(AddShapeToScene(s, records, TwipsToPixels(),
                                    {.tagCode = kTagCodeMorphShape2, .morph = true, .ratio = ratio}));
        s.End();
        ExpectOneRow(s, "morph-r" + std::to_string(ratio) + "-s" + std::to_string(GetParam()));
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, StrokeScale, ::testing::Values(1, 2, 4));

}  // namespace
