/*
 * Encodes vector shapes and morphs as SWF shape records and uses them to write a complete demo
 * movie. Drawing calls append operations with absolute twip coordinates, and styles go into tables
 * that are addressed by 1-based index. Nothing is encoded until the records are requested; then
 * the operations are replayed in order and turned into bit-packed deltas, with a running pen
 * position and the current index widths as shared state. The tag-body methods put ids and bounds
 * in front of those records. The demo defines its characters first and then places and moves them
 * frame by frame, optionally with scripts.
 */
#include "support/ShapeWriter.h"
#include "support/DemoPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"

namespace {

// These number the operations in memory and are not written out; the replay derives the record
// bits from them.
constexpr int kChange = 0, kLineOp = 1, kCurveOp = 2, kNewStylesOp = 3;
// An edge record stores its bit width minus 2 in four bits, so the widest delta has 15 + 2 = 17
// bits, sign included: -65536 to 65535.
constexpr int kMaxEdgeBits = 17;

// Colours are held as ARGB but written red, green, blue and then alpha: 0x80FF4020 becomes FF 40
// 20 80, or FF 40 20 without alpha.
void WriteArgb(TagWriter& w, uint32_t argb, bool withAlpha) {
    w.WriteU8(argb >> 16 & 0xFF);
    w.WriteU8(argb >> 8 & 0xFF);
    w.WriteU8(argb & 0xFF);
    if (withAlpha) w.WriteU8(argb >> 24);
}

// The byte 0xff announces a 16-bit count, so 255 itself must take the long form too: 254 is one
// byte, 255 is 0xff followed by the 16-bit value.
void WriteCount(TagWriter& w, size_t n) {
    if (n >= 0xff) {
        w.WriteU8(0xff);
        w.WriteU16(uint32_t(n));
    } else {
        w.WriteU8(uint32_t(n));
    }
}

// Finds one width that fits all the values. It starts at 2 because edge records store the width
// minus 2, which must not go below zero even when each delta is 0.
int Bits(std::initializer_list<int32_t> values) {
    int n = 2;
    for (int32_t v : values) n = std::max(n, SignedBitLength(v));
    return n;
}

// Here `modes` holds the spread in bits 2-3 and the interpolation in bits 0-1; the written byte
// wants them in bits 6-7 and 4-5, above the stop count. Spread 2 with three stops is modes 8 and
// gives 0x80 | 3 = 0x83. Four bits of count limit a gradient to 15 stops.
uint8_t ModesByte(uint8_t modes, size_t count) {
    return uint8_t(((modes >> 2) & 3) << 6 | (modes & 3) << 4 | (count & 15));
}

bool IsGradient(uint8_t type) { return type == 0x10 || type == 0x12 || type == 0x13; }
bool IsBitmap(uint8_t type) { return type >= 0x40 && type <= 0x43; }

// Writes start and end values side by side. The kind of fill, the modes, the stop count and the
// bitmap id come from the start style alone, so the end style must be of the same kind for its
// values to mean anything.
void WriteMorphFill(TagWriter& w, const MorphFillStyle& f) {
    w.WriteU8(f.start.type);
    if (IsGradient(f.start.type)) {
        MovieWriter::WriteMatrix(w, f.start.matrix);
        MovieWriter::WriteMatrix(w, f.end.matrix);
        w.WriteU8(ModesByte(f.start.modes, f.start.stops.size()));
        for (size_t i = 0; i < f.start.stops.size() && i < 15; i++) {
            // When the end list is shorter, the start stop is repeated as its own end and so stays
            // still during the morph. Surplus end stops are ignored.
            auto end = i < f.end.stops.size() ? f.end.stops[i] : f.start.stops[i];
            w.WriteU8(f.start.stops[i].first);
            WriteArgb(w, f.start.stops[i].second, true);
            w.WriteU8(end.first);
            WriteArgb(w, end.second, true);
        }
        if (f.start.type == 0x13) {
            w.WriteU16(uint16_t(f.start.focal));
            w.WriteU16(uint16_t(f.end.focal));
        }
    } else if (IsBitmap(f.start.type)) {
        w.WriteU16(f.start.bitmapId);
        MovieWriter::WriteMatrix(w, f.start.matrix);
        MovieWriter::WriteMatrix(w, f.end.matrix);
    } else {
        WriteArgb(w, f.start.argb, true);
        WriteArgb(w, f.end.argb, true);
    }
}

}  // namespace

FillStyle FillStyle::Solid(uint32_t argb) {
    FillStyle f;
    f.argb = argb;
    return f;
}

FillStyle FillStyle::Gradient(uint8_t type, const Matrix& m, std::vector<std::pair<uint8_t, uint32_t>> stops,
                              uint8_t spread, int16_t focal) {
    FillStyle f;
    f.type = type;
    f.matrix = m;
    f.stops = std::move(stops);
    // Leaves the interpolation bits at zero and puts the spread where ModesByte looks for it.
    f.modes = uint8_t(spread << 2);
    f.focal = focal;
    return f;
}

FillStyle FillStyle::Bitmap(uint8_t type, uint16_t id, const Matrix& m) {
    FillStyle f;
    f.type = type;
    f.bitmapId = id;
    f.matrix = m;
    return f;
}

