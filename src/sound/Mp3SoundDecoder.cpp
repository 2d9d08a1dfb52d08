/*
 * Decodes MPEG audio into the sound's own format, pulling input as output is asked for. Work feeds
 * the wrapper, which decodes whole frames into the output buffer, and Take converts them and moves
 * what is left to the front. Skips gather in pendingSkip and are paid before the next real output,
 * by StepByHeaders where whole frames can be passed and by decoding otherwise. inputPosition
 * counts bytes fed, not decoded; the wrapper may still hold some of them.
 */
#include "sound/Mp3SoundDecoder.h"

#include <cstring>

void Mp3SoundDecoder::Open(SoundData* s, bool reset) {
    sound = s;
    data = s ? s->data : nullptr;
    if (wrapper.Valid()) {
        // Input restarts at the new data even without a reset. The wrapper, decoded bytes, phase
        // and carry are then kept here, so the stream can run on from one block to the next.
        inputPosition = 0;
        if (reset) {
            wrapper.Reset();
            outputBytes = 0;
            phase = s ? SoundFormatRate(s->format) : 0;
            carry = 0;
        }
    }
    pendingSkip = s ? s->seekSamples : 0;
    if (pendingSkip < 0) pendingSkip = 0;
    Reset(s, reset);
}

// Decodes earlier bytes for their effect on the wrapper's state alone. It does nothing once input
// is buffered or output is waiting, since the frames decoded here overwrite the output buffer.
void Mp3SoundDecoder::Prime(const uint8_t* bytes, int32_t length) {
    if (!wrapper.Valid() || !bytes || length <= 0 || wrapper.Buffered() > 0 || outputBytes > 0) return;
    if (wrapper.Feed(bytes, length) < length) {
        wrapper.Reset();
        return;
    }
    MpegFrameWrapper::Result r = MpegFrameWrapper::kDecoded;
    while (r == MpegFrameWrapper::kDecoded) {
        int written = 0;
        MpegFrameInfo info;
        // The output buffer is empty: the frames land there and are dropped.
        r = wrapper.Decode(reinterpret_cast<int16_t*>(output), kMp3OutputBufferBytes, &written, &info);
    }
    // Lost sync or a frame left over: start clean rather than play what priming left.
    if (wrapper.Valid() && (r != MpegFrameWrapper::kNeedInput || wrapper.Buffered() > 0)) wrapper.Reset();
}

int Mp3SoundDecoder::Decode(void* out, int count) {
    if (count <= 0 || !sound) return 0;
    if (!out) {
        pendingSkip += count;  // done lazily, by headers where possible
        return count;
    }
    if (pendingSkip > 0) {
        pendingSkip -= Work(nullptr, pendingSkip);
        // An unfinished skip stays in pendingSkip for the next call, and no output is given before
        // it is done.
        if (pendingSkip > 0) return 0;
    }
    return Work(static_cast<uint8_t*>(out), count);
}

// Moves decoded frames to out (null: drops them), converting layout and rate.
int Mp3SoundDecoder::Take(uint8_t* out, int frames) {
    if (decodedChannels <= 0) return 0;
    const uint32_t format = sound->format;
    const int outChannels = SoundFormatChannels(format);
    const bool out16 = SoundFormatIs16Bit(format);
    const int frameSize = SoundFormatFrameSize(format);
    const int srcFrameBytes = decodedChannels * 2;
    const int srcFrames = outputBytes / srcFrameBytes;
    const int16_t* src = reinterpret_cast<const int16_t*>(output);
    const int nominal = SoundFormatRate(format);
    const bool convertRate = sound->rateDiffers && decodedRate != nominal && decodedRate > 0;

    int i = 0;
    // Source frames that an earlier call stepped past before they were decoded are dropped first.
    if (carry > 0) {
        i = carry < srcFrames ? carry : srcFrames;
        carry -= i;
    }
    int n = 0;
    const bool sameLayout = out16 && outChannels == decodedChannels;
    while (n < frames && i < srcFrames) {
        if (out) {
            uint8_t* dst = out + n * frameSize;
            const int16_t* f = src + i * decodedChannels;
            if (sameLayout) {
                std::memcpy(dst, f, static_cast<size_t>(frameSize));
            } else {
                int left = f[0], right = decodedChannels == 2 ? f[1] : f[0];
                int v[2];
                if (outChannels == 1) v[0] = (left + right) / 2;
                else v[0] = left, v[1] = right;
                for (int c = 0; c < outChannels; ++c) {
                    if (out16) {
                        int16_t s = static_cast<int16_t>(v[c]);
                        std::memcpy(dst + 2 * c, &s, 2);
                    } else {
                        // Maps signed 16-bit to unsigned 8-bit: -32768 gives 0, 0 gives 128 and
                        // 32767 gives 255.
                        dst[c] = static_cast<uint8_t>((v[c] >> 8) + 128);
                    }
                }
            }
        }
        ++n;
        if (!convertRate) {
            ++i;
        } else {
            // Each output frame costs decodedRate, and each source frame passed pays back nominal.
            // From 44100 to 22050, phase goes 22050, -22050, 0, 22050, passing two source frames;
            // from 22050 to 44100 each source frame is used twice. This also runs when out is
            // null, so a skip keeps the phase right.
            phase -= decodedRate;
            while (phase < 1) {
                phase += nominal;
                ++i;
            }
        }
    }
    // The rate step can pass the end of the decoded frames; the excess is kept in carry for the
    // next ones.
    if (i > srcFrames) {
        carry += i - srcFrames;
        i = srcFrames;
    }
    int rest = outputBytes - i * srcFrameBytes;
    if (rest > 0 && i > 0) std::memmove(output, output + i * srcFrameBytes, static_cast<size_t>(rest));
    outputBytes = rest > 0 ? rest : 0;
    return n;
}

