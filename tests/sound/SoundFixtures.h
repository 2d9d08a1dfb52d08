#pragma once
// Signals made by the tests, encoded with the system's MP3 encoder at test time
// and decoded for reference with the reference decoder.
#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

enum class Signal { Sine, Sweep, Noise, Silence, ClippedSquare, Clicks };

// Interleaved 16-bit samples.
std::vector<int16_t> MakeSignal(Signal kind, int rate, int channels, double seconds);

struct EncodeOptions {
    int rate = 44100;
    int channels = 2;
    int bitrate = 128;   // kbit/s for constant rate
    int vbrQuality = -1; // 0..9 selects variable rate instead
    char mode = 0;       // 's', 'j', 'm', 'd' or 0 for the encoder's choice
    bool crc = false;
};

// Encodes with the encoder (no info frame); empty on failure.
std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& pcm, const EncodeOptions& options);

struct ReferenceDecode {
    std::vector<int16_t> samples;
    int rate = 0;
    int channels = 0;
};
// Every frame decoded, none dropped or trimmed.
ReferenceDecode DecodeWithReference(const std::vector<uint8_t>& mp3);

struct DecodeResult {
    std::vector<int16_t> samples;
    std::vector<uint32_t> statuses;  // one per decode call that produced a frame
    uint32_t finalStatus = 0;
    int rate = 0;
    int channels = 0;
};
// Our frame decoder over the whole buffer, fed in pieces of feedPiece bytes.
DecodeResult DecodeWithFrameDecoder(const std::vector<uint8_t>& mp3, int feedPiece = 1 << 30);

struct Comparison {
    int offset = 0;        // in frames: ours[i] matches reference[i + offset]
    double rms = 0.0;      // in LSB
    int maxDifference = 0; // outside samples where both clip
    size_t compared = 0;
};
Comparison Compare(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference, int channels,
                   int searchFrames);

std::string TempPath(const std::string& name);

}  // namespace soundtest
