/*
 * Decodes ADPCM sound whose codes are 2 to 5 bits wide into 16-bit samples, interleaved when
 * stereo. The stream opens with 2 bits for the code size, followed by packets of 4096 frames, each
 * starting with a full sample and step index per channel. Reset must run once data is set, since
 * it derives the end from it; Decode then either writes samples or skips frames, and both paths
 * share the bit buffer, the frame counter and each channel's predictor.
 */
#include "sound/AdpcmDecoder.h"

#include <cstring>

const int16_t kAdpcmStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

namespace {
// Indexed by a code without its sign bit: small magnitudes shrink the step and large ones grow it.
const int8_t kIndex2[2] = {-1, 2};
const int8_t kIndex3[4] = {-1, -1, 2, 4};
const int8_t kIndex4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
const int8_t kIndex5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
}  // namespace

const int8_t* AdpcmIndexTable(int codeSize) {
    switch (codeSize) {
        case 2: return kIndex2;
        case 3: return kIndex3;
        case 4: return kIndex4;
        default: return kIndex5;
    }
}

void AdpcmDecoder::Reset(SoundData* s, bool) {
    stereo = s && SoundFormatIsStereo(s->format);
    predicted[0] = predicted[1] = 0;
    index[0] = index[1] = 0;
    frameCounter = 0;
    bitBuffer = 0;
    bitCount = 0;
    // Zero marks the size as unread, so the next decode or skip takes it from the stream.
    codeSize = 0;
    end = (s && data && s->dataLength > 0) ? data + s->dataLength : data;
}

// Unread bits sit at the top of the 32-bit buffer. Filling stops at 25 or more, because another
// byte would no longer fit below them.
void AdpcmDecoder::Fill(int n) {
    if (bitCount >= n) return;
    while (bitCount < 25 && data < end) {
        bitBuffer |= static_cast<uint32_t>(*data++) << (24 - bitCount);
        bitCount += 8;
    }
}

bool AdpcmDecoder::HasBits(int n) const {
    return bitCount + 8 * static_cast<int64_t>(end - data) >= n;
}

// Callers check HasBits first, or the bit count would go negative. n must be at least 1, as a
// shift by 32 is undefined.
int32_t AdpcmDecoder::ReadBits(int n) {
    Fill(n);
    uint32_t v = bitBuffer >> (32 - n);
    bitBuffer <<= n;
    bitCount -= n;
    return static_cast<int32_t>(v);
}

int AdpcmDecoder::DecodeFrames(int16_t* out, int count) {
    if (!data) return 0;
    if (codeSize == 0) {
        if (!HasBits(2)) return 0;
        codeSize = ReadBits(2) + 2;
    }
    const int channels = stereo ? 2 : 1;
    const int8_t* indexTable = AdpcmIndexTable(codeSize);
    const int32_t signBit = 1 << (codeSize - 1);
    const int32_t topBit = 1 << (codeSize - 2);
    int done = 0;
    while (done < count) {
        // True when frameCounter is a multiple of 4096, the first frame included. Such a frame
        // takes 22 bits per channel: 16 for the sample and 6 for the index.
        bool packetStart = ((frameCounter + 1) & 0xFFF) == 1;
        int need = packetStart ? 22 * channels : codeSize * channels;
        // A frame whose bits are not all there ends the sound.
        if (!HasBits(need)) break;
        ++frameCounter;
        for (int ch = 0; ch < channels; ++ch) {
            int32_t sample;
            if (packetStart) {
                sample = static_cast<int16_t>(ReadBits(16));
                predicted[ch] = sample;
                index[ch] = ReadBits(6);
                // Six bits can hold up to 63, within the table's 0 to 88.
                if (index[ch] > 88) index[ch] = 88;
            } else {
                int32_t code = ReadBits(codeSize);
                int32_t step = kAdpcmStepTable[index[ch]];
                int32_t diff = 0;
                // Adds the step, its half, its quarter and so on for each set bit, then the last
                // remainder. With 4-bit codes, step 7 and code 5, this gives 7 + 1 + 0 = 8, and
                // the index rises by 4; code 13 gives -8.
                for (int32_t bit = topBit; bit; bit >>= 1) {
                    if (code & bit) diff += step;
                    step >>= 1;
                }
                diff += step;
                if (code & signBit) diff = -diff;
                predicted[ch] += diff;
                index[ch] += indexTable[code & (signBit - 1)];
                if (index[ch] < 0) index[ch] = 0;
                if (index[ch] > 88) index[ch] = 88;
                if (predicted[ch] > 32767) predicted[ch] = 32767;
                if (predicted[ch] < -32768) predicted[ch] = -32768;
                sample = predicted[ch];
            }
            if (out) out[done * channels + ch] = static_cast<int16_t>(sample);
        }
        ++done;
    }
    return done;
}

