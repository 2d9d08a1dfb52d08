#pragma once
// Test-side rendering: hand-built shapes and paints rasterised into a memory surface
// of any format, hashed over the raw target bytes and written as PNG for viewing.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Curve.h"
#include "platform/DibSurface.h"
#include "render/EdgeBuilder.h"
#include "render/RasterHost.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"
#include "render/SharedPalette.h"

// A host that counts the services the rasteriser asks for.
class CountingRasterHost : public RasterHost {
public:
    int32_t ScriptVersion() const override { return version; }
    void SetAbortFlag() override { aborted = true; }
    void ServiceMixer() override { mixerCalls++; }
    void FlushDrawing() override { flushes++; }
    int32_t version = 9;
    bool aborted = false;
    int32_t mixerCalls = 0;
    int32_t flushes = 0;
};

// The 16.16 matrix that maps pixel positions times `unit` (256 for gradients, 65536
// for bitmaps) to the square -half..half, for a box centred at (cx, cy) of w x h pixels
// turned by angle degrees. Gradients use half = 0x400000.
Matrix BoxToSquareMatrix(double cx, double cy, double w, double h, double angle, double unit, double half);

struct PathPoint {
    double x, y;
};

// One outline: straight segments and quadratic curves in pixels.
class PathBuilder {
public:
    PathBuilder& MoveTo(double x, double y);
    PathBuilder& LineTo(double x, double y);
    PathBuilder& CurveTo(double cx, double cy, double x, double y);
    PathBuilder& Close();
    PathBuilder& Rect(double x0, double y0, double x1, double y1);
    // A circle of eight quadratic segments.
    PathBuilder& Circle(double cx, double cy, double r);
    // A five-pointed star drawn in one stroke (its centre is crossed twice).
    PathBuilder& Star(double cx, double cy, double r);

    struct Segment {
        PathPoint a, c, b;
        bool line;
    };
    std::vector<Segment> segments;

private:
    PathPoint start{0, 0}, current{0, 0};
};

class RenderScene {
public:
    // A surface of the format (indexed formats get the default palette) and a
    // rasteriser at the given scale.
    RenderScene(int32_t width, int32_t height, SurfaceFormat format, int32_t scale, uint32_t flags = 0);
    ~RenderScene();

    // A solid paint owned by the scene.
    RasterPaint* Solid(uint32_t argb);
    RasterPaint* ClipPaint();
    // A blank paint of the kind (kind data zeroed), owned by the scene.
    RasterPaint* NewPaint(uint8_t kind);

    // Starts a frame: reset and, unless background is -1, a background colour.
    void Begin(int32_t background = 0xFFFFFF, const ::Rect* clip = nullptr);
    // Adds the path's edges with one paint, its fill rule (even-odd: toggle; winding).
    void Fill(const PathBuilder& path, RasterPaint* paint, uint8_t rule = EdgeRecord::kRuleOnePaint,
              RasterPaint* clipChain = nullptr, RasterLayerStack* layers = nullptr);
    // Strokes the path as one line: width in raster units, the line-style flags word
    // and the 8.8 miter limit.
    void Stroke(const PathBuilder& path, RasterPaint* paint, int32_t rasterWidth, uint16_t lineFlags,
                uint16_t miterLimit = 0x300, RasterLayerStack* layers = nullptr);
    void End();

    uint64_t Hash() const;
    // Writes the target as PNG under the test folder; answers the path.
    // zoom > 1 enlarges each pixel to a zoom x zoom block, for looking at edges.
    std::string WritePng(const std::string& name, int32_t zoom = 1) const;

    CountingRasterHost host;
    PaletteContext context;
    EdgePool edgePool;
    std::unique_ptr<DibSurface> surface;
    std::unique_ptr<Rasterizer> rasterizer;
    std::vector<std::unique_ptr<RasterPaint>> paints;
    std::vector<EdgeRecord*> edgeLists;
};

// FNV-1a over every stored byte of the surface.
uint64_t SurfaceHash(const DibSurface& surface);
// The surface as straight (not premultiplied) RGBA rows, top row first.
std::vector<uint8_t> SurfaceToRgba(const DibSurface& surface);
bool WriteRgbaPng(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgba);
// The folder for test output: $QVX_TEST_TMP, else the working folder.
std::string TestOutputFolder();

// Compares with a golden hash; on a mismatch writes the actual image and fails.
#define EXPECT_SCENE_HASH(scene, name, golden)                                                      \
    do {                                                                                             \
        uint64_t actualHash_ = (scene).Hash();                                                       \
        if (actualHash_ != uint64_t(golden)) {                                                       \
            std::string path_ = (scene).WritePng(std::string(name) + ".actual");                     \
            ADD_FAILURE() << name << ": hash 0x" << std::hex << actualHash_ << " expected 0x"        \
                          << uint64_t(golden) << std::dec << "; actual image " << path_;              \
        }                                                                                            \
    } while (0)

// Compares two surfaces byte for byte; on a mismatch writes both images.
::testing::AssertionResult SurfacesEqual(const DibSurface& actual, const DibSurface& expected,
                                         const std::string& name);
