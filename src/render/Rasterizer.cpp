/*
 * Scan-converts edge lists into a pixel surface. SetTarget fixes the surface, clip and scale,
 * Reset clears the buckets, AddShape files edges by their first row and gives paints their depth,
 * and PaintRows walks the rows; the calls must come in that order, and edge records must outlive
 * PaintRows. On a row, the active edges in x order switch paints on and off, and a switch that can
 * change the picture ends a span. At scale 1 spans are painted directly; at higher scales they are
 * recorded as runs and composited once per pixel row, except for whole-pixel stretches at scale 4.
 */
#include "render/Rasterizer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/Assert.h"
#include "platform/DibSurface.h"
#include "render/BitmapFill.h"
#include "render/CoverageRun.h"
#include "render/GradientFill.h"
#include "render/PixelArithmetic.h"
#include "render/RasterHost.h"
#include "render/RasterLayerStack.h"
#include "render/RasterPaint.h"
#include "render/RenderTables.h"
#include "render/SharedPalette.h"
#include "render/TargetPixels.h"

GradientRampCache* RasterHost::RampCache() { return SharedGradientRampCache(); }

RasterHost* DefaultRasterHost() {
    static RasterHost host;
    return &host;
}

// ---- Run pool -------------------------------------------------------------------

CoverageRun* RunPool::Allocate() {
    // Hands out the next run of the current block, then moves to the next block, creating it if
    // needed. Returns null past kMaxBlocks or when memory runs out. Reused runs keep their old
    // contents, so the user must clear them.
    if (currentBlock && used < capacity) return &currentBlock[used++];
    if (!blocks || blockIndex + 1 >= kMaxBlocks) return nullptr;
    int32_t next = blockIndex + 1;
    if (!blocks[next]) {
        blocks[next] = new (std::nothrow) CoverageRun[kRunsPerBlock];
        if (!blocks[next]) return nullptr;
    }
    blockIndex = next;
    currentBlock = blocks[next];
    used = 1;
    return &currentBlock[0];
}

void RunPool::Rewind() {
    // A block marked full at index -1 makes the next Allocate start again at block 0 and reuse
    // existing blocks. Runs handed out earlier must not be used after this.
    used = capacity;
    currentBlock = nullptr;
    blockIndex = -1;
}

void RunPool::Reset() {
    if (blocks) {
        // Blocks are created in index order, so the first null entry ends the list. The Rewind
        // that follows keeps currentBlock from pointing into freed memory.
        for (int32_t i = 0; i < kMaxBlocks && blocks[i]; i++) {
            delete[] blocks[i];
            blocks[i] = nullptr;
        }
    }
    Rewind();
}

void RunPool::Destroy() {
    Reset();
    delete[] blocks;
    blocks = nullptr;
}

// ---- Construction and targets -----------------------------------------------------

Rasterizer::Rasterizer(RasterHost* h) : host(h ? h : DefaultRasterHost()) {
    GetRenderTables();
    // The trailing () zeroes the table; Allocate and Reset read a null entry as a block that does
    // not exist yet.
    runPool.blocks = new (std::nothrow) CoverageRun*[RunPool::kMaxBlocks]();
    backgroundPaint = new (std::nothrow) RasterPaint(this);
    backgroundEdges = new (std::nothrow) EdgeRecord[2];
    if (backgroundEdges) {
        // Two upright lines share the background paint: the first crossing switches it on, the
        // second off. PaintBackground fills in their positions.
        for (int i = 0; i < 2; i++) {
            backgroundEdges[i].fillRule = EdgeRecord::kRuleOnePaint;
            backgroundEdges[i].direction = 0;
            backgroundEdges[i].paintA = backgroundPaint;
            backgroundEdges[i].isLine = 1;
        }
        backgroundEdges[0].next = &backgroundEdges[1];
    }
    pixelClip = Rect{0, 0, 0, 0};
    rasterClip = pixelClip;
}

Rasterizer::~Rasterizer() {
    FreeActiveEdges();
    delete[] buckets;
    FreeErrorRows();
    delete backgroundPaint;
    delete[] backgroundEdges;
    runPool.Destroy();
}

void Rasterizer::ChooseSpanFunctions() {
    rowReader = TargetRowReader(targetFormat);
    rowWriter = UseSse2() ? TargetRowWriterSse2(targetFormat) : TargetRowWriter(targetFormat);
    indexConverter = TargetIndexConverter(indexDitherMode);
}

