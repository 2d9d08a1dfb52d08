#pragma once
// A text object's anti-aliasing settings as scripts set them: the renderer kind, the
// grid fitting of glyph positions, and edge thickness and sharpness. The advanced
// renderer reads them when it draws; until a settings tag is read, a field starts
// with the defaults of a text that has none.

#include <cstddef>
#include <cstdint>

struct TextRenderSettings {
    enum AntiAlias : int32_t { kAntiAliasNormal = 0, kAntiAliasAdvanced = 1, kAntiAliasUnset = 3 };
    enum GridFit : int32_t { kGridFitNone = 0, kGridFitPixel = 1, kGridFitSubpixel = 2, kGridFitUnset = 7 };
    // Unset anti-aliasing is advanced from this file version.
    static constexpr int kAdvancedByDefaultVersion = 8;

    int32_t antiAliasType = kAntiAliasNormal;
    int32_t gridFitType = kGridFitUnset;
    float thickness = 0;
    float sharpness = 0;

    int32_t AntiAliasType(int fileVersion) const {
        if (antiAliasType != kAntiAliasUnset) return antiAliasType;
        return fileVersion >= kAdvancedByDefaultVersion ? kAntiAliasAdvanced : kAntiAliasNormal;
    }
    // No process-wide override exists yet: unset fitting is pixel fitting.
    int32_t GridFitType() const { return gridFitType == kGridFitUnset ? kGridFitPixel : gridFitType; }

    // The settings a text's settings tag gives after the text's id: a flags byte (the
    // renderer kind in bits 7-6, the grid fitting in bits 5-3), then thickness and
    // sharpness as little-endian floats. Without a body, the defaults of a text that has
    // none; a short body gives 0 for what it lacks.
    static TextRenderSettings FromSettingsTag(const uint8_t* body, size_t length);
};
