// Arbitrary bytes as the records of a shape or morph shape: parsed, built into raster
// edges and paints, and rasterised into a small surface. The first byte picks the tag
// form, the ratio and the matrix.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "movie/ShapeParser.h"
#include "platform/DibSurface.h"
#include "render/EdgeRecord.h"
#include "render/RasterHost.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const int kTags[4] = {22, 32, 83, 84};
    uint8_t pick = data[0];
    int tag = kTags[pick & 3];
    // The records themselves, padded as movie buffers are.
    std::vector<uint8_t> bytes(data + 1, data + size);
    int32_t length = int32_t(bytes.size());
    bytes.resize(bytes.size() + 8, 0);

    DibSurface surface(nullptr, 32, 32, DibSurface::kArgb32, nullptr, 0);
    Rasterizer rasterizer(DefaultRasterHost());
    rasterizer.SetTarget(&surface, nullptr, (pick & 0x10) ? 4 : 1);
    rasterizer.Reset();
    rasterizer.PaintBackground(0xFFFFFF);
    EdgePool pool;
    int32_t k = rasterizer.Scale();
    Matrix m = (pick & 0x20) ? Matrix::Fixed(0x4000 * k, 0x1000, -0x1000, 0x3000 * k, 40, -20)
                             : Matrix::Fixed(65536 * k / 20, 0, 0, 65536 * k / 20, 0, 0);
    ShapeTarget target;
    target.pool = &pool;
    {
        ShapeParser parser(DefaultRasterHost(), &rasterizer, bytes.data(), length, m);
        parser.SetOptionsForTag(tag);
        parser.ratio = (pick >> 2 & 3) * 21845;
        parser.clipLayer = (pick & 0x40) != 0;
        parser.target = &target;
        if (tag == 84) parser.BuildMorphEdges();
        else parser.BuildShapeEdges(true, (pick & 0x80) != 0);
    }
    rasterizer.AddShape(target.edges, target.paints, nullptr, nullptr);
    rasterizer.PaintRows();
    rasterizer.Reset();
    FreeEdgeList(&pool, target.edges);
    FreeRasterPaintList(target.paints);
    return 0;
}
