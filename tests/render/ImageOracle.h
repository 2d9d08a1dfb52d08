#pragma once
// PNG and GIF files written and read back by the reference libraries, for the decoders'
// tests and benchmarks only.

#include <cstdint>
#include <vector>

class PixelBuffer;

namespace qvx::test {

// The 32-bit pixels of a buffer, rows top to bottom; empty without pixels.
std::vector<uint32_t> BufferPixels(const PixelBuffer& buffer);

struct PngImage {
    int colourType = 6;  // 0, 2, 3, 4 or 6
    int bitDepth = 8;
    bool interlaced = false;
    int filters = -1;  // one of the library's filter masks; -1 lets it choose among all
    int32_t width = 1, height = 1;
    // Packed rows as the file holds them, without filter bytes.
    std::vector<uint8_t> rows;
    std::vector<uint8_t> palette;       // red, green, blue per entry (type 3)
    std::vector<uint8_t> paletteAlpha;  // tRNS of type 3
    bool hasKey = false;                // tRNS of types 0 and 2
    uint16_t keyRed = 0, keyGreen = 0, keyBlue = 0;  // grey in keyRed
    uint32_t gamma = 0;                 // gAMA value; 0 writes none
    int32_t chunkBytes = 8192;          // the most image data per IDAT chunk

    int Channels() const;
    int32_t RowBytes() const;
    // Fills the rows with pseudo-random samples from `seed` (palette indices below the
    // palette's count).
    void FillRandom(uint32_t seed);
};

std::vector<uint8_t> WritePngReference(const PngImage& image);

// The reference decode: 8-bit red, green, blue and alpha per pixel as 0xAARRGGBB, not
// premultiplied, high bytes of 16-bit samples, no gamma, and a colour key NOT applied
// (only palette transparency becomes alpha). False when the library refuses the file.
bool ReadPngReference(const std::vector<uint8_t>& file, int32_t* width, int32_t* height,
                      std::vector<uint32_t>* pixels);

struct GifFrame {
    int32_t left = 0, top = 0, width = 1, height = 1;
    bool interlaced = false;
    std::vector<uint32_t> localColours;  // 0xRRGGBB; empty uses the global table
    int transparent = -1;                // graphic control block when >= 0
    std::vector<uint8_t> indices;        // width x height, rows top to bottom
};

struct GifImage {
    int32_t screenWidth = 1, screenHeight = 1;
    int background = 0;
    std::vector<uint32_t> globalColours;  // power of two entries, or empty
    std::vector<GifFrame> frames;
};

std::vector<uint8_t> WriteGifReference(const GifImage& image);

// The reference decode of the first frame, composed on the screen as the player shows
// it (background, transparency, clipping): premultiplied 0xAARRGGBB per screen pixel.
bool ReadGifReference(const std::vector<uint8_t>& file, int32_t* width, int32_t* height,
                      std::vector<uint32_t>* pixels);

}  // namespace qvx::test