void Rasterizer::SetTarget(DibSurface* surface, const Rect* clip, int32_t newScale) {
    scriptVersion = host->ScriptVersion();
    if (newScale) scale = newScale;
    target = surface;
    if (surface && surface->bits && IsDrawableSurfaceFormat(surface->format)) {
        targetPalette = surface->palette;
        bottomUp = surface->bottomUp;
        targetHeight = surface->height;
        targetBits = surface->bits;
        targetRowBytes = surface->rowBytes;
        targetFormat = surface->format;
        xOrigin = 0;
        ChooseSpanFunctions();
        pixelClip = Rect{0, surface->width, 0, surface->height};
        if (clip) {
            pixelClip.xmin = std::max(pixelClip.xmin, clip->xmin);
            pixelClip.xmax = std::min(pixelClip.xmax, clip->xmax);
            pixelClip.ymin = std::max(pixelClip.ymin, clip->ymin);
            pixelClip.ymax = std::min(pixelClip.ymax, clip->ymax);
        }
        if (pixelClip.xmin > pixelClip.xmax || pixelClip.ymin > pixelClip.ymax) pixelClip = Rect{0, 0, 0, 0};
    } else {
        target = nullptr;
        targetPalette = nullptr;
        targetBits = nullptr;
        pixelClip = Rect{0, 0, 0, 0};
    }
    // A clip 100 pixels high at scale 4 is 400 raster rows. The one extra bucket takes edges that
    // start exactly on ymax, which AddEdgeList accepts. The array itself is resized by Reset,
    // which must therefore run before edges are added.
    rasterClip = Rect{pixelClip.xmin * scale, pixelClip.xmax * scale, pixelClip.ymin * scale, pixelClip.ymax * scale};
    int32_t rows = rasterClip.ymax - rasterClip.ymin;
    bucketCount = rows < 0 ? 0 : rows + 1;
}

void Rasterizer::Reset() {
    if (bucketCapacity < bucketCount) {
        delete[] buckets;
        buckets = new (std::nothrow) EdgeRecord*[bucketCount];
        if (!buckets) {
            bucketCapacity = 0;
            return;
        }
        bucketCapacity = bucketCount;
    }
    // A new array arrives uninitialised and an old one holds the last drawing's records, so the
    // full capacity is cleared. If the allocation above fails, buckets stays null, and AddEdgeList
    // and PaintRows then draw nothing.
    if (buckets) std::memset(buckets, 0, sizeof(EdgeRecord*) * size_t(bucketCapacity));
    FreeActiveEdges();
    ClearActivePaints();
    edgeTop = 0x7FFFFFFF;
    edgeBottom = 0;
    std::memset(edgeClassCounts, 0, sizeof edgeClassCounts);
    wholeRowMode = 0;
    depthCounter = 0;
}

void Rasterizer::AddEdgeList(EdgeRecord* first) {
    if (!first || !buckets) return;
    for (EdgeRecord* e = first; e; e = e->next) {
        if (!e->paintA) {
            host->SetAbortFlag();
            return;
        }
        if (e->y1 <= rasterClip.ymax && e->y2 > rasterClip.ymin) {
            edgeTop = std::min(edgeTop, int32_t(e->y1));
            edgeBottom = std::max(edgeBottom, int32_t(e->y2));
            // An edge starting above the clip waits in bucket 0: with ymin 40, one from 30 to 60
            // is activated at row 40. A record has a single bucketNext link, so adding it twice
            // before a Reset would corrupt the chain.
            int32_t b = std::max(int32_t(e->y1) - rasterClip.ymin, 0);
            e->bucketNext = buckets[b];
            buckets[b] = e;
        }
    }
}

void Rasterizer::AddShape(EdgeRecord* edges, RasterPaint* paints, RasterPaint* clipChain, RasterLayerStack* layers) {
    // A shape whose paints are all solid with alpha 0 adds no edges and uses up no depth. A null
    // paint list skips this test, and its edges are still added.
    if (paints) {
        bool allClear = true;
        for (RasterPaint* p = paints; p; p = p->nextPaint) {
            if (p->kind != RasterPaint::kSolid || p->colour.Alpha() != 0) {
                allClear = false;
                break;
            }
        }
        if (allClear) return;
    }
    AddEdgeList(edges);
    if (layers && layers->count == 0) layers = nullptr;
    uint16_t depth = uint16_t(depthCounter >> 16);
    if (layers) layers->depth[layers->count - 1] = depth;
    for (RasterPaint* p = paints; p; p = p->nextPaint) {
        // The low 16 bits keep the style's order and the bits above take the shape's depth: style
        // 5 of the third shape after Reset gets 0x20005.
        p->depthKey = (p->depthKey & 0xFFFF) | depthCounter;
        p->clipChain = clipChain;
        delete p->layerCopy;
        p->layerCopy = nullptr;
        if (layers) {
            destinationAlphaNeeded = 1;
            // The shape needs a normal layer on top, so one is pushed onto the caller's stack if
            // the top mode is another. The next paint then finds a normal mode there and pushes
            // nothing.
            if (layers->mode[layers->count - 1] != kBlendNormal) layers->Push(kBlendNormal, depth);
            p->layerCopy = new (std::nothrow) RasterLayerStack;
            if (p->layerCopy) p->layerCopy->CopyFrom(*layers);
            // Keeps EmitSpan from painting this paint directly or treating it as hiding what lies
            // below; it has to pass through CompositeSpan for its layers to apply.
            p->blend = RasterPaint::kTranslucent;
        }
        p->ChoosePainters();
        // Replaces the compositor chosen during preparation. An unprepared gradient is left with
        // the SolidCompositor that ChoosePainters fell back to.
        if (p->layerCopy && p->prepared && p->kind == RasterPaint::kGradient) p->compositor = GradientCompositor;
        if (p->layerCopy && p->prepared && p->kind == RasterPaint::kBitmap) p->compositor = BitmapCompositor;
    }
    depthCounter += 0x10000;
}