// Builds the matrix that carries the gradient square, -16384 to 16384 on both axes, onto a box in
// twips, turned about the box's centre. For x from -1100 to 1100 the scale is 2200 / 32768, or
// 4400 in 16.16, and 16384 * 4400 / 65536 is 1100 again. The scaling happens before the turn, so
// at 90 degrees the box's width runs down the y axis.
Matrix FillStyle::GradientBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, double angleDegrees) {
    double sx = (x1 - x0) / 32768.0, sy = (y1 - y0) / 32768.0;
    double r = angleDegrees * 3.14159265358979323846 / 180;
    double a = std::cos(r) * sx, b = std::sin(r) * sx, c = -std::sin(r) * sy, d = std::cos(r) * sy;
    return Matrix::Fixed(int32_t(std::lround(a * 65536)), int32_t(std::lround(b * 65536)),
                         int32_t(std::lround(c * 65536)), int32_t(std::lround(d * 65536)), (x0 + x1) / 2,
                         (y0 + y1) / 2);
}

// One table exists from the start, so tables.back() and tables[0] are valid even for a shape
// without styles.
ShapeWriter::ShapeWriter(int code) : tagCode(code) { tables.emplace_back(); }

// The index returned counts from 1 within the newest table, because 0 in a record selects no fill.
// After NewStyles the numbering starts again, and indices obtained earlier no longer refer to the
// same styles.
int ShapeWriter::AddFill(const FillStyle& fill) {
    tables.back().fills.push_back(fill);
    return int(tables.back().fills.size());
}

int ShapeWriter::AddLine(const LineStyle& line) {
    tables.back().lines.push_back(line);
    return int(tables.back().lines.size());
}

// Lets consecutive Move, Fill0, Fill1 and Line calls share one change record; setting the same
// property twice before an edge keeps the last value. An edge or a new style table ends the
// sharing. Use the reference before another operation is appended.
ShapeWriter::Op& ShapeWriter::PendingChange() {
    if (ops.empty() || ops.back().kind != kChange) ops.push_back(Op{kChange, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    return ops.back();
}

ShapeWriter& ShapeWriter::Move(int32_t x, int32_t y) {
    Op& op = PendingChange();
    op.flags |= 0x01;
    op.x = x;
    op.y = y;
    // The pen is tracked only so that LineTo can measure its delta; the operation itself keeps
    // absolute coordinates.
    penX = x;
    penY = y;
    return *this;
}

ShapeWriter& ShapeWriter::Fill0(int index) {
    Op& op = PendingChange();
    op.flags |= 0x02;
    op.fill0 = index;
    return *this;
}

ShapeWriter& ShapeWriter::Fill1(int index) {
    Op& op = PendingChange();
    op.flags |= 0x04;
    op.fill1 = index;
    return *this;
}

ShapeWriter& ShapeWriter::Line(int index) {
    Op& op = PendingChange();
    op.flags |= 0x08;
    op.line = index;
    return *this;
}

// Opens an empty table and remembers its position. Styles can still be added to it after this
// call, since the table is written only when the records are encoded.
ShapeWriter& ShapeWriter::NewStyles() {
    tables.emplace_back();
    ops.push_back(Op{kNewStylesOp, 0x10, 0, 0, 0, 0, 0, 0, 0, int(tables.size() - 1)});
    return *this;
}

// A line too long for one edge record is halved until each piece fits. From x = 0 to 100000 the
// delta exceeds 65535, so the line becomes two records of 50000 each.
ShapeWriter& ShapeWriter::LineTo(int32_t x, int32_t y) {
    if (Bits({x - penX, y - penY}) > kMaxEdgeBits) {
        // The sum is taken in 64 bits because two large coordinates could overflow 32.
        int32_t mx = int32_t((int64_t(penX) + x) / 2), my = int32_t((int64_t(penY) + y) / 2);
        LineTo(mx, my);
        return LineTo(x, y);
    }
    ops.push_back(Op{kLineOp, 0, x, y, 0, 0, 0, 0, 0, 0});
    penX = x;
    penY = y;
    return *this;
}

// Curves are not split as lines are: the steps from pen to control point and from control point to
// anchor must each fit in 17 signed bits.
ShapeWriter& ShapeWriter::CurveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
    ops.push_back(Op{kCurveOp, 0, x, y, cx, cy, 0, 0, 0, 0});
    penX = x;
    penY = y;
    return *this;
}

// Runs clockwise on a screen whose y axis points down, so the inside lies to the right of travel,
// the side that Fill1 paints. The last line returns to the start and closes the outline.
ShapeWriter& ShapeWriter::Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Move(x0, y0);
    return LineTo(x1, y0).LineTo(x1, y1).LineTo(x0, y1).LineTo(x0, y0);
}

// Approximates the ellipse by eight quadratic curves of 45 degrees. Each control point sits at the
// middle angle, pushed out by 1 / cos(22.5 degrees), where the tangents of both ends meet. With
// both radii 1000 the first curve goes from (1000, 0) by way of (1000, 414) to (707, 707). The
// eighth ends at 360 degrees, which rounds to the starting point, so the outline closes.
ShapeWriter& ShapeWriter::Ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
    const double k = 1 / std::cos(3.14159265358979323846 / 8);
    auto at = [&](double degrees, double scale, int32_t* x, int32_t* y) {
        double r = degrees * 3.14159265358979323846 / 180;
        *x = cx + int32_t(std::lround(std::cos(r) * rx * scale));
        *y = cy + int32_t(std::lround(std::sin(r) * ry * scale));
    };
    int32_t x, y;
    at(0, 1, &x, &y);
    Move(x, y);
    for (int i = 1; i <= 8; i++) {
        int32_t qx, qy;
        at(i * 45 - 22.5, k, &qx, &qy);
        at(i * 45, 1, &x, &y);
        CurveTo(qx, qy, x, y);
    }
    return *this;
}

// Overrides the index widths in the first header only; a later style table sets widths from its
// own counts. A negative value leaves the width to be counted.
ShapeWriter& ShapeWriter::ForceIndexBits(int fillBits, int lineBits) {
    forcedFillBits = fillBits;
    forcedLineBits = lineBits;
    return *this;
}

