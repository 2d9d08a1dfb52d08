#pragma once
// The fetcher of one clip's stream sound: it reads the clip's tags ahead of the display,
// one frame at a time, from whichever thread services the mixer, and points the stream
// channel at each block. It writes only the stream state and the channel.

#include <cstdint>

#include "sound/AudioChannel.h"
#include "sound/StreamSound.h"

class PlayerSound;
class Timeline;

class PlayerStream final : public AudioStreamFeeder {
public:
    PlayerStream(PlayerSound& owner, Timeline& clip) : owner(owner), clip(clip) {}

    bool FetchBlock(AudioChannel& channel) override;
    bool StreamEnded() override { return state.ended != 0; }

    ClipSoundState state;

private:
    // Whether a buffering stream has enough loaded to go on.
    bool BufferFilled();
    void UseBlock(AudioChannel& channel, const uint8_t* body, int32_t length);

    PlayerSound& owner;
    Timeline& clip;
};
