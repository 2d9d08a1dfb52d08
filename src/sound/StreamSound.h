#pragma once
// The stream sound of one clip: the head's format, the block the fetcher points the
// channel at, and the rules that read heads and blocks and decide when a buffering
// stream may go on. The clip's fetcher (which reads the clip's tags) lives with the player.

#include <cstdint>

#include "sound/AudioChannel.h"
#include "sound/SoundData.h"
#include "sound/VolumeTransform.h"

struct StreamHead {
    static constexpr uint8_t kDefaultPlaybackFormat = 11;  // 22 kHz, 16-bit, stereo
    uint8_t playbackFormat = kDefaultPlaybackFormat;
    uint8_t streamFormat = 0;
    uint16_t blockSamples = 0;
    uint16_t latencySeek = 0;  // MPEG only
};

// A head tag body (codes 18 and 45); false when too short.
bool ParseStreamHead(const uint8_t* body, int32_t length, StreamHead* out);

// Where a block tag's audio starts and how many frames it holds.
struct StreamBlock {
    int32_t frames = 0;
    int32_t seek = 0;  // MPEG: frames to skip (negative: silence first)
    int32_t dataOffset = 0;
};
// A block tag body (code 19) of a stream of the given format; false when too short.
bool ParseStreamBlock(uint32_t streamFormat, int32_t headBlockSamples, const uint8_t* body, int32_t length,
                      StreamBlock* out);

// How an MPEG block plays: the frames its decoder skips first and the frames it lasts.
struct MpegBlockStart {
    int32_t skip = 0;
    int32_t frames = 0;
};

// Frames that must be loaded beyond the fetched ones before a buffering stream goes on:
// the buffer time at the frame interval, rounded, or 100 when the interval is not positive.
int32_t StreamFramesNeeded(double bufferSeconds, double frameIntervalMs);

// The per-clip record, made on first use and kept for the clip's life.
struct ClipSoundState {
    ClipSoundState() { Clear(); }
    ~ClipSoundState() { ReleaseChannel(); }
    ClipSoundState(const ClipSoundState&) = delete;
    ClipSoundState& operator=(const ClipSoundState&) = delete;

    // A new head: the format, the block length and the latency seek.
    void ReadHead(const StreamHead& head);
    void Clear();
    void ReleaseChannel();
    // The stream starts again at a block (its first start, or after a jump): its first
    // MPEG block that has samples skips its seek, so that its sound begins where its
    // frame does.
    void Restart() {
        restarted = true;
        seekPending = false;
    }
    // Where the next MPEG block starts, after a restart or a block whose seek was negative.
    MpegBlockStart AlignMpegBlock(const StreamBlock& block);
    // Whether the head is the one the stream already plays by.
    bool HasHead(const StreamHead& head) const;

    static constexpr int32_t kNoLoop = -1;

    int32_t buffering = 0;
    int32_t ended = 0;
    int32_t playbackFormat = StreamHead::kDefaultPlaybackFormat;
    SoundData stream;
    AudioChannel* channel = nullptr;  // counted
    int32_t fetchedFrames = 0;
    int32_t cursor = 0;
    uint32_t stallTime = 0;
    bool stalled = false;
    VolumeTransform transform;
    bool restarted = false;
    bool seekPending = false;  // a later block with samples skips its seek
    // Where the fetcher goes on when it meets the clip's end tag while the clip plays and
    // loops (the clip's first tag), or kNoLoop: the stream ends there. The main thread
    // writes it under the sound lock.
    int32_t loopCursor = kNoLoop;
    // The stream frame at which the display's present pass through the looping clip
    // began, and the played count at which that pass's sound begins.
    int32_t passStart = 0;
    int32_t passStartSamples = 0;
    // Samples handed to the channel so far, counted as the channel counts what it plays
    // (from the frames before the stream's start). The fetcher writes it.
    int32_t fetchedSamples = 0;
    // Where the fetcher began new passes the display has not joined yet, oldest first:
    // a pass lasts what its blocks play, which need not be its frames' share.
    static constexpr int32_t kMaxPassesAhead = 8;
    int32_t passStarts[kMaxPassesAhead] = {};
    int32_t passesAhead = 0;
};
