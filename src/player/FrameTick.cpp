// The frame tick: the due time alone decides when a frame advances; the shell's timer
// only gives the granularity.

#include <algorithm>
#include <cmath>

#include "player/FinishedSound.h"
#include "player/MoviePlayer.h"
#include "system/Clock.h"

namespace {

// The 31-bit clock wraps every 24.8 days: differences are read as signed 31-bit values.
int32_t Elapsed31(uint32_t now, uint32_t then) {
    uint32_t d = (now - then) & PlayerClock::kMask;
    return int32_t(d << 1) >> 1;
}

uint32_t Rounded31(double t) { return uint32_t(int64_t(std::llround(t))) & PlayerClock::kMask; }

}  // namespace

bool MoviePlayer::RestartTiming() {
    if (!timingActive) return false;
    Movie* main = MainMovie();
    double interval = main ? main->GetFrameInterval() : 0;
    nextFrameDue = 0.0;
    long period = std::lround(interval * 0.1);
    return StartFrameTimer(uint32_t(period < 1 ? 1 : period), kCaretIntervalMs) != 0;
}

void MoviePlayer::StartTiming() {
    if (timingStarted || !RestartTiming()) return;
    timingStarted = true;
    nextFrameDue = Now();
}

void MoviePlayer::Tick(bool honourDueTime) {
    collector.ClearUnusedStack(false);
    // A failed allocation that no script run took stops the player the way a script
    // limit does.
    if (outOfMemory.IsRaised()) {
        outOfMemory.Clear();
        SetAbortFlag();
    }
    if (CheckAbort()) return;
    if (!modalPause && requests) requests->PurgeFinished();
    if (printJobWaiting) {
        if (printJob.started && printJob.state == 1 && Elapsed31(Now(), printJob.startTime) >= int32_t(kPrintWaitMs))
            FinishPrintSession();
        return;
    }
    if (deferredDialogPending) {
        deferredDialogPending = false;
        ShowHostDialog(nullptr, nullptr, nullptr);
    }
    if (modalPause || paused || !timingActive || nesting) return;
    Movie* main = MainMovie();
    if (!main) return;

    const uint32_t now = Now();
    if (clickCount && Elapsed31(now, lastClickTime) > int32_t(DoubleClickTime())) {
        lastClickTime = 0;
        clickCount = 0;
    }
    bool arrived = media.Service();
    network.Service();
    arrived = ServiceLocalLoads() || arrived;
    // A load's end may have reset the player.
    if (!timingActive) return;
    const bool due = Elapsed31(now, Rounded31(nextFrameDue)) >= 0;
    if (arrived && !due) UpdateScreen();
    // Without a sound mixer no stream sound can run ahead or hold the frame back.
    if (honourDueTime && !due) {
        DeliverSoundCompletions();
        if (GetScriptVersion() >= 6) RunActions();
        return;
    }
    if (GetScriptVersion() >= 6) RunActions();
    double interval = main->GetFrameInterval();
    nextFrameDue = std::fmod(double(now) + interval, double(PlayerClock::kMask) + 1.0);

    AdvanceFrame();
    if (CheckAbort()) return;

    // What finished or was asked for during the frame: completions first, then the
    // requests queued so far (those queued while they run wait for the next frame).
    DeliverRequestCompletions(false);
    ProcessLoadRequests(false);
    if (CheckAbort()) return;

    UpdateScreen();
    AdaptQuality(now);
    FreeDeferredBlocks();
    collector.Unreferenced().Purge();
    if (PageHeap* pages = collector.Pages()) pages->ReleaseUnusedPages();
}

int32_t MoviePlayer::StreamSoundLag(int32_t framesPlayed, int32_t currentFrame, int32_t late, int32_t samplesPerBlock,
                                    int rateIndex) {
    int32_t lag = framesPlayed - currentFrame;
    if (GetScriptVersion() <= 5) return lag;
    lateness[latenessIndex] = late;
    latenessIndex = (latenessIndex + 1) % kLatenessSlots;
    int64_t sum = 0;
    int32_t maximum = 0;
    for (int32_t v : lateness) {
        sum += v;
        maximum = std::max(maximum, v);
    }
    int64_t average = (sum - maximum) / 4;
    if (average > 10 && average < 1000) {
        Movie* main = MainMovie();
        lag += LatenessFrames(average, main ? main->GetFrameInterval() : 0, samplesPerBlock, rateIndex);
    } else if (maximum > 0) {
        for (int32_t& v : lateness) v = 0;
    }
    return lag;
}

int32_t MoviePlayer::LatenessFrames(int64_t average, double interval, int32_t samplesPerBlock, int rateIndex) {
    int shift = 3 - std::clamp(rateIndex, 0, 3);
    int64_t blockMs = (int64_t(samplesPerBlock) << shift) * 10 / 441;
    // Blocks of under 45 samples at the highest rate take no whole millisecond: no
    // lateness can be counted in them.
    if (blockMs <= 0) return 0;
    return int32_t((std::llround(interval * 0.5) + average + int64_t(interval)) / blockMs);
}

void MoviePlayer::AdvanceFrame() {
    scene.StepFrames();
    DeliverSoundCompletions();
    RunActions();
}

void MoviePlayer::QueueFinishedSound(FinishedSound* sound) {
    if (!sound) return;
    std::lock_guard<std::mutex> hold(soundCompletionLock);
    sound->next = finishedSounds;
    finishedSounds = sound;
}

void MoviePlayer::DeliverSoundCompletions() {
    for (;;) {
        FinishedSound* sound;
        {
            std::lock_guard<std::mutex> hold(soundCompletionLock);
            sound = finishedSounds;
            if (!sound) return;
            finishedSounds = sound->next;
        }
        // Outside the lock: the event may run script code that queues more.
        sound->next = nullptr;
        sound->Deliver(*this);
        sound->Release();
    }
}

void MoviePlayer::AdaptQuality(uint32_t tickStart) {
    if (autoQuality) {
        Movie* main = MainMovie();
        double interval = main ? main->GetFrameInterval() : 0;
        int32_t elapsed = Elapsed31(Now(), tickStart);
        if (elapsed > interval)
            slowCount++;
        else if (elapsed < std::lround(interval * 0.25))
            fastCount++;
        sampledFrames++;
        if (sampledFrames > 4 && framesSinceQualityChange > 10) {
            int next = quality;
            if (quality == kQualityHigh) {
                if (3 * slowCount > sampledFrames) next = kQualityLow;
            } else if (3 * fastCount > sampledFrames) {
                next = kQualityHigh;
            }
            if (next != quality) {
                quality = next;
                framesSinceQualityChange = 0;
                UpdateViewScale(2);
            }
        }
    }
    framesSinceQualityChange++;
}
