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
    // Whether this stream may drive the frame tick: its channel plays and its end tag
    // is not reached. A stream that waits for data drives too: its frame stands still,
    // so the display waits with it rather than running ahead of the sound.
    bool DrivesTiming() const;
    // The frame the sound has reached, for the tick. A stream that waits for data stays
    // on the last frame whose block it has, and after the wait on the last frame heard
    // until the device has played the silence of the wait: no frame shows before its sound.
    int32_t StreamFrame(uint32_t nowMs) const;
    // A clip that does not lead the tick waits while its playing sound has not reached
    // the clip's next frame.
    bool HoldsClip(uint32_t nowMs) const;

    ClipSoundState state;

private:
    // Whether a buffering stream has enough loaded to go on.
    bool BufferFilled();
    void UseBlock(AudioChannel& channel, const uint8_t* body, int32_t length);

    PlayerSound& owner;
    Timeline& clip;
};
