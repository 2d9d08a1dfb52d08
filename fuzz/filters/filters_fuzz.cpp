// Filter lists as tags carry them, and filters made with script arguments, run over a
// small image: no read outside the data or the surfaces, a list written back reads as
// the same bytes, the plain and SSE2 forms give the same bytes, and a script's list set
// on a display object (displacement maps too) reads back as it was given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "movie/ObjectFilters.h"
#include "movie/PlacedObject.h"
#include "platform/DibSurface.h"
#include "render/BitmapData.h"
#include "render/Filter.h"
#include "render/FilterKinds.h"
#include "render/FilterParameters.h"
#include "render/RenderTables.h"

namespace {

// Turns one input into filters by one of two routes, reading tag bytes as a filter list or
// building up to three filters from script-style values, and aborts when a check fails. A Bytes
// cursor passed by reference deals out the choices, so the order of reads is the input format.
// Filters from both routes go through RunOver, which compares the two drawing forms on copies and
// then draws for real, so later filters meet surfaces that earlier ones changed. An exhausted
// cursor yields zeros without moving, so short or empty input still decodes.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t U8() { return at < size ? data[at++] : 0; }
    // The low three bits of the first byte choose the class of value and bit 3 the sign of the
    // huge one: 0x0B gives 1e300, 0x03 gives -1e300. Kinds 4 to 7 take eight more bytes, highest
    // first, as raw double bits, so infinities and denormals can occur too.
    double Number() {
        uint8_t kind = U8();
        switch (kind & 7) {
        case 0: return double(int8_t(U8()));
        case 1: return U8() / 16.0;
        case 2: return __builtin_nan("");
        case 3: return (kind & 8) ? 1e300 : -1e300;
        default: {
            uint64_t bits = 0;
            for (int i = 0; i < 8; i++) bits = bits << 8 | U8();
            double d;
            std::memcpy(&d, &bits, 8);
            return d;
        }
        }
    }
};

// The filter into a copy of the destination with the plain forms and then with the SSE2
// forms: the same bytes.
void CompareForms(FilterEffect* filter, DibSurface* source, const Rect& sourceRect, const DibSurface* destination,
                  Point at, FilterScale scale) {
    const size_t bytes = size_t(destination->rowBytes) * size_t(destination->height);
    DibSurface plain(nullptr, destination->width, destination->height, destination->format, nullptr, 0);
    DibSurface fast(nullptr, destination->width, destination->height, destination->format, nullptr, 0);
    std::memcpy(plain.bits, destination->bits, bytes);
    std::memcpy(fast.bits, destination->bits, bytes);
    // The switch stays set after the call, so it is turned off before the second run; left on,
    // both runs would use the plain forms and the comparison would prove nothing.
    ForcePlainForms(true);
    const bool plainDone = filter->Apply(source, sourceRect, &plain, at, Rect::Of(0, 32, 0, 32), scale);
    ForcePlainForms(false);
    const bool fastDone = filter->Apply(source, sourceRect, &fast, at, Rect::Of(0, 32, 0, 32), scale);
    if (plainDone != fastDone || std::memcmp(plain.bits, fast.bits, bytes) != 0) abort();
}

void RunOver(FilterEffect* filter, Bytes& in, DibSurface* source, DibSurface* destination) {
    const FilterScale scale{0.5 + (in.U8() & 7) * 0.5, 0.5 + (in.U8() & 7) * 0.5};
    // Offsets run from -8 to 31, so the result can hang over the edges of the 32 pixel
    // destination.
    const int32_t x = in.U8() % 40 - 8, y = in.U8() % 40 - 8;
    // Each edge moves in by at most 7 from the 24 by 24 source, which leaves at least 10 pixels
    // each way.
    const Rect sourceRect = Rect::Of(in.U8() % 8, 24 - in.U8() % 8, in.U8() % 8, 24 - in.U8() % 8);
    Rect out;
    // Called only to exercise it: the rectangle is not used afterwards. The fourth argument is 1
    // or 20.
    filter->GetOutputRect(Rect::Of(0, 32, 0, 32), sourceRect, &out, 1 + (in.U8() & 1) * 19, scale);
    CompareForms(filter, source, sourceRect, destination, Point{x, y}, scale);
    filter->Apply(source, sourceRect, destination, Point{x, y}, Rect::Of(0, 32, 0, 32), scale);
    filter->Apply(source, sourceRect, source, Point{x, y}, Rect::Of(0, 24, 0, 24), scale);  // in place
}

