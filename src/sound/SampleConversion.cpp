/*
 * Converts PCM blocks in place between rates, widths and channel counts, applies level envelopes
 * and volume matrices, and mixes inputs with saturation. A format conversion runs in a fixed
 * order, rate, then width, then channels, each stage working on the result of the one before.
 * Stages that grow the data walk from the end and stages that shrink it walk from the start, so
 * one buffer can be both source and target. 8-bit samples are unsigned around 128, 16-bit ones
 * signed around 0. Nothing is remembered between calls, so callers pass in the position and the
 * previous frame.
 */
#include "sound/SampleConversion.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "sound/SoundData.h"

namespace {

int16_t Saturate16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// One sample of either width, as a signed or unsigned integer.
int32_t LoadSample(const uint8_t* p, bool wide) {
    if (!wide) return *p;
    int16_t s;
    // Copying the bytes lets p have any alignment. The 8-bit path above returns the raw 0..255
    // value, so callers that scale must take off the 128 themselves.
    std::memcpy(&s, p, 2);
    return s;
}
void StoreSample(uint8_t* p, bool wide, int32_t v) {
    if (!wide) {
        *p = static_cast<uint8_t>(v);
        return;
    }
    int16_t s = static_cast<int16_t>(v);
    std::memcpy(p, &s, 2);
}

template <typename T>
void HalveRateOf(T* buf, int32_t frames, int channels) {
    // Frame k is written only after frames 2k and 2k+1 are read, so going forward never overwrites
    // unread input. An odd last frame is dropped.
    for (int32_t k = 0; k < frames / 2; ++k) {
        for (int c = 0; c < channels; ++c) {
            const int32_t a = buf[(2 * k) * channels + c];
            // Mono keeps every other sample; stereo averages each pair per side.
            buf[k * channels + c] = static_cast<T>(channels == 2 ? (a + buf[(2 * k + 1) * channels + c]) / 2 : a);
        }
    }
}

template <typename T>
void DoubleRateOf(T* buf, int32_t frames, int channels, const uint8_t* previous) {
    // The frame before the block, in the block's own width and channel count, is the left
    // neighbour of frame 0.
    T prev[2];
    std::memcpy(prev, previous, sizeof(T) * channels);
    // Runs backwards because frame k lands on 2k and 2k+1, which would overwrite later frames
    // still to be read. Each source frame becomes the midpoint to its predecessor followed by
    // itself: with previous 10, the block 20, 40 becomes 15, 20, 30, 40.
    for (int32_t k = frames - 1; k >= 0; --k) {
        const T* before = k > 0 ? buf + (k - 1) * channels : prev;
        for (int c = 0; c < channels; ++c) {
            const int32_t cur = buf[k * channels + c];
            const int32_t last = before[c];
            buf[(2 * k + 1) * channels + c] = static_cast<T>(cur);
            buf[(2 * k) * channels + c] = static_cast<T>((last + cur) / 2);
        }
    }
}

void HalveRate(uint8_t* buf, int32_t frames, bool wide, int channels) {
    if (wide) {
        HalveRateOf(reinterpret_cast<int16_t*>(buf), frames, channels);
    } else {
        HalveRateOf(buf, frames, channels);
    }
}

void DoubleRate(uint8_t* buf, int32_t frames, bool wide, int channels, const uint8_t* previous) {
    if (wide) {
        DoubleRateOf(reinterpret_cast<int16_t*>(buf), frames, channels, previous);
    } else {
        DoubleRateOf(buf, frames, channels, previous);
    }
}

void Widen(uint8_t* buf, int32_t samples) {
    // Goes from the end since each sample doubles in size. 0 maps to -32768, 128 to 0 and 255 to
    // 32512.
    for (int32_t i = samples - 1; i >= 0; --i) StoreSample(buf + 2 * i, true, (buf[i] - 128) * 256);
}
void Narrow(uint8_t* buf, int32_t samples) {
    // The arithmetic shift rounds down, so -1 becomes 127 and the full range maps onto 0..255.
    for (int32_t i = 0; i < samples; ++i) buf[i] = static_cast<uint8_t>((LoadSample(buf + 2 * i, true) >> 8) + 128);
}
void StereoToMono(uint8_t* buf, int32_t frames, bool wide) {
    const int w = wide ? 2 : 1;
    for (int32_t i = 0; i < frames; ++i) {
        int32_t l = LoadSample(buf + 2 * i * w, wide);
        int32_t r = LoadSample(buf + (2 * i + 1) * w, wide);
        StoreSample(buf + i * w, wide, (l + r) / 2);
    }
}
void MonoToStereo(uint8_t* buf, int32_t frames, bool wide) {
    const int w = wide ? 2 : 1;
    for (int32_t i = frames - 1; i >= 0; --i) {
        int32_t s = LoadSample(buf + i * w, wide);
        StoreSample(buf + (2 * i + 1) * w, wide, s);
        StoreSample(buf + 2 * i * w, wide, s);
    }
}

// Level in 2^-30 units (32768 x 32768 is unity) with its growth per frame.
struct Ramp {
    int64_t level;
    int64_t slope;
};

// Drops 15 of the level's 30 fraction bits before multiplying and the other 15 after. 8-bit
// samples are scaled about 128: 228 at half level (gain 16384) gives 100 / 2 + 128 = 178.
int32_t Scale(int32_t sample, bool wide, int64_t level) {
    int64_t gain = level >> 15;
    if (wide) return static_cast<int32_t>((sample * gain) >> 15);
    return static_cast<int32_t>((((sample - 128) * gain) >> 15) + 128);
}

// Steps each channel's ramp once per frame and leaves the advanced levels in ramps.
void RunRamps(uint8_t* buf, int32_t frames, bool wide, int channels, Ramp* ramps) {
    if (wide) {
        // 16-bit samples: the gain (at most 32768) times a sample fits 32 bits.
        auto* s = reinterpret_cast<int16_t*>(buf);
        for (int32_t i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
                int16_t& v = s[i * channels + c];
                v = static_cast<int16_t>((v * static_cast<int32_t>(ramps[c].level >> 15)) >> 15);
                ramps[c].level += ramps[c].slope;
            }
        }
        return;
    }
    for (int32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            uint8_t* p = buf + i * channels + c;
            *p = static_cast<uint8_t>(Scale(*p, false, ramps[c].level));
            ramps[c].level += ramps[c].slope;
        }
    }
}

}  // namespace

