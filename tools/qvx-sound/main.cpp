// qvx-sound: decodes a raw sound payload through the decoder factory into
// interleaved 16-bit little-endian samples.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sound/AdpcmDecoder.h"
#include "sound/Mp3SoundDecoder.h"
#include "sound/MpegAudioHeader.h"
#include "sound/SoundDecoder.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: qvx-sound --codec mpeg|adpcm|pcm [--rate R --channels C --bits B] IN --out OUT.raw\n");
    return 1;
}

// Appends to out in 64 KB chunks. The size limit is tested after the whole file is in memory; it
// keeps the length within the int32_t that dataLength holds. An empty file succeeds with no bytes.
bool ReadAll(const char* path, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    std::fclose(f);
    return out->size() <= 0x7FFFFFFF;
}

// Rounds up to one of four rate classes: 22050 is above 16000 but not above 32000, so it gives 2.
// Rates above 32000 all give 3.
uint32_t RateIndexFor(int rate) {
    if (rate <= 8000) return 0;
    if (rate <= 16000) return 1;
    if (rate <= 32000) return 2;
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    const char* codec = nullptr;
    const char* in = nullptr;
    const char* outPath = nullptr;
    int rate = 44100, channels = 1, bits = 16;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // Consumes the next argument by advancing i, so a value is never parsed as an option
        // itself. It returns null at the end of the list, which the numeric options must test
        // before atoi.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (!std::strcmp(a, "--codec")) codec = value();
        else if (!std::strcmp(a, "--out")) outPath = value();
        else if (!std::strcmp(a, "--rate")) { const char* v = value(); if (!v) return Usage(); rate = std::atoi(v); }
        else if (!std::strcmp(a, "--channels")) { const char* v = value(); if (!v) return Usage(); channels = std::atoi(v); }
        else if (!std::strcmp(a, "--bits")) { const char* v = value(); if (!v) return Usage(); bits = std::atoi(v); }
        else if (a[0] == '-' && a[1]) return Usage();
        else in = a;
    }
    // atoi turns non-numeric text into 0, which these checks reject for the rate, channels and
    // bits alike. They also keep the PCM frame size below from being zero.
    if (!codec || !in || !outPath || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate <= 0)
        return Usage();
    if (std::strcmp(codec, "pcm") && std::strcmp(codec, "adpcm") && std::strcmp(codec, "mpeg")) return Usage();
    std::vector<uint8_t> data;
    if (!ReadAll(in, &data)) {
        std::fprintf(stderr, "qvx-sound: cannot read %s\n", in);
        return 1;
    }

    SoundData sound;
    // Borrows the vector's storage, so data must not be resized or destroyed while sound is in
    // use.
    sound.data = data.data();
    sound.dataLength = static_cast<int32_t>(data.size());
    int64_t frames = 0;
    if (!std::strcmp(codec, "pcm")) {
        sound.format = kCodecPcmLittleEndian | (bits == 16 ? kSound16BitBit : 0);
        // Integer division drops a trailing partial frame: 10 bytes of 16-bit stereo give 10 / 4 =
        // 2 frames.
        frames = static_cast<int64_t>(data.size()) / ((bits / 8) * channels);
    } else if (!std::strcmp(codec, "adpcm")) {
        sound.format = kCodecAdpcm | kSound16BitBit;
        // Overrides --bits to match the format flag, so the 8-bit widening below is skipped.
        bits = 16;
        frames = AdpcmFrameCount(data.data(), sound.dataLength, channels == 2);
    } else if (!std::strcmp(codec, "mpeg")) {
        sound.format = kCodecMpeg | kSound16BitBit;
        bits = 16;
        MpegAudioHeaderInfo first;
        frames = MpegAudioCountSamples(data.data(), sound.dataLength, &first);
        // The stream's own rate and channel count replace the command line's only when samples
        // were counted.
        if (frames > 0) {
            rate = first.sampleRate;
            channels = first.channels;
        }
    } else {
        return Usage();
    }
    // Must follow the codec branches, since MPEG may have just changed rate and channels. At 44100
    // the index 3 is shifted to 12.
    sound.format |= (channels == 2 ? kSoundStereoBit : 0) | (RateIndexFor(rate) << 2);
    if (frames > 0x7FFFFFFF) frames = 0x7FFFFFFF;
    sound.sampleCount = static_cast<int32_t>(frames);

    std::unique_ptr<SoundDecoder> decoder(CreateSoundDecoder(sound.format & kSoundCodecMask));
    if (!decoder) {
        std::fprintf(stderr, "qvx-sound: no decoder\n");
        return 1;
    }
    decoder->Open(&sound, true);
    FILE* out = std::fopen(outPath, "wb");
    if (!out) {
        std::fprintf(stderr, "qvx-sound: cannot write %s\n", outPath);
        return 1;
    }
    const int frameSize = SoundFormatFrameSize(sound.format);
    std::vector<uint8_t> buf(static_cast<size_t>(4096) * frameSize);
    std::vector<uint8_t> wide(static_cast<size_t>(4096) * channels * 2);
    int64_t done = 0;
    while (done < frames) {
        int want = frames - done < 4096 ? static_cast<int>(frames - done) : 4096;
        int got = decoder->Decode(buf.data(), want);
        // Ends the loop when the decoder yields nothing, so done can stay below the predicted
        // frame count.
        if (got <= 0) break;
        const uint8_t* bytes = buf.data();
        size_t size = static_cast<size_t>(got) * frameSize;
        if (bits == 8) {
            // 8-bit samples are unsigned around 128; widen to 16 bits.
            for (int i = 0; i < got * channels; ++i) {
                // Maps 0 to -32768, 128 to 0 and 255 to 32512. The bytes are then stored low
                // first, whatever the host's byte order.
                int16_t s = static_cast<int16_t>((buf[static_cast<size_t>(i)] - 128) * 256);
                wide[2 * static_cast<size_t>(i)] = static_cast<uint8_t>(s);
                wide[2 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
            }
            bytes = wide.data();
            size = static_cast<size_t>(got) * channels * 2;
        }
        std::fwrite(bytes, 1, size, out);
        done += got;
    }
    std::fclose(out);
    // With no frames the loop never called Decode; buf still has room for this one frame.
    if (frames == 0) decoder->Decode(buf.data(), 1);  // probe, for the status it leaves
    if (auto* mpeg = dynamic_cast<Mp3SoundDecoder*>(decoder.get())) {
        uint32_t status = mpeg->LastStatus();
        // A status with both top bits set counts as failure. Only the MPEG decoder is tested, and
        // the output file already exists by then.
        if (!mpeg->HasFrameDecoder() || (status >> 30) == 3 || frames == 0) {
            std::fprintf(stderr, "qvx-sound: decoding failed, status 0x%08X\n", static_cast<unsigned>(status));
            return 2;
        }
    }
    std::printf("frames %lld rate %d channels %d\n", static_cast<long long>(done), rate, channels);
    return 0;
}