void Rasterizer::SkipDepth(RasterLayerStack* layers) {
    if (layers && layers->count > 0) layers->depth[layers->count - 1] = uint16_t(depthCounter >> 16);
    depthCounter += 0x10000;
}

// AddShape gives the paint the current depthCounter, so this has to be the first shape after Reset
// for the background to lie at the bottom.
void Rasterizer::PaintBackground(uint32_t rgb) {
    if (!backgroundPaint || !backgroundEdges) return;
    backgroundPaint->SetSolidColor(0xFF000000u | rgb);
    backgroundPaint->depthKey = 0;
    backgroundPaint->ChoosePainters();
    // Edges hold 16-bit raster units: a clip beyond them is limited, never wrapped.
    auto raster16 = [](int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); };
    for (int i = 0; i < 2; i++) {
        EdgeRecord& e = backgroundEdges[i];
        int32_t x = i == 0 ? rasterClip.xmin : rasterClip.xmax;
        // A clip 10000 pixels wide at scale 4 would need x 40000 and is cut to 32767.
        e.x1 = e.x2 = e.cx = raster16(x);
        e.y1 = raster16(rasterClip.ymin);
        e.y2 = raster16(rasterClip.ymax);
        e.cy = int16_t((e.y1 + e.y2) / 2);
    }
    AddShape(backgroundEdges, backgroundPaint, nullptr, nullptr);
}

void Rasterizer::ClearToColour(int32_t colour) {
    Reset();
    SurfaceFormat savedFormat = targetFormat;
    if (targetFormat == DibSurface::kArgb32) targetFormat = DibSurface::kRgb32;
    PaintBackground(uint32_t(colour) & 0xFFFFFF);
    PaintRows();
    targetFormat = savedFormat;
    if (backgroundPaint) backgroundPaint->ReleaseCaches();
    // A colour of -1 paints 0xFFFFFF but does not mark the target as having content. While that
    // mark is unset ContentReader returns the white reader, so the two agree.
    if (colour != -1) targetHasContent = 1;
}

// ---- Space conversion ---------------------------------------------------------------

void Rasterizer::ScaleDownMatrix(const Matrix& in, Matrix* out) const {
    if (scale == 1) {
        *out = in;
        return;
    }
    // Copied first, so that out may be the same object as in. The fixed-point factor has 16
    // fraction bits: 0x10000 / 4 = 0x4000, a quarter.
    Matrix m = in, s;
    if (host->UsesFloatMatrices()) s.SetScaleFloat(1.0f / float(scale), 1.0f / float(scale));
    else s.SetScale(0x10000 / scale, 0x10000 / scale);
    Matrix::Concat(m, s, out);
}

void Rasterizer::ScaleUpRect(Rect* r) const {
    r->xmin *= scale, r->xmax *= scale, r->ymin *= scale, r->ymax *= scale;
}

void Rasterizer::ScaleDownRect(Rect* r) const {
    // The shift rounds down on all four sides: at scale 4, 7 becomes 1 and -1 stays -1, where a
    // division would give 0. Scales other than 2 and 4 change nothing.
    int32_t shift = scale == 2 ? 1 : scale == 4 ? 2 : 0;
    r->xmin >>= shift, r->xmax >>= shift, r->ymin >>= shift, r->ymax >>= shift;
}

void Rasterizer::ScaleDownPoint(Point* p) const {
    int32_t shift = scale == 2 ? 1 : scale == 4 ? 2 : 0;
    p->x >>= shift, p->y >>= shift;
}

// ---- Active edges -------------------------------------------------------------------

