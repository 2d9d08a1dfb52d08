/*
 * Feeds shape records and whole movies into the render harness so that tests can hash what was
 * drawn. For a single shape, the caller's twips-to-pixels matrix is scaled to raster units, the
 * parser builds edges and paints with it, and the scene takes both over. For a movie, stepping
 * advances the timeline and throws queued work away, and drawing renders the display tree as it
 * then stands. The golden check picks the hash for one raster quality and falls back to reporting
 * the actual one.
 */
#include "support/ShapeScene.h"

#include <gtest/gtest.h>

#include <cmath>

#include "asm-lib/MovieWriter.h"
#include "movie/DisplayRender.h"
#include "movie/ShapeParser.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"
#include "support/RenderHarness.h"

Matrix RasterMatrix(const RenderScene& scene, const Matrix& twipsToPixels) {
    // The pixel matrix keeps its translation in twips; raster units are pixels times the
    // rasteriser's factor.
    Matrix m = twipsToPixels;
    int32_t k = scene.rasterizer->Scale();
    m.a *= k;
    m.b *= k;
    m.c *= k;
    m.d *= k;
    // The product comes before the division to keep precision: 30 twips at a factor of 4 give 30 *
    // 4 / 20 = 6, while dividing first would give 4.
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
    // A parse error does not stop the shape: whatever edges and paints were built still join the
    // scene, and only the answer tells the caller.
    bool error = parser.HasError();
    scene.edgeLists.push_back(target.edges);
    scene.rasterizer->AddShape(target.edges, target.paints, options.clipChain, nullptr);
    // Each paint passes into a unique_ptr of the scene. The list can still be walked afterwards
    // because the paint stays alive there and its nextPaint link is untouched.
    for (RasterPaint* p = target.paints; p; p = p->nextPaint) scene.paints.emplace_back(p);
    return !error;
}


PlayedMovie::PlayedMovie(const MovieWriter& w, int32_t width, int32_t height, int32_t quality,
                         const MovieServices& services)
    : movie(services), root(services.player), scene(width, height, DibSurface::kArgb32, quality) {
    bytes = w.FinishPlain();
    movie.ReceiveData(bytes.data(), int32_t(bytes.size()));
    movie.AttachToScene(&root);
}

// Members are destroyed in reverse order, so root goes before movie. Detaching here keeps the
// movie from still being attached to a root that no longer exists.
PlayedMovie::~PlayedMovie() {
    movie.ReleaseContent();
    movie.AttachToScene(nullptr);
}

// Works forward only: a frame at or below `shown` changes nothing. The first pass enters frame 0
// directly, later ones step the root, and the queues are emptied after each so nothing carries
// over to the next frame.
void PlayedMovie::StepTo(int32_t frame) {
    while (shown < frame) {
        if (movie.GetCurrentFrame() < 0 && !movie.GetOwnObject()) movie.GotoFrame(0, false);
        else root.StepFrames();
        root.initQueue.Clear();
        root.constructQueue.Clear();
        root.priorityQueue.Clear();
        root.frameQueue.Clear();
        root.FinishPendingUnloads();
        shown++;
    }
}

Matrix PlayedMovie::View() const {
    const Rect& stage = movie.GetFrameRect();
    double pixelsPerPixel = scene.surface->width * 20.0 / (stage.xmax - stage.xmin);
    // A 550-pixel surface for a frame 11000 twips wide gives a ratio of 1; at a raster factor of 4
    // the scale is 4 / 20 * 65536, rounded to 13107. Height gets the same factor, so proportions
    // are kept.
    int32_t k = int32_t(std::lround(pixelsPerPixel * scene.rasterizer->Scale() / 20 * 65536));
    return Matrix::Fixed(k, 0, 0, k, 0, 0);
}

bool PlayedMovie::Draw() {
    return RenderDisplayFrame(&root.root, 0xFFFFFF, View(), scene.rasterizer.get(), &scene.host);
}

// Neither coordinate is checked, so both must lie inside the surface. Rows are found through
// rowBytes, not the width.
uint32_t PlayedMovie::Pixel(int32_t x, int32_t y) const {
    return reinterpret_cast<const uint32_t*>(scene.surface->bits + size_t(y) * size_t(scene.surface->rowBytes))[x];
}

void ExpectQualityGolden(const RenderScene& scene, const std::string& name, const QualityGolden* goldens,
                         size_t count, int32_t quality, int32_t zoom) {
    // Zero stands for "no golden", so a table entry whose hash is 0 counts as absent. If a quality
    // is listed twice, the later entry wins.
    uint64_t golden = 0;
    for (size_t i = 0; i < count; i++) {
        if (goldens[i].quality == quality) golden = goldens[i].hash;
    }
    if (!golden) {
        ADD_FAILURE() << name << ": no golden hash; actual 0x" << std::hex << scene.Hash() << " in "
                      << scene.WritePng(name, zoom);
        return;
    }
    EXPECT_SCENE_HASH(scene, name, golden);
}
