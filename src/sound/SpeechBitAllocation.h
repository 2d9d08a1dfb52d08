#pragma once
// Bits per coefficient from the quantised levels. Encoder and decoder run the same
// integer routine, so the allocation is never transmitted.
#include <cstdint>

#include "sound/SpeechTables.h"

struct SpeechAllocation {
    uint8_t bits[kSpeechCodedCoefficients];
    int leftOver;  // bits of the half that no coefficient uses
};

// levels: one per coefficient. The total of bits plus leftOver is kSpeechHalfBits.
void SpeechAllocateBits(const int32_t* levels, SpeechAllocation* allocation);

// Divides in 16-bit fixed point through a normalised reciprocal of n (n > 0),
// rounding toward minus infinity.
int64_t SpeechFixedDivide(int64_t numerator, int n);
