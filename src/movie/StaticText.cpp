/*
 * Walks the packed glyph records of a static text definition and derives from them drawing edges,
 * a character count, extracted text, selection bounds and the glyph nearest a point. ForEachGlyph
 * is the only reader of the records: it carries font, colour, height and pen position from record
 * to record and hands each glyph to a visitor together with a state struct. A visitor that returns
 * false ends the walk as kStopped, which the callers tell apart from kDamaged, unreadable data.
 * Visitors share no state beyond their struct, so each call parses the definition afresh.
 */
#include "movie/StaticText.h"

#include <cmath>

#include "foundation/Encodings.h"
#include "movie/Definition.h"
#include "movie/FontRecord.h"
#include "movie/Movie.h"
#include "movie/ShapeEdges.h"
#include "movie/ShapeParser.h"
#include "movie/StaticTextSelection.h"
#include "movie/TagReader.h"
#include "movie/TagTable.h"
#include "render/RasterHost.h"
#include "system/CodePage.h"

namespace StaticText {

namespace {

constexpr int32_t kFixedOne = 0x10000;
constexpr int32_t kEmUnits = 1024;
constexpr int32_t kFineEmUnits = 20480;

// The matrix of a glyph placed at (x, y) of the text's space at a height.
Matrix GlyphMatrix(const Definition* font, int32_t height, int32_t x, int32_t y, bool floatForm) {
    Matrix m;
    if (floatForm) {
        float s = float(height) * (font->tagCode == kTagCodeFont3 ? 1.0f / 20480.0f : 1.0f / 1024.0f);
        m.SetIdentityForm(true);
        m.SetScaleFloat(s, s);
    } else {
        int32_t s = FixedGlyphScale(font, height);
        m = Matrix::Fixed(s, 0, 0, s, 0, 0);
    }
    m.tx = x;
    m.ty = y;
    return m;
}

}  // namespace

// The division comes first, in whole numbers: 65536 / 1024 is 64 and 65536 / 20480 is 3. A height
// of 240 thus gives 15360 for a 1024-unit font and 720 for a 20480-unit one. A null font counts as
// 1024 units.
int32_t FixedGlyphScale(const Definition* font, int32_t height) {
    int32_t units = font && font->tagCode == kTagCodeFont3 ? kFineEmUnits : kEmUnits;
    return (kFixedOne / units) * height;
}

// The visitor gets the same StaticGlyph object each time, updated in place, so it must copy what
// it wants to keep. A flags byte of zero is the regular end; running out of data before it is
// damage.
WalkEnd ForEachGlyph(const Definition* text, const Matrix& outer, GlyphVisitor visit, void* user) {
    if (!text || text->kind != kKindStaticText || !text->data) return WalkEnd::kDamaged;
    TagReader r;
    r.Init(text->data, 0, text->dataLength);
    Matrix textMatrix;
    r.ReadMatrix(&textMatrix);
    int32_t glyphBits = r.ReadU8(), advanceBits = r.ReadU8();
    if (r.HasError() || glyphBits > kMaxBits || advanceBits > kMaxBits) return WalkEnd::kDamaged;
    bool withAlpha = text->tagCode == kTagCodeStaticText2;
    Matrix placed;
    Matrix outerCopy = outer;
    Matrix::Concat(textMatrix, outerCopy, &placed);
    StaticGlyph g;
    int32_t x = 0, y = 0;
    for (int32_t record = 0;; record++) {
        uint8_t flags = r.ReadU8();
        if (r.HasError()) return WalkEnd::kDamaged;
        if (flags == 0) return WalkEnd::kFinished;
        g.record = record;
        if (flags & kHasFont) {
            const Definition* font = text->owner ? text->owner->FindDefinition(r.ReadU16()) : nullptr;
            if (!font || font->kind != kKindFont) return WalkEnd::kStopped;
            g.font = font;
        }
        if (flags & kHasColour) {
            g.rgba = r.ReadColor(withAlpha);
            g.newColour = true;
        }
        // The offsets replace the pen position rather than add to it. Without them the record goes
        // on where the last glyph's advance left the pen, on the same y.
        if (flags & kHasX) x = int16_t(r.ReadU16());
        if (flags & kHasY) y = int16_t(r.ReadU16());
        // The height belongs to the font flag but is stored after the colour and the offsets, so
        // it can't be read together with the font id.
        if (flags & kHasFont) g.height = r.ReadU16();
        int32_t count = r.ReadU8();
        if (r.HasError()) return WalkEnd::kDamaged;
        if (!g.font && count > 0) return WalkEnd::kStopped;  // the first record must name a font
        r.ResetBits();
        for (int32_t i = 0; i < count; i++) {
            g.index = int32_t(r.ReadBits(glyphBits));
            g.advance = r.ReadSignedBits(advanceBits);
            if (r.HasError()) return WalkEnd::kDamaged;
            g.indexInRun = i;
            g.y = y;
            // The glyph matrix takes the form of the outer one, float or fixed, so that both sides
            // of the concatenation agree. It places the glyph in the text's space; the placed
            // matrix then carries it through the text's own matrix and the caller's.
            Matrix local = GlyphMatrix(g.font, g.height, x, y, outer.IsFloat());
            Matrix::Concat(local, placed, &g.matrix);
            if (!visit(user, g)) return WalkEnd::kStopped;
            // Cleared only after a glyph was visited: a colour set by a record without glyphs is
            // still reported as new with the next glyph.
            g.newColour = false;
            g.overall++;
            x += g.advance;
        }
        // Entries are bit-packed, while records start on whole bytes. Three glyphs of 5 + 7 bits
        // take 36 bits, so 4 bits are skipped before the next flags byte.
        r.AlignToByte();
    }
}

namespace {

// The state of one BuildEdges call. The members without defaults are filled by position there, so
// their order must match that initializer. The depth counter is shared by the selection's paint
// and the glyph paints.
struct EdgeBuild {
    ColorTransform color;
    bool asClip;
    const StaticTextSelection* selection;
    RasterHost* host;
    Rasterizer* rasterizer;
    ShapeTarget* target;
    RasterPaint* paint = nullptr;
    RasterPaint* selectionPaint = nullptr;
    uint32_t depthCounter = 1;
    bool damaged = false;
};

// A selected glyph's cell, grown by the margin, goes behind it in the selection's paint.
void AddSelectedCell(EdgeBuild& b, const StaticGlyph& g) {
    Rect cell;
    // The paint is tested first because the selection may be null, and the paint is only ever set
    // when there is one.
    if (!b.selectionPaint || !b.selection->IsSelected(g.overall) || !GetGlyphCell(g.font, g.index, &cell)) return;
    cell.Outset(StaticTextSelection::kCellMargin);
    AddRectEdges(cell, g.matrix, b.selectionPaint, b.host, b.target->pool, &b.target->edges, nullptr);
}

bool AddGlyphEdges(void* user, const StaticGlyph& g) {
    EdgeBuild& b = *static_cast<EdgeBuild*>(user);
    AddSelectedCell(b, g);
    if (b.asClip) {
        // A clip needs coverage and not colours, so one paint serves the whole text and colour
        // changes are ignored.
        if (!b.paint) b.paint = PushRenderColor(b.rasterizer, &b.target->paints);
    } else if (g.newColour || !b.paint) {
        // Glyphs that follow each other in one colour share a paint. The null test covers a text
        // whose first record sets no colour.
        b.paint = AddSolidPaint(b.rasterizer, &b.target->paints, b.color, &b.depthCounter, g.rgba);
    }
    if (!b.paint) return false;
    FontRecord font(g.font);
    // A glyph past the font's glyphs is not drawn; one whose outline lies outside the
    // font's data ends the text.
    if (g.index >= font.GlyphCount()) return true;
    const uint8_t* shape = nullptr;
    int32_t length = 0;
    if (!font.GlyphShape(g.index, &shape, &length)) return false;
    ShapeParser parser(b.host, b.rasterizer, shape, length, g.matrix);
    parser.windingRule = true;
    parser.glyphPaint = b.paint;
    parser.target = b.target;
    parser.BuildShapeEdges(false, false);
    if (parser.HasError()) {
        // Returning false alone would look like an ordinary stop, which BuildEdges accepts; the
        // flag is what makes it report failure.
        b.damaged = true;
        return false;
    }
    return true;
}

}  // namespace

// Returns false only for damaged records or outlines. A walk stopped early, for example by an id
// that names no font, still returns true, with the edges gathered so far left in the target.
bool BuildEdges(const Definition* text, const Matrix& matrix, const ColorTransform& color, bool asClip,
                const StaticTextSelection* selection, RasterHost* host, Rasterizer* rasterizer, ShapeTarget* target) {
    EdgeBuild build{color, asClip, selection, host, rasterizer, target};
    // The selection's paint comes first, so that the glyphs cover it.
    if (selection && selection->Shows() && !asClip && !(host && host->VectorOutput())) {
        build.selectionPaint = AddSolidPaint(rasterizer, &target->paints, ColorTransform(), &build.depthCounter,
                                             selection->PaintRgba());
    }
    WalkEnd end = ForEachGlyph(text, matrix, AddGlyphEdges, &build);
    return end != WalkEnd::kDamaged && !build.damaged;
}

namespace {

bool CountGlyph(void* user, const StaticGlyph&) {
    ++*static_cast<int32_t*>(user);
    return true;
}

// The state of one ExtractText call. The range takes in start and leaves out end, both counted in
// glyphs over the whole text; -1 in lastRecord means no glyph was seen yet.
struct Extraction {
    int32_t start, end;
    const std::u16string* lineBreak;
    std::u16string* out;
    bool breaks = false;
    bool failed = false;
    int32_t lastRecord = -1;
    int32_t lastY = 0;
    // The lead byte of a double-byte character whose second byte is the next glyph's.
    int32_t leadByte = -1;
    uint32_t leadCodePage = 0;
};

// Byte codes are text in the locale's code page; a double-byte font whose locale page
// is single-byte reads its pairs as Shift-JIS, the page its flag names.
uint32_t CodePageOf(const FontRecord& font) {
    const uint32_t locale = LocaleAnsiCodePageForEncodings();
    if (font.HasMultiByteCodes() && !CodePageIsMultiByte(locale)) return kCodePageJapanese;
    return locale;
}

// Adds exactly one UTF-16 unit per call: bytes that don't convert to a single unit become the
// replacement character.
void AppendBytes(Extraction& x, uint32_t codePage, const char* bytes, size_t count) {
    char16_t unit = 0;
    x.out->push_back(CodePageToUtf16(codePage, bytes, count, &unit, 1) == 1 ? unit : kReplacementChar);
}

// A lead byte left without its second byte stands alone.
void FlushLeadByte(Extraction& x) {
    if (x.leadByte < 0) return;
    const char byte = char(x.leadByte);
    x.leadByte = -1;
    AppendBytes(x, x.leadCodePage, &byte, 1);
}

void AppendCode(Extraction& x, const FontRecord& font, int32_t code) {
    if (font.HasWideCodes() || code > 0xFF) {
        FlushLeadByte(x);
        x.out->push_back(char16_t(code));
        return;
    }
    const uint32_t codePage = CodePageOf(font);
    // Tested before the lead-byte check, since a second byte may itself have a lead byte's value.
    // In Shift-JIS, 0x82 is held back and adds nothing; 0xA0 after it completes the pair and adds
    // U+3042. If the code page changed in between, the held byte is flushed alone in its own page.
    if (x.leadByte >= 0 && x.leadCodePage == codePage) {
        const char pair[2] = {char(x.leadByte), char(code)};
        x.leadByte = -1;
        AppendBytes(x, codePage, pair, 2);
        return;
    }
    FlushLeadByte(x);
    if (font.HasMultiByteCodes() && CodePageIsLeadByte(codePage, uint8_t(code))) {
        x.leadByte = code;
        x.leadCodePage = codePage;
        return;
    }
    const char byte = char(code);
    AppendBytes(x, codePage, &byte, 1);
}

bool ExtractGlyph(void* user, const StaticGlyph& g) {
    Extraction& x = *static_cast<Extraction*>(user);
    if (g.record != x.lastRecord) {
        // A line starts when y grows by more than this glyph's height over the previous record
        // with glyphs: from y 240 at height 200, 441 is a new line and 440 is not. This is tracked
        // before the range test, so that glyphs ahead of the range still set the y to compare
        // with.
        bool newLine = x.lastRecord >= 0 && g.y > x.lastY + g.height;
        x.lastRecord = g.record;
        x.lastY = g.y;
        // The strict test against start keeps a break from coming before the first extracted
        // character.
        if (newLine && !x.lineBreak->empty() && g.overall > x.start && g.overall < x.end) {
            FlushLeadByte(x);
            x.out->append(*x.lineBreak);
            x.breaks = true;
        }
    }
    // Glyphs past the end don't stop the walk, because ExtractText takes only a finished walk as
    // success.
    if (g.overall < x.start || g.overall >= x.end) return true;
    const FontRecord font(g.font);
    int32_t code = font.CodeOf(g.index);
    if (code == FontRecord::kNone) {
        x.failed = true;
        return false;
    }
    AppendCode(x, font, code);
    return true;
}

}  // namespace

// Gives -1 for a stopped walk as well as a damaged one, so a partial count is never returned.
int32_t CharacterCount(const Definition* text) {
    int32_t count = 0;
    return ForEachGlyph(text, Matrix(), CountGlyph, &count) == WalkEnd::kFinished ? count : -1;
}

bool ExtractText(const Definition* text, int32_t start, int32_t end, const std::u16string& lineBreak,
                 std::u16string* out, bool* hadBreaks) {
    int32_t count = CharacterCount(text);
    if (count < 0) return false;
    // Start is clamped first, as end is then held against it. With 10 characters, -3 to 50 becomes
    // 0 to 10, and 7 to 4 becomes the empty range 7 to 7.
    start = start < 0 ? 0 : start > count ? count : start;
    end = end < start ? start : end > count ? count : end;
    Extraction x{start, end, &lineBreak, out};
    out->clear();
    WalkEnd walked = ForEachGlyph(text, Matrix(), ExtractGlyph, &x);
    // A lead byte held at the end of the range has no second byte to come, and would be lost
    // without this.
    FlushLeadByte(x);
    if (hadBreaks) *hadBreaks = x.breaks;
    return walked == WalkEnd::kFinished && !x.failed;
}

namespace {

struct SelectedBounds {
    const StaticTextSelection* selection;
    Rect* bounds;
};

bool AddSelectedCellBounds(void* user, const StaticGlyph& g) {
    SelectedBounds& s = *static_cast<SelectedBounds*>(user);
    Rect cell, mapped;
    if (!s.selection->IsSelected(g.overall) || !GetGlyphCell(g.font, g.index, &cell)) return true;
    // The same margin as in AddSelectedCell, so that the bounds cover the cells as they are drawn.
    cell.Outset(StaticTextSelection::kCellMargin);
    g.matrix.TransformRect(cell, &mapped);
    Rect::Union(*s.bounds, mapped, s.bounds);
    return true;
}

}  // namespace

// Grows the bounds passed in and doesn't reset them; the caller sets them beforehand.
void AddSelectedGlyphBounds(const Definition* text, const Matrix& matrix, const StaticTextSelection& selection,
                            Rect* bounds) {
    if (!selection.Shows()) return;
    SelectedBounds s{&selection, bounds};
    ForEachGlyph(text, matrix, AddSelectedCellBounds, &s);
}

// The cell is in glyph units with the baseline at y 0 and y growing downward: advance 500, ascent
// 800 and descent 200 give x 0 to 500 and y -800 to 200. Fonts without layout data have no cells.
bool GetGlyphCell(const Definition* font, int32_t glyph, Rect* out) {
    FontRecord record(font);
    if (!record.IsValid() || !record.HasLayout() || glyph < 0 || glyph >= record.GlyphCount()) return false;
    *out = Rect::Of(0, record.Advance(glyph), -record.Ascent(), record.Descent());
    return true;
}

namespace {

struct NearSearch {
    Point point;
    int64_t maxDistance2;  // -1: cells only
    int32_t base;
    NearestGlyph* best;
};

// The point in the glyph's own units (the inverse of its matrix), false when the matrix
// has no inverse.
bool PointInGlyphUnits(const Matrix& m, Point p, double* x, double* y) {
    double a = m.GetA(), b = m.GetB(), c = m.GetC(), d = m.GetD();
    // At scale 0.5 with tx 100, a point at x 150 is 50 from the origin, and 0.5 * 50 / 0.25 gives
    // 100 glyph units.
    double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return false;
    double px = double(p.x) - m.tx, py = double(p.y) - m.ty;
    *x = (d * px - c * py) / det;
    *y = (a * py - b * px) / det;
    return true;
}

bool VisitNearGlyph(void* user, const StaticGlyph& g) {
    NearSearch& s = *static_cast<NearSearch*>(user);
    Rect cell;
    if (s.best->inside || !GetGlyphCell(g.font, g.index, &cell)) return !s.best->inside;
    double x, y;
    // The upper edges are left out, so a point on the border of two adjoining cells belongs to
    // only one of them.
    if (PointInGlyphUnits(g.matrix, s.point, &x, &y) && x >= cell.xmin && x < cell.xmax && y >= cell.ymin &&
        y < cell.ymax) {
        s.best->index = s.base + g.overall;
        s.best->inside = true;
        return false;
    }
    if (s.maxDistance2 < 0) return true;
    Point centre{int32_t((int64_t(cell.xmin) + cell.xmax) / 2), int32_t((int64_t(cell.ymin) + cell.ymax) / 2)}, mapped;
    g.matrix.TransformPoint(centre, &mapped);
    int64_t dx = int64_t(mapped.x) - s.point.x, dy = int64_t(mapped.y) - s.point.y;
    if (dx <= -kFarOffset || dx >= kFarOffset || dy <= -kFarOffset || dy >= kFarOffset) return true;
    int64_t d2 = dx * dx + dy * dy;
    // The limit itself still counts, and on equal distances the earlier glyph stays. A negative
    // distance2 means that none was found yet.
    if (d2 <= s.maxDistance2 && (s.best->distance2 < 0 || d2 < s.best->distance2)) {
        s.best->distance2 = d2;
        s.best->index = s.base + g.overall;
    }
    return true;
}

}  // namespace

// The result is kept in best, which can be carried through several texts, with base shifting each
// one's glyph indexes. Distances are compared squared, so a limit of 200 is held as 40000; a
// negative limit accepts only a point inside a cell.
bool HitTestNearPoint(const Definition* text, const Matrix& matrix, Point point, int64_t maxDistance, int32_t base,
                      NearestGlyph* best) {
    NearSearch search{point, maxDistance < 0 ? -1 : maxDistance * maxDistance, base, best};
    return ForEachGlyph(text, matrix, VisitNearGlyph, &search) != WalkEnd::kDamaged;
}

}  // namespace StaticText
