/*
 * Drives libjpeg from a byte range to a 32-bit pixel buffer. Open builds the decompressor and
 * tries for a header, SetStream can then swap the input while the tables stay, and DecodeInto goes
 * through ReadImageHeader before it converts scanlines. A library error leaves by a long jump to
 * errorExit, so Open, ReadImageHeader and DecodeInto each arm it in their own frame. headerRead
 * carries a parsed header from one call to the next until decompression starts.
 */
#include "render/JpegContext.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <jerror.h>

#include "render/PixelBuffer.h"

// The statuses callers rely on are the library's own message numbers.
static_assert(JERR_BAD_HUFF_TABLE == -JpegContext::kStatusBadHuffmanTable);
static_assert(JERR_IMAGE_TOO_BIG == -JpegContext::kStatusTooLarge);
static_assert(JERR_NO_BACKING_STORE == -JpegContext::kStatusOverMemoryLimit);
static_assert(JERR_OUT_OF_MEMORY == -JpegContext::kStatusNoMemory);

int32_t JpegStream::ReadBytes(uint8_t* out, int32_t count) {
    // Zero covers the end, a missing range and a bad count alike, and the test keeps length -
    // position positive for the copy.
    if (!data || position < 0 || position >= length || count <= 0) return 0;
    int32_t n = std::min(count, length - position);
    std::memcpy(out, data + position, size_t(n));
    position += n;
    return n;
}

