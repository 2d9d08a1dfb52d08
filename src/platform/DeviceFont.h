#pragma once
// Fonts of this computer, over fontconfig and FreeType: which families exist, the
// generic names movies use, the list offered to scripts, and one face at a pixel size
// that measures and draws UTF-16 text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// "_sans", "_serif", "_typewriter" and the Japanese generics give the family they
// stand for; any other name is kept. Comparisons fold ASCII capitals.
std::string MapDeviceFontName(const std::string& name);
// Whether a family of exactly that name (ASCII case folded) is installed; answers are
// cached per name.
bool IsFontInstalled(const std::string& family);
// The installed scalable families, sorted and unique, without "@" names; empty when
// the administrator turned the list off.
std::vector<std::string> EnumerateDeviceFonts(bool enumerationDisabled);

// What a text format asks of a device font.
struct DeviceFontRequest {
    std::string names;          // one name or a comma-separated list, tried in order
    std::string fallback;       // used when no name of the list is installed
    bool bold = false;
    bool italic = false;
    int32_t pixelHeight = 12;   // the em height in device pixels
};

class DeviceFace {
public:
    // Null when no font file can be found or opened.
    static std::unique_ptr<DeviceFace> Create(const DeviceFontRequest& request);
    ~DeviceFace();
    DeviceFace(const DeviceFace&) = delete;
    DeviceFace& operator=(const DeviceFace&) = delete;

    const std::string& Family() const { return family; }
    int32_t Ascent() const { return ascent; }
    int32_t Descent() const { return descent; }
    int32_t PixelHeight() const { return pixelHeight; }
    // The width in pixels of UTF-16 text (pairs of surrogates are one character).
    int32_t Measure(const uint16_t* units, int32_t count);
    // Draws text with its baseline at y into 32-bit premultiplied pixels (alpha in the
    // high byte): every pixel a glyph covers becomes the opaque colour, the others keep
    // what they had. Pixels outside clip (x0, y0, x1, y1: exclusive ends) stay.
    // Returns the end x.
    int32_t Draw(uint32_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t x, int32_t y,
                 const uint16_t* units, int32_t count, uint32_t rgb, const int32_t clip[4]);

private:
    struct Impl;
    explicit DeviceFace(Impl* impl);
    Impl* impl;
    std::string family;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t pixelHeight = 0;
};
