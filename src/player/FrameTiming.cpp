// The frame tick: the due time alone decides when a frame advances; the shell's timer
// only gives the granularity.

#include "player/FrameTiming.h"

#include <algorithm>
#include <cmath>

#include "movie/Definition.h"
#include "movie/MovieSoundHooks.h"
#include "movie/Timeline.h"
#include "player/ActionObject.h"
#include "player/FinishedSound.h"
#include "player/MoviePlayer.h"
#include "player/PlayerInput.h"
#include "player/PlayerView.h"
#include "system/Clock.h"

namespace {

uint32_t Rounded31(double t) { return uint32_t(int64_t(std::llround(t))) & PlayerClock::kMask; }

}  // namespace

bool FrameTiming::RestartTiming() {
    if (!timingActive) return false;
    Movie* main = player.levels.MainMovie();
    double interval = main ? main->GetFrameInterval() : 0;
    nextFrameDue = 0.0;
    long period = std::lround(interval * 0.1);
    return player.StartFrameTimer(uint32_t(period < 1 ? 1 : period), kCaretIntervalMs) != 0;
}

void FrameTiming::StartTiming() {
    if (timingStarted || !RestartTiming()) return;
    timingStarted = true;
    nextFrameDue = player.Now();
}

void FrameTiming::Tick(bool honourDueTime) {
    player.collector.ClearUnusedStack(false);
    // A failed allocation that no script run took stops the player the way a script
    // limit does.
    if (player.outOfMemory.IsRaised()) {
        player.outOfMemory.Clear();
        player.SetAbortFlag();
    }
    if (player.CheckAbort()) return;
    if (!modalPause && player.requests) player.requests->PurgeFinished();
    if (printJobWaiting) {
        if (printJob.started && printJob.state == 1 &&
            PlayerClock::Elapsed(player.Now(), printJob.startTime) >= int32_t(kPrintWaitMs))
            player.FinishPrintSession();
        return;
    }
    if (deferredDialogPending) {
        deferredDialogPending = false;
        player.ShowHostDialog(nullptr, nullptr, nullptr);
    }
    if (modalPause || paused || !timingActive || player.nesting) return;
    Movie* main = player.levels.MainMovie();
    if (!main) return;

    const uint32_t now = player.Now();
    player.input.ExpireClicks(now);
    bool arrived = player.media.Service();
    player.network.Service();
    player.policyFiles.Service(now);
    arrived = player.loading.ServiceLocalLoads() || arrived;
    // A load's end may have reset the player.
    if (!timingActive) return;
    const bool due = PlayerClock::Elapsed(now, Rounded31(nextFrameDue)) >= 0;
    if (arrived && !due) player.view.UpdateScreen();
    // A playing stream sound decides how many frames advance, whatever the due time.
    MovieSoundHooks& sound = main->Sound();
    sound.ServiceSound();
    MovieSoundHooks::StreamLead lead;
    int32_t frames = 1;
    if (sound.FindStreamLead(&lead)) {
        frames = StreamFramesToAdvance(lead, now);
        if (frames < 1) {
            DeliverSoundCompletions();
            if (player.GetScriptVersion() >= 6) player.RunActions();
            return;
        }
    } else if (honourDueTime && !due) {
        // Between frames only the timers faster than the frame rate are looked at.
        player.intervalTimers.RunFastTimers();
        DeliverSoundCompletions();
        if (player.GetScriptVersion() >= 6) player.RunActions();
        return;
    }
    if (player.GetScriptVersion() >= 6) player.RunActions();
    double interval = main->GetFrameInterval();
    nextFrameDue = std::fmod(double(now) + interval, double(PlayerClock::kMask) + 1.0);

    for (int32_t i = 0; i < frames; i++) {
        AdvanceFrame();
        if (player.CheckAbort()) return;
    }

    // What finished or was asked for during the frame: completions first, then the
    // requests queued so far (those queued while they run wait for the next frame).
    player.loading.DeliverRequestCompletions(false);
    player.loading.ProcessLoadRequests(false);
    if (player.CheckAbort()) return;
    // Bound fields and their variables meet after the frame's scripts.
    player.text.RefreshChangedTextFields();
    FollowMouse();

    player.view.UpdateScreen();
    player.view.AdaptQuality(now);
    player.FreeDeferredBlocks();
    player.collector.Unreferenced().Purge();
    if (PageHeap* pages = player.collector.Pages()) pages->ReleaseUnusedPages();
}

