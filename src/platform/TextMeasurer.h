#pragma once
// Measures texts in a dialog's font and shortens them to fit a control: the security
// warning and the file dialogs' captions show long paths and host names this way.

#include <cstdint>
#include <string>

class TextMeasurer {
public:
    // Plain: the part after the last separator stays, characters before it go from
    // the middle ("/home/u/.../file.qvx"). Domain: the end of the name stays, labels go
    // from the front ("...example.test").
    enum class EllipsizeMode { Plain, Domain };

    virtual ~TextMeasurer() = default;
    // The height of a line in pixels, 1 when the font cannot say.
    virtual int32_t LineHeight() = 0;
    // The width of a UTF-8 text in pixels, 1 when it cannot be measured.
    virtual int32_t TextWidth(const std::string& utf8) = 0;

    // The text itself when it fits the width, else a shortened form with "..." where
    // characters were taken out. Characters are whole UTF-8 sequences. When not even
    // "..." fits, the answer is empty.
    std::string EllipsizeToWidth(const std::string& text, char separator, int32_t width, EllipsizeMode mode);

    static constexpr const char* kEllipsis = "...";
};

// Where a dialog of w x h goes over its owner (X, Y, W x H): centred when the owner is
// more than 10 pixels larger both ways, else its top-left corner at the owner's centre;
// then kept 10 pixels inside the screen (its width, and `bottom` the lowest row usable).
struct DialogPlacement {
    int32_t x;
    int32_t y;
};
DialogPlacement PlaceDialogOverOwner(int32_t w, int32_t h, int32_t ownerX, int32_t ownerY, int32_t ownerW,
                                     int32_t ownerH, int32_t screenWidth, int32_t bottom);
