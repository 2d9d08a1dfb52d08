#pragma once
// Volume and the pan matrix of a sound, all in percent.
// Output left = (leftToLeft x L + rightToLeft x R) x volume / 10000; output right =
// (leftToRight x L + rightToRight x R) x volume / 10000.

#include <cstdint>

struct VolumeTransform {
    int32_t volume = 100;
    int32_t leftToLeft = 100;
    int32_t rightToLeft = 0;
    int32_t leftToRight = 0;
    int32_t rightToRight = 100;

    bool IsIdentity() const {
        return volume == 100 && leftToLeft == 100 && rightToLeft == 0 && leftToRight == 0 && rightToRight == 100;
    }
    bool operator==(const VolumeTransform&) const = default;

    // a applied first, then b; out may be a.
    static void Combine(VolumeTransform& out, const VolumeTransform& a, const VolumeTransform& b) {
        auto mul = [](int64_t x, int64_t y, int64_t z, int64_t w) { return static_cast<int32_t>((x * y + z * w) / 100); };
        VolumeTransform r;
        r.volume = static_cast<int32_t>(static_cast<int64_t>(a.volume) * b.volume / 100);
        r.leftToLeft = mul(b.leftToLeft, a.leftToLeft, b.rightToLeft, a.leftToRight);
        r.rightToLeft = mul(b.leftToLeft, a.rightToLeft, b.rightToLeft, a.rightToRight);
        r.leftToRight = mul(b.leftToRight, a.leftToLeft, b.rightToRight, a.leftToRight);
        r.rightToRight = mul(b.leftToRight, a.rightToLeft, b.rightToRight, a.rightToRight);
        out = r;
    }
};