// Indices run from 0 (none) to count, so the width is that of count itself: three styles need 2
// bits, four need 3, and an empty list needs none.
int ShapeWriter::IndexBits(size_t count) { return BitLength(uint32_t(count)); }

// Solid colours and gradient stops carry alpha only when asked, while bitmap fills have no colour
// to write. The focal point follows the stops and belongs to type 0x13 alone.
void ShapeWriter::WriteFillStyle(TagWriter& w, const FillStyle& f, bool withAlpha) {
    w.WriteU8(f.type);
    if (IsGradient(f.type)) {
        MovieWriter::WriteMatrix(w, f.matrix);
        w.WriteU8(ModesByte(f.modes, f.stops.size()));
        for (size_t i = 0; i < f.stops.size() && i < 15; i++) {
            w.WriteU8(f.stops[i].first);
            WriteArgb(w, f.stops[i].second, withAlpha);
        }
        if (f.type == 0x13) w.WriteU16(uint16_t(f.focal));
    } else if (IsBitmap(f.type)) {
        w.WriteU16(f.bitmapId);
        MovieWriter::WriteMatrix(w, f.matrix);
    } else {
        WriteArgb(w, f.argb, withAlpha);
    }
}

// Tag 83 has the extended line style: a flags word, a miter limit if the join bits call for one,
// then a fill or an RGBA colour. Other codes write just width and colour, with alpha from code 32
// on, so flags, miter and fill are dropped there.
void ShapeWriter::WriteLineStyle(TagWriter& w, const LineStyle& l, int code) {
    w.WriteU16(l.width);
    if (code == 83) {
        // The fill bit is set from hasFill so that the flags announce the fill style written
        // below; a reader would otherwise take those bytes for a colour.
        w.WriteU16(l.flags | (l.hasFill ? 0x08 : 0));
        // Join bits equal to 0x20 mean a miter join, the one kind that is followed by a limit.
        if ((l.flags & 0x30) == 0x20) w.WriteU16(l.miter);
        if (l.hasFill) WriteFillStyle(w, l.fill, true);
        else WriteArgb(w, l.argb, true);
        return;
    }
    WriteArgb(w, l.argb, code >= 32);
}

void ShapeWriter::WriteTable(TagWriter& w, const Table& t) const {
    WriteCount(w, t.fills.size());
    for (const FillStyle& f : t.fills) WriteFillStyle(w, f, tagCode >= kTagCodeShape3);
    WriteCount(w, t.lines.size());
    for (const LineStyle& l : t.lines) WriteLineStyle(w, l, tagCode);
}

// Replays the operations into a bit stream. px and py follow the position a reader would have
// reached, since edges are stored as differences, and fillBits and lineBits hold the widths in
// force at that point. Without tables, the stream starts directly with the byte of index widths.
void ShapeWriter::WriteRecords(TagWriter& w, bool withTables) const {
    int fillBits = IndexBits(tables[0].fills.size()), lineBits = IndexBits(tables[0].lines.size());
    if (forcedFillBits >= 0) fillBits = forcedFillBits;
    if (forcedLineBits >= 0) lineBits = forcedLineBits;
    if (withTables) WriteTable(w, tables[0]);
    // Each width gets half a byte, so neither may exceed 15.
    w.WriteU8(uint32_t(fillBits << 4 | lineBits));
    int32_t px = 0, py = 0;
    for (const Op& op : ops) {
        switch (op.kind) {
        case kChange:
            w.WriteBits(0, 1);
            w.WriteBits(uint32_t(op.flags), 5);
            if (op.flags & 0x01) {
                // A move stores its width as it is, in five bits, and its coordinates count from
                // the shape's origin instead of the last pen position.
                int n = std::max(SignedBitLength(op.x), SignedBitLength(op.y));
                w.WriteBits(uint32_t(n), 5);
                w.WriteBits(uint32_t(op.x), n);
                w.WriteBits(uint32_t(op.y), n);
                px = op.x;
                py = op.y;
            }
            // The fields must follow in this order (move, fill0, fill1, line), because the reader
            // learns from the flags only which ones are present.
            if (op.flags & 0x02) w.WriteBits(uint32_t(op.fill0), fillBits);
            if (op.flags & 0x04) w.WriteBits(uint32_t(op.fill1), fillBits);
            if (op.flags & 0x08) w.WriteBits(uint32_t(op.line), lineBits);
            break;
        case kNewStylesOp: {
            w.WriteBits(0, 1);
            w.WriteBits(0x10, 5);
            // Style tables start on a byte boundary, so the bits left from the previous record are
            // padded out first.
            w.FlushBits();
            const Table& t = tables[size_t(op.table)];
            WriteTable(w, t);
            // Later change records index the new table, so their fields must have its widths from
            // here on; forced widths no longer apply.
            fillBits = IndexBits(t.fills.size());
            lineBits = IndexBits(t.lines.size());
            w.WriteU8(uint32_t(fillBits << 4 | lineBits));
            break;
        }
        case kLineOp: {
            int32_t dx = op.x - px, dy = op.y - py;
            // Both deltas share one width. A step of (100, 0) takes 8 bits, written as 6 in the
            // width field, followed by the short form with a single delta.
            int n = Bits({dx, dy});
            w.WriteBits(1, 1);
            w.WriteBits(1, 1);
            w.WriteBits(uint32_t(n - 2), 4);
            if (dx != 0 && dy != 0) {
                w.WriteBits(1, 1);
                w.WriteBits(uint32_t(dx), n);
                w.WriteBits(uint32_t(dy), n);
            } else {
                // Horizontal and vertical lines save a field: one bit tells the direction and one
                // delta follows. A line of no length also comes here and is written as a vertical
                // step of 0, so the edge is kept.
                w.WriteBits(0, 1);
                w.WriteBits(dx == 0 ? 1 : 0, 1);
                w.WriteBits(uint32_t(dx == 0 ? dy : dx), n);
            }
            px = op.x;
            py = op.y;
            break;
        }
        case kCurveOp: {
            // The control point is relative to the pen and the anchor is relative to the control
            // point. From (0, 0) with control (50, 0) and anchor (80, 20) the fields are 50, 0,
            // 30, 20.
            int32_t cdx = op.cx - px, cdy = op.cy - py, adx = op.x - op.cx, ady = op.y - op.cy;
            int n = Bits({cdx, cdy, adx, ady});
            w.WriteBits(1, 1);
            w.WriteBits(0, 1);
            w.WriteBits(uint32_t(n - 2), 4);
            w.WriteBits(uint32_t(cdx), n);
            w.WriteBits(uint32_t(cdy), n);
            w.WriteBits(uint32_t(adx), n);
            w.WriteBits(uint32_t(ady), n);
            px = op.x;
            py = op.y;
            break;
        }
        }
    }
    // Six zero bits, a change record without flags, end the shape. No operation can produce them
    // by accident, because the calls that create a change record set at least one flag.
    w.WriteBits(0, 6);
    w.FlushBits();
}

