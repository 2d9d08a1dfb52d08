#pragma once
// What the speech encoder and decoder share below the handle interface: argument
// checks, the circular bit packing, the band levels and the coefficient quantiser.
#include <cstdint>

#include "sound/SpeechCodec.h"

// Handle, kind, record, bitstream, samples; the size and bit checks are the caller's.
uint16_t SpeechCheckCall(const SpeechHandle* handle, uint8_t kind, uint16_t wrongKind,
                         const SpeechFrameRecord* record);

// Fields of up to 8 bits, low bits first; a field that crosses a byte goes on at bit 0
// of the next byte, and the position wraps at the bitstream's size.
class SpeechBitWriter {
public:
    SpeechBitWriter(uint8_t* bytes, int size, int position, int bit);
    void Write(uint32_t value, int bits);
    void WriteZeros(int bits);  // in pieces of at most 8
    int Position() const { return position; }
    int Bit() const { return bit; }

private:
    uint8_t* bytes;
    int size;
    int position;
    int bit;
};

class SpeechBitReader {
public:
    SpeechBitReader(const uint8_t* bytes, int size, int position, int bit);
    uint32_t Read(int bits);
    void Skip(int bits);  // in pieces of at most 8
    int Position() const { return position; }
    int Bit() const { return bit; }

private:
    const uint8_t* bytes;
    int size;
    int position;
    int bit;
};

// The frame's level indices: the first 6-bit one, then 22 5-bit steps.
struct SpeechLevelIndices {
    uint8_t first;
    uint8_t steps[kSpeechBandCount - 1];
};

void SpeechWriteLevels(SpeechBitWriter& writer, const SpeechLevelIndices& indices);
void SpeechReadLevels(SpeechBitReader& reader, SpeechLevelIndices* indices);

// A band's level from the previous band's and its step index.
int32_t SpeechNextLevel(int32_t previous, int stepIndex);
// Band levels from the indices, each band the previous one plus its step.
void SpeechBandLevels(const SpeechLevelIndices& indices, int32_t* bandLevels);
struct SpeechAllocation;
// What encoder and decoder derive alike from the level indices: each coefficient's
// scale (2^(its band's level x the scale constant)) and the bits of each coefficient.
void SpeechScalesAndBits(const SpeechLevelIndices& indices, float* scales, SpeechAllocation* allocation);

// The nearest quantiser value's index for b bits; halfway takes the lower index.
int SpeechQuantise(float value, int bits);
