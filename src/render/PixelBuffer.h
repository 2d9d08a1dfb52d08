#pragma once
// The renderer's in-memory image of a bitmap in one of seven pixel formats.

#include <cstdint>

#include "render/Color16.h"

class DibSurface;

// The formats of a pixel buffer: 1, 2, 4 and 8-bit indexed, 16-bit RGB 5-5-5, premultiplied
// 32-bit ARGB, and pixels supplied by a PixelSource. A type of their own, so that they
// cannot be taken for a surface's formats (platform/DibSurface.h), which number otherwise.
enum class PixelFormat : int32_t { kIndexed1 = 0, kIndexed2, kIndexed4, kIndexed8, kRgb555, kArgb32, kSourced };

// What the high-quality reader needs of a smoothed bitmap fill: the source rows and
// the 16.16 steps of the source position per destination pixel.
struct SmoothFillSource {
    const uint8_t* rows = nullptr;
    int32_t rowBytes = 0;
    const ColorTable* colourTable = nullptr;
    PixelFormat format = PixelFormat::kArgb32;  // 8-bit indexed, 5-5-5 or ARGB
    int32_t width = 0;
    int32_t height = 0;
    int32_t dxdx = 0x10000, dydx = 0;  // source x and y per destination x
    int32_t dxdy = 0, dydy = 0x10000;  // per destination y
    bool hasAlpha = false;
};

// A counted object that supplies the pixels of a format 6 buffer.
class PixelSource {
public:
    virtual ~PixelSource() = default;
    // The premultiplied 0xAARRGGBB pixel at (x, y).
    virtual uint32_t PixelAt(int32_t x, int32_t y) = 0;
    void AddRef() { refCount++; }
    // Drops one reference; destroys the object at zero.
    void Release() {
        if (--refCount == 0) delete this;
    }
    int32_t refCount = 1;
};

class PixelBuffer {
public:
    static constexpr PixelFormat kIndexed1 = PixelFormat::kIndexed1;
    static constexpr PixelFormat kIndexed2 = PixelFormat::kIndexed2;
    static constexpr PixelFormat kIndexed4 = PixelFormat::kIndexed4;
    static constexpr PixelFormat kIndexed8 = PixelFormat::kIndexed8;
    static constexpr PixelFormat kRgb555 = PixelFormat::kRgb555;
    static constexpr PixelFormat kArgb32 = PixelFormat::kArgb32;
    static constexpr PixelFormat kSourced = PixelFormat::kSourced;

    // Buffers larger than this many bytes are refused: sizes come from file headers.
    static constexpr uint64_t kMaxBytes = 256u << 20;

    PixelBuffer() = default;
    ~PixelBuffer() { Free(); }
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    static int32_t RowBytes(PixelFormat format, int32_t width);
    // The pixel bytes Init makes for that size (rows unaligned); 0 for none.
    static uint64_t ByteSize(PixelFormat format, int32_t width, int32_t height);

    // True when pixel memory exists afterwards (always for format 6). New rows are
    // zeroed. `spare` is ignored.
    bool Init(PixelFormat format, int32_t width, int32_t height, const ColorTable* colourTable, int32_t spare,
              bool alignRows16);
    void LockBits();
    void UnlockBits();
    void Free();
    bool HasPixels() const { return external || bits != nullptr; }

    // Makes the buffer a read-only format 5 view onto a 32-bit surface.
    void InitAsSurfaceView(const DibSurface* surface, int32_t width, int32_t height);

    void FetchNearest(int32_t x, int32_t y, Color16* out) const;
    // x, y in 16.16; weights [8][8][4] from the rasteriser's tables.
    void SampleBilinear(int32_t x, int32_t y, Color16* out, const uint8_t (*weights)[8][4]) const;

    // The reader of smoothed fills (formats 3, 4, 5): bilinear with 8-bit fractions, or
    // the average over the covered source box when the bitmap is shrunk.
    static void SampleSmooth(const SmoothFillSource& fill, int32_t x, int32_t y, Color16* out);

    // Converts big-endian stored pixels to the in-memory order in place.
    static void SwapByteOrder(uint8_t* data, uint32_t length, PixelFormat format);

    uint8_t* bits = nullptr;
    uint8_t* lockedBits = nullptr;
    ColorTable* colourTable = nullptr;
    PixelFormat format = PixelFormat::kIndexed1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    int32_t lockCount = 0;
    int32_t hasAlpha = 0;
    PixelSource* source = nullptr;
    bool external = false;

private:
    // The pixel at a clamped position (formats 0 to 5).
    Color16 PixelAtClamped(int32_t x, int32_t y) const;
};

static_assert(sizeof(void*) != 4 || sizeof(PixelBuffer) == 44, "fields in the documented order");