std::vector<uint8_t> ShapeWriter::Records() const {
    TagWriter w;
    WriteRecords(w, true);
    return std::vector<uint8_t>(w.Data(), w.Data() + w.Length());
}

// For places where the styles are kept elsewhere. Index widths still come from the first table
// unless they are forced.
std::vector<uint8_t> ShapeWriter::RecordsWithoutStyles() const {
    TagWriter w;
    WriteRecords(w, false);
    return std::vector<uint8_t>(w.Data(), w.Data() + w.Length());
}

std::vector<uint8_t> ShapeWriter::ShapeTagBody(uint16_t id, const ::Rect& bounds) const {
    TagWriter w;
    w.WriteU16(id);
    MovieWriter::WriteRect(w, bounds);
    // This tag has a second rectangle for the bounds without strokes, then a flags byte. The same
    // bounds serve for both, so the caller's rectangle should already allow for the stroke width.
    if (tagCode == kTagCodeShape4) {
        MovieWriter::WriteRect(w, bounds);
        w.WriteU8(0);
    }
    std::vector<uint8_t> out(w.Data(), w.Data() + w.Length());
    std::vector<uint8_t> records = Records();
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

// Lays out the end-shape offset, the paired styles, the start shape and the end shape. Both shapes
// are written without tables, and the start shape's fill and line numbers refer to the lists
// passed in here.
std::vector<uint8_t> ShapeWriter::MorphRecords(int code, const std::vector<MorphFillStyle>& fills,
                                               const std::vector<MorphLineStyle>& lines, const ShapeWriter& start,
                                               const ShapeWriter& end) {
    TagWriter w;
    w.WriteU32(0);  // end shape offset, patched below
    WriteCount(w, fills.size());
    for (const MorphFillStyle& f : fills) WriteMorphFill(w, f);
    WriteCount(w, lines.size());
    for (const MorphLineStyle& l : lines) {
        w.WriteU16(l.start.width);
        w.WriteU16(l.end.width);
        if (code == 84) {
            w.WriteU16(l.start.flags | (l.start.hasFill ? 0x08 : 0));
            // Flags and miter limit are shared by both ends of the morph and come from the start
            // style.
            if ((l.start.flags & 0x30) == 0x20) w.WriteU16(l.start.miter);
            if (l.start.hasFill) {
                WriteMorphFill(w, MorphFillStyle{l.start.fill, l.end.fill});
                // A filled line has no colour pair after it, so the rest of the loop body is
                // skipped.
                continue;
            }
        }
        WriteArgb(w, l.start.argb, true);
        WriteArgb(w, l.end.argb, true);
    }
    // Works on a copy because forcing the widths changes the writer. The start shape's own table
    // is normally empty and would give 0-bit indices, leaving no room for its style numbers; one
    // fill in the morph list makes the field 1 bit wide.
    ShapeWriter startShape = start;
    startShape.ForceIndexBits(IndexBits(fills.size()), IndexBits(lines.size()));
    startShape.WriteRecords(w, false);
    int32_t endOffset = w.Length();
    ShapeWriter endShape = end;
    // The end shape supplies geometry only and takes its styles from the start shape, so its index
    // fields have no width. It should not select any styles itself.
    endShape.ForceIndexBits(0, 0);
    endShape.WriteRecords(w, false);
    // The offset counts from just behind its own four bytes: an end shape at byte 60 is stored as
    // 56.
    w.PatchU32(0, uint32_t(endOffset - 4));
    return std::vector<uint8_t>(w.Data(), w.Data() + w.Length());
}

std::vector<uint8_t> ShapeWriter::MorphTagBody(int code, uint16_t id, const ::Rect& startBounds,
                                               const ::Rect& endBounds, const std::vector<MorphFillStyle>& fills,
                                               const std::vector<MorphLineStyle>& lines, const ShapeWriter& start,
                                               const ShapeWriter& end) {
    TagWriter w;
    w.WriteU16(id);
    MovieWriter::WriteRect(w, startBounds);
    MovieWriter::WriteRect(w, endBounds);
    // Tag 84 repeats both rectangles as the bounds without strokes and adds a flags byte. They go
    // in as start, end, start, end.
    if (code == 84) {
        MovieWriter::WriteRect(w, startBounds);
        MovieWriter::WriteRect(w, endBounds);
        w.WriteU8(0);
    }
    std::vector<uint8_t> out(w.Data(), w.Data() + w.Length());
    std::vector<uint8_t> records = MorphRecords(code, fills, lines, start, end);
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

// The scale turns twips into pixels, but the translation stays in twips, as RasterMatrix expects.
// Scale 1 gives 65536 / 20, rounded to 3277, and dx = 10 gives 200.
Matrix TwipsToPixels(double scale, double dx, double dy) {
    int32_t s = int32_t(std::lround(scale / 20 * 65536));
    return Matrix::Fixed(s, 0, 0, s, int32_t(std::lround(dx * 20)), int32_t(std::lround(dy * 20)));
}

namespace {

// Takes the position in twips and the angle in degrees; with y pointing down, a positive angle
// turns clockwise. At 90 degrees a is 0 and b is 65536.
Matrix Placement(double x, double y, double degrees = 0, double scale = 1) {
    double r = degrees * 3.14159265358979323846 / 180;
    int32_t a = int32_t(std::lround(std::cos(r) * scale * 65536)), b = int32_t(std::lround(std::sin(r) * scale * 65536));
    return Matrix::Fixed(a, b, -b, a, int32_t(std::lround(x)), int32_t(std::lround(y)));
}

// The first call puts a character on a depth and later ones change whatever stands there, so the
// same depth must be passed each time. On a move the id is filled in but not flagged as present. A
// negative ratio means none, while 0 is written as a real ratio.
void PlaceOrMove(MovieWriter& w, bool first, uint16_t id, uint16_t depth, const Matrix& m, int32_t ratio = -1,
                 uint16_t clipDepth = 0) {
    PlaceSpec p;
    p.flags = (first ? 0x02 : 0x01) | 0x04;
    p.id = id;
    p.depth = depth;
    p.matrix = m;
    if (ratio >= 0) {
        p.flags |= 0x10;
        p.ratio = uint16_t(ratio);
    }
    // The clipping depth goes with the first placement only; the object keeps it through later
    // moves.
    if (clipDepth && first) {
        p.flags |= 0x40;
        p.clipDepth = clipDepth;
    }
    w.Place(p);
}

// The demo's script. The first frame starts the count and defines `step`; every frame
// calls it once, so frame N traces "counter N" and shows the marker at that x.
const char kDemoFirstFrameScript[] = R"(
PushValues "counter" 0
SetVariable
DefineFunction step () {
  PushValues "counter" "counter"
  GetVariable
  Increment
  SetVariable
  PushValues "counter " "counter"
  GetVariable
  StringConcat
  Trace
  ; marker._x = start + counter * step (property 0 is _x)
  PushValues "marker" 0 START "counter"
  GetVariable
  PushValues STEP
  Multiply
  NumericAdd
  SetClipProperty
}
)";

// The first frame's script with the marker's start and step put in.
std::string DemoFirstFrameScript() {
    std::string text = kDemoFirstFrameScript;
    auto put = [&text](const char* name, int value) {
        // Replaces the first exact match. The placeholders are in capitals so that the lower-case
        // function name `step` and the words in the script's comment are left alone. A name that
        // is not in the text would make replace throw.
        text.replace(text.find(name), std::strlen(name), std::to_string(value));
    };
    put("START", kDemoMarkerStartX);
    put("STEP", kDemoMarkerStepX);
    return text;
}

// Calls both functions without arguments and pops their results to leave the stack level. `step`
// must run first, as `follow` computes positions from the counter it has just raised.
const char kDemoStepScript[] = R"(
PushValues 0 "step"
CallFunction
Pop
PushValues 0 "follow"
CallFunction
Pop
)";

// _root.drawn.method(arguments): the arguments are pushed items, last first.
std::string DrawnCall(const char* method, const std::string& reversedArguments, int count) {
    // Pushes the arguments, their count, the object and the method name, the order CallMethod
    // takes them from the stack. With no arguments the leading space is left out, and the final
    // Pop discards the result.
    return "PushValues " + reversedArguments + (reversedArguments.empty() ? "" : " ") + std::to_string(count) +
           " \"drawn\"\nGetVariable\nPushValues \"" + method + "\"\nCallMethod\nPop\n";
}

// The drawing part of the first frame (the drawing methods exist from version 6): an empty
// clip "drawn" holding a flower of five curved petals with a radial gradient and an
// outline, and "attached", the library's "star" symbol. `follow` moves "drawn" to the
// pointer once the pointer has moved, else along the bottom; "attached" climbs the right
// edge. Both turn with the frame count.
std::string DemoDrawingScript() {
    // The pointer position is stored before the first call of `follow`, so a pointer that has not
    // moved yet is recognised as still. The two clips go to depths 30 and 31.
    std::string text = R"(
PushValues "lastMx" "_root"
GetVariable
PushValues "_xmouse"
GetMember
SetVariable
PushValues "lastMy" "_root"
GetVariable
PushValues "_ymouse"
GetMember
SetVariable
PushValues 30 "drawn" 2 "_root"
GetVariable
PushValues "createEmptyMovieClip"
CallMethod
Pop
PushValues 31 "attached" "star" 3 "_root"
GetVariable
PushValues "attachMovie"
CallMethod
Pop
)";
    text += DrawnCall("lineStyle", "100 0x603010 2", 3);
    // beginGradientFill("radial", colours, alphas, ratios, box, "pad", "rgb", -0.4)
    text += "PushValues -0.4 \"rgb\" \"pad\" \"matrixType\" \"box\" \"x\" -36 \"y\" -36 \"w\" 72 \"h\" 72 "
            "\"r\" 0 6\nMakeObject\nPushValues 255 110 0 3\nMakeArray\nPushValues 100 100 100 3\nMakeArray\n"
            "PushValues 0xA03010 0xF09030 0xFFF4B0 3\nMakeArray\nPushValues \"radial\" 8 \"drawn\"\nGetVariable\n"
            "PushValues \"beginGradientFill\"\nCallMethod\nPop\n";
    const double pi = 3.14159265358979323846;
    // Measures the angle clockwise from straight up and answers "x y" as text, rounded to
    // hundredths.
    auto at = [pi](double radius, double degrees) {
        const double a = degrees * pi / 180;
        return std::to_string(std::lround(radius * std::sin(a) * 100) / 100.0) + " " +
               std::to_string(std::lround(-radius * std::cos(a) * 100) / 100.0);
    };
    // Swaps the pair because arguments are pushed last first: "3 -5" becomes "-5 3".
    auto reversed = [](const std::string& xy) {
        const size_t space = xy.find(' ');
        return xy.substr(space + 1) + " " + xy.substr(0, space);
    };
    // The flower starts at radius 12, straight up. Each petal bends out towards a control point at
    // radius 46 halfway through its 72 degrees and comes back to radius 12; the fifth ends at 360
    // degrees, on the start.
    text += DrawnCall("moveTo", reversed(at(12, 0)), 2);
    for (int k = 0; k < 5; k++) {
        const std::string control = at(46, k * 72 + 36), anchor = at(12, (k + 1) * 72);
        // The anchor precedes the control point here, since curveTo takes the control point first
        // and the list is reversed.
        text += DrawnCall("curveTo", reversed(anchor) + " " + reversed(control), 4);
    }
    text += DrawnCall("endFill", "", 0);
    // `moved` is set at the first change of the pointer and not cleared again, so from then on the
    // flower stays with the pointer. Until then x is 110 + counter * 14 % 320: 124 on frame 1, and
    // 112 on frame 23, where 322 wraps to 2. The star's y is 340 - counter * 9 % 260, so it climbs
    // from 331 to near the top and starts over at the bottom.
    text += R"(
DefineFunction follow () {
  PushValues "mx" "_root"
  GetVariable
  PushValues "_xmouse"
  GetMember
  SetVariable
  PushValues "my" "_root"
  GetVariable
  PushValues "_ymouse"
  GetMember
  SetVariable
  PushValues "mx"
  GetVariable
  PushValues "lastMx"
  GetVariable
  Equals
  PushValues "my"
  GetVariable
  PushValues "lastMy"
  GetVariable
  Equals
  LogicalAnd
  IfTrue pointerStill
  PushValues "moved" true
  SetVariable
pointerStill:
  PushValues "lastMx" "mx"
  GetVariable
  SetVariable
  PushValues "lastMy" "my"
  GetVariable
  SetVariable
  PushValues "moved"
  GetVariable
  IfTrue following
  PushValues "drawn"
  GetVariable
  PushValues "_x" 110 "counter"
  GetVariable
  PushValues 14
  Multiply
  PushValues 320
  Modulo
  Add
  SetMember
  PushValues "drawn"
  GetVariable
  PushValues "_y" 320
  SetMember
  Jump placed
following:
  PushValues "drawn"
  GetVariable
  PushValues "_x" "mx"
  GetVariable
  SetMember
  PushValues "drawn"
  GetVariable
  PushValues "_y" "my"
  GetVariable
  SetMember
placed:
  PushValues "drawn"
  GetVariable
  PushValues "_rotation" "counter"
  GetVariable
  PushValues 6
  Multiply
  SetMember
  PushValues "attached"
  GetVariable
  PushValues "_x" 505
  SetMember
  PushValues "attached"
  GetVariable
  PushValues "_y" 340 "counter"
  GetVariable
  PushValues 9
  Multiply
  PushValues 260
  Modulo
  Subtract
  SetMember
  PushValues "attached"
  GetVariable
  PushValues "_rotation" 0 "counter"
  GetVariable
  PushValues 10
  Multiply
  Subtract
  SetMember
}
)";
    return text;
}

