#pragma once
// The frame tick and what it keeps: the due time of the next frame (the due time alone
// decides when a frame advances; the shell's timer only gives the granularity), pauses,
// the print job and host dialog it waits for, the stream sound's lateness ring and the
// finished sounds other threads hand over.

#include <cstdint>
#include <mutex>

#include "movie/MovieSoundHooks.h"

class FinishedSound;
class MoviePlayer;

class FrameTiming {
public:
    static constexpr uint32_t kCaretIntervalMs = 400;
    static constexpr uint32_t kPrintWaitMs = 15000;

    explicit FrameTiming(MoviePlayer& owner) : player(owner) {}
    FrameTiming(const FrameTiming&) = delete;
    FrameTiming& operator=(const FrameTiming&) = delete;

    void Tick(bool honourDueTime);
    bool RestartTiming();
    void StartTiming();
    bool IsTimingActive() const { return timingActive; }
    // Frames a playing stream sound is ahead of its timeline (less than 1 holds the frame
    // back): lag = frames played - current frame, plus, for movies above version 5, the
    // lateness the ring of the last five ticks shows, in the sound's block times.
    // lateness = now - round(due time); rateIndex 0..3 (5.5, 11, 22, 44 kHz).
    int32_t StreamSoundLag(int32_t framesPlayed, int32_t currentFrame, int32_t lateness, int32_t samplesPerBlock,
                           int rateIndex);
    // Frames an average lateness (ms) is worth in the sound's blocks; 0 when a block
    // takes under a millisecond.
    static int32_t LatenessFrames(int64_t average, double interval, int32_t samplesPerBlock, int rateIndex);
    // Frames the stream that drives the timing lets the display advance now (0 holds).
    int32_t StreamFramesToAdvance(const MovieSoundHooks::StreamLead& lead, uint32_t now);
    double NextFrameDue() const { return nextFrameDue; }
    void SetPaused(bool p) { paused = p; }
    void SetModalPause(bool p) { modalPause = p; }
    // A print job the tick waits for: nothing advances until it has started and answered
    // (state other than 1), or 15000 ms after its start.
    struct PrintJobWait {
        bool started = false;
        int32_t state = 0;
        uint32_t startTime = 0;
    };
    // Set when a script object gains or loses an event handler: the next frame
    // recomputes what each clip handles.
    bool eventHandlersChanged = false;
    void WaitForPrintJob(const PrintJobWait& job) {
        printJob = job;
        printJobWaiting = true;
    }
    bool IsWaitingForPrintJob() const { return printJobWaiting; }
    void DeferHostDialog() { deferredDialogPending = true; }

    // Finished sounds: queued from any thread (the list takes the caller's count),
    // delivered by the tick on the main thread.
    void QueueFinishedSound(FinishedSound* sound);
    void DeliverSoundCompletions();
    // Completions nobody will hear any more (the player's teardown).
    void ReleaseFinishedSounds();

private:
    friend class MoviePlayer;
    friend class ScriptGlobals;
    void AdvanceFrame();
    void RecomputeEventHandlers();
    // The drag and the mouse-over test where the mouse rests.
    void FollowMouse();

    MoviePlayer& player;
    bool modalPause = false;
    bool paused = false;
    bool deferredDialogPending = false;
    PrintJobWait printJob;
    bool printJobWaiting = false;
    std::mutex soundCompletionLock;
    FinishedSound* finishedSounds = nullptr;
    double nextFrameDue = 0.0;
    bool timingActive = false;
    bool timingStarted = false;
    static constexpr int kLatenessSlots = 5;
    int32_t lateness[kLatenessSlots] = {};
    int latenessIndex = 0;
};
