#pragma once
// Decoding of the first image of a GIF file into a premultiplied 32-bit pixel buffer the
// size of the logical screen, with the transparent colour of a graphic control block
// that precedes it. Animation, disposal and delays have no effect.

#include <cstdint>

class PixelBuffer;

class GifDecoder {
public:
    static constexpr int32_t kMaxCodes = 4096;
    static constexpr int32_t kStackSize = kMaxCodes + 1;

    // Neither the data nor the target is owned; the target should be empty.
    GifDecoder(const uint8_t* data, uint32_t size, PixelBuffer* target);
    virtual ~GifDecoder();
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    // True when the signature, the logical screen descriptor and the global colour
    // table (when flagged) were read.
    bool ReadHeader();
    // True when the first image was decoded to its end code or to the end of its data.
    // Pixels decoded before a failure stay in the target.
    bool ReadImage();

    int32_t ScreenWidth() const { return screenWidth; }
    int32_t ScreenHeight() const { return screenHeight; }

private:
    struct ColourTable {
        uint32_t count = 0;
        uint8_t entries[256][4] = {};  // red, green, blue, 0
    };
    // Fixed-size state of the string table and the code reader.
    struct WorkArea {
        uint16_t prefix[kMaxCodes];
        uint8_t suffix[kMaxCodes];
        uint8_t stack[kStackSize];
        uint8_t block[255];
        uint16_t blockPosition;
        uint16_t blockLeft;
    };
    // Where decoded indices go.
    struct Placement {
        int32_t left = 0, top = 0, width = 0, height = 0;
        int32_t column = 0, row = 0, pass = 0;
        bool interlaced = false;
        int32_t visibleColumns = 0;    // columns inside the screen
        uint32_t* rowPixels = nullptr;  // the current row's first pixel; null when not shown
    };

    bool Read(void* out, uint32_t count);
    bool ReadByte(uint8_t* out) { return Read(out, 1); }
    bool ReadColourTable(uint8_t flags, ColourTable* table);
    bool SkipSubBlocks();
    bool ReadExtension();
    bool DecodeImage(const ColourTable& table, Placement place);
    // The next code of `width` bits; false at the end of the data (`ended`) or on a read
    // past the data.
    bool NextCode(int32_t width, int32_t* code, bool* ended);
    void FillBackground(const ColourTable& table);
    // Writes the `depth` indices on the output stack, last pushed first, as `pixels` maps them.
    void EmitStack(int32_t depth, const uint32_t* pixels, Placement* place);
    void PointAtRow(Placement* place) const;

    uint32_t position = 0;
    uint32_t size;
    const uint8_t* data;
    PixelBuffer* target;
    WorkArea* work;
    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
    uint8_t backgroundIndex = 0;
    int16_t transparentIndex = -1;
    ColourTable global;
    uint32_t bitBuffer = 0;
    int32_t bitCount = 0;
};
