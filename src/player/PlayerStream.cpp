#include "player/PlayerStream.h"

#include <algorithm>

#include "movie/Movie.h"
#include "movie/TagReader.h"
#include "movie/TagTable.h"
#include "movie/Timeline.h"
#include "player/MoviePlayer.h"
#include "player/PlayerSound.h"
#include "sound/MpegFrameDecoder.h"
#include "sound/SoundDecoder.h"

namespace {
// The movie model holds all of the movie's data.
bool AllDataPresent(const Movie* movie) {
    return movie && movie->GetTotalLength() >= 0 && movie->GetLoaded() >= movie->GetTotalLength();
}

int32_t FloorDiv(int32_t v, int32_t d) { return v >= 0 ? v / d : -((-int64_t(v) + d - 1) / d); }

// What the channel plays for the frame just fetched: the block it was pointed at (with
// the silence a negative seek puts first), or a block of silence.
int32_t FrameSamples(const AudioChannel& channel, int32_t blockSamples) {
    if (channel.blockRemaining <= 0) return blockSamples;
    const int32_t lead = channel.firstBlock && channel.blockSeek < 0 ? -channel.blockSeek : 0;
    return channel.blockRemaining + lead;
}
}  // namespace

bool PlayerStream::DrivesTiming() const {
    const AudioChannel* ch = state.channel;
    return ch && ch->IsAdmitted() && !ch->IsMarkedForStop() && !state.ended;
}

int32_t PlayerStream::StreamFrame(uint32_t nowMs) const {
    if (!state.channel) return 0;
    const AudioChannel& ch = *state.channel;
    // Counted from the present pass of a looping clip.
    int32_t frame = ch.StreamFrame(nowMs, state.passStartSamples);
    if (state.buffering) frame = std::min(frame, state.fetchedFrames - 1 - state.passStart);
    if (!ch.LastBufferSounded() && state.stream.sampleCount > 0)
        frame = std::min(frame, FloorDiv(ch.Played() - state.passStartSamples - 1, state.stream.sampleCount));
    return std::max(frame, 0);
}

void PlayerStream::FollowClip() {
    const bool loops = (clip.flags & Timeline::kPlaying) && (clip.flags & Timeline::kLoop) && clip.GetFrameCount() > 1;
    state.loopCursor = loops ? clip.GetFirstTagPosition() : ClipSoundState::kNoLoop;
}

bool PlayerStream::JoinLoop() {
    if (!DrivesTiming() || state.loopCursor == ClipSoundState::kNoLoop) return false;
    // The display has shown the frames up to its current one in this pass; the sound of
    // the next begins where the fetcher began it.
    state.passStart += clip.GetCurrentFrame() + 1;
    if (state.passesAhead > 0) {
        state.passStartSamples = state.passStarts[0];
        std::copy(state.passStarts + 1, state.passStarts + state.passesAhead, state.passStarts);
        state.passesAhead--;
    } else {
        state.passStartSamples = state.passStart * state.stream.sampleCount;
    }
    return true;
}

bool PlayerStream::HoldsClip(uint32_t nowMs) const {
    // It steps once its sound has reached the next frame, as the leading clip does.
    return DrivesTiming() && StreamFrame(nowMs) <= clip.GetCurrentFrame();
}

bool PlayerStream::BufferFilled() {
    Movie* movie = clip.GetMovie();
    if (!movie || AllDataPresent(movie)) return true;
    const double seconds = owner.Player().SoundBufferTime();
    const int32_t needed = StreamFramesNeeded(seconds, movie->GetFrameInterval());
    return movie->GetFramesLoaded() >= state.fetchedFrames + needed;
}

bool PlayerStream::FetchBlock(AudioChannel& channel) {
    if (state.ended) return false;
    if (state.buffering) {
        if (!BufferFilled()) return false;
        state.buffering = 0;
    }
    // A copy of the clip's reader at the fetcher's own position: the display keeps its own.
    TagReader r = clip.reader;
    r.position = state.cursor;
    r.tagEnd = TagReader::kNoTagEnd;
    r.error = 0;
    r.ResetBits();
    bool wrapped = false;
    for (;;) {
        const int code = r.ReadTagHeader(clip.Available());
        if (code == kTagBad) {
            owner.Player().SetAbortFlag();
            return false;
        }
        if (code == kTagNotArrived) {
            state.stallTime = owner.Mixer().NowMs();
            state.stalled = true;
            state.buffering = 1;
            if (!AllDataPresent(clip.GetMovie())) return false;
            state.fetchedSamples += state.stream.sampleCount;  // a block of silence
            return true;
        }
        const uint8_t* body = r.data + r.position;
        const int32_t length = r.tagEnd - r.position;
        state.cursor = r.tagEnd;
        r.position = r.tagEnd;
        r.tagEnd = TagReader::kNoTagEnd;
        switch (code) {
            case kTagCodeEnd:
                if (state.loopCursor != ClipSoundState::kNoLoop && !wrapped) {
                    // The clip loops: the stream goes on from its first block, as after a
                    // jump there. A clip without frames ends instead of wrapping again.
                    wrapped = true;
                    state.cursor = state.loopCursor;
                    r.position = state.loopCursor;
                    state.Restart();
                    primingCount = 0;  // nothing comes before the loop's first block
                    if (state.passesAhead < ClipSoundState::kMaxPassesAhead)
                        state.passStarts[state.passesAhead++] = state.fetchedSamples;
                    break;
                }
                state.ended = 1;
                return true;
            case kTagCodeShowFrame:
                state.fetchedFrames++;
                state.fetchedSamples += FrameSamples(channel, state.stream.sampleCount);
                return true;
            case kTagCodeStreamSoundBlock:
                UseBlock(channel, body, length);
                break;
            default:
                // Definitions and start-sound tags are the display pass's, on the main thread.
                break;
        }
    }
}

