#pragma once
// The speech codec's handle interface: mono frames of 256 samples coded in exactly
// 64 bytes, through encoder and decoder handles with 16-bit result codes.
#include <cstdint>

#include "sound/SpeechTables.h"

constexpr uint32_t kSpeechMagic = 0xFACE;
constexpr uint8_t kSpeechKindEncoder = 10;
constexpr uint8_t kSpeechKindDecoder = 11;

// Result codes; 0 is success.
constexpr uint16_t kSpeechOk = 0;
constexpr uint16_t kSpeechNoMemory = 6000;
constexpr uint16_t kSpeechBadHandle = 6100;      // null, or the magic is wrong
constexpr uint16_t kSpeechNotEncoder = 6110;     // also: destroy of the other kind
constexpr uint16_t kSpeechNotDecoder = 6115;
constexpr uint16_t kSpeechNoSamples = 6125;
constexpr uint16_t kSpeechNoBitstream = 6130;
constexpr uint16_t kSpeechBadReadBit = 6135;
constexpr uint16_t kSpeechBadWriteBit = 6140;
constexpr uint16_t kSpeechReadPastSize = 6145;   // size not above the read position
constexpr uint16_t kSpeechWritePastSize = 6150;  // size not above the write position
constexpr uint16_t kSpeechNoRecord = 6170;       // also: destroying a null handle

struct SpeechState {
    float values[kSpeechStateValues];  // the folded half carried to the next block
    uint32_t noiseDraws;               // the decoder's pseudo-random source
};

struct SpeechHandle {
    uint32_t magic;
    uint8_t kind;
    SpeechState* state;
};

// One encode or decode call. The bitstream is circular: positions wrap at its size.
struct SpeechFrameRecord {
    int16_t* samples = nullptr;  // 256: the encoder's input, the decoder's output
    uint16_t sampleCount = 0;    // set to 256 by the decoder
    uint8_t* bitstream = nullptr;
    uint16_t bitstreamSize = 0;
    uint16_t readPosition = 0;
    uint8_t readBit = 0;
    uint16_t writePosition = 0;
    uint8_t writeBit = 0;
};

uint16_t SpeechEncoderCreate(SpeechHandle** handle);
uint16_t SpeechDecoderCreate(SpeechHandle** handle);
// Clears the magic and the kind, frees the state and the handle, nulls the pointer.
uint16_t SpeechEncoderDestroy(SpeechHandle** handle);
uint16_t SpeechDecoderDestroy(SpeechHandle** handle);

// Appends one 64-byte frame of record->samples at the write position.
uint16_t SpeechEncode(SpeechHandle* handle, SpeechFrameRecord* record);
// Decodes one frame from the read position into record->samples.
uint16_t SpeechDecode(SpeechHandle* handle, SpeechFrameRecord* record);
