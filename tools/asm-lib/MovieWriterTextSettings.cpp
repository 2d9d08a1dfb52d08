// Text settings tags for the movie writer.
#include <cstring>

#include "asm-lib/MovieWriter.h"

namespace {

void WriteFloat(TagWriter& w, float value) {
    uint32_t bits;
    // Copies the bit pattern, where a cast would convert the value: 1.0f goes out as 0x3F800000.
    std::memcpy(&bits, &value, sizeof bits);
    w.WriteU32(bits);
}

}  // namespace

MovieWriter& MovieWriter::TextSettings(uint16_t id, uint8_t antiAliasType, uint8_t gridFitType, float thickness,
                                       float sharpness) {
    TagWriter& w = BeginTag(kTagCodeTextSettings);
    w.WriteU16(id);
    // Two bits of type, then three of grid fit, the low three left zero: type 1 with fit 2 gives
    // 0x50. Higher input bits are masked off.
    w.WriteU8(uint32_t((antiAliasType & 0x3) << 6 | (gridFitType & 0x7) << 3));
    WriteFloat(w, thickness);
    WriteFloat(w, sharpness);
    w.WriteU8(0);
    return EndTag();
}
