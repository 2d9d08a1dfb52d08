#pragma once
// Codecs 4, 5 and 6: 64-byte speech frames decoded to 16-bit mono samples.
#include <cstdint>

#include "sound/SoundDecoder.h"
#include "sound/SpeechCodec.h"

class SpeechDecoder : public SoundDecoder {
public:
    SpeechDecoder();
    ~SpeechDecoder() override;
    SpeechDecoder(const SpeechDecoder&) = delete;
    SpeechDecoder& operator=(const SpeechDecoder&) = delete;

    int Decode(void* out, int count) override;
    void Reset(SoundData* sound, bool reset) override;

    // Frames decoded so far (skipped frames are not), for the tests of skipping.
    uint32_t FramesDecoded() const { return framesDecoded; }

private:
    void DecodeNextFrame();
    void AdvanceFrames(int frames);

    SpeechHandle* handle = nullptr;  // null when it could not be made: frames are silence
    int16_t buffer[kSpeechFrameSamples] = {};
    int taken = kSpeechFrameSamples;  // samples of buffer already used
    int32_t frameOffset = 0;          // byte offset of the next frame in the data
    uint32_t framesDecoded = 0;
};
