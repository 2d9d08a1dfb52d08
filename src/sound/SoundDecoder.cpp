/*
 * Chooses a decoder from the codec bits of a format word and implements the one that copies raw
 * samples. Opening a sound stores its data pointer and then calls the virtual reset, where a
 * decoder sets its own starting position for the decode calls that follow. The set makes its four
 * decoders once and lends them out by codec, keeping ownership.
 */
#include "sound/SoundDecoder.h"

#include <cstring>
#include <new>

#include "sound/AdpcmDecoder.h"
#include "sound/Mp3SoundDecoder.h"
#include "sound/SpeechDecoder.h"

void SoundDecoder::Open(SoundData* s, bool reset) {
    sound = s;
    data = s ? s->data : nullptr;
    Reset(s, reset);
}

int SoundDecoder::Decode(void*, int) { return 0; }

void SoundDecoder::Reset(SoundData*, bool) {}

void PcmDecoder::Reset(SoundData* s, bool) {
    position = 0;
    limit = 0;
    frameSize = s ? SoundFormatFrameSize(s->format) : 1;
    // With no sound the limit stays 0, so nothing can be decoded.
    if (!s) return;
    // The data length bounds the reads even when the sample count claims more.
    int32_t available = s->dataLength > 0 ? s->dataLength / frameSize : 0;
    limit = available;
    // A count of zero or less leaves the data length as the only bound. With 4-byte frames, 10
    // bytes give 2 frames, and a count of 5 does not raise that.
    if (s->sampleCount > 0 && s->sampleCount < available) limit = s->sampleCount;
}

int PcmDecoder::Decode(void* out, int count) {
    if (count <= 0 || !sound) return 0;
    if (count > limit - position) count = limit - position;
    if (count <= 0) return 0;
    if (out && data) {
        std::memcpy(out, data + static_cast<size_t>(position) * frameSize,
                    static_cast<size_t>(count) * frameSize);
    }
    // Skipped frames move the position too, so a null out seeks forward.
    position += count;
    return count;
}

bool IsSupportedSoundFormat(uint32_t format) { return (format & kSoundCodecMask) <= kCodecSpeechNominal; }

SoundDecoder* CreateSoundDecoder(uint32_t maskedFormat) {
    switch (maskedFormat & kSoundCodecMask) {
        case kCodecPcm:
        case kCodecPcmLittleEndian:
            return new (std::nothrow) PcmDecoder;
        case kCodecAdpcm:
            return new (std::nothrow) AdpcmDecoder;
        case kCodecMpeg:
            return new (std::nothrow) Mp3SoundDecoder;
        case kCodecSpeech16k:
        case kCodecSpeech8k:
        case kCodecSpeechNominal:
            return new (std::nothrow) SpeechDecoder;
        // Null also results when allocation fails, so callers cannot tell the two apart.
        default:
            return nullptr;
    }
}

SoundDecoderSet::SoundDecoderSet()
    : pcm(CreateSoundDecoder(kCodecPcm)),
      adpcm(CreateSoundDecoder(kCodecAdpcm)),
      mpeg(CreateSoundDecoder(kCodecMpeg)),
      speech(CreateSoundDecoder(kCodecSpeech16k)) {}

SoundDecoder* SoundDecoderSet::Get(uint32_t maskedFormat) const {
    switch (maskedFormat & kSoundCodecMask) {
        case kCodecPcm:
        case kCodecPcmLittleEndian:
            return pcm.get();
        case kCodecAdpcm:
            return adpcm.get();
        case kCodecMpeg:
            return mpeg.get();
        case kCodecSpeech16k:
        case kCodecSpeech8k:
        case kCodecSpeechNominal:
            return speech.get();
        default:
            return nullptr;
    }
}

// The null test comes first because a member is null if its allocation failed, and would otherwise
// match.
bool SoundDecoderSet::Contains(const SoundDecoder* d) const {
    return d && (d == pcm.get() || d == adpcm.get() || d == mpeg.get() || d == speech.get());
}
