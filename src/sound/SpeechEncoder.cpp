// The speech encoder: two transform blocks per frame, band levels, bit allocation and
// the coefficients' quantiser indices.
#include <cmath>

#include "sound/SpeechBitAllocation.h"
#include "sound/SpeechCodec.h"
#include "sound/SpeechFrame.h"
#include "sound/SpeechTransform.h"

namespace {

using Halves = float[2][kSpeechHalfSamples];

// The level of each band: ln of the mean square over both halves, at least 1.
void MeasureLevels(const Halves& coefficients, int32_t* levels) {
    // Both halves share one level per band, so the mean runs over 2 x width squares.
    for (int n = 0; n < kSpeechBandCount; ++n) {
        double sum = 0;
        for (int k = kSpeechBandEdges[n]; k < kSpeechBandEdges[n + 1]; ++k)
            sum += double{coefficients[0][k]} * coefficients[0][k] + double{coefficients[1][k]} * coefficients[1][k];
        const int width = kSpeechBandEdges[n + 1] - kSpeechBandEdges[n];
        double energy = sum / (2.0 * width);
        // Silence gives energy 1 and so level 0. The negated test also sends NaN here, which a
        // plain energy < 1.0 would let through to the logarithm.
        if (!(energy >= 1.0)) energy = 1.0;
        // An energy of 4 (RMS 2) gives 1.3863 x 1969.76 = 2730.7, rounded to 2731; the scale built
        // from that level is 2^(2731 x 3 / 8192), about 2, the RMS again.
        levels[n] = static_cast<int32_t>(std::floor(std::log(energy) * kSpeechLevelConstant + 0.5));
    }
}

// Nearest entry by squared difference; the lowest index wins a tie.
template <int N>
int Nearest(const int32_t (&table)[N], int64_t value) {
    int best = 0;
    int64_t bestError = INT64_MAX;
    for (int i = 0; i < N; ++i) {
        // The 64-bit value makes the subtraction and the square 64-bit; the square of a level
        // difference can pass 32 bits.
        const int64_t d = table[i] - value;
        if (d * d < bestError) {
            bestError = d * d;
            best = i;
        }
    }
    return best;
}

// Each step is taken from the previous band's quantised level, so errors do not add up.
void QuantiseLevels(const int32_t* levels, SpeechLevelIndices* indices) {
    indices->first = static_cast<uint8_t>(Nearest(kSpeechFirstLevels, levels[0]));
    int32_t quantised = kSpeechFirstLevels[indices->first];
    for (int n = 1; n < kSpeechBandCount; ++n) {
        // From a quantised 832, a measured 1500 asks for a step of 668. The nearest entry is 640,
        // index 17, so the next band starts from 1472.
        const int step = Nearest(kSpeechLevelSteps, int64_t{levels[n]} - quantised);
        indices->steps[n - 1] = static_cast<uint8_t>(step);
        // This is the function the levels are rebuilt with from a frame, clamp included, so the
        // running level here equals the rebuilt one exactly.
        quantised = SpeechNextLevel(quantised, step);
    }
}

void WriteHalf(SpeechBitWriter& writer, const float* coefficients, const float* scales,
               const SpeechAllocation& allocation) {
    for (int k = 0; k < kSpeechCodedCoefficients; ++k) {
        const int bits = allocation.bits[k];
        // A coefficient without bits leaves no trace in the stream, and the quantiser tables
        // accept only 1 to 6 bits.
        if (bits == 0) continue;
        writer.Write(static_cast<uint32_t>(SpeechQuantise(coefficients[k] / scales[k], bits)), bits);
    }
    // Both halves use the same allocation, so with this padding they take the same number of bits.
    writer.WriteZeros(allocation.leftOver);
}

}  // namespace

uint16_t SpeechEncode(SpeechHandle* handle, SpeechFrameRecord* record) {
    const uint16_t check = SpeechCheckCall(handle, kSpeechKindEncoder, kSpeechNotEncoder, record);
    if (check != kSpeechOk) return check;
    // The writer needs a position inside the bitstream and a bit of 0 to 7. All checks come before
    // the transform, so a refused call leaves the overlap state and the record as they were.
    if (record->bitstreamSize <= record->writePosition) return kSpeechWritePastSize;
    if (record->writeBit > 7) return kSpeechBadWriteBit;

    Halves coefficients;
    // The halves must go in time order: the first leaves its folded overlap in the handle's state
    // for the second, and the second leaves its own for the next frame.
    for (int h = 0; h < 2; ++h) {
        float samples[kSpeechHalfSamples];
        for (int i = 0; i < kSpeechHalfSamples; ++i) samples[i] = record->samples[h * kSpeechHalfSamples + i];
        SpeechForwardBlock(samples, handle->state->values, coefficients[h]);
    }
    int32_t measured[kSpeechBandCount];
    MeasureLevels(coefficients, measured);
    SpeechLevelIndices indices{};
    QuantiseLevels(measured, &indices);

    float scales[kSpeechCodedCoefficients];
    SpeechAllocation allocation;
    // Scales and bits come from the quantised indices, not from the measured levels, because the
    // indices are all that the frame carries.
    SpeechScalesAndBits(indices, scales, &allocation);

    SpeechBitWriter writer(record->bitstream, record->bitstreamSize, record->writePosition, record->writeBit);
    SpeechWriteLevels(writer, indices);
    for (int h = 0; h < 2; ++h) WriteHalf(writer, coefficients[h], scales, allocation);
    record->writePosition = static_cast<uint16_t>(writer.Position());
    record->writeBit = static_cast<uint8_t>(writer.Bit());
    return kSpeechOk;
}
