/*
 * Turns the body of a bitmap tag into pixels in a PixelBuffer. DecodeBitmapTag chooses the path by
 * tag code: JPEG after shared tables, JPEG or another image format recognised from its bytes, or
 * lossless data inflated straight into the buffer. JPEG and lossless sizes are put to the movie's
 * room callback before pixels are made. A failed JPEG may get a second attempt once the movie has
 * freed other bitmaps, and a separate alpha plane is merged after its JPEG has decoded.
 */
#include "render/BitmapDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "render/ImageFile.h"
#include "render/JpegContext.h"
#include "render/PixelBuffer.h"

namespace {

constexpr int32_t kAlphaPiece = 2048;

// A zlib stream over the tag's bytes, ended with the object.
class Inflater {
public:
    Inflater(const uint8_t* data, int32_t length) {
        // Zeroed allocator fields make zlib use its own allocation functions, so this must come
        // before inflateInit.
        std::memset(&z, 0, sizeof(z));
        z.next_in = const_cast<Bytef*>(data);
        // A zero or negative length becomes an empty input, from which Read gets no bytes.
        z.avail_in = length > 0 ? uInt(length) : 0;
        ok = inflateInit(&z) == Z_OK;
    }
    ~Inflater() {
        if (ok) inflateEnd(&z);
    }
    // zlib's internal state belongs to this one z_stream; a copy would end it twice.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates up to `count` bytes; answers how many came (fewer at the end of the
    // stream or at an error).
    uint32_t Read(uint8_t* out, uint32_t count) {
        if (!ok || done || count == 0) return 0;
        z.next_out = out;
        z.avail_out = count;
        // inflate may return with the output part filled, so it is called until the request is
        // met. Bytes produced before an error or the end of the input still count, and `done`
        // makes later reads answer 0.
        while (z.avail_out > 0) {
            int r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_STREAM_END || (r != Z_OK) || (z.avail_in == 0 && z.avail_out > 0)) {
                done = true;
                break;
            }
        }
        return count - z.avail_out;
    }

private:
    z_stream z;
    bool ok = false;
    bool done = false;
};

// Keeps a refused size apart from other failures, because DecodeJpeg retries the latter but not
// the former.
BitmapDecodeResult JpegFailure(const JpegContext& context) {
    return context.RefusedAsTooLarge() ? BitmapDecodeResult::kTooLarge : BitmapDecodeResult::kNoPixels;
}

// One attempt at a JPEG stream, optionally after shared tables.
BitmapDecodeResult DecodeJpegOnce(const uint8_t* image, int32_t length, const uint8_t* tables, int32_t tablesLength,
                                  PixelBuffer* out, const BitmapDecodeRoom& room, bool* badHuffman) {
    JpegContext context;
    JpegStream tableStream{tables, tablesLength, 0};
    JpegStream imageStream{image, length, 0};
    *badHuffman = false;
    if (tables) {
        // The tables are read first and stay in the context; the stream is then switched, so the
        // image header is read with them in place.
        if (!context.Open(&tableStream, badHuffman)) return JpegFailure(context);
        context.SetStream(&imageStream);
    } else if (!context.Open(&imageStream, badHuffman)) {
        return JpegFailure(context);
    }
    if (!context.ReadImageHeader()) return JpegFailure(context);
    // The size is known once the header is read, and room must be granted before DecodeInto makes
    // the pixels.
    if (!room.MakeFor(PixelBuffer::ByteSize(PixelBuffer::kArgb32, context.Width(), context.Height())))
        return BitmapDecodeResult::kTooLarge;
    return context.DecodeInto(out) ? BitmapDecodeResult::kDecoded : JpegFailure(context);
}