// Script-made filters: every parameter through its clamp.
FilterEffect* ScriptFilter(Bytes& in, BitmapData* map) {
    const FilterKind kind = FilterKind(in.U8() % 9);
    FilterEffect* f = filterparams::NewScriptFilter(kind);
    if (!f) return nullptr;
    switch (kind) {
    case FilterKind::kBlur: {
        auto* b = static_cast<BlurFilter*>(f);
        b->blurX = filterparams::ClampBlur(in.Number());
        b->blurY = filterparams::ClampBlur(in.Number());
        b->quality = filterparams::ClampQuality(int8_t(in.U8()));
        break;
    }
    case FilterKind::kConvolution: {
        auto* c = static_cast<ConvolutionFilter*>(f);
        // The size is set before the coefficients are filled, since the loop below walks them as
        // they stand. Signed bytes let negative sizes through to the call.
        c->SetMatrixSize(int8_t(in.U8()), int8_t(in.U8()));
        for (float& v : c->coefficients) v = float(in.Number());
        c->divisor = float(in.Number());
        c->bias = float(in.Number());
        c->preserveAlpha = in.U8() & 1;
        c->clamp = in.U8() & 1;
        c->defaultColor = uint32_t(in.U8()) << 24 | uint32_t(in.U8()) << 8;
        break;
    }
    case FilterKind::kColorMatrix: {
        auto* m = static_cast<ColorMatrixFilter*>(f);
        // Makes 0 to 20 writes at chosen indexes; an index may repeat, and the later value wins.
        // PrepareMatrix follows the last write so that it sees the final entries.
        for (int i = in.U8() % 21; i > 0; i--) m->matrix[in.U8() % 20] = float(in.Number());
        m->PrepareMatrix();
        break;
    }
    case FilterKind::kDisplacementMap: {
        auto* d = static_cast<DisplacementMapFilter*>(f);
        // Half of the choices leave the filter without a map, so drawing is tried that way too.
        if (in.U8() & 1) d->SetMap(map);
        d->mapPointX = int8_t(in.U8());
        d->mapPointY = int8_t(in.U8());
        d->componentX = in.U8() & 15;
        d->componentY = in.U8() & 15;
        d->scaleX = filterparams::ClampDisplacementScale(in.Number());
        d->scaleY = filterparams::ClampDisplacementScale(in.Number());
        // The remainder keeps the sign of the byte, so modes run from -4 to 4: 0xFF is -1 and
        // stays -1.
        d->mode = int8_t(in.U8()) % 5;
        d->color = uint32_t(in.U8()) << 24 | in.U8();
        break;
    }
    // The remaining kinds share ShadowFilter and its parameter block; the gradient ones take their
    // colour stops as well.
    default: {
        auto* s = static_cast<ShadowFilter*>(f);
        ShadowFilterBase& p = s->params;
        p.distance = in.Number();
        p.angle = in.Number() * filterparams::kRadiansPerDegree;
        p.color = filterparams::WithAlpha(p.color, filterparams::AlphaByteOf(in.Number()));
        p.blurX = filterparams::ClampBlur(in.Number());
        p.blurY = filterparams::ClampBlur(in.Number());
        p.strength = filterparams::StrengthOf(in.Number());
        p.quality = filterparams::ClampQuality(int8_t(in.U8()));
        p.knockout = in.U8() & 1;
        p.compositeSource = in.U8() & 1;
        const uint8_t type = in.U8();
        filterparams::SetBevelType(&p, type == 0 ? "inner" : type == 1 ? "outer" : "full");
        if (s->IsGradient()) {
            uint32_t colours[20];
            double alphas[20];
            int32_t ratios[20];
            // At most 20 stops, the size of the arrays. Entries from n on stay unset, so the
            // counts passed below must not exceed n.
            const int32_t n = in.U8() % 21;
            for (int32_t i = 0; i < n; i++) {
                colours[i] = uint32_t(in.U8()) << 16 | in.U8();
                alphas[i] = in.Number();
                // Ratios span -384 to 381, well past both ends of a byte.
                ratios[i] = int8_t(in.U8()) * 3;
            }
            filterparams::SetGradientColors(s, colours, n);
            // The alpha and ratio counts may fall short of the colour count: with 8 colours, a
            // byte of 5 passes 4 alphas, while a byte of 10 passes all 8.
            filterparams::SetGradientAlphas(s, alphas, in.U8() % 21 < n ? n / 2 : n);
            filterparams::SetGradientRatios(s, ratios, n - int32_t(in.U8() % 3 == 0));
        }
        break;
    }
    }
    return f;
}

