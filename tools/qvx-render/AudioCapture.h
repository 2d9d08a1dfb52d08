#pragma once
// The sound of a headless run: the player's sounds go through the mixer into a recording
// device whose clock moves with the frames, and what it played becomes a wave file.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/RecordingWaveOut.h"
#include "platform/SoundLock.h"
#include "platform/TimerHost.h"
#include "player/PlayerSound.h"
#include "sound/AudioMixer.h"

class MoviePlayer;

class AudioCapture {
public:
    AudioCapture();
    ~AudioCapture();
    // The sound hooks the player's movies are to use; the capture outlives the player.
    PlayerSound& Attach(MoviePlayer& player);
    // Moves the device's clock with the player's.
    void Advance(uint32_t ms);
    // Everything played from the start to now, as a 16-bit or 8-bit PCM wave file.
    bool Write(const std::string& path);

private:
    VirtualTimerHost clock;
    RecordingWaveOut device{clock};
    SoundLock lock;
    AudioMixer mixer{lock, device, clock};
    std::unique_ptr<PlayerSound> sound;
};

// A RIFF wave file of the PCM bytes in the format word's layout (low 4 bits).
bool WriteWaveFile(const std::string& path, const std::vector<uint8_t>& pcm, uint32_t format);
