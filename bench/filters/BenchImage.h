#pragma once
// The image every filter benchmark runs on: 1024 x 1024 premultiplied ARGB with shapes,
// soft edges and transparent areas.

#include <cstdint>
#include <vector>

constexpr int32_t kBenchSide = 1024;

inline std::vector<uint32_t> MakeBenchImage() {
    std::vector<uint32_t> pixels(size_t(kBenchSide) * kBenchSide);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < kBenchSide; y++) {
        for (int32_t x = 0; x < kBenchSide; x++) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t a = ((x / 64 + y / 64) & 1) ? 255 : ((x ^ y) & 0xFF);
            const uint32_t noise = seed >> 24;
            const uint32_t r = (x & 0xFF) * a / 255, g = (y & 0xFF) * a / 255, b = noise * a / 255;
            pixels[size_t(y) * kBenchSide + x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return pixels;
}
