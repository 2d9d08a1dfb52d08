#pragma once
// Codec 1: packets of 4096 frames of IMA-style ADPCM with 2- to 5-bit codes.
#include <cstdint>

#include "sound/SoundDecoder.h"

constexpr int kAdpcmPacketFrames = 4096;

extern const int16_t kAdpcmStepTable[89];
// Index adjustment by code size 2..5, indexed by the code without its sign bit.
const int8_t* AdpcmIndexTable(int codeSize);

class AdpcmDecoder : public SoundDecoder {
public:
    int Decode(void* out, int count) override;
    void Reset(SoundData* sound, bool reset) override;

private:
    bool HasBits(int n) const;
    int32_t ReadBits(int n);  // caller checked HasBits
    void Fill(int n);
    // Decodes up to count frames; returns how many were written.
    int DecodeFrames(int16_t* out, int count);
    bool SkipWholePackets(int frames);

    const uint8_t* end = nullptr;
    bool stereo = false;
    int codeSize = 0;
    int32_t predicted[2] = {0, 0};
    int32_t index[2] = {0, 0};
    uint32_t frameCounter = 0;
    uint32_t bitBuffer = 0;
    int bitCount = 0;
};

// Frames whose bits are all present in an ADPCM payload.
int AdpcmFrameCount(const uint8_t* data, int length, bool stereo);
