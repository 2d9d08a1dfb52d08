#include "sound/SpeechTransform.h"

#include <cmath>
#include <complex>

namespace {

constexpr int kN = kSpeechHalfSamples;  // coefficients per block
constexpr int kFft = kN / 2;            // complex points
constexpr int kQuarter = kN / 2;        // folded values
static_assert(kQuarter == kSpeechStateValues);

using Complex = std::complex<float>;

struct TransformTables {
    Complex before[kFft];  // rotation of the packed input
    Complex after[kFft];   // rotation of the FFT's output
    Complex roots[kFft / 2];
    int reversed[kFft];

    TransformTables() {
        const float scale = static_cast<float>(std::sqrt(2.0 / kN));
        for (int m = 0; m < kFft; ++m) {
            before[m] = std::polar(1.0, -M_PI * (4 * m + 1) / (4.0 * kN));
            // The orthonormal factor rides on the last rotation.
            after[m] = std::polar(static_cast<double>(scale), -M_PI * m / kN);
        }
        for (int k = 0; k < kFft / 2; ++k) roots[k] = std::polar(1.0, -2.0 * M_PI * k / kFft);
        int bits = 0;
        while ((1 << bits) < kFft) ++bits;
        for (int i = 0; i < kFft; ++i) {
            int r = 0;
            for (int b = 0; b < bits; ++b)
                if (i & (1 << b)) r |= 1 << (bits - 1 - b);
            reversed[i] = r;
        }
    }
};

const TransformTables& Tables() {
    static const TransformTables tables;
    return tables;
}

// Iterative radix-2 FFT over bit-reversed input.
void Fft(Complex* x, const TransformTables& t) {
    for (int len = 2; len <= kFft; len <<= 1) {
        const int half = len / 2;
        const int stride = kFft / len;
        for (int start = 0; start < kFft; start += len) {
            for (int j = 0; j < half; ++j) {
                const Complex w = t.roots[j * stride] * x[start + j + half];
                x[start + j + half] = x[start + j] - w;
                x[start + j] += w;
            }
        }
    }
}

}  // namespace

void SpeechDctIV(float* values) {
    const TransformTables& t = Tables();
    Complex packed[kFft];
    for (int m = 0; m < kFft; ++m)
        packed[t.reversed[m]] = Complex(values[2 * m], values[kN - 1 - 2 * m]) * t.before[m];
    Fft(packed, t);
    for (int m = 0; m < kFft; ++m) {
        const Complex w = packed[m] * t.after[m];
        values[2 * m] = w.real();
        values[kN - 1 - 2 * m] = -w.imag();
    }
}

void SpeechForwardBlock(const float* samples, float* state, float* coefficients) {
    const float* w = SpeechWindow();
    // New samples, second half of the window, fold into the first quarter; the
    // previous block's folded half is the second.
    for (int n = 0; n < kQuarter; ++n) {
        const float c = samples[kQuarter - 1 - n] * w[kN + kQuarter - 1 - n];
        const float d = samples[kQuarter + n] * w[kN + kQuarter + n];
        coefficients[n] = -c - d;
        coefficients[kQuarter + n] = state[n];
    }
    SpeechDctIV(coefficients);
    // The same samples under the first half of the window, folded for the next block.
    for (int m = 0; m < kQuarter; ++m)
        state[m] = samples[m] * w[m] - samples[kN - 1 - m] * w[kN - 1 - m];
}

void SpeechInverseBlock(const float* coefficients, float* state, float* samples) {
    const float* w = SpeechWindow();
    float y[kN];
    for (int k = 0; k < kN; ++k) y[k] = coefficients[k];
    SpeechDctIV(y);
    for (int m = 0; m < kQuarter; ++m) {
        samples[m] = y[kQuarter + m] * w[m] - state[kQuarter - 1 - m] * w[kN + m];
        samples[kQuarter + m] = -y[kN - 1 - m] * w[kQuarter + m] - state[m] * w[kN + kQuarter + m];
    }
    for (int m = 0; m < kQuarter; ++m) state[m] = y[m];
}
