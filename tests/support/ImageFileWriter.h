#pragma once
// Small PNG and GIF files made without the reference libraries, for movies of tests,
// tools and benchmarks: a PNG of 8-bit RGBA rows, and a GIF whose codes come from a
// string-table encoder that can also run its table full without a clear code.

#include <cstdint>
#include <vector>

namespace ImageFileWriter {

// Appends a chunk: big-endian length, the type, the body and its checksum.
void PngChunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& body);

// `pixels` are 0xAARRGGBB, not premultiplied, rows top to bottom.
std::vector<uint8_t> Png(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);

// Data sub-blocks (with the closing empty one) of `indices` at `minimum` code size.
// `codesAfterFull` < 0 clears as soon as the table is full; otherwise that many codes
// follow a full table before a clear code.
std::vector<uint8_t> GifCodes(const std::vector<uint8_t>& indices, int minimum, int codesAfterFull,
                              bool endCode = true);

// One image filling the screen; `colours` 0xRRGGBB, a power of two of them (2 to 256);
// `transparent` < 0 writes no graphic control block.
std::vector<uint8_t> Gif(int32_t width, int32_t height, const std::vector<uint32_t>& colours,
                         const std::vector<uint8_t>& indices, int transparent = -1);

}  // namespace ImageFileWriter
