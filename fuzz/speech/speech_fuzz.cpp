// Arbitrary bytes through the speech decoder: as a sound with skips and short data,
// and as a circular bitstream read from any position and bit.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/SpeechCodec.h"
#include "sound/SpeechDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (1 << 16)) return 0;
    const uint8_t control = data[0];
    const uint8_t start = data[1];
    const uint8_t* payload = data + 2;
    const int length = static_cast<int>(size - 2);

    SoundData sound;
    sound.format = 0x40 + ((control & 0x03) % 3) * 0x10 + 0x02;
    sound.data = payload;
    sound.dataLength = length;
    SpeechDecoder decoder;
    decoder.Open(&sound, true);
    std::vector<int16_t> out(1024);
    if (control & 0x04) decoder.Decode(nullptr, start * 37);
    for (int i = 0; i < 64 && i * 1024 < length * 4 + 1024; ++i) {
        decoder.Decode(out.data(), 1 + (control >> 3) * 33);
        if (control & 0x80) decoder.Reset(&sound, (i & 1) != 0);
    }

    // The handle interface over the same bytes as a ring.
    SpeechHandle* handle = nullptr;
    if (SpeechDecoderCreate(&handle) != 0) return 0;
    std::vector<uint8_t> ring(payload, payload + (length > 65535 ? 65535 : length));
    SpeechFrameRecord record;
    record.samples = out.data();
    record.bitstream = ring.data();
    record.bitstreamSize = static_cast<uint16_t>(ring.size());
    record.readPosition = static_cast<uint16_t>(start % ring.size());
    record.readBit = control & 0x07;
    for (int i = 0; i < 4; ++i)
        if (SpeechDecode(handle, &record) != 0) break;
    SpeechDecoderDestroy(&handle);
    return 0;
}
