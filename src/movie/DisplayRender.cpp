#include "movie/DisplayRender.h"

#include "movie/Definition.h"
#include "movie/DisplayProperties.h"
#include "movie/PlacedObject.h"
#include "render/RasterHost.h"
#include "render/RasterPaint.h"
#include "platform/DibSurface.h"
#include "render/PixelArithmetic.h"
#include "render/Rasterizer.h"
#include "render/StageUpdate.h"

DisplayFrame::DisplayFrame(RasterHost* h, Rasterizer* r) : host(h ? h : DefaultRasterHost()), rasterizer(r) {}

DisplayFrame::~DisplayFrame() { Release(); }

void DisplayFrame::Release() {
    for (ShapeTarget& t : targets) {
        FreeEdgeList(&pool, t.edges);
        FreeRasterPaintList(t.paints);
    }
    targets.clear();
    records.clear();
    shapesAdded = 0;
    aborted = false;
}

void DisplayFrame::AddTree(PlacedObject* root, const Matrix& view) {
    if (!root) return;
    treeRoot = root;
    treeView = view;
    AddObject(root, view, ColorTransform(), nullptr, false, nullptr);
}

void DisplayFrame::AddObject(PlacedObject* object, const Matrix& parentMatrix, const ColorTransform& parentColor,
                             RasterPaint* clipChain, bool asClip, const ScaleGridState* grid) {
    if (aborted) return;
    if (!asClip && !(object->flags & PlacedObject::kVisible)) return;
    // A mask is drawn only as the clip of the object it masks.
    if (!asClip && (object->flags & PlacedObject::kIsMask)) return;
    PlacedObject* mask = asClip ? nullptr : object->Extra().maskPartner;
    if (mask && mask != object && !(object->flags & PlacedObject::kIsMask)) {
        // The mask's shapes, where the mask stands, open one clip paint for the object.
        Matrix maskMatrix = AccumulatedMatrix(mask->parent, treeRoot ? treeRoot->parent : nullptr, &treeView);
        RasterPaint* saved = lastClip;
        lastClip = nullptr;
        AddObject(mask, maskMatrix, ColorTransform(), clipChain ? clipChain : kClipChainEnd, true, nullptr);
        RasterPaint* opened = lastClip;
        lastClip = saved;
        if (!opened) return;  // an empty mask shows nothing
        clipChain = opened;
    }
    Matrix own = object->matrix, parent = parentMatrix, m;
    Matrix::Concat(own, parent, &m);
    ColorTransform color = parentColor;
    color.Concat(object->Extra().colorTransform);
    const Definition* d = object->character;
    // Nine-slice: the object's own grid, else the state of a gridded ancestor, which
    // only shapes, morph shapes and objects without a character take on.
    ScaleGridState ownGrid, inherited;
    const ScaleGridState* state = nullptr;
    if (ScaleGridState::Compute(object, parentMatrix, &ownGrid)) {
        state = &ownGrid;
    } else if (grid && (!d || d->kind == kKindShape || d->kind == kKindMorphShape)) {
        inherited = grid->ForChild(object->matrix);
        state = &inherited;
    }
    // A blend mode other than normal opens a layer for the object and what it holds.
    uint8_t blend = object->Extra().blendMode;
    uint8_t outerLayers = layers.count;
    if (blend > kBlendNormal && !asClip && rasterizer) {
        if (!layers.Push(blend, uint16_t(rasterizer->depthCounter >> 16))) blend = kBlendNormal;
    }
    if (d && (d->kind == kKindShape || d->kind == kKindMorphShape) && d->data) {
        RasterPaint* clip = AddShapeOf(object, m, color, clipChain, asClip, state);
        if (asClip && clip) {
            if (lastClip) {
                // Every shape of one clip layer opens the same clip paint.
                ShapeTarget& t = targets.back();
                for (EdgeRecord* e = t.edges; e; e = e->next) e->paintA = lastClip;
            } else {
                lastClip = clip;
            }
        }
    }
    if (object->firstChild) AddChildren(object, m, color, clipChain, state);
    layers.PopTo(outerLayers);
}

void DisplayFrame::AddChildren(PlacedObject* parent, const Matrix& matrix, const ColorTransform& color,
                               RasterPaint* clipChain, const ScaleGridState* grid) {
    struct OpenClip {
        int32_t clipDepth;
        RasterPaint* paint;
    };
    std::vector<OpenClip> clips;
    for (PlacedObject* child = parent->firstChild; child && !aborted; child = child->nextSibling) {
        while (!clips.empty() && clips.back().clipDepth < child->depth) clips.pop_back();
        RasterPaint* chain = clips.empty() ? clipChain : clips.back().paint;
        int32_t clipDepth = child->Extra().clipDepth;
        if (clipDepth > 0) {
            RasterPaint* saved = lastClip;
            lastClip = nullptr;
            AddObject(child, matrix, color, chain ? chain : kClipChainEnd, true, grid);
            RasterPaint* opened = lastClip;
            lastClip = saved;
            // A clip layer without a shape hides what it would clip: an empty clip does.
            if (opened) clips.push_back(OpenClip{clipDepth, opened});
            continue;
        }
        AddObject(child, matrix, color, chain, false, grid);
    }
}

