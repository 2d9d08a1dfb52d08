/*
 * Parses shape bytes, mostly produced by ShapeWriter, and checks the paints, line styles, index
 * sizes, edges and error flag that the parser holds afterwards. Options such as the line format,
 * colour transform and callbacks are set first, then ReadStyles loads the opening tables, then
 * NextRecord steps through the records and may load new tables on the way. Fill and line lookups
 * count from 1. Bitmap fills go out through callbacks, which BitmapCapture records, and the
 * closing tests call ComputeBitmapFillMatrix on its own.
 */
#include <gtest/gtest.h>

#include <vector>

#include "movie/Definition.h"
#include "movie/ShapeEdges.h"
#include "movie/ShapeParser.h"
#include "render/GradientFill.h"
#include "render/Interpolation.h"
#include "render/RasterPaint.h"
#include "support/RenderHarness.h"
#include "support/ShapeScene.h"
#include "support/ShapeWriter.h"

namespace {

// A parser over its own copy of the bytes, identity matrix (twips are raster units).
struct Parsed {
    // The bytes are moved into the member before the parser takes their address, which relies on
    // the declaration order host, bytes, parser. The tag options are applied here, so a test that
    // overrides one of them must do so after construction.
    explicit Parsed(std::vector<uint8_t> b, int tag = 32, Matrix m = Matrix())
        : bytes(std::move(b)), parser(&host, nullptr, bytes.data(), int32_t(bytes.size()), m) {
        parser.SetOptionsForTag(tag);
    }
    CountingRasterHost host;
    std::vector<uint8_t> bytes;
    ShapeParser parser;
};

// The tag decides the layout the writer produces, so Parsed must be given the same one; the
// classic-shape test passes 22 to both.
std::vector<uint8_t> OneFill(const FillStyle& f, int tag = 32) {
    ShapeWriter s(tag);
    s.Fill1(s.AddFill(f)).Rect(0, 0, 100, 100);
    return s.Records();
}

TEST(ShapeParser, SolidFillWithAlphaIsPremultipliedAndTranslucent) {
    Parsed p(OneFill(FillStyle::Solid(0x80FF4020)));
    ASSERT_TRUE(p.parser.ReadStyles());
    ASSERT_EQ(p.parser.fillCount, 1u);
    RasterPaint* paint = p.parser.FillPaint(1);
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->kind, RasterPaint::kSolid);
    // Premultiplying uses alpha plus one, here 0x80 + 1 = 129, followed by a shift of 8. Red 255
    // gives 128, green 64 gives 32 and blue 32 gives 16, while alpha itself stays 0x80.
    EXPECT_EQ(paint->colour.Red(), 0xFFu * 129 >> 8);
    EXPECT_EQ(paint->colour.Green(), 0x40u * 129 >> 8);
    EXPECT_EQ(paint->colour.Blue(), 0x20u * 129 >> 8);
    EXPECT_EQ(paint->colour.Alpha(), 0x80u);
    EXPECT_EQ(paint->blend, RasterPaint::kTranslucent);
    EXPECT_EQ(paint->depthKey, 1u);
}

TEST(ShapeParser, ClassicShapeIgnoresAlphaAndAppliesColorTransform) {
    // Shapes with tag 22 carry no alpha, so the 0x10 is lost and the paint is opaque. Red becomes
    // 255 * 128 >> 8 = 127, green stays 128 and blue becomes 0 + 16. Premultiplying by 255 + 1
    // then changes nothing.
    Parsed p(OneFill(FillStyle::Solid(0x10FF8000), 22), 22);
    p.parser.colorTransform.redMultiplier = 128;
    p.parser.colorTransform.blueOffset = 16;
    p.parser.colorTransform.UpdateFlags();
    ASSERT_TRUE(p.parser.ReadStyles());
    RasterPaint* paint = p.parser.FillPaint(1);
    EXPECT_EQ(paint->colour.Alpha(), 255u);
    EXPECT_EQ(paint->colour.Red(), 0x7Fu);
    EXPECT_EQ(paint->colour.Green(), 0x80u);
    EXPECT_EQ(paint->colour.Blue(), 16u);
    EXPECT_EQ(paint->blend, RasterPaint::kOpaque);
}

