#pragma once
// How a text field measures its characters: embedded fonts answer in twips, device
// fonts in device pixels. One context serves one field; the layout code calls it for
// every run of characters of one format.

#include <cstdint>

#include "text/TextFormat.h"

class FontContext {
public:
    virtual ~FontContext() = default;

    // Ascent and descent of the format's font at its size, in layout units.
    virtual void GetMetrics(const TextStyle& format, int fileVersion, int32_t* ascent, int32_t* descent) = 0;
    // The width of count units in the format, kerning inside the run included when the
    // format asks for it; letter spacing is the caller's. Missing glyphs add nothing.
    virtual int32_t MeasureRun(const TextStyle& format, const uint16_t* units, int32_t count, int fileVersion) = 0;
    // Whether the format's font draws the unit; editing drops or re-cases what it lacks.
    virtual bool HasGlyph(const TextStyle& format, uint16_t unit) {
        (void)format;
        (void)unit;
        return true;
    }
    // Fonts flagged for small text advance in whole pixels (multiples of 20 twips).
    virtual bool IsSmallText(const TextStyle& format) {
        (void)format;
        return false;
    }
};
