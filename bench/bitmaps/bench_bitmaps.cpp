/*
 * Times the decoding of 100 PNG and 100 GIF files, each 1024 x 768, by PngDecoder and GifDecoder
 * and by the reference readers. PngFiles and GifFiles encode their sets in memory on first use and
 * keep them, so the two benchmarks of a format read the same bytes and encoding stays outside the
 * timed loop. DecodeAll drives all four: it rejects a set with an empty file, then decodes the
 * whole set once per iteration and stops with an error at the first failure.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/GifDecoder.h"
#include "render/ImageOracle.h"
#include "render/PixelBuffer.h"
#include "render/PngDecoder.h"

namespace {

using qvx::test::GifFrame;
using qvx::test::GifImage;
using qvx::test::PngImage;

constexpr int32_t kWidth = 1024, kHeight = 768;
constexpr int kFiles = 100;

// Xorshift generator: a fixed seed repeats the same sequence, so the test data does not change
// between runs. The state must not be 0, which would stay 0 for good; the seeds here start at 1
// and 7.
uint32_t Next(uint32_t* state) {
    *state ^= *state << 13;
    *state ^= *state >> 17;
    *state ^= *state << 5;
    return *state;
}

// Photograph-like rows: smooth ramps in every sample with a little noise.
void FillSmooth(PngImage* image, uint32_t seed) {
    // The size comes from the image itself, so FillSmooth is called after type, depth and
    // dimensions are set. Bytes are filled regardless of depth: at 4 bits one holds two samples,
    // at 16 bits half of one.
    image->rows.assign(size_t(image->RowBytes()) * size_t(image->height), 0);
    const int32_t rowBytes = image->RowBytes();
    for (int32_t y = 0; y < image->height; y++) {
        uint8_t* row = image->rows.data() + size_t(y) * size_t(rowBytes);
        for (int32_t i = 0; i < rowBytes; i++)
            row[i] = uint8_t((i * 3 + y * 2 + int32_t(seed)) / 4 + (Next(&seed) & 7));
    }
}

// Mixed colour types and depths, every other file interlaced.
const std::vector<std::vector<uint8_t>>& PngFiles() {
    static const std::vector<std::vector<uint8_t>> files = [] {
        struct Form {
            int type, depth;
        };
        const Form forms[] = {{6, 8}, {2, 8}, {3, 8}, {0, 8}, {4, 8}, {2, 16}, {3, 4}, {6, 16}, {0, 1}, {2, 8}};
        std::vector<std::vector<uint8_t>> out;
        for (int i = 0; i < kFiles; i++) {
            const Form& f = forms[i % 10];
            PngImage image;
            image.colourType = f.type;
            image.bitDepth = f.depth;
            image.width = kWidth;
            image.height = kHeight;
            // Tens alternate: files 0 to 9 are plain, 10 to 19 interlaced, and so on, which gives
            // each entry of forms five files of either kind.
            image.interlaced = (i / 10) % 2 == 1;
            // Three bytes for each possible index, 48 at depth 4 and 768 at depth 8, so no index
            // in the filled rows falls outside the palette.
            if (f.type == 3)
                for (int k = 0; k < (3 << f.depth); k++) image.palette.push_back(uint8_t(k * 7));
            FillSmooth(&image, uint32_t(i + 1));
            out.push_back(qvx::test::WritePngReference(image));
        }
        return out;
    }();
    return files;
}

// 256 colours in bands with speckles.
const std::vector<std::vector<uint8_t>>& GifFiles() {
    static const std::vector<std::vector<uint8_t>> files = [] {
        std::vector<std::vector<uint8_t>> out;
        for (int i = 0; i < kFiles; i++) {
            GifImage image;
            image.screenWidth = kWidth;
            image.screenHeight = kHeight;
            uint32_t seed = uint32_t(i + 7);
            for (int c = 0; c < 256; c++) image.globalColours.push_back(Next(&seed) & 0xFFFFFF);
            GifFrame frame;
            frame.width = kWidth;
            frame.height = kHeight;
            frame.interlaced = i % 2 == 1;
            // Index 5 is transparent in every third file and -1 means none; with odd files
            // interlaced, six files in a row cover all four combinations.
            frame.transparent = i % 3 == 0 ? 5 : -1;
            frame.indices.resize(size_t(kWidth) * kHeight);
            // About one pixel in 32 gets a random index, the rest follow bands 16 wide and 12
            // high: in file 0, (32, 24) gives 2 + 2 = 4.
            for (int32_t y = 0; y < kHeight; y++)
                for (int32_t x = 0; x < kWidth; x++)
                    frame.indices[size_t(y) * kWidth + size_t(x)] =
                        uint8_t((Next(&seed) & 31) == 0 ? Next(&seed) : (x / 16 + y / 12 + i) & 0xFF);
            image.frames.push_back(frame);
            out.push_back(qvx::test::WriteGifReference(image));
        }
        return out;
    }();
    return files;
}

template <typename Decode>
void DecodeAll(benchmark::State& state, const std::vector<std::vector<uint8_t>>& files, Decode decode) {
    for (const auto& f : files) {
        if (f.empty()) {
            state.SkipWithError("the reference encoder failed");
            return;
        }
    }
    for (auto _ : state) {
        for (const auto& f : files) {
            if (!decode(f)) {
                state.SkipWithError("a file did not decode");
                return;
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size()));
}

void PngOurs(benchmark::State& state) {
    DecodeAll(state, PngFiles(), [](const std::vector<uint8_t>& f) {
        // The buffer is new for every file, so allocating the pixels is part of the time, as it is
        // for the reference's vector.
        PixelBuffer image;
        PngDecoder decoder(f.data(), uint32_t(f.size()), &image);
        const bool ok = decoder.ReadHeader() && decoder.Decode() && image.bits;
        benchmark::DoNotOptimize(image.bits);
        return ok;
    });
}
BENCHMARK(PngOurs)->Unit(benchmark::kMillisecond);

void PngReference(benchmark::State& state) {
    DecodeAll(state, PngFiles(), [](const std::vector<uint8_t>& f) {
        int32_t w = 0, h = 0;
        std::vector<uint32_t> pixels;
        const bool ok = qvx::test::ReadPngReference(f, &w, &h, &pixels);
        benchmark::DoNotOptimize(pixels.data());
        return ok;
    });
}
BENCHMARK(PngReference)->Unit(benchmark::kMillisecond);

void GifOurs(benchmark::State& state) {
    DecodeAll(state, GifFiles(), [](const std::vector<uint8_t>& f) {
        PixelBuffer image;
        GifDecoder decoder(f.data(), uint32_t(f.size()), &image);
        // The header must be read first; one ReadImage is enough because the files hold a single
        // frame.
        const bool ok = decoder.ReadHeader() && decoder.ReadImage() && image.bits;
        benchmark::DoNotOptimize(image.bits);
        return ok;
    });
}
BENCHMARK(GifOurs)->Unit(benchmark::kMillisecond);

void GifReference(benchmark::State& state) {
    DecodeAll(state, GifFiles(), [](const std::vector<uint8_t>& f) {
        int32_t w = 0, h = 0;
        std::vector<uint32_t> pixels;
        const bool ok = qvx::test::ReadGifReference(f, &w, &h, &pixels);
        benchmark::DoNotOptimize(pixels.data());
        return ok;
    });
}
BENCHMARK(GifReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
