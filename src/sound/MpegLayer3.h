#pragma once
// Layer III frame decoding: side information, the bit reservoir, Huffman
// decoding, requantisation, stereo, IMDCT and the polyphase synthesis.
#include <cstdint>

#include "sound/MpegAudioHeader.h"

constexpr uint32_t kMpegStatusOk = 0;
constexpr uint32_t kMpegStatusCrcError = 0x41010001u;
constexpr uint32_t kMpegStatusMissingMainData = 0x41010002u;

// CRC-16, polynomial 0x8005, over the last two header bytes and the side information.
uint16_t MpegFrameCrc(const uint8_t* frame, int sideInfoBytes);

class MpegLayer3Decoder {
public:
    MpegLayer3Decoder();
    // Empties the bit reservoir and clears the overlap and synthesis state.
    void Reset();
    // frame holds frameBytes bytes of a layer III frame whose header is h. Writes
    // samplesPerFrame x channels interleaved samples. Returns one of the statuses above.
    uint32_t DecodeFrame(const uint8_t* frame, int frameBytes, const MpegAudioHeaderInfo& h, int16_t* out);

    struct Granule {
        int part23Length, bigValues, globalGain, scalefacCompress;
        int windowSwitching, blockType, mixed;
        int tableSelect[3];
        int subblockGain[3];
        int region0Count, region1Count;
        int preflag, scalefacScale, count1Table;
    };

private:
    struct SideInfo {
        int mainDataBegin;
        int scfsi[2][4];
        Granule gr[2][2];
    };
    bool ReadSideInfo(const uint8_t* p, const MpegAudioHeaderInfo& h, SideInfo* si);
    void DecodeGranule(const MpegAudioHeaderInfo& h, SideInfo& si, int gr, const uint8_t* mainData,
                       int mainBytes, int* bitPos, int16_t* out);
    // The steps of a granule. DecodeLines reads one channel's scale factors and
    // Huffman-coded lines into xr and advances bitPos to the channel's next part.
    void DecodeLines(const MpegAudioHeaderInfo& h, SideInfo& si, int gr, int ch, const uint8_t* mainData,
                     int mainBytes, int* bitPos);
    // g1 is the right channel's granule, which carries the intensity positions.
    void ApplyJointStereo(const MpegAudioHeaderInfo& h, const Granule& g1);
    // Turns one channel's lines into subbandOut, keeping the overlap for the next granule.
    void TransformLines(const MpegAudioHeaderInfo& h, const Granule& g, int ch);
    // Writes one channel's 576 samples of a granule to out, one after another.
    void Synthesize(int ch, int16_t* out);

    // Main data of earlier frames, newest last; only the last 511 bytes can be used.
    uint8_t reservoir[2048];
    int reservoirBytes = 0;

    float xr[2][576];
    int scalefacLong[2][23];
    int scalefacShort[2][13][3];
    float overlap[2][32][18];
    // One channel's IMDCT output, by subband and time; two spare slots round the times
    // up to groups of four for the synthesis.
    alignas(16) float subbandOut[32][20];
    alignas(16) float synthBuffer[2][16][64];
    int synthPos[2] = {0, 0};
    int16_t planar[2][576];
    int nonzero[2] = {0, 0};
};
