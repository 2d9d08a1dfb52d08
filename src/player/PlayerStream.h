#pragma once
// The fetcher of one clip's stream sound: it reads the clip's tags ahead of the display,
// one frame at a time, from whichever thread services the mixer, and points the stream
// channel at each block. It writes only the stream state and the channel.

#include <array>
#include <cstdint>
#include <vector>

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
    // Main thread, under the sound lock: tells the fetcher whether the clip loops, so that
    // at the clip's end tag it goes on from the loop's first block.
    void FollowClip();
    // The display loops back to the clip's first frame: true when the stream goes on with
    // it, its frames then counted from the new pass.
    bool JoinLoop();
    // Main thread, under the sound lock, as an MPEG stream starts (at its first frame or
    // after a jump): finds the blocks before its first one, whose frames will prime its decoder.
    void FindPrimingBlocks();

    ClipSoundState state;

private:
    // Whether a buffering stream has enough loaded to go on.
    bool BufferFilled();
    void UseBlock(AudioChannel& channel, const uint8_t* body, int32_t length);
    // Hands the decoder the MPEG frames of the blocks before the one it was reset at, the
    // newest up to kPrimingBytes, so that frames leaning on earlier ones decode whole.
    void PrimeDecoder(SoundDecoder& decoder);

    // Enough for the bit reservoir (at most 511 bytes back) of the two frames before the
    // first one, at any bit rate; at most the frame decoder's input buffer.
    static constexpr int32_t kPrimingBytes = 3072;
    static constexpr int32_t kPrimingBlocks = 16;
    struct BlockSpan {
        int32_t offset = 0;  // of the block's MPEG frames in the clip's data
        int32_t length = 0;
    };
    // The last blocks before the start, oldest first; empty once used.
    std::array<BlockSpan, kPrimingBlocks> priming{};
    int32_t primingCount = 0;
    std::vector<uint8_t> primingBytes;

    PlayerSound& owner;
    Timeline& clip;
};
