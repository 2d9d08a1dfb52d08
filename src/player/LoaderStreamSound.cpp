/*
 * Wraps raw MPEG audio into movie bytes while it loads. Convert feeds a chunk into the ring in
 * pieces, and TakeFrames cuts whole frames out of it; the first frame found writes the movie
 * header and stream head, and each frame becomes a show-frame and a sound block. EndBatch then
 * adds up the duration and, for the first batch with frames, patches the header's rate byte. State
 * carries over between calls, so a converter serves one load: Convert for the chunks in order,
 * then Finish once.
 */
#include "player/LoaderStreamSound.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "foundation/Rect.h"
#include "movie/TagTable.h"
#include "movie/TagWriter.h"
#include "player/LoaderContent.h"
#include "sound/MpegAudioHeader.h"

namespace {

constexpr int32_t kSoundStageSide = 200;  // twips
constexpr int32_t kSoundCodecMpeg = 2;
constexpr int32_t kMinRateByte = 1;
constexpr int32_t kMaxRateByte = 255;
// Movie bytes a frame adds besides its own: a show-frame tag and a block's header.
constexpr int32_t kFrameOverhead = 2 + 6 + 4;

void AppendWriter(const TagWriter& w, std::vector<uint8_t>* out) {
    out->insert(out->end(), w.Data(), w.Data() + w.Length());
}

// The 8 format bits: codec or reserved bits, the rate index, 16-bit samples, stereo.
void WriteFormatBits(TagWriter* w, uint32_t high, uint32_t rateIndex, bool stereo) {
    // Together one byte, high bits first: codec 2 with rate index 3 and stereo gives 0010 11 1 1,
    // which is 0x2F.
    w->WriteBits(high, 4);
    w->WriteBits(rateIndex, 2);
    w->WriteBits(1, 1);
    w->WriteBits(stereo ? 1 : 0, 1);
}

}  // namespace

// Ring buffer.

bool RingBuffer::Create(int32_t size) {
    assert(size > 0);
    data.reset(new (std::nothrow) uint8_t[size_t(size)]);
    // After a failed allocation the capacity is 0, so Write copies nothing and Convert tries to
    // create the ring again on its next call.
    capacity = data ? size : 0;
    readPosition = writePosition = held = 0;
    return data != nullptr;
}

int32_t RingBuffer::Write(const uint8_t* bytes, int32_t count) {
    // held, not the positions, tells full from empty, as the two positions are equal in both
    // cases. With 9000 of 10000 bytes held, a write of 5000 copies 1000.
    const int32_t n = std::min(count, capacity - held);
    for (int32_t i = 0; i < n; i++) {
        data[size_t(writePosition)] = bytes[i];
        writePosition = (writePosition + 1) % capacity;
    }
    held += n;
    return n;
}

int32_t RingBuffer::Read(uint8_t* out, int32_t count, bool consume) {
    const int32_t n = std::min(count, held);
    int32_t at = readPosition;
    for (int32_t i = 0; i < n; i++) {
        out[i] = data[size_t(at)];
        at = (at + 1) % capacity;
    }
    if (consume) {
        readPosition = at;
        held -= n;
    }
    return n;
}

void RingBuffer::Drop(int32_t count) {
    const int32_t n = std::min(count, held);
    readPosition = capacity ? (readPosition + n) % capacity : 0;
    held -= n;
}

// The converter.

StreamSoundConverter::StreamSoundConverter(int32_t version, int32_t expected)
    : loadingVersion(version), expectedLength(expected) {}

bool StreamSoundConverter::Convert(const uint8_t* bytes, int32_t count, std::vector<uint8_t>* out) {
    if (!ring.Capacity() && !ring.Create(kRingBytes)) return false;
    batchFrames = 0;
    for (int32_t at = 0; at < count;) {
        // TakeFrames(true) leaves at most 1053 bytes behind, one less than the longest frame plus
        // the next header, so a full piece fits again. A chunk of 12000 bytes goes in as 5000,
        // 5000 and 2000.
        const int32_t piece = std::min({count - at, kPieceBytes, ring.Capacity() - ring.Count()});
        ring.Write(bytes + at, piece);
        at += piece;
        TakeFrames(true, out);
        // A ring full of bytes that make no frame cannot wait for more.
        if (piece == 0) ring.Drop(1);
    }
    EndBatch(out);
    return true;
}

void StreamSoundConverter::Finish(std::vector<uint8_t>* out) {
    batchFrames = 0;
    // No header can follow the last frame, so it is taken here on its length alone; a frame cut
    // short stays in the ring and is not written.
    if (ring.Capacity()) TakeFrames(false, out);
    EndBatch(out);
    if (!headerWritten) return;
    TagWriter w;
    w.BeginTag(kTagCodeShowFrame, false);
    w.EndTag();
    w.BeginTag(kTagCodeEnd, false);
    w.EndTag();
    AppendWriter(w, out);
}

