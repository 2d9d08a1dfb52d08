/*
 * Decodes the body of a text's settings tag into a settings object: a flags byte is split into two
 * small fields, and two unaligned floats follow it, each guarded by its own length check.
 */
#include "text/TextRenderSettings.h"

#include <cstring>

namespace {

constexpr int kAntiAliasShift = 6;
constexpr uint8_t kAntiAliasBits = 0x3;
constexpr int kGridFitShift = 3;
constexpr uint8_t kGridFitBits = 0x7;
constexpr size_t kThicknessAt = 1;
constexpr size_t kSharpnessAt = 5;

// A little-endian float at an offset; 0 past the end of the body.
float FloatAt(const uint8_t* body, size_t length, size_t at) {
    if (length < at + 4) return 0;
    const uint32_t bits = uint32_t(body[at]) | uint32_t(body[at + 1]) << 8 | uint32_t(body[at + 2]) << 16 |
                          uint32_t(body[at + 3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

TextRenderSettings TextRenderSettings::FromSettingsTag(const uint8_t* body, size_t length) {
    TextRenderSettings settings;
    if (!body || !length) return settings;
    // A flags byte of 0x50 (binary 01 010 000) gives 1, advanced, here and 2, subpixel fitting,
    // below.
    settings.antiAliasType = (body[0] >> kAntiAliasShift) & kAntiAliasBits;
    settings.gridFitType = (body[0] >> kGridFitShift) & kGridFitBits;
    settings.thickness = FloatAt(body, length, kThicknessAt);
    settings.sharpness = FloatAt(body, length, kSharpnessAt);
    return settings;
}
