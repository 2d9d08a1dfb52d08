/*
 * Buffers MPEG audio bytes, locks onto a frame boundary and passes one layer III frame per call to
 * the layer decoder. Feed appends at the back of the input buffer and Decode consumes from its
 * front, so a caller alternates them as the status asks for more data. The handle functions
 * validate their arguments and forward to the decoder. The wrapper owns one handle, reduces the
 * status codes to a few results and gives the handle up on an error status.
 */
#include "sound/MpegFrameDecoder.h"

#include <cstring>
#include <new>

void MpegFrameDecoder::Reset() {
    inputStart = inputEnd = 0;
    endOfInput = false;
    locked = false;
    lockedHeader = 0;
    info = MpegFrameInfo{};
    layer3.Reset();
}

int MpegFrameDecoder::Feed(const uint8_t* bytes, int length) {
    if (!bytes || length <= 0) return 0;
    // Unread bytes move to the front so that all free space lies behind them. The two ranges may
    // overlap, hence memmove.
    if (inputStart > 0) {
        std::memmove(input, input + inputStart, static_cast<size_t>(inputEnd - inputStart));
        inputEnd -= inputStart;
        inputStart = 0;
    }
    int room = kMpegInputBufferBytes - inputEnd;
    // Takes only what fits, possibly 0 when the buffer is full; the caller has to offer the
    // remainder again.
    int take = length < room ? length : room;
    std::memcpy(input + inputEnd, bytes, static_cast<size_t>(take));
    inputEnd += take;
    return take;
}

// A header counts as sync when the next frame's header agrees with it.
uint32_t MpegFrameDecoder::FindSync() {
    for (;;) {
        int avail = inputEnd - inputStart;
        if (avail < 4) return endOfInput ? kMpegEndOfData : kMpegNeedSync;
        const uint8_t* p = input + inputStart;
        MpegAudioHeaderInfo h;
        if (ParseMpegAudioHeader(p, &h)) {
            int len = h.FrameBytes();
            // Confirming a frame takes its whole length plus the next header: a 417-byte frame
            // needs 421 buffered bytes.
            if (avail >= len + 4) {
                uint32_t word = MpegHeaderWord(p);
                MpegAudioHeaderInfo next;
                if (ParseMpegAudioHeader(p + len, &next) &&
                    (MpegHeaderWord(p + len) & kMpegLockedHeaderMask) == (word & kMpegLockedHeaderMask)) {
                    lockedHeader = word;
                    locked = true;
                    return 0;
                }
            } else if (endOfInput && avail >= len) {
                // The last frame of the data has no follower to confirm it.
                lockedHeader = MpegHeaderWord(p);
                locked = true;
                return 0;
            } else {
                // inputStart stays on the candidate, so after another Feed the search resumes at
                // the same header.
                return endOfInput ? kMpegEndOfData : kMpegNeedSync;
            }
        }
        // Reached when the bytes are no header or the follower disagrees. Moving a single byte
        // keeps a real header just behind a false one from being missed.
        ++inputStart;
        ++skippedBytes;
    }
}

uint32_t MpegFrameDecoder::Decode(int16_t* out, int size, int* written) {
    *written = 0;
    if (!locked) {
        uint32_t s = FindSync();
        if (s) return s;
    }
    int avail = inputEnd - inputStart;
    if (avail < 4) return endOfInput ? kMpegEndOfData : kMpegNeedSync;
    const uint8_t* p = input + inputStart;
    MpegAudioHeaderInfo h;
    // The mask leaves out bitrate, padding and channel mode, so these may change from frame to
    // frame without losing the lock.
    if ((MpegHeaderWord(p) & kMpegLockedHeaderMask) != (lockedHeader & kMpegLockedHeaderMask) ||
        !ParseMpegAudioHeader(p, &h)) {
        // Lost: start over, searching from the next byte.
        locked = false;
        // The bit reservoir and overlap belong to the frames before the break and must not leak
        // into what is found next.
        layer3.Reset();
        ++inputStart;
        ++skippedBytes;
        return kMpegSyncLost;
    }
    int len = h.FrameBytes();
    if (avail < len) return endOfInput ? kMpegEndOfData : kMpegNeedFrameData;
    if (h.layer != 3) {
        inputStart += len;
        return kMpegNotLayer3;
    }
    // Size in bytes of 16-bit samples: 1152 * 2 * 2 = 4608 for a stereo MPEG-1 frame. If out is
    // smaller, the frame stays buffered because inputStart has not moved yet.
    int need = h.samplesPerFrame * h.channels * 2;
    if (size < need) return kMpegOutputTooSmall;
    uint32_t status = layer3.DecodeFrame(p, len, h, out);
    // The frame is consumed and its full size reported whatever status the layer decoder gave, so
    // a damaged frame still takes up its time in the output.
    inputStart += len;
    info.sampleRate = h.sampleRate;
    info.channels = h.channels;
    info.sampleWidth = 16;
    info.bitrate = h.bitrate;
    info.samplesPerFrame = h.samplesPerFrame;
    info.crcError = status == kMpegStatusCrcError;
    info.missingMainData = status == kMpegStatusMissingMainData;
    *written = need;
    return status;
}