namespace {

void StepCurveTo(ActiveEdge* e, int32_t row) {
    int64_t target = int64_t(row) << 16;
    // Forward differences: dx and dy have 8 more fraction bits than x16 and y16, hence the >> 8,
    // and they change by a constant ddx and ddy per step. The loop ends at the first point on or
    // below the row, or when the steps run out.
    while (e->y16 < target && e->steps >= 0) {
        e->lastX16 = e->x16;
        e->lastY16 = e->y16;
        e->x16 += e->dx >> 8;
        e->y16 += e->dy >> 8;
        e->dx += e->ddx;
        e->dy += e->ddy;
        e->steps--;
    }
    int64_t x16 = e->x16;
    // Equal y values, as before the first step, would divide by zero. For a last step from (4,
    // 9.75) to (6, 10.25), row 10 gives x = 6 - 0.25 * 2 / 0.5 = 5.
    if (e->mode == ActiveEdge::kCurveExact && e->y16 != e->lastY16) {
        // Back along the last step to exactly this row. The last step is kept in the
        // edge, so the crossing does not depend on the row the stepping started from.
        x16 += (target - e->y16) * (e->x16 - e->lastX16) / (e->y16 - e->lastY16);
    }
    e->x = int32_t((x16 + 0x8000) >> 16);
}

}  // namespace

namespace {

// A stable merge sort of a chain linked through `next`, by x.
ActiveEdge* SortChainByX(ActiveEdge* head) {
    if (!head || !head->next) return head;
    ActiveEdge* slow = head;
    // fast starts one node ahead, so a chain of two splits into one and one. Starting level with
    // slow would leave the first half whole and the recursion endless.
    for (ActiveEdge* fast = head->next; fast && fast->next; fast = fast->next->next) slow = slow->next;
    ActiveEdge* second = slow->next;
    slow->next = nullptr;
    ActiveEdge* a = SortChainByX(head);
    ActiveEdge* b = SortChainByX(second);
    ActiveEdge dummy;
    ActiveEdge* tail = &dummy;
    while (a && b) {
        // On equal x the node from the first half goes first, which is what makes the sort stable.
        if (b->x < a->x) tail->next = b, b = b->next;
        else tail->next = a, a = a->next;
        tail = tail->next;
    }
    tail->next = a ? a : b;
    return dummy.next;
}

// The order the scanline loop relies on: linked both ways, x never falling.
[[maybe_unused]] bool InXOrder(const ActiveEdge* head) {
    for (const ActiveEdge* e = head; e && e->next; e = e->next)
        if (e->next->prev != e || e->next->x < e->x) return false;
    return !head || !head->prev;
}

// Reverses a chain linked through `next`.
ActiveEdge* ReverseChain(ActiveEdge* head) {
    ActiveEdge* out = nullptr;
    while (head) {
        ActiveEdge* next = head->next;
        head->next = out;
        out = head;
        head = next;
    }
    return out;
}

}  // namespace

// Turns the records in row y's bucket into active edges. It must run once per row, since a second
// call would activate the same records again. Stepping may have left the list slightly out of
// order, so SortActiveEdges has to follow before a scan.
void Rasterizer::AddNewEdges(int32_t y) {
    int32_t b = y - rasterClip.ymin;
    if (!buckets || b < 0 || b >= bucketCount) return;
    const RenderTables& tables = GetRenderTables();
    ActiveEdge* fresh = nullptr;  // the bucket's new edges, in reverse bucket order
    for (EdgeRecord* e = buckets[b]; e; e = e->bucketNext) {
        ActiveEdge* a = activeEdgePool.Allocate();
        if (!a) break;  // the rest of the bucket is not activated
        a->paintA = e->paintA;
        a->paintB = e->paintB;
        a->direction = e->direction;
        a->fillRule = e->fillRule;
        a->lastRow = e->y2;
        if (e->isLine) {
            int32_t height = e->y2 - e->y1;
            // The slope has 16 fraction bits: from x 10 to 13 over 4 rows it is 0.75 per row. A
            // height of zero gets slope 0 instead of a division by zero.
            a->dx = height ? (int64_t(e->x2 - e->x1) << 16) / height : 0;
            a->x16 = int64_t(e->x1) << 16;
            if (y != e->y1) a->x16 += int64_t(y - e->y1) * a->dx;
            a->x = int32_t((a->x16 + 0x8000) >> 16);
            a->mode = a->dx ? ActiveEdge::kSloped : ActiveEdge::kVertical;
        } else {
            a->mode = scale == 1 ? ActiveEdge::kCurveExact : ActiveEdge::kCurve;
            // Two curve steps per row of height. t is 1 / n with 24 fraction bits, so 1024 steps
            // give 16384, and tt is its rounded square, here 16. Edges must run downwards, y1 <=
            // y2, because n indexes the table.
            int32_t n = 2 * (e->y2 - e->y1);
            int64_t t = n <= 512 ? tables.stepReciprocals[n] : n > 0 ? 0x1000000 / n : 0;
            int64_t tt2 = t * t;
            int64_t tt = (tt2 >> 24) + ((tt2 >> 23) & 1);
            a->dx = 2 * t * (e->cx - e->x1);
            a->ddx = 2 * tt * (e->x2 + e->x1 - 2 * e->cx);
            a->dy = 2 * t * (e->cy - e->y1);
            a->ddy = 2 * tt * (e->y2 + e->y1 - 2 * e->cy);
            a->x16 = int64_t(e->x1) << 16;
            a->y16 = int64_t(e->y1) << 16;
            // Equal last and current positions tell StepCurveTo that there is no step to
            // interpolate along yet.
            a->lastX16 = a->x16;
            a->lastY16 = a->y16;
            a->x = e->x1;
            a->steps = n;
            if (e->y1 < y) StepCurveTo(a, y);
        }
        // Classes: 0 and 1 are vertical lines on whole pixels at scale 4 (clip paints and
        // others), 2 everything else.
        bool whole = e->isLine && e->x1 == e->x2 && (e->x1 & 3) == 0 &&
                     !(e->y1 >= rasterClip.ymin && (e->y1 & 3)) && !(e->y2 < rasterClip.ymax && (e->y2 & 3));
        // A line at x 8 from row 4 to 12 is whole; from row 6 it is class 2, unless row 6 lies
        // above the clip. PaintRows paints whole pixel rows when no class 2 edge is active, so a
        // wrong class would lose partial coverage.
        a->edgeClass = !whole ? 2 : e->paintA->kind == RasterPaint::kClip ? 0 : 1;
        edgeClassCounts[a->edgeClass]++;
        a->next = fresh;
        fresh = a;
    }
    // The new edges in x order (stable, so equal crossings keep the bucket's order),
    // then merged into the list in one pass, each after every edge whose x is not greater.
    fresh = SortChainByX(ReverseChain(fresh));
    ActiveEdge* after = nullptr;
    ActiveEdge* p = activeEdges;
    while (fresh) {
        ActiveEdge* a = fresh;
        fresh = fresh->next;
        while (p && p->x <= a->x) {
            after = p;
            p = p->next;
        }
        a->prev = after;
        a->next = p;
        if (p) p->prev = a;
        if (after) after->next = a;
        else activeEdges = a;
        after = a;
    }
}

