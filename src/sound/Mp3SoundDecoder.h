#pragma once
// Codec 2: feeds a sound's MPEG audio frames to the frame decoder, buffers its
// output, skips by frame headers and converts mismatched rates.
#include <cstdint>

#include "sound/MpegFrameDecoder.h"
#include "sound/SoundDecoder.h"

constexpr int kMp3OutputBufferBytes = 0x2800;

class Mp3SoundDecoder : public SoundDecoder {
public:
    void Open(SoundData* sound, bool reset) override;
    int Decode(void* out, int count) override;
    void Reset(SoundData*, bool) override {}
    // Whole frames only; at most the frame decoder's input buffer. A frame that cannot be
    // confirmed (no follower to check its header) would come out as sound: then nothing
    // is kept.
    void Prime(const uint8_t* bytes, int32_t length) override;

    // Frames handed to the frame decoder so far (skipped frames not counted).
    int FramesDecoded() const { return framesDecoded; }
    int FramesStepped() const { return framesStepped; }
    bool HasFrameDecoder() const { return wrapper.Valid(); }
    uint32_t LastStatus() const { return wrapper.LastStatus(); }

private:
    int Work(uint8_t* out, int frames);
    int Take(uint8_t* out, int frames);
    int StepByHeaders(int framesToSkip);

    MpegFrameWrapper wrapper;
    int32_t inputPosition = 0;
    int32_t pendingSkip = 0;
    int decodedRate = 0;
    int decodedChannels = 0;
    int32_t phase = 0;
    int carry = 0;  // source frames still to drop after a rate step ran past the buffer
    int framesDecoded = 0;
    int framesStepped = 0;
    int outputBytes = 0;
    alignas(4) uint8_t output[kMp3OutputBufferBytes];
};
