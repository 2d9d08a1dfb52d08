#include "movie/DisplayRender.h"

#include "movie/BitmapInstance.h"
#include "movie/Definition.h"
#include "movie/DisplayProperties.h"
#include "movie/DrawingList.h"
#include "movie/FilterStage.h"
#include "movie/FocusRect.h"
#include "movie/Movie.h"
#include "movie/MovieTextHooks.h"
#include "movie/PlacedObject.h"
#include "movie/SceneRoot.h"
#include "movie/StaticText.h"
#include "movie/StaticTextDevice.h"
#include "render/RasterHost.h"
#include "render/RasterPaint.h"
#include "platform/DibSurface.h"
#include "render/PixelArithmetic.h"
#include "render/PixelBuffer.h"
#include "render/Rasterizer.h"
#include "render/RenderTarget.h"
#include "render/StageUpdate.h"

// What an object's cached edges were built for: any difference builds them again.
struct EdgeCache {
    EdgePool pool;
    ShapeTarget shape;
    const Definition* character = nullptr;
    uint16_t ratio = 0;
    uint8_t forceSmoothing = 0;
    Matrix matrix;
    ColorTransform color;
    const Rasterizer* rasterizer = nullptr;
    const RasterHost* host = nullptr;
    int32_t scale = 0;
    uint32_t qualityFlags = 0;

    EdgeCache() { shape.pool = &pool; }
    ~EdgeCache() { FreeRasterPaintList(shape.paints); }  // the pool takes the edges
    void Empty() {
        FreeEdgeList(&pool, shape.edges);
        FreeRasterPaintList(shape.paints);
        shape.edges = nullptr;
        shape.paints = nullptr;
    }

    bool BuiltFor(const PlacedObject& o, const Matrix& m, const ColorTransform& c, const Rasterizer* r,
                  const RasterHost* h) const {
        return character == o.character && ratio == o.Extra().ratio &&
               forceSmoothing == o.Extra().forceSmoothing && m.form == matrix.form && m.a == matrix.a &&
               m.b == matrix.b && m.c == matrix.c && m.d == matrix.d && m.tx == matrix.tx && m.ty == matrix.ty &&
               ColorTransform::Equals(c, color) && r == rasterizer && h == host && (!r || (r->Scale() == scale &&
               r->QualityFlags() == qualityFlags));
    }
};

void PlacedObject::FreeRenderCache() {
    delete edgeCache;
    edgeCache = nullptr;
}

void SceneRoot::FreeCachedEdges() {
    std::vector<PlacedObject*> stack{&root};
    while (!stack.empty()) {
        PlacedObject* o = stack.back();
        stack.pop_back();
        o->FreeRenderCache();
        for (PlacedObject* c = o->firstChild; c; c = c->nextSibling) stack.push_back(c);
    }
}

DisplayFrame::DisplayFrame(RasterHost* h, Rasterizer* r) : host(h ? h : DefaultRasterHost()), rasterizer(r) {}

DisplayFrame::~DisplayFrame() { Release(); }

void DisplayFrame::Release() {
    for (ShapeTarget& t : targets) {
        FreeEdgeList(&pool, t.edges);
        FreeRasterPaintList(t.paints);
    }
    targets.clear();
    added.clear();
    cacheViews.clear();
    surfaces.clear();  // after the paints that show them
    shapesAdded = 0;
    shapesBuilt = 0;
    aborted = false;
}

void DisplayFrame::AddTree(PlacedObject* root, const Matrix& view) {
    const FilterScale outer = filterScale;
    if (rasterizer) filterScale = FilterScaleOfView(view, rasterizer->Scale());
    AddTreeBlended(root, view, ColorTransform(), kBlendNormal);
    filterScale = outer;
}

void DisplayFrame::AddTreeBlended(PlacedObject* root, const Matrix& view, const ColorTransform& color,
                                  uint8_t blendMode) {
    if (!root) return;
    treeRoot = root;
    treeView = view;
    const uint8_t outerLayers = layers.count;
    const bool layered = blendMode > kBlendNormal && rasterizer &&
                         layers.Push(blendMode, uint16_t(rasterizer->DepthCounter() >> 16));
    AddObject(root, view, color, nullptr, false, nullptr);
    if (layered) layers.PopTo(outerLayers);
}

