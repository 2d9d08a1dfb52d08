// Number formatting and parsing against the C library on a million mixed values.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"

namespace {

constexpr int kValues = 1000000;

// Integers, short decimals, long fractions and any-exponent values, as scripts make them.
const std::vector<double>& MixedValues() {
    // Built on the first call and then shared, so formatting and parsing on both sides work from
    // the same million numbers.
    static std::vector<double> values = [] {
        std::vector<double> v;
        v.reserve(kValues);
        std::mt19937_64 random(42);
        for (int i = 0; i < kValues; ++i) {
            // The four kinds take turns, 250,000 of each, so neighbouring values differ in kind.
            switch (i % 4) {
                // Whole numbers from -1,000,000 to 1,000,000. The cast to a signed type comes
                // before the subtraction, which would wrap round in unsigned arithmetic for
                // remainders below 1,000,000.
                case 0: v.push_back(static_cast<double>(static_cast<int32_t>(random() % 2000001) - 1000000)); break;
                // Two decimals at most, from 0 to 999.99: 12345 becomes 123.45.
                case 1: v.push_back(static_cast<double>(random() % 100000) / 100.0); break;
                case 2: v.push_back(static_cast<double>(random() % 1000000007) / 997.0); break;
                default: {
                    // The mask keeps the sign and the 52 fraction bits and clears the exponent,
                    // which is then set to 500 to 1546. That stays clear of 0 and 2047, so no
                    // zero, subnormal, infinity or NaN appears; magnitudes run from about 2^-523
                    // to 2^524.
                    uint64_t bits = (random() & 0x800FFFFFFFFFFFFFull) | ((500 + random() % 1047) << 52);
                    double x;
                    // Copying the bytes reads the bits as a double without breaking the aliasing
                    // rules.
                    std::memcpy(&x, &bits, sizeof x);
                    v.push_back(x);
                }
            }
        }
        return v;
    }();
    return values;
}

const std::vector<std::string>& MixedTexts() {
    static std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        t.reserve(kValues);
        char buffer[32];
        for (double x : MixedValues()) {
            // Fifteen digits do not identify every double, so parsing a text may give a neighbour
            // of the value it came from.
            std::snprintf(buffer, sizeof buffer, "%.15g", x);
            t.push_back(buffer);
        }
        return t;
    }();
    return texts;
}

void BM_NumberToText(benchmark::State& state) {
    const auto& values = MixedValues();
    for (auto _ : state) {
        for (double x : values) {
            char* text = NumberToText(x);
            benchmark::DoNotOptimize(text);
            // Freed inside the loop: a million results per iteration would pile up otherwise. The
            // time therefore includes the release.
            FreeText(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_NumberToText)->Unit(benchmark::kMillisecond);

// The same work for the C library: format, then hand out a heap copy.
void BM_Snprintf15g(benchmark::State& state) {
    const auto& values = MixedValues();
    char buffer[32];
    for (auto _ : state) {
        for (double x : values) {
            int n = std::snprintf(buffer, sizeof buffer, "%.15g", x);
            // snprintf's return value is the length without the terminator, so the copy needs no
            // second scan of the text.
            char* text = DuplicateTextN(buffer, static_cast<size_t>(n));
            benchmark::DoNotOptimize(text);
            FreeText(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Snprintf15g)->Unit(benchmark::kMillisecond);

void BM_ParseDouble(benchmark::State& state) {
    const auto& texts = MixedTexts();
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& t : texts) {
            double v;
            // v has no value of its own before the call, so it is added only after a success.
            if (ParseDouble(t.c_str(), &v, false)) sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ParseDouble)->Unit(benchmark::kMillisecond);

void BM_Strtod(benchmark::State& state) {
    const auto& texts = MixedTexts();
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& t : texts) {
            char* end;
            double v = std::strtod(t.c_str(), &end);
            // strtod leaves end at the start of the text when it converts nothing.
            if (end != t.c_str()) sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Strtod)->Unit(benchmark::kMillisecond);

}  // namespace