TEST(ShapeParser, ExtendedFillCountReadsEveryStyleWithItsOwnIndex) {
    ShapeWriter s(kTagCodeShape3);
    // A count of 300 does not fit the single count byte, so the extended form is used. Each fill
    // has its own number as its colour: fill 300 holds 299, or 0x12B, whose low byte 0x2B is the
    // blue checked below.
    for (int i = 0; i < 300; i++) s.AddFill(FillStyle::Solid(0xFF000000u | uint32_t(i)));
    s.Fill1(300).Rect(0, 0, 10, 10);
    Parsed p(s.Records());
    ASSERT_TRUE(p.parser.ReadStyles());
    EXPECT_FALSE(p.parser.HasError());
    ASSERT_EQ(p.parser.fillCount, 300u);
    // Index 300 lies between 256 and 511 and so needs nine bits.
    EXPECT_EQ(p.parser.fillBits, 9);
    EXPECT_EQ(p.parser.FillPaint(300)->colour.Blue(), 299u & 0xFF);
    EXPECT_EQ(p.parser.FillPaint(300)->depthKey, 300u);
    EXPECT_EQ(p.parser.FillPaint(301), nullptr);
}

TEST(ShapeParser, CountBeyondTheDataIsCorruptWithoutAllocating) {
    // The first 0xff announces a 16-bit count, which reads as 65535 with one byte left. ReadStyles
    // still returns true here, so a caller has to look at HasError as well.
    std::vector<uint8_t> bytes = {0xff, 0xff, 0xff, 0x00};
    Parsed p(bytes);
    EXPECT_TRUE(p.parser.ReadStyles());
    EXPECT_TRUE(p.parser.HasError());
    EXPECT_EQ(p.parser.fillCount, 0u);
}

TEST(ShapeParser, GradientKeepsFifteenRecordsAndModes) {
    std::vector<std::pair<uint8_t, uint32_t>> stops;
    // The ratios step by 17, from 0 up to 14 * 17 = 238, so each record can be told apart by ratio
    // as well as by its blue value.
    for (int i = 0; i < 15; i++) stops.push_back({uint8_t(i * 17), 0xFF000000u | uint32_t(i)});
    FillStyle f = FillStyle::Gradient(0x10, FillStyle::GradientBox(0, 0, 100, 100), stops, 2);
    // The spread mode already sits in the same byte, so the interpolation bit is added with OR; a
    // plain assignment would lose the repeat mode.
    f.modes |= 1;  // linear-light interpolation
    Parsed p(OneFill(f));
    ASSERT_TRUE(p.parser.ReadStyles());
    RasterPaint* paint = p.parser.FillPaint(1);
    ASSERT_EQ(paint->kind, RasterPaint::kGradient);
    // kindData can be read as a GradientFill only because the kind was asserted just before.
    GradientFill* g = static_cast<GradientFill*>(paint->kindData);
    EXPECT_EQ(g->gradient.count, 15);
    EXPECT_EQ(g->gradient.ratios[14], 14 * 17);
    EXPECT_EQ(g->gradient.colours[14], 0xFF0E0000u);  // blue 14 in the third byte
    EXPECT_EQ(g->Spread(), GradientFill::kRepeat);
    EXPECT_EQ(g->Interpolation(), GradientFill::kLinearRgb);
    EXPECT_EQ(g->type, GradientFill::kLinear);
    EXPECT_EQ(paint->blend, RasterPaint::kOpaque);
}

