// The filter list of place tags and button records: a count byte, then per filter a type
// byte and its fields, numbers little-endian, colours as red, green, blue, alpha bytes.
#include <cmath>
#include <cstring>
#include <new>

#include "render/Filter.h"
#include "render/FilterKinds.h"

namespace {

// Flag bits of the shadow family's last byte.
constexpr uint8_t kInnerBit = 0x80;
constexpr uint8_t kKnockoutBit = 0x40;
constexpr uint8_t kCompositeBit = 0x20;
// The same bit is the fifth bit of kPasses5, so the filter kind decides whether it means on-top or
// belongs to the pass count.
constexpr uint8_t kOnTopBit = 0x10;
constexpr uint8_t kPasses5 = 0x1F;
constexpr uint8_t kPasses4 = 0x0F;
// The convolution's flag byte.
constexpr uint8_t kPreserveAlphaBit = 0x01;
constexpr uint8_t kClampBit = 0x02;
// One in 16.16 fixed point: 4.0 is stored as 0x00040000.
constexpr double kFixedOne = 65536.0;

// A bounded reader: past the end it answers 0 and sets the error flag.
struct FilterByteReader {
    const uint8_t* data;
    int32_t position;
    int32_t end;
    bool error = false;

    // The test subtracts instead of adding to the position, so it cannot overflow. A failed read
    // moves nothing, so a shorter read may still succeed afterwards; the error flag stays set, and
    // callers go by it.
    bool Has(int32_t n) {
        if (end - position >= n) return true;
        error = true;
        return false;
    }
    uint8_t U8() { return Has(1) ? data[position++] : 0; }
    uint16_t U16() {
        if (!Has(2)) return 0;
        uint16_t v = uint16_t(data[position] | data[position + 1] << 8);
        position += 2;
        return v;
    }
    uint32_t U32() {
        if (!Has(4)) return 0;
        uint32_t v = uint32_t(data[position]) | uint32_t(data[position + 1]) << 8 |
                     uint32_t(data[position + 2]) << 16 | uint32_t(data[position + 3]) << 24;
        position += 4;
        return v;
    }
    // Without four bytes left: 0.0, the error flag, the position kept.
    float Float() {
        if (!Has(4)) return 0.0f;
        uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Separate declarators are evaluated left to right, which fixes the byte order. As operands of
    // one expression the four reads could run in any order.
    uint32_t ColorArgb() {
        uint32_t r = U8(), g = U8(), b = U8(), a = U8();
        return a << 24 | r << 16 | g << 8 | b;
    }
    double UnsignedFixed() { return U32() / kFixedOne; }
    // The cast reads the bits as signed before dividing: 0xFFFF8000 gives -0.5.
    double SignedFixed() { return int32_t(U32()) / kFixedOne; }
};

// Appends to the caller's vector. U8 keeps the low eight bits of its argument, and the wider
// numbers are built on that, low byte first, to mirror FilterByteReader.
struct FilterByteWriter {
    std::vector<uint8_t>* out;