namespace {

// The library must never return from its error exit: the jump goes back to the entry
// point that was running, which answers the negated message code.
[[noreturn]] void ErrorExit(j_common_ptr info) {
    // The cast works because base is the first member of ErrorManager and Open gave the library
    // its address.
    auto* errors = reinterpret_cast<JpegContext::ErrorManager*>(info->err);
    errors->owner->lastStatus = -errors->base.msg_code;
    std::longjmp(errors->owner->errorExit, 1);
}

// Warnings and traces are dropped, so damage the library can recover from leaves lastStatus alone
// and decoding goes on.
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}
void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// Returns TRUE even on a dry stream, so the library does not suspend to wait for input.
boolean FillInputBuffer(j_decompress_ptr info) {
    auto* src = reinterpret_cast<JpegContext::SourceManager*>(info->src);
    JpegContext* c = src->owner;
    int32_t n = c->stream ? c->stream->ReadBytes(c->buffer, JpegContext::kInputBufferSize) : 0;
    if (n <= 0) {
        // A dry stream ends the image.
        c->buffer[0] = 0xFF;
        c->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->base.next_input_byte = c->buffer;
    src->base.bytes_in_buffer = size_t(n);
    return TRUE;
}

// Refills until the rest of the skip lies in the buffer. Skipping 700 with 100 buffered leaves
// 600, a full refill of 512 leaves 88, and the next refill is entered 88 bytes in. A dry stream
// still ends the loop, as a refill brings at least two bytes.
void SkipInputData(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = info->src;
    size_t n = size_t(count);
    while (n > src->bytes_in_buffer) {
        n -= src->bytes_in_buffer;
        FillInputBuffer(info);
    }
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
}

uint8_t ClampChannel(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void JpegScanlineToPixels(const uint8_t* samples, int32_t components, int32_t colourSpace, int32_t count,
                          uint32_t* out) {
    for (int32_t x = 0; x < count; x++, samples += components) {
        uint32_t r, g, b;
        if (colourSpace == JCS_GRAYSCALE || components < 3) {
            r = g = b = samples[0];
        } else if (colourSpace == JCS_CMYK && components >= 4) {
            // K 100 and C 50 give 205 - 50 = 155, while C 230 would give -25 and is clamped to 0.
            int32_t k = 255 - (samples[3] >> 1);
            r = ClampChannel(k - samples[0]);
            g = ClampChannel(k - samples[1]);
            b = ClampChannel(k - samples[2]);
        } else {
            r = samples[0], g = samples[1], b = samples[2];
        }
        out[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

// Resets the fields and releases nothing, so a live decompressor has to go through Destroy first.
void JpegContext::Clear() {
    std::memset(&decompress, 0, sizeof(decompress));
    std::memset(&errors, 0, sizeof(errors));
    std::memset(&source, 0, sizeof(source));
    std::memset(buffer, 0, sizeof(buffer));
    stream = nullptr;
    lastStatus = 0;
    created = false;
    headerRead = false;
}

bool JpegContext::Open(JpegStream* s, bool* failedByCode8) {
    if (failedByCode8) *failedByCode8 = false;
    Destroy();
    Clear();
    stream = s;
    // The error manager goes in before creation, since creating the decompressor can itself fail
    // and needs a way out.
    decompress.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorExit;
    errors.base.emit_message = EmitMessage;
    errors.base.output_message = OutputMessage;
    errors.owner = this;
    // Nothing with a destructor lives in this frame: the library may jump back here.
    if (setjmp(errorExit)) {
        if (failedByCode8) *failedByCode8 = lastStatus == kStatusBadHuffmanTable;
        Destroy();
        return false;
    }
    jpeg_CreateDecompress(&decompress, JPEG_LIB_VERSION, sizeof(decompress));
    created = true;
    // Beyond this the library reports that it has no backing store, rather than taking
    // what a small file claims.
    decompress.mem->max_memory_to_use = long(kMaxLibraryMemory);
    // The source is attached after creation because jpeg_CreateDecompress zeroes the structure
    // apart from its error manager and client data.
    source.base.init_source = InitSource;
    source.base.fill_input_buffer = FillInputBuffer;
    source.base.skip_input_data = SkipInputData;
    source.base.resync_to_restart = jpeg_resync_to_restart;
    source.base.term_source = TermSource;
    source.base.next_input_byte = nullptr;
    // An empty buffer makes the library call FillInputBuffer at its first read.
    source.base.bytes_in_buffer = 0;
    source.owner = this;
    decompress.src = &source.base;
    // A stream of tables alone is fine here; the image may follow in another stream.
    headerRead = jpeg_read_header(&decompress, FALSE) == JPEG_HEADER_OK;
    return true;
}

void JpegContext::SetStream(JpegStream* s) {
    stream = s;
    // Bytes still buffered belong to the old stream.
    source.base.bytes_in_buffer = 0;
    source.base.next_input_byte = nullptr;
}

bool JpegContext::ReadImageHeader() {
    if (!created) return false;
    if (setjmp(errorExit)) {
        // Aborting, unlike destroying, keeps the decompressor and the tables it has read, so
        // another stream can be tried.
        jpeg_abort_decompress(&decompress);
        headerRead = false;
        return false;
    }
    if (!headerRead) headerRead = jpeg_read_header(&decompress, TRUE) == JPEG_HEADER_OK;
    if (!headerRead) return false;
    // The library sizes its buffers from these fields when decompression starts.
    if (PixelBuffer::ByteSize(PixelBuffer::kArgb32, Width(), Height()) > PixelBuffer::kMaxBytes) {
        // An 8192 x 8192 image takes exactly kMaxBytes and passes; one more column is refused.
        lastStatus = kStatusTooLarge;
        jpeg_abort_decompress(&decompress);
        headerRead = false;
        return false;
    }
    return true;
}

bool JpegContext::DecodeInto(PixelBuffer* target) {
    if (!created || !target || !ReadImageHeader()) return false;
    // Volatile: they keep their values across the library's jump back.
    uint8_t* volatile scanline = nullptr;
    volatile bool locked = false;
    // Armed only after ReadImageHeader has returned: that call stored its own frame in errorExit,
    // and a jump into a finished function is undefined.
    if (setjmp(errorExit)) {
        delete[] scanline;
        if (locked) target->UnlockBits();
        // A failed decode drops the pixels, even those of a buffer the caller supplied.
        target->Free();
        jpeg_abort_decompress(&decompress);
        headerRead = false;
        return false;
    }
    // Starting uses up the header, so a later decode must read a new one.
    headerRead = false;
    jpeg_start_decompress(&decompress);
    const int32_t width = int32_t(decompress.output_width), height = int32_t(decompress.output_height);
    const int32_t components = decompress.output_components;
    if (!target->HasPixels()) target->Init(PixelBuffer::kArgb32, width, height, nullptr, 0, false);
    // This also catches a failed Init, whose result is not tested above, and a surface view, which
    // counts as having pixels but has null bits.
    if (!target->HasPixels() || target->format != PixelBuffer::kArgb32 || !target->bits) {
        lastStatus = kStatusNoMemory;
        jpeg_abort_decompress(&decompress);
        return false;
    }
    scanline = new (std::nothrow) uint8_t[size_t(components) * size_t(width) + 1];
    if (!scanline) {
        target->Free();
        lastStatus = kStatusNoMemory;
        jpeg_abort_decompress(&decompress);
        return false;
    }
    target->LockBits();
    locked = true;
    // A target of another size keeps its own bounds.
    const int32_t count = std::min(width, target->width);
    while (decompress.output_scanline < decompress.output_height) {
        JSAMPROW row = scanline;
        if (jpeg_read_scanlines(&decompress, &row, 1) == 0) break;
        int32_t y = int32_t(decompress.output_scanline) - 1;
        // Rows below the target are still read, because jpeg_finish_decompress raises an error
        // when scanlines remain.
        if (y < 0 || y >= target->height) continue;
        JpegScanlineToPixels(scanline, components, decompress.out_color_space, count,
                             reinterpret_cast<uint32_t*>(target->bits + size_t(y) * size_t(target->rowBytes)));
    }
    // The pointer and the flag are reset before the finishing call, which may still jump to the
    // error branch and would otherwise delete the line a second time.
    delete[] scanline;
    scanline = nullptr;
    target->UnlockBits();
    locked = false;
    jpeg_finish_decompress(&decompress);
    return true;
}

// Can run repeatedly, since created guards the library call. lastStatus is kept, so it can be read
// after a failed Open.
void JpegContext::Destroy() {
    if (created) jpeg_destroy_decompress(&decompress);
    created = false;
    headerRead = false;
}
