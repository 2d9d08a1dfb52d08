/*
 * Works out the format word and timing a device needs: a requested format is raised to the best
 * quality, lowered to what the capabilities allow, then read back as a rate in Hz.
 */
#include "platform/WaveOutDevice.h"

namespace {
constexpr uint32_t kFormatLowBits = 0x0F;
constexpr uint32_t kStereo = 0x01;
constexpr uint32_t k16Bit = 0x02;
constexpr uint32_t kRateMask = 0x0C;
constexpr uint32_t kRate22 = 0x08;
constexpr uint32_t kRate11 = 0x04;
constexpr uint32_t kCodec8k = 0x50;
constexpr uint32_t kCodec16k = 0x40;

// The rate bits grow with the rate, so they compare in place; a rate already lower is left alone.
uint32_t CapRate(uint32_t format, uint32_t rateBits) {
    if ((format & kRateMask) > rateBits) format = (format & ~kRateMask) | rateBits;
    return format;
}
}  // namespace

uint32_t LowerWaveFormat(uint32_t format, uint32_t capabilities) {
    format = (format & ~kFormatLowBits) | kFormatLowBits;
    if (!(capabilities & kWave44Mono16)) format = CapRate(format, kRate22);
    if (!(capabilities & kWave22Mono16)) format = CapRate(format, kRate11);
    if (!(capabilities & kWave22Stereo16)) format &= ~kStereo;
    if (!(capabilities & kWave22Mono16)) format &= ~k16Bit;
    return format;
}

int32_t WaveFormatRate(uint32_t format) {
    static constexpr int32_t kRates[4] = {5512, 11025, 22050, 44100};
    uint32_t codec = format & 0xF0;
    if (codec == kCodec8k) return 8000;
    if (codec == kCodec16k) return 16000;
    return kRates[(format & kRateMask) >> 2];
}

int32_t WaveBufferMs(int32_t samplesPerBuffer) {
    // samples / 44.1, rounded, as the 16.16 division by 0x2C1999 gives it.
    constexpr int64_t kFixed441 = 0x2C1999;
    // Adding half the divisor before dividing rounds to nearest: 2048 samples are 46.44 ms and
    // give 46.
    int64_t q = ((static_cast<int64_t>(samplesPerBuffer) << 16) * 2 + kFixed441) / (2 * kFixed441);
    return static_cast<int32_t>(q);
}
