#pragma once
// The device the mixer plays through: it reports the output format and the buffers it
// wants, opens and closes, takes filled buffers and hands played ones back. It does no
// mixing, owns no sample memory and knows nothing of channels.

#include <atomic>
#include <cstdint>

// One mixer buffer as the device sees it.
struct WaveBuffer {
    std::atomic<bool> inUse{false};
    uint8_t* data = nullptr;
    int32_t size = 0;  // bytes
    int32_t index = 0;
};

// What the device calls back: Service from its timer every half buffer (holding
// nothing), BufferDone from its playing thread when a buffer has been played (which must
// not block).
class WaveOutClient {
public:
    virtual ~WaveOutClient() = default;
    virtual void Service() = 0;
    virtual void BufferDone(int32_t index, int32_t offsetMs) = 0;
};

// Formats the device can play, as reported by the output: the steps that lower the
// mixer's format test these.
enum WaveCapability : uint32_t {
    kWave44Mono16 = 1u << 0,
    kWave22Mono16 = 1u << 1,
    kWave22Stereo16 = 1u << 2,
};
constexpr uint32_t kWaveAllFormats = kWave44Mono16 | kWave22Mono16 | kWave22Stereo16;

// 44100 Hz, 16-bit, stereo with the codec bits of format kept, then lowered step by step
// to what the capabilities allow.
uint32_t LowerWaveFormat(uint32_t format, uint32_t capabilities);
// Sample rate in Hz the device plays the format word at (codec 5 means 8000 Hz and
// codec 4 16000 Hz).
int32_t WaveFormatRate(uint32_t format);
// Milliseconds one buffer of the given 44 kHz sample count lasts, rounded.
int32_t WaveBufferMs(int32_t samplesPerBuffer);

class WaveOutDevice {
public:
    static constexpr int32_t kDefaultBufferCount = 4;
    static constexpr int32_t kDefaultBufferBytes = 8192;

    virtual ~WaveOutDevice() = default;
    // Once, before anything else: lowers format to what the device plays and answers the
    // buffer count and size in bytes.
    virtual void Setup(uint32_t& format, int32_t& count, int32_t& bytes) = 0;
    // Opens the output and starts the service timer at half a buffer's length.
    virtual bool Open(uint32_t format, int32_t samplesPerBuffer, WaveOutClient& client) = 0;
    // Stops the timer and closes the output; buffers still queued come back through
    // BufferDone. Closing a device that is not open only stops the timer.
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual void EndTimerPeriod() {}
    virtual void InitHeader(WaveBuffer& buffer) { (void)buffer; }
    virtual void Unprepare(WaveBuffer& buffer) { (void)buffer; }
    // Queues a filled buffer for playing.
    virtual void Submit(WaveBuffer& buffer) = 0;
};
