#pragma once
// The movies the benchmarks generate: one builder for every benchmark that plays them.

#include <cstdint>
#include <vector>

// 200 shapes, 20 moving sprites and one clip layer over kBenchShapesFrames frames at
// 24 fps; the file is not compressed.
constexpr int kBenchShapesFrames = 300;
std::vector<uint8_t> BenchShapesMovie();
// Tags of mixed content with a show frame after each; about 20 MB once compressed.
const std::vector<uint8_t>& BenchCompressedMovie();
