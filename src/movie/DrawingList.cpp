/*
 * Records a drawing as an array of six-word commands and later walks that array to build fill
 * edges, stroke edges and paints. The recording methods pack their arguments into words and pass
 * them to AddCommand, which stores the command, follows the pen and line style, and widens the
 * bounds. BuildEdges hands the stored array to a short-lived DrawingEdgeBuild, which maps points
 * to raster units and adds to the caller's ShapeTarget. Some words hold pointers the list owns, so
 * FreeOwned, Clone and the recording methods must agree on which word holds what.
 */
#include "movie/DrawingList.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "foundation/Curve.h"
#include "foundation/FileVersion.h"
#include "movie/BitmapInstance.h"
#include "movie/PlacedObject.h"
#include "movie/ScaleGridState.h"
#include "movie/ShapeEdges.h"
#include "movie/ShapeParser.h"
#include "render/BitmapFill.h"
#include "render/EdgeBuilder.h"
#include "render/GradientFill.h"
#include "render/RasterHost.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"

namespace {

// The word of a bitmap fill command that holds its script bitmap's view, or 0.
constexpr int32_t kBitmapViewWord = 5;

// NaN fails both comparisons, so it falls through to the last test and becomes 0; converting NaN
// to an integer later would be undefined.
double ClampPercent(double alpha) { return alpha < 0 ? 0 : alpha > 100 ? 100 : std::isnan(alpha) ? 0 : alpha; }

// The cast through uint32_t keeps a negative coordinate from filling the upper half of a 64-bit
// word. -20 is stored as 0xFFFFFFEC, and Int reads the low 32 bits back as -20.
uintptr_t Word(int32_t v) { return uintptr_t(uint32_t(v)); }
int32_t Int(uintptr_t w) { return int32_t(uint32_t(w)); }

// Stored alpha (percent x 255) to 0..255.
uint32_t StoredAlphaTo255(uintptr_t stored) { return uint32_t(Int(stored) / 100) & 0xFF; }

// Swaps red and blue so that red ends in the lowest byte: 0x112233 with alpha 0xFF gives
// 0xFF332211. An alpha above 255 would lose its upper bits in the shift.
uint32_t RgbaOf(uint32_t rgb, uint32_t alpha) {
    return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16 | alpha << 24;
}

}  // namespace

// Clear is told not to invalidate, so creating a list does not mark its owner as changed.
DrawingList::DrawingList(PlacedObject* o) : owner(o) { Clear(false); }

DrawingList::~DrawingList() { Clear(false); }

// Frees what the command's words own, by kind: a gradient has its matrix in word 1 and its stops
// in word 3, a bitmap fill its matrix in word 0 and its view in word 5. A new kind that owns
// memory needs a branch here and one in Clone.
void DrawingList::FreeOwned(DrawingCommand* c) {
    if (c->kind == DrawingCommand::kGradientFill) {
        delete reinterpret_cast<Matrix*>(c->words[1]);
        delete reinterpret_cast<DrawingGradient*>(c->words[3]);
    } else if (c->kind == DrawingCommand::kBitmapFill) {
        delete reinterpret_cast<Matrix*>(c->words[0]);
        delete reinterpret_cast<BitmapDataView*>(c->words[kBitmapViewWord]);
        c->words[kBitmapViewWord] = 0;
    }
    // Word 1 of a bitmap fill is a Definition the list merely borrows, so it is forgotten and not
    // deleted. With the words zeroed, a second call on the same command deletes null pointers,
    // which does nothing.
    c->words[0] = c->words[1] = c->words[3] = 0;
}

// Puts the list back to its empty state, pen at the origin and no line style. The owned objects
// must go before the array, since the commands hold plain pointers with no destructor of their
// own. invalidateOnAdd and outOfMemory keep their values.
void DrawingList::Clear(bool invalidate) {
    for (int32_t i = 0; i < count; i++) FreeOwned(&commands[i]);
    commands.reset();
    count = capacity = 0;
    bounds.SetEmpty();
    edgeBounds.SetEmpty();
    penX = penY = 0;
    lineWidth = miterLimit = largestMiter = 0;
    flags = 0;
    // The render cache of the owner is rebuilt from its marks; bitmap caching comes later.
    if (invalidate && owner) owner->Invalidate(PlacedObject::kChanged);
}