// samples counts frames at the unshifted rate, so 8 samples at shift 1 are 4 frames. buf must hold
// the largest intermediate stage, not just the input and result: those 4 frames in 16-bit stereo,
// taken to 8-bit mono at shift 0, grow from 16 to 32 bytes before shrinking to 8. previous is one
// frame in the source format and is read only when the rate is doubled.
void ConvertSampleFormat(uint8_t* buf, int32_t samples, uint32_t from, uint32_t to, const uint8_t* previous) {
    from &= 0x0F;
    to &= 0x0F;
    if (from == to) return;
    int fromShift = SoundFormatRateShift(from);
    const int toShift = SoundFormatRateShift(to);
    int32_t frames = samples >> fromShift;
    bool wide = SoundFormatIs16Bit(from);
    int channels = SoundFormatChannels(from);
    for (; fromShift < toShift; ++fromShift) {
        HalveRate(buf, frames, wide, channels);
        frames /= 2;
    }
    for (; fromShift > toShift; --fromShift) {
        DoubleRate(buf, frames, wide, channels, previous);
        // The last frame of the previous block stays its last frame at every doubled rate.
        frames *= 2;
    }
    const bool toWide = SoundFormatIs16Bit(to);
    if (wide && !toWide) Narrow(buf, frames * channels);
    if (!wide && toWide) Widen(buf, frames * channels);
    wide = toWide;
    const int toChannels = SoundFormatChannels(to);
    if (channels == 2 && toChannels == 1) StereoToMono(buf, frames, wide);
    if (channels == 1 && toChannels == 2) MonoToStereo(buf, frames, wide);
}

// Position and the point positions count at the unshifted rate. The buffer is cut into runs that
// each lie before the first point, between two points or after the last, and each run gets one
// linear ramp. The points must be in ascending order for the search to stop at the right one; of
// several at the same position, the last takes effect.
void ApplyEnvelope(uint32_t format, uint8_t* buf, int32_t samples, uint32_t position, const SoundEnvelope& env) {
    if (env.count <= 0) return;
    const int shift = SoundFormatRateShift(format);
    const bool wide = SoundFormatIs16Bit(format);
    const int channels = SoundFormatChannels(format);
    const int fs = SoundFormatFrameSize(format);
    const int count = std::min(env.count, SoundEnvelope::kMaxPoints);
    int32_t n = samples >> shift;
    while (n > 0) {
        int i = 0;
        while (i < count && env.points[i].position <= position) ++i;
        Ramp ramps[2];
        int32_t run = n;
        if (i == 0 || i == count) {
            const SoundEnvelope::Point& p = env.points[i == 0 ? 0 : count - 1];
            ramps[0] = {int64_t{p.left} << 15, 0};
            ramps[1] = {int64_t{p.right} << 15, 0};
            // The first level holds only until the first point, so that points inside
            // one buffer still shape it.
            if (i == 0) run = static_cast<int32_t>(std::clamp<int64_t>((p.position - position) >> shift, 1, n));
        } else {
            const SoundEnvelope::Point& p = env.points[i - 1];
            const SoundEnvelope::Point& q = env.points[i];
            // Points closer than one frame still give a span and a run of one.
            int64_t span = std::max<int64_t>(1, (q.position - p.position) >> shift);
            // The ramp restarts from p with the frames already passed, so a segment continues
            // across buffers. From 0 to 32768 over 4 frames the slope is 2^28, and at offset 2 the
            // level is 2^29, a gain of 16384 or one half.
            int64_t offset = static_cast<int64_t>(position >> shift) - (p.position >> shift);
            int64_t slopeL = (int64_t{q.left} - p.left) * 32768 / span;
            int64_t slopeR = (int64_t{q.right} - p.right) * 32768 / span;
            ramps[0] = {offset * slopeL + (int64_t{p.left} << 15), slopeL};
            ramps[1] = {offset * slopeR + (int64_t{p.right} << 15), slopeR};
            // At least one frame keeps the loop moving when q is less than a frame away; at most n
            // keeps the run inside the buffer.
            run = static_cast<int32_t>(std::clamp<int64_t>((q.position - position) >> shift, 1, n));
        }
        // Mono takes the mean of the left and right ramps.
        if (channels == 1) ramps[0] = {(ramps[0].level + ramps[1].level) / 2, (ramps[0].slope + ramps[1].slope) / 2};
        if (channels == 1 && ramps[0].level == 0 && ramps[0].slope == 0) {
            // Silence is 128 in 8-bit data, not 0.
            std::memset(buf, wide ? 0 : 128, static_cast<size_t>(run) * fs);
        } else {
            RunRamps(buf, run, wide, channels, ramps);
        }
        n -= run;
        position += static_cast<uint32_t>(run) << shift;
        buf += run * fs;
    }
}

