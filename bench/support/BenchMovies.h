#pragma once
// The movies the benchmarks generate: one builder for every benchmark that plays them.

#include <cstdint>
#include <string>
#include <vector>

// 200 shapes, 20 moving sprites and one clip layer over kBenchShapesFrames frames at
// 24 fps; the file is not compressed.
constexpr int kBenchShapesFrames = 300;
std::vector<uint8_t> BenchShapesMovie();
// One drawing feature over kBenchShapesFrames frames at 24 fps: 40 morph shapes whose
// ratios change every frame, 200 shapes whose colour transforms change every frame, 200
// shapes in the blend modes from multiply to hard light, or 10 clip layers of 20 shapes.
enum class BenchFeature { kMorphs, kColorTransforms, kBlendModes, kClipLayers };
std::vector<uint8_t> BenchFeatureMovie(BenchFeature feature);
// Tags of mixed content with a show frame after each; about 20 MB once compressed.
const std::vector<uint8_t>& BenchCompressedMovie();
// Writes the bytes to a file of this process under /tmp named after `name`; its path, or
// empty when it cannot be written.
std::string WriteBenchFile(const std::vector<uint8_t>& bytes, const std::string& name);
