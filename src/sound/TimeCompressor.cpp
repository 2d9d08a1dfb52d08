/*
 * Shortens 16-bit sound by a factor of at least 1 by cutting time out rather than resampling.
 * Input is cut into blocks of inputBlock frames, and each yields outputBlock frames; what is left
 * over waits in the history and is crossfaded into the next block where the two match best. Create
 * must succeed first, since it sets the block sizes and buffers that Process relies on. Process
 * stages partial blocks between calls, so input may arrive in pieces of any length.
 */
#include "sound/TimeCompressor.h"

#include <cmath>
#include <cstring>
#include <new>

// Dropping one in 4 of 100 frames keeps 75, a factor of 1.333. When count is below k nothing is
// dropped and the factor is 1.
bool TimeCompressor::FactorForDroppingOneIn(int count, int k, double* out) {
    if (k < 2 || count <= 0) return false;
    int kept = count - count / k;
    if (kept <= 0) return false;
    *out = static_cast<double>(count) / kept;
    return true;
}

int TimeCompressor::OutputBlockFor(int rate) {
    switch (rate) {
        case 8000: case 10000: return 270;
        case 11000: case 11025: return 360;
        case 12000: return 370;
        case 16000: return 510;
        case 22000: case 22050: return 730;
        case 44000: return 1200;
        case 44100: return 1480;
        default: return static_cast<int>(rate * 0.0326530612244898);
    }
}

bool TimeCompressor::EnsureStaging() {
    if (staging && stagingRoom >= inputBlock + 512) return true;
    stagingRoom = inputBlock + 512;
    staging.reset(new (std::nothrow) int16_t[stagingRoom]);
    // A new buffer starts empty: frames staged in the old one are dropped. A buffer that is large
    // enough is kept together with its frames.
    staged = 0;
    if (!staging) stagingRoom = 0;
    return staging != nullptr;
}

bool TimeCompressor::SetFactor(double f) {
    if (!(f >= 1.0) || outputBlock <= 0) return false;
    factor = f;
    // At rate 8000 a block gives 270 frames, so factor 1.5 takes 405 in. When the cap applies,
    // whole blocks are shortened by less than the factor.
    double n = std::trunc(outputBlock * f);
    // The input area holds one input block.
    inputBlock = n > kInputFrames ? kInputFrames : static_cast<int>(n);
    if (inputBlock < outputBlock) inputBlock = outputBlock;
    return EnsureStaging();
}

bool TimeCompressor::Create(double f, int rate) {
    if (!(f >= 1.0) || rate <= 0) return false;
    sampleRate = 8000;
    if (!inputArea) inputArea.reset(new (std::nothrow) double[kInputFrames]);
    if (!history) history.reset(new (std::nothrow) double[kHistoryFrames]);
    if (!inputArea || !history) return false;
    sampleRate = rate;
    held = 0;
    outputBlock = OutputBlockFor(rate);
    if (outputBlock < 1) outputBlock = 1;
    if (outputBlock > kInputFrames) outputBlock = kInputFrames;
    return SetFactor(f);
}

namespace {
inline int16_t ToSample(double v) {
    if (v > 32767.0) return 32767;
    if (v < -32767.0) return -32767;
    return static_cast<int16_t>(v);  // truncates toward zero
}
}  // namespace

