#pragma once
// The record every sound shares: the format word, the encoded bytes and the
// counters the mixer and the decoders agree on.
#include <cstdint>

class SecurityContext;

// Format word layout (low byte straight from the movie file).
constexpr uint32_t kSoundStereoBit = 0x01;
constexpr uint32_t kSound16BitBit = 0x02;
constexpr uint32_t kSoundRateMask = 0x0C;
constexpr uint32_t kSoundCodecMask = 0xF0;

constexpr uint32_t kCodecPcm = 0x00;
constexpr uint32_t kCodecAdpcm = 0x10;
constexpr uint32_t kCodecMpeg = 0x20;
constexpr uint32_t kCodecPcmLittleEndian = 0x30;
constexpr uint32_t kCodecSpeech16k = 0x40;
constexpr uint32_t kCodecSpeech8k = 0x50;
constexpr uint32_t kCodecSpeechNominal = 0x60;

inline bool SoundFormatIsStereo(uint32_t format) { return (format & kSoundStereoBit) != 0; }
inline bool SoundFormatIs16Bit(uint32_t format) { return (format & kSound16BitBit) != 0; }
inline int SoundFormatRateIndex(uint32_t format) { return static_cast<int>((format & kSoundRateMask) >> 2); }
inline int SoundFormatChannels(uint32_t format) { return SoundFormatIsStereo(format) ? 2 : 1; }
inline int SoundFormatFrameSize(uint32_t format) {
    return (SoundFormatIs16Bit(format) ? 2 : 1) * SoundFormatChannels(format);
}
// 5512 Hz counts as exactly one eighth of 44100 Hz: rate index 0..3 shifts by 3..0.
inline int SoundFormatRateShift(uint32_t format) { return 3 - SoundFormatRateIndex(format); }
// Nominal rate of the rate index in Hz.
inline int SoundFormatRate(uint32_t format) {
    static constexpr int kRates[4] = {5512, 11025, 22050, 44100};
    return kRates[SoundFormatRateIndex(format)];
}
// Conversions between 44 kHz units and frames at the sound's own rate.
inline int32_t SoundUnitsToFrames(int32_t units, uint32_t format) { return units >> SoundFormatRateShift(format); }
inline int32_t SoundFramesToUnits(int32_t frames, uint32_t format) {
    return static_cast<int32_t>(static_cast<uint32_t>(frames) << SoundFormatRateShift(format));
}

struct SoundData {
    uint32_t format = 0;
    int32_t sampleCount = 0;     // frames of an event sound, or of one stream block
    const uint8_t* data = nullptr;  // not owned
    int32_t dataLength = 0;
    int32_t seekSamples = 0;     // MPEG: frames skipped at the start (encoder delay)
    uint8_t complete = 1;
    uint8_t starved = 0;
    uint8_t rateDiffers = 0;     // MPEG data's real rate differs from the rate index
    SecurityContext* owner = nullptr;

    void SetDataPointer(const uint8_t* p) { data = p; }
    bool IsComplete() const { return complete != 0; }
};