// Makes a deep copy for another owner; the caller takes the returned pointer. Null means memory
// ran out, and the half-made copy has then been freed by its own destructor. The pen, line state
// and bounds are copied, not worked out again.
DrawingList* DrawingList::Clone(PlacedObject* newOwner) const {
    std::unique_ptr<DrawingList> copy(new (std::nothrow) DrawingList(newOwner));
    if (!copy) return nullptr;
    copy->invalidateOnAdd = 0;
    if (count > 0) {
        copy->commands.reset(new (std::nothrow) DrawingCommand[size_t(capacity)]);
        if (!copy->commands) return nullptr;
        copy->capacity = capacity;
        for (int32_t i = 0; i < count; i++) {
            // The local copy still holds the source's pointers. It goes into the new array after
            // the owned ones have been replaced, otherwise both lists would delete the same
            // objects.
            DrawingCommand c = commands[i];
            if (c.kind == DrawingCommand::kGradientFill) {
                std::unique_ptr<Matrix> m(new (std::nothrow) Matrix(*reinterpret_cast<Matrix*>(c.words[1])));
                std::unique_ptr<DrawingGradient> g(
                    new (std::nothrow) DrawingGradient(*reinterpret_cast<DrawingGradient*>(c.words[3])));
                if (!m || !g) {
                    copy->count = i;
                    return nullptr;
                }
                c.words[1] = reinterpret_cast<uintptr_t>(m.release());
                c.words[3] = reinterpret_cast<uintptr_t>(g.release());
            } else if (c.kind == DrawingCommand::kBitmapFill) {
                std::unique_ptr<Matrix> m(new (std::nothrow) Matrix(*reinterpret_cast<Matrix*>(c.words[0])));
                if (!m) {
                    copy->count = i;
                    return nullptr;
                }
                c.words[0] = reinterpret_cast<uintptr_t>(m.release());
                if (auto* view = reinterpret_cast<BitmapDataView*>(c.words[kBitmapViewWord])) {
                    // The copy shows the same bitmap for its own owner.
                    auto* own = new (std::nothrow) BitmapDataView(view->Data(), newOwner);
                    c.words[kBitmapViewWord] = reinterpret_cast<uintptr_t>(own);
                    if (!own) {
                        // The matrix was already released into the local command, which has no
                        // destructor, so it is deleted by hand here.
                        delete reinterpret_cast<Matrix*>(c.words[0]);
                        copy->count = i;
                        return nullptr;
                    }
                }
            }
            copy->commands[i] = c;
            // The count rises after each finished command, so a failure further on makes the
            // destructor free exactly the commands that were completed.
            copy->count = i + 1;
        }
    }
    copy->bounds = bounds;
    copy->edgeBounds = edgeBounds;
    copy->penX = penX;
    copy->penY = penY;
    copy->lineWidth = lineWidth;
    copy->miterLimit = miterLimit;
    copy->largestMiter = largestMiter;
    copy->flags = flags;
    copy->invalidateOnAdd = invalidateOnAdd;
    return copy.release();
}

// A list without an owner follows the newest version's rules, so its bounds are measured the way
// of version 8 and later.
int32_t DrawingList::FileVersion() const { return owner ? owner->GetFileVersion() : kNewestFileVersion; }

