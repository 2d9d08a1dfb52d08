#pragma once
// The decoder interface, the raw PCM decoder and the factory that picks a
// decoder by codec.
#include <cstdint>
#include <memory>

#include "sound/SoundData.h"

class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;
    // Remembers the sound and restarts decoding at its first byte.
    virtual void Open(SoundData* sound, bool reset);
    // Writes up to count frames (null out skips them); returns the frames produced.
    virtual int Decode(void* out, int count);
    virtual void Reset(SoundData* sound, bool reset);
    // After a reset at a point inside a stream: the stream's bytes just before that point,
    // decoded and dropped, so that state carried from frame to frame (MPEG's bit reservoir,
    // overlap and synthesis history) is what a straight decode would have there.
    virtual void Prime(const uint8_t* bytes, int32_t length) {
        (void)bytes;
        (void)length;
    }

protected:
    SoundData* sound = nullptr;
    const uint8_t* data = nullptr;
};

// Codecs 0 and 3: the bytes are the samples.
class PcmDecoder : public SoundDecoder {
public:
    int Decode(void* out, int count) override;
    void Reset(SoundData* sound, bool reset) override;

private:
    int frameSize = 1;
    int32_t position = 0;
    int32_t limit = 0;  // frames; bounded by the data as well as the sample count
};

bool IsSupportedSoundFormat(uint32_t format);
// format & 0xF0 chooses the decoder; null for codecs without one.
SoundDecoder* CreateSoundDecoder(uint32_t maskedFormat);

// One decoder of each kind, for network streams.
class SoundDecoderSet {
public:
    SoundDecoderSet();
    SoundDecoderSet(const SoundDecoderSet&) = delete;
    SoundDecoderSet& operator=(const SoundDecoderSet&) = delete;

    SoundDecoder* Get(uint32_t maskedFormat) const;
    bool Contains(const SoundDecoder* decoder) const;

private:
    std::unique_ptr<SoundDecoder> pcm;
    std::unique_ptr<SoundDecoder> adpcm;
    std::unique_ptr<SoundDecoder> mpeg;
    std::unique_ptr<SoundDecoder> speech;
};