RasterPaint* DisplayFrame::AddShapeOf(PlacedObject* object, const Matrix& matrix, const ColorTransform& color,
                                      RasterPaint* clipChain, bool asClip, const ScaleGridState* grid) {
    const Definition* d = object->character;
    ShapeTarget target;
    target.pool = &pool;
    {
        ShapeParser parser(host, rasterizer, d->data, d->dataLength, matrix);
        parser.SetOptionsForTag(d->tagCode);
        parser.colorTransform = color;
        parser.clipLayer = asClip;
        parser.forceSmoothing = object->Extra().forceSmoothing != 0;
        parser.target = &target;
        parser.nineSlice = grid;
        UseMovieBitmaps(&parser, d);
        if (d->kind == kKindMorphShape) {
            parser.ratio = object->Extra().ratio;
            parser.BuildMorphEdges();
        } else {
            parser.BuildShapeEdges(true, false);  // a clip layer drops its strokes itself
        }
        if (parser.HasError()) {
            // Corrupt shape data stops the frame's drawing and the scripts.
            aborted = true;
            host->SetAbortFlag();
        }
    }
    targets.push_back(target);
    if (aborted) return nullptr;
    DisplayRecord record;
    record.object = object;
    record.serial = object->serial;
    record.character = d;
    record.matrix = matrix;
    record.color = color;
    record.ratio = d->kind == kKindMorphShape ? object->Extra().ratio : 0;
    record.clip = asClip;
    int32_t k = rasterizer && rasterizer->scale > 0 ? rasterizer->scale : 1;
    for (EdgeRecord* e = target.edges; e; e = e->next) {
        int32_t xs[3] = {e->x1, e->x2, e->cx}, ys[3] = {e->y1, e->y2, e->cy};
        for (int i = 0; i < 3; i++) {
            // Floor and ceiling to whole pixels, one more for the coverage at the border.
            int32_t x0 = (xs[i] >= 0 ? xs[i] / k : -((-xs[i] + k - 1) / k)) - 1;
            int32_t y0 = (ys[i] >= 0 ? ys[i] / k : -((-ys[i] + k - 1) / k)) - 1;
            record.pixels.IncludePoint(Point{x0, y0});
            record.pixels.IncludePoint(Point{x0 + 3, y0 + 3});
        }
    }
    records.push_back(record);
    RasterPaint* clip = nullptr;
    if (asClip) {
        for (RasterPaint* p = target.paints; p; p = p->nextPaint) {
            if (p->kind == RasterPaint::kClip) clip = p;
        }
    }
    if (rasterizer && !deferAdd) rasterizer->AddShape(target.edges, target.paints, clipChain, &layers);
    shapesAdded++;
    return clip;
}

bool RenderDisplayFrame(PlacedObject* root, uint32_t backgroundRgb, const Matrix& view, Rasterizer* rasterizer,
                        RasterHost* host) {
    rasterizer->Reset();
    rasterizer->PaintBackground(backgroundRgb);
    DisplayFrame frame(host, rasterizer);
    frame.AddTree(root, view);
    bool aborted = frame.aborted;
    if (!aborted) rasterizer->PaintRows();
    rasterizer->Reset();
    return !aborted;
}

bool DisplayRecord::SameLook(const DisplayRecord& o) const {
    return character == o.character && ratio == o.ratio && clip == o.clip && pixels == o.pixels &&
           ColorTransform::Equals(color, o.color) && matrix.a == o.matrix.a && matrix.b == o.matrix.b &&
           matrix.c == o.matrix.c && matrix.d == o.matrix.d && matrix.tx == o.matrix.tx &&
           matrix.ty == o.matrix.ty && matrix.form == o.matrix.form;
}

void DisplayFrame::AddChanges(const std::vector<DisplayRecord>& before, const std::vector<DisplayRecord>& after,
                              DirtyRegion* region) {
    // Records come in drawing order; an object keeps its place unless the tree changed,
    // so a walk in step finds most matches at once and searches only after a change.
    auto find = [](const std::vector<DisplayRecord>& list, const DisplayRecord& r, size_t hint) -> const DisplayRecord* {
        if (hint < list.size() && list[hint].object == r.object && list[hint].serial == r.serial) return &list[hint];
        for (const DisplayRecord& x : list) {
            if (x.object == r.object && x.serial == r.serial) return &x;
        }
        return nullptr;
    };
    for (size_t i = 0; i < after.size(); i++) {
        const DisplayRecord* old = find(before, after[i], i);
        if (old && old->SameLook(after[i])) continue;
        region->Add(after[i].pixels);
        if (old) region->Add(old->pixels);
    }
    for (size_t i = 0; i < before.size(); i++) {
        if (!find(after, before[i], i)) region->Add(before[i].pixels);
    }
}

bool RenderChangedRects(PlacedObject* root, uint32_t backgroundRgb, const Matrix& view, Rasterizer* rasterizer,
                        RasterHost* host, std::vector<DisplayRecord>* previous, DirtyRegion* region) {
    DibSurface* surface = rasterizer->target;
    if (!surface) return false;
    // A first pass only builds, to learn where everything is.
    DisplayFrame survey(host, rasterizer);
    survey.deferAdd = true;
    survey.AddTree(root, view);
    if (survey.aborted) return false;
    region->Clear();
    Rect whole = Rect{0, surface->width, 0, surface->height};
    if (previous->empty()) region->Add(whole);
    else DisplayFrame::AddChanges(*previous, survey.records, region);
    region->ClipTo(whole);
    bool drawn = true;
    for (int32_t i = 0; i < region->count && drawn; i++) {
        rasterizer->SetTarget(surface, &region->rects[i], 0);
        drawn = RenderDisplayFrame(root, backgroundRgb, view, rasterizer, host);
    }
    rasterizer->SetTarget(surface, nullptr, 0);
    *previous = survey.records;
    // A first frame with nothing drawn still counts as drawn.
    if (previous->empty()) previous->push_back(DisplayRecord());
    return drawn;
}
