#include "support/ShapeScene.h"

#include "movie/ShapeParser.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"
#include "support/RenderHarness.h"

Matrix RasterMatrix(const RenderScene& scene, const Matrix& twipsToPixels) {
    // The pixel matrix keeps its translation in twips; raster units are pixels times the
    // rasteriser's factor.
    Matrix m = twipsToPixels;
    int32_t k = scene.rasterizer->scale;
    m.a *= k;
    m.b *= k;
    m.c *= k;
    m.d *= k;
    m.tx = m.tx * k / 20;
    m.ty = m.ty * k / 20;
    return m;
}

bool AddShapeToScene(RenderScene& scene, const std::vector<uint8_t>& records, const Matrix& twipsToPixels,
                     const SceneShapeOptions& options) {
    Matrix m = RasterMatrix(scene, twipsToPixels);
    ShapeTarget target;
    target.pool = &scene.edgePool;
    ShapeParser parser(&scene.host, scene.rasterizer.get(), records.data(), int32_t(records.size()), m);
    parser.SetOptionsForTag(options.tagCode);
    if (options.colorTransform) parser.colorTransform = *options.colorTransform;
    parser.ratio = options.ratio;
    parser.clipLayer = options.clipLayer;
    parser.target = &target;
    if (options.morph) parser.BuildMorphEdges();
    else parser.BuildShapeEdges(true, options.fillsOnly);
    bool error = parser.HasError();
    scene.edgeLists.push_back(target.edges);
    scene.rasterizer->AddShape(target.edges, target.paints, options.clipChain, nullptr);
    for (RasterPaint* p = target.paints; p; p = p->nextPaint) scene.paints.emplace_back(p);
    return !error;
}