TEST(ShapeParser, RadialWithReflectSpreadIsFocalAtZero) {
    // A plain radial fill keeps its type only with spread 0. With spread 1 or 2 it is drawn as a
    // focal gradient whose focal point is 0, while type 0x13 is focal already and keeps its own
    // focal value.
    struct Case {
        uint8_t type;
        uint8_t spread;
        int16_t focal;
        int32_t drawnType;
        int16_t drawnFocal;
    } cases[] = {
        {0x12, 0, 0, GradientFill::kRadial, 0},
        {0x12, 1, 0, GradientFill::kFocal, 0},
        {0x12, 2, 0, GradientFill::kFocal, 0},
        {0x13, 0, -96, GradientFill::kFocal, -96},
    };
    for (const Case& c : cases) {
        FillStyle f = FillStyle::Gradient(c.type, Matrix(), {{0, 0xFF000000}, {255, 0x80FFFFFF}}, c.spread, c.focal);
        Parsed p(OneFill(f));
        ASSERT_TRUE(p.parser.ReadStyles());
        GradientFill* g = static_cast<GradientFill*>(p.parser.FillPaint(1)->kindData);
        EXPECT_EQ(g->type, c.drawnType) << int(c.type) << " spread " << int(c.spread);
        EXPECT_EQ(g->focalPoint, c.drawnFocal);
        // One stop with alpha 0x80 is enough to make the whole gradient translucent.
        EXPECT_EQ(p.parser.FillPaint(1)->blend, RasterPaint::kTranslucent);
    }
}

TEST(ShapeParser, GradientMatrixMapsTheSquareOntoTheBoxInPixels) {
    // A box of 0..2000 twips drawn at 1/20 and raster scale 1: pixel 50 is the square's
    // centre, pixel 0 its left edge.
    FillStyle f = FillStyle::Gradient(0x10, FillStyle::GradientBox(0, 0, 2000, 2000), {{0, 0xFF000000}});
    Parsed p(OneFill(f), 32, TwipsToPixels());
    ASSERT_TRUE(p.parser.ReadStyles());
    GradientFill* g = static_cast<GradientFill*>(p.parser.FillPaint(1)->kindData);
    // Points carry eight fraction bits. The gradient square reaches 16384 units from its centre,
    // and 16384 * 256 is 0x400000, the magnitude expected at the left edge.
    Point centre = TransformPointFixed(g->matrix, Point{50 << 8, 50 << 8});
    Point left = TransformPointFixed(g->matrix, Point{0, 50 << 8});
    // Within the rounding of the 1/20 matrix (one square unit in 16,384).
    EXPECT_NEAR(centre.x, 0, 300);
    EXPECT_NEAR(left.x, -0x400000, 600);
}

TEST(ShapeParser, UnknownFillTypeSetsTheErrorFlag) {
    FillStyle f = FillStyle::Solid(0xFF000000);
    // The writer is given a solid style whose type is then changed, so the parser meets a type it
    // does not know.
    f.type = 0x20;
    Parsed p(OneFill(f));
    p.parser.ReadStyles();
    EXPECT_TRUE(p.parser.HasError());
}