void DisplayFrame::AddObject(PlacedObject* object, const Matrix& parentMatrix, const ColorTransform& parentColor,
                             RasterPaint* clipChain, bool asClip, const ScaleGridState* grid) {
    if (aborted) return;
    // The object a cache is drawn for is its content here: what it shows as a whole
    // (visibility, mask, colour, blend) is applied where the cache is composited.
    const bool content = object == contentRoot;
    if (!asClip && !content && !(object->flags & PlacedObject::kVisible)) return;
    // A mask is drawn only as the clip of the object it masks.
    if (!asClip && !content && (object->flags & PlacedObject::kIsMask)) return;
    PlacedObject* mask = asClip || content ? nullptr : object->Extra().maskPartner;
    if (mask && mask != object && !(object->flags & PlacedObject::kIsMask)) {
        if (AddAlphaMaskedObject(object, mask, parentMatrix, parentColor, clipChain)) return;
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
    if (!content) color.Concat(object->Extra().colorTransform);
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
    // A cached object shows what it holds as one bitmap of its cache.
    if (!asClip && !content && !state && rasterizer && AddCachedObject(object, m, color, clipChain)) return;
    // A blend mode other than normal opens a layer for the object and what it holds.
    uint8_t blend = content ? uint8_t(kBlendNormal) : object->Extra().blendMode;
    uint8_t outerLayers = layers.count;
    if (blend > kBlendNormal && !asClip && rasterizer) {
        if (!layers.Push(blend, uint16_t(rasterizer->DepthCounter() >> 16))) blend = kBlendNormal;
    }
    const bool deviceText = d && d->kind == kKindStaticText && d->data && !asClip &&
                            (!object->scene || object->scene->deviceText) &&
                            AddStaticTextDevice(object, m, color, clipChain);
    if (d && (d->kind == kKindShape || d->kind == kKindMorphShape || d->kind == kKindStaticText) && d->data &&
        !deviceText) {
        RasterPaint* clip = AddShapeOf(object, m, color, clipChain, asClip, state);
        if (asClip) JoinClipLayer(clip);
    }
    // A field is drawn as itself, or as a clip layer masks by its shape.
    if (d && d->kind == kKindEditText && object->Extra().textField && !aborted) {
        RasterPaint* clip = AddFieldOf(object, m, color, clipChain, asClip);
        if (asClip) JoinClipLayer(clip);
    }
    if (d && d->kind == kKindBitmapInstance && !aborted) {
        ShapeTarget target;
        target.pool = &pool;
        BuildBitmapEdges(object, m, color, asClip, host, rasterizer, &target);
        targets.push_back(target);
        RasterPaint* clip = AddBuiltTarget(object, target, clipChain, asClip);
        if (asClip) JoinClipLayer(clip);
    }
    if (object->drawing && object->drawing->count > 0 && !aborted) {
        RasterPaint* clip = AddDrawingOf(object, m, color, clipChain, asClip, state);
        if (asClip) JoinClipLayer(clip);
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

bool BuildObjectShape(const PlacedObject* object, const Matrix& matrix, const ColorTransform& color, bool asClip,
                      bool fillsOnly, const ScaleGridState* grid, RasterHost* host, Rasterizer* rasterizer,
                      ShapeTarget* target) {
    const Definition* d = object->character;
    if (d->kind == kKindStaticText) {
        return StaticText::BuildEdges(d, matrix, color, asClip, &object->Extra().textSelection, host, rasterizer,
                                      target);
    }
    ShapeParser parser(host, rasterizer, d->data, d->dataLength, matrix);
    parser.SetOptionsForTag(d->tagCode);
    parser.colorTransform = color;
    parser.clipLayer = asClip;
    parser.forceSmoothing = object->Extra().forceSmoothing != 0;
    parser.target = target;
    parser.nineSlice = grid;
    UseMovieBitmaps(&parser, d);
    if (d->kind == kKindMorphShape) {
        parser.ratio = object->Extra().ratio;
        parser.BuildMorphEdges();
    } else {
        parser.BuildShapeEdges(true, fillsOnly);  // a clip layer drops its strokes itself
    }
    return !parser.HasError();
}

void DisplayFrame::BuildShape(PlacedObject* object, const Matrix& matrix, const ColorTransform& color, bool asClip,
                              const ScaleGridState* grid, ShapeTarget* target) {
    shapesBuilt++;
    if (!BuildObjectShape(object, matrix, color, asClip, false, grid, host, rasterizer, target)) {
        // Corrupt shape data stops the frame's drawing and the scripts.
        aborted = true;
        host->SetAbortFlag();
    }
}

RasterPaint* DisplayFrame::AddShapeOf(PlacedObject* object, const Matrix& matrix, const ColorTransform& color,
                                      RasterPaint* clipChain, bool asClip, const ScaleGridState* grid) {
    const Definition* d = object->character;
    // Shapes drawn as themselves keep their edges between frames; clip shapes take the
    // paint of their layer and nine-sliced ones the cells of their ancestors, so those
    // are built for the frame.
    const bool cacheable = !asClip && !grid && object->scene;
    EdgeCache* cache = object->edgeCache;
    bool kept = cache && cacheable && cache->BuiltFor(*object, matrix, color, rasterizer, host);
    if (cache && !kept) {
        if (cacheable) {
            // Built again in the same record: its pool keeps its memory.
            cache->Empty();
        } else {
            object->FreeRenderCache();
            cache = nullptr;
        }
    }
    ShapeTarget target;
    target.pool = &pool;
    if (kept) {
        target = cache->shape;
    } else if (cacheable && (cache || (cache = new (std::nothrow) EdgeCache) != nullptr)) {
        target = cache->shape;
        cache->character = d;
        cache->ratio = object->Extra().ratio;
        cache->forceSmoothing = object->Extra().forceSmoothing;
        cache->matrix = matrix;
        cache->color = color;
        cache->rasterizer = rasterizer;
        cache->host = host;
        cache->scale = rasterizer ? rasterizer->Scale() : 0;
        cache->qualityFlags = rasterizer ? rasterizer->QualityFlags() : 0;
        object->edgeCache = cache;
        BuildShape(object, matrix, color, asClip, grid, &target);
        cache->shape = target;
        if (aborted) object->FreeRenderCache();  // a shape cut short is not kept
    } else {
        BuildShape(object, matrix, color, asClip, grid, &target);
        targets.push_back(target);
    }
    if (aborted) return nullptr;
    return AddBuiltTarget(object, target, clipChain, asClip);
}

void DisplayFrame::JoinClipLayer(RasterPaint* clip) {
    if (!clip) return;
    if (lastClip) {
        // Every shape of one clip layer opens the same clip paint.
        ShapeTarget& t = targets.back();
        for (EdgeRecord* e = t.edges; e; e = e->next) e->paintA = lastClip;
    } else {
        lastClip = clip;
    }
}

RasterPaint* DisplayFrame::AddDrawingOf(PlacedObject* object, const Matrix& matrix, const ColorTransform& color,
                                        RasterPaint* clipChain, bool asClip, const ScaleGridState* grid) {
    ShapeTarget target;
    target.pool = &pool;
    object->drawing->BuildEdges(matrix, color, host, rasterizer, &target, asClip, asClip, grid);
    targets.push_back(target);
    return AddBuiltTarget(object, target, clipChain, asClip);
}

bool DisplayFrame::AddStaticTextDevice(PlacedObject* object, const Matrix& matrix, const ColorTransform& color,
                                       RasterPaint* clipChain) {
    std::unique_ptr<PixelBuffer> surface(new (std::nothrow) PixelBuffer);
    if (!surface) return false;
    ShapeTarget target;
    target.pool = &pool;
    if (!StaticText::BuildDeviceEdges(object->character, matrix, color, host, rasterizer, surface.get(), &target)) {
        FreeEdgeList(&pool, target.edges);
        FreeRasterPaintList(target.paints);
        return false;
    }
    object->FreeRenderCache();  // outlines kept from an earlier frame are not wanted
    surfaces.push_back(std::move(surface));
    targets.push_back(target);
    AddBuiltTarget(object, target, clipChain, false);
    return true;
}

RasterPaint* DisplayFrame::AddFieldOf(PlacedObject* object, const Matrix& matrix, const ColorTransform& color,
                                      RasterPaint* clipChain, bool asClip) {
    Movie* movie = object->character->owner;
    if (!movie) return nullptr;
    ShapeTarget target, clipShape, clippedText;
    target.pool = clipShape.pool = clippedText.pool = &pool;
    FieldDrawing drawing;
    drawing.object = object;
    drawing.matrix = matrix;
    drawing.color = color;
    drawing.host = host;
    drawing.rasterizer = rasterizer;
    drawing.asClip = asClip;
    if (!asClip) {
        drawing.clipShape = &clipShape;
        drawing.clippedText = &clippedText;
    }
    movie->Text().BuildFieldEdges(object->Extra().textField, drawing, &target);
    targets.push_back(target);
    RasterPaint* clip = AddBuiltTarget(object, target, clipChain, asClip);
    if (clipShape.edges) {
        // The text area opens a clip for the glyphs, inside the caller's clip.
        targets.push_back(clipShape);
        RasterPaint* area = AddBuiltTarget(object, clipShape, clipChain ? clipChain : kClipChainEnd, true);
        targets.push_back(clippedText);
        if (area) AddBuiltTarget(object, clippedText, area, false);
    } else {
        targets.push_back(clipShape);
        targets.push_back(clippedText);
    }
    return clip;
}

RasterPaint* DisplayFrame::AddBuiltTarget(PlacedObject* object, const ShapeTarget& target, RasterPaint* clipChain,
                                          bool asClip) {
    // Drawn: the dirty-region pass adds this area when the object changes or goes.
    object->flags |= PlacedObject::kBoundsDrawn;
    RasterPaint* clip = nullptr;
    if (asClip) {
        for (RasterPaint* p = target.paints; p; p = p->nextPaint) {
            if (p->kind == RasterPaint::kClip) clip = p;
        }
    }
    if (rasterizer) {
        AddedShape shape{target.edges, target.paints, clipChain, nullptr};
        if (layers.count > 0) {
            // The rasteriser changes the stack it is given: the replay starts from this copy.
            shape.layers.reset(new (std::nothrow) RasterLayerStack);
            if (!shape.layers || !shape.layers->CopyFrom(layers)) shape.layers.reset();
        }
        added.push_back(std::move(shape));
        rasterizer->AddShape(target.edges, target.paints, clipChain, &layers);
    }
    shapesAdded++;
    return clip;
}

void DisplayFrame::Replay() {
    for (AddedShape& shape : added) {
        if (!shape.layers) {
            rasterizer->AddShape(shape.edges, shape.paints, shape.clipChain, nullptr);
            continue;
        }
        RasterLayerStack copy;
        copy.CopyFrom(*shape.layers);
        rasterizer->AddShape(shape.edges, shape.paints, shape.clipChain, &copy);
    }
}

bool RenderDisplayFrame(PlacedObject* root, uint32_t backgroundRgb, const Matrix& view, Rasterizer* rasterizer,
                        RasterHost* host) {
    rasterizer->Reset();
    rasterizer->PaintBackground(backgroundRgb);
    DisplayFrame frame(host, rasterizer);
    frame.redrawCaches = true;
    frame.AddTree(root, view);
    bool aborted = frame.aborted;
    FocusRectShape focus(rasterizer, host, FocusRectInRaster(root->scene, view));
    focus.AddTo(rasterizer);
    if (!aborted) rasterizer->PaintRows();
    rasterizer->Reset();
    return !aborted;
}

bool RenderChangedRects(PlacedObject* root, uint32_t backgroundRgb, const Matrix& view, Rasterizer* rasterizer,
                        RasterHost* host, std::vector<DisplayRecord>* previous, DirtyRegion* region) {
    DibSurface* surface = rasterizer->Target();
    region->Clear();
    if (!surface) return false;
    // A tree outside a scene has nowhere to keep its rectangles: it is drawn whole.
    RenderTarget loose;
    RenderTarget* stage = root->scene ? root->scene->StageTarget() : nullptr;
    const bool kept = stage != nullptr;
    if (!stage) stage = &loose;
    const bool whole =
        !kept || previous->empty() || stage->target != surface || stage->Scale() != rasterizer->Scale();
    if (whole) {
        stage->rasterizer.SetScale(rasterizer->Scale());
        stage->SetTarget(surface);
    }
    const FilterScale filterScale = FilterScaleOfView(view, rasterizer->Scale());
    stage->filterScaleX = filterScale.sx;
    stage->filterScaleY = filterScale.sy;
    // A whole redraw visits every object, so that each keeps its area under this view.
    root->CollectDirtyRegions(view, whole ? PlacedObject::kChanged : 0, stage);
    // The focus rectangle is redrawn where it was and where it is whenever it changed.
    const Rect focusRect = FocusRectInRaster(root->scene, view);
    if (kept && !(focusRect == root->scene->focusRectDrawn)) {
        stage->AddDirtyRect(root->scene->focusRectDrawn, true);
        stage->AddDirtyRect(focusRect, true);
    }
    if (kept) root->scene->focusRectDrawn = focusRect;
    if (whole) {
        stage->ClearDirty();
        stage->AddDirtyRect(stage->bounds, false);
    }
    stage->FinishOwnDirtyRects();
    const Rect pixels{0, surface->width, 0, surface->height};
    for (int32_t i = 0; i < stage->dirtyCount; i++) {
        // Every rectangle was grown by two pixels: whole pixels by a plain shift cover it.
        Rect r = stage->ToPixels(stage->dirtyRects[i]);
        Rect clipped;
        Rect::Intersect(r, pixels, &clipped);
        if (!clipped.IsEmpty() && clipped.xmax > clipped.xmin && clipped.ymax > clipped.ymin)
            region->rects[region->count++] = clipped;
    }
    stage->ClearDirty();
    // The tree is built once, for the first rectangle; the others replay its shapes.
    bool drawn = true;
    DisplayFrame frame(host, rasterizer);
    FocusRectShape focus(rasterizer, host, focusRect);
    for (int32_t i = 0; i < region->count && drawn; i++) {
        rasterizer->SetTarget(surface, &region->rects[i], 0);
        rasterizer->Reset();
        rasterizer->PaintBackground(backgroundRgb);
        if (i == 0) frame.AddTree(root, view);
        else frame.Replay();
        focus.AddTo(rasterizer);
        drawn = !frame.aborted;
        if (drawn) rasterizer->PaintRows();
        rasterizer->Reset();
    }
    rasterizer->SetTarget(surface, nullptr, 0);
    if (previous->empty()) previous->push_back(DisplayRecord());
    return drawn;
}