// Stores one command and brings the pen, line state and bounds up to date. It takes over the
// pointers in the words even when it fails, so callers must not free them after a false answer.
bool DrawingList::AddCommand(int32_t kind, const uintptr_t words[6]) {
    int32_t version = FileVersion();
    DrawingCommand c;
    c.kind = kind;
    std::memcpy(c.words, words, sizeof c.words);
    if (count == capacity) {
        // Growth is by a fixed step while the list is short and by half its length from
        // kGrowByHalfFrom on, which keeps the copying down for long drawings.
        int32_t grow = count >= kGrowByHalfFrom ? count / 2 : kGrowBy;
        DrawingCommand* bigger = new (std::nothrow) DrawingCommand[size_t(capacity) + size_t(grow)];
        if (!bigger) {
            // The list keeps what it had; only the new command is lost.
            FreeOwned(&c);
            outOfMemory = true;
            return false;
        }
        // A plain byte copy moves the owned pointers to the new array. Resetting the old array
        // then frees its storage without touching what the words point to.
        if (count) std::memcpy(bigger, commands.get(), sizeof(DrawingCommand) * size_t(count));
        commands.reset(bigger);
        capacity += grow;
    }
    if (kind == DrawingCommand::kMoveTo) {
        penX = Int(words[0]);
        penY = Int(words[1]);
    } else if (kind == DrawingCommand::kLineTo || kind == DrawingCommand::kCurveTo) {
        Point pen{penX, penY};
        Curve curve = kind == DrawingCommand::kLineTo
                          ? Curve::FromLine(pen, Point{Int(words[0]), Int(words[1])})
                          : Curve(pen, Point{Int(words[0]), Int(words[1])}, Point{Int(words[2]), Int(words[3])});
        Rect r;
        // Before version 8 a curve counts with the box of its control points, widened by the full
        // line width. From version 8 on the curve's own extent is used with half the width, and
        // edgeBounds keeps the box without the stroke.
        if (version < 8) {
            curve.GetControlBounds(&r);
            r.Outset(lineWidth);
            Rect::Union(bounds, r, &bounds);
        } else {
            if (curve.isLine) curve.GetControlBounds(&r);
            else curve.GetBounds(&r);
            Rect::Union(edgeBounds, r, &edgeBounds);
            int32_t margin = (lineWidth + 1) / 2;
            // A miter join can reach further than half the width. With width 40 and limit 768,
            // (768 + 256) * 40 / 512 gives 80, against 20 for half the width. The product is taken
            // in 64 bits because limits go up to 65535.
            if (miterLimit >= 1) margin = std::max(int32_t((int64_t(miterLimit) + 256) * lineWidth / 512), margin);
            r.Outset(margin);
            Rect::Union(bounds, r, &bounds);
        }
        penX = curve.bx;
        penY = curve.by;
    } else if (kind == DrawingCommand::kLineStyle) {
        lineWidth = Int(words[0]);
        miterLimit = Int(words[5]);
        uint32_t style = uint32_t(words[4]);
        // Bits 0x2 and 0x4 each stop scaling in one direction. A style with just one of them sets
        // both flags, as its stroke is partly scaled; with both bits it is unscaled, with neither
        // it scales.
        if (style & 0x6) flags |= kSomeStrokeUnscaled;
        if ((style & 0x6) != 0x6) flags |= kSomeStrokeScales;
    }
    // The command must be in the array before the stroke bounds are computed below, because that
    // walk covers the whole list, this command included.
    commands[count++] = c;
    if (invalidateOnAdd && owner) owner->Invalidate(PlacedObject::kChanged);
    if (version < 8) edgeBounds = bounds;
    // Once a miter limit was set, the running estimate gives way to bounds measured on built
    // stroke edges, at the cost of walking the full list for each further command. An empty
    // result, as before the first stroked segment, leaves the estimate in place.
    if (largestMiter > 0) {
        Rect exact;
        ComputeStrokeBounds(&exact);
        if (!exact.IsEmpty()) bounds = exact;
    }
    return true;
}

// The mark makes the build close an open fill outline. The recorded pen stays where it was.
void DrawingList::AddEndPath() {
    const uintptr_t none[6] = {};
    AddCommand(DrawingCommand::kEndPath, none);
}

void DrawingList::BeginFill(uint32_t rgb, double alpha, bool noFill) {
    AddEndPath();
    // Alpha is stored as percent times 255: 50 becomes 12750, which StoredAlphaTo255 later divides
    // by 100 to give 127. Word 0 is the no-fill mark that StartFill reads.
    const uintptr_t w[6] = {noFill ? 1u : 0u, rgb & 0xFFFFFF, Word(int32_t(ClampPercent(alpha) * 255.0)), 0, 0, 0};
    AddCommand(DrawingCommand::kSolidFill, w);
}