void Rasterizer::SortActiveEdges() {
    // A stable insertion sort: the same order as exchanging neighbours until none are
    // out of order, at little cost when the list is nearly sorted.
    ActiveEdge* e = activeEdges ? activeEdges->next : nullptr;
    while (e) {
        ActiveEdge* next = e->next;
        // The strict comparison keeps edges with equal x in their order. next was read first
        // because e may move left.
        if (e->prev->x > e->x) {
            ActiveEdge* p = e->prev;
            e->prev->next = e->next;
            if (e->next) e->next->prev = e->prev;
            while (p->prev && p->prev->x > e->x) p = p->prev;
            e->next = p;
            e->prev = p->prev;
            if (p->prev) p->prev->next = e;
            else activeEdges = e;
            p->prev = e;
        }
        e = next;
    }
    QVX_ASSERT(InXOrder(activeEdges));
}

void Rasterizer::StepEdge(ActiveEdge* e, int32_t y) {
    // y2 is exclusive: an edge from row 3 to 5 crosses rows 3 and 4 and is retired after row 4.
    // Retiring frees e, so callers read its next pointer beforehand.
    if (y + 1 < e->lastRow) {
        if (e->mode == ActiveEdge::kSloped) {
            e->x16 += e->dx;
            e->x = int32_t((e->x16 + 0x8000) >> 16);
        } else if (e->mode >= ActiveEdge::kCurve) {
            StepCurveTo(e, y + 1);
        }
    } else {
        RetireEdge(e);
    }
}

void Rasterizer::StepEdges(int32_t y) {
    ActiveEdge* e = activeEdges;
    while (e) {
        ActiveEdge* next = e->next;
        StepEdge(e, y);
        e = next;
    }
}

void Rasterizer::RetireEdge(ActiveEdge* e) {
    if (e->prev) e->prev->next = e->next;
    else activeEdges = e->next;
    if (e->next) e->next->prev = e->prev;
    // Must match the count made in AddNewEdges, or PaintRows would choose the wrong path for the
    // rows that follow.
    edgeClassCounts[e->edgeClass]--;
    activeEdgePool.Free(e);
}

void Rasterizer::FreeActiveEdges() {
    while (activeEdges) {
        ActiveEdge* next = activeEdges->next;
        activeEdgePool.Free(activeEdges);
        activeEdges = next;
    }
    std::memset(edgeClassCounts, 0, sizeof edgeClassCounts);
}

// ---- Paint list and fill rules ----------------------------------------------------------

bool PaintIsVisible(const RasterPaint* p) {
    if (p->kind == RasterPaint::kClip) return false;
    // Each clip paint on the chain must be active at this point of the row. kClipChainEnd is the
    // address 1, so it has to be compared before the pointer is followed.
    for (const RasterPaint* c = p->clipChain; c && c != kClipChainEnd; c = c->clipChain) {
        if (c->activeCount == 0) return false;
    }
    return true;
}

