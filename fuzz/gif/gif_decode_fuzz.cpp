// GIF files from fuzz input, decoded as a bitmap tag would; every pixel row the decoder
// claims is read back, and the buffer must be unlocked afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/GifDecoder.h"
#include "render/PixelBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    PixelBuffer image;
    GifDecoder decoder(file.data(), uint32_t(file.size()), &image);
    // The movie's room for bitmaps bounds the screen before any pixels are made.
    constexpr int64_t kMostPixels = 1 << 22;
    if (decoder.ReadHeader() && int64_t(decoder.ScreenWidth()) * decoder.ScreenHeight() <= kMostPixels)
        decoder.ReadImage();
    if (image.lockCount != 0) std::abort();
    if (image.bits) {
        volatile uint32_t sink = 0;
        for (int32_t y = 0; y < image.height; y++)
            for (int32_t x = 0; x < image.width; x++)
                sink = sink + reinterpret_cast<const uint32_t*>(image.bits + size_t(y) * size_t(image.rowBytes))[x];
    }
    return 0;
}
