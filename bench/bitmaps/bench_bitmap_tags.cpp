// Decoding the bitmap tags movies hold: a 1024 x 768 JPEG (tag 21) against libjpeg
// decoding the same file to RGB rows (the anchor: the JPEG work alone), and lossless
// bitmaps (32-bit and colour-mapped, tags 20 and 36) against zlib inflating the same
// stream (the anchor: the inflate alone).

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "render/BitmapDecoder.h"
#include "render/PixelBuffer.h"
#include "support/BitmapWriter.h"

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;

// A photograph-like picture: smooth ramps with a little noise.
std::vector<uint8_t> Samples(int components) {
    std::vector<uint8_t> s(size_t(kWidth) * kHeight * size_t(components));
    uint32_t seed = 20261228;
    for (size_t i = 0; i < s.size(); i++) {
        seed = seed * 1664525u + 1013904223u;
        size_t p = i / size_t(components);
        s[i] = uint8_t((p % kWidth) / 5 + (p / kWidth) / 4 + (i % size_t(components)) * 40 + (seed >> 29));
    }
    return s;
}

const std::vector<uint8_t>& JpegFile() {
    static const std::vector<uint8_t> file = BitmapWriter::Jpeg(kWidth, kHeight, 3, Samples(3), 85);
    return file;
}

// Pixels of a lossless tag: 0xAARRGGBB values, or indices into a 256-entry table.
const std::vector<uint8_t>& LosslessTag(int code, int format) {
    static std::vector<uint8_t> tags[2];
    std::vector<uint8_t>& tag = tags[format == 5 ? 0 : 1];
    if (tag.empty()) {
        std::vector<uint8_t> s = Samples(3);
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight), table;
        for (size_t p = 0; p < pixels.size(); p++) {
            pixels[p] = format == 5 ? 0xFF000000u | uint32_t(s[p * 3]) << 16 | uint32_t(s[p * 3 + 1]) << 8 | s[p * 3 + 2]
                                    : uint32_t(s[p * 3] & 0xFF);
        }
        if (format == 3)
            for (uint32_t k = 0; k < 256; k++) table.push_back(0xFF000000u | k << 16 | (255 - k) << 8 | k / 2);
        tag = BitmapWriter::Lossless(code, 1, format, kWidth, kHeight, table, pixels);
    }
    return tag;
}

void DecodeTag(benchmark::State& state, int code, const std::vector<uint8_t>& body) {
    for (auto _ : state) {
        PixelBuffer out;
        // The tag's data after its character id.
        BitmapDecodeResult r = DecodeBitmapTag(code, body.data() + 2, int32_t(body.size() - 2), nullptr, 0, &out,
                                               BitmapDecodeRoom());
        if (r != BitmapDecodeResult::kDecoded) {
            state.SkipWithError("not decoded");
            break;
        }
        benchmark::DoNotOptimize(out.bits);
    }
    state.counters["Mpixel_per_s"] =
        benchmark::Counter(double(state.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}

void JpegTag(benchmark::State& state) { DecodeTag(state, kTagJpeg, BitmapWriter::JpegBody(1, JpegFile())); }
BENCHMARK(JpegTag)->Unit(benchmark::kMillisecond);

void JpegLibrary(benchmark::State& state) {
    const std::vector<uint8_t>& file = JpegFile();
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&info, rows, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(row.data());
    }
    state.counters["Mpixel_per_s"] =
        benchmark::Counter(double(state.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(JpegLibrary)->Unit(benchmark::kMillisecond);

// arg: the lossless format, 5 (32-bit) or 3 (colour-mapped).
void LosslessTagDecode(benchmark::State& state) {
    const int format = int(state.range(0));
    DecodeTag(state, kTagLossless, LosslessTag(kTagLossless, format));
}
BENCHMARK(LosslessTagDecode)->Arg(5)->Arg(3)->Unit(benchmark::kMillisecond);

// The zlib stream of the same tags inflated alone: it starts after the id, format,
// width and height (7 bytes) and, for format 3, the table size byte.
void LosslessInflateOnly(benchmark::State& state) {
    const int format = int(state.range(0));
    const std::vector<uint8_t>& tag = LosslessTag(kTagLossless, format);
    const size_t start = format == 3 ? 8 : 7;
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4 + 256 * 4 + 4096);
    for (auto _ : state) {
        uLongf length = uLongf(out.size());
        if (uncompress(out.data(), &length, tag.data() + start, uLong(tag.size() - start)) != Z_OK) {
            state.SkipWithError("not inflated");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(LosslessInflateOnly)->Arg(5)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