// 16: the library's "star" symbol, a sprite of shape 17 (a five-pointed star).
void WriteDemoStar(MovieWriter& w) {
    ShapeWriter star(kTagCodeShape3);
    LineStyle edge;
    edge.width = 30;
    edge.argb = 0xFF5A2A80;
    star.Fill1(star.AddFill(FillStyle::Solid(0xFFB070E0))).Line(star.AddLine(edge));
    const double pi = 3.14159265358979323846;
    // Even steps are points at radius 440 and odd ones notches at 180, 36 degrees apart. The
    // eleventh point falls on the first and closes the outline.
    for (int i = 0; i <= 10; i++) {
        const double r = i % 2 ? 180 : 440, a = i * pi / 5;
        const int32_t x = int32_t(std::lround(r * std::sin(a))), y = int32_t(std::lround(-r * std::cos(a)));
        if (i == 0) star.Move(x, y);
        else star.LineTo(x, y);
    }
    w.Tag(kTagCodeShape3, star.ShapeTagBody(17, Rect::FromPoints(-460, -460, 460, 460)));
    MovieWriter inner;
    PlaceOrMove(inner, true, 17, 1, Placement(0, 0));
    inner.ShowFrame().End();
    // The sprite follows the shape it places, and the export follows the sprite, so each id is
    // defined before it is used. The exported name is what the script passes to attachMovie.
    w.DefineSprite(16, inner, 1);
    w.Export({{16, "star"}});
}

}  // namespace