void Rasterizer::ClearActivePaints() {
    for (RasterPaint* p = paintHead; p; p = p->nextActive) {
        // A count left over from a paint still open at the end of a row would make its first
        // crossing on the next row close it instead of opening it.
        p->activeCount = 0;
        p->lanesOf.lanes = 0;
    }
    paintHead = paintTail = nullptr;
    paintIndex.Clear();
}

void Rasterizer::InsertPaint(RasterPaint* p, int32_t x) {
    RasterPaint* after = paintIndex.Place(p, paintHead);
    // Visible unless an occluder lies at its depth or above: all of those come before it.
    RasterPaint* top = paintIndex.FirstOccluder();
    // Emitted before p is linked, because the span left of x must be drawn without it. If an
    // occluder hides p the picture does not change, and the running span goes on.
    if (!top || top->depthKey < p->depthKey) EmitSpan(x);
    p->prevActive = after;
    p->nextActive = after ? after->nextActive : paintHead;
    if (p->nextActive) p->nextActive->prevActive = p;
    else paintTail = p;
    if (after) after->nextActive = p;
    else paintHead = p;
    paintIndex.Link(p);
}

void Rasterizer::RemovePaint(RasterPaint* p, int32_t x) {
    RasterPaint* top = paintIndex.FirstOccluder();
    // The reverse of InsertPaint: p is still linked here, so the span up to x is drawn with it.
    // When the first occluder lies above p, nothing is emitted.
    if (!top || top == p || ActivePaintIndex::Precedes(p, top)) EmitSpan(x);
    paintIndex.Unlink(p, p->nextActive);
    if (p->prevActive) p->prevActive->nextActive = p->nextActive;
    else paintHead = p->nextActive;
    if (p->nextActive) p->nextActive->prevActive = p->prevActive;
    else paintTail = p->prevActive;
    p->nextActive = p->prevActive = nullptr;
}

// The count changes after the span is emitted: the span before x is drawn with the
// clip activity as it stood before the change.
void Rasterizer::TogglePaint(RasterPaint* p, int32_t x) {
    if (p->activeCount == 0) {
        InsertPaint(p, x);
        p->activeCount = 1;
    } else {
        RemovePaint(p, x);
        p->activeCount = 0;
    }
}

void Rasterizer::ApplyFillRule(ActiveEdge* e) {
    int32_t x = e->x;
    RasterPaint* a = e->paintA;
    switch (e->fillRule) {
    case EdgeRecord::kRuleTwoPaints:
        // Both paints change at the same x, so the second call ends an empty span: where A stops
        // and B starts, there is neither a gap nor an overlap.
        TogglePaint(a, x);
        if (e->paintB) TogglePaint(e->paintB, x);
        break;
    case EdgeRecord::kRuleWinding:
        if (e->direction == 0) break;
        if (a->activeCount != 0) {
            // The paint opens when the sum leaves 0 and closes when it returns: directions 1, 1,
            // -1, -1 give 1, 2, 1, 0, with no span ended in between by this paint.
            int32_t sum = int8_t(a->activeCount + e->direction);
            if (sum == 0) {
                RemovePaint(a, x);
                a->activeCount = 0;
            } else {
                a->activeCount = int8_t(sum);
            }
        } else {
            InsertPaint(a, x);
            a->activeCount = e->direction;
        }
        break;
    default: TogglePaint(a, x); break;
    }
}

void Rasterizer::EmitSpan(int32_t x) {
    int32_t x0 = lastSpanX;
    // Moves on even when nothing is drawn, so that an empty stretch does not become part of the
    // next span.
    lastSpanX = x;
    if (!paintHead) return;
    if (scale > 1 && !wholeRowMode) {
        RecordSpan(x0, x);
        return;
    }
    int32_t x1 = x;
    // Whole-row spans still count x in quarter pixels, so 8 to 20 becomes 2 to 5. Nothing is lost,
    // because the edges active in this mode lie on whole pixels.
    if (wholeRowMode) x0 >>= 2, x1 >>= 2;
    x0 = std::max(x0, pixelClip.xmin);
    x1 = std::min(x1, pixelClip.xmax);
    if (x0 >= x1) return;
    RasterPaint* stack[255];
    int32_t n = 0;
    for (RasterPaint* p = paintHead; p; p = p->nextActive) {
        if (!PaintIsVisible(p)) continue;
        // The list runs from the top down. Past 255 visible paints the last slot is overwritten,
        // so the lowest one reached, such as an opaque base, survives and some just above it drop
        // out.
        stack[n < 255 ? n++ : 254] = p;
        if (p->blend == RasterPaint::kOpaque) break;
    }
    if (n == 0) return;
    if (stack[0]->blend == RasterPaint::kOpaque) {
        stack[0]->directPainter(stack[0], x0, x1);
        return;
    }
    // CompositeSpan expects the lowest paint first.
    std::reverse(stack, stack + n);
    CompositeSpan(x0, x1, stack, n);
}