void StreamSoundConverter::TakeFrames(bool moreComing, std::vector<uint8_t>* out) {
    uint8_t header[4];
    MpegAudioHeaderInfo h, next;
    std::vector<uint8_t> frame;
    while (ring.Peek(header, 4) == 4) {
        if (header[0] != 0xFF || !ParseMpegAudioHeader(header, &h)) {
            ring.Drop(1);
            continue;
        }
        const int32_t bytes = h.FrameBytes();
        if (bytes > kMaxFrameBytes) {
            // The rest of such a frame is then searched byte by byte: of 1440 bytes, 1050 go at
            // once and 390 singly, unless a header seems to start among them.
            ring.Drop(kMaxFrameBytes);
            continue;
        }
        const int32_t needed = bytes + (moreComing ? 4 : 0);
        if (ring.Count() < needed) return;
        frame.resize(size_t(needed));
        // Only peeked: the four extra bytes belong to the next frame, so the drop after the test
        // takes just this frame's bytes.
        ring.Peek(frame.data(), needed);
        // While more comes, a frame counts only when the next header follows it.
        if (moreComing && !ParseMpegAudioHeader(frame.data() + bytes, &next)) {
            ring.Drop(1);
            continue;
        }
        ring.Drop(bytes);
        if (!headerWritten) WriteHeaderMovie(frame.data(), out);
        WriteFrame(frame.data(), bytes, out);
    }
}

void StreamSoundConverter::WriteHeaderMovie(const uint8_t* header, std::vector<uint8_t>* out) {
    MpegAudioHeaderInfo h;
    ParseMpegAudioHeader(header, &h);
    // The first frame's values serve the whole load: the later blocks and durations use them,
    // whatever their own headers say.
    samplesPerFrame = h.samplesPerFrame;
    sampleRate = h.sampleRate;
    const uint32_t rate = MpegSoundRateIndex(h);
    const bool stereo = h.channels != 1;
    TagWriter w;
    const Rect stage = Rect::Of(0, kSoundStageSide, 0, kSoundStageSide);
    WriteSyntheticMovieHeader(&w, loadingVersion, stage, uint16_t(kFrameCount));
    // The length: the file's bytes and each frame's tags when the file's length is known.
    const uint32_t estimate = expectedLength > 0 ? uint32_t(w.Length()) + 64 + uint32_t(expectedLength) * 2u +
                                                       uint32_t(expectedLength / 24 + 1) * kFrameOverhead
                                                 : kUnknownLengthBytes;
    // For a file of 24000 bytes this is the header's length + 64 + 48000 + 1001 * 12, that is
    // 60076 bytes more than the header.
    w.PatchU32(4, estimate);
    // The integer byte of the rate: the last but two byte of the header.
    rateOffset = out->size() + size_t(w.Length()) - 3;
    w.BeginTag(kTagCodeStreamSoundHead, true);
    WriteFormatBits(&w, 0, rate, stereo);
    WriteFormatBits(&w, kSoundCodecMpeg, rate, stereo);
    w.FlushBits();
    w.WriteU16(uint32_t(samplesPerFrame));
    w.WriteU16(0);
    w.EndTag();
    AppendWriter(w, out);
    headerWritten = true;
}

void StreamSoundConverter::WriteFrame(const uint8_t* frame, int32_t length, std::vector<uint8_t>* out) {
    TagWriter w;
    auto block = [&](const uint8_t* bytes) {
        w.BeginTag(kTagCodeStreamSoundBlock, true);
        w.WriteU16(uint32_t(samplesPerFrame));
        w.WriteU16(uint32_t(samplesPerFrame));
        w.WriteBytes(bytes, length);
        w.EndTag();
    };
    if (framesWritten == 0) {
        // A silent block first, of the first frame's size.
        const std::vector<uint8_t> zeros(size_t(length) + 4, 0);
        // The four extra zeros stand in for the two 16-bit fields of a real block, so both blocks
        // have the same size.
        w.BeginTag(kTagCodeStreamSoundBlock, true);
        w.WriteBytes(zeros.data(), int32_t(zeros.size()));
        w.EndTag();
    }
    // The show-frame comes before the block: it closes the movie frame before, and the sound goes
    // into the next one. The last block's frame is closed by the show-frame that Finish writes.
    w.BeginTag(kTagCodeShowFrame, false);
    w.EndTag();
    block(frame);
    AppendWriter(w, out);
    framesWritten++;
    batchFrames++;
}

void StreamSoundConverter::EndBatch(std::vector<uint8_t>* out) {
    // A batch without frames changes nothing: its duration would divide by zero.
    if (batchFrames == 0 || sampleRate <= 0) return;
    // Ten frames of 1152 samples at 44100 Hz last about 261.2 ms, so the interval is about 26.12
    // ms and the rate 38.28, cut to 38 for the header.
    const double duration = double(batchFrames) * samplesPerFrame * 1000.0 / sampleRate;
    totalDurationMs += duration;
    frameIntervalMs = duration / batchFrames;
    // Only the first batch with frames can patch the rate: the header was written in that same
    // batch, so it is still in out, and rateOffset counts from the start of that vector.
    if (firstBatchDone) return;
    firstBatchDone = true;
    const int32_t rate = int32_t(double(batchFrames) * 1000.0 / duration);
    headerRate = std::clamp(rate, kMinRateByte, kMaxRateByte);
    if (rateOffset < out->size()) (*out)[rateOffset] = uint8_t(headerRate);
}