namespace {

constexpr uint16_t kDemoButtonId = 15;
constexpr uint16_t kDemoButtonDepth = 7;
constexpr int kButtonOverDownToOverUp = 3;  // the transition bit of a release

// Shapes 12-14 (up, over, down) and button 15 of them, with the up shape as its hit area.
void WriteDemoButton(MovieWriter& w) {
    const Rect face = Rect::Of(0, kDemoButtonWidth * 20, 0, kDemoButtonHeight * 20);
    const uint32_t colours[] = {kDemoButtonUp, kDemoButtonOver, kDemoButtonDown};
    std::vector<ButtonRecordEntry> records;
    for (uint16_t i = 0; i < 3; i++) {
        w.RectangleShape(uint16_t(12 + i), face, uint8_t(colours[i] >> 16), uint8_t(colours[i] >> 8), uint8_t(colours[i]));
        // Bits 0, 1 and 2 select the up, over and down states, and 0x08 marks the hit area. The
        // first record therefore gets 0x09 and the others 0x02 and 0x04.
        records.push_back(ButtonRecordEntry::Of(uint8_t(1 << i | (i == 0 ? 0x08 : 0)), uint16_t(12 + i), uint16_t(1 + i)));
    }
    ButtonConditionEntry release;
    release.transitions = 1 << kButtonOverDownToOverUp;
    release.actions = ActionAssembler::AssembleOrDie("Push \"button released\"\nTrace\nEnd");
    w.DefineButton2(kDemoButtonId, false, records, {release});
}

}  // namespace

