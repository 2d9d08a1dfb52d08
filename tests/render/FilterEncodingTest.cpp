/*
 * Checks the byte encoding of filter lists in both directions. Makers build one filter of each
 * encodable kind from values the encoding can hold, and the round-trip tests write them, read them
 * back and compare. Hand-written bytes then pin down field order, bit positions and limits, which
 * a round trip alone cannot do, since a writer and a reader could agree on the same wrong layout.
 * The remaining tests cover cut input, copying, comparison and class names.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "render/Filter.h"
#include "render/FilterKinds.h"

namespace {

// Values that 16.16 holds exactly, so that a round trip compares equal.
ShadowFilter* Shadow(FilterKind kind) {
    ShadowFilter* f = new ShadowFilter(kind);
    ShadowFilterBase& p = f->params;
    if (!f->IsGradient()) p.color = 0x80112233;  // the gradient forms carry stops instead
    p.blurX = 5.25;
    // 65535.5 is beyond the signed 16.16 range, so it survives only if blurs are read as unsigned.
    // The negative angle and distance below need signed reading.
    p.blurY = 65535.5;
    // The largest pass count each layout holds: five bits give 31 for a drop shadow or glow, four
    // bits give 15 for the others, whose flags also include onTop.
    p.quality = kind == FilterKind::kDropShadow || kind == FilterKind::kGlow ? 31 : 15;
    p.strength = 0x1A0;
    p.inner = 1;
    p.knockout = 0;
    p.compositeSource = 0;
    if (kind != FilterKind::kGlow) {
        p.angle = -0.75;
        p.distance = -12.5;
    }
    if (kind == FilterKind::kBevel) p.secondColor = 0x40ABCDEF;
    if (kind == FilterKind::kBevel || f->IsGradient()) p.onTop = 1;
    if (f->IsGradient()) {
        f->gradient.count = 3;
        const uint32_t colours[] = {0xFF0000FF, 0x8000FF00, 0x00FF0000};
        const uint8_t ratios[] = {0, 100, 255};
        for (int i = 0; i < 3; i++) {
            f->gradient.colours[i] = colours[i];
            f->gradient.ratios[i] = ratios[i];
        }
        f->BuildColorRamp();
    }
    return f;
}

FilterEffect* Blur() {
    BlurFilter* f = new BlurFilter;
    f->blurX = 0.5;
    f->blurY = 300.125;
    f->quality = 3;
    return f;
}

FilterEffect* Convolution() {
    ConvolutionFilter* f = new ConvolutionFilter;
    // Gives coefficients room for 3 x 2 values, so it has to come before the loop that writes six
    // of them.
    f->SetMatrixSize(3, 2);
    for (int i = 0; i < 6; i++) f->coefficients[size_t(i)] = float(i) - 2.5f;
    f->divisor = 7.0f;
    f->bias = -3.25f;
    f->preserveAlpha = 0;
    f->clamp = 1;
    f->defaultColor = 0x7F010203;
    return f;
}

FilterEffect* ColorMatrix() {
    ColorMatrixFilter* f = new ColorMatrixFilter;
    for (int i = 0; i < 20; i++) f->matrix[i] = float(i) * 0.5f - 3.0f;
    f->PrepareMatrix();
    return f;
}

using Maker = FilterEffect* (*)();
struct KindCase {
    const char* name;
    // A plain function pointer, so a lambda in the table must return exactly FilterEffect*, which
    // is why the shadow entries cast.
    Maker make;
};

// Must stay in the order of the kind numbers, from 0 for the drop shadow to 7 for the gradient
// bevel: AllKindsInOneListKeepTheirOrder compares positions with kinds.
const KindCase kKinds[] = {
    {"drop shadow", [] { return static_cast<FilterEffect*>(Shadow(FilterKind::kDropShadow)); }},
    {"blur", Blur},
    {"glow", [] { return static_cast<FilterEffect*>(Shadow(FilterKind::kGlow)); }},
    {"bevel", [] { return static_cast<FilterEffect*>(Shadow(FilterKind::kBevel)); }},
    {"gradient glow", [] { return static_cast<FilterEffect*>(Shadow(FilterKind::kGradientGlow)); }},
    {"convolution", Convolution},
    {"colour matrix", ColorMatrix},
    {"gradient bevel", [] { return static_cast<FilterEffect*>(Shadow(FilterKind::kGradientBevel)); }},
};

std::vector<uint8_t> Encode(const FilterList& list) {
    std::vector<uint8_t> bytes;
    list.WriteToBytes(&bytes);
    return bytes;
}

TEST(FilterEncoding, EveryKindRoundTripsAndClones) {
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.name);
        FilterList list;
        list.Append(k.make());
        std::vector<uint8_t> bytes = Encode(list);
        FilterList back;
        // Starts as true, so the check below proves that the reader clears it for a complete list.
        bool truncated = true;
        EXPECT_EQ(back.ReadFromBytes(bytes.data(), int32_t(bytes.size()), &truncated), int32_t(bytes.size()));
        EXPECT_FALSE(truncated);
        ASSERT_EQ(back.count, 1);
        EXPECT_EQ(back.first->FilterType(), list.first->FilterType());
        EXPECT_TRUE(back.Equals(list));
        EXPECT_EQ(Encode(back), bytes);
        std::unique_ptr<FilterEffect> copy(list.first->Clone());
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->Equals(*list.first));
        EXPECT_EQ(copy->next, nullptr);
    }
}

TEST(FilterEncoding, AllKindsInOneListKeepTheirOrder) {
    FilterList list;
    for (const KindCase& k : kKinds) list.Append(k.make());
    std::vector<uint8_t> bytes = Encode(list);
    FilterList back;
    back.ReadFromBytes(bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(back.count, 8);
    int32_t kind = 0;
    for (FilterEffect* f = back.first; f; f = f->next) EXPECT_EQ(int32_t(f->FilterType()), kind++);
    EXPECT_TRUE(back.Equals(list));
}

TEST(FilterEncoding, DropShadowFieldsFromHandWrittenBytes) {
    // Numbers are little-endian with 16 fraction bits: 00 80 02 00 is 0x00028000, and 0x28000 /
    // 65536 = 2.5. The strength has 8 fraction bits: 0x0180 / 256 = 1.5. The last byte, 0xA3, is
    // 101 00011 in bits: inner set, knockout clear, composite source set, then 3 in the low five.
    const std::vector<uint8_t> bytes = {
        1, 0,                     // one drop shadow
        0x10, 0x20, 0x30, 0x40,   // red, green, blue, alpha
        0x00, 0x80, 0x02, 0x00,   // blur x 2.5
        0x00, 0x00, 0x03, 0x00,   // blur y 3
        0x00, 0x00, 0xFF, 0xFF,   // angle -1
        0x00, 0x40, 0x04, 0x00,   // distance 4.25
        0x80, 0x01,               // strength 1.5
        0xA3,                     // inner, composite source, 3 passes
    };
    FilterList list;
    EXPECT_EQ(list.ReadFromBytes(bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
    ASSERT_EQ(list.count, 1);
    const auto* f = static_cast<const ShadowFilter*>(list.first);
    EXPECT_EQ(f->FilterType(), FilterKind::kDropShadow);
    EXPECT_EQ(f->params.color, 0x40102030u);
    // A drop shadow's bytes hold no second colour, so opaque black is what remains here.
    EXPECT_EQ(f->params.secondColor, 0xFF000000u);
    EXPECT_EQ(f->params.blurX, 2.5);
    EXPECT_EQ(f->params.blurY, 3.0);
    EXPECT_EQ(f->params.angle, -1.0);
    EXPECT_EQ(f->params.distance, 4.25);
    EXPECT_EQ(f->params.strength, 0x180);
    EXPECT_EQ(f->params.inner, 1);
    EXPECT_EQ(f->params.knockout, 0);
    EXPECT_EQ(f->params.compositeSource, 1);
    EXPECT_EQ(f->params.quality, 3);
    EXPECT_EQ(f->params.twoSided, 0);
}

TEST(FilterEncoding, BevelFromBytesIsTwoSidedWithFourBitPasses) {
    std::vector<uint8_t> bytes = {1, 3, 1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 16; i++) bytes.push_back(0);
    // 0x5F is 0101 1111 in bits: inner clear, knockout set, composite source clear, on top set,
    // and 15 in the low four. Read with a drop shadow's five-bit count it would give 31 passes.
    bytes.insert(bytes.end(), {0x00, 0x01, 0x5F});  // strength 1; knockout, on top, 15 passes
    FilterList list;
    list.ReadFromBytes(bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(list.count, 1);
    const auto* f = static_cast<const ShadowFilter*>(list.first);
    EXPECT_EQ(f->params.color, 0x04010203u);
    EXPECT_EQ(f->params.secondColor, 0x08050607u);
    EXPECT_EQ(f->params.twoSided, 1);
    EXPECT_EQ(f->params.knockout, 1);
    EXPECT_EQ(f->params.onTop, 1);
    EXPECT_EQ(f->params.compositeSource, 0);
    EXPECT_EQ(f->params.quality, 15);
}

TEST(FilterEncoding, TypesWithoutFieldsAddNothingAndTheNextByteIsAType) {
    // Count 3: types 8 and 200 read nothing, then a blur.
    const std::vector<uint8_t> bytes = {3, 8, 200, 1, 0, 0, 4, 0, 0, 0, 4, 0, 0x08};
    FilterList list;
    EXPECT_EQ(list.ReadFromBytes(bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.first->FilterType(), FilterKind::kBlur);
    // The pass count sits above the low three bits: 0x08 >> 3 = 1.
    EXPECT_EQ(static_cast<const BlurFilter*>(list.first)->quality, 1);
    // Count 2 with type 8 first: the list ends with the one blur.
    const std::vector<uint8_t> two = {2, 8, 1, 0, 0, 4, 0, 0, 0, 4, 0, 0x08};
    FilterList second;
    second.ReadFromBytes(two.data(), int32_t(two.size()));
    EXPECT_EQ(second.count, 1);
}

TEST(FilterEncoding, BlurOfAllOnesReadsAsNearly65536) {
    const std::vector<uint8_t> bytes = {1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 1, 0, 0x08};
    FilterList list;
    list.ReadFromBytes(bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(list.count, 1);
    // Read as signed, these bytes would give -1 / 65536.
    EXPECT_DOUBLE_EQ(static_cast<const BlurFilter*>(list.first)->blurX, 4294967295.0 / 65536.0);
}

TEST(FilterEncoding, GradientOfTwentyStopsReadsAllAndKeepsSixteen) {
    std::vector<uint8_t> bytes = {1, 4, 20};
    for (int i = 0; i < 20; i++) bytes.insert(bytes.end(), {uint8_t(i), 0, 0, 255});
    for (int i = 0; i < 20; i++) bytes.push_back(uint8_t(i * 10));
    for (int i = 0; i < 16; i++) bytes.push_back(0);
    bytes.insert(bytes.end(), {0x00, 0x01, 0x81});
    bytes.push_back(1);  // a following byte that is not part of the list
    FilterList list;
    // The 3 leading bytes, 80 of colours, 20 of ratios, 16 for blurs, angle and distance and 3 at
    // the end make 122. Stopping after sixteen stops would shift the later fields and give wrong
    // flags.
    EXPECT_EQ(list.ReadFromBytes(bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()) - 1);
    ASSERT_EQ(list.count, 1);
    const auto* f = static_cast<const ShadowFilter*>(list.first);
    EXPECT_EQ(f->gradient.count, 16);
    // A stop keeps its first byte lowest: 0F 00 00 FF becomes 0xFF00000F. A shadow's color instead
    // moves the first byte to bits 16 to 23.
    EXPECT_EQ(f->gradient.colours[15], 0xFF00000Fu);
    EXPECT_EQ(f->gradient.ratios[15], 150);
    EXPECT_EQ(f->params.inner, 1);
    EXPECT_EQ(f->params.quality, 1);
    EXPECT_EQ(f->params.twoSided, 0);
}

TEST(FilterEncoding, ConvolutionSidesFromBytesAreLimitedToFifteen) {
    // 17 columns by 1 row: all 17 floats are read, 15 kept.
    std::vector<uint8_t> bytes = {1, 5, 17, 1, 0, 0, 0x80, 0x3F, 0, 0, 0, 0};
    for (int i = 0; i < 17; i++) {
        const float v = float(i + 1);
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    bytes.insert(bytes.end(), {1, 2, 3, 4, 0x03});
    FilterList list;
    EXPECT_EQ(list.ReadFromBytes(bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
    ASSERT_EQ(list.count, 1);
    const auto* f = static_cast<const ConvolutionFilter*>(list.first);
    EXPECT_EQ(f->columns, 15);
    EXPECT_EQ(f->rows, 1);
    ASSERT_EQ(f->coefficients.size(), 15u);
    // The values run from 1 to 17, so 15 in the last place shows that the first fifteen are kept
    // and the other two dropped.
    EXPECT_EQ(f->coefficients[14], 15.0f);
    EXPECT_EQ(f->divisor, 1.0f);
    EXPECT_EQ(f->defaultColor, 0x04010203u);
    EXPECT_EQ(f->preserveAlpha, 1);
    EXPECT_EQ(f->clamp, 1);
}

TEST(FilterEncoding, CutListsEndAtTheLastWholeFilter) {
    FilterList list;
    list.Append(Blur());
    list.Append(ColorMatrix());
    list.Append(Shadow(FilterKind::kGradientBevel));
    const std::vector<uint8_t> bytes = Encode(list);
    // One count byte, then a type byte before each filter's fields: the blur ends at 11 and the
    // matrix, with its 20 floats, at 92.
    const int32_t blurEnd = 1 + 1 + 9, matrixEnd = blurEnd + 1 + 80;
    for (int32_t length = 0; length < int32_t(bytes.size()); length++) {
        SCOPED_TRACE(length);
        FilterList cut;
        bool truncated = false;
        // The used length goes back to the end of the last whole filter: of 50 bytes, 11 are used
        // and the begun matrix is given up. Even a cut at exactly 11 or 92 is truncated, because
        // the count byte promises three filters. With no whole filter only the count byte is used,
        // if there is one.
        const int32_t used = cut.ReadFromBytes(bytes.data(), length, &truncated);
        EXPECT_TRUE(truncated);
        const int32_t whole = length >= matrixEnd ? 2 : length >= blurEnd ? 1 : 0;
        EXPECT_EQ(cut.count, whole);
        EXPECT_EQ(used, whole == 2 ? matrixEnd : whole == 1 ? blurEnd : length > 0 ? 1 : 0);
    }
}

TEST(FilterEncoding, CopyAndCompareLists) {
    FilterList a;
    a.Append(Blur());
    a.Append(Convolution());
    // Copying a list onto itself must not clear it before it is read.
    a.CopyFrom(a);
    EXPECT_EQ(a.count, 2);
    FilterList b;
    b.Append(ColorMatrix());
    b.CopyFrom(a);
    EXPECT_TRUE(b.Equals(a));
    EXPECT_NE(b.first, a.first);
    FilterList swapped;
    swapped.Append(Convolution());
    swapped.Append(Blur());
    EXPECT_FALSE(swapped.Equals(a));
    static_cast<BlurFilter*>(b.first)->blurX = std::numeric_limits<double>::quiet_NaN();
    FilterList nan;
    nan.CopyFrom(b);
    EXPECT_FALSE(nan.Equals(b));  // NaN is never equal
    // Holds although blurX is NaN, so a list compared with itself cannot be judged by its values
    // alone.
    EXPECT_TRUE(nan.Equals(nan));
    b.Clear();
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(b.first, nullptr);
}

TEST(FilterEncoding, ScriptClassNamesByKind) {
    EXPECT_STREQ(FilterEffect::ScriptClassNameOf(FilterKind::kDropShadow), "kibra.filters.DropShadowFilter");
    EXPECT_STREQ(FilterEffect::ScriptClassNameOf(FilterKind::kGradientBevel), "kibra.filters.GradientBevelFilter");
    EXPECT_STREQ(FilterEffect::ScriptClassNameOf(FilterKind::kDisplacementMap),
                 "kibra.filters.DisplacementMapFilter");
    DisplacementMapFilter map;
    EXPECT_STREQ(map.ScriptClassName(), "kibra.filters.DisplacementMapFilter");
    // The map has no encoding: a list of it writes no filter.
    FilterList list;
    list.Append(new DisplacementMapFilter);
    list.Append(Blur());
    const std::vector<uint8_t> bytes = Encode(list);
    ASSERT_FALSE(bytes.empty());
    // The count covers only the filters that are written: 1 here, not the 2 in the list, or a
    // reader would expect a second filter that never comes.
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 1);
}

}  // namespace
