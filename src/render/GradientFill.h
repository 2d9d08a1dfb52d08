#pragma once
// Gradient fills: the fill record, the 257-entry colour ramp shared through a counted
// cache, and the span painters of linear, radial and focal gradients.

#include <cstdint>

#include "foundation/HashTable.h"
#include "foundation/Matrix.h"
#include "render/Color16.h"

class RasterPaint;

// Stops of a gradient: ratios 0..255 and colours as bytes red, green, blue, alpha
// (red in the low byte), not premultiplied.
struct GradientRecord {
    static constexpr int32_t kMaxStops = 16;
    uint8_t count = 0;
    uint8_t ratios[kMaxStops] = {};
    uint32_t colours[kMaxStops] = {};
};

struct GradientRamp;
class GradientRampCache;

struct GradientFill {
    static constexpr int32_t kRadial = 0x12;
    static constexpr int32_t kFocal = 0x13;
    static constexpr int32_t kLinear = 0x10;

    static constexpr uint8_t kLinearRgb = 1;  // flags bits 0-1
    static constexpr uint8_t kPad = 0;        // flags bits 2-3 (3 also pads)
    static constexpr uint8_t kReflect = 1;
    static constexpr uint8_t kRepeat = 2;

    int32_t type = kLinear;
    // Maps (pixel x << 8, pixel row << 8) to the gradient square -0x400000..0x400000.
    Matrix matrix;
    GradientRecord gradient;
    GradientRamp* ramp = nullptr;
    uint8_t flags = 0;
    int16_t focalPoint = 0;  // 8.8
    // Set by preparation: the matrix in 16.16.
    Matrix fixedMatrix;

    uint8_t Interpolation() const { return flags & 3; }
    uint8_t Spread() const { return (flags >> 2) & 3; }
};

struct GradientRamp {
    static constexpr int32_t kEntries = 257;
    uint32_t entries[kEntries];  // premultiplied 0xAARRGGBB
    GradientFill key;
    int32_t refCount = 0;
    GradientRampCache* owner = nullptr;  // the cache that hands it out
};

// Fills the 257 entries from the stops; mode 1 interpolates in linear light.
void BuildGradientRamp(uint32_t* entries, const GradientRecord& gradient, int32_t mode);

// The player's counted cache of ramps by stops and interpolation mode.
class GradientRampCache : private HashTable {
public:
    GradientRampCache();
    ~GradientRampCache() override;
    // The ramp for the fill's stops with its count raised, built when new; null when
    // memory runs out.
    GradientRamp* Get(const GradientFill& fill);
    void Release(GradientRamp* ramp);
    uint32_t Count() const { return HashTable::Count(); }

private:
    uint32_t Hash(Key key) const override;
    bool Equals(Key storedKey, Key key) const override;
    void ReleaseEntry(Key key, Value value) override;
};

// The cache of rasterisers whose host keeps none.
GradientRampCache* SharedGradientRampCache();

// Painters (RasterPaint kind 2).
void GradientSpanPainter(RasterPaint* paint, int32_t x0, int32_t x1);
void GradientCompositorOpaque(RasterPaint* paint, int32_t x0, int32_t x1, Color16* buffer);
void GradientCompositor(RasterPaint* paint, int32_t x0, int32_t x1, Color16* buffer);
void GradientPixelReader(RasterPaint* paint, int32_t x);

// Ramp indices (after the spread) of n pixels from pixel x of pixel row `row`, in the
// plain forms or (sse) the processor forms. Each index depends on its pixel alone, not
// on where the span starts, so clipped redraws match the full render.
void GradientIndices(const GradientFill& fill, int32_t x, int32_t row, int32_t n, int32_t* out, bool sse);

// Prepares a gradient paint: the ramp and the painters. False when no ramp can be had.
bool PrepareGradientPaint(RasterPaint* paint);
void ReleaseGradientPaint(RasterPaint* paint);
