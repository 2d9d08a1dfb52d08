#pragma once
// The player's side of JPEG decoding: the library's decompressor over a byte range of
// the movie, an error manager that turns every library error into a negative status
// (the library's message code, negated) instead of leaving the process, and the loop
// that writes scanlines into a 32-bit pixel buffer.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "render/PixelBuffer.h"

// The bytes a decode reads; an exhausted range keeps supplying end-of-image markers.
struct JpegStream {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t position = 0;

    // Up to `count` bytes into `out`; 0 at the end.
    int32_t ReadBytes(uint8_t* out, int32_t count);
};

class JpegContext {
public:
    static constexpr int32_t kStatusBadHuffmanTable = -8;
    static constexpr int32_t kStatusTooLarge = -41;          // more pixels than a buffer may hold
    static constexpr int32_t kStatusOverMemoryLimit = -49;   // more work memory than allowed
    static constexpr int32_t kStatusNoMemory = -54;
    static constexpr int32_t kInputBufferSize = 512;
    // The library's own memory for one image (a progressive image keeps all its
    // coefficients) is held to what one pixel buffer may take.
    static constexpr uint64_t kMaxLibraryMemory = PixelBuffer::kMaxBytes;

    JpegContext() { Clear(); }
    ~JpegContext() { Destroy(); }
    JpegContext(const JpegContext&) = delete;
    JpegContext& operator=(const JpegContext&) = delete;

    void Clear();
    // Creates the decompressor over the stream and reads the header without requiring
    // an image, so a stream of tables alone is accepted. On failure `failedByCode8`
    // tells a bad Huffman table.
    bool Open(JpegStream* stream, bool* failedByCode8);
    // Later reads come from another stream (the image after shared tables).
    void SetStream(JpegStream* stream);
    // Reads the image's header unless read; false on damage, and (kStatusTooLarge) for an
    // image whose pixels would not fit a buffer, before the library makes its buffers.
    bool ReadImageHeader();
    // Reads the header when not read yet, decompresses and fills the target, which gets
    // a format 5 buffer of the image's size when it has none.
    bool DecodeInto(PixelBuffer* target);
    int32_t Width() const { return int32_t(decompress.image_width); }
    int32_t Height() const { return int32_t(decompress.image_height); }
    // The status of the last failure (0 when none).
    int32_t LastStatus() const { return lastStatus; }
    // Whether the last failure was the image's size, not damage or a shortage.
    bool RefusedAsTooLarge() const {
        return lastStatus == kStatusTooLarge || lastStatus == kStatusOverMemoryLimit;
    }
    void Destroy();

    // Library callbacks.
    struct ErrorManager {
        jpeg_error_mgr base;
        JpegContext* owner;
    };
    struct SourceManager {
        jpeg_source_mgr base;
        JpegContext* owner;
    };

    jpeg_decompress_struct decompress;
    ErrorManager errors;
    SourceManager source;
    JpegStream* stream = nullptr;
    uint8_t buffer[kInputBufferSize];
    jmp_buf errorExit;
    int32_t lastStatus = 0;
    bool created = false;
    bool headerRead = false;  // an image's header, its decompression not begun
};

// One scanline of the library's output to 0xFF000000 | r << 16 | g << 8 | b pixels:
// grey replicated, CMYK through (255 - K / 2) - C (clamped at 0), else the first three
// samples.
void JpegScanlineToPixels(const uint8_t* samples, int32_t components, int32_t colourSpace, int32_t count,
                          uint32_t* out);
