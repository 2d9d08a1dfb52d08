/*
 * Converts lengths between a field's layout units and pixels by way of twips, 20 to the pixel,
 * using the field's LayoutScaleX when it has no embedded fonts and the scale is not zero.
 */
#include "text/TextFieldUnits.h"

#include <algorithm>
#include <cmath>

#include "text/TextField.h"

namespace {

constexpr double kTwipsPerPixel = 20;

// Device fields scale through their text matrix; one that cannot be inverted keeps units.
bool ThroughMatrix(const TextFieldEngine& field) {
    return !field.HasFlag(TextFieldEngine::kEmbeddedFonts) && field.LayoutScaleX() != 0;
}

double LayoutToTwips(const TextFieldEngine& field, int32_t length) {
    const double twips = ThroughMatrix(field) ? length / field.LayoutScaleX() : length;
    return std::fabs(twips);
}

// Clamping comes first because casting an out-of-range double to int32_t is undefined.
int32_t Saturate(double v) { return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX))); }

}  // namespace

int32_t LayoutToPixels(const TextFieldEngine& field, int32_t length) {
    // The integer matrix gives whole twips first.
    return Saturate(std::round(LayoutToTwips(field, length))) / int32_t(kTwipsPerPixel);
}

double LayoutToFractionalPixels(const TextFieldEngine& field, int32_t length) {
    return LayoutToTwips(field, length) / kTwipsPerPixel;
}

// At a scale of 0.05, 10 pixels are 200 twips and so 10 layout units.
int32_t PixelsToLayout(const TextFieldEngine& field, int32_t pixels) {
    double twips = std::fabs(double(pixels) * kTwipsPerPixel);
    if (ThroughMatrix(field)) twips *= field.LayoutScaleX();
    return Saturate(std::round(twips));
}
