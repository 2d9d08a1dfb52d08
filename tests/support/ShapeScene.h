#pragma once
// Shapes parsed from their records and added to a test scene of the render harness.

#include <cstdint>
#include <vector>

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"

class RasterPaint;
class RenderScene;

// Options of a shape drawn into a test scene.
struct SceneShapeOptions {
    int tagCode = 32;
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