void DrawingList::BeginGradientFill(bool linear, int32_t n, const uint32_t* colours, const double* alphas,
                                    const int32_t* ratios, const Matrix& matrix, int32_t packed, int32_t extra) {
    if (n < 1) return;
    if (n > DrawingGradient::kMaxStops) n = DrawingGradient::kMaxStops;
    for (int32_t i = 0; i < n; i++) {
        // The ratios are checked before anything is recorded, so a bad one leaves even the open
        // path as it was.
        if (ratios[i] < 0 || ratios[i] > 255) return;  // the previous fill stays in force
    }
    // A gradient for lines changes the stroke's paint and not the fill, so the fill path being
    // drawn stays open.
    if (extra != kGradientForLine) AddEndPath();
    std::unique_ptr<Matrix> m(new (std::nothrow) Matrix(matrix));
    std::unique_ptr<DrawingGradient> g(new (std::nothrow) DrawingGradient);
    if (!m || !g) {
        outOfMemory = true;
        return;
    }
    g->count = uint8_t(n);
    for (int32_t i = 0; i < n; i++) {
        g->ratios[i] = uint8_t(ratios[i]);
        g->rgba[i][0] = uint8_t(colours[i] >> 16);
        g->rgba[i][1] = uint8_t(colours[i] >> 8);
        g->rgba[i][2] = uint8_t(colours[i]);
        // Gradient alphas are stored directly as 0 to 255, unlike those of solid fills: 50 percent
        // becomes 127.
        g->rgba[i][3] = uint8_t(ClampPercent(alphas[i]) * 0.01 * 255);
    }
    // The command owns them from here.
    const uintptr_t w[6] = {0, reinterpret_cast<uintptr_t>(m.release()), linear ? 1u : 0u,
                            reinterpret_cast<uintptr_t>(g.release()), Word(packed), Word(extra)};
    AddCommand(DrawingCommand::kGradientFill, w);
}

void DrawingList::BeginBitmapFill(const Definition* bitmap, const Matrix& matrix, bool repeat, bool smoothing) {
    AddBitmapFill(bitmap, nullptr, matrix, repeat, smoothing);
}

// Takes over the view, which is deleted with the command, or at once when the fill cannot be
// recorded.
void DrawingList::BeginBitmapFill(BitmapDataView* view, const Matrix& matrix, bool repeat, bool smoothing) {
    assert(view);
    AddBitmapFill(nullptr, view, matrix, repeat, smoothing);
}

void DrawingList::AddBitmapFill(const Definition* bitmap, BitmapDataView* view, const Matrix& matrix, bool repeat,
                                bool smoothing) {
    AddEndPath();
    Matrix* m = new (std::nothrow) Matrix(matrix);
    if (!m) {
        // No command exists yet to own the view, so it is freed here. If AddCommand fails later,
        // its FreeOwned call does that.
        delete view;
        outOfMemory = true;
        return;
    }
    // The command owns the matrix and the view from here.
    uintptr_t w[6] = {reinterpret_cast<uintptr_t>(m), reinterpret_cast<uintptr_t>(bitmap), repeat ? 1u : 0u,
                      smoothing ? 1u : 0u, 0, 0};
    w[kBitmapViewWord] = reinterpret_cast<uintptr_t>(view);
    AddCommand(DrawingCommand::kBitmapFill, w);
}

void DrawingList::LineStyle(double thickness, uint32_t rgb, double alpha, bool noLine, uint32_t styleFlags,
                            int32_t miter) {
    // NaN is tested first because clamp would pass it through.
    double t = std::isnan(thickness) ? 0 : std::clamp(thickness, 0.0, double(kMaxThicknessPixels));
    int32_t limit = 0;
    // The miter argument counts only with flag 0x20. Otherwise the limit is 0, which AddCommand
    // and SetLineStyle take as none given.
    if (styleFlags & 0x20) {
        limit = std::clamp(miter, 256, 65535);
        largestMiter = std::max(largestMiter, limit);
    }
    // Thickness goes from pixels to twips, 20 to the pixel, so 1.5 is stored as 30; fractions of a
    // twip are cut off.
    const uintptr_t w[6] = {Word(int32_t(t * 20)), rgb & 0xFFFFFF, Word(int32_t(ClampPercent(alpha) * 255.0)),
                            noLine ? 1u : 0u, styleFlags & 0xFFFF, Word(limit)};
    AddCommand(DrawingCommand::kLineStyle, w);
}

