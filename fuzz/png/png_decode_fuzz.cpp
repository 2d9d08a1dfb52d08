// PNG files from fuzz input, decoded as a bitmap tag would; every pixel row the decoder
// claims is read back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/PixelBuffer.h"
#include "render/PngDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that any read past the data is caught.
    std::vector<uint8_t> file(data, data + size);
    PixelBuffer image;
    PngDecoder decoder(file.data(), uint32_t(file.size()), &image);
    if (decoder.ReadHeader()) decoder.Decode();
    if (image.bits) {
        volatile uint32_t sink = 0;
        for (int32_t y = 0; y < image.height; y++)
            for (int32_t x = 0; x < image.width; x++)
                sink = sink + reinterpret_cast<const uint32_t*>(image.bits + size_t(y) * size_t(image.rowBytes))[x];
    }
    return 0;
}
