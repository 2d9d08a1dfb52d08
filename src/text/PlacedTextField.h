#pragma once
// The text field of an edit-text definition, with the font context its fonts need:
// the movie's embedded fonts, or the device fonts at the stage's pixel scale.

#include "render/PixelBuffer.h"
#include "text/DeviceFontContext.h"
#include "text/EmbeddedFontContext.h"
#include "text/TextField.h"
#include "text/TextRenderSettings.h"

class Movie;
class PlacedObject;
struct Definition;

struct PlacedTextField {
    // Device fields are laid out at one pixel per 20 twips until a drawing pass gives
    // them the matrix they are drawn with.
    static constexpr double kPixelsPerTwip = 1.0 / 20;

    // Null for a definition that is not an edit text, or without memory.
    static PlacedTextField* Create(const Definition& definition);

    PlacedTextField(const Movie* movie, const Rect& bounds, const uint8_t* data, size_t length);

    // The font context of the engine's embedded-fonts flag, laid out again.
    void UseFontsOfFlags();

    TextFieldEngine engine;
    DeviceFontContext device{engine};
    EmbeddedFontContext embedded;
    // The device-font text of the last frame, kept while its size stays the same.
    PixelBuffer surface;
    // The object the field was made for.
    PlacedObject* object = nullptr;
    // The text the field and its bound variable last agreed on: the field's as it
    // gives it to the variable, and the variable's as the field last took it (UTF-8).
    std::string agreedText;
    std::string agreedVariable;
    // The anti-aliasing settings scripts read and write, first those of the definition's
    // settings tag.
    TextRenderSettings renderSettings;
    // The script's style sheet object, by identity only: the field's script object
    // holds the reference that keeps it.
    const void* styleSheet = nullptr;
    // The HTML text last given to the field while it had a style sheet: what its HTML
    // text reads, and what the sheet's rules style again when they change.
    std::string styledSource;
};