BitmapDecodeResult DecodeJpeg(const uint8_t* image, int32_t length, const uint8_t* tables, int32_t tablesLength,
                              PixelBuffer* out, const BitmapDecodeRoom& room) {
    bool badHuffman = false;
    BitmapDecodeResult r = DecodeJpegOnce(image, length, tables, tablesLength, out, room, &badHuffman);
    // A size refused is no shortage that freeing could end.
    if (r == BitmapDecodeResult::kDecoded || r == BitmapDecodeResult::kTooLarge) return r;
    // A bad Huffman table lies in the data, so freeing memory would not help and there is no
    // retry.
    if (badHuffman) return BitmapDecodeResult::kAbort;
    // Perhaps memory ran short: the movie's other bitmaps go, and one more try.
    out->Free();
    room.Make();
    // The second attempt clears and sets badHuffman anew, so the final result describes this
    // attempt alone.
    r = DecodeJpegOnce(image, length, tables, tablesLength, out, room, &badHuffman);
    if (r == BitmapDecodeResult::kDecoded) return r;
    out->Free();
    return badHuffman ? BitmapDecodeResult::kAbort : r;
}

// The size a lossless tag gives, against the buffer cap and the room the movie has.
bool LosslessSizeFits(const uint8_t* body, int32_t length, const BitmapDecodeRoom& room) {
    if (length < 5 || body[0] > int32_t(PixelBuffer::kArgb32)) return true;  // the decode itself refuses it
    // The sides are 16-bit, low byte first: bytes 2C 01 give 300.
    const uint64_t bytes = PixelBuffer::ByteSize(PixelFormat(body[0]), body[1] | body[2] << 8, body[3] | body[4] << 8);
    return bytes <= PixelBuffer::kMaxBytes && (bytes == 0 || room.MakeFor(bytes));
}

// Low byte first: 10 02 00 00 reads as 528.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

// The body holds a format byte, two 16-bit sides and, for colour-mapped formats, a byte with the
// entry count less one. The zlib stream follows, with the colour table ahead of the rows, so the
// table has to be inflated first.
bool DecodeLosslessBitmap(bool withAlpha, const uint8_t* body, int32_t length, PixelBuffer* out) {
    if (!body || length < 5) return false;
    if (body[0] > int32_t(PixelBuffer::kArgb32)) return false;
    const PixelFormat format = PixelFormat(body[0]);
    const int32_t width = body[1] | body[2] << 8, height = body[3] | body[4] << 8;
    int32_t pos = 5;
    const bool mapped = format <= PixelBuffer::kIndexed8;
    ColorTable table;
    if (mapped) {
        if (length < 6) return false;
        // A stored 255 means 256 entries, the most a byte can express.
        table.count = uint32_t(body[5]) + 1;
        pos = 6;
    }
    Inflater z(body + pos, length - pos);
    if (mapped) {
        const uint32_t entryBytes = withAlpha ? 4 : 3;
        for (uint32_t i = 0; i < table.count; i++) {
            // Three-byte entries leave the preset alpha of 255: 10 20 30 becomes 0xFF102030.
            uint8_t e[4] = {0, 0, 0, 255};
            if (z.Read(e, entryBytes) != entryBytes) return false;
            table.entries[i] = uint32_t(e[3]) << 24 | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
        }
    }
    if (!out->Init(format, width, height, mapped ? &table : nullptr, 0, false) || !out->bits) {
        out->Free();
        return false;
    }
    out->hasAlpha = withAlpha ? 1 : 0;
    out->LockBits();
    const uint32_t size = uint32_t(out->rowBytes) * uint32_t(out->height);
    z.Read(out->bits, size);
    // Pixels arrive high byte first. After the swap the alpha byte of a 32-bit pixel is at offset
    // 3, where the loop below writes it.
    PixelBuffer::SwapByteOrder(out->bits, size, format);
    if (format == PixelBuffer::kArgb32 && !withAlpha) {
        // The first byte of a pixel without alpha is reserved, not transparency.
        for (uint32_t i = 3; i < size; i += 4) out->bits[i] = 0xFF;
    }
    out->UnlockBits();
    return true;
}