    void U8(uint32_t v) { out->push_back(uint8_t(v)); }
    void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
    void Float(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(bits);
    }
    void ColorArgb(uint32_t argb) {
        U8(argb >> 16);
        U8(argb >> 8);
        U8(argb);
        U8(argb >> 24);
    }
    // Nearest 16.16 value within the field's range (NaN as 0).
    void UnsignedFixed(double v) {
        // The negated comparison catches NaN as well as zero and negative values. The upper limit
        // is tested before the cast, which would be undefined beyond it.
        double f = std::floor(v * kFixedOne + 0.5);
        U32(!(f > 0) ? 0u : f >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(f));
    }
    void SignedFixed(double v) {
        // Negative values are valid here, so NaN needs its own test. -1.5 becomes -98304, written
        // as 0xFFFE8000.
        double f = std::floor(v * kFixedOne + 0.5);
        int32_t i = !(f == f) ? 0 : f <= -2147483648.0 ? INT32_MIN : f >= 2147483647.0 ? INT32_MAX : int32_t(f);
        U32(uint32_t(i));
    }
};

int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Byte 0xB3 sets inner and compositeSource in both forms. With four-bit passes it also sets onTop
// and quality 3; with five bits it gives quality 19 and leaves onTop alone.
void ReadShadowFlags(FilterByteReader& r, ShadowFilterBase* p, bool fourBitPasses) {
    uint8_t flags = r.U8();
    p->inner = (flags & kInnerBit) != 0;
    p->knockout = (flags & kKnockoutBit) != 0;
    p->compositeSource = (flags & kCompositeBit) != 0;
    if (fourBitPasses) {
        p->onTop = (flags & kOnTopBit) != 0;
        p->quality = flags & kPasses4;
    } else {
        p->quality = flags & kPasses5;
    }
}

// The quality is clamped before it is merged, so that a large value cannot spill into the flag
// bits: 20 is written as 15 in the four-bit form.
void WriteShadowFlags(FilterByteWriter& w, const ShadowFilterBase& p, bool fourBitPasses) {
    uint32_t flags = (p.inner ? kInnerBit : 0) | (p.knockout ? kKnockoutBit : 0) |
                     (p.compositeSource ? kCompositeBit : 0);
    if (fourBitPasses) flags |= (p.onTop ? kOnTopBit : 0) | uint32_t(ClampInt(p.quality, 0, kPasses4));
    else flags |= uint32_t(ClampInt(p.quality, 0, kPasses5));
    w.U8(flags);
}

// The field can hold up to 0xFFFF; what exceeds 0xFF00 is cut to it, so the strength stays at
// 255.0 or below.
int32_t ReadStrength(FilterByteReader& r) {
    return ClampInt(r.U16(), 0, ShadowFilterBase::kMaxStrength);
}

// The fields after the colours, alike in every shadow kind (the glow has no angle and
// distance; bevels and the gradient forms have the on-top bit and four bits of passes).
void ReadShadowTail(FilterByteReader& r, ShadowFilterBase* p, FilterKind kind) {
    p->blurX = r.UnsignedFixed();
    p->blurY = r.UnsignedFixed();
    if (kind != FilterKind::kGlow) {
        p->angle = r.SignedFixed();
        p->distance = r.SignedFixed();
    }
    p->strength = ReadStrength(r);
    ReadShadowFlags(r, p, kind != FilterKind::kDropShadow && kind != FilterKind::kGlow);
}

// Must keep the field order of ReadShadowTail, including the angle and distance left out for the
// glow, since nothing in the bytes marks which fields are present.
void WriteShadowTail(FilterByteWriter& w, const ShadowFilterBase& p, FilterKind kind) {
    w.UnsignedFixed(p.blurX);
    w.UnsignedFixed(p.blurY);
    if (kind != FilterKind::kGlow) {
        w.SignedFixed(p.angle);
        w.SignedFixed(p.distance);
    }
    w.U16(uint32_t(ClampInt(p.strength, 0, 0xFFFF)));
    WriteShadowFlags(w, p, kind != FilterKind::kDropShadow && kind != FilterKind::kGlow);
}

// The kind selects the leading colour fields; the tail is common. The caller owns the returned
// filter, which may be half filled when the reader's error flag is set.
FilterEffect* ReadShadowKind(FilterByteReader& r, FilterKind kind) {
    ShadowFilter* f = new (std::nothrow) ShadowFilter(kind);
    if (!f) return nullptr;
    ShadowFilterBase& p = f->params;
    if (kind == FilterKind::kDropShadow || kind == FilterKind::kGlow) {
        p.color = r.ColorArgb();
    } else if (kind == FilterKind::kBevel) {
        p.color = r.ColorArgb();
        p.secondColor = r.ColorArgb();
    } else {  // the gradient forms: all stops are read, 16 kept
        int32_t n = r.U8();
        GradientRecord& g = f->gradient;
        for (int32_t i = 0; i < n; i++) {
            // ColorArgb returns red high, while the record wants red lowest, so red and blue
            // change places: 0xFF112233 is kept as 0xFF332211.
            uint32_t argb = r.ColorArgb();
            if (i < GradientRecord::kMaxStops)
                g.colours[i] = (argb >> 16 & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16 | (argb & 0xFF000000);
        }
        // The ratios follow after all the colours, hence a second pass. Stops beyond the kept ones
        // are still read, or the tail would start at the wrong byte.
        for (int32_t i = 0; i < n; i++) {
            uint8_t ratio = r.U8();
            if (i < GradientRecord::kMaxStops) g.ratios[i] = ratio;
        }
        g.count = uint8_t(n < GradientRecord::kMaxStops ? n : GradientRecord::kMaxStops);
    }
    ReadShadowTail(r, &p, kind);
    // The ramp is built from the gradient record, so this has to follow the reading of the stops.
    if (f->IsGradient()) f->BuildColorRamp();
    return f;
}

FilterEffect* ReadBlur(FilterByteReader& r) {
    BlurFilter* f = new (std::nothrow) BlurFilter;
    if (!f) return nullptr;
    f->blurX = r.UnsignedFixed();
    f->blurY = r.UnsignedFixed();
    // The passes sit in the upper five bits: 0x18 gives 3. The lower three bits are ignored.
    f->quality = r.U8() >> 3;
    return f;
}

FilterEffect* ReadConvolution(FilterByteReader& r) {
    ConvolutionFilter* f = new (std::nothrow) ConvolutionFilter;
    if (!f) return nullptr;
    // The sizes from the file are held apart from the filter's clamped ones: the loops below must
    // consume every tap in the file, even those not kept.
    int32_t fileColumns = r.U8();
    int32_t fileRows = r.U8();
    // A tag may claim 255 x 255 taps: the kernel keeps the 15 x 15 a script could make.
    f->SetMatrixSize(fileColumns, fileRows);
    f->divisor = r.Float();
    f->bias = r.Float();
    // For a 20 x 20 kernel 400 values are read and 225 kept; column 2 of row 1 lands at index 1 x
    // 15 + 2 = 17. The error test ends the loops early when a short input claims many taps.
    for (int32_t j = 0; j < fileRows && !r.error; j++) {
        for (int32_t i = 0; i < fileColumns && !r.error; i++) {
            float c = r.Float();
            if (i < f->columns && j < f->rows) f->coefficients[size_t(j * f->columns + i)] = c;
        }
    }
    f->defaultColor = r.ColorArgb();
    uint8_t flags = r.U8();
    f->preserveAlpha = (flags & kPreserveAlphaBit) != 0;
    f->clamp = (flags & kClampBit) != 0;
    return f;
}

FilterEffect* ReadColorMatrix(FilterByteReader& r) {
    ColorMatrixFilter* f = new (std::nothrow) ColorMatrixFilter;
    if (!f) return nullptr;
    for (float& m : f->matrix) m = r.Float();
    // Derives the alpha-only and integer forms, so it must run after all 20 values are in.
    f->PrepareMatrix();
    return f;
}

// One filter of the type, or null for a type without fields (and on failure).
FilterEffect* ReadFilter(FilterByteReader& r, int32_t type) {
    // The type byte is cast straight to FilterKind, so the enum's values must equal the file's
    // numbers. An unlisted type consumes nothing beyond its type byte.
    switch (type) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 7: return ReadShadowKind(r, static_cast<FilterKind>(type));
    case 1: return ReadBlur(r);
    case 5: return ReadConvolution(r);
    case 6: return ReadColorMatrix(r);
    default: return nullptr;
    }
}

void WriteShadowKind(FilterByteWriter& w, const ShadowFilter& f) {
    const ShadowFilterBase& p = f.params;
    const FilterKind kind = f.FilterType();
    if (kind == FilterKind::kDropShadow || kind == FilterKind::kGlow) {
        w.ColorArgb(p.color);
    } else if (kind == FilterKind::kBevel) {
        w.ColorArgb(p.color);
        w.ColorArgb(p.secondColor);
    } else {
        const GradientRecord& g = f.gradient;
        w.U8(g.count);
        for (int32_t i = 0; i < g.count; i++) {
            // No swap is needed on this side: 0xFF332211 goes out as 11 22 33 FF.
            const uint32_t c = g.colours[i];  // red lowest: the file's byte order
            w.U8(c);
            w.U8(c >> 8);
            w.U8(c >> 16);
            w.U8(c >> 24);
        }
        for (int32_t i = 0; i < g.count; i++) w.U8(g.ratios[i]);
    }
    WriteShadowTail(w, p, kind);
}

// The casts rely on FilterType alone. The default takes whatever remains for a shadow kind, so a
// displacement map must not be passed in; WriteToBytes skips it.
void WriteFilter(FilterByteWriter& w, const FilterEffect& filter) {
    switch (filter.FilterType()) {
    case FilterKind::kBlur: {
        const auto& f = static_cast<const BlurFilter&>(filter);
        w.UnsignedFixed(f.blurX);
        w.UnsignedFixed(f.blurY);
        // Clamped to 31 so that the shifted value fits the byte: quality 3 is written as 0x18, and
        // ReadBlur shifts it back.
        w.U8(uint32_t(ClampInt(f.quality, 0, kPasses5)) << 3);
        break;
    }
    case FilterKind::kConvolution: {
        const auto& f = static_cast<const ConvolutionFilter&>(filter);
        w.U8(uint32_t(f.columns));
        w.U8(uint32_t(f.rows));
        w.Float(f.divisor);
        w.Float(f.bias);
        const size_t taps = size_t(f.columns * f.rows);
        // The coefficient count can differ from columns x rows, as SetMatrixSize keeps the old
        // ones when the kernel shrinks. Exactly columns x rows values must follow the size bytes,
        // so missing ones go out as 0.
        for (size_t i = 0; i < taps; i++) w.Float(i < f.coefficients.size() ? f.coefficients[i] : 0.0f);
        w.ColorArgb(f.defaultColor);
        w.U8((f.preserveAlpha ? kPreserveAlphaBit : 0) | (f.clamp ? kClampBit : 0));
        break;
    }
    case FilterKind::kColorMatrix: {
        const auto& f = static_cast<const ColorMatrixFilter&>(filter);
        for (float m : f.matrix) w.Float(m);
        break;
    }
    default: WriteShadowKind(w, static_cast<const ShadowFilter&>(filter)); break;
    }
}

}  // namespace

// Returns the bytes used up to the end of the last whole filter and appends to the list without
// emptying it. Null data or a length of 0 or less fails at the count byte: the result is 0 and
// truncated is set.
int32_t FilterList::ReadFromBytes(const uint8_t* data, int32_t length, bool* truncated) {
    FilterByteReader r{data, 0, data ? (length > 0 ? length : 0) : 0};
    int32_t whole = 0;
    int32_t n = r.U8();
    if (!r.error) whole = r.position;
    for (int32_t i = 0; i < n && !r.error; i++) {
        int32_t type = r.U8();
        if (r.error) break;
        FilterEffect* filter = ReadFilter(r, type);
        if (r.error) {
            delete filter;  // cut short: the list ends at the last whole filter
            break;
        }
        // A type without fields also advances the count of bytes used, though nothing is appended
        // for it.
        whole = r.position;
        if (filter) Append(filter);
    }
    if (truncated) *truncated = r.error;
    return whole;
}

// The count byte comes first, so one pass counts the filters that have an encoding before a second
// writes them.
void FilterList::WriteToBytes(std::vector<uint8_t>* out) const {
    FilterByteWriter w{out};
    int32_t encodable = 0;
    for (const FilterEffect* f = first; f; f = f->next) {
        if (f->FilterType() != FilterKind::kDisplacementMap) encodable++;
    }
    w.U8(uint32_t(encodable > 255 ? 255 : encodable));
    int32_t written = 0;
    // Stops at 255 filters to agree with the count byte: of 300 encodable ones the first 255 are
    // written.
    for (const FilterEffect* f = first; f && written < 255; f = f->next) {
        if (f->FilterType() == FilterKind::kDisplacementMap) continue;
        w.U8(uint32_t(f->FilterType()));
        WriteFilter(w, *f);
        written++;
    }
}
