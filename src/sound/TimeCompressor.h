#pragma once
// Shortens 16-bit mono audio by a factor without changing its pitch: blocks are
// spliced where they best match what was already played, with a raised-cosine
// crossfade over the overlap.
#include <cstdint>
#include <memory>

class TimeCompressor {
public:
    static constexpr int kInputFrames = 3000;    // the input area, in doubles
    static constexpr int kHistoryFrames = 6000;

    TimeCompressor() = default;
    TimeCompressor(const TimeCompressor&) = delete;
    TimeCompressor& operator=(const TimeCompressor&) = delete;

    // The factor for dropping one frame in every k of count frames; false when
    // k is below 2 (nothing to drop, or everything).
    static bool FactorForDroppingOneIn(int count, int k, double* factor);
    // Output block length for a sample rate.
    static int OutputBlockFor(int sampleRate);

    // Factors below 1 (lengthening) are refused; false also on allocation failure.
    bool Create(double factor, int sampleRate);
    bool SetFactor(double factor);
    // Returns false and the needed capacity when *capacity is too small.
    bool Process(const int16_t* input, int count, int16_t* output, int* capacity, bool flush);

    int OutputBlock() const { return outputBlock; }
    int InputBlock() const { return inputBlock; }
    int Held() const { return held; }
    int Staged() const { return staged; }

private:
    void ProcessBlock(const int16_t* in, int16_t* out);
    bool EnsureStaging();

    int sampleRate = 8000;
    int outputBlock = 0;  // M
    int inputBlock = 0;   // N
    int held = 0;         // H
    std::unique_ptr<double[]> inputArea;
    std::unique_ptr<double[]> history;
    std::unique_ptr<int16_t[]> staging;
    int stagingRoom = 0;
    int staged = 0;
    double factor = 1.0;
};
