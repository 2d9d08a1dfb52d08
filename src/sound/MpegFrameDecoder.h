#pragma once
// The frame decoder behind a handle: input buffering, sync search and one
// layer III frame per call, reported by status codes.
#include <cstdint>
#include <memory>

#include "sound/MpegAudioHeader.h"
#include "sound/MpegLayer3.h"

// Status codes: top two bits 00/01 success, 10 condition, 11 error.
constexpr uint32_t kMpegNeedSync = 0x81010001u;
constexpr uint32_t kMpegSyncLost = 0x81010002u;
constexpr uint32_t kMpegNeedFrameData = 0x81010003u;
constexpr uint32_t kMpegEndOfData = 0x81010004u;
constexpr uint32_t kMpegNullArgument = 0xC0000001u;
constexpr uint32_t kMpegOutOfMemory = 0xC0000002u;
constexpr uint32_t kMpegInvalidHandle = 0xC0000003u;
constexpr uint32_t kMpegNotLayer3 = 0xC1010002u;
constexpr uint32_t kMpegOutputTooSmall = 0xC1010003u;

inline bool MpegStatusIsError(uint32_t status) { return (status >> 30) == 3; }
inline bool MpegStatusIsCondition(uint32_t status) { return (status >> 30) == 2; }
inline bool MpegStatusIsSuccess(uint32_t status) { return (status >> 30) < 2; }

constexpr int kMpegInputBufferBytes = 8192;
// Largest output of one frame: 1152 stereo 16-bit frames.
constexpr int kMpegMaxFrameOutputBytes = 1152 * 2 * 2;

// What the last frame was.
struct MpegFrameInfo {
    int sampleRate = 0;
    int channels = 0;
    int sampleWidth = 16;
    int bitrate = 0;
    int samplesPerFrame = 0;
    bool crcError = false;
    bool missingMainData = false;
};

// Output settings of a handle.
struct MpegOutputSettings {
    int sampleWidth = 16;
    bool forceMono = false;
    int rateDivisor = 1;
};

class MpegFrameDecoder {
public:
    void Reset();
    int Feed(const uint8_t* bytes, int length);
    uint32_t Decode(int16_t* out, int size, int* written);
    void MarkEnd() { endOfInput = true; }
    int Buffered() const { return inputEnd - inputStart; }

    MpegFrameInfo info;
    uint32_t skippedBytes = 0;

private:
    uint32_t FindSync();

    uint8_t input[kMpegInputBufferBytes];
    int inputStart = 0;
    int inputEnd = 0;
    bool endOfInput = false;
    uint32_t lockedHeader = 0;
    bool locked = false;
    MpegLayer3Decoder layer3;
};

struct MpegAudioHandle {
    uint32_t state = 0;  // 0 when valid
    std::unique_ptr<MpegFrameDecoder> decoder;
    std::unique_ptr<MpegOutputSettings> aux;
};

uint32_t MpegAudioCreate(MpegAudioHandle** out);
uint32_t MpegAudioDestroy(MpegAudioHandle* handle);
uint32_t MpegAudioReset(MpegAudioHandle* handle);
uint32_t MpegAudioFeed(MpegAudioHandle* handle, const uint8_t* data, int length, int* taken);
// On success also reports the frame's rate and channel count through info.
uint32_t MpegAudioDecode(MpegAudioHandle* handle, int16_t* out, int size, int* written, MpegFrameInfo* info);
uint32_t MpegAudioMarkEnd(MpegAudioHandle* handle);

// The owner of one handle, with the results the sound decoder acts on.
class MpegFrameWrapper {
public:
    enum Result { kDecoded = 0, kNeedInput = 1, kSyncLost = 2, kError = 3, kEnd = 4 };

    MpegFrameWrapper();
    ~MpegFrameWrapper();
    MpegFrameWrapper(const MpegFrameWrapper&) = delete;
    MpegFrameWrapper& operator=(const MpegFrameWrapper&) = delete;

    bool Valid() const { return handle != nullptr; }
    void Destroy();
    void Reset();
    int Feed(const uint8_t* data, int length);
    void MarkEnd();
    // Decodes one frame into out; written in bytes.
    Result Decode(int16_t* out, int size, int* written, MpegFrameInfo* info);
    int Buffered() const;
    uint32_t LastStatus() const { return lastStatus; }

private:
    MpegAudioHandle* handle = nullptr;
    uint32_t lastStatus = 0;
};
