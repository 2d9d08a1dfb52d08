#pragma once
// Decoding of PNG images into premultiplied 32-bit pixel buffers: every standard colour
// type and bit depth, seven-pass interlacing, the transparency and gamma chunks. The
// image data is inflated by zlib; every other chunk is stepped over.

#include <cstdint>

class PixelBuffer;

class PngDecoder {
public:
    // Images wider or taller than this are refused by the header.
    static constexpr int32_t kMaxSide = 2879;

    // Neither the data nor the target is owned.
    PngDecoder(const uint8_t* data, uint32_t size, PixelBuffer* target);
    virtual ~PngDecoder() = default;
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    // True when the signature and a valid header chunk were read.
    bool ReadHeader();
    // Reads the remaining chunks and fills the target; call only after ReadHeader
    // succeeded. True without pixels when the file holds no image data.
    bool Decode();
    // The length of the next chunk (its type in `type`), or -1 at the end chunk, at a bad
    // checksum or at truncated data; afterwards the position is at the chunk's data.
    int32_t ReadChunk(uint32_t* type);

    int32_t Width() const { return width; }
    int32_t Height() const { return height; }

private:
    struct Pass {
        int32_t xStart, yStart, xStep, yStep;
    };
    struct PassSize {
        int32_t columns = 0, rows = 0;
        uint32_t stride = 0;  // filter byte included
    };

    PassSize SizeOfPass(int32_t pass) const;
    bool HandlePalette(uint32_t length);
    bool HandleTransparency(uint32_t length);
    bool HandleGamma(uint32_t length);
    uint8_t ScaleGrey(uint32_t sample) const;
    // Unfilters and stores the rows of every pass that were inflated in full.
    void StorePasses(uint8_t* filtered, uint32_t inflated);
    void StoreRow(const uint8_t* samples, int32_t columns, int32_t pass, int32_t row, uint32_t* scratch);
    void UnpackRow(const uint8_t* samples, int32_t columns, uint32_t* out) const;

    PixelBuffer* target;
    uint32_t position = 0;
    uint32_t size;
    const uint8_t* data;
    uint32_t colourKey = 0;
    int32_t hasAlpha = 0;
    int32_t width = 0, height = 0;
    int32_t colourType = 0;
    int32_t bitDepth = 0;
    int32_t channels = 0;
    int32_t bytesPerPixel = 0;
    bool interlaced = false;
    bool palettePresent = false;
    uint32_t palette[256] = {};
    uint8_t gamma[256] = {};
};
