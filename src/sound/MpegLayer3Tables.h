#pragma once
// Fixed tables of layer III decoding.
#include <cstdint>

struct MpegHuffmanTable {
    const uint16_t* codes;    // code word of each symbol
    const uint8_t* lengths;   // its length in bits
    int size;                 // symbols x and y run 0..size-1 (quad tables: 4)
    int count;                // number of symbols
    int linbits;
};

// Tables 0..31 for big values, 32 and 33 for the count1 quadruples.
extern const MpegHuffmanTable kMpegHuffmanTables[34];

// Scale-factor band starts (lines) by rate index 0..8 (44.1, 48, 32, 22.05, 24, 16,
// 11.025, 12, 8 kHz): 23 long starts and 14 short starts, the last being the end.
extern const int16_t kMpegLongBands[9][23];
extern const int16_t kMpegShortBands[9][14];

// Window of the polyphase synthesis: the first 257 of 512 coefficients, in units of
// 1/65536; the rest follow by symmetry (see MpegLayer3.cpp).
extern const int32_t kMpegSynthesisWindowBase[257];

extern const uint8_t kMpegPretab[22];
