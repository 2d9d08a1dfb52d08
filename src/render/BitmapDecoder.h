#pragma once
// Decoding of bitmap characters: the lossless tags (colour-mapped, 15-bit and 32-bit
// pixels in a zlib stream), JPEG data with the movie's shared tables or its own, and the
// zlib-compressed alpha plane that follows JPEG data in the tag with alpha.

#include <cstdint>

class PixelBuffer;

enum class BitmapDecodeResult {
    kDecoded,   // the buffer has pixels
    kNoPixels,  // the data could not be decoded; drawn as nothing
    kAbort,     // a JPEG header with a bad Huffman table: the movie stops
    kTooLarge,  // more pixels than a buffer or the room made for them: not decoded
};

// What a bitmap decode may ask of the movie: room for the pixels before they are made,
// and to free its other decoded bitmaps so that a failed JPEG decode can be tried once
// more.
struct BitmapDecodeRoom {
    void (*makeRoom)(void* context) = nullptr;
    void* context = nullptr;
    // False refuses the pixels.
    bool (*makeRoomFor)(void* context, uint64_t bytes) = nullptr;
    void Make() const {
        if (makeRoom) makeRoom(context);
    }
    bool MakeFor(uint64_t bytes) const { return !makeRoomFor || makeRoomFor(context, bytes); }
};

// Tag codes of bitmap characters.
constexpr int kTagJpegSharedTables = 6;
constexpr int kTagJpegTables = 8;
constexpr int kTagLossless = 20;
constexpr int kTagJpeg = 21;
constexpr int kTagJpegWithAlpha = 35;
constexpr int kTagLosslessWithAlpha = 36;

// `body` is the tag's data after the character id; `tables` the data of the movie's
// shared tables tag (null without one). The buffer must be empty.
BitmapDecodeResult DecodeBitmapTag(int code, const uint8_t* body, int32_t length, const uint8_t* tables,
                                   int32_t tablesLength, PixelBuffer* out, const BitmapDecodeRoom& room);

// Lossless pixel data; false leaves the buffer without pixels. Rows that a short stream
// does not deliver stay zero.
bool DecodeLosslessBitmap(bool withAlpha, const uint8_t* body, int32_t length, PixelBuffer* out);
// Lowers every channel of a format 5 buffer to the alpha bytes of the zlib stream (one a
// pixel, rows top to bottom) and makes them its alpha.
void ApplyAlphaPlane(const uint8_t* zlibData, int32_t length, PixelBuffer* out);
// Whether the movie's shared tables tag can be read as JPEG tables.
bool JpegTablesUsable(const uint8_t* tables, int32_t length);
