/*
 * Recognises PNG and GIF data by its leading bytes and decodes it into a pixel buffer. Both
 * decoders follow one order: read the header, check that the declared size fits and that room can
 * be made, and only then decode the pixels.
 */
#include "render/ImageFile.h"

#include <cstring>

#include "render/GifDecoder.h"
#include "render/PixelBuffer.h"
#include "render/PngDecoder.h"

namespace {

constexpr uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// The length is tested before the compare, so short data is a mismatch and is not read past its
// end.
bool StartsWith(const uint8_t* data, int32_t length, const void* prefix, int32_t n) {
    return data && length >= n && std::memcmp(data, prefix, size_t(n)) == 0;
}

// The size limit comes first, so no room is made for an image that would be refused anyway. A size
// of 0 bytes passes without asking for room.
bool RoomFor(int32_t width, int32_t height, const BitmapDecodeRoom& room) {
    const uint64_t bytes = PixelBuffer::ByteSize(PixelBuffer::kArgb32, width, height);
    return bytes <= PixelBuffer::kMaxBytes && (bytes == 0 || room.MakeFor(bytes));
}

BitmapDecodeResult DecodePng(const uint8_t* data, int32_t length, PixelBuffer* out, const BitmapDecodeRoom& room) {
    PngDecoder decoder(data, uint32_t(length), out);
    if (!decoder.ReadHeader()) return BitmapDecodeResult::kNoPixels;
    if (!RoomFor(decoder.Width(), decoder.Height(), room)) return BitmapDecodeResult::kTooLarge;
    // Success needs both a clean decode and pixels; otherwise the partly filled buffer is emptied.
    if (decoder.Decode() && out->HasPixels()) return BitmapDecodeResult::kDecoded;
    out->Free();
    return BitmapDecodeResult::kNoPixels;
}

BitmapDecodeResult DecodeGif(const uint8_t* data, int32_t length, PixelBuffer* out, const BitmapDecodeRoom& room) {
    GifDecoder decoder(data, uint32_t(length), out);
    if (!decoder.ReadHeader()) return BitmapDecodeResult::kNoPixels;
    if (!RoomFor(decoder.ScreenWidth(), decoder.ScreenHeight(), room)) return BitmapDecodeResult::kTooLarge;
    // The result is ignored on purpose: a damaged GIF still counts as decoded if the buffer holds
    // pixels.
    decoder.ReadImage();
    return out->HasPixels() ? BitmapDecodeResult::kDecoded : BitmapDecodeResult::kNoPixels;
}

}  // namespace

ImageFileKind SniffImageFile(const uint8_t* data, int32_t length) {
    if (StartsWith(data, length, kPngSignature, 8)) return ImageFileKind::kPng;
    if (StartsWith(data, length, "GIF87a", 6) || StartsWith(data, length, "GIF89a", 6)) return ImageFileKind::kGif;
    return ImageFileKind::kOther;
}

BitmapDecodeResult DecodeImageFile(ImageFileKind kind, const uint8_t* data, int32_t length, PixelBuffer* out,
                                   const BitmapDecodeRoom& room) {
    // Rejecting lengths below 1 here matters because the decoders take the length as unsigned,
    // where -1 would become about 4 billion.
    if (!data || length <= 0) return BitmapDecodeResult::kNoPixels;
    switch (kind) {
    case ImageFileKind::kPng: return DecodePng(data, length, out, room);
    case ImageFileKind::kGif: return DecodeGif(data, length, out, room);
    default: return BitmapDecodeResult::kNoPixels;
    }
}