void PlayerStream::UseBlock(AudioChannel& channel, const uint8_t* body, int32_t length) {
    StreamBlock block;
    if (!ParseStreamBlock(state.stream.format, state.stream.sampleCount, body, length, &block)) return;
    const bool mpeg = (state.stream.format & kSoundCodecMask) == kCodecMpeg;
    channel.blockRemaining = block.frames;
    if (mpeg) {
        channel.blockSeek = block.seek;
        channel.firstBlock = 1;
    }
    state.stream.data = body + block.dataOffset;
    state.stream.dataLength = length - block.dataOffset;
    if (!channel.decoder) return;
    // The latency seek applies once, at the stream's start, not to every block.
    const int32_t seek = state.stream.seekSamples;
    state.stream.seekSamples = 0;
    channel.decoder->Open(&state.stream, state.restarted);
    state.stream.seekSamples = seek;
    if (!mpeg) return;
    if (state.restarted) PrimeDecoder(*channel.decoder);
    // After a start or a jump the decoder begins at the block's seek, where its frame's
    // sound starts.
    const MpegBlockStart start = state.AlignMpegBlock(block);
    channel.blockRemaining = start.frames;
    if (start.skip > 0) channel.decoder->Decode(nullptr, start.skip);
}

void PlayerStream::FindPrimingBlocks() {
    primingCount = 0;
    if ((state.stream.format & kSoundCodecMask) != kCodecMpeg) return;
    TagReader r = clip.reader;
    r.position = clip.GetFirstTagPosition();
    r.tagEnd = TagReader::kNoTagEnd;
    r.error = 0;
    r.ResetBits();
    std::array<BlockSpan, kPrimingBlocks> ring{};
    int32_t seen = 0;
    while (r.position < state.cursor) {
        const int code = r.ReadTagHeader(clip.Available());
        if (code < 0 || code == kTagCodeEnd) break;
        StreamBlock block;
        const int32_t length = r.tagEnd - r.position;
        if (code == kTagCodeStreamSoundBlock && r.tagEnd <= state.cursor &&
            ParseStreamBlock(state.stream.format, state.stream.sampleCount, r.data + r.position, length, &block) &&
            length > block.dataOffset)
            ring[size_t(seen++ % kPrimingBlocks)] = {r.position + block.dataOffset, length - block.dataOffset};
        r.position = r.tagEnd;
        r.tagEnd = TagReader::kNoTagEnd;
        r.error = 0;
    }
    // The newest blocks that together reach the priming size, oldest first.
    int32_t bytes = 0;
    int32_t take = 0;
    while (take < std::min(seen, kPrimingBlocks) && bytes < kPrimingBytes) {
        const BlockSpan& b = ring[size_t((seen - 1 - take) % kPrimingBlocks)];
        if (bytes + b.length > kMpegInputBufferBytes) break;
        bytes += b.length;
        take++;
    }
    for (int32_t i = 0; i < take; ++i) priming[size_t(i)] = ring[size_t((seen - take + i) % kPrimingBlocks)];
    primingCount = take;
    primingBytes.reserve(size_t(kMpegInputBufferBytes));
}

void PlayerStream::PrimeDecoder(SoundDecoder& decoder) {
    if (primingCount == 0) return;
    // The blocks' frames are contiguous to the decoder, as they were in the stream.
    primingBytes.clear();
    for (int32_t i = 0; i < primingCount; ++i) {
        const BlockSpan& b = priming[size_t(i)];
        primingBytes.insert(primingBytes.end(), clip.reader.data + b.offset, clip.reader.data + b.offset + b.length);
    }
    primingCount = 0;
    decoder.Prime(primingBytes.data(), int32_t(primingBytes.size()));
}
