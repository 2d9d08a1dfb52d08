/*
 * Reads the heads and blocks of a streamed sound and keeps the clip's record of the stream. A head
 * sets the format and block length, which then decide how each block body is measured. MPEG blocks
 * also carry a signed seek, and the record remembers across blocks whether the next one with
 * samples must skip its seek. Blocks must therefore be aligned in stream order.
 */
#include "sound/StreamSound.h"

#include <algorithm>
#include <cmath>

namespace {
int32_t U16(const uint8_t* p) { return p[0] | p[1] << 8; }
bool IsSpeech(uint32_t codec) { return codec == kCodecSpeech16k || codec == kCodecSpeech8k || codec == kCodecSpeechNominal; }
constexpr int32_t kSpeechFrameBytes = 64;
constexpr int32_t kSpeechFrameSamples = 256;
constexpr int32_t kDefaultFramesNeeded = 100;
}  // namespace

bool ParseStreamHead(const uint8_t* body, int32_t length, StreamHead* out) {
    // Four bytes are enough for a head; an MPEG head without the two further bytes keeps a latency
    // seek of 0.
    if (!body || length < 4) return false;
    StreamHead h;
    h.playbackFormat = body[0];
    h.streamFormat = body[1];
    h.blockSamples = static_cast<uint16_t>(U16(body + 2));
    if ((h.streamFormat & kSoundCodecMask) == kCodecMpeg && length >= 6) h.latencySeek = static_cast<uint16_t>(U16(body + 4));
    *out = h;
    return true;
}

bool ParseStreamBlock(uint32_t streamFormat, int32_t headBlockSamples, const uint8_t* body, int32_t length,
                      StreamBlock* out) {
    if (!body || length < 0) return false;
    StreamBlock b;
    const uint32_t codec = streamFormat & kSoundCodecMask;
    if (codec == kCodecMpeg) {
        if (length < 4) return false;
        b.frames = U16(body);
        // The cast restores the sign: bytes FF FF mean -1, not 65535.
        b.seek = static_cast<int16_t>(U16(body + 2));
        b.dataOffset = 4;
    } else if (IsSpeech(codec)) {
        // Four frames per byte: a body of 128 bytes holds 512.
        b.frames = length * kSpeechFrameSamples / kSpeechFrameBytes;
    } else {
        b.frames = headBlockSamples;
    }
    *out = b;
    return true;
}

int32_t StreamFramesNeeded(double bufferSeconds, double frameIntervalMs) {
    // The negated test also catches NaN. A 5 second buffer at 40 ms per frame needs 125 frames.
    if (!(frameIntervalMs > 0)) return kDefaultFramesNeeded;
    return static_cast<int32_t>(std::lround(bufferSeconds * 1000 / frameIntervalMs));
}

void ClipSoundState::Clear() {
    stream = SoundData();
    stream.complete = 1;
}

void ClipSoundState::ReadHead(const StreamHead& head) {
    playbackFormat = head.playbackFormat;
    // Clear replaces the whole stream description, so it must run before the head's fields are
    // stored.
    Clear();
    stream.format = head.streamFormat;
    stream.sampleCount = head.blockSamples;
    if ((head.streamFormat & kSoundCodecMask) == kCodecMpeg) stream.seekSamples = head.latencySeek;
}

bool ClipSoundState::HasHead(const StreamHead& head) const {
    return playbackFormat == head.playbackFormat && stream.format == head.streamFormat &&
           stream.sampleCount == head.blockSamples;
}

void ClipSoundState::ReleaseChannel() {
    if (!channel) return;
    AudioChannel* c = channel;
    // The member is emptied first, so the record no longer points at the channel while it is
    // stopped and its reference given up.
    channel = nullptr;
    c->Stop();
    c->Release();
}

MpegBlockStart ClipSoundState::AlignMpegBlock(const StreamBlock& block) {
    MpegBlockStart start;
    start.frames = block.frames;
    if (restarted) {
        restarted = false;
        // A block without samples hands a negative seek on to the next block.
        if (block.frames > 0 || block.seek < 0) seekPending = true;
    }
    // A negative seek skips nothing here: the mixer plays its silence before the block.
    if (seekPending && block.frames > 0) {
        seekPending = false;
        if (block.seek > 0) {
            // After a restart, a block of 1152 frames with seek 500 skips 500 and lasts 652. A
            // seek longer than the block skips all of it, and the excess is not carried on.
            start.skip = std::min(block.seek, block.frames);
            start.frames = block.frames - start.skip;
        }
    }
    // Set only after this block has used the flag, so that a negative seek affects a later block
    // and not its own.
    if (block.seek < 0) seekPending = true;
    return start;
}
