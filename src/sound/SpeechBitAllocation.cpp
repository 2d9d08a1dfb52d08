#include "sound/SpeechBitAllocation.h"

#include <algorithm>

#include "foundation/Assert.h"

namespace {

constexpr int kTarget = kSpeechHalfBits;
constexpr int kCount = kSpeechCodedCoefficients;
constexpr int kMaxTrials = 20;
constexpr int32_t kThreeQuarters = 0x6000;  // of 2^15

struct Scaled {
    int32_t v[kCount];
    int q;  // rounding shift
};

int64_t Shifted(int64_t value, int shift) { return shift >= 0 ? value * (int64_t{1} << shift) : value >> -shift; }

// Levels to 16-bit values normalised by the largest one, three quarters of it.
void Scale(const int32_t* levels, Scaled* out) {
    int32_t m = 0;
    for (int i = 0; i < kCount; ++i) m = std::max(m, levels[i]);
    int s = 31;
    if (m > 0) {
        s = 0;
        while ((int64_t{m} << s) < (int64_t{1} << 30)) ++s;
    }
    for (int i = 0; i < kCount; ++i) {
        int64_t v = Shifted(levels[i], s - 16);
        v = std::clamp<int64_t>(v, INT16_MIN, INT16_MAX);
        out->v[i] = static_cast<int32_t>((v * kThreeQuarters) >> 15);
    }
    out->q = s - 5;
    QVX_ASSERT(out->q >= 1);
}

int BitsAt(int32_t v, int64_t offset, int q) {
    const int64_t d = v - offset;
    if (d < 0) return 0;
    return static_cast<int>(std::min<int64_t>(kSpeechMaxCoefficientBits, (d + (int64_t{1} << (q - 1))) >> q));
}

int Total(const Scaled& s, int64_t offset) {
    int total = 0;
    for (int i = 0; i < kCount; ++i) total += BitsAt(s.v[i], offset, s.q);
    return total;
}

struct Trial {
    int64_t offset;
    int total;
};

// Of two trials on either side of the target, the one nearer it; a tie goes to the one
// that fits.
Trial Nearer(Trial a, Trial b) {
    const int da = std::abs(a.total - kTarget);
    const int db = std::abs(b.total - kTarget);
    if (da != db) return da < db ? a : b;
    return a.total <= kTarget ? a : b;
}

Trial FindOffset(const Scaled& s) {
    int64_t sum = 0;
    for (int i = 0; i < kCount; ++i) sum += s.v[i];
    const int64_t unit = int64_t{1} << s.q;
    Trial current{SpeechFixedDivide(sum - kTarget * unit, kCount), 0};
    current.total = Total(s, current.offset);
    int trials = 1;
    if (current.total == kTarget) return current;

    // A larger offset gives fewer bits, so the step has the sign of the error.
    int64_t step = SpeechFixedDivide((current.total - kTarget) * unit, kCount);
    if (step == 0) step = current.total > kTarget ? 1 : -1;
    Trial previous = current;
    while (trials < kMaxTrials) {
        previous = current;
        current.offset += step;
        current.total = Total(s, current.offset);
        ++trials;
        if (int64_t{previous.total - kTarget} * (current.total - kTarget) <= 0) break;
    }
    if (current.total == kTarget) return current;
    if (previous.total == kTarget) return previous;

    // Bisection between the bound that fits and the one that does not.
    Trial fits = current.total <= kTarget ? current : previous;
    Trial over = current.total <= kTarget ? previous : current;
    if ((fits.total <= kTarget) == (over.total <= kTarget)) return Nearer(fits, over);  // never crossed
    while (trials < kMaxTrials) {
        Trial middle{(fits.offset + over.offset) >> 1, 0};
        if (middle.offset == fits.offset || middle.offset == over.offset) break;
        middle.total = Total(s, middle.offset);
        ++trials;
        if (middle.total == kTarget) return middle;
        if (middle.total < kTarget)
            fits = middle;
        else
            over = middle;
    }
    return Nearer(fits, over);
}

}  // namespace

int64_t SpeechFixedDivide(int64_t numerator, int n) {
    QVX_ASSERT(n > 0 && n < (1 << 16));
    // n normalised into [2^15, 2^16); its reciprocal 2^31 / n' then has 16 bits.
    int e = 0;
    while ((n << e) < (1 << 15)) ++e;
    const int64_t reciprocal = (int64_t{1} << 31) / (n << e);
    const int64_t product = numerator * reciprocal;
    return product >> (31 - e);
}

void SpeechAllocateBits(const int32_t* levels, SpeechAllocation* allocation) {
    Scaled s;
    Scale(levels, &s);
    const Trial chosen = FindOffset(s);
    int used = 0;
    for (int i = 0; i < kCount; ++i) {
        int b = BitsAt(s.v[i], chosen.offset, s.q);
        b = std::min(b, kTarget - used);  // past the limit, the rest get nothing
        allocation->bits[i] = static_cast<uint8_t>(b);
        used += b;
    }
    allocation->leftOver = kTarget - used;
    QVX_ASSERT(allocation->leftOver >= 0);
}