// Right after a reset, whole packets are passed by their size in bits.
bool AdpcmDecoder::SkipWholePackets(int frames) {
    if (frameCounter != 0 || bitCount != 0 || !sound || data != sound->data) return false;
    int packets = frames / kAdpcmPacketFrames;
    if (packets == 0) return false;
    if (!HasBits(2)) return false;
    codeSize = ReadBits(2) + 2;
    const int channels = stereo ? 2 : 1;
    // Bits after the 2-bit code size (6 of the first byte remain in the buffer).
    int64_t bits = static_cast<int64_t>(packets) * channels * (codeSize * 4095 + 22);
    int64_t available = bitCount + 8 * static_cast<int64_t>(end - data);
    if (bits >= available) {
        data = end;
        bitBuffer = 0;
        bitCount = 0;
    } else {
        // data already points past the buffered bytes, so buffered bits are dropped first, then
        // whole bytes, and the last few bits are read off.
        int64_t skipBuffered = bits < bitCount ? bits : bitCount;
        bitBuffer <<= skipBuffered;
        bitCount -= static_cast<int>(skipBuffered);
        bits -= skipBuffered;
        data += bits / 8;
        int rest = static_cast<int>(bits % 8);
        if (rest) ReadBits(rest);
    }
    frameCounter = static_cast<uint32_t>(packets) * kAdpcmPacketFrames;
    return true;
}

// A null out skips frames. Any positive count is returned in full, even when the data ends early.
int AdpcmDecoder::Decode(void* out, int count) {
    if (count <= 0) return 0;
    const int channels = stereo ? 2 : 1;
    if (out) {
        int16_t* samples = static_cast<int16_t*>(out);
        int done = DecodeFrames(samples, count);
        // Frames the data could not supply are silence, not stale memory.
        if (done < count) {
            std::memset(samples + done * channels, 0, static_cast<size_t>(count - done) * channels * 2);
        }
        return count;
    }
    int remaining = count;
    // The mask relies on packets of 4096 frames: for 10000, two packets are passed and 1808 frames
    // remain to decode.
    if (SkipWholePackets(count)) remaining = count & 0xFFF;
    int16_t scratch[1024];
    const int piece = 1024 / channels;
    while (remaining > 0) {
        int n = remaining < piece ? remaining : piece;
        int done = DecodeFrames(scratch, n);
        remaining -= n;
        if (done < n) break;
    }
    return count;
}

int AdpcmFrameCount(const uint8_t* data, int length, bool stereo) {
    if (!data || length <= 0) return 0;
    const int64_t channels = stereo ? 2 : 1;
    const int64_t codeSize = (data[0] >> 6) + 2;
    int64_t bits = int64_t(length) * 8 - 2;
    const int64_t packetBits = channels * (22 + codeSize * 4095);
    int64_t frames = bits / packetBits * kAdpcmPacketFrames;
    bits %= packetBits;
    // A partial packet counts only if its opening frame is complete. For 100 mono bytes with 4-bit
    // codes, 798 bits give 1 + 776 / 4 = 195 frames.
    if (bits >= 22 * channels) frames += 1 + (bits - 22 * channels) / (codeSize * channels);
    return frames > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(frames);
}