TEST(ShapeParser, RecordResultsAndStraightEdgeForms) {
    ShapeWriter s(kTagCodeShape3);
    int fill = s.AddFill(FillStyle::Solid(0xFF000000));
    s.Move(100, 200).Fill1(fill).LineTo(100, 260).LineTo(140, 260).LineTo(100, 200).CurveTo(50, 150, 100, 100);
    Parsed p(s.Records());
    ASSERT_TRUE(p.parser.ReadStyles());
    Curve e;
    int rc = p.parser.NextRecord(&e);
    // One change record can both move the pen and set a fill, so the result is a set of flags.
    // Edge and end results are compared whole.
    EXPECT_EQ(rc, ShapeParser::kMoveTo | ShapeParser::kFill1);
    EXPECT_EQ(p.parser.fill1, 1u);
    // Vertical: only y moves.
    ASSERT_EQ(p.parser.NextRecord(&e), ShapeParser::kRecordEdge);
    EXPECT_TRUE(e.isLine);
    EXPECT_EQ(e.ax, 100);
    EXPECT_EQ(e.ay, 200);
    EXPECT_EQ(e.bx, 100);
    EXPECT_EQ(e.by, 260);
    // A straight line also fills in the control point, as the midpoint of its ends: (200 + 260) /
    // 2 = 230. Coordinates are absolute, each edge starting where the one before it stopped.
    EXPECT_EQ(e.cy, 230);
    ASSERT_EQ(p.parser.NextRecord(&e), ShapeParser::kRecordEdge);
    EXPECT_EQ(e.by, 260);
    EXPECT_EQ(e.bx, 140);
    ASSERT_EQ(p.parser.NextRecord(&e), ShapeParser::kRecordEdge);  // general line
    EXPECT_EQ(e.bx, 100);
    EXPECT_EQ(e.by, 200);
    ASSERT_EQ(p.parser.NextRecord(&e), ShapeParser::kRecordEdge);
    EXPECT_FALSE(e.isLine);
    EXPECT_EQ(e.cx, 50);
    EXPECT_EQ(e.cy, 150);
    EXPECT_EQ(e.bx, 100);
    EXPECT_EQ(e.by, 100);
    EXPECT_EQ(p.parser.NextRecord(&e), ShapeParser::kRecordEnd);
    EXPECT_FALSE(p.parser.HasError());
}

TEST(ShapeParser, StyleIndexPastTheTableGivesZeroAndAnError) {
    ShapeWriter s(kTagCodeShape3);
    for (int i = 0; i < 3; i++) s.AddFill(FillStyle::Solid(0xFF000000));
    // Three fills need only two index bits, which cannot hold 5. Forcing three bits lets the
    // writer store an index past the table.
    s.ForceIndexBits(3, 0).Fill0(5).Rect(0, 0, 10, 10);
    Parsed p(s.Records());
    ASSERT_TRUE(p.parser.ReadStyles());
    Curve e;
    // The bad index ends the reading at once: no edge of the rectangle is returned, and fill0 is
    // left at 0 so that it cannot point outside the table.
    EXPECT_EQ(p.parser.NextRecord(&e), ShapeParser::kRecordEnd);
    EXPECT_EQ(p.parser.fill0, 0u);
    EXPECT_TRUE(p.parser.HasError());
}

TEST(ShapeParser, NewStylesAdvanceTheStyleBase) {
    ShapeWriter s(kTagCodeShape3);
    s.AddFill(FillStyle::Solid(0xFF000000));
    s.AddLine(LineStyle());
    s.Fill1(1).Rect(0, 0, 10, 10);
    s.NewStyles();
    int second = s.AddFill(FillStyle::Solid(0xFFFF0000));
    s.Fill1(second).Rect(20, 0, 30, 10);
    Parsed p(s.Records());
    ASSERT_TRUE(p.parser.ReadStyles());
    Curve e;
    int rc;
    // Steps over the first rectangle until a record reports new tables; stopping at the end record
    // as well keeps the loop finite.
    while ((rc = p.parser.NextRecord(&e)) != ShapeParser::kRecordEnd) {
        if (rc & ShapeParser::kNewStyles) break;
    }
    ASSERT_EQ(rc & ShapeParser::kNewStyles, ShapeParser::kNewStyles);
    // The first tables held one fill and one line, so the base moves to 2. Indices start again at
    // 1 in the new table, but depth keys go on: fill 1 now gets 2 + 1 = 3.
    EXPECT_EQ(p.parser.styleBase, 2u);
    EXPECT_EQ(p.parser.fillCount, 1u);
    EXPECT_EQ(p.parser.FillPaint(1)->depthKey, 3u);
    EXPECT_EQ(p.parser.FillPaint(1)->colour.Red(), 255u);
    while (p.parser.NextRecord(&e) != ShapeParser::kRecordEnd) {
    }
    EXPECT_FALSE(p.parser.HasError());
}

