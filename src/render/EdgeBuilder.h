#pragma once
// Turns quadratic curves in raster units into raster edges: monotonic in y, at most
// 256 units tall, inside the 16-bit range, horizontal pieces dropped.

#include <cstdint>

#include "foundation/Curve.h"
#include "foundation/Matrix.h"
#include "render/EdgeRecord.h"

class RasterHost;
class RasterPaint;

class EdgeBuilder {
public:
    // Mode flags.
    static constexpr uint32_t kMeasureOnly = 0x1;
    static constexpr uint32_t kMeasureSecond = 0x2;
    static constexpr uint32_t kMeasureFirst = 0x4;

    static constexpr int32_t kMaxDepth = 16;
    static constexpr int32_t kMaxPieceSize = 256;

    EdgeBuilder(RasterHost* host, EdgePool* pool, EdgeRecord** edgeList);

    void AddCurve(const Curve& curve);

    int32_t scriptVersion;
    uint32_t mode = 0;
    Matrix boundsMatrix;
    uint8_t transformBounds = 0;
    RasterHost* host;
    RasterPaint* leftPaint = nullptr;
    RasterPaint* rightPaint = nullptr;
    uint8_t fillRule = 0;
    uint16_t tag = 0;
    EdgeRecord** edgeList;
    int32_t splitDepth = 0;
    EdgePool* pool;

private:
    void AddHalves(const Curve& first, const Curve& second);
    void Measure(const Curve& oriented);
    void Emit(Curve c, int8_t direction, int32_t rangeShift, bool vectorOutput);
};
