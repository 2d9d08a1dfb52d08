#pragma once
// The text benchmarks' shared scene: 200 fields of 500 characters in a 10-column grid on
// a 1920 x 1080 stage.

#include <cstdint>
#include <string>

namespace qvx::bench {

constexpr int kFields = 200;
constexpr int kChars = 500;
constexpr int32_t kStageW = 1920, kStageH = 1080;
constexpr int kColumns = 10;
constexpr int32_t kCellW = kStageW / kColumns, kCellH = kStageH / (kFields / kColumns);

// Six-letter words that cycle through the alphabet's first five letters, each followed by
// a space, cut to kChars.
inline std::string Words(const char* alphabet) {
    std::string text;
    for (int i = 0; text.size() < size_t(kChars); ++i) {
        text += alphabet[i % 5];
        if (i % 6 == 5) text += ' ';
    }
    text.resize(kChars);
    return text;
}

}  // namespace qvx::bench