// The same kinds in the same order, the same encoding and the same maps (parameters may
// be NaN, which Equals never finds equal).
bool SameFilters(const FilterList& a, const FilterList& b) {
    if (a.count != b.count) return false;
    for (const FilterEffect *x = a.first, *y = b.first; x && y; x = x->next, y = y->next) {
        if (x->FilterType() != y->FilterType()) return false;
        // Maps are compared by address, so a copy must refer to the very same bitmap.
        if (x->FilterType() == FilterKind::kDisplacementMap &&
            static_cast<const DisplacementMapFilter*>(x)->Map() != static_cast<const DisplacementMapFilter*>(y)->Map())
            return false;
    }
    std::vector<uint8_t> one, two;
    a.WriteToBytes(&one);
    b.WriteToBytes(&two);
    return one == two;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    Bytes in{data, size};
    // The first four bytes choose the route, the two surface formats and the map's colour; a tag's
    // filter list therefore starts at the fifth.
    const bool fromTag = in.U8() & 1;
    DibSurface source(nullptr, 24, 24, (in.U8() & 3) == 0 ? DibSurface::kRgb32 : DibSurface::kArgb32, nullptr, 0);
    DibSurface destination(nullptr, 32, 32, (in.U8() & 3) == 0 ? DibSurface::kRgb32 : DibSurface::kArgb32, nullptr,
                           0);
    for (int32_t y = 0; y < 24; y++) {
        uint32_t* row = reinterpret_cast<uint32_t*>(source.bits + y * source.rowBytes);
        for (int32_t x = 0; x < 24; x++) {
            // A fixed gradient in which no colour channel exceeds alpha, as premultiplied pixels
            // require: at x 10, y 5 alpha is 145 and the channels are 72, 48 and 36.
            const uint32_t a = (x * 11 + y * 7) & 0xFF;
            row[x] = a << 24 | (a / 2) << 16 | (a / 3) << 8 | (a / 4);
        }
    }
    BitmapData* map = new BitmapData(nullptr, 16, 16, true, 0x80808080u | uint32_t(in.U8()) << 16);
    if (fromTag) {
        FilterList list;
        const size_t rest = in.size - in.at;
        // The result is ignored because arbitrary bytes may not parse; whatever was read must
        // still survive the round trip below.
        list.ReadFromBytes(in.data + in.at, int32_t(rest));
        std::vector<uint8_t> once, twice;
        list.WriteToBytes(&once);
        FilterList again;
        // The list's own output must be consumed to the last byte. The second writing is compared
        // with the first, not with the input, which may hold trailing or malformed data.
        if (again.ReadFromBytes(once.data(), int32_t(once.size())) != int32_t(once.size())) abort();
        again.WriteToBytes(&twice);
        if (once != twice) abort();
        // A second cursor from the start of the input, since reading the list did not move the
        // first. Placement bytes thus overlap the tag's own, and each filter continues where the
        // last one stopped.
        Bytes settings{data, size};
        for (FilterEffect* f = list.first; f; f = f->next) RunOver(f, settings, &source, &destination);
    } else {
        FilterList list;
        for (int32_t i = 0; i < 3 && in.at < in.size; i++) {
            FilterEffect* f = ScriptFilter(in, map);
            if (!f) continue;
            list.Append(f);
            RunOver(f, in, &source, &destination);
        }
        // A display object given the list reads it back whole, maps and all.
        {
            auto set = std::make_shared<ScriptFilterSet>();
            set->list.CopyFrom(list);
            set->list.WriteToBytes(&set->encoded);
            PlacedObject object;
            object.SetScriptFilters(set);
            FilterList read;
            // An empty list must be reported as no filters, and any other must come back equal to
            // what was set.
            if (ReadObjectFilters(object, &read) != (list.count > 0) || !SameFilters(read, list)) abort();
        }
        // Clones drawn alike: the same bytes from the same input.
        FilterList copy;
        // RunOver has already drawn into the source, but the original and its clone both read it
        // in its present state, so their results remain comparable.
        copy.CopyFrom(list);
        for (FilterEffect *a = list.first, *b = copy.first; a && b; a = a->next, b = b->next) {
            DibSurface one(nullptr, 32, 32, DibSurface::kArgb32, nullptr, 0), two(nullptr, 32, 32, DibSurface::kArgb32,
                                                                                nullptr, 0);
            const bool first = a->Apply(&source, Rect::Of(0, 24, 0, 24), &one, Point{4, 4}, Rect::Of(0, 32, 0, 32),
                                        FilterScale{});
            const bool second = b->Apply(&source, Rect::Of(0, 24, 0, 24), &two, Point{4, 4}, Rect::Of(0, 32, 0, 32),
                                         FilterScale{});
            if (first != second || std::memcmp(one.bits, two.bits, size_t(one.rowBytes) * 32) != 0) abort();
        }
    }
    // Released only after the lists above have gone out of scope, so the map outlives the filters
    // that were given it.
    map->Release(nullptr);
    return 0;
}