// Line widths: plain and morph forms, scaled by the matrix or by the stage scale.
TEST(ShapeParser, LineWidthRules) {
    // Flag 0x02 alone scales the width by the x component and 0x04 alone by the y component. With
    // both set the matrix is ignored and the width is width * stageScale / 20. In the last row 40
    // * 0 / 20 is 0, which is raised to 1.
    struct Case {
        int tag;
        uint16_t flags;
        Matrix matrix;
        int32_t stageScale;
        uint16_t expected;
    } cases[] = {
        {22, 0, Matrix::Fixed(0x20000, 0, 0, 0x20000, 0, 0), 1, 80},           // scaled by 2
        {83, 0x06, Matrix::Fixed(0x20000, 0, 0, 0x20000, 0, 0), 4, 8},        // 40 x 4 / 20
        {83, 0x02, Matrix::Fixed(0x30000, 0, 0, 0x10000, 0, 0), 1, 120},      // x component
        {83, 0x04, Matrix::Fixed(0x30000, 0, 0, 0x10000, 0, 0), 1, 40},       // y component
        {83, 0x06, Matrix::Fixed(0x100, 0, 0, 0x100, 0, 0), 0, 1},            // at least 1
    };
    for (const Case& c : cases) {
        ShapeWriter s(c.tag);
        LineStyle l;
        l.width = 40;
        l.flags = c.flags;
        s.Line(s.AddLine(l)).Move(0, 0).LineTo(10, 0);
        Parsed p(s.Records(), c.tag, c.matrix);
        // Widths are worked out while the styles are read, so the stage scale has to be in place
        // before ReadStyles.
        p.parser.stageScale = c.stageScale;
        ASSERT_TRUE(p.parser.ReadStyles());
        ASSERT_EQ(p.parser.lineCount, 1u);
        EXPECT_EQ(p.parser.LineStyle(1)->width, c.expected) << "tag " << c.tag << " flags " << c.flags;
    }
}

TEST(ShapeParser, LineFlagsByteFormAndMiterLimit) {
    // Form 1: one byte b gives (b >> 6) << 8 | b; join 2 reads a miter limit of at least 1.0.
    std::vector<uint8_t> bytes = {0x00, 0x01, 40, 0, 0xE0, 0x80, 0x00, 0x10, 0x20, 0x30, 0xFF, 0x01};
    Parsed p(bytes, 32);
    // Overrides the line format that the constructor chose for tag 32, so it must come after
    // construction and before ReadStyles.
    p.parser.lineFormat = ShapeParser::kLinesFlagsByte;
    ASSERT_TRUE(p.parser.ReadStyles());
    ASSERT_FALSE(p.parser.HasError());
    const ShapeLineStyle* l = p.parser.LineStyle(1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->flags, 0x3E0);
    EXPECT_EQ(l->miterLimit, 256);
    EXPECT_EQ(l->paint->colour.Red(), 0x10u);
    EXPECT_EQ(l->paint->colour.Blue(), 0x30u);
}

TEST(ShapeParser, LineWithFillReadsAFillStyle) {
    ShapeWriter s(kTagCodeShape4);
    LineStyle l;
    l.width = 20;
    l.flags = 0x20;  // miter join
    l.miter = 0x300;
    l.hasFill = true;
    l.fill = FillStyle::Gradient(0x10, Matrix(), {{0, 0xFF000000}, {255, 0xFFFFFFFF}});
    s.Line(s.AddLine(l)).Move(0, 0).LineTo(10, 0);
    Parsed p(s.Records(), 83);
    ASSERT_TRUE(p.parser.ReadStyles());
    ASSERT_FALSE(p.parser.HasError());
    EXPECT_EQ(p.parser.LineStyle(1)->paint->kind, RasterPaint::kGradient);
    // The limit 0x300 is 3.0, above the minimum, so it is kept as written.
    EXPECT_EQ(p.parser.LineStyle(1)->miterLimit, 0x300);
    // With no fills in the table, the first line takes the first depth key.
    EXPECT_EQ(p.parser.LineStyle(1)->paint->depthKey, 1u);
}

