// Arbitrary bytes through the MPEG frame decoder, the MPEG sound decoder and,
// cheaply, the ADPCM decoder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/AdpcmDecoder.h"
#include "sound/Mp3SoundDecoder.h"
#include "sound/MpegFrameDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    const uint8_t control = data[0];
    const uint8_t* payload = data + 1;
    const int length = static_cast<int>(size - 1);

    // The frame decoder, fed in pieces chosen by the control byte.
    MpegAudioHandle* h = nullptr;
    if (MpegAudioCreate(&h) == 0) {
        std::vector<int16_t> out(kMpegMaxFrameOutputBytes / 2);
        const int piece = 1 + (control & 0x0F) * 97;
        int pos = 0;
        for (int guard = 0; guard < 4096; ++guard) {
            int taken = 0;
            if (pos < length) {
                MpegAudioFeed(h, payload + pos, length - pos < piece ? length - pos : piece, &taken);
                pos += taken;
            }
            if (pos >= length) MpegAudioMarkEnd(h);
            int written = 0;
            MpegFrameInfo info;
            uint32_t s = MpegAudioDecode(h, out.data(), kMpegMaxFrameOutputBytes, &written, &info);
            if (MpegStatusIsSuccess(s) || s == kMpegSyncLost) continue;
            if ((s == kMpegNeedSync || s == kMpegNeedFrameData) && taken > 0) continue;
            break;
        }
        MpegAudioDestroy(h);
    }

    // The sound decoder with a skip, a rate conversion and a layout change.
    SoundData sound;
    sound.format = 0x20 | (control & 0x0F);
    sound.data = payload;
    sound.dataLength = length;
    sound.seekSamples = (control & 0x30) * 20;
    sound.rateDiffers = (control >> 6) & 1;
    {
        Mp3SoundDecoder d;
        d.Open(&sound, true);
        if (control & 0x80) d.Decode(nullptr, 3000);
        std::vector<int16_t> out(2 * 2048);
        for (int i = 0; i < 8; ++i)
            if (d.Decode(out.data(), 2048) <= 0) break;
    }

    // ADPCM over the same bytes.
    sound.format = 0x12 | (control & 1);
    sound.sampleCount = 0;
    AdpcmDecoder a;
    a.Open(&sound, true);
    if (control & 2) a.Decode(nullptr, 5000);
    std::vector<int16_t> pcm(2 * 4096);
    a.Decode(pcm.data(), 4096);
    return 0;
}