// Steps over whole frames without decoding, leaving the frames just before the
// target to be decoded so that the bit reservoir is rebuilt. Returns the frames passed.
int Mp3SoundDecoder::StepByHeaders(int framesToSkip) {
    const int32_t length = sound->dataLength;
    // Start where the frame decoder stands, not where feeding stopped.
    int32_t pos = inputPosition - wrapper.Buffered();
    if (pos < 0) pos = 0;
    int stepped = 0;
    int passed = 0;
    while (pos + 4 <= length) {
        MpegAudioHeaderInfo h;
        if (!ParseMpegAudioHeader(data + pos, &h)) {
            // No header here, so the scan looks for the next one; the parse that succeeds also
            // fills h for the code below.
            int32_t scan = pos + 1;
            while (scan + 4 <= length && !(data[scan] == 0xFF && ParseMpegAudioHeader(data + scan, &h))) ++scan;
            if (scan + 4 > length) break;
            pos = scan;
        }
        // The reading taken: step while the frame's samples plus seekSamples stay
        // short of the frames still to skip.
        if (h.samplesPerFrame + sound->seekSamples >= framesToSkip - passed) break;
        // A frame whose bytes have not all arrived is not stepped over.
        if (pos + h.FrameBytes() > length) break;
        pos += h.FrameBytes();
        passed += h.samplesPerFrame;
        ++stepped;
    }
    // With 1152-sample frames, seekSamples 0 and 3000 to skip, two frames pass (2304) and 696 are
    // left to decode. When none passes, the decoder's state is untouched.
    if (stepped == 0) return 0;
    framesStepped += stepped;
    inputPosition = pos;
    // The position has jumped, so decoded bytes and the wrapper's buffered input no longer belong
    // to it. Work calls here after Take has run dry, so no wanted output is lost.
    outputBytes = 0;
    carry = 0;
    wrapper.Reset();
    return passed;
}

int Mp3SoundDecoder::Work(uint8_t* out, int frames) {
    if (!wrapper.Valid() || !data || frames <= 0) return 0;
    const int frameSize = SoundFormatFrameSize(sound->format);
    const int32_t length = sound->dataLength > 0 ? sound->dataLength : 0;
    int produced = Take(out, frames);
    if (!out && produced < frames) produced += StepByHeaders(frames - produced);
    while (produced < frames) {
        int fed = 0;
        if (inputPosition < length) {
            fed = wrapper.Feed(data + inputPosition, length - inputPosition);
            inputPosition += fed;
        }
        // The end is marked once all the data is fed and the sound is complete; a sound still
        // loading runs short instead and can go on later.
        if (inputPosition >= length && sound->IsComplete()) wrapper.MarkEnd();
        // The wrapper is not called unless the largest frame fits in the space left.
        if (kMp3OutputBufferBytes - outputBytes < kMpegMaxFrameOutputBytes) break;
        int written = 0;
        MpegFrameInfo info;
        MpegFrameWrapper::Result r =
            wrapper.Decode(reinterpret_cast<int16_t*>(output + outputBytes), kMp3OutputBufferBytes - outputBytes,
                           &written, &info);
        if (r == MpegFrameWrapper::kDecoded) {
            if (written > 0) {
                ++framesDecoded;
                if (info.channels != decodedChannels && outputBytes > 0) {
                    // A frame with another channel count: what is left of the old
                    // layout cannot be read with the new one, so it goes.
                    std::memmove(output, output + outputBytes, static_cast<size_t>(written));
                    outputBytes = 0;
                }
                decodedRate = info.sampleRate;
                decodedChannels = info.channels;
                outputBytes += written;
                produced += Take(out ? out + produced * frameSize : nullptr, frames - produced);
            }
            continue;
        }
        if (r == MpegFrameWrapper::kNeedInput) {
            if (!out) {
                int passed = StepByHeaders(frames - produced);
                produced += passed;
                if (passed) continue;
            }
            // Nothing was fed and the wrapper wants more, so another round would loop without
            // progress.
            if (fed == 0) break;
            continue;
        }
        if (r == MpegFrameWrapper::kEnd) {
            // At the end the remainder is zeroed and counted as produced, so the caller gets its
            // full count; a lost sync or an error returns the shorter one.
            if (out) std::memset(out + produced * frameSize, 0, static_cast<size_t>(frames - produced) * frameSize);
            produced = frames;
        }
        break;  // sync lost, error (the wrapper dropped its handle) or end
    }
    return produced;
}