// Every truncation of a shape with every style kind stops with the error flag or at the
// end record, inside the buffer.
TEST(ShapeParser, EveryTruncationStopsCleanly) {
    ShapeWriter s(kTagCodeShape4);
    s.AddFill(FillStyle::Solid(0x80FF0000));
    s.AddFill(FillStyle::Gradient(0x13, Matrix(), {{0, 0xFF000000}, {255, 0xFFFFFFFF}}, 1, 64));
    s.AddFill(FillStyle::Bitmap(0x41, 7, Matrix()));
    LineStyle l;
    l.flags = 0x20;
    s.AddLine(l);
    s.Fill0(1).Fill1(2).Line(1).Rect(0, 0, 500, 500).Ellipse(200, 200, 100, 50);
    std::vector<uint8_t> whole = s.Records();
    // The loop stops short of the whole length, as only a cut shape has to raise the error flag.
    for (size_t n = 0; n < whole.size(); n++) {
        // Each length gets a buffer of its own instead of a smaller size over the full data, so a
        // read past the end leaves the vector and a memory checker can notice it.
        std::vector<uint8_t> part(whole.begin(), whole.begin() + long(n));
        Parsed p(part, 83);
        RenderScene scene(8, 8, DibSurface::kArgb32, 1);
        ShapeTarget target;
        target.pool = &scene.edgePool;
        p.parser.target = &target;
        p.parser.BuildShapeEdges(true, false);
        EXPECT_TRUE(p.parser.HasError()) << "length " << n;
        // Whatever was built before the cut still belongs to the target and must be returned while
        // this pass's pool exists.
        FreeEdgeList(&scene.edgePool, target.edges);
        FreeRasterPaintList(target.paints);
    }
}

// ---- Bitmap fills -------------------------------------------------------------------------

struct BitmapCapture {
    static const Definition* Find(void* context, uint16_t id) {
        auto* self = static_cast<BitmapCapture*>(context);
        // Only the id of the one bitmap is known; any other gives null, which the parser has to
        // accept.
        return id == self->bitmap.id ? &self->bitmap : nullptr;
    }
    static bool Make(RasterPaint*, const Definition*, const Matrix& m, uint8_t type, const ColorTransform&) {
        last = m;
        lastType = type;
        calls++;
        return true;
    }
    Definition bitmap{nullptr, 7, kKindBitmap, 20};
    static inline Matrix last;
    static inline uint8_t lastType = 0;
    static inline int calls = 0;
};

TEST(ShapeParser, BitmapFillGoesToThePaintMakerWithItsRasterMapping) {
    BitmapCapture capture;
    BitmapCapture::calls = 0;
    // Bitmap pixels to twips: 20 twips a pixel; drawn at 1/20: one bitmap pixel a pixel.
    Parsed p(OneFill(FillStyle::Bitmap(0x42, 7, Matrix::Fixed(20 << 16, 0, 0, 20 << 16, 0, 0))), 32,
             TwipsToPixels());
    p.host.version = 7;
    p.parser.findCharacter = BitmapCapture::Find;
    p.parser.findContext = &capture;
    p.parser.makeBitmapPaint = BitmapCapture::Make;
    // Type 0x42 is passed on as 0x40 because of this flag, which must be set before ReadStyles
    // since the maker is called from there.
    p.parser.forceSmoothing = true;
    ASSERT_TRUE(p.parser.ReadStyles());
    EXPECT_EQ(BitmapCapture::calls, 1);
    EXPECT_EQ(BitmapCapture::lastType, 0x40);  // smoothing forced on
    EXPECT_NEAR(BitmapCapture::last.a, 0x10000, 8);  // the 1/20 matrix rounds
    EXPECT_NEAR(BitmapCapture::last.d, 0x10000, 8);
}

