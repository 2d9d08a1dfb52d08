#pragma once
// The 4-byte MPEG audio frame header.
#include <cstdint>

struct MpegAudioHeaderInfo {
    int frameBits = 0;        // whole frame including the header
    int samplesPerFrame = 0;
    int version = 0;          // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
    int layer = 0;            // 1, 2 or 3
    int sampleRateIndex = 0;  // 0..8 over the nine rates, 44100 first
    int sampleRate = 0;
    int channels = 0;
    int bitrate = 0;          // bits per second
    int padding = 0;
    int channelMode = 0;      // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    int modeExtension = 0;
    bool protectedByCrc = false;

    int FrameBytes() const { return frameBits / 8; }
    // Side information bytes of a layer III frame.
    int SideInfoBytes() const {
        if (version == 0) return channels == 1 ? 17 : 32;
        return channels == 1 ? 9 : 17;
    }
};

// The header bits every frame of one stream repeats: sync, version, layer, rate.
constexpr uint32_t kMpegLockedHeaderMask = 0xFFFE0C00u;

inline uint32_t MpegHeaderWord(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// False for anything that is not a usable header (free format included).
bool ParseMpegAudioHeader(const uint8_t* bytes, MpegAudioHeaderInfo* info);

// Walks the frames from the first valid header; returns the total of their samples
// per channel and the first header. Stops at the first byte that breaks the chain.
int64_t MpegAudioCountSamples(const uint8_t* data, int length, MpegAudioHeaderInfo* first);
