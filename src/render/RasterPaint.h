#pragma once
// One fill or line style ready for one rasteriser: its colour or image, how it
// combines with what lies below, and the two painters that draw it.

#include <cstdint>

#include "foundation/Rect.h"
#include "render/ActivePaintLanes.h"
#include "render/Color16.h"

class Rasterizer;
class RasterLayerStack;
class RasterPaint;

using DirectPainter = void (*)(RasterPaint* paint, int32_t x0, int32_t x1);
using SpanCompositor = void (*)(RasterPaint* paint, int32_t x0, int32_t x1, Color16* buffer);

class RasterPaint {
public:
    static constexpr uint8_t kSolid = 0;
    static constexpr uint8_t kBitmap = 1;
    static constexpr uint8_t kGradient = 2;
    static constexpr uint8_t kText = 3;
    static constexpr uint8_t kTextAlt = 4;
    static constexpr uint8_t kClip = 5;

    static constexpr uint8_t kOpaque = 0;       // blend byte: occludes, may paint directly
    static constexpr uint8_t kTranslucent = 1;  // composited normally

    static constexpr uint32_t kNoStamp = 0x80008000;

    explicit RasterPaint(Rasterizer* rasterizer);
    ~RasterPaint() { Release(); }
    RasterPaint(const RasterPaint&) = delete;
    RasterPaint& operator=(const RasterPaint&) = delete;

    void SetKind(uint8_t kind);
    // A solid paint of a plain 0xAARRGGBB colour: premultiplied, opaque or translucent.
    void SetSolidColor(uint32_t argb);
    // The pair of bounds rectangles used by the edge builder, created empty.
    Rect* EnsureBounds();
    void ChoosePainters();
    void ReleaseCaches();
    void ReleaseKindData();
    void Release();

    bool IsOccluding() const { return blend == kOpaque && clipChain == nullptr && layerCopy == nullptr; }

    uint32_t pixelStamp = kNoStamp;
    Color16 colour;
    Rasterizer* rasterizer;
    RasterPaint* nextActive = nullptr;
    RasterPaint* prevActive = nullptr;
    ActivePaintLanes lanesOf;
    RasterPaint* nextPaint = nullptr;
    // (shape depth << 16) | order of the style within the shape; larger is on top.
    // 64 bits, so that the order holds past 65,536 shapes.
    uint64_t depthKey = 0;
    // Clip paint whose activity gates this paint; kClipChainEnd ends a chain.
    RasterPaint* clipChain = nullptr;
    uint8_t blend = kOpaque;
    int8_t activeCount = 0;
    uint8_t kind = kSolid;
    uint8_t prepared = 0;
    DirectPainter directPainter;
    SpanCompositor compositor;
    Rect* bounds = nullptr;
    RasterLayerStack* layerCopy = nullptr;
    void* kindData = nullptr;
    // Prepared data of solid paints: the packed colour (16-bit formats twice), or four
    // pattern rows of palette indices for indexed targets.
    uint32_t solidData[4] = {};

private:
    // Frees what preparation made for the current kind.
    void ReleasePrepared();
};

// The end of a clip chain.
inline RasterPaint* const kClipChainEnd = reinterpret_cast<RasterPaint*>(uintptr_t(1));

// Releases and frees every paint of a chain.
void FreeRasterPaintList(RasterPaint* head);

// Painters that do nothing, for paints without a target.
void NoDirectPainter(RasterPaint*, int32_t, int32_t);
void NoCompositor(RasterPaint*, int32_t, int32_t, Color16*);

// The solid compositors.
void SolidCompositor(RasterPaint* paint, int32_t x0, int32_t x1, Color16* buffer);
void SolidThroughWriter(RasterPaint* paint, int32_t x0, int32_t x1);

// The two-colour 4 x 4 patterns of solid fills on indexed targets: pattern k has 16 - k
// bits set, a 1 bit takes colour A.
extern const uint16_t kSolidPatterns[17];
