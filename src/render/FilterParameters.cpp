/*
 * Creates filters with their script defaults and turns script values into the ranges and encodings
 * the filters store. NewScriptFilter builds the simple kinds itself and passes the shadow family
 * to NewShadow. The three gradient setters share the filter's GradientRecord and rebuild the
 * colour ramp after each change. Colours have to be set first, because they fix the stop count
 * that the alpha and ratio setters loop over.
 */
#include "render/FilterParameters.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

#include "render/FilterBlur.h"

namespace filterparams {

namespace {

constexpr double kDefaultAngle = 45.0 * kRadiansPerDegree;

// Shared defaults are written first and the switch then overrides them per kind, so a glow ends
// with blur 6 and not 4. Returns null when the allocation fails.
ShadowFilter* NewShadow(FilterKind kind) {
    ShadowFilter* f = new (std::nothrow) ShadowFilter(kind);
    if (!f) return nullptr;
    ShadowFilterBase& p = f->params;
    p.blurX = p.blurY = 4;
    p.quality = 1;
    p.strength = ShadowFilterBase::kUnitStrength;
    p.distance = 4;
    p.angle = kDefaultAngle;
    p.compositeSource = 1;
    switch (kind) {
    case FilterKind::kDropShadow: p.color = 0xFF000000u; break;
    case FilterKind::kGlow:
        p.color = 0xFFFF0000u;
        p.blurX = p.blurY = 6;
        p.strength = 2 * ShadowFilterBase::kUnitStrength;
        p.angle = 0;
        p.distance = 0;
        break;
    case FilterKind::kBevel:
        p.color = 0xFFFFFFFFu;
        p.secondColor = 0xFF000000u;
        p.inner = 1;
        break;
    default:  // the gradient forms: no stops, type inner
        p.inner = 1;
        // Apply looks colours up in the ramp and not in the stops, so the ramp is built even
        // before any stop is set.
        f->BuildColorRamp();
        break;
    }
    return f;
}

}  // namespace

FilterEffect* NewScriptFilter(FilterKind kind) {
    switch (kind) {
    case FilterKind::kBlur: return new (std::nothrow) BlurFilter;
    case FilterKind::kConvolution: return new (std::nothrow) ConvolutionFilter;
    case FilterKind::kColorMatrix: return new (std::nothrow) ColorMatrixFilter;
    case FilterKind::kDisplacementMap: return new (std::nothrow) DisplacementMapFilter;
    default: return NewShadow(kind);
    }
}

// The self-comparison is false just for NaN, which is caught before clamping.
double ClampBlur(double value) { return value == value ? ClampDouble(value, 0.0, kMaxBlur) : 0.0; }

int32_t ClampQuality(int32_t value) { return value < 0 ? 0 : value > kMaxQuality ? kMaxQuality : value; }

int32_t StrengthOf(double value) {
    // 1.5 becomes 384. The range tests come before the cast because converting an out-of-range
    // double to int32_t is undefined; NaN fails the first test and gives 0.
    const double v = std::trunc(value * 256.0);
    if (!(v > 0)) return 0;
    return v > ShadowFilterBase::kMaxStrength ? ShadowFilterBase::kMaxStrength : int32_t(v);
}

double StrengthValue(int32_t strength) { return strength / 256.0; }

// Truncates, so 0.5 gives 127, while GradientAlphaByteOf rounds the same 127.5 up to 128. The
// negated comparison also sends NaN to 0.
uint8_t AlphaByteOf(double alpha) {
    if (!(alpha > 0)) return 0;
    return uint8_t(std::trunc((alpha > 1 ? 1 : alpha) * 255.0));
}

uint8_t GradientAlphaByteOf(double alpha) {
    const double v = alpha * 255.0 + 0.5;
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : uint8_t(std::trunc(v));
}

// Null and differently cased text such as "Inner" count as full, stored as inner 0 and onTop 1.
void SetBevelType(ShadowFilterBase* p, const char* text) {
    const bool inner = text && std::strcmp(text, "inner") == 0;
    const bool outer = text && std::strcmp(text, "outer") == 0;
    p->inner = inner ? 1 : 0;
    p->onTop = (inner || outer) ? 0 : 1;
}

const char* BevelTypeName(const ShadowFilterBase& p) {
    if (p.onTop) return "full";
    return p.inner ? "inner" : "outer";
}

int32_t DisplacementModeOf(const char* text) {
    static const char* const kNames[] = {"wrap", "clamp", "ignore", "color"};
    if (!text) return DisplacementMapFilter::kWrap;
    // Zero-filled, and names of 8 or more characters are turned away before the copy, so the text
    // always stays terminated.
    char lower[8] = {};
    size_t n = std::strlen(text);
    if (n >= sizeof lower) return DisplacementMapFilter::kWrap;
    // The cast matters because tolower is undefined for negative char values.
    for (size_t i = 0; i < n; i++) lower[i] = char(std::tolower(static_cast<unsigned char>(text[i])));
    for (int32_t mode = 1; mode < 4; mode++) {
        if (std::strcmp(lower, kNames[mode]) == 0) return mode;
    }
    return DisplacementMapFilter::kWrap;
}

const char* DisplacementModeName(int32_t mode) {
    switch (mode) {
    case DisplacementMapFilter::kWrap: return "wrap";
    case DisplacementMapFilter::kClamp: return "clamp";
    case DisplacementMapFilter::kIgnore: return "ignore";
    case DisplacementMapFilter::kColor: return "color";
    default: return "unknown";
    }
}

float ClampDisplacementScale(double value) {
    if (!(value == value)) return 0.0f;
    return float(ClampDouble(value, -DisplacementMapFilter::kMaxScale, DisplacementMapFilter::kMaxScale));
}

void SetGradientColors(ShadowFilter* f, const uint32_t* rgb, int32_t count) {
    GradientRecord& g = f->gradient;
    // Clamped before narrowing; otherwise 256 would wrap to a count of 0.
    g.count = uint8_t(count < 0 ? 0 : count > GradientRecord::kMaxStops ? GradientRecord::kMaxStops : count);
    for (int32_t i = 0; i < g.count; i++) {
        // Stops keep red in the low byte; the alpha byte stays.
        const uint32_t c = rgb[i];
        // Swaps red and blue: 0x112233 is stored as 0x332211 under the old alpha byte.
        g.colours[i] = (g.colours[i] & 0xFF000000u) | (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
    }
    f->BuildColorRamp();
}

// Never changes the count; a null or short array leaves the remaining stops opaque.
void SetGradientAlphas(ShadowFilter* f, const double* alphas, int32_t count) {
    GradientRecord& g = f->gradient;
    for (int32_t i = 0; i < g.count; i++) {
        const uint8_t a = (alphas && i < count) ? GradientAlphaByteOf(alphas[i]) : 255;
        g.colours[i] = (g.colours[i] & 0xFFFFFFu) | uint32_t(a) << 24;
    }
    f->BuildColorRamp();
}

void SetGradientRatios(ShadowFilter* f, const int32_t* ratios, int32_t count) {
    GradientRecord& g = f->gradient;
    // Lowering the count first keeps the loop inside the ratios array: 3 ratios for 5 stops leave
    // 3 stops.
    if (count < g.count) g.count = uint8_t(count < 0 ? 0 : count);
    for (int32_t i = 0; i < g.count; i++) g.ratios[i] = uint8_t(ratios[i] < 0 ? 0 : ratios[i] > 255 ? 255 : ratios[i]);
    f->BuildColorRamp();
}

}  // namespace filterparams