// Leaves 8-bit data untouched. Here frames counts real frames in buf, with no rate shift applied.
void ApplyVolumeTransform(uint8_t* buf, int32_t frames, uint32_t format, const VolumeTransform& t) {
    if (!SoundFormatIs16Bit(format) || t.IsIdentity()) return;
    auto* s = reinterpret_cast<int16_t*>(buf);
    // The percentages as 16.16 gains, so that no sample needs a division.
    auto gain = [&](int32_t percent, int64_t scale) { return int64_t{percent} * t.volume * 65536 / scale; };
    if (!SoundFormatIsStereo(format)) {
        // A volume of 50 gives 32768, so a sample of 1000 becomes 500.
        const int64_t g = gain(1, 100);
        for (int32_t i = 0; i < frames; ++i) s[i] = Saturate16((s[i] * g) >> 16);
        return;
    }
    // Two percentages multiply here, hence 10000: 100 percent at volume 100 is exactly 65536, or
    // unity.
    const int64_t ll = gain(t.leftToLeft, 10000);
    const int64_t rl = gain(t.rightToLeft, 10000);
    const int64_t lr = gain(t.leftToRight, 10000);
    const int64_t rr = gain(t.rightToRight, 10000);
    for (int32_t i = 0; i < frames; ++i) {
        // Both sides are read before either is written, because each output mixes the two.
        const int64_t l = s[2 * i];
        const int64_t r = s[2 * i + 1];
        s[2 * i] = Saturate16((ll * l + rl * r) >> 16);
        s[2 * i + 1] = Saturate16((lr * l + rr * r) >> 16);
    }
}

// samples counts single values across channels. acc is used only for three or more inputs and must
// then hold kAccumulatorSamples entries, or samples if that is fewer.
void MixSamples16(int16_t* out, const int16_t* const* in, int count, int32_t samples, int32_t* acc) {
    if (count == 0) {
        std::memset(out, 0, static_cast<size_t>(samples) * 2);
    } else if (count == 1) {
        std::memcpy(out, in[0], static_cast<size_t>(samples) * 2);
    } else if (count == 2) {
        for (int32_t i = 0; i < samples; ++i) out[i] = Saturate16(int32_t{in[0][i]} + in[1][i]);
    } else {
        for (int32_t base = 0; base < samples; base += kAccumulatorSamples) {
            const int32_t len = std::min<int32_t>(kAccumulatorSamples, samples - base);
            for (int32_t i = 0; i < len; ++i) acc[i] = in[0][base + i];
            for (int c = 1; c < count; ++c) {
                const int16_t* src = in[c] + base;
                for (int32_t i = 0; i < len; ++i) acc[i] += src[i];
            }
            // Clamping waits for the full sum: 30000 + 30000 - 30000 gives 30000, while clamping
            // after each addition would give 2767.
            for (int32_t i = 0; i < len; ++i) out[base + i] = Saturate16(acc[i]);
        }
    }
}

void MixSamples8(uint8_t* out, const uint8_t* const* in, int count, int32_t samples) {
    if (count == 0) {
        std::memset(out, 128, static_cast<size_t>(samples));
        return;
    }
    if (count == 1) {
        std::memcpy(out, in[0], static_cast<size_t>(samples));
        return;
    }
    // Each input carries its own offset of 128 and the result keeps just one: 200 and 100 sum to
    // 300, less 128 is 172, which is 72 - 28 = 44 above the midpoint.
    const int32_t bias = 128 * (count - 1);
    for (int32_t i = 0; i < samples; ++i) {
        int32_t sum = 0;
        for (int c = 0; c < count; ++c) sum += in[c][i];
        out[i] = static_cast<uint8_t>(std::clamp(sum - bias, 0, 255));
    }
}