// Writes the whole movie up to its end tag: a stage of 550 by 400 pixels, the characters, then
// `frames` frames. Characters come before the frames that place them. Without `scripted` there is
// no marker, button, star, picture or action.
void WriteShapesDemo(MovieWriter& w, int frames, bool scripted) {
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(24);
    w.BackgroundColor(0xF4, 0xF0, 0xE6);
    // 1: a radial ball with a dark outline.
    ShapeWriter ball(kTagCodeShape3);
    // The focal value is in 1/256 of the radius, so -90 moves the white highlight about a third of
    // the way to the left edge.
    int ballFill = ball.AddFill(FillStyle::Gradient(0x13, FillStyle::GradientBox(-1100, -1100, 1100, 1100),
                                                    {{0, 0xFFFFFFFF}, {90, 0xFFFF8040}, {255, 0xFF901000}}, 0, -90));
    LineStyle outline;
    outline.width = 60;
    outline.argb = 0xFF401000;
    ball.Fill1(ballFill).Line(ball.AddLine(outline)).Ellipse(0, 0, 1000, 1000);
    // The bounds leave room for the outline: radius 1000 plus half of the 60-twip line is 1030,
    // within 1100.
    w.Tag(kTagCodeShape3, ball.ShapeTagBody(1, Rect::FromPoints(-1100, -1100, 1100, 1100)));
    // 2: a bar with a linear gradient and a gradient stroke, turning.
    ShapeWriter bar(kTagCodeShape4);
    int barFill = bar.AddFill(FillStyle::Gradient(0x10, FillStyle::GradientBox(-1600, -400, 1600, 400),
                                                  {{0, 0xFF2050D0}, {128, 0xFF60E0F0}, {255, 0xFF2050D0}}));
    LineStyle edge;
    edge.width = 120;
    edge.hasFill = true;
    edge.fill = FillStyle::Gradient(0x10, FillStyle::GradientBox(-1600, -400, 1600, 400, 90),
                                    {{0, 0xFF102060}, {255, 0xFF80A0FF}});
    bar.Fill1(barFill).Line(bar.AddLine(edge)).Rect(-1600, -400, 1600, 400);
    w.Tag(kTagCodeShape4, bar.ShapeTagBody(2, Rect::FromPoints(-1700, -500, 1700, 500)));
    // 3: a morph from a green square to a purple ellipse.
    ShapeWriter square(kTagCodeMorphShape2), round(kTagCodeMorphShape2);
    // Both indices are 1 because they refer to the morph's style lists passed below, each with one
    // entry; this writer's own table stays empty.
    square.Fill1(1).Line(1).Move(-900, -900).LineTo(900, -900).LineTo(900, 900).LineTo(-900, 900).LineTo(-900, -900);
    round.Move(-1400, -600).CurveTo(0, -1400, 1400, -600).CurveTo(1800, 600, 0, 700).CurveTo(-1800, 600, -1400, -600);
    // Pair the square's four sides with the ellipse's three curves plus a closing one.
    round.LineTo(-1400, -600);
    MorphFillStyle morphFill;
    morphFill.start = FillStyle::Solid(0xFF30B050);
    morphFill.end = FillStyle::Solid(0xC08030C0);
    MorphLineStyle morphLine;
    morphLine.start.width = 40;
    morphLine.start.argb = 0xFF104020;
    morphLine.end.width = 160;
    morphLine.end.argb = 0xFF401060;
    w.Tag(kTagCodeMorphShape2,
          ShapeWriter::MorphTagBody(kTagCodeMorphShape2, 3, Rect::FromPoints(-1000, -1000, 1000, 1000),
                                    Rect::FromPoints(-1900, -1500, 1900, 800), {morphFill}, {morphLine}, square, round));
    // 4: the mask (an ellipse); 5: stripes to show through it.
    ShapeWriter mask(kTagCodeShape3);
    // As a mask only its outline counts; the black is not shown.
    mask.Fill1(mask.AddFill(FillStyle::Solid(0xFF000000))).Ellipse(0, 0, 1500, 1000);
    w.Tag(kTagCodeShape3, mask.ShapeTagBody(4, Rect::FromPoints(-1500, -1000, 1500, 1000)));
    ShapeWriter stripes(kTagCodeShape3);
    int dark = stripes.AddFill(FillStyle::Solid(0xFFD02050)), light = stripes.AddFill(FillStyle::Solid(0xFFFFD040));
    // Eight stripes, each 600 wide, cover -2400 to 2400 without gaps. Fill1 and the move that
    // begins Rect share one change record.
    for (int i = 0; i < 8; i++) stripes.Fill1(i % 2 ? dark : light).Rect(-2400 + i * 600, -1600, -1800 + i * 600, 1600);
    w.Tag(kTagCodeShape3, stripes.ShapeTagBody(5, Rect::FromPoints(-2400, -1600, 2400, 1600)));
    // 10: the sprite: mask at depth 1 clipping depth 2 (stripes moving inside it).
    MovieWriter inner;
    for (int f = 0; f < 24; f++) {
        // The mask is placed once and stays for the sprite's 24 frames, while the stripes slide
        // from x = -600 to -600 + 23 * 50 = 550.
        if (f == 0) PlaceOrMove(inner, true, 4, 1, Placement(0, 0), -1, 2);
        PlaceOrMove(inner, f == 0, 5, 2, Placement(-600 + f * 50, 0, 20));
        inner.ShowFrame();
    }
    inner.End();
    w.DefineSprite(10, inner, 24);

    // 6: a 16 x 16 bitmap of rings with a see-through corner; 7: a card filled with it,
    // 80 twips (4 stage pixels) a bitmap pixel, smoothed and clipped at its border.
    std::vector<uint32_t> rings;
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            const double r = std::hypot(x - 7.5, y - 7.5);
            const uint32_t alpha = x + y < 6 ? 0x60 : 0xFF;
            const uint32_t c = int(r) % 4 < 2 ? 0x2060C0 : (x + y) % 2 ? 0xF0C020 : 0xE08020;
            // Colours in this bitmap format are stored multiplied by alpha: 0x20 at alpha 0x60
            // becomes 32 * 96 / 255 = 12. At full alpha they are unchanged.
            auto pre = [alpha](uint32_t v) { return v * alpha / 255; };
            rings.push_back(alpha << 24 | pre(c >> 16 & 0xFF) << 16 | pre(c >> 8 & 0xFF) << 8 | pre(c & 0xFF));
        }
    }
    w.Tag(kTagCodeLosslessBitmap2, BitmapWriter::Lossless(kTagCodeLosslessBitmap2, 6, 5, 16, 16, {}, rings));
    ShapeWriter card(kTagCodeShape3);
    // Sixteen bitmap pixels of 80 twips make 1280, so the picture covers the card from -640 to 640
    // exactly.
    card.Fill1(card.AddFill(FillStyle::Bitmap(0x41, 6, Matrix::Fixed(80 << 16, 0, 0, 80 << 16, -640, -640))))
        .Rect(-640, -640, 640, 640);
    w.Tag(kTagCodeShape3, card.ShapeTagBody(7, Rect::FromPoints(-640, -640, 640, 640)));

    std::vector<uint8_t> firstScript, stepScript;
    if (scripted) {
        // 8: a round marker; 11: a clip holding it, placed as "marker" along the top edge.
        ShapeWriter dot(kTagCodeShape3);
        LineStyle ring;
        ring.width = 40;
        ring.argb = 0xFF0D3A33;
        dot.Fill1(dot.AddFill(FillStyle::Solid(0xFF20A080))).Line(dot.AddLine(ring)).Ellipse(0, 0, 240, 240);
        w.Tag(kTagCodeShape3, dot.ShapeTagBody(8, Rect::FromPoints(-260, -260, 260, 260)));
        MovieWriter marker;
        PlaceOrMove(marker, true, 8, 1, Placement(0, 0));
        marker.ShowFrame().End();
        w.DefineSprite(11, marker, 1);
        WriteDemoButton(w);
        WriteDemoStar(w);
        WriteDemoPicture(w);
        // The order matters: the first two parts define `step` and `follow` and create the clips,
        // and the last part calls both functions within the same frame.
        firstScript = ActionAssembler::AssembleOrDie(DemoFirstFrameScript() + DemoDrawingScript() + kDemoStepScript);
        stepScript = ActionAssembler::AssembleOrDie(kDemoStepScript);
    }

    for (int f = 0; f < frames; f++) {
        // Runs from 0 on the first frame to exactly 1 on the last; a single frame takes 0, which
        // avoids dividing by zero.
        double t = frames > 1 ? double(f) / (frames - 1) : 0;
        bool first = f == 0;
        PlaceOrMove(w, first, 7, 5, Placement(9400, 1500, -t * 90));
        PlaceOrMove(w, first, 2, 1, Placement(5500, 6300, t * 180));
        PlaceOrMove(w, first, 10, 2, Placement(2200 + t * 6000, 2000, 0, 0.9));
        // The ratio covers the full 16-bit range, so the first frame shows the pure square and the
        // last the pure ellipse. With three frames the middle ratio is 32768.
        PlaceOrMove(w, first, 3, 3, Placement(8600, 5600), int32_t(std::lround(t * 65535)));
        // The ball follows half a sine wave: y is 6000 at both ends and 2000 at the middle.
        PlaceOrMove(w, first, 1, 4, Placement(1200 + t * 8000, 6000 - std::sin(t * 3.14159265358979323846) * 4000));
        if (scripted) {
            if (first) {
                PlaceSpec p;
                // Placed directly because the instance needs a name, flag 0x20, for the script to
                // find it. The timeline does not move it again, which leaves its position to the
                // script.
                p.flags = 0x02 | 0x04 | 0x20;
                p.id = 11;
                p.depth = 6;
                p.matrix = Placement(kDemoMarkerStartX * 20, kDemoMarkerY * 20);
                p.name = "marker";
                w.Place(p);
                w.PlaceObject(kDemoButtonId, kDemoButtonDepth, Placement(kDemoButtonX * 20, kDemoButtonY * 20));
                PlaceDemoPicture(w);
            }
            // The actions go in before ShowFrame, so they belong to the frame being closed. Only
            // the first frame carries the definitions; later ones just call them.
            w.DoAction(first ? firstScript : stepScript);
        }
        w.ShowFrame();
    }
    w.End();
}
