/*
 * Simulates a sound device by turning elapsed clock time into frames taken from the queued
 * buffers. Open starts a repeating timer, Submit queues buffers and starts the playing clock, and
 * each tick plays what is due before the client is asked to service. Played bytes go to the
 * recording, and each used-up buffer goes back through BufferDone, a callback that may submit or
 * close again.
 */
#include "platform/RecordingWaveOut.h"

#include <algorithm>
#include <cassert>

namespace {
// Each of the two low bits doubles the frame: format 3 gives 2 * 2 = 4 bytes, format 0 gives 1.
int32_t FrameSizeOf(uint32_t format) { return ((format & 0x02) ? 2 : 1) * ((format & 0x01) ? 2 : 1); }
}  // namespace

void RecordingWaveOut::Setup(uint32_t& fmt, int32_t& count, int32_t& bytes) {
    fmt = LowerWaveFormat(fmt, capabilities);
    format = fmt & 0x0F;
    frameSize = FrameSizeOf(format);
    rate = WaveFormatRate(format);
    count = kDefaultBufferCount;
    bytes = kDefaultBufferBytes;
}

bool RecordingWaveOut::Open(uint32_t fmt, int32_t samplesPerBuffer, WaveOutClient& c) {
    if (failOpens || client) return false;
    format = fmt;
    frameSize = FrameSizeOf(fmt);
    rate = WaveFormatRate(fmt);
    client = &c;
    ++opens;
    started = false;
    framesPlayed = 0;
    headOffset = 0;
    int32_t ms = WaveBufferMs(samplesPerBuffer);
    // Half a buffer's time, so the client is serviced about twice per buffer; the floor keeps the
    // interval from becoming 0.
    timerInterval = static_cast<uint32_t>(std::max(ms / 2, 1));
    timer = clock.Start(timerInterval, true, &RecordingWaveOut::OnTimer, this);
    return true;
}

bool RecordingWaveOut::Close() {
    if (timer) clock.Kill(timer);
    timer = 0;
    if (!client) return true;
    WaveOutClient* c = client;
    // Cleared before the buffers go back, so IsOpen already answers false inside those callbacks.
    client = nullptr;
    ++closes;
    // A reset hands every queued buffer back as played.
    while (!queue.empty()) {
        WaveBuffer* b = queue.front();
        queue.pop_front();
        c->BufferDone(b->index, 0);
    }
    headOffset = 0;
    return true;
}

void RecordingWaveOut::Submit(WaveBuffer& buffer) {
    assert(buffer.size % frameSize == 0);
    // Playing begins with the first buffer, as a real output's does.
    if (!started) {
        started = true;
        openedAt = clock.NowMs();
        if (timeline) PadTo(openedAt);
    }
    queue.push_back(&buffer);
    ++submits;
}

void RecordingWaveOut::PadTo(uint64_t ms) {
    // Only ever grows the recording; sound already past this time is kept.
    const size_t bytes = static_cast<size_t>(FramesAt(ms)) * frameSize;
    if (recording.size() < bytes) recording.resize(bytes, (format & 0x02) ? 0 : 128);
}

int64_t RecordingWaveOut::FramesAt(uint64_t ms) const {
    return ms > origin ? static_cast<int64_t>(ms - origin) * rate / 1000 : 0;
}

std::vector<uint8_t> RecordingWaveOut::TimelineUntil(uint64_t ms) {
    PlayDue();
    std::vector<uint8_t> out = recording;
    out.resize(static_cast<size_t>(FramesAt(ms)) * frameSize, (format & 0x02) ? 0 : 128);
    return out;
}

void RecordingWaveOut::OnTimer(void* user) {
    auto* self = static_cast<RecordingWaveOut*>(user);
    self->PlayDue();
    if (self->client) self->client->Service();
}

void RecordingWaveOut::PlayDue() {
    if (!client || !started) return;
    // Counted from the start of playing, not from the last tick, so rounding does not add up: at
    // 44100, 15 ms is 661 frames and 30 ms is 1323.
    int64_t due = static_cast<int64_t>(clock.NowMs() - openedAt) * rate / 1000;
    if (due > framesPlayed) PlayFrames(due - framesPlayed);
}

void RecordingWaveOut::PlayFrames(int64_t frames) {
    // Counted before any callback runs, so a PlayDue made from within one does not play the same
    // frames again.
    framesPlayed += frames;
    int64_t bytes = frames * frameSize;
    const uint8_t silence = (format & 0x02) ? 0 : 128;
    while (bytes > 0 && client) {
        if (queue.empty()) {
            underrunFrames += bytes / frameSize;
            recording.insert(recording.end(), static_cast<size_t>(bytes), silence);
            return;
        }
        WaveBuffer* b = queue.front();
        int64_t take = std::min<int64_t>(bytes, b->size - headOffset);
        recording.insert(recording.end(), b->data + headOffset, b->data + headOffset + take);
        headOffset += static_cast<int32_t>(take);
        bytes -= take;
        if (headOffset >= b->size) {
            // The buffer leaves the queue and the offset is reset before BufferDone, so the client
            // can submit the same buffer from the callback.
            queue.pop_front();
            headOffset = 0;
            client->BufferDone(b->index, 0);
        }
    }
}
