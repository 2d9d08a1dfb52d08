#include "movie/DisplayRender.h"

#include "movie/Definition.h"
#include "movie/PlacedObject.h"
#include "render/RasterHost.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"

DisplayFrame::DisplayFrame(RasterHost* h, Rasterizer* r) : host(h ? h : DefaultRasterHost()), rasterizer(r) {}

DisplayFrame::~DisplayFrame() { Release(); }

void DisplayFrame::Release() {
    for (ShapeTarget& t : targets) {
        FreeEdgeList(&pool, t.edges);
        FreeRasterPaintList(t.paints);
    }
    targets.clear();
    shapesAdded = 0;
    aborted = false;
}

void DisplayFrame::AddTree(PlacedObject* root, const Matrix& view) {
    if (!root) return;
    AddObject(root, view, ColorTransform(), nullptr, false);
}

void DisplayFrame::AddObject(PlacedObject* object, const Matrix& parentMatrix, const ColorTransform& parentColor,
                             RasterPaint* clipChain, bool asClip) {
    if (aborted) return;
    if (!asClip && !(object->flags & PlacedObject::kVisible)) return;
    Matrix own = object->matrix, parent = parentMatrix, m;
    Matrix::Concat(own, parent, &m);
    ColorTransform color = parentColor;
    color.Concat(object->Extra().colorTransform);
    const Definition* d = object->character;
    if (d && (d->kind == kKindShape || d->kind == kKindMorphShape) && d->data) {
        RasterPaint* clip = AddShapeOf(object, m, color, clipChain, asClip);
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
    if (object->firstChild) AddChildren(object, m, color, clipChain);
}

void DisplayFrame::AddChildren(PlacedObject* parent, const Matrix& matrix, const ColorTransform& color,
                               RasterPaint* clipChain) {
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
            AddObject(child, matrix, color, chain ? chain : kClipChainEnd, true);
            RasterPaint* opened = lastClip;
            lastClip = saved;
            // A clip layer without a shape hides what it would clip: an empty clip does.
            if (opened) clips.push_back(OpenClip{clipDepth, opened});
            continue;
        }
        AddObject(child, matrix, color, chain, false);
    }
}

RasterPaint* DisplayFrame::AddShapeOf(PlacedObject* object, const Matrix& matrix, const ColorTransform& color,
                                      RasterPaint* clipChain, bool asClip) {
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
        if (d->kind == kKindMorphShape) {
            parser.ratio = object->Extra().ratio;
            parser.BuildMorphEdges();
        } else {
            parser.BuildShapeEdges(true, asClip);
        }
        if (parser.HasError()) {
            // Corrupt shape data stops the frame's drawing and the scripts.
            aborted = true;
            host->SetAbortFlag();
        }
    }
    targets.push_back(target);
    if (aborted) return nullptr;
    RasterPaint* clip = nullptr;
    if (asClip) {
        for (RasterPaint* p = target.paints; p; p = p->nextPaint) {
            if (p->kind == RasterPaint::kClip) clip = p;
        }
    }
    if (rasterizer) rasterizer->AddShape(target.edges, target.paints, clipChain, nullptr);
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
