#pragma once
// The golden hashes of rendered scenes (GoldenHashes.inc), by scene name.

#include <cstdint>
#include <cstring>

struct GoldenCase {
    const char* name;
    int32_t format;
    int32_t scale;
    int32_t ditherMode;
    uint64_t hash;
};

inline const GoldenCase* GoldenCases(int32_t* count) {
    static const GoldenCase cases[] = {
#include "GoldenHashes.inc"
    };
    *count = int32_t(sizeof cases / sizeof cases[0]);
    return cases;
}

// 0 when the scene has no golden hash yet.
inline uint64_t GoldenHash(const char* name) {
    int32_t n = 0;
    const GoldenCase* cases = GoldenCases(&n);
    for (int32_t i = 0; i < n; i++) {
        if (std::strcmp(cases[i].name, name) == 0) return cases[i].hash;
    }
    return 0;
}
