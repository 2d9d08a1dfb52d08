#pragma once
// Bitmap fills: the fill record, the preparation that chooses its sampler, and the
// span painters that map pixels through the fill's matrix into the image, repeated or
// clipped at its border, point-sampled or smoothed, through an optional colour lookup.

#include <cstdint>
#include <memory>

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"
#include "render/Color16.h"
#include "render/ColorLookup.h"
#include "render/DecodedBitmapBudget.h"
#include "render/PixelBuffer.h"

class PixelBuffer;
class PixelSource;
class RasterPaint;
struct BitmapFill;

struct BitmapSamplerState {
    RasterPaint* paint = nullptr;
    int32_t a = 0x10000, b = 0;
    const uint8_t* bits = nullptr;
    int32_t rowBytes = 0;
    const ColorTable* colourTable = nullptr;
    int32_t width = 0, height = 0;
    const uint8_t* inverseTable = nullptr;  // the target palette's, or null
    PixelSource* source = nullptr;
    int32_t c = 0, d = 0x10000;
    int32_t startX = 0, startY = 0;
    PixelFormat format = PixelFormat::kIndexed1;
    bool repeat = false;
    bool highQuality = false;  // the box average when shrunk (mode flags bit 2)
};

// Reads count pixels from (u, v) (16.16 image positions, stepping by a and b) that all
// lie where the sampler may read.
using BitmapSampler = void (*)(const BitmapSamplerState& state, int64_t u, int64_t v, int32_t count, Color16* out);

struct BitmapFill {
    static constexpr uint8_t kClipped = 1;      // fill flags
    static constexpr uint8_t kNotSmoothed = 2;
    static constexpr uint8_t kSmoothing = 1;    // mode flags
    static constexpr uint8_t kVersion8 = 2;
    static constexpr uint8_t kHighQuality = 4;

    BitmapFill() = default;
    ~BitmapFill();
    BitmapFill(const BitmapFill&) = delete;
    BitmapFill& operator=(const BitmapFill&) = delete;

    // Shows a bitmap character's pixels, locked until Release (or the fill's end), so
    // that neither the budget nor a shortage frees them while the fill may draw them.
    void Hold(DecodedBitmapBudget::Entry* entry);
    // Unlocks them, counting them as drawn until now.
    void Release();

    uint8_t fillFlags = 0;
    uint8_t modeFlags = 0;
    PixelBuffer* image = nullptr;
    DecodedBitmapBudget::Entry* held = nullptr;
    // Maps (pixel x << 16, pixel row << 16) to image coordinates in 16.16.
    Matrix matrix;
    ColorTransform colourTransform;
    std::unique_ptr<ColorLookup> colourLookup;
    BitmapSampler sampler = nullptr;
    // Point-sampled images copied straight into 8-, 16- and 32-bit targets.
    void (*directBlitter)(RasterPaint* paint, int32_t x0, int32_t x1) = nullptr;
    BitmapSamplerState state;
    Matrix fixedMatrix;  // the matrix in 16.16, set by preparation
};

// Preparation (from RasterPaint::ChoosePainters): false when the fill has no image to
// draw (the paint then draws its colour).
bool PrepareBitmapPaint(RasterPaint* paint);
void ReleaseBitmapPaint(RasterPaint* paint);

void BitmapSpanPainter(RasterPaint* paint, int32_t x0, int32_t x1);
void BitmapCompositorOpaque(RasterPaint* paint, int32_t x0, int32_t x1, Color16* buffer);
void BitmapCompositor(RasterPaint* paint, int32_t x0, int32_t x1, Color16* buffer);
void BitmapPixelReader(RasterPaint* paint, int32_t x);

// The samplers (exposed for tests).
void PointSampler(const BitmapSamplerState& s, int64_t u, int64_t v, int32_t count, Color16* out);
void BilinearSampler(const BitmapSamplerState& s, int64_t u, int64_t v, int32_t count, Color16* out);
void BilinearOpaqueSampler(const BitmapSamplerState& s, int64_t u, int64_t v, int32_t count, Color16* out);
void HighQualitySampler(const BitmapSamplerState& s, int64_t u, int64_t v, int32_t count, Color16* out);
