#include "sound/SpeechDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/NumberText.h"
#include "sound/SpeechBitAllocation.h"
#include "sound/SpeechFrame.h"
#include "sound/SpeechTransform.h"

namespace {

// The codec leaves the noise source open; a counter through the hash keeps decoding
// repeatable, which the tests and the fuzzer rely on.
float NoiseValue(SpeechState* state) {
    const int32_t draw = HashInt32(static_cast<int32_t>(state->noiseDraws++ & 0x7FFFFFFF));
    return draw < kSpeechNoiseThreshold ? kSpeechNoiseLow : kSpeechNoiseHigh;
}

void ReadHalf(SpeechBitReader& reader, const float* scales, const SpeechAllocation& allocation,
              SpeechState* state, float* coefficients) {
    for (int k = 0; k < kSpeechCodedCoefficients; ++k) {
        const int bits = allocation.bits[k];
        if (bits == 0)
            coefficients[k] = scales[k] * NoiseValue(state);
        else
            coefficients[k] = SpeechQuantiserValues(bits)[reader.Read(bits)] * scales[k];
    }
    for (int k = kSpeechCodedCoefficients; k < kSpeechHalfSamples; ++k) coefficients[k] = 0;
    reader.Skip(allocation.leftOver);
}

// Saturates, and truncates toward zero in between.
int16_t ToSample(float value) {
    if (value != value) return 0;
    if (value > 32767.0f) return 32767;
    if (value < -32768.0f) return -32768;
    return static_cast<int16_t>(value);
}

}  // namespace

uint16_t SpeechDecode(SpeechHandle* handle, SpeechFrameRecord* record) {
    const uint16_t check = SpeechCheckCall(handle, kSpeechKindDecoder, kSpeechNotDecoder, record);
    if (check != kSpeechOk) return check;
    if (record->bitstreamSize <= record->readPosition) return kSpeechReadPastSize;
    if (record->readBit > 7) return kSpeechBadReadBit;

    SpeechBitReader reader(record->bitstream, record->bitstreamSize, record->readPosition, record->readBit);
    SpeechLevelIndices indices;
    SpeechReadLevels(reader, &indices);
    float scales[kSpeechCodedCoefficients];
    SpeechAllocation allocation;
    SpeechScalesAndBits(indices, scales, &allocation);

    for (int h = 0; h < 2; ++h) {
        float coefficients[kSpeechHalfSamples];
        ReadHalf(reader, scales, allocation, handle->state, coefficients);
        float samples[kSpeechHalfSamples];
        SpeechInverseBlock(coefficients, handle->state->values, samples);
        for (int i = 0; i < kSpeechHalfSamples; ++i) record->samples[h * kSpeechHalfSamples + i] = ToSample(samples[i]);
    }
    record->readPosition = static_cast<uint16_t>(reader.Position());
    record->readBit = static_cast<uint8_t>(reader.Bit());
    record->sampleCount = kSpeechFrameSamples;
    return kSpeechOk;
}

SpeechDecoder::SpeechDecoder() { SpeechDecoderCreate(&handle); }

SpeechDecoder::~SpeechDecoder() {
    if (handle) SpeechDecoderDestroy(&handle);
}

void SpeechDecoder::Reset(SoundData*, bool reset) {
    frameOffset = 0;
    // A restart (not the next block of a stream) begins clean: no samples of the old
    // position are left to play, and no overlap from it is added to the first frame.
    if (reset) {
        taken = kSpeechFrameSamples;
        if (handle) *handle->state = SpeechState{};
    }
}

void SpeechDecoder::DecodeNextFrame() {
    std::memset(buffer, 0, sizeof buffer);
    // Data that ends inside a frame gives a silent frame, never a read past the end.
    if (!handle || !data || !sound || frameOffset < 0 || sound->dataLength - frameOffset < kSpeechFrameBytes) return;
    SpeechFrameRecord record;
    record.samples = buffer;
    record.bitstream = const_cast<uint8_t*>(data + frameOffset);  // decoding only reads it
    record.bitstreamSize = kSpeechFrameBytes;
    if (SpeechDecode(handle, &record) != kSpeechOk) std::memset(buffer, 0, sizeof buffer);
    ++framesDecoded;
}

void SpeechDecoder::AdvanceFrames(int frames) {
    const int64_t next = int64_t{frameOffset} + int64_t{frames} * kSpeechFrameBytes;
    frameOffset = static_cast<int32_t>(std::min<int64_t>(next, INT32_MAX));
}

int SpeechDecoder::Decode(void* out, int count) {
    if (count <= 0) return 0;
    int16_t* samples = static_cast<int16_t*>(out);
    int remaining = count;
    while (remaining > 0) {
        if (taken == kSpeechFrameSamples) {
            if (!samples && remaining > kSpeechFrameSamples) {
                // A long skip passes whole frames over without decoding them.
                const int frames = (remaining - 1) / kSpeechFrameSamples;
                AdvanceFrames(frames);
                remaining -= frames * kSpeechFrameSamples;
                continue;
            }
            DecodeNextFrame();
            AdvanceFrames(1);
            taken = 0;
        }
        const int n = std::min(remaining, kSpeechFrameSamples - taken);
        if (samples) {
            std::memcpy(samples, buffer + taken, static_cast<size_t>(n) * sizeof(int16_t));
            samples += n;
        }
        taken += n;
        remaining -= n;
    }
    return count;
}
