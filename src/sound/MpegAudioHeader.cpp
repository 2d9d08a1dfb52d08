/*
 * Turns the four header bytes of an MPEG audio frame into sizes and rates, and adds up samples
 * over a buffer by hopping from header to header. The parser refuses reserved bit patterns before
 * it touches its tables. The counter uses that parser twice: to hunt byte by byte for the first
 * frame, then to step over whole frames. Nothing is kept between calls.
 */
#include "sound/MpegAudioHeader.h"

namespace {
// kbit/s by [lower rate][layer - 1][index].
const int kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
const int kBaseRates[3] = {44100, 48000, 32000};
}  // namespace

bool ParseMpegAudioHeader(const uint8_t* b, MpegAudioHeaderInfo* info) {
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
    int versionBits = (b[1] >> 3) & 3;
    int layerBits = (b[1] >> 1) & 3;
    int bitrateIndex = b[2] >> 4;
    int rateIndex = (b[2] >> 2) & 3;
    // Bitrate index 15 and rate index 3 would read past the table rows, so they must be refused
    // before the lookups. On failure info stays untouched.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return false;
    }
    MpegAudioHeaderInfo h;
    h.version = versionBits == 3 ? 0 : (versionBits == 2 ? 1 : 2);
    h.layer = 4 - layerBits;
    // The version is also the shift: 44100 becomes 22050 for version 1 and 11025 for version 2.
    h.sampleRate = kBaseRates[rateIndex] >> h.version;
    h.sampleRateIndex = h.version * 3 + rateIndex;
    h.bitrate = kBitrates[h.version == 0 ? 0 : 1][h.layer - 1][bitrateIndex] * 1000;
    h.padding = (b[2] >> 1) & 1;
    h.channelMode = b[3] >> 6;
    h.modeExtension = (b[3] >> 4) & 3;
    h.channels = h.channelMode == 3 ? 1 : 2;
    h.protectedByCrc = (b[1] & 1) == 0;
    if (h.layer == 1) {
        h.frameBits = (12 * h.bitrate / h.sampleRate + h.padding) * 32;
        h.samplesPerFrame = 384;
    } else {
        int factor = (h.layer == 3 && h.version != 0) ? 72 : 144;
        // The division truncates before padding is added: 144 * 128000 / 44100 gives 417 bytes, or
        // 418 with padding.
        h.frameBits = (factor * h.bitrate / h.sampleRate + h.padding) * 8;
        h.samplesPerFrame = (h.layer == 3 && h.version != 0) ? 576 : 1152;
    }
    *info = h;
    return true;
}

int64_t MpegAudioCountSamples(const uint8_t* data, int length, MpegAudioHeaderInfo* first) {
    int pos = 0;
    MpegAudioHeaderInfo h;
    while (pos + 4 <= length && !ParseMpegAudioHeader(data + pos, &h)) ++pos;
    if (pos + 4 > length) return 0;
    if (first) *first = h;
    int64_t samples = 0;
    // A frame cut off by the end of the data is not counted.
    while (pos + 4 <= length && ParseMpegAudioHeader(data + pos, &h) && pos + h.FrameBytes() <= length) {
        samples += h.samplesPerFrame;
        pos += h.FrameBytes();
    }
    return samples;
}
