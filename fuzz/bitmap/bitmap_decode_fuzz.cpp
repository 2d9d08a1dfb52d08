// Bitmap tag bodies of every kind from fuzz input: the first byte picks the tag (and
// whether the rest is split into shared tables and an image), the rest is the body.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/BitmapDecoder.h"
#include "render/PixelBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const int kCodes[] = {kTagJpegSharedTables, kTagLossless, kTagJpeg, kTagJpegWithAlpha,
                                 kTagLosslessWithAlpha};
    const int code = kCodes[data[0] % 5];
    // Exact-size copies, so that any read past either part is caught.
    std::vector<uint8_t> rest(data + 1, data + size);
    size_t split = rest.empty() ? 0 : (data[0] >> 3) * rest.size() / 32;
    std::vector<uint8_t> tables(rest.begin(), rest.begin() + ptrdiff_t(split));
    std::vector<uint8_t> body(rest.begin() + ptrdiff_t(split), rest.end());
    PixelBuffer image;
    DecodeBitmapTag(code, body.data(), int32_t(body.size()), code == kTagJpegSharedTables ? tables.data() : nullptr,
                    int32_t(tables.size()), &image, BitmapDecodeRoom());
    if (image.bits) {
        // Touch every pixel row that the decoder claims.
        volatile uint8_t sink = 0;
        for (int32_t y = 0; y < image.height; y++) sink = sink + image.bits[size_t(y) * size_t(image.rowBytes)];
    }
    return 0;
}
