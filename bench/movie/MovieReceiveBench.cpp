// Receiving a compressed movie of about 20 MB in 64 KB blocks, against zlib inflating
// the same body into one buffer in one call: the receiver should keep at least 0.9 of
// zlib's throughput.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "movie/Movie.h"
#include "support/MovieWriter.h"

namespace {

constexpr size_t kBlock = 64 * 1024;

// Tags of mixed content (noise and runs, as bitmaps and sounds give) with a show frame
// after each; about 20 MB once compressed.
const std::vector<uint8_t>& CompressedMovie() {
    static const std::vector<uint8_t> file = [] {
        MovieWriter w(9);
        w.SetCompressed(true).SetFrameRect(0, 11000, 0, 8000).SetFrameRate(24);
        w.Body().Reserve(32 << 20);
        uint32_t seed = 12345;
        std::vector<uint8_t> body(1000);
        for (int frame = 0; frame < 28000; frame++) {
            for (size_t i = 0; i < body.size(); i++) {
                seed = seed * 1103515245u + 12345u;
                body[i] = i % 10 < 7 ? uint8_t(seed >> 24) : uint8_t(frame);
            }
            w.Tag(20, body, true);
            w.ShowFrame();
        }
        w.End();
        return w.Finish();
    }();
    return file;
}

uint32_t TotalLength(const std::vector<uint8_t>& file) {
    return uint32_t(file[4]) | uint32_t(file[5]) << 8 | uint32_t(file[6]) << 16 | uint32_t(file[7]) << 24;
}

void BM_MovieReceiveCompressed(benchmark::State& state) {
    const std::vector<uint8_t>& file = CompressedMovie();
    for (auto _ : state) {
        Movie movie;
        for (size_t at = 0; at < file.size(); at += kBlock) {
            size_t n = std::min(kBlock, file.size() - at);
            movie.ReceiveData(file.data() + at, int32_t(n));
        }
        if (movie.GetLoaded() != int32_t(TotalLength(file)) || movie.GetFramesLoaded() != Movie::kFramesComplete)
            state.SkipWithError("movie did not load");
        benchmark::DoNotOptimize(movie.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

void BM_ZlibInflateOneBuffer(benchmark::State& state) {
    const std::vector<uint8_t>& file = CompressedMovie();
    uint32_t total = TotalLength(file);
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> out(new uint8_t[total + 8]);
        z_stream s{};
        inflateInit(&s);
        s.next_in = const_cast<Bytef*>(file.data() + 8);
        s.avail_in = uInt(file.size() - 8);
        s.next_out = out.get() + 8;
        s.avail_out = total - 8;
        int result = inflate(&s, Z_FINISH);
        inflateEnd(&s);
        if (result != Z_STREAM_END) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

}  // namespace

BENCHMARK(BM_MovieReceiveCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflateOneBuffer)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
