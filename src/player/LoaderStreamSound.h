#pragma once
// A streaming MPEG audio load turned into movie tags as its bytes arrive: a header movie
// with a stream head, then one frame per MPEG frame, each a show-frame and a stream
// block, so that the ordinary movie parser plays the sound while it loads. The bytes go
// through a ring of fixed size, in pieces, so that a frame split across chunks waits
// for the rest.

#include <cstdint>
#include <memory>
#include <vector>

// A circular byte buffer of fixed capacity.
class RingBuffer {
public:
    // Allocates and empties it; false when memory ran out.
    bool Create(int32_t capacity);
    // Copies in what fits, wrapping at the end; answers the count copied.
    int32_t Write(const uint8_t* bytes, int32_t count);
    // Copies out at most the bytes held, wrapping at the end; the read position moves
    // only when consume is set.
    int32_t Read(uint8_t* out, int32_t count, bool consume);
    int32_t Peek(uint8_t* out, int32_t count) { return Read(out, count, false); }
    // Drops up to count bytes.
    void Drop(int32_t count);
    int32_t Count() const { return held; }
    int32_t Capacity() const { return capacity; }

private:
    std::unique_ptr<uint8_t[]> data;
    int32_t capacity = 0;
    int32_t readPosition = 0;
    int32_t writePosition = 0;
    int32_t held = 0;
};

class StreamSoundConverter {
public:
    static constexpr int32_t kRingBytes = 10000;
    static constexpr int32_t kPieceBytes = 5000;
    // Longer frames are dropped in steps of this many bytes.
    static constexpr int32_t kMaxFrameBytes = 1050;
    static constexpr int32_t kFrameCount = 1000;
    // The length the header announces when the load's own length is not known.
    static constexpr uint32_t kUnknownLengthBytes = 16u << 20;

    // loadingVersion: the version of the movie that asked (0: none); expectedLength: the
    // MPEG file's length when the stream announced one, else -1.
    StreamSoundConverter(int32_t loadingVersion, int32_t expectedLength);

    // Converts the next chunk; the movie bytes made for it are appended to out. False
    // when memory ran out.
    bool Convert(const uint8_t* bytes, int32_t count, std::vector<uint8_t>* out);
    // The load ended: the frames still whole in the ring, then the end tag.
    void Finish(std::vector<uint8_t>* out);

    int32_t FramesWritten() const { return framesWritten; }
    // The frame rate byte the header was given after the first batch (12 until then).
    int32_t HeaderFrameRate() const { return headerRate; }
    // The last batch's duration divided by its frames (0 before a batch with frames).
    double FrameIntervalMs() const { return frameIntervalMs; }
    double TotalDurationMs() const { return totalDurationMs; }

private:
    // Takes the whole frames out of the ring; moreComing: a frame needs the header after
    // it too, so that a frame cut short is not taken.
    void TakeFrames(bool moreComing, std::vector<uint8_t>* out);
    void WriteHeaderMovie(const uint8_t* header, std::vector<uint8_t>* out);
    void WriteFrame(const uint8_t* frame, int32_t length, std::vector<uint8_t>* out);
    void EndBatch(std::vector<uint8_t>* out);

    RingBuffer ring;
    int32_t loadingVersion;
    int32_t expectedLength;
    bool headerWritten = false;
    int32_t samplesPerFrame = 0;
    int32_t sampleRate = 0;
    int32_t framesWritten = 0;
    int32_t batchFrames = 0;
    int32_t headerRate = 12;
    bool firstBatchDone = false;
    double frameIntervalMs = 0;
    double totalDurationMs = 0;
    size_t rateOffset = 0;  // of the header's integer rate byte in the first batch's output
};
