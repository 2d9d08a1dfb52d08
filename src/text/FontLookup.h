#pragma once
// Finding an embedded font for a text format by name and style: the movie's own
// fonts, then (from file version 9) the other styles, the movies it imports from and
// the fonts that second-engine scripts registered.

#include <cstdint>

class Movie;
struct Definition;

// Format flags that choose a font.
constexpr uint32_t kFontFormatBold = 0x01;
constexpr uint32_t kFontFormatItalic = 0x02;
constexpr uint32_t kFontFormatJapanese = 0x40;

// The fonts registered by second-engine scripts in a movie's script domain, by the key
// "<name> <style name>" ("regular", "bold", "italic", "boldItalic"). The caller that
// hosts the second engine implements it.
class RegisteredFontTable {
public:
    virtual ~RegisteredFontTable() = default;
    // The font definition registered under the key, or null.
    virtual const Definition* FindRegisteredFont(const Movie& movie, const char* key) const = 0;
};

// The font definition, or null. With `registered` null no registered font is asked.
const Definition* FindFontByNameAndStyle(const Movie& movie, const char* name, uint32_t formatFlags,
                                         const RegisteredFontTable* registered = nullptr);
// The other styles tried after `style` (0 regular, 1 bold, 2 italic, 3 bold italic).
const uint8_t* FontStyleFallbacks(uint32_t style);
