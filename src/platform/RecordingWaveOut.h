#pragma once
// The wave output of the tests and of the headless player: it plays on a timer host's
// clock (usually the virtual one), appending what the device would have sounded to a
// recording, silence included when nothing was queued in time.

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/TimerHost.h"
#include "platform/WaveOutDevice.h"

class RecordingWaveOut final : public WaveOutDevice {
public:
    explicit RecordingWaveOut(TimerHost& clock, uint32_t capabilities = kWaveAllFormats)
        : clock(clock), capabilities(capabilities) {}
    ~RecordingWaveOut() override { Close(); }

    void Setup(uint32_t& format, int32_t& count, int32_t& bytes) override;
    bool Open(uint32_t format, int32_t samplesPerBuffer, WaveOutClient& client) override;
    bool Close() override;
    bool IsOpen() const override { return client != nullptr; }
    void Submit(WaveBuffer& buffer) override;

    // The next opens fail (a device that is missing).
    void FailOpens(bool fail) { failOpens = fail; }
    // Plays what the clock says is due; the service timer calls this before servicing.
    void PlayDue();
    // From now on the recording keeps time from originMs: the times the device is closed
    // are silence in it too, so that it lines up with that clock.
    void KeepTimeline(uint64_t originMs) {
        timeline = true;
        origin = originMs;
    }
    // The recording from the origin to ms, silence after what was played.
    std::vector<uint8_t> TimelineUntil(uint64_t ms);

    const std::vector<uint8_t>& Recording() const { return recording; }
    uint32_t Format() const { return format; }
    int32_t Opens() const { return opens; }
    int32_t Closes() const { return closes; }
    int32_t Submits() const { return submits; }
    // Frames of silence the device played because nothing was queued.
    int64_t UnderrunFrames() const { return underrunFrames; }
    uint32_t TimerIntervalMs() const { return timerInterval; }

private:
    static void OnTimer(void* user);
    void PlayFrames(int64_t frames);
    void PadTo(uint64_t ms);
    int64_t FramesAt(uint64_t ms) const;

    TimerHost& clock;
    uint32_t capabilities;
    uint32_t format = 0;
    int32_t frameSize = 4;
    int32_t rate = 44100;
    WaveOutClient* client = nullptr;
    uint32_t timer = 0;
    uint32_t timerInterval = 0;
    bool failOpens = false;
    int32_t opens = 0;
    int32_t closes = 0;
    int32_t submits = 0;
    uint64_t openedAt = 0;
    bool started = false;
    bool timeline = false;
    uint64_t origin = 0;
    int64_t framesPlayed = 0;
    int64_t underrunFrames = 0;
    std::deque<WaveBuffer*> queue;
    int32_t headOffset = 0;  // bytes of the first queued buffer already played
    std::vector<uint8_t> recording;
};