void Rasterizer::CompositeSpan(int32_t x0, int32_t x1, RasterPaint** paints, int32_t count) {
    Color16 buffer[kChunk];
    RasterPaint* low = paints[0];
    for (int32_t cx = x0; cx < x1; cx += kChunk) {
        int32_t cend = std::min(cx + kChunk, x1);
        int32_t n = cend - cx;
        int32_t i = 0;
        // What lies on the target is read unless the lowest paint covers it by itself; a kText
        // paint or one with layers needs it even when its blend is opaque.
        if (low->blend != RasterPaint::kOpaque || low->layerCopy || low->kind == RasterPaint::kText) {
            underReader(this, cx, cend, buffer);
        } else if (low->kind == RasterPaint::kSolid) {
            // Fold the opaque base and the plain solid paints right above it into one colour.
            Color16 c = low->colour;
            for (i = 1; i < count && paints[i]->kind == RasterPaint::kSolid && !paints[i]->layerCopy &&
                        paints[i]->blend < 2;
                 i++) {
                CompositeOver(paints[i]->colour, &c);
            }
            for (int32_t k = 0; k < n; k++) buffer[k] = c;
        } else {
            // An opaque base of another kind covers the chunk, so the target is not read. i stays
            // 0, and the base is drawn by the loop below.
            for (int32_t k = 0; k < n; k++) buffer[k] = Color16();
        }
        while (i < count) {
            RasterPaint* p = paints[i];
            if (!p->layerCopy) {
                p->compositor(p, cx, cend, buffer);
                i++;
                continue;
            }
            // The layer compositor takes the remaining paints topmost first.
            RasterPaint* top[255];
            int32_t m = count - i;
            for (int32_t k = 0; k < m; k++) top[k] = paints[count - 1 - k];
            int32_t left = CompositeLayerSpan(top, m, cx, cend, buffer, -1);
            // left is the number of paints not taken: with count 5 and i 2, m is 3, and a left of
            // 1 moves i to 4. The minimum of 1 keeps the loop from standing still.
            i += std::max(m - left, 1);
        }
        rowWriter(this, cx, cend, buffer);
    }
}

// ---- Rows ---------------------------------------------------------------------------

bool Rasterizer::EnsureErrorRows() {
    if (errorBuffer) return true;
    if (!target) return false;
    int32_t entries = target->width + (xOrigin < 0 ? -xOrigin : xOrigin) + 2;
    // Two rows of three values per entry: a width of 100 with xOrigin 0 gives 102 entries and 612
    // values, and errorNext starts at 306.
    errorBuffer = new (std::nothrow) int32_t[size_t(entries) * 6]();
    if (!errorBuffer) return false;
    errorRowEntries = entries;
    errorCurrent = errorBuffer;
    errorNext = errorBuffer + entries * 3;
    return true;
}

void Rasterizer::FreeErrorRows() {
    delete[] errorBuffer;
    errorBuffer = errorCurrent = errorNext = nullptr;
    errorRowEntries = 0;
}

void Rasterizer::SetupPixelRow(int32_t r) {
    pixelRow = r;
    // In a bottom-up surface row 0 is the last in memory: at height 100 it starts 99 rows in.
    rowPointer = targetBits + int64_t(targetRowBytes) * (bottomUp ? targetHeight - 1 - r : r);
    if (indexDitherMode == 2 && targetFormat <= DibSurface::kIndexed8 && !errorBuffer) EnsureErrorRows();
    if (errorBuffer) {
        // What the previous row passed down becomes current, and the other half is then cleared to
        // gather values for the next row. Clearing before the swap would wipe them.
        std::swap(errorCurrent, errorNext);
        std::memset(errorNext, 0, sizeof(int32_t) * 3 * size_t(errorRowEntries));
    }
}

int32_t Rasterizer::CompositeLayerSpan(RasterPaint** paints, int32_t n, int32_t x0, int32_t x1, Color16* buffer,
                                       int32_t level) {
    return CompositeLayers(this, paints, n, x0, x1, buffer, level, false);
}

RowReader Rasterizer::ContentReader() const { return targetHasContent ? rowReader : WhiteRowReader; }

void Rasterizer::ServiceMixer() { host->ServiceMixer(); }

void Rasterizer::ScanSubRow(int32_t y) {
    bool scan = true;
    if (scale == 1) {
        SetupPixelRow(y);
    } else {
        // The first sub-row of a pixel row starts a run list with one empty run across the clip,
        // and the other sub-rows share it. After a failed allocation the next sub-row tries again.
        if ((y & (scale - 1)) == 0 || !firstRun) {
            firstRun = runPool.Allocate();
            if (firstRun) {
                std::memset(static_cast<void*>(firstRun), 0, sizeof(CoverageRun));
                firstRun->x0 = rasterClip.xmin;
                firstRun->x1 = rasterClip.xmax;
            }
        }
        runCursor = firstRun;
        scan = firstRun != nullptr;
    }
    if (scan) {
        // One pass: each edge's crossing is used, then the edge steps to the next row
        // (stepping changes only that edge, so later crossings are unaffected).
        lastSpanX = rasterClip.xmin;
        ActiveEdge* e = activeEdges;
        while (e) {
            ActiveEdge* next = e->next;
            if (next) __builtin_prefetch(next->next);
            ApplyFillRule(e);
            StepEdge(e, y);
            e = next;
        }
    } else {
        // With no run to record into, the edges still step, so that later rows find them in the
        // right place.
        StepEdges(y);
    }
    ClearActivePaints();
}

