/*
 * Packs and unpacks the fields of a speech frame and turns its level indices into what the
 * coefficients need. The indices are rebuilt into band levels, which are spread over the
 * coefficients as scales and handed to the bit allocation. Writer and reader move through a
 * circular bitstream in the same way, so fields must be read in the order and widths in which they
 * were written. The clamped level step is the one rule by which levels are both chosen and
 * rebuilt.
 */
#include "sound/SpeechFrame.h"

#include <algorithm>
#include <cmath>

#include "foundation/Assert.h"
#include "sound/SpeechBitAllocation.h"

uint16_t SpeechCheckCall(const SpeechHandle* handle, uint8_t kind, uint16_t wrongKind,
                         const SpeechFrameRecord* record) {
    // The magic is tested before the kind is read, and the handle before the record, so a call
    // with several faults reports the first in this order.
    if (!handle || handle->magic != kSpeechMagic) return kSpeechBadHandle;
    if (handle->kind != kind) return wrongKind;
    if (!record) return kSpeechNoRecord;
    if (!record->bitstream) return kSpeechNoBitstream;
    if (!record->samples) return kSpeechNoSamples;
    return kSpeechOk;
}

SpeechBitWriter::SpeechBitWriter(uint8_t* b, int s, int p, int bt) : bytes(b), size(s), position(p), bit(bt) {
    QVX_ASSERT(size > 0 && position >= 0 && position < size && bit >= 0 && bit < 8);
}

// Writing 22 (binary 10110) in 5 bits at bit 6 puts its low two bits, 10, into bits 6 and 7; the
// remaining 101 goes to bits 0 to 2 of the next byte.
void SpeechBitWriter::Write(uint32_t value, int bits) {
    QVX_ASSERT(bits >= 0 && bits <= 8);
    while (bits > 0) {
        const int room = 8 - bit;
        const int n = std::min(room, bits);
        const uint32_t piece = value & ((1u << n) - 1);
        // The bits below the position stay; the field replaces the rest of the byte.
        const uint32_t kept = bytes[position] & ((1u << bit) - 1);
        bytes[position] = static_cast<uint8_t>(kept | (piece << bit));
        value >>= n;
        bits -= n;
        bit += n;
        if (bit == 8) {
            bit = 0;
            // Wrapping at once keeps the position a valid index between calls, so it can be stored
            // and passed to a new writer or reader.
            if (++position == size) position = 0;
        }
    }
}

void SpeechBitWriter::WriteZeros(int bits) {
    while (bits > 0) {
        const int n = std::min(bits, 8);
        Write(0, n);
        bits -= n;
    }
}

SpeechBitReader::SpeechBitReader(const uint8_t* b, int s, int p, int bt) : bytes(b), size(s), position(p), bit(bt) {
    QVX_ASSERT(size > 0 && position >= 0 && position < size && bit >= 0 && bit < 8);
}

uint32_t SpeechBitReader::Read(int bits) {
    QVX_ASSERT(bits >= 0 && bits <= 8);
    uint32_t value = 0;
    int shift = 0;
    while (bits > 0) {
        const int n = std::min(8 - bit, bits);
        // Each piece lands above the ones already read, since the low bits of a field come first.
        value |= ((static_cast<uint32_t>(bytes[position]) >> bit) & ((1u << n) - 1)) << shift;
        shift += n;
        bits -= n;
        bit += n;
        if (bit == 8) {
            bit = 0;
            if (++position == size) position = 0;
        }
    }
    return value;
}

void SpeechBitReader::Skip(int bits) {
    while (bits > 0) {
        const int n = std::min(bits, 8);
        Read(n);
        bits -= n;
    }
}

void SpeechWriteLevels(SpeechBitWriter& writer, const SpeechLevelIndices& indices) {
    writer.Write(indices.first, kSpeechFirstLevelBits);
    // The levels take 6 + 22 x 5 = 116 bits, ahead of the coefficients.
    for (uint8_t step : indices.steps) writer.Write(step, kSpeechLevelStepBits);
}

void SpeechReadLevels(SpeechBitReader& reader, SpeechLevelIndices* indices) {
    indices->first = static_cast<uint8_t>(reader.Read(kSpeechFirstLevelBits));
    for (uint8_t& step : indices->steps) step = static_cast<uint8_t>(reader.Read(kSpeechLevelStepBits));
}

int32_t SpeechNextLevel(int32_t previous, int stepIndex) {
    // From 52416, a step of 49152 would reach 101568; it stops at 65535.
    return std::clamp(previous + kSpeechLevelSteps[stepIndex], kSpeechLowestLevel, kSpeechHighestLevel);
}

void SpeechBandLevels(const SpeechLevelIndices& indices, int32_t* bandLevels) {
    bandLevels[0] = kSpeechFirstLevels[indices.first];
    for (int n = 1; n < kSpeechBandCount; ++n) bandLevels[n] = SpeechNextLevel(bandLevels[n - 1], indices.steps[n - 1]);
}

void SpeechScalesAndBits(const SpeechLevelIndices& indices, float* scales, SpeechAllocation* allocation) {
    int32_t bandLevels[kSpeechBandCount];
    SpeechBandLevels(indices, bandLevels);
    int32_t levels[kSpeechCodedCoefficients];
    for (int n = 0; n < kSpeechBandCount; ++n) {
        // Level 8192 gives 2^3 = 8. The clamped range keeps scales between 1/8 and just under
        // 2^24.
        const float scale = static_cast<float>(std::exp2(bandLevels[n] * kSpeechScaleConstant));
        for (int k = kSpeechBandEdges[n]; k < kSpeechBandEdges[n + 1]; ++k) {
            levels[k] = bandLevels[n];
            scales[k] = scale;
        }
    }
    SpeechAllocateBits(levels, allocation);
}

int SpeechQuantise(float value, int bits) {
    const float* values = SpeechQuantiserValues(bits);
    // The index is the count of midpoints strictly below the value.
    int low = 0;
    // Values outside the range end at the first or last index, and NaN fails each comparison and
    // gives 0. With 1 bit the values are -0.8 and 0.8, so 0 gives index 0 and 0.1 gives index 1.
    int high = SpeechQuantiserCount(bits) - 1;
    while (low < high) {
        const int middle = (low + high) / 2;
        // middle stays below high, so middle + 1 is within the table.
        if (value > (values[middle] + values[middle + 1]) * 0.5f)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}
