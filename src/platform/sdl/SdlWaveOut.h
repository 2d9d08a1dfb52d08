#pragma once
// The wave output over SDL's audio. SDL's callback takes the submitted buffers from a
// single-producer single-consumer queue, plays silence when it is empty and reports each
// buffer it used up as done, taking no lock. The service timer runs on our timer thread
// and services the mixer under the sound lock.

#include <atomic>
#include <cstdint>

#include "platform/SoundLock.h"
#include "platform/TimerHost.h"
#include "platform/WaveOutDevice.h"

class SdlWaveOut final : public WaveOutDevice {
public:
    SdlWaveOut(SoundLock& lock, TimerHost& timers);
    ~SdlWaveOut() override;
    SdlWaveOut(const SdlWaveOut&) = delete;
    SdlWaveOut& operator=(const SdlWaveOut&) = delete;

    void Setup(uint32_t& format, int32_t& count, int32_t& bytes) override;
    bool Open(uint32_t format, int32_t samplesPerBuffer, WaveOutClient& client) override;
    bool Close() override;
    bool IsOpen() const override { return device != 0; }
    void Submit(WaveBuffer& buffer) override;

    // The capabilities SDL reported at set-up.
    uint32_t Capabilities() const { return capabilities; }
    // Buffers SDL has played since the device opened.
    int64_t BuffersPlayed() const { return buffersPlayed.load(std::memory_order_relaxed); }

private:
    static constexpr int kQueueSlots = 33;  // one more than the mixer's buffers

    static void AudioCallback(void* user, uint8_t* stream, int length);
    static void OnTimer(void* user);
    void Fill(uint8_t* stream, int length);
    void ReportOpenFailure();

    SoundLock& lock;
    TimerHost& timers;
    uint32_t capabilities = kWaveAllFormats;
    bool audioReady = false;
    bool failureReported = false;
    std::atomic<uint32_t> device{0};  // read by any thread, written under the sound lock
    uint32_t timer = 0;
    uint8_t silence = 0;
    std::atomic<WaveOutClient*> client{nullptr};
    // Written by Submit only (head) and by the callback only (tail).
    WaveBuffer* queue[kQueueSlots] = {};
    std::atomic<int> head{0};
    std::atomic<int> tail{0};
    int32_t offset = 0;  // bytes of the buffer at the tail already played
    std::atomic<int64_t> buffersPlayed{0};
};
