/*
 * Decodes style tables and bit-packed records into paints, line styles and curves in raster units.
 * A caller sets the options, reads a style table or just the index sizes, then calls NextRecord
 * until it returns kRecordEnd; a table inside the records is read on the way and replaces the
 * current one. The reader's error flag is shared by all the steps and ends the record loop. Paints
 * are linked into one list as soon as they are made, so they have an owner even when a later field
 * is corrupt. The two free functions at the end invert fill matrices, so that a raster position
 * can be mapped back into the gradient or bitmap.
 */
#include "movie/ShapeParser.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "foundation/AffineInverse.h"
#include "movie/Definition.h"
#include "movie/ScaleGridState.h"
#include "movie/TagTable.h"
#include "render/Color16.h"
#include "render/GradientFill.h"
#include "render/Interpolation.h"
#include "render/PixelArithmetic.h"
#include "render/RasterHost.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"

namespace {

// Pens stay far inside the 32-bit range however many deltas a record list adds.
constexpr int32_t kPenLimit = 1 << 26;

// Sums arrive in 64 bits and are cut before narrowing: a pen at 67108864 that moves 5 further
// right stays where it is.
int32_t ClampPen(int64_t v) { return int32_t(v < -kPenLimit ? -kPenLimit : v > kPenLimit ? kPenLimit : v); }

// Adding one to alpha makes 255 the exact identity: 255 at alpha 127 gives 255 * 128 >> 8 = 127,
// at alpha 255 it stays 255.
uint32_t Premultiply(uint32_t c, uint32_t alpha) { return c * (alpha + 1) >> 8; }

// A missing rasteriser or a factor of zero or less counts as 1, so the result can be used as a
// divisor.
int32_t RasterScale(const Rasterizer* r) { return r && r->Scale() > 0 ? r->Scale() : 1; }

// Colours of the style records (red in the low byte) in and out of the working colour.
Color16 Color16FromRgba(uint32_t rgba) {
    Color16 c;
    // Set takes blue, green, red, alpha in that order, while red sits in the low byte here.
    c.Set(rgba >> 16 & 0xFF, rgba >> 8 & 0xFF, rgba & 0xFF, rgba >> 24);
    return c;
}

uint32_t RgbaFromColor16(const Color16& c) {
    return (c.Red() & 0xFF) | (c.Green() & 0xFF) << 8 | (c.Blue() & 0xFF) << 16 | (c.Alpha() & 0xFF) << 24;
}

// A matrix in doubles, so that composing and inverting do not round to fixed point at each step.
struct Affine {
    double a, b, c, d, tx, ty;
};

Affine AffineOf(const Matrix& m) { return {m.GetA(), m.GetB(), m.GetC(), m.GetD(), double(m.tx), double(m.ty)}; }

// m1 first, then m2.
Affine Then(const Affine& m1, const Affine& m2) {
    // The convention is x' = a*x + c*y + tx and y' = b*x + d*y + ty. Swapping the arguments gives
    // a different matrix as soon as offsets or rotation are involved.
    return {m2.a * m1.a + m2.c * m1.b,  m2.b * m1.a + m2.d * m1.b,  m2.a * m1.c + m2.c * m1.d,
            m2.b * m1.c + m2.d * m1.d,  m2.a * m1.tx + m2.c * m1.ty + m2.tx, m2.b * m1.tx + m2.d * m1.ty + m2.ty};
}

// On a zero or non-finite determinant it returns false and leaves the output untouched, so callers
// must supply their own fallback.
bool InvertAffine(const Affine& m, Affine* out) {
    double det = AffineDeterminant(m);
    if (det == 0 || !std::isfinite(det)) return false;
    Affine r;
    InvertLinearPart(m, det, &r);
    SetInverseOffset(m, &r);
    *out = r;
    return true;
}

// Must be asked before a double is converted to int32_t, as converting a NaN or an out-of-range
// value is undefined.
bool RoundsInto32(double v) { return std::isfinite(v) && v >= -2147483648.0 && v <= 2147483647.0; }

int32_t Saturate32(int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

}  // namespace

// A null host is replaced by the default one because later code uses host without testing it. Both
// tables start in the inline arrays and move to the heap only when a count exceeds them.
ShapeParser::ShapeParser(RasterHost* hostIn, Rasterizer* rasterizerIn, const uint8_t* data, int32_t length,
                         const Matrix& matrixIn)
    : host(hostIn ? hostIn : DefaultRasterHost()),
      rasterizer(rasterizerIn),
      matrix(matrixIn),
      fills(inlineFills),
      lines(inlineLines) {
    reader.Init(data, 0, length);
    for (RasterPaint*& p : inlineFills) p = nullptr;
    stageScale = RasterScale(rasterizer);
}

// Paints already handed to a target have left the list, so only undelivered ones are freed. The
// tables are deleted only when they are not the inline arrays.
ShapeParser::~ShapeParser() {
    FreeRasterPaintList(paints);
    if (fills != inlineFills) delete[] fills;
    if (lines != inlineLines) delete[] lines;
}

// Alpha goes by a threshold: every tag code from kTagCodeShape3 upwards reads colours with alpha.
// The flag-byte line form is never chosen here.
void ShapeParser::SetOptionsForTag(int tagCode) {
    withAlpha = tagCode >= kTagCodeShape3;
    lineFormat = tagCode == kTagCodeShape4 || tagCode == kTagCodeMorphShape2 ? kLinesFlagsWord : kLinesClassic;
}

// Null for index 0 and for anything past the table. The upper test matters with skipStyleChecks,
// when ReadStyleIndex lets larger indices through.
RasterPaint* ShapeParser::FillPaint(uint32_t index) const {
    return index >= 1 && index <= fillCount ? fills[index] : nullptr;
}

const ShapeLineStyle* ShapeParser::LineStyle(uint32_t index) const {
    return index >= 1 && index <= lineCount ? &lines[index] : nullptr;
}

// The paint is owned by the list before its fields are read, so an error while reading needs no
// cleanup. The depth key keeps 16 bits, so index 65537 gets key 1.
RasterPaint* ShapeParser::NewPaint(uint32_t index) {
    RasterPaint* p = new (std::nothrow) RasterPaint(rasterizer);
    if (!p) return nullptr;
    p->depthKey = index & 0xFFFF;
    p->nextPaint = paints;
    paints = p;
    return p;
}

// One extra slot is made because index 0 means no fill: 256 styles fit inline, 300 need 301 slots.
// Old entries are not copied, since the caller refills from 1, and their paints live on in the
// parser's list. On failure the old table stays in use.
bool ShapeParser::GrowFills(uint32_t count) {
    if (int64_t(count) <= fillCapacity) return true;
    RasterPaint** table = new (std::nothrow) RasterPaint*[count + 1]();
    if (!table) return false;
    if (fills != inlineFills) delete[] fills;
    fills = table;
    fillCapacity = int32_t(count);
    return true;
}

// Growing deletes the old heap table, so a pointer from LineStyle does not survive it; the driver
// looks the style up again after kNewStyles.
bool ShapeParser::GrowLines(uint32_t count) {
    if (int64_t(count) <= lineCapacity) return true;
    ShapeLineStyle* table = new (std::nothrow) ShapeLineStyle[count + 1];
    if (!table) return false;
    if (lines != inlineLines) delete[] lines;
    lines = table;
    lineCapacity = int32_t(count);
    return true;
}

Point ShapeParser::Transform(Point p) const {
    Point out;
    // The nine-slice mapping takes the place of the matrix; the two are not chained.
    if (nineSlice) nineSlice->TransformPoint(p, &out);
    else matrix.TransformPoint(p, &out);
    return out;
}

int32_t ShapeParser::Blend(int32_t start, int32_t end) const { return InterpolateInt(start, end, ratio); }

void ShapeParser::SetSolid(RasterPaint* paint, uint32_t rgba) {
    // The transform comes first because its result decides both the premultiplication and whether
    // the paint is opaque.
    uint32_t c = colorTransform.ApplyToArgb(rgba);
    uint32_t a = c >> 24, r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
    if (a < 255) {
        r = Premultiply(r, a);
        g = Premultiply(g, a);
        b = Premultiply(b, a);
    }
    paint->SetKind(RasterPaint::kSolid);
    paint->colour.Set(b, g, r, a);
    paint->blend = a < 255 ? RasterPaint::kTranslucent : RasterPaint::kOpaque;
    paint->prepared = 0;
}

uint32_t ShapeParser::ReadBlendedColor() {
    // Morph solids carry alpha whatever withAlpha says. Declarators in one statement run left to
    // right, so the start colour is read before the end colour.
    uint32_t start = reader.ReadColor(true), end = reader.ReadColor(true);
    Color16 out;
    InterpolateColor16(Color16FromRgba(start), Color16FromRgba(end), ratio, &out);
    return RgbaFromColor16(out);
}

bool ShapeParser::ReadStyleCount(uint32_t* count) {
    *count = reader.ReadU8();
    // The byte 0xff is only an escape, so a table of exactly 255 styles needs the 16-bit form too.
    if (*count == 0xff) *count = reader.ReadU16();
    // Every style takes at least a byte: a count beyond the data is corrupt, and nothing
    // is allocated for it.
    if (int64_t(*count) > int64_t(reader.Limit()) - reader.position) reader.error = 1;
    return !reader.HasError();
}

// True does not mean the table is good: corrupt data also returns true with the reader's error
// set, and false is kept for failed allocations. Fills come before lines, and the index sizes come
// last.
bool ShapeParser::ReadStyles() {
    reader.AlignToByte();
    reader.ResetBits();
    uint32_t count;
    if (!ReadStyleCount(&count)) return true;
    if (!GrowFills(count)) return false;
    // The count restarts at zero and rises with each entry, so a table that breaks off exposes
    // only the slots it has filled.
    fillCount = 0;
    for (uint32_t n = 1; n <= count && !reader.HasError(); n++) {
        // Keys run on across tables. After a table of 3 fills and 2 lines, which used keys 1 to 5,
        // styleBase is 5 and the next table starts at key 6.
        RasterPaint* p = NewPaint(styleBase + n);
        if (!p) return false;
        fills[n] = p;
        fillCount = n;
        ReadFillStyle(p);
    }
    if (reader.HasError()) return true;
    if (!ReadLineTable(false)) return false;
    if (reader.HasError()) return true;
    uint8_t bits = reader.ReadU8();
    // One byte holds both sizes: 0x21 gives 2-bit fill indices and 1-bit line indices.
    fillBits = bits >> 4;
    lineBits = bits & 15;
    reader.ResetBits();  // leftover bits of a style's matrix are not records
    return true;
}

// Needs the fill table to be read already, because line keys are numbered after fillCount.
bool ShapeParser::ReadLineTable(bool morph) {
    uint32_t count;
    if (!ReadStyleCount(&count)) return true;
    if (!GrowLines(count)) return false;
    lineCount = 0;
    for (uint32_t n = 1; n <= count && !reader.HasError(); n++) {
        RasterPaint* p = NewPaint(styleBase + fillCount + n);
        if (!p) return false;
        // The slot may hold a style of an earlier table. The classic form writes neither flags nor
        // miter limit, so old values would remain without this reset.
        lines[n] = ShapeLineStyle();
        lines[n].paint = p;
        lineCount = n;
        ReadLineStyle(&lines[n], morph);
    }
    return true;
}

void ShapeParser::ReadIndexBits() {
    reader.AlignToByte();
    reader.ResetBits();
    fillBits = int32_t(reader.ReadBits(4));
    lineBits = int32_t(reader.ReadBits(4));
}

void ShapeParser::ReadFillStyle(RasterPaint* paint) {
    uint8_t type = reader.ReadU8();
    if (reader.HasError()) return;
    switch (type) {
    case kFillSolid: SetSolid(paint, reader.ReadColor(withAlpha)); break;
    case kFillLinear:
    case kFillRadial:
    case kFillFocal: ReadGradient(paint, type, false); break;
    case kFillBitmapRepeat:
    case kFillBitmapClipped:
    case kFillBitmapRepeatHard:
    case kFillBitmapClippedHard: ReadBitmapFill(paint, type, false); break;
    // The length of an unknown style is unknown too, so nothing after it can be located.
    default: reader.error = 1; break;
    }
    if (reader.position > reader.Limit()) reader.error = 1;
}

// Types are sorted by bit, not by exact value: 0x12 has bit 0x10 and is a gradient, 0x41 has bit
// 0x40 and is a bitmap. Any other value is read as a solid, so unlike in ReadFillStyle no type
// raises an error here.
void ShapeParser::ReadMorphFillStyle(RasterPaint* paint) {
    uint8_t type = reader.ReadU8();
    if (reader.HasError()) return;
    if (type & 0x10) {
        ReadGradient(paint, type, true);
    } else if (type & 0x40) {
        ReadBitmapFill(paint, type, true);
    } else {
        uint32_t c = ReadBlendedColor();
        SetSolid(paint, c);
    }
    if (reader.position > reader.Limit()) reader.error = 1;
}

void ShapeParser::ReadGradient(RasterPaint* paint, uint8_t type, bool morph) {
    Matrix fillMatrix;
    if (morph) {
        Matrix start, end;
        reader.ReadMatrix(&start);
        reader.ReadMatrix(&end);
        InterpolateMatrix(start, end, ratio, &fillMatrix, host->UsesFloatMatrices());
    } else {
        reader.ReadMatrix(&fillMatrix);
    }
    // Three fields share this byte: 0x52 means 2 colour stops, interpolation 1 and spread 1, which
    // are stored below as flags 5.
    uint8_t modes = reader.ReadU8();
    GradientRecord g;
    g.count = modes & 15;  // at most 15 by the field's width
    bool translucent = false;
    for (int32_t i = 0; i < g.count; i++) {
        if (morph) {
            int32_t r0 = reader.ReadU8();
            uint32_t c0 = reader.ReadColor(withAlpha);
            int32_t r1 = reader.ReadU8();
            uint32_t c1 = reader.ReadColor(withAlpha);
            // If either end is translucent the blend may be as well, so one such stop marks the
            // whole paint.
            translucent = translucent || (c0 >> 24) < 255 || (c1 >> 24) < 255;
            g.ratios[i] = uint8_t(Blend(r0, r1));
            InterpolateArgb(c0, c1, ratio, &g.colours[i]);
        } else {
            g.ratios[i] = reader.ReadU8();
            g.colours[i] = reader.ReadColor(withAlpha);
            translucent = translucent || (g.colours[i] >> 24) < 255;
        }
    }
    int16_t focal = 0;
    if (type == kFillFocal) {
        if (morph) {
            int16_t f0 = int16_t(reader.ReadU16()), f1 = int16_t(reader.ReadU16());
            focal = int16_t(Blend(f0, f1));
        } else {
            focal = int16_t(reader.ReadU16());
        }
    }
    // Nothing has been written to the paint yet, so an error leaves it as it was made.
    if (reader.HasError()) return;
    uint8_t spread = modes >> 6 & 3, interpolation = modes >> 4 & 3;
    // A radial gradient with a spread mode is drawn as a focal one whose focal point is 0, the
    // centre. The original type is still what PreparePaint receives.
    int32_t drawnType = type == kFillRadial && spread != 0 ? kFillFocal : type;
    // The morph bit test admits values such as 0x11, which are drawn as linear.
    if (drawnType != kFillLinear && drawnType != kFillRadial && drawnType != kFillFocal) drawnType = kFillLinear;

    paint->SetKind(RasterPaint::kGradient);
    GradientFill* f = static_cast<GradientFill*>(paint->kindData);
    if (!f) {
        reader.error = 1;  // out of memory: the shape stops here
        return;
    }
    f->type = drawnType;
    f->gradient = g;
    f->flags = uint8_t(interpolation | spread << 2);
    f->focalPoint = focal;
    colorTransform.ApplyToGradient(&f->gradient);
    // Checked again after the colour transform, which can lower the alpha of stops that were
    // opaque in the data.
    for (int32_t i = 0; i < f->gradient.count; i++) translucent = translucent || (f->gradient.colours[i] >> 24) < 255;
    paint->blend = translucent ? RasterPaint::kTranslucent : RasterPaint::kOpaque;
    paint->colour.Set(0, 0, 0, 255);
    // Has to follow SetKind, because PreparePaint recognises a gradient by the paint's kind and
    // its kind data.
    PreparePaint(paint, fillMatrix, type, nullptr);
}

void ShapeParser::ReadBitmapFill(RasterPaint* paint, uint8_t type, bool morph) {
    uint16_t id = reader.ReadU16();
    Matrix fillMatrix;
    if (morph) {
        Matrix start, end;
        reader.ReadMatrix(&start);
        reader.ReadMatrix(&end);
        // Below script version 8 the bitmap stays at its start matrix. The end matrix is read all
        // the same, or the following fields would be taken from the wrong place.
        if (host->ScriptVersion() >= 8) InterpolateMatrix(start, end, ratio, &fillMatrix, host->UsesFloatMatrices());
        else fillMatrix = start;
    } else {
        reader.ReadMatrix(&fillMatrix);
    }
    if (reader.HasError()) return;
    const Definition* bitmap = findCharacter ? findCharacter(findContext, id) : nullptr;
    // No error is raised, because all the fields of this style have been read and the rest of the
    // table can still be followed.
    if (!bitmap || bitmap->kind != kKindBitmap) return;  // an unknown id leaves the paint empty
    // Clears just the smoothing bit: 0x43 becomes 0x41, still clipped.
    if (forceSmoothing) type = uint8_t(type & ~kBitmapNoSmoothing);
    PreparePaint(paint, fillMatrix, type, bitmap);
}

void ShapeParser::PreparePaint(RasterPaint* paint, const Matrix& fillMatrix, uint8_t fillType,
                               const Definition* bitmap) {
    int32_t scale = RasterScale(rasterizer);
    // For gradients only the matrix is fitted; fillType matters to bitmap paints alone.
    if (paint->kind == RasterPaint::kGradient && paint->kindData) {
        FitGradientMatrix(static_cast<GradientFill*>(paint->kindData), fillMatrix, matrix, scale);
        paint->prepared = 0;
        return;
    }
    if (bitmap && makeBitmapPaint) {
        Matrix toBitmap;
        ComputeBitmapFillMatrix(matrix, fillMatrix, scale, &toBitmap, host->UsesFloatMatrices());
        // A maker that fails may have changed the paint, so it is turned back into a plain
        // translucent solid.
        if (!makeBitmapPaint(paint, bitmap, toBitmap, fillType, colorTransform)) {
            paint->SetKind(RasterPaint::kSolid);
            paint->colour = Color16();
            paint->blend = RasterPaint::kTranslucent;
        }
    }
}

// Scales a width in twips to raster units, held within 0 to 65535. A line that scales may come out
// as 0 and is then not stroked, while one with a no-scale flag is at least 1 wide.
uint16_t ShapeParser::ScaledLineWidth(int32_t width, uint16_t flags, bool morph) const {
    uint16_t noScale = flags & (ShapeLineStyle::kNoHorizontalScale | ShapeLineStyle::kNoVerticalScale);
    int64_t w;
    if (!noScale) {
        w = nineSlice ? nineSlice->ScaleLineWidth(width) : Matrix::ScaleLength(matrix, width);
    } else {
        if (morph) {
            // A morph whose matrix flattens either axis gets width 0, before the minimum of 1 can
            // turn it into a visible line.
            Point probe;
            matrix.TransformDelta(Point{100, 100}, &probe);
            if (probe.x == 0 || probe.y == 0) return 0;
        }
        Point v;
        matrix.TransformDelta(Point{width, width}, &v);
        // With one direction fixed the width follows the other axis: x when vertical scaling is
        // off, y when horizontal scaling is off. The absolute value covers mirrored objects. With
        // both off the matrix plays no part: 40 twips at stageScale 4 give 40 * 4 / 20 = 8, or 10
        // in a morph.
        if (noScale == ShapeLineStyle::kNoVerticalScale) w = std::llabs(int64_t(v.x));
        else if (noScale == ShapeLineStyle::kNoHorizontalScale) w = std::llabs(int64_t(v.y));
        else w = int64_t(width) * stageScale / (morph ? 16 : 20);  // morphs divide by 16
        if (w < 1) w = 1;
    }
    if (w < 0) w = 0;
    return uint16_t(w > 0xFFFF ? 0xFFFF : w);
}

// The fields depend on each other in order: the flags decide whether a miter limit follows, how
// the width scales, and whether a fill style stands in place of the colour.
void ShapeParser::ReadLineStyle(ShapeLineStyle* style, bool morph) {
    int32_t width = reader.ReadU16();
    if (morph) width = Blend(width, reader.ReadU16());
    if (lineFormat == kLinesClassic) {
        style->width = ScaledLineWidth(width, 0, morph);
        SetSolid(style->paint, morph ? ReadBlendedColor() : reader.ReadColor(withAlpha));
        return;
    }
    uint16_t flags;
    if (lineFormat == kLinesFlagsWord) {
        flags = reader.ReadU16();
    } else {
        uint8_t b = reader.ReadU8();
        // This form has one cap setting, so its two bits are copied to the end cap: 0x80 becomes
        // 0x0280.
        flags = uint16_t((b >> 6) << 8 | b);
    }
    style->flags = flags;
    if ((flags & ShapeLineStyle::kJoinMask) == ShapeLineStyle::kJoinMiter) {
        uint16_t m = reader.ReadU16();
        // The limit is 8.8 fixed point, so values under 256 are raised to 1.0. Other joins have no
        // such field and keep the default.
        style->miterLimit = m < 256 ? 256 : m;
    }
    style->width = ScaledLineWidth(width, flags, morph);
    if (flags & ShapeLineStyle::kHasFill) {
        if (morph) ReadMorphFillStyle(style->paint);
        else ReadFillStyle(style->paint);
    } else {
        SetSolid(style->paint, morph ? ReadBlendedColor() : reader.ReadColor(withAlpha));
    }
}

// Returns false for corrupt data as well as for failed allocations, unlike ReadStyles. It stops
// after the line table and does not read the index sizes.
bool ShapeParser::ReadMorphStyles() {
    reader.AlignToByte();
    reader.ResetBits();
    uint32_t count;
    if (!ReadStyleCount(&count)) return false;
    if (!GrowFills(count)) return false;
    fillCount = 0;
    for (uint32_t n = 1; n <= count; n++) {
        RasterPaint* p = NewPaint(styleBase + n);
        if (!p) return false;
        fills[n] = p;
        fillCount = n;
        ReadMorphFillStyle(p);
        if (reader.HasError()) return false;
    }
    if (!ReadLineTable(true)) return false;
    return !reader.HasError();
}

uint32_t ShapeParser::ReadStyleIndex(int32_t bits, uint32_t count) {
    uint32_t v = reader.ReadBits(bits);
    // An index past the table is an error unless the checks are off; then it is passed on, and
    // FillPaint and LineStyle answer null for it.
    if (v > count && !skipStyleChecks) {
        reader.error = 1;
        return 0;
    }
    return v;
}

// Two positions are kept: pen in the shape's own units and last, the same point already mapped.
// Each edge starts at last, so neighbouring edges meet exactly.
int ShapeParser::NextRecord(Curve* edge) {
    if (reader.HasError()) return kRecordEnd;
    if (reader.ReadBit()) {
        bool straight = reader.ReadBit();
        // Four bits plus 2 give delta widths of 2 to 17 bits.
        int n = int(reader.ReadBits(4)) + 2;
        Point a = last;
        if (straight) {
            int32_t dx = 0, dy = 0;
            // A set bit means both deltas follow. Otherwise one more bit picks the single axis
            // that moves: set for vertical, clear for horizontal.
            if (reader.ReadBit()) {
                dx = reader.ReadSignedBits(n);
                dy = reader.ReadSignedBits(n);
            } else if (reader.ReadBit()) {
                dy = reader.ReadSignedBits(n);
            } else {
                dx = reader.ReadSignedBits(n);
            }
            // Deltas add up before mapping, so the rounding of one edge is not carried into the
            // next.
            pen = Point{ClampPen(int64_t(pen.x) + dx), ClampPen(int64_t(pen.y) + dy)};
            last = Transform(pen);
            *edge = Curve::FromLine(a, last);
        } else {
            // The control point is relative to the pen and the end point to the control point:
            // from (0,0), deltas (10,0) and (0,10) give control (10,0) and end (10,10).
            int32_t cdx = reader.ReadSignedBits(n), cdy = reader.ReadSignedBits(n);
            int32_t adx = reader.ReadSignedBits(n), ady = reader.ReadSignedBits(n);
            Point control{ClampPen(int64_t(pen.x) + cdx), ClampPen(int64_t(pen.y) + cdy)};
            pen = Point{ClampPen(int64_t(control.x) + adx), ClampPen(int64_t(control.y) + ady)};
            last = Transform(pen);
            *edge = Curve(a, Transform(control), last);
        }
        // By now the curve and the pen may hold values from a failed read, so the edge is not
        // reported.
        if (reader.HasError()) return kRecordEnd;
        return kRecordEdge;
    }
    int flags = int(reader.ReadBits(5));
    if (flags == 0 || reader.HasError()) return kRecordEnd;
    if (flags & kMoveTo) {
        int n = int(reader.ReadBits(5));
        int32_t x = reader.ReadSignedBits(n), y = reader.ReadSignedBits(n);
        // A move is an absolute position, not a delta from the pen.
        pen = Point{ClampPen(x), ClampPen(y)};
        last = Transform(pen);
    }
    // The indices use the field sizes and counts in force before this record's new table, which is
    // why kNewStyles is handled after them.
    if (flags & kFill0) fill0 = ReadStyleIndex(fillBits, fillCount);
    if (flags & kFill1) fill1 = ReadStyleIndex(fillBits, fillCount);
    if (flags & kLine) line = ReadStyleIndex(lineBits, lineCount);
    if (flags & kNewStyles) {
        // Must run before ReadStyles, which resets both counts.
        styleBase += fillCount + lineCount;
        if (!ReadStyles()) reader.error = 1;  // no memory for the table: the shape stops
    }
    if (reader.HasError()) return kRecordEnd;
    // The flags lie between 1 and 31 here, so they cannot be mistaken for kRecordEdge (0) or
    // kRecordEnd (0x80).
    return flags;
}

void FitGradientMatrix(GradientFill* fill, const Matrix& fillMatrix, const Matrix& objectMatrix, int32_t scale) {
    // Gradient square to pixels; its inverse maps (pixel << 8) to the square << 8.
    Affine toPixels = Then(AffineOf(fillMatrix), AffineOf(objectMatrix));
    double inv = 1.0 / (scale > 0 ? scale : 1);
    toPixels = {toPixels.a * inv, toPixels.b * inv, toPixels.c * inv, toPixels.d * inv, toPixels.tx * inv, toPixels.ty * inv};
    Affine back;
    // A fill squeezed to nothing has no inverse; with all zeros every pixel takes the same point
    // of the gradient.
    if (!InvertAffine(toPixels, &back)) back = {0, 0, 0, 0, 0, 0};
    // The linear part is 16.16 and the offset has 8 fraction bits: a gradient drawn at half size
    // gives back.a = 2, stored as 131072, and an offset of 10 is stored as 2560.
    fill->matrix = Matrix::Fixed(RoundFloatToInt32(back.a * 65536), RoundFloatToInt32(back.b * 65536),
                                 RoundFloatToInt32(back.c * 65536), RoundFloatToInt32(back.d * 65536),
                                 RoundFloatToInt32(back.tx * 256), RoundFloatToInt32(back.ty * 256));
}

void ComputeBitmapFillMatrix(const Matrix& objectMatrix, const Matrix& fillMatrix, int32_t scale, Matrix* out,
                             bool floatMatrices) {
    // Only factors 2 and 4 are divided out; any other value counts as 1.
    int32_t s = scale == 4 || scale == 2 ? scale : 1;
    Matrix identity;
    if (floatMatrices) {
        double f = 1.0 / s;
        Affine F = AffineOf(fillMatrix), T = AffineOf(objectMatrix);
        double r[6];
        // Without rotation or skew each axis is inverted by itself. With F.a = 20, T.a = 0.4 and
        // scale 4, one bitmap pixel covers 20 * 0.4 / 4 = 2 pixels, so r[0] is 65536 / 2 = 32768.
        if (F.b == 0 && F.c == 0 && T.b == 0 && T.c == 0) {
            double p = F.a * T.a, q = F.d * T.d;
            if (p == 0 || q == 0) {
                *out = identity;
                return;
            }
            r[0] = 65536 / (p * f);
            r[1] = r[2] = 0;
            r[3] = 65536 / (q * f);
            r[4] = -((F.tx * T.a + T.tx) * f * 65536 / (p * f));
            r[5] = -((F.ty * T.d + T.ty) * f * 65536 / (q * f));
        } else {
            Affine m = Then(F, T);
            m = {m.a * f, m.b * f, m.c * f, m.d * f, m.tx * f, m.ty * f};
            Affine inv;
            if (!InvertAffine(m, &inv)) {
                *out = identity;
                return;
            }
            r[0] = inv.a * 65536;
            r[1] = inv.b * 65536;
            r[2] = inv.c * 65536;
            r[3] = inv.d * 65536;
            r[4] = inv.tx * 65536;
            r[5] = inv.ty * 65536;
        }
        for (double v : r) {
            // All six values are tested before any is converted: one that does not fit makes the
            // whole matrix the identity, not a partly clipped one.
            if (!RoundsInto32(std::nearbyint(v))) {
                *out = identity;
                return;
            }
        }
        *out = Matrix::Fixed(int32_t(std::lround(r[0])), int32_t(std::lround(r[1])), int32_t(std::lround(r[2])),
                             int32_t(std::lround(r[3])), int32_t(std::lround(r[4])), int32_t(std::lround(r[5])));
        return;
    }
    // Copies are taken because ToFixed changes the matrix it is called on.
    Matrix F = fillMatrix, T = objectMatrix;
    if (F.IsFloat()) F.ToFixed();
    if (T.IsFloat()) T.ToFixed();
    Matrix m;
    if (F.b == 0 && F.c == 0 && T.b == 0 && T.c == 0) {
        // A rounded 16.16 product in 64 bits: 1.5 times 2.0 is 98304 * 131072, which comes back as
        // 196608, or 3.0.
        auto mulRound = [](int32_t x, int32_t y) { return (int64_t(x) * y + 0x8000) >> 16; };
        m.a = Saturate32(mulRound(F.a, T.a) / s);
        m.d = Saturate32(mulRound(F.d, T.d) / s);
        m.b = m.c = 0;
        // The offset is raised to 16.16 so the inverse keeps fractions of a bitmap pixel. With
        // F.tx = 100, T.a = 0.5, T.tx = 10 and s = 1 it is 60 * 65536 = 3932160.
        m.tx = Saturate32((int64_t(T.tx) * 65536 + ((int64_t(F.tx) << 16) * T.a >> 16)) / s);
        m.ty = Saturate32((int64_t(T.ty) * 65536 + ((int64_t(F.ty) << 16) * T.d >> 16)) / s);
    } else {
        Matrix scaleDown = Matrix::Fixed(65536 / s, 0, 0, 65536 / s, 0, 0);
        Matrix product;
        Matrix::Concat(T, scaleDown, &product);
        // Offsets get 16 fraction bits here as well, before the last product. Whole offsets beyond
        // about 32767 no longer fit and stop at the 32-bit limit.
        product.tx = Saturate32(int64_t(product.tx) << 16);
        product.ty = Saturate32(int64_t(product.ty) << 16);
        F.tx = Saturate32(int64_t(F.tx) << 16);
        F.ty = Saturate32(int64_t(F.ty) << 16);
        Matrix::Concat(F, product, &m);
    }
    // The inverse turns bitmap-to-raster into raster-to-bitmap; a matrix that has none gives the
    // identity.
    if (!Matrix::Invert(m, out, false)) *out = identity;
    if (out->IsFloat()) out->ToFixed();
}