// On entry the history holds the frames last given out in its first m places and the held frames,
// not yet given out, from m on. Each path through the history moves or blends the held frames to
// the front, adds the input and gives out the first m.
void TimeCompressor::ProcessBlock(const int16_t* in, int16_t* out) {
    const int m = outputBlock, n = inputBlock;
    double* const hist = history.get();
    double* const area = inputArea.get();
    // With equal block sizes nothing is cut. Frames still held from an earlier factor go out
    // first, so the sound stays delayed by held frames.
    if (n == m) {
        if (held == 0) {
            std::memcpy(out, in, sizeof(int16_t) * static_cast<size_t>(m));
            return;
        }
        std::memmove(hist, hist + m, sizeof(double) * static_cast<size_t>(held));
        for (int j = 0; j < n; ++j) hist[held + j] = in[j];
        for (int j = 0; j < m; ++j) out[j] = ToSample(hist[j]);
        return;
    }
    for (int j = 0; j < n; ++j) area[j] = in[j];
    // The splice offset must leave the crossfade inside the input block.
    int lastOffset = n - m - 1;
    if (lastOffset > n - held) lastOffset = n - held;
    // Splicing waits until enough is held. With m = 270 and n = 405, the first two blocks are only
    // appended, leaving 135 and then 270 held; the third has 675 frames, more than 540, and is
    // spliced.
    if (2 * m < held + n && lastOffset >= 0) {
        const int h = held;
        double best = -1e38;
        int bestOffset = 0;
        for (int k = 0; k <= lastOffset; ++k) {
            double score = 0.0;
            // The correlation is highest where the input's waveform lines up with the held one.
            // Silence scores 0 everywhere, and the strict comparison then keeps offset 0.
            for (int j = 0; j < h; ++j) score += area[k + j] * hist[m + j];
            if (score > best) {
                best = score;
                bestOffset = k;
            }
        }
        const double pi = 3.14159265358979323846;
        for (int j = 0; j < h; ++j) {
            // The held sound's weight falls from 1 towards 0: for h = 4 it is 1, 0.85, 0.5, 0.15.
            double w = (std::cos(j * pi / h) + 1.0) / 2.0;
            // Blending in place works because the read at m + j is ahead of the write at j.
            hist[j] = w * hist[m + j] + (1.0 - w) * area[bestOffset + j];
        }
        for (int j = h; j < n - bestOffset; ++j) hist[j] = area[bestOffset + j];
        held = n - bestOffset - m;
    } else {
        std::memmove(hist, hist + m, sizeof(double) * static_cast<size_t>(held));
        for (int j = 0; j < n; ++j) hist[held + j] = area[j];
        held += n - m;
    }
    for (int j = 0; j < m; ++j) out[j] = ToSample(hist[j]);
}

// On entry capacity is the room in output, on success the frames written. If the room is too small
// it receives the number needed, and nothing has been consumed yet, so the same call can be
// repeated with a larger buffer.
bool TimeCompressor::Process(const int16_t* input, int count, int16_t* output, int* capacity, bool flush) {
    if (!capacity || count < 0 || !staging || !history || inputBlock <= 0) return false;
    if (count > 0 && !input) return false;
    const int total = staged + count;
    const int blocks = total / inputBlock;
    int frames = outputBlock * blocks;
    int tail = 0;
    // With blocks of 405 to 270 and factor 1.5, flushing 1000 frames gives 2 x 270 = 540 for the
    // whole blocks and 190 / 1.5 = 126 for the rest, 666 in all.
    if (flush) tail = static_cast<int>(std::trunc((total - blocks * inputBlock) / factor));
    frames += tail;
    if (*capacity < frames || (frames > 0 && !output)) {
        *capacity = frames;
        return false;
    }
    int written = 0;
    int used = 0;
    // Staged frames are older than the input, so their block is completed before any is taken
    // straight from the input.
    if (staged > 0) {
        int top = inputBlock - staged;
        if (top > count) top = count;
        std::memcpy(staging.get() + staged, input, sizeof(int16_t) * static_cast<size_t>(top));
        staged += top;
        used = top;
        if (staged == inputBlock) {
            ProcessBlock(staging.get(), output + written);
            written += outputBlock;
            staged = 0;
        }
    }
    while (count - used >= inputBlock) {
        ProcessBlock(input + used, output + written);
        written += outputBlock;
        used += inputBlock;
    }
    if (count - used > 0) {
        std::memcpy(staging.get() + staged, input + used, sizeof(int16_t) * static_cast<size_t>(count - used));
        staged += count - used;
    }
    if (flush && staged > 0) {
        std::memset(staging.get() + staged, 0, sizeof(int16_t) * static_cast<size_t>(inputBlock - staged));
        // ProcessBlock writes a full output block, but the caller was only asked for room for the
        // tail, so it goes through a scratch block. If that cannot be allocated, silence of the
        // same length keeps the frame count right.
        std::unique_ptr<int16_t[]> block(new (std::nothrow) int16_t[outputBlock]);
        if (block) {
            ProcessBlock(staging.get(), block.get());
            std::memcpy(output + written, block.get(), sizeof(int16_t) * static_cast<size_t>(tail));
        } else {
            std::memset(output + written, 0, sizeof(int16_t) * static_cast<size_t>(tail));
        }
        written += tail;
        staged = 0;
    }
    *capacity = written;
    return true;
}