// Colours are capped at the alpha, not scaled by it: channels 200, 100, 50 under alpha 120 become
// 120, 100, 50. No channel then exceeds its alpha, as premultiplied pixels require.
void ApplyAlphaPlane(const uint8_t* zlibData, int32_t length, PixelBuffer* out) {
    if (!out->bits || out->format != PixelBuffer::kArgb32) return;
    out->LockBits();
    out->hasAlpha = 1;
    Inflater z(zlibData, length);
    uint8_t piece[kAlphaPiece];
    const uint64_t total = uint64_t(uint32_t(out->width)) * uint32_t(out->height);
    uint64_t index = 0;
    while (index < total) {
        uint32_t want = uint32_t(std::min<uint64_t>(kAlphaPiece, total - index));
        uint32_t got = z.Read(piece, want);
        for (uint32_t i = 0; i < got; i++, index++) {
            // `index` runs on across pieces, and row and column are derived from it: at width 300,
            // index 2048 is row 6, column 248.
            uint8_t* px = out->bits + size_t(index / uint32_t(out->width)) * size_t(out->rowBytes) +
                          4 * size_t(index % uint32_t(out->width));
            const uint8_t a = piece[i];
            for (int c = 0; c < 3; c++) px[c] = std::min(px[c], a);
            px[3] = a;
        }
        // A short stream ends the work here; the remaining pixels keep their decoded values.
        if (got < want) break;
    }
    out->UnlockBits();
}

// Makes the same Open call on the tables that DecodeJpegOnce makes before an image.
bool JpegTablesUsable(const uint8_t* tables, int32_t length) {
    JpegContext context;
    JpegStream stream{tables, length, 0};
    bool badHuffman = false;
    return context.Open(&stream, &badHuffman);
}

BitmapDecodeResult DecodeBitmapTag(int code, const uint8_t* body, int32_t length, const uint8_t* tables,
                                   int32_t tablesLength, PixelBuffer* out, const BitmapDecodeRoom& room) {
    if (!body || length < 0) return BitmapDecodeResult::kNoPixels;
    switch (code) {
    case kTagJpegSharedTables:
        if (!tables) return BitmapDecodeResult::kNoPixels;
        return DecodeJpeg(body, length, tables, tablesLength, out, room);
    case kTagJpeg:
    case kTagJpegWithAlpha: {
        int32_t imageStart = 0, imageEnd = length;
        if (code == kTagJpegWithAlpha) {
            if (length < 4) return BitmapDecodeResult::kNoPixels;
            // The offset comes from the file: the image never reaches past the tag.
            imageStart = 4;
            // The sum is taken in 64 bits so a huge offset cannot wrap. With a length of 1000 and
            // an offset of 600, the image is bytes 4 to 603 and the alpha plane is the last 396.
            imageEnd = int32_t(std::min<uint64_t>(uint64_t(length), 4 + uint64_t(ReadU32(body))));
        }
        const uint8_t* image = body + imageStart;
        const int32_t imageLength = imageEnd - imageStart;
        const ImageFileKind kind = SniffImageFile(image, imageLength);
        // Other image formats return here, so the alpha plane is not applied to them.
        if (kind != ImageFileKind::kOther) return DecodeImageFile(kind, image, imageLength, out, room);
        BitmapDecodeResult r = DecodeJpeg(image, imageLength, nullptr, 0, out, room);
        if (r == BitmapDecodeResult::kDecoded && code == kTagJpegWithAlpha)
            ApplyAlphaPlane(body + imageEnd, length - imageEnd, out);
        return r;
    }
    case kTagLossless:
    case kTagLosslessWithAlpha:
        // Checked ahead of the decode so that a refused size is reported as kTooLarge, not
        // kNoPixels.
        if (!LosslessSizeFits(body, length, room)) return BitmapDecodeResult::kTooLarge;
        return DecodeLosslessBitmap(code == kTagLosslessWithAlpha, body, length, out) ? BitmapDecodeResult::kDecoded
                                                                                       : BitmapDecodeResult::kNoPixels;
    default: return BitmapDecodeResult::kNoPixels;
    }
}
