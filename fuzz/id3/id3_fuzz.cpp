// Arbitrary bytes as an ID3 tag, whole and through the collector in blocks.
#include <cstddef>
#include <cstdint>

#include "sound/Id3Collector.h"
#include "sound/Id3Tag.h"

// Reads the same payload twice, first whole by the tag readers and then through a collector in
// pieces of 1 to 3316 bytes, a size set by the first byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    const size_t piece = 1 + data[0] * 13;
    const uint8_t* payload = data + 1;
    const size_t length = size - 1;

    Id3Tags tags;
    ReadId3v2(payload, length, &tags);
    if (IsId3v1Block(payload, length)) ReadId3v1(payload, &tags);

    Id3Collector collector;
    for (size_t pos = 0; pos < length; pos += piece) {
        const size_t n = length - pos < piece ? length - pos : piece;
        // The first test wins, so a payload that fits one piece arrives as first and never as
        // last.
        const int phase = pos == 0 ? kId3PhaseFirst : pos + n == length ? kId3PhaseLast : kId3PhaseMiddle;
        collector.Deliver(payload + pos, n, phase);
    }
    collector.Tags();
    return 0;
}