void FrameTiming::RecomputeEventHandlers() {
    eventHandlersChanged = false;
    player.scene.ForEachTimeline([this](Timeline& clip) {
        ActionObject* object = player.ObjectHost().ExistingClipObject(&clip);
        PlacedObject* own = clip.GetOwnObject();
        int type = own && own->character ? own->character->kind : 0;
        clip.handlerMask = object ? object->EffectiveHandlerMask(clip.Version(), type) : 0;
    });
}

void FrameTiming::FollowMouse() {
    PlayerInput& input = player.input;
    ClipDrag& drag = player.drag;
    if (drag.updatePending) {
        drag.UpdateDrag(input.StagePoint());
        drag.updatePending = false;
    }
    if (!input.IsPanCaptured() && !input.buttonHeld && input.mouseState >= 0) {
        input.UpdateMouse(input.StagePoint(), 0, false);
        input.DispatchMouseEvent(PlayerInput::MouseEventKind::kRecheck, input.StagePoint());
    }
}

int32_t FrameTiming::StreamSoundLag(int32_t framesPlayed, int32_t currentFrame, int32_t late, int32_t samplesPerBlock,
                                    int rateIndex) {
    int32_t lag = framesPlayed - currentFrame;
    if (player.GetScriptVersion() <= 5) return lag;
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
        Movie* main = player.levels.MainMovie();
        lag += LatenessFrames(average, main ? main->GetFrameInterval() : 0, samplesPerBlock, rateIndex);
    } else if (maximum > 0) {
        for (int32_t& v : lateness) v = 0;
    }
    return lag;
}

int32_t FrameTiming::StreamFramesToAdvance(const MovieSoundHooks::StreamLead& lead, uint32_t now) {
    const int32_t current = lead.clip->GetCurrentFrame();
    const int32_t late = PlayerClock::Elapsed(now, Rounded31(nextFrameDue));
    const int32_t lag = StreamSoundLag(lead.streamFrame, current, late, lead.samplesPerBlock, lead.rateIndex);
    // The ring's lateness only lets a display that is behind catch up: a stream whose
    // sound is behind the display still holds the frame.
    return lead.streamFrame - current < 1 ? 0 : lag;
}

int32_t FrameTiming::LatenessFrames(int64_t average, double interval, int32_t samplesPerBlock, int rateIndex) {
    int shift = 3 - std::clamp(rateIndex, 0, 3);
    int64_t blockMs = (int64_t(samplesPerBlock) << shift) * 10 / 441;
    // Blocks of under 45 samples at the highest rate take no whole millisecond: no
    // lateness can be counted in them.
    if (blockMs <= 0) return 0;
    return int32_t((std::llround(interval * 0.5) + average + int64_t(interval)) / blockMs);
}

void FrameTiming::AdvanceFrame() {
    player.scene.StepFrames();
    if (eventHandlersChanged) RecomputeEventHandlers();
    // Before the frame's actions: what a timer queues runs with them.
    player.intervalTimers.RunTimers();
    DeliverSoundCompletions();
    player.RunActions();
    // Loaded clips whose first frame has now run tell their loaders.
    player.loading.DeliverLoadInits();
}

void FrameTiming::QueueFinishedSound(FinishedSound* sound) {
    if (!sound) return;
    std::lock_guard<std::mutex> hold(soundCompletionLock);
    sound->next = finishedSounds;
    finishedSounds = sound;
}

void FrameTiming::ReleaseFinishedSounds() {
    std::lock_guard<std::mutex> hold(soundCompletionLock);
    while (FinishedSound* sound = finishedSounds) {
        finishedSounds = sound->next;
        sound->Release();
    }
}

void FrameTiming::DeliverSoundCompletions() {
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
        sound->Deliver(player);
        sound->Release();
    }
}

void PlayerView::AdaptQuality(uint32_t tickStart) {
    if (autoQuality) {
        Movie* main = player.levels.MainMovie();
        double interval = main ? main->GetFrameInterval() : 0;
        int32_t elapsed = PlayerClock::Elapsed(player.Now(), tickStart);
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

void PlayerInput::ExpireClicks(uint32_t now) {
    if (clickCount && PlayerClock::Elapsed(now, lastClickTime) > int32_t(player.DoubleClickTime())) {
        lastClickTime = 0;
        clickCount = 0;
    }
}
