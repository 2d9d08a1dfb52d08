#pragma once
// Builds shape records for tests: fill and line style tables and the bit-packed edge and
// style-change records, as the body of a shape tag or a morph shape tag. Colours are
// 0xAARRGGBB; coordinates are absolute twips (the writer makes the deltas).
//
//   ShapeWriter s(kTagCodeShape3);
//   int red = s.AddFill(FillStyle::Solid(0xFFFF0000));
//   s.Fill1(red).Rect(0, 0, 2000, 1000);
//   movie.Tag(kTagCodeShape3, s.ShapeTagBody(1, Rect::FromPoints(0, 0, 2000, 1000)));

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/Matrix.h"
#include "foundation/Rect.h"
#include "movie/TagTable.h"
#include "movie/TagWriter.h"
#include "support/BitmapWriter.h"

class RasterPaint;

struct FillStyle {
    uint8_t type = 0;  // 0 solid, 0x10 linear, 0x12 radial, 0x13 focal, 0x40..0x43 bitmap
    uint32_t argb = 0xFF000000;
    Matrix matrix;
    uint8_t modes = 0;  // spread << 2 | interpolation, written in the high nibble
    std::vector<std::pair<uint8_t, uint32_t>> stops;
    int16_t focal = 0;
    uint16_t bitmapId = 0;

    static FillStyle Solid(uint32_t argb);
    static FillStyle Gradient(uint8_t type, const Matrix& m, std::vector<std::pair<uint8_t, uint32_t>> stops,
                              uint8_t spread = 0, int16_t focal = 0);
    static FillStyle Bitmap(uint8_t type, uint16_t id, const Matrix& m);
    // The gradient matrix that maps the square -16384..16384 onto a box of twips.
    static Matrix GradientBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, double angleDegrees = 0);
};

struct LineStyle {
    uint16_t width = 20;
    uint32_t argb = 0xFF000000;
    uint16_t flags = 0;  // the flag word of the second form
    uint16_t miter = 768;
    bool hasFill = false;
    FillStyle fill;
};

// One morph fill: start and end of every field (the end's type is ignored).
struct MorphFillStyle {
    FillStyle start;
    FillStyle end;
};

struct MorphLineStyle {
    LineStyle start;
    LineStyle end;  // width and colour only
};

// Records of one shape outline (and its style tables for a plain shape).
class ShapeWriter {
public:
    // 2, 22, 32, 83 for plain shapes; 46 or 84 for the start and end shapes of a morph.
    explicit ShapeWriter(int tagCode);

    int AddFill(const FillStyle& fill);   // answers the style index
    int AddLine(const LineStyle& line);

    ShapeWriter& Move(int32_t x, int32_t y);
    ShapeWriter& Fill0(int index);
    ShapeWriter& Fill1(int index);
    ShapeWriter& Line(int index);
    // A new style table from here on; the following Add calls fill it.
    ShapeWriter& NewStyles();
    ShapeWriter& LineTo(int32_t x, int32_t y);
    ShapeWriter& CurveTo(int32_t cx, int32_t cy, int32_t x, int32_t y);
    // An outline of four lines, clockwise from (x0, y0).
    ShapeWriter& Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // An ellipse of eight quadratic segments.
    ShapeWriter& Ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry);
    // Sets index bit counts wider than needed (for tests of wide fields).
    ShapeWriter& ForceIndexBits(int fillBits, int lineBits);

    // Style tables, index bits and records (what the shape parser reads).
    std::vector<uint8_t> Records() const;
    // Index bits and records only (a glyph outline or a morph's end shape).
    std::vector<uint8_t> RecordsWithoutStyles() const;
    // A whole shape tag body: id, bounds (tag 83: edge bounds and a flags byte) and records.
    std::vector<uint8_t> ShapeTagBody(uint16_t id, const ::Rect& bounds) const;

    // Morph bodies: tag 46 or 84 from a start and an end shape of the same structure.
    static std::vector<uint8_t> MorphRecords(int tagCode, const std::vector<MorphFillStyle>& fills,
                                             const std::vector<MorphLineStyle>& lines, const ShapeWriter& start,
                                             const ShapeWriter& end);
    static std::vector<uint8_t> MorphTagBody(int tagCode, uint16_t id, const ::Rect& startBounds,
                                             const ::Rect& endBounds, const std::vector<MorphFillStyle>& fills,
                                             const std::vector<MorphLineStyle>& lines, const ShapeWriter& start,
                                             const ShapeWriter& end);

    static void WriteFillStyle(TagWriter& w, const FillStyle& f, bool withAlpha);
    static void WriteLineStyle(TagWriter& w, const LineStyle& l, int tagCode);

private:
    struct Op {
        int kind;  // 0 change, 1 line, 2 curve, 3 new styles
        int flags;
        int32_t x, y, cx, cy;
        int fill0, fill1, line;
        int table;
    };
    struct Table {
        std::vector<FillStyle> fills;
        std::vector<LineStyle> lines;
    };
    Op& PendingChange();
    void WriteTable(TagWriter& w, const Table& t) const;
    void WriteRecords(TagWriter& w, bool withTables) const;
    static int IndexBits(size_t count);

    int tagCode;
    std::vector<Table> tables;
    std::vector<Op> ops;
    int32_t penX = 0, penY = 0;
    int forcedFillBits = -1, forcedLineBits = -1;
};

// A matrix from twips to pixels: scale 1/20 and a pixel offset.
Matrix TwipsToPixels(double scale = 1, double dx = 0, double dy = 0);

class MovieWriter;
// The shapes demo: gradient and stroked shapes moving and turning, a morph running
// through its ratios, a sprite whose clip layer masks a moving stripe pattern and a
// turning card filled with a bitmap, over `frames` frames on a 550 x 400 stage.
// `scripted` adds a round clip named "marker" near the top edge (centre y kDemoMarkerY
// pixels) and a script: a function defined in the first frame and called once a frame
// counts the frames, traces "counter N" and sets the marker's _x to
// kDemoMarkerStartX + N * kDemoMarkerStepX pixels. It also adds a button in the
// bottom-left corner (kDemoButton* pixels) that turns from its up colour to its over
// colour under the pointer and to its down colour while pressed, and traces
// "button released" on release.
constexpr int kDemoMarkerStartX = 40;
constexpr int kDemoMarkerStepX = 18;
constexpr int kDemoMarkerY = 18;
constexpr int kDemoMarkerRadius = 12;  // pixels, the outline included
constexpr int kDemoButtonX = 12;
constexpr int kDemoButtonY = 360;
constexpr int kDemoButtonWidth = 64;
constexpr int kDemoButtonHeight = 28;
constexpr uint32_t kDemoButtonUp = 0xFF2A5C8A;
constexpr uint32_t kDemoButtonOver = 0xFFE0A020;
constexpr uint32_t kDemoButtonDown = 0xFFC03030;
void WriteShapesDemo(MovieWriter& movie, int frames, bool scripted = false,
                     const std::function<void(MovieWriter&, int)>& beforeShowFrame = {});
