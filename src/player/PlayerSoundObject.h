#pragma once
// A script sound object's side of the channels it starts. The mixer's thread writes the
// play position here, never into the collected object; a finished channel becomes a
// completion that the tick delivers to the object's "onSoundComplete" on the main
// thread, while the object still exists.

#include <atomic>
#include <cstdint>

#include "sound/AudioChannel.h"

class ActionObject;
class FinishedSound;
class MoviePlayer;

// Calls the sound object's handler ("onSoundComplete", "onID3") with no arguments and runs
// what it pushed; the action stack is left as it was.
void CallSoundHandler(MoviePlayer& player, ActionObject* object, const char* name);

class SoundObjectLink final : public AudioChannelObject {
public:
    // Counts one reference, the caller's.
    explicit SoundObjectLink(ActionObject* object) : object(object) {}
    SoundObjectLink(const SoundObjectLink&) = delete;
    SoundObjectLink& operator=(const SoundObjectLink&) = delete;

    void AddRef() override { references.fetch_add(1, std::memory_order_relaxed); }
    // Any thread; the link is destroyed at 0.
    void Release() override;
    void SetPosition(int32_t units) override { position.store(units, std::memory_order_relaxed); }
    void AddPosition(int32_t units) override { position.fetch_add(units, std::memory_order_relaxed); }
    // The last position a channel of the object reached, in 44 kHz units.
    int32_t Position() const { return position.load(std::memory_order_relaxed); }

    // Main thread only: the object, until its finaliser cuts the link.
    ActionObject* Object() const { return object; }
    void Forget() { object = nullptr; }
    // An entry for the tick's completions, holding a reference of the link; null when
    // memory runs out.
    FinishedSound* NewCompletion();

private:
    ~SoundObjectLink() override = default;

    std::atomic<int32_t> references{1};
    std::atomic<int32_t> position{0};
    ActionObject* object;
};