void DrawingList::MoveTo(int32_t x, int32_t y) {
    // The outline of the current fill has to be closed before the pen jumps, as the closing line
    // starts from the old pen position.
    AddEndPath();
    const uintptr_t w[6] = {Word(x), Word(y), 0, 0, 0, 0};
    AddCommand(DrawingCommand::kMoveTo, w);
}

void DrawingList::LineTo(int32_t x, int32_t y, uint8_t flag) {
    const uintptr_t w[6] = {Word(x), Word(y), flag, 0, 0, 0};
    AddCommand(DrawingCommand::kLineTo, w);
}

// The control point comes first and the end point second, the order in which AddCommand and the
// build read the words.
void DrawingList::CurveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay) {
    const uintptr_t w[6] = {Word(cx), Word(cy), Word(ax), Word(ay), 0, 0};
    AddCommand(DrawingCommand::kCurveTo, w);
}

void DrawingList::EndFill() {
    AddEndPath();
    const uintptr_t none[6] = {};
    AddCommand(DrawingCommand::kEndFill, none);
}

// ---- Building ---------------------------------------------------------------------------

namespace {

// The paint's interpolation and spread from the packed word.
uint8_t GradientFlags(int32_t packed) {
    uint8_t interpolation = packed & DrawingList::kPackedLinearRgb ? GradientFill::kLinearRgb : 0;
    // Reflect is tested before repeat, so it wins if both bits are set.
    uint8_t spread = packed & DrawingList::kPackedReflect  ? GradientFill::kReflect
                     : packed & DrawingList::kPackedRepeat ? GradientFill::kRepeat
                                                           : GradientFill::kPad;
    return uint8_t(interpolation | spread << 2);
}

// One build of a drawing list's edges and paints: the fill and stroke being built, the
// open path and the pen, walked command by command.
class DrawingEdgeBuild {
public:
    // The matrix and colour transform are kept as references and must outlive the build;
    // BuildEdges meets this by running it within one expression. Without a rasteriser the scale is
    // 1.
    DrawingEdgeBuild(const Matrix& matrix, const ColorTransform& cx, RasterHost* host, Rasterizer* context,
                     ShapeTarget* target, bool fillsOnly, bool clipLayer, const ScaleGridState* nineSlice)
        : matrix(matrix), cx(cx), host(host), context(context), target(target), nineSlice(nineSlice), fillsOnly(fillsOnly),
          clipLayer(clipLayer),
          scale(context && context->Scale() > 0 ? context->Scale() : 1), fill(host, target->pool, &target->edges),
          stroke(host, target->pool, &target->edges, scale) {
        // Fill edges carry a single paint, so StartFill sets just leftPaint. The rule also lets
        // ComputeStrokeBounds tell fill edges from stroke edges.
        fill.fillRule = EdgeRecord::kRuleOnePaint;
    }

    void Run(const DrawingCommand* commands, int32_t count) {
        for (int32_t i = 0; i < count; i++) Apply(commands[i]);
        // The list may end in the middle of a path, so the last fill is closed and the last stroke
        // completed here.
        Close(false);
        stroke.Finish();
    }

private:
    void Apply(const DrawingCommand& c) {
        switch (c.kind) {
        case DrawingCommand::kGradientFill:
            // Both uses of a gradient share one command kind; word 5 tells a line's gradient from
            // a fill's.
            if (Int(c.words[5]) == DrawingList::kGradientForLine) SetLineGradient(c);
            else StartFill(c);
            break;
        case DrawingCommand::kSolidFill:
        case DrawingCommand::kBitmapFill: StartFill(c); break;
        case DrawingCommand::kMoveTo:
            stroke.Finish();
            strokeStarted = false;
            // Must come before the pen and start are overwritten, since the closing line runs
            // between their old values.
            Close(false);
            pen = start = Point{Int(c.words[0]), Int(c.words[1])};
            pathOpen = true;
            break;
        case DrawingCommand::kLineTo:
        case DrawingCommand::kCurveTo:
            // A segment may follow an end-path mark or open the whole list without a move; its
            // path then starts at the pen, which is the origin at first.
            if (!pathOpen) {
                start = pen;
                pathOpen = true;
            }
            if (c.kind == DrawingCommand::kLineTo) Segment(Curve::FromLine(pen, Point{Int(c.words[0]), Int(c.words[1])}), true);
            else Segment(Curve(pen, Point{Int(c.words[0]), Int(c.words[1])}, Point{Int(c.words[2]), Int(c.words[3])}), true);
            break;
        case DrawingCommand::kLineStyle: SetLineStyle(c); break;
        case DrawingCommand::kEndFill:
            Close(true);
            fillActive = false;
            break;
        case DrawingCommand::kEndPath: Close(false); break;
        }
    }

