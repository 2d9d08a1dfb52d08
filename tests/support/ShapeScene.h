#pragma once
// Shapes parsed from their records and added to a test scene of the render harness.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"
#include "movie/Movie.h"
#include "movie/SceneRoot.h"
#include "movie/TagTable.h"
#include "support/RenderHarness.h"

class MovieWriter;
class RasterPaint;

// Options of a shape drawn into a test scene.
struct SceneShapeOptions {
    int tagCode = kTagCodeShape3;
    bool morph = false;
    int32_t ratio = 0;
    bool clipLayer = false;
    bool fillsOnly = false;
    const ColorTransform* colorTransform = nullptr;
    RasterPaint* clipChain = nullptr;
};

// Parses shape records (or morph records) for the matrix (twips to pixels, scaled to
// the scene's raster units here) and adds the shape to the scene, which keeps its edges
// and paints. Answers the parser's error flag (false: clean).
bool AddShapeToScene(RenderScene& scene, const std::vector<uint8_t>& records, const Matrix& twipsToPixels,
                     const SceneShapeOptions& options = SceneShapeOptions());
// The scene's raster matrix for a twips-to-pixels matrix.
Matrix RasterMatrix(const RenderScene& scene, const Matrix& twipsToPixels);

// A movie played headless (no scripts) and drawn frame by frame into a 32-bit surface.
class PlayedMovie {
public:
    PlayedMovie(const MovieWriter& w, int32_t width, int32_t height, int32_t quality,
                const MovieServices& services = MovieServices());
    ~PlayedMovie();
    // Shows frames until `frame` (1-based) is shown; queued actions are dropped.
    void StepTo(int32_t frame);
    // The view matrix that fits the movie's frame to the surface's width.
    Matrix View() const;
    // Draws the whole frame; false when corrupt data stopped it.
    bool Draw();
    uint32_t Pixel(int32_t x, int32_t y) const;

    std::vector<uint8_t> bytes;
    Movie movie;
    SceneRoot root;
    RenderScene scene;
    int32_t shown = 0;
};

// The golden hash of a scene at one raster quality (1, 2 or 4).
struct QualityGolden {
    int32_t quality;
    uint64_t hash;
};

// Checks the scene against the golden of its quality; without one the test fails with
// the actual hash and writes the image (enlarged by `zoom`) to look at.
void ExpectQualityGolden(const RenderScene& scene, const std::string& name, const QualityGolden* goldens,
                         size_t count, int32_t quality, int32_t zoom = 3);
template <size_t N>
void ExpectQualityGolden(const RenderScene& scene, const std::string& name, const QualityGolden (&goldens)[N],
                         int32_t quality) {
    ExpectQualityGolden(scene, name, goldens, N, quality);
}