void Rasterizer::ScanWholeRows(bool paint, int32_t end) {
    SetupPixelRow(currentRow >> 2);
    if (paint) {
        lastSpanX = rasterClip.xmin;
        for (ActiveEdge* e = activeEdges; e; e = e->next) ApplyFillRule(e);
        ClearActivePaints();
    }
    ActiveEdge* e = activeEdges;
    // These edges are vertical, so no x has to be stepped; those whose last row has been reached
    // just leave the list.
    while (e) {
        ActiveEdge* next = e->next;
        if (e->lastRow <= end) {
            RetireEdge(e);
        }
        e = next;
    }
}

// The scanline loop. Edges wait in buckets by their first row; each sub-row (scale
// rows per pixel row) activates its bucket's edges, sorts the active list by x, then
// walks it once: each crossing toggles its paints on the span under way (the fill rule
// decides), which emits the finished span, and the edge steps to the next row or
// retires. At scale 4, rows where only whole-pixel vertical edges are active are painted
// a pixel row at a time. What it keeps true: the active list is in x order, linked both
// ways, whenever a row is scanned, and every edge leaves it at its last row.
void Rasterizer::PaintRows() {
    host->FlushDrawing();
    underReader = ContentReader();
    int32_t s = scale;
    if (target && targetBits && buckets && rowWriter && rowReader) {
        // The range is widened to full pixel rows: at scale 4, edges from row 6 to 9 give 4 to 12.
        // With no edges added, edgeTop keeps its huge start value and the range is empty.
        int32_t y0 = std::max(rasterClip.ymin, edgeTop & ~(s - 1));
        int32_t end = std::min(rasterClip.ymax, (edgeBottom + s - 1) & ~(s - 1));
        if (s != 4) {
            for (int32_t y = y0; y < end; y++) {
                currentRow = y;
                AddNewEdges(y);
                SortActiveEdges();
                ScanSubRow(y);
                // At scale 2 the odd sub-row completes the pixel row; its runs are composited and
                // their memory is reused for the next.
                if (s == 2 && (y & 1)) {
                    CompositeRow(y >> 1);
                    runPool.Rewind();
                }
                if (y % kMixerRows == 0) ServiceMixer();
            }
        } else {
            int32_t y = y0;
            while (y < end) {
                currentRow = y;
                AddNewEdges(y);
                if (edgeClassCounts[2] == 0) {
                    int32_t r = y + 1;
                    while (r < end && !buckets[r - rasterClip.ymin]) r++;
                    // r is the next row where edges are waiting. With y = 8 and r = 22, three
                    // pixel rows are painted whole and y becomes 20; rows from 20 on then go
                    // through the sub-row path.
                    if (r - y >= 4) {
                        SortActiveEdges();
                        // With this mode and scale 1, EmitSpan paints directly instead of
                        // recording runs. Both are put back below, before sub-rows are scanned
                        // again.
                        wholeRowMode = 1;
                        scale = 1;
                        if (edgeClassCounts[1] > 0) {
                            for (int32_t k = (r - y) / 4; k > 0; k--) {
                                currentRow = y;
                                ScanWholeRows(true, y + 4);
                                y += 4;
                            }
                        } else {
                            // No paint can show here, since at most clip edges are active, so the
                            // full pixel rows are skipped in one go: 22 becomes 20.
                            r &= ~3;
                            currentRow = y;
                            ScanWholeRows(false, r);
                            y = r;
                        }
                        wholeRowMode = 0;
                        scale = 4;
                        continue;
                    }
                }
                for (int32_t sub = y; sub < y + 4; sub++) {
                    currentRow = sub;
                    // Row y's bucket was activated at the top of the loop; doing it again would
                    // duplicate its edges.
                    if (sub != y) AddNewEdges(sub);
                    SortActiveEdges();
                    ScanSubRow(sub);
                }
                CompositeRow(y >> 2);
                y += 4;
                runPool.Rewind();
                if (y % kMixerRows == 0) ServiceMixer();
            }
        }
    }
    // This clean-up also runs when nothing could be drawn. The buckets keep their record pointers,
    // so Reset must come before the next set of shapes.
    firstRun = runCursor = nullptr;
    runPool.Reset();
    FreeActiveEdges();
    FreeErrorRows();
}