    Point Map(Point p) const {
        Point q;
        // The nine-slice mapping replaces the matrix for points. Bitmap and gradient paints are
        // still placed by the matrix.
        if (nineSlice) nineSlice->TransformPoint(p, &q);
        else matrix.TransformPoint(p, &q);
        return q;
    }

    void Segment(const Curve& twips, bool strokeIt) {
        // A line is made anew from its mapped ends, so it remains flagged as a line.
        Curve c = twips.isLine ? Curve::FromLine(Map(twips.A()), Map(twips.B()))
                               : Curve(Map(twips.A()), Map(twips.Control()), Map(twips.B()));
        if (fillActive) fill.AddCurve(c);
        if (strokeIt && lineActive && !fillsOnly) {
            // The paint is made at the first segment, so a line style that draws nothing adds no
            // paint, and a line gradient set after the style is still picked up.
            if (!strokeStarted) {
                line.paint = lineGradient ? AddGradientPaint(*lineGradient)
                                          : AddSolidPaint(context, &target->paints, cx, &depth, lineRgba);
                if (line.paint) stroke.Begin(line);
                strokeStarted = true;
            }
            stroke.AddSegment(c);
        }
        // The pen stays in twips, not raster units, so the next segment is mapped from exact
        // values and rounding does not build up.
        pen = twips.B();
    }

    // An open fill path is closed by a line back to its start.
    void Close(bool strokeIt) {
        // The comparison is in twips, so a path that ended on its start gets no extra edge. A path
        // through (0,0), (100,0) and (100,100) gets a line back to (0,0), and Segment leaves the
        // pen there.
        if (fillActive && pathOpen && (pen.x != start.x || pen.y != start.y)) Segment(Curve::FromLine(pen, start), strokeIt);
        pathOpen = false;
    }

    void StartFill(const DrawingCommand& c) {
        // Word 0 of a bitmap fill is its matrix pointer, so that kind must be excluded or every
        // bitmap would read as no fill.
        bool noFill = c.kind != DrawingCommand::kBitmapFill && c.words[0];
        // The old outline is closed while its paint is still set, so the closing edge belongs to
        // the old fill.
        Close(false);
        if (noFill) {
            fillActive = false;
            return;
        }
        RasterPaint* p = nullptr;
        if (c.kind == DrawingCommand::kSolidFill) {
            p = AddSolidPaint(context, &target->paints, cx, &depth,
                              RgbaOf(uint32_t(c.words[1]), StoredAlphaTo255(c.words[2])));
        } else if (c.kind == DrawingCommand::kGradientFill) {
            p = AddGradientPaint(c);
        } else {
            p = AddBitmapPaint(c);
        }
        // In a clip layer the fill serves as a clip, whichever kind of paint was built for it.
        if (p && clipLayer) {
            p->SetKind(RasterPaint::kClip);
            p->blend = RasterPaint::kTranslucent;
        }
        fill.leftPaint = p;
        // When no paint could be made the fill is switched off, so no edges are added without one.
        fillActive = p != nullptr;
    }

