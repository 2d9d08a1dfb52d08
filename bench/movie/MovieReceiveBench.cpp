// Receiving a compressed movie of about 20 MB in 64 KB blocks, against zlib inflating
// the same body into one buffer in one call: the receiver should keep at least 0.9 of
// zlib's throughput.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "movie/Movie.h"
#include "support/BenchMovies.h"

namespace {

// Both runs read the same file from BenchCompressedMovie and report its compressed size as the
// bytes processed, so their rates compare directly. One feeds a fresh Movie piece by piece and
// checks that it loaded to the end; the other passes everything after the 8-byte header to zlib at
// once.
constexpr size_t kBlock = 64 * 1024;

// The length is stored low byte first: 00 00 40 01 gives 0x01400000, or 20,971,520. It counts the
// 8-byte header too, hence the total - 8 bytes of room given to inflate.
uint32_t TotalLength(const std::vector<uint8_t>& file) {
    return uint32_t(file[4]) | uint32_t(file[5]) << 8 | uint32_t(file[6]) << 16 | uint32_t(file[7]) << 24;
}

void BM_MovieReceiveCompressed(benchmark::State& state) {
    const std::vector<uint8_t>& file = BenchCompressedMovie();
    for (auto _ : state) {
        Movie movie;
        for (size_t at = 0; at < file.size(); at += kBlock) {
            // The last block is the remainder: 150,000 bytes arrive as 65,536, 65,536 and 18,928.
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
    const std::vector<uint8_t>& file = BenchCompressedMovie();
    uint32_t total = TotalLength(file);
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> out(new uint8_t[total + 8]);
        z_stream s{};
        inflateInit(&s);
        s.next_in = const_cast<Bytef*>(file.data() + 8);
        s.avail_in = uInt(file.size() - 8);
        s.next_out = out.get() + 8;
        s.avail_out = total - 8;
        // With Z_FINISH and all the input present, only Z_STREAM_END means the whole body came
        // out; too little room would end in another code.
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