TEST(ShapeParser, UnknownBitmapIdLeavesThePaintEmpty) {
    BitmapCapture capture;
    BitmapCapture::calls = 0;
    // The fill asks for id 9 while the capture knows only 7. The lookup fails, the maker is not
    // called, and the paint stays fully transparent without the data counting as corrupt.
    Parsed p(OneFill(FillStyle::Bitmap(0x40, 9, Matrix())));
    p.parser.findCharacter = BitmapCapture::Find;
    p.parser.findContext = &capture;
    p.parser.makeBitmapPaint = BitmapCapture::Make;
    ASSERT_TRUE(p.parser.ReadStyles());
    EXPECT_FALSE(p.parser.HasError());
    EXPECT_EQ(BitmapCapture::calls, 0);
    EXPECT_EQ(p.parser.FillPaint(1)->colour.Alpha(), 0u);
}

TEST(BitmapFillMatrix, ZeroScaleGivesTheIdentity) {
    Matrix out;
    // A zero x scale with no rotation flattens the bitmap onto a line, so the matrix has no
    // inverse.
    Matrix zero = Matrix::Fixed(0, 0, 0, 0x10000, 0, 0);
    for (bool floatForm : {false, true}) {
        // Fills the result with other values first, so the checks prove that the identity was
        // written and not merely left over.
        out = Matrix::Fixed(1, 2, 3, 4, 5, 6);
        ComputeBitmapFillMatrix(Matrix(), zero, 1, &out, floatForm);
        EXPECT_EQ(out.a, 0x10000);
        EXPECT_EQ(out.d, 0x10000);
        EXPECT_EQ(out.b, 0);
        EXPECT_EQ(out.tx, 0);
    }
}

TEST(BitmapFillMatrix, UprightScaleInvertsInBothForms) {
    // Fill: bitmap pixel to 40 twips, placed at 200 twips; object: twips / 20 at raster scale 4.
    Matrix fill = Matrix::Fixed(40 << 16, 0, 0, 40 << 16, 200, 100);
    // One bitmap pixel covers 40 * 4 / 20 = 8 raster units, or 2 window pixels at raster scale 4,
    // so the inverse scale is 0.5. The origin, 200 twips across, is window pixel 10, and -10 * 0.5
    // gives tx -5; 100 twips down gives ty -2.5. The integer division makes the matrix slightly
    // small, hence the tolerances.
    Matrix object = Matrix::Fixed(65536 * 4 / 20, 0, 0, 65536 * 4 / 20, 0, 0);
    for (bool floatForm : {false, true}) {
        Matrix out;
        ComputeBitmapFillMatrix(object, fill, 4, &out, floatForm);
        // Two window pixels a bitmap pixel: a is 0.5; the origin at window pixel 10, 5.
        EXPECT_NEAR(out.a, 0x8000, 8) << floatForm;
        EXPECT_NEAR(out.d, 0x8000, 8);
        EXPECT_NEAR(out.tx, -(5 << 16), 64);
        EXPECT_NEAR(out.ty, -(5 << 15), 64);
    }
}

TEST(BitmapFillMatrix, RotatedFillUsesTheGeneralInverse) {
    // Both diagonal terms are zero, so taking reciprocals of a and d cannot work. Combined with
    // 1/20 the mapping is b = 1, c = -1 with determinant 1, and its inverse has b = -1 and c = 1.
    Matrix fill = Matrix::Fixed(0, 20 << 16, -(20 << 16), 0, 0, 0);  // a quarter turn, 20 twips a pixel
    Matrix object = Matrix::Fixed(65536 / 20, 0, 0, 65536 / 20, 0, 0);
    for (bool floatForm : {false, true}) {
        Matrix out;
        ComputeBitmapFillMatrix(object, fill, 1, &out, floatForm);
        EXPECT_NEAR(out.a, 0, 16) << floatForm;
        EXPECT_NEAR(out.b, -0x10000, 16);
        EXPECT_NEAR(out.c, 0x10000, 16);
    }
}

}  // namespace