    // The bitmap's paint; without its pixels the fill still takes part in the outline,
    // as a transparent paint.
    RasterPaint* AddBitmapPaint(const DrawingCommand& c) {
        auto* view = reinterpret_cast<BitmapDataView*>(c.words[kBitmapViewWord]);
        // A script bitmap's view takes precedence; fills recorded with a view have a null
        // Definition in word 1.
        auto* bitmap = view ? view->Character() : reinterpret_cast<const Definition*>(c.words[1]);
        RasterPaint* p = bitmap ? new (std::nothrow) RasterPaint(context) : nullptr;
        if (p) {
            Matrix toBitmap;
            ComputeBitmapFillMatrix(matrix, *reinterpret_cast<const Matrix*>(c.words[0]), scale, &toBitmap,
                                    host->UsesFloatMatrices());
            // The stored words say repeat and smooth, while the paint's flags say the opposite, so
            // each is set when its word is 0.
            const uint8_t type = uint8_t((c.words[2] ? 0 : BitmapFill::kClipped) | (c.words[3] ? 0 : BitmapFill::kNotSmoothed));
            if (MakeBitmapFillPaint(p, bitmap, toBitmap, type, cx)) {
                // The paint is linked into the target after it was filled successfully. A failed
                // one can thus be deleted below without unlinking it.
                p->depthKey = depth++ & 0xFFFF;
                p->nextPaint = target->paints;
                target->paints = p;
                return p;
            }
            delete p;
        }
        // A plain ColorTransform is passed in place of the object's, as an alpha offset there
        // could make this paint visible.
        return AddSolidPaint(context, &target->paints, ColorTransform(), &depth, 0);
    }

    RasterPaint* AddGradientPaint(const DrawingCommand& c) {
        RasterPaint* p = new (std::nothrow) RasterPaint(context);
        if (!p) return nullptr;
        p->depthKey = depth++ & 0xFFFF;
        p->nextPaint = target->paints;
        // The paint belongs to the target from here on, so the early return below may hand it back
        // unfinished without leaking it.
        target->paints = p;
        p->SetKind(RasterPaint::kGradient);
        auto* f = static_cast<GradientFill*>(p->kindData);
        auto* g = reinterpret_cast<const DrawingGradient*>(c.words[3]);
        if (!f || !g) return p;
        int32_t packed = Int(c.words[4]);
        // Subtracting twice the sign bit extends the sign: the nine bits 0x1FF are 511 - 512 = -1,
        // and 0x100 is 256 - 512 = -256.
        int32_t focal = (packed & DrawingList::kPackedFocalMask) - ((packed & 0x100) << 1);  // signed 9 bits
        f->type = c.words[2] ? GradientFill::kLinear : focal ? GradientFill::kFocal : GradientFill::kRadial;
        f->focalPoint = int16_t(focal);
        f->flags = GradientFlags(packed);
        f->gradient.count = g->count;
        for (int32_t s = 0; s < g->count; s++) {
            f->gradient.ratios[s] = g->ratios[s];
            f->gradient.colours[s] = uint32_t(g->rgba[s][0]) | uint32_t(g->rgba[s][1]) << 8 |
                                     uint32_t(g->rgba[s][2]) << 16 | uint32_t(g->rgba[s][3]) << 24;
        }
        // Applied before the translucency test, because the transform can make opaque stops
        // translucent or the reverse.
        cx.ApplyToGradient(&f->gradient);
        bool translucent = false;
        for (int32_t s = 0; s < f->gradient.count; s++) translucent |= (f->gradient.colours[s] >> 24) < 255;
        p->blend = translucent ? RasterPaint::kTranslucent : RasterPaint::kOpaque;
        p->colour.Set(0, 0, 0, 255);
        FitGradientMatrix(f, *reinterpret_cast<const Matrix*>(c.words[1]), matrix, scale);
        return p;
    }

    // The strokes of the current line take the gradient until the next line style.
    void SetLineGradient(const DrawingCommand& c) {
        stroke.Finish();
        strokeStarted = false;
        // Points into the command array, which must not grow or be freed while the build runs. The
        // width and flags of the current line style stay in force.
        lineGradient = &c;
    }