namespace {
bool HandleValid(const MpegAudioHandle* h) { return h && h->state == 0 && h->decoder && h->aux; }
}  // namespace

uint32_t MpegAudioCreate(MpegAudioHandle** out) {
    if (!out) return kMpegNullArgument;
    *out = nullptr;
    std::unique_ptr<MpegAudioHandle> h(new (std::nothrow) MpegAudioHandle);
    if (!h) return kMpegOutOfMemory;
    h->decoder.reset(new (std::nothrow) MpegFrameDecoder);
    h->aux.reset(new (std::nothrow) MpegOutputSettings);
    // If either allocation failed, the unique_ptr frees the partly built handle and the caller's
    // pointer stays null.
    if (!h->decoder || !h->aux) return kMpegOutOfMemory;
    h->decoder->Reset();
    *out = h.release();
    return 0;
}

uint32_t MpegAudioDestroy(MpegAudioHandle* h) {
    if (!HandleValid(h)) return kMpegInvalidHandle;
    h->decoder.reset();
    h->aux.reset();
    h->state = 1;
    delete h;
    return 0;
}

uint32_t MpegAudioReset(MpegAudioHandle* h) {
    if (!HandleValid(h)) return kMpegInvalidHandle;
    h->decoder->Reset();
    return 0;
}

uint32_t MpegAudioFeed(MpegAudioHandle* h, const uint8_t* data, int length, int* taken) {
    if (!HandleValid(h)) return kMpegInvalidHandle;
    if (!taken || (!data && length > 0)) return kMpegNullArgument;
    *taken = h->decoder->Feed(data, length);
    return 0;
}

uint32_t MpegAudioDecode(MpegAudioHandle* h, int16_t* out, int size, int* written, MpegFrameInfo* info) {
    if (!HandleValid(h)) return kMpegInvalidHandle;
    if (!out || !written) return kMpegNullArgument;
    uint32_t s = h->decoder->Decode(out, size, written);
    // On any other status the caller's info keeps its previous contents.
    if (info && MpegStatusIsSuccess(s)) *info = h->decoder->info;
    return s;
}

uint32_t MpegAudioMarkEnd(MpegAudioHandle* h) {
    if (!HandleValid(h)) return kMpegInvalidHandle;
    h->decoder->MarkEnd();
    return 0;
}

MpegFrameWrapper::MpegFrameWrapper() {
    // One retry; after a second failure the wrapper keeps no handle.
    if (MpegAudioCreate(&handle) != 0) {
        handle = nullptr;
        if (MpegAudioCreate(&handle) != 0) handle = nullptr;
    }
}

MpegFrameWrapper::~MpegFrameWrapper() { Destroy(); }

void MpegFrameWrapper::Destroy() {
    if (handle) MpegAudioDestroy(handle);
    handle = nullptr;
}

// Clears the decoder's state, including the end mark, but does not bring back a handle that
// Destroy released.
void MpegFrameWrapper::Reset() {
    if (handle) MpegAudioReset(handle);
}

int MpegFrameWrapper::Feed(const uint8_t* data, int length) {
    int taken = 0;
    if (handle && MpegAudioFeed(handle, data, length, &taken) != 0) taken = 0;
    return taken;
}

void MpegFrameWrapper::MarkEnd() {
    if (handle) MpegAudioMarkEnd(handle);
}

int MpegFrameWrapper::Buffered() const { return HandleValid(handle) ? handle->decoder->Buffered() : 0; }

MpegFrameWrapper::Result MpegFrameWrapper::Decode(int16_t* out, int size, int* written, MpegFrameInfo* info) {
    *written = 0;
    if (!handle) return kError;
    // The raw status is stored before it is mapped, so LastStatus can still tell the cause after
    // the handle is gone.
    lastStatus = MpegAudioDecode(handle, out, size, written, info);
    switch (lastStatus) {
        case kMpegNeedSync:
        case kMpegNeedFrameData:
            return kNeedInput;
        case kMpegSyncLost:
            // The end mark lasts until Reset. From here on a final frame is accepted without a
            // follower, and running short of bytes gives kEnd instead of kNeedInput.
            MarkEnd();
            return kSyncLost;
        case kMpegEndOfData:
            MarkEnd();
            return kEnd;
        default:
            break;
    }
    if (MpegStatusIsError(lastStatus)) {
        // An error is final for this wrapper: with the handle gone, later Decode calls return
        // kError and Feed takes nothing.
        Destroy();
        return kError;
    }
    if (MpegStatusIsCondition(lastStatus)) return kNeedInput;
    if (*written == 0) MarkEnd();
    return kDecoded;
}
