#include "platform/WindowTimers.h"

WindowTimers::~WindowTimers() {
    for (Slot* slot : slots) {
        host.Kill(slot->hostId);
        delete slot;
    }
}

void WindowTimers::Fire(void* user) {
    Slot* slot = static_cast<Slot*>(user);
    slot->owner->queue.PostTimer(slot->id);
}

bool WindowTimers::Set(uint32_t id, uint32_t intervalMs) {
    Kill(id);
    Slot* slot = new Slot{this, id, 0};
    slot->hostId = host.Start(intervalMs, true, Fire, slot);
    if (!slot->hostId) {
        delete slot;
        return false;
    }
    slots.push_back(slot);
    return true;
}

void WindowTimers::Kill(uint32_t id) {
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i]->id != id) continue;
        host.Kill(slots[i]->hostId);
        delete slots[i];
        slots.erase(slots.begin() + long(i));
        return;
    }
}

bool WindowTimers::IsSet(uint32_t id) const {
    for (const Slot* slot : slots) {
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
    bool created = windowTimers.Set(WindowMessage::kCaretTimerId, caretMs);
    multimediaId = host.Start(tickMs, true, Tick, this);
    if (!multimediaId) created = windowTimers.Set(WindowMessage::kFrameTimerId, tickMs);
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
}

void FrameTimer::Pause() {
    bool was = running;
    Stop();
    running = was;
}

void FrameTimer::Resume() {
    if (running && !multimediaId && !windowTimers.IsSet(WindowMessage::kFrameTimerId)) {
        Start(tickInterval, caretInterval);
    }
}