    void SetLineStyle(const DrawingCommand& c) {
        stroke.Finish();
        strokeStarted = false;
        // A line style drops the gradient before it, so a gradient has to be recorded after the
        // style it colours.
        lineGradient = nullptr;
        lineActive = !c.words[3];
        if (!lineActive) return;
        int64_t w = StrokeWidth(Int(c.words[0]), uint32_t(c.words[4]) & 0x6);
        // A zero or very thin line is still drawn, one raster unit wide.
        if (w < 1) w = 1;
        line = ShapeLineStyle();
        line.width = uint16_t(w > 0xFFFF ? 0xFFFF : w);
        line.flags = uint16_t(c.words[4]);
        // Without a recorded limit the default of ShapeLineStyle stands.
        if (c.words[5]) line.miterLimit = uint16_t(c.words[5]);
        lineRgba = RgbaOf(uint32_t(c.words[1]), StoredAlphaTo255(c.words[2]));
    }

    // The width in raster units of a line `width` twips wide, by its scale mode: with the
    // matrix, unscaled, or with one direction of it only.
    int64_t StrokeWidth(int32_t width, uint32_t style) const {
        // A nine-slice state decides the width whatever the scale mode says.
        if (style == 0 || nineSlice) return nineSlice ? nineSlice->ScaleLineWidth(width) : Matrix::ScaleLength(matrix, width);
        // The matrix is left out; twips become raster units through the scale alone, so 40 twips
        // at scale 4 give 8.
        if (style == 0x6) return int64_t(width) * scale / 20;
        Point v;
        matrix.TransformDelta(Point{width, width}, &v);
        // Mode 0x2 takes the horizontal part and 0x4 the vertical. A mirroring matrix makes the
        // part negative, hence the absolute value.
        return std::llabs(int64_t(style == 0x2 ? v.x : v.y));
    }

    const Matrix& matrix;
    const ColorTransform& cx;
    RasterHost* host;
    Rasterizer* context;
    ShapeTarget* target;
    const ScaleGridState* nineSlice;
    const bool fillsOnly;
    const bool clipLayer;
    // Must stay declared before the stroker, whose initialiser reads it; members are initialised
    // in the order of declaration.
    const int32_t scale;
    EdgeBuilder fill;
    ShapeStroker stroke;
    uint32_t depth = 0;
    bool fillActive = false, pathOpen = false, lineActive = false, strokeStarted = false;
    Point start{0, 0}, pen{0, 0};
    ShapeLineStyle line;
    uint32_t lineRgba = 0;
    const DrawingCommand* lineGradient = nullptr;
};

}  // namespace

// Adds to the target's lists; the caller frees the edges into the same pool, and the paints apart
// from them. Without a target or pool nothing is built, and a null host means the default one.
void DrawingList::BuildEdges(const Matrix& matrix, const ColorTransform& cx, RasterHost* host, Rasterizer* context,
                             ShapeTarget* target, bool fillsOnly, bool clipLayer,
                             const ScaleGridState* nineSlice) const {
    if (!target || !target->pool) return;
    DrawingEdgeBuild(matrix, cx, host ? host : DefaultRasterHost(), context, target, fillsOnly, clipLayer, nineSlice)
        .Run(commands.get(), count);
}

void DrawingList::ComputeStrokeBounds(Rect* out) const {
    out->SetEmpty();
    EdgePool pool;
    ShapeTarget target;
    target.pool = &pool;
    // The default matrix and the missing rasteriser keep coordinates in the list's own twips,
    // which is what bounds are kept in.
    BuildEdges(Matrix(), ColorTransform(), DefaultRasterHost(), nullptr, &target, false, false);
    for (EdgeRecord* e = target.edges; e; e = e->next) {
        if (e->fillRule != EdgeRecord::kRuleWinding) continue;  // fills lie inside their strokes' reach
        out->IncludePoint(Point{e->x1, e->y1});
        out->IncludePoint(Point{e->x2, e->y2});
        // A curve lies within its end and control points, so the box may be larger than the curve
        // but does not cut it.
        out->IncludePoint(Point{e->cx, e->cy});
    }
    // The edges go back while the local pool still exists; the paints are separate allocations
    // with their own free.
    FreeEdgeList(&pool, target.edges);
    FreeRasterPaintList(target.paints);
}
