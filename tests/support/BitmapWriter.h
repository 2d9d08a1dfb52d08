#pragma once

#include <cstdint>
#include <vector>

// Bitmap character tags (bodies from the character id on), made the way the file keeps
// them, so tests decode bitmaps of their own.
namespace BitmapWriter {
// Tags 20 and 36. `pixels` holds width x height values in rows: colour-table indices
// for formats 0 to 3 (1-, 2-, 4- and 8-bit), 15-bit RGB words for format 4, 0xAARRGGBB
// for format 5 (premultiplied in tag 36; tag 20 writes its reserved byte from the value
// too). `table` holds 0xAARRGGBB entries (alpha written only in tag 36). Rows are padded
// to 4 bytes and the whole is zlib-compressed.
std::vector<uint8_t> Lossless(int tagCode, uint16_t id, int format, int32_t width, int32_t height,
                              const std::vector<uint32_t>& table, const std::vector<uint32_t>& pixels);
// The uncompressed pixel part of a lossless tag: format, size, table size and the zlib
// stream given raw (for damaged-stream tests).
std::vector<uint8_t> LosslessHeader(uint16_t id, int format, int32_t width, int32_t height, int tableSize);

// Tag 20 or 36 of one colour: colour-mapped (format 0 to 3), one table entry, every
// index 0. Large sizes stay quick: the zero rows are deflated once per size, behind the
// table in a stored block.
std::vector<uint8_t> LosslessOneColour(int tagCode, uint16_t id, int format, int32_t width, int32_t height,
                                       uint32_t colour);

// A JPEG file of the samples (1 grey, 3 RGB or 4 CMYK components a pixel).
std::vector<uint8_t> Jpeg(int32_t width, int32_t height, int components, const std::vector<uint8_t>& samples,
                          int quality = 90);
// The same, progressive, every component at full resolution.
std::vector<uint8_t> ProgressiveJpeg(int32_t width, int32_t height, int components,
                                     const std::vector<uint8_t>& samples, int quality = 90);
// The JPEG with another size in its frame header; the scan data stays as it was.
std::vector<uint8_t> WithJpegSize(std::vector<uint8_t> jpeg, int32_t width, int32_t height);
// The same image as a tables-only stream and an image stream without tables (the
// movie's shared tables tag and a tag 6 body).
struct SplitJpeg {
    std::vector<uint8_t> tables;
    std::vector<uint8_t> image;
};
SplitJpeg JpegSplit(int32_t width, int32_t height, int components, const std::vector<uint8_t>& samples,
                    int quality = 90);
// Tag 21 or 6: the id and the image data as given.
std::vector<uint8_t> JpegBody(uint16_t id, const std::vector<uint8_t>& data);
// Tag 35: the id, the image's length, the image and the zlib-compressed alpha bytes.
std::vector<uint8_t> JpegWithAlphaBody(uint16_t id, const std::vector<uint8_t>& jpeg,
                                       const std::vector<uint8_t>& alpha);
// zlib-compressed bytes.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes);
}  // namespace BitmapWriter
