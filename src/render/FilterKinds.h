#pragma once
// The filter kinds and their parameters. Drawing: blur in FilterBlur.cpp, the shadow
// family in FilterShadow.cpp, convolution and colour matrix in FilterConvolution.cpp and
// FilterColorMatrix.cpp, the displacement map in FilterDisplacement.cpp.

#include <cstdint>
#include <vector>

#include "render/Filter.h"
#include "render/GradientFill.h"

class BitmapData;

// The parameter record shared by drop shadow, glow, bevel and the gradient forms.
struct ShadowFilterBase {
    static constexpr int32_t kMaxStrength = 0xFF00;  // 8.8: 255.0
    static constexpr int32_t kUnitStrength = 0x100;

    uint32_t color = 0xFF000000;        // ARGB, not premultiplied; a bevel's highlight
    uint32_t secondColor = 0xFF000000;  // a bevel's shadow
    double blurX = 4;
    double blurY = 4;
    int32_t quality = 1;
    int32_t strength = kUnitStrength;
    double angle = 0;  // radians
    double distance = 0;
    uint8_t inner = 0;
    uint8_t knockout = 0;
    uint8_t compositeSource = 1;  // 0 hides the object
    uint8_t twoSided = 0;
    uint8_t onTop = 0;

    bool operator==(const ShadowFilterBase& o) const;
};

// Drop shadow, glow, bevel and both gradient forms: one drawing routine.
class ShadowFilter : public FilterEffect {
public:
    explicit ShadowFilter(FilterKind kind);
    FilterKind FilterType() const override { return kind; }
    void GetOutputRect(const Rect& bounds, const Rect& in, Rect* out, int32_t unit, FilterScale scale) const override;
    bool Apply(DibSurface* source, const Rect& sourceRect, DibSurface* destination, Point destinationPoint,
               const Rect& bounds, FilterScale scale) override;
    FilterEffect* Clone() const override;
    bool Equals(const FilterEffect& other) const override;

    // The premultiplied ramp from the gradient record (gradient kinds).
    void BuildColorRamp();
    bool IsGradient() const { return kind == FilterKind::kGradientGlow || kind == FilterKind::kGradientBevel; }

    // The offset vector: whole pixels and 1/256 parts (0..255).
    struct Offset {
        int32_t ox, oy, fx, fy;
    };
    Offset ComputeOffset(FilterScale scale) const;

    ShadowFilterBase params;
    GradientRecord gradient;  // colours as bytes red, green, blue, alpha (red lowest)
    uint32_t ramp[GradientRamp::kEntries] = {};

private:
    FilterKind kind;
};

using DropShadowFilter = ShadowFilter;
using GlowFilter = ShadowFilter;
using BevelFilter = ShadowFilter;
using GradientFilter = ShadowFilter;

class BlurFilter : public FilterEffect {
public:
    FilterKind FilterType() const override { return FilterKind::kBlur; }
    void GetOutputRect(const Rect& bounds, const Rect& in, Rect* out, int32_t unit, FilterScale scale) const override;
    bool Apply(DibSurface* source, const Rect& sourceRect, DibSurface* destination, Point destinationPoint,
               const Rect& bounds, FilterScale scale) override;
    FilterEffect* Clone() const override;
    bool Equals(const FilterEffect& other) const override;

    double blurX = 4;
    double blurY = 4;
    int32_t quality = 1;
};

class ConvolutionFilter : public FilterEffect {
public:
    static constexpr int32_t kMaxSide = 15;

    FilterKind FilterType() const override { return FilterKind::kConvolution; }
    void GetOutputRect(const Rect& bounds, const Rect& in, Rect* out, int32_t unit, FilterScale scale) const override;
    bool Apply(DibSurface* source, const Rect& sourceRect, DibSurface* destination, Point destinationPoint,
               const Rect& bounds, FilterScale scale) override;
    FilterEffect* Clone() const override;
    bool Equals(const FilterEffect& other) const override;

    // Stores both (clamped to 0..15); a larger product grows the coefficients with
    // zeros, a smaller one keeps them.
    void SetMatrixSize(int32_t columns, int32_t rows);

    int32_t columns = 0;
    int32_t rows = 0;
    std::vector<float> coefficients;  // row by row; size() is the coefficient count
    float divisor = 1.0f;
    float bias = 0.0f;
    uint8_t preserveAlpha = 1;
    uint8_t clamp = 1;
    uint32_t defaultColor = 0;  // ARGB, not premultiplied
};

class ColorMatrixFilter : public FilterEffect {
public:
    static constexpr int32_t kCoefficients = 20;

    ColorMatrixFilter();
    FilterKind FilterType() const override { return FilterKind::kColorMatrix; }
    void GetOutputRect(const Rect& bounds, const Rect& in, Rect* out, int32_t unit, FilterScale scale) const override;
    bool Apply(DibSurface* source, const Rect& sourceRect, DibSurface* destination, Point destinationPoint,
               const Rect& bounds, FilterScale scale) override;
    FilterEffect* Clone() const override;
    bool Equals(const FilterEffect& other) const override;

    void SetIdentity();
    // After every change of the 20 values: the alpha-only and integer forms.
    void PrepareMatrix();

    float matrix[kCoefficients];  // red, green, blue, alpha rows: 4 factors and an offset
    uint8_t integerReady = 0;
    uint8_t alphaOnly = 0;
    // The integer form: factors x 2048 by [output channel][input channel r, g, b, a],
    // offsets x 4 + 2 for red, green, blue, alpha.
    int16_t factors16[4][4] = {};
    int16_t offsets16[4] = {};
};

class DisplacementMapFilter : public FilterEffect {
public:
    enum Mode : int32_t { kWrap = 0, kClamp = 1, kIgnore = 2, kColor = 3 };
    // Components, by bit.
    static constexpr int32_t kRed = 1, kGreen = 2, kBlue = 4, kAlpha = 8;
    static constexpr float kMaxScale = 65535.0f;

    DisplacementMapFilter() = default;
    ~DisplacementMapFilter() override;
    FilterKind FilterType() const override { return FilterKind::kDisplacementMap; }
    void GetOutputRect(const Rect& bounds, const Rect& in, Rect* out, int32_t unit, FilterScale scale) const override;
    bool Apply(DibSurface* source, const Rect& sourceRect, DibSurface* destination, Point destinationPoint,
               const Rect& bounds, FilterScale scale) override;
    FilterEffect* Clone() const override;
    bool Equals(const FilterEffect& other) const override;

    // Holds the bitmap as one of its users (null for none), releasing the old one.
    void SetMap(BitmapData* bitmap);
    BitmapData* Map() const { return map; }

    int32_t mapPointX = 0;
    int32_t mapPointY = 0;
    int32_t componentX = 0;
    int32_t componentY = 0;
    float scaleX = 0;
    float scaleY = 0;
    int32_t mode = kWrap;
    uint32_t color = 0;  // ARGB, not premultiplied

private:
    // The largest |channel - 128| of the map on each axis, computed once.
    void ComputeMaxima() const;
    BitmapData* map = nullptr;
    mutable int32_t maxX = 0, maxY = 0;
    mutable bool maximaKnown = false;
};
