/*
 * Builds morph shapes from hand-written start and end outlines and checks the blended edges,
 * paints and line styles, then whole rendered pictures. ShapeWriter writes the two outlines,
 * MorphRecords joins them with the style pairs into one byte array, and MorphBuild runs the parser
 * over it at a ratio from 0 (start) to 65535 (end). Fill edges land in the target's list, while
 * line segments go to RecordingStroker, where the tests read them. The render tests go through
 * AddShapeToScene instead and compare surface hashes or two surfaces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie/Definition.h"
#include "movie/ShapeEdges.h"
#include "movie/ShapeParser.h"
#include "render/GradientFill.h"
#include "render/PixelArithmetic.h"
#include "render/RasterPaint.h"
#include "render/RenderTables.h"
#include "support/RenderHarness.h"
#include "support/ShapeScene.h"
#include "support/ShapeWriter.h"

namespace {

// Collects the segments handed to the stroker.
class RecordingStroker : public ShapeStroker {
public:
    RecordingStroker(RasterHost* host, EdgePool* pool, EdgeRecord** list) : ShapeStroker(host, pool, list) {}
    // The base class is not called, so active has to be set here, and no stroke outline is mixed
    // into the edge list.
    void Begin(const ShapeLineStyle& style) override {
        active = true;
        widths.push_back(style.width);
    }
    // Keeps the blended centre line in drawing order, so index 0 is the first segment of the
    // outline.
    void AddSegment(const Curve& c) override { segments.push_back(c); }
    std::vector<Curve> segments;
    std::vector<uint16_t> widths;
};

// Holds all that one build needs. The member order matters: the parser takes the address of host
// and of the bytes, and the stroker takes host, pool and the target's edge list, so those have to
// be constructed first.
struct MorphBuild {
    // The parser and stroker keep pointers into this object, so a MorphBuild has to stay where it
    // was made and must not be copied or moved.
    MorphBuild(std::vector<uint8_t> b, int32_t ratio, Matrix m = Matrix())
        : bytes(std::move(b)), parser(&host, nullptr, bytes.data(), int32_t(bytes.size()), m),
          stroker(&host, &pool, &target.edges) {
        parser.SetOptionsForTag(84);
        parser.ratio = ratio;
        target.pool = &pool;
        parser.target = &target;
        parser.stroker = &stroker;
    }
    // Runs before the members are destroyed, so the pool still exists when the edges go back to
    // it. It also clears up what a build that failed halfway left behind.
    ~MorphBuild() {
        FreeEdgeList(&pool, target.edges);
        FreeRasterPaintList(target.paints);
    }
    CountingRasterHost host;
    std::vector<uint8_t> bytes;
    EdgePool pool;
    ShapeTarget target;
    ShapeParser parser;
    RecordingStroker stroker;
};

// The flags go on the start style alone; the end style keeps its defaults.
MorphLineStyle Line(uint16_t w0, uint16_t w1, uint16_t flags = 0) {
    MorphLineStyle l;
    l.start.width = w0;
    l.end.width = w1;
    l.start.flags = flags;
    return l;
}

// The second pair joins a start line from (1000, 0) to (1000, 1000) with an end curve. The line is
// treated as a curve whose control point is its midpoint (1000, 500), so at ratio 32768 the
// blended control point is (2000, 1250).
TEST(MorphShape, SegmentsInterpolateAndPairLinesWithCurves) {
    ShapeWriter start(kTagCodeMorphShape2), end(kTagCodeMorphShape2);
    start.Line(1).Move(0, 0).LineTo(1000, 0).LineTo(1000, 1000);
    end.Move(0, 2000).LineTo(2000, 2000).CurveTo(3000, 2000, 3000, 3000);
    std::vector<uint8_t> records = ShapeWriter::MorphRecords(kTagCodeMorphShape2, {}, {Line(20, 20)}, start, end);
    for (int32_t ratio : {0, 32768, 65535}) {
        MorphBuild b(records, ratio);
        ASSERT_TRUE(b.parser.BuildMorphEdges());
        EXPECT_FALSE(b.parser.HasError());
        ASSERT_EQ(b.stroker.segments.size(), 2u);
        const Curve& line = b.stroker.segments[0];
        const Curve& curve = b.stroker.segments[1];
        EXPECT_TRUE(line.isLine);
        EXPECT_FALSE(curve.isLine) << "a line paired with a curve is a curve at ratio " << ratio;
        EXPECT_EQ(line.ay, InterpolateInt(0, 2000, ratio));
        EXPECT_EQ(line.bx, InterpolateInt(1000, 2000, ratio));
        EXPECT_EQ(curve.cx, InterpolateInt(1000, 3000, ratio));
        EXPECT_EQ(curve.cy, InterpolateInt(500, 2000, ratio));  // the start line's midpoint
        EXPECT_EQ(curve.by, InterpolateInt(1000, 3000, ratio));
    }
    // Plain numbers this time, so that a fault in InterpolateInt, which gives the expected values
    // above, cannot hide itself.
    MorphBuild zero(records, 0);
    ASSERT_TRUE(zero.parser.BuildMorphEdges());
    EXPECT_EQ(zero.stroker.segments[1].bx, 1000);
    EXPECT_EQ(zero.stroker.segments[1].by, 1000);
}

// Start and end are paired edge by edge. If a move in the end outline were taken as the partner of
// a start line, the later segments would slip by one; the y of 100 shows that the end coordinates
// were used.
TEST(MorphShape, EndShapeStyleChangesArePassedOver) {
    ShapeWriter start(kTagCodeMorphShape2), end(kTagCodeMorphShape2);
    start.Line(1).Move(0, 0).LineTo(100, 0).LineTo(200, 0).LineTo(300, 0);
    // A move between every pair of segments of the end shape.
    end.Move(0, 100).LineTo(100, 100).Move(100, 100).LineTo(200, 100).Move(200, 100).LineTo(300, 100);
    std::vector<uint8_t> records = ShapeWriter::MorphRecords(kTagCodeMorphShape2, {}, {Line(20, 20)}, start, end);
    MorphBuild b(records, 65535);
    ASSERT_TRUE(b.parser.BuildMorphEdges());
    ASSERT_EQ(b.stroker.segments.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(b.stroker.segments[i].bx, int32_t(100 * (i + 1)));
        EXPECT_EQ(b.stroker.segments[i].by, 100);
    }
}

// The end outline names no style of its own: the style choice comes from the start records and the
// end gives geometry alone.
TEST(MorphShape, OnlyFillStyleOneFillsLikeAShape) {
    ShapeWriter start(kTagCodeMorphShape2), end(kTagCodeMorphShape2);
    start.Fill1(1).Rect(0, 0, 400, 400);
    end.Rect(0, 0, 800, 800);
    MorphFillStyle f;
    f.start = FillStyle::Solid(0xFFFF0000);
    f.end = FillStyle::Solid(0xFF0000FF);
    MorphBuild b(ShapeWriter::MorphRecords(kTagCodeMorphShape2, {f}, {}, start, end), 32768);
    ASSERT_TRUE(b.parser.BuildMorphEdges());
    int n = 0;
    for (EdgeRecord* e = b.target.edges; e; e = e->next, n++) {
        EXPECT_NE(e->paintA, nullptr);
        EXPECT_EQ(e->paintB, nullptr);
        EXPECT_EQ(e->fillRule, EdgeRecord::kRuleOnePaint);
    }
    // A rectangle has four sides, but the two horizontal ones add no edge to the list.
    EXPECT_EQ(n, 2);
    RasterPaint* p = b.parser.FillPaint(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->colour.Red(), 128u);   // 255 / 2, halves up
    EXPECT_EQ(p->colour.Blue(), 128u);
}

TEST(MorphShape, LineWidthsWithBothNoScaleFlagsDivideBySixteen) {
    ShapeWriter start(kTagCodeMorphShape2), end(kTagCodeMorphShape2);
    start.Line(1).Move(0, 0).LineTo(100, 0);
    end.Move(0, 0).LineTo(100, 0);
    struct Case {
        uint16_t flags;
        Matrix matrix;
        uint16_t expected;
    } cases[] = {
        {0x06, Matrix(), 10},                                  // 40 x 4 / 16, where shapes give 8
        {0x00, Matrix::Fixed(0x20000, 0, 0, 0x20000, 0, 0), 80},
        {0x02, Matrix::Fixed(0, 0, 0, 0x10000, 0, 0), 0},      // the probe vector loses a component
    };
    // Both widths are 40 and the ratio is 0, so a change of width can come from the flags and the
    // matrix but not from blending.
    for (const Case& c : cases) {
        MorphBuild b(ShapeWriter::MorphRecords(kTagCodeMorphShape2, {}, {Line(40, 40, c.flags)}, start, end), 0,
                     c.matrix);
        // The stage scale enters the first case, but not the second, where 40 x 2 from the matrix
        // gives 80.
        b.parser.stageScale = 4;
        ASSERT_TRUE(b.parser.BuildMorphEdges());
        ASSERT_EQ(b.parser.lineCount, 1u);
        EXPECT_EQ(b.parser.LineStyle(1)->width, c.expected) << c.flags;
    }
    // Width 20 at the start, 60 at the end: halfway 40.
    MorphBuild half(ShapeWriter::MorphRecords(kTagCodeMorphShape2, {}, {Line(20, 60)}, start, end), 32768);
    ASSERT_TRUE(half.parser.BuildMorphEdges());
    EXPECT_EQ(half.parser.LineStyle(1)->width, 40);
}

TEST(MorphShape, GradientRecordRatiosBlendWithHalvesUp) {
    ShapeWriter start(kTagCodeMorphShape2), end(kTagCodeMorphShape2);
    start.Fill1(1).Rect(0, 0, 100, 100);
    end.Rect(0, 0, 100, 100);
    MorphFillStyle f;
    f.start = FillStyle::Gradient(0x12, Matrix(), {{0, 0xFF000000}, {10, 0xFFFFFFFF}}, 1);
    // The second end stop has alpha 0 against 255 at the start. Halfway its alpha is about 128,
    // which is why the paint must come out translucent.
    f.end = FillStyle::Gradient(0x12, Matrix(), {{255, 0xFFFFFFFF}, {11, 0x00000000}});
    MorphBuild b(ShapeWriter::MorphRecords(kTagCodeMorphShape2, {f}, {}, start, end), 32768);
    ASSERT_TRUE(b.parser.BuildMorphEdges());
    RasterPaint* p = b.parser.FillPaint(1);
    ASSERT_EQ(p->kind, RasterPaint::kGradient);
    GradientFill* g = static_cast<GradientFill*>(p->kindData);
    EXPECT_EQ(g->gradient.ratios[0], 128);  // 127.5 rounded up
    EXPECT_EQ(g->gradient.ratios[1], 11);   // 10.5 rounded up
    EXPECT_EQ(g->type, GradientFill::kFocal);  // radial with a spread mode
    EXPECT_EQ(p->blend, RasterPaint::kTranslucent);
}

// Stands in for the character lookup and the bitmap paint maker. Find reaches its object through
// the context pointer; Make is given no context, so it leaves the matrix in a static that the next
// build overwrites.
struct BitmapLookup {
    static const Definition* Find(void* context, uint16_t id) {
        auto* self = static_cast<BitmapLookup*>(context);
        return id == self->bitmap.id ? &self->bitmap : nullptr;
    }
    // Reports success without filling in the paint, which is enough here because the paint is not
    // drawn.
    static bool Make(RasterPaint*, const Definition*, const Matrix& m, uint8_t, const ColorTransform&) {
        last = m;
        return true;
    }
    // The 3 has to match the id in the bitmap fills below, or Find returns null.
    Definition bitmap{nullptr, 3, kKindBitmap, 20};
    static inline Matrix last;
};

// Below version 8 the start matrix is kept at each ratio. From 8 the scale runs from 1 towards 4:
// at 32768 it is 2.5, so the inverse is 65536 / 2.5, about 26214. The tolerance of 4 covers
// fixed-point rounding.
TEST(MorphShape, BitmapMatrixBlendsOnlyFromVersionEight) {
    ShapeWriter start(kTagCodeMorphShape2), end(kTagCodeMorphShape2);
    start.Fill1(1).Rect(0, 0, 100, 100);
    end.Rect(0, 0, 100, 100);
    MorphFillStyle f;
    f.start = FillStyle::Bitmap(0x40, 3, Matrix::Fixed(0x10000, 0, 0, 0x10000, 0, 0));
    f.end = FillStyle::Bitmap(0x40, 3, Matrix::Fixed(0x40000, 0, 0, 0x40000, 0, 0));
    std::vector<uint8_t> records = ShapeWriter::MorphRecords(kTagCodeMorphShape2, {f}, {}, start, end);
    for (int32_t version : {7, 8}) {
        for (int32_t ratio : {0, 32768, 65535}) {
            BitmapLookup lookup;
            MorphBuild b(records, ratio);
            b.host.version = version;
            b.parser.findCharacter = BitmapLookup::Find;
            b.parser.findContext = &lookup;
            b.parser.makeBitmapPaint = BitmapLookup::Make;
            ASSERT_TRUE(b.parser.BuildMorphEdges());
            // Raster to bitmap pixels is the inverse of the fill's scale.
            double scale = version >= 8 ? 1 + 3.0 * ratio / 65536 : 1;
            EXPECT_NEAR(BitmapLookup::last.a, 65536 / scale, 4) << version << " " << ratio;
        }
    }
}

TEST(MorphShape, BadEndOffsetStopsTheBuild) {
    ShapeWriter start(kTagCodeMorphShape2), end(kTagCodeMorphShape2);
    start.Fill1(1).Rect(0, 0, 100, 100);
    end.Rect(0, 0, 100, 100);
    MorphFillStyle f;
    f.start = FillStyle::Solid(0xFF000000);
    f.end = FillStyle::Solid(0xFF000000);
    std::vector<uint8_t> records = ShapeWriter::MorphRecords(kTagCodeMorphShape2, {f}, {}, start, end);
    // This is the top byte of a little-endian 32-bit value, so the offset becomes at least
    // 0x7f000000. It stays positive as a signed number and has to be caught by comparing it with
    // the data length.
    records[3] = 0x7f;  // an offset far past the data
    MorphBuild b(records, 0);
    EXPECT_FALSE(b.parser.BuildMorphEdges());
    EXPECT_TRUE(b.parser.HasError());
    EXPECT_EQ(b.target.edges, nullptr);
}

TEST(MorphShape, EveryTruncationStopsCleanly) {
    ShapeWriter start(kTagCodeMorphShape2), end(kTagCodeMorphShape2);
    start.Fill1(1).Line(1).Rect(0, 0, 400, 400).Ellipse(200, 200, 100, 80);
    end.Rect(0, 0, 800, 800).Ellipse(300, 300, 200, 50);
    MorphFillStyle f;
    f.start = FillStyle::Gradient(0x13, Matrix(), {{0, 0xFF000000}, {255, 0xFFFFFFFF}}, 0, 20);
    f.end = FillStyle::Gradient(0x13, Matrix(), {{0, 0xFFFF0000}, {255, 0xFF00FF00}}, 0, -20);
    std::vector<uint8_t> whole = ShapeWriter::MorphRecords(kTagCodeMorphShape2, {f}, {Line(20, 80, 0x20)}, start, end);
    // Lengths run from 0 to two bytes short of the whole; a cut of just the last byte is not
    // tried. At 0 the parser gets an empty buffer.
    for (size_t n = 0; n + 1 < whole.size(); n++) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + long(n));
        MorphBuild b(part, 40000);
        // The result is ignored because the error flag is what counts here.
        b.parser.BuildMorphEdges();
        EXPECT_TRUE(b.parser.HasError()) << "length " << n;
    }
}

// ---- Golden renders at ratios 0, 32768 and 65535 ----------------------------------------

const struct {
    int32_t ratio;
    // One hash for each scale, in the order of the scales array in the test.
    uint64_t hashes[3];
} kMorphGoldens[] = {
#include "MorphGoldens.inc"
};

TEST(MorphShapeRender, RatiosZeroHalfAndEnd) {
    // A global switch, turned off again on the last line. The checks between are non-fatal, since
    // a fatal one would return early and leave it on for later tests.
    ForcePlainForms(true);
    ShapeWriter start(kTagCodeMorphShape2), end(kTagCodeMorphShape2);
    start.Fill1(1).Line(1).Rect(200, 200, 1000, 1000);
    start.Fill1(2).Line(0).Ellipse(1500, 600, 300, 300);
    end.Rect(600, 100, 1900, 700);
    end.Ellipse(800, 1300, 600, 200);
    MorphFillStyle solid;
    solid.start = FillStyle::Solid(0xFFE02020);
    solid.end = FillStyle::Solid(0x802020E0);
    MorphFillStyle grad;
    grad.start = FillStyle::Gradient(0x10, FillStyle::GradientBox(1200, 300, 1800, 900), {{0, 0xFFFFFF00}, {255, 0xFF008000}});
    grad.end = FillStyle::Gradient(0x10, FillStyle::GradientBox(200, 1100, 1400, 1500, 90), {{0, 0xFF00FFFF}, {255, 0xFF800080}});
    std::vector<uint8_t> records =
        ShapeWriter::MorphRecords(kTagCodeMorphShape2, {solid, grad}, {Line(40, 160)}, start, end);
    const int32_t scales[3] = {1, 2, 4};
    for (int32_t ratio : {0, 32768, 65535}) {
        uint64_t* golden = nullptr;
        for (auto& g : kMorphGoldens) {
            if (g.ratio == ratio) golden = const_cast<uint64_t*>(g.hashes);
        }
        for (int i = 0; i < 3; i++) {
            // At 20 twips to the pixel the surface covers 2000 by 1600 twips, so both outlines fit
            // at each ratio.
            RenderScene s(100, 80, DibSurface::kArgb32, scales[i]);
            s.Begin(0xFFFFFF);
            SceneShapeOptions o;
            o.tagCode = kTagCodeMorphShape2;
            o.morph = true;
            o.ratio = ratio;
            EXPECT_TRUE(AddShapeToScene(s, records, TwipsToPixels(), o));
            s.End();
            std::string name = "morph-r" + std::to_string(ratio) + "-s" + std::to_string(scales[i]);
            // A ratio without a row in the table fails, but the message gives the hash and a
            // picture from which a row can be made.
            if (!golden) {
                ADD_FAILURE() << name << ": no golden hash; actual 0x" << std::hex << s.Hash() << " in "
                              << s.WritePng(name, 4);
                continue;
            }
            EXPECT_SCENE_HASH(s, name, golden[i]);
        }
    }
    ForcePlainForms(false);
}

// Ratio 0 draws exactly what a plain shape of the start records draws.
TEST(MorphShapeRender, RatioZeroMatchesThePlainStartShape) {
    ShapeWriter start(kTagCodeMorphShape2), end(kTagCodeMorphShape2);
    start.Fill1(1).Rect(200, 200, 1000, 1000).Ellipse(1400, 600, 300, 200);
    // Quite unlike the start outline, so that any trace of it at ratio 0 would change pixels.
    end.Rect(0, 0, 1900, 1500).Ellipse(900, 900, 100, 100);
    MorphFillStyle f;
    f.start = FillStyle::Solid(0xFF3060A0);
    f.end = FillStyle::Solid(0xFFA06030);
    std::vector<uint8_t> morph = ShapeWriter::MorphRecords(kTagCodeMorphShape2, {f}, {}, start, end);
    ShapeWriter plain(kTagCodeShape3);
    plain.Fill1(plain.AddFill(FillStyle::Solid(0xFF3060A0))).Rect(200, 200, 1000, 1000).Ellipse(1400, 600, 300, 200);
    for (int32_t scale : {1, 4}) {
        RenderScene a(100, 80, DibSurface::kArgb32, scale), b(100, 80, DibSurface::kArgb32, scale);
        a.Begin(0xFFFFFF);
        SceneShapeOptions o;
        o.tagCode = kTagCodeMorphShape2;
        // The ratio is left at its default, which has to be 0 for this comparison to hold.
        o.morph = true;
        EXPECT_TRUE(AddShapeToScene(a, morph, TwipsToPixels(), o));
        a.End();
        b.Begin(0xFFFFFF);
        EXPECT_TRUE(AddShapeToScene(b, plain.Records(), TwipsToPixels()));
        b.End();
        EXPECT_TRUE(SurfacesEqual(*a.surface, *b.surface, "morph-ratio0-s" + std::to_string(scale)));
    }
}

}  // namespace
