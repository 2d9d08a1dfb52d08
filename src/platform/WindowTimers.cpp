/*
 * Maps the player's numbered timers to host timers whose callbacks only post to the message queue.
 * FrameTimer starts the caret and tick timers on top of this and remembers the tick's phase, so
 * that a pause can be resumed in mid-interval.
 */
#include "platform/WindowTimers.h"

#include <utility>

WindowTimers::~WindowTimers() {
    for (std::unique_ptr<Slot>& slot : slots) {
        host.Kill(slot->hostId);
        slot.reset();
    }
}

void WindowTimers::Fire(void* user) {
    Slot* slot = static_cast<Slot*>(user);
    slot->owner->queue.PostTimer(slot->id);
}

bool WindowTimers::Set(uint32_t id, uint32_t intervalMs, uint32_t firstDelayMs) {
    Kill(id);
    // Each slot has its own allocation because the host keeps its address as user data while the
    // vector may move.
    std::unique_ptr<Slot> slot(new Slot{this, id, 0});
    slot->hostId = host.Start(intervalMs, true, Fire, slot.get(), firstDelayMs);
    if (!slot->hostId) return false;
    slots.push_back(std::move(slot));
    return true;
}

void WindowTimers::Kill(uint32_t id) {
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i]->id != id) continue;
        // The host timer must be stopped before the slot is freed, since a running Fire still
        // reads it.
        host.Kill(slots[i]->hostId);
        slots.erase(slots.begin() + long(i));
        return;
    }
}

bool WindowTimers::IsSet(uint32_t id) const {
    for (const std::unique_ptr<Slot>& slot : slots) {
        if (slot->id == id) return true;
    }
    return false;
}

void FrameTimer::Tick(void* user) { static_cast<FrameTimer*>(user)->queue.PostTick(); }

bool FrameTimer::Start(uint32_t tickMs, uint32_t caretMs) {
    Stop();
    tickInterval = tickMs;
    caretInterval = caretMs;
    running = true;
    return StartTimers(0);
}

bool FrameTimer::StartTimers(uint32_t firstDelayMs) {
    uint64_t now = host.NowMs();
    // Kept so that phaseStart plus one interval is the first tick: with a delay of 30 and an
    // interval of 100 at time 1000 it is 930.
    phaseStart = firstDelayMs ? now + firstDelayMs - tickInterval : now;
    bool created = windowTimers.Set(WindowMessage::kCaretTimerId, caretInterval);
    multimediaId = host.Start(tickInterval, true, Tick, this, firstDelayMs);
    if (!multimediaId) created = windowTimers.Set(WindowMessage::kFrameTimerId, tickInterval, firstDelayMs);
    return created;
}

void FrameTimer::Stop() {
    windowTimers.Kill(WindowMessage::kCaretTimerId);
    if (multimediaId) {
        host.Kill(multimediaId);
        multimediaId = 0;
    } else {
        windowTimers.Kill(WindowMessage::kFrameTimerId);
    }
    running = false;
    paused = false;
}

void FrameTimer::Pause() {
    if (!running || paused) return;
    uint64_t elapsed = host.NowMs() - phaseStart;
    // With an interval of 100 and 270 elapsed, 30 remain; exactly on a tick the whole 100 remain.
    remainingAtPause = tickInterval ? uint32_t(tickInterval - elapsed % tickInterval) : 0;
    Stop();
    // Stop has cleared both flags, and Resume needs them.
    running = true;
    paused = true;
}

void FrameTimer::Resume() {
    if (!running || !paused) return;
    paused = false;
    StartTimers(remainingAtPause);
}
