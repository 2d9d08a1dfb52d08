/*
 * Keeps the blend layers above a drawn object and composites paints through them. Each paint
 * carries its own stack copy; CompositeLayers compares the depths in those copies to find paints
 * of one layer, gathers them in a temporary buffer and blends that as one. A paint that stands
 * alone goes through its compositor instead, with its blend byte and the stack's current level set
 * for the call, and CompositePaintSpan reads both to choose colour lookups and blend mode. Lookups
 * are built from a record's transform on first use and kept until the transform is replaced.
 */
#include "render/RasterLayerStack.h"

#include <emmintrin.h>

#include <algorithm>
#include <new>

#include "render/ColorLookup.h"
#include "render/CoverageRun.h"
#include "render/PixelArithmetic.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"
#include "render/RenderTables.h"

RasterLayerStack::~RasterLayerStack() { FreeSlots(); }

// Goes on after a failed allocation, so the other slots are still copied. Slots at or above the
// new count are freed, which leaves no record from earlier contents.
bool RasterLayerStack::CopyFrom(const RasterLayerStack& source) {
    bool ok = true;
    count = source.count;
    currentLevel = source.currentLevel;
    for (int32_t i = 0; i < kMaxLayers; i++) {
        depth[i] = source.depth[i];
        mode[i] = source.mode[i];
        if (i < count && source.records[i]) {
            if (!SetSlotTransform(i, &source.records[i]->transform)) ok = false;
        } else {
            FreeSlot(i);
        }
    }
    return ok;
}

void RasterLayerStack::FreeSlots() {
    for (int32_t i = 0; i < kMaxLayers; i++) FreeSlot(i);
}

void RasterLayerStack::FreeSlot(int32_t index) { records[index].reset(); }

// Uses the non-throwing new, so running out of memory shows as a null record and a false result.
bool RasterLayerStack::EnsureSlot(int32_t index) {
    if (records[index]) return true;
    records[index].reset(new (std::nothrow) LayerRecord);
    return records[index] != nullptr;
}

bool RasterLayerStack::SetSlotTransform(int32_t index, const ColorTransform* transform) {
    if (!transform) {
        FreeSlot(index);
        return true;
    }
    if (!EnsureSlot(index)) return false;
    LayerRecord* r = records[index].get();
    r->transform = *transform;
    // The old lookup was built from the previous transform; dropping it makes EnsureLookup build a
    // new one.
    r->lookup.reset();
    return true;
}

// False covers an empty slot, a transform without flags and a failed allocation alike; callers
// then leave the colours of that level unchanged.
bool RasterLayerStack::EnsureLookup(int32_t index) {
    LayerRecord* r = records[index].get();
    if (!r) return false;
    if (r->lookup) return true;
    if (!r->transform.flags) return false;
    r->lookup.reset(new (std::nothrow) ColorLookup);
    if (!r->lookup) return false;
    r->lookup->Build(r->transform);
    return true;
}

bool RasterLayerStack::Push(uint8_t blendMode, uint16_t layerDepth) {
    if (count >= kMaxLayers) return false;
    // Clears a record that may remain in the slot, so the new layer does not inherit a transform.
    FreeSlot(count);
    mode[count] = blendMode;
    depth[count] = layerDepth;
    count++;
    return true;
}

// A newCount at or above the present count changes nothing.
void RasterLayerStack::PopTo(uint8_t newCount) {
    for (int32_t i = newCount; i < count; i++) FreeSlot(i);
    if (newCount < count) count = newCount;
}

// The iterator is an offset from the current level and must start at 0. With level 2, count 5 and
// lookups at 2 and 4, the calls return level 2 (iterator 1), level 4 (iterator 3), then null.
// Without kFromLevelUp the iterator is not advanced, and repeated calls return the same lookup.
ColorLookup* RasterLayerStack::NextLookup(RasterLayerStack* stack, int32_t* iterator) {
    if (!stack) return nullptr;
    int32_t level = stack->currentLevel & 0x7F;
    if (!(stack->currentLevel & kFromLevelUp) || !iterator) {
        if (level < stack->count && stack->EnsureLookup(level)) return stack->records[level]->lookup.get();
        return nullptr;
    }
    for (int32_t i = level + *iterator; i < stack->count; i++) {
        if (stack->EnsureLookup(i)) {
            *iterator = i - level + 1;
            return stack->records[i]->lookup.get();
        }
    }
    *iterator = stack->count - level;
    return nullptr;
}

void BlendSpan(const Color16* source, Color16* destination, int32_t count, int32_t mode, bool single) {
    if (mode < kBlendMultiply || mode > kBlendHardlight) {
        if (single) CompositeSolidOver(source[0], destination, count);
        else CompositeRunOver(source, destination, count);
        return;
    }
    for (int32_t i = 0; i < count; i++) BlendPixel(single ? source[0] : source[i], &destination[i], mode);
}

namespace {

// div255 of the eight 16-bit lanes (values up to 255 x 255).
inline __m128i Div255Lanes(__m128i x) {
    // Computes (x + (x >> 8) + 1) >> 8, which is x / 255 rounded down. For 255 * 255 = 65025 that
    // is (65025 + 254 + 1) >> 8 = 255, and the sum still fits an unsigned 16-bit lane.
    __m128i t = _mm_add_epi16(x, _mm_srli_epi16(x, 8));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_set1_epi16(1)), 8);
}

// "alpha" and "erase" two pixels at a time: every channel div255(d x k), k the source
// alpha or its complement.
void AlphaEraseSse(const Color16* source, Color16* destination, int32_t count, bool erase, bool single) {
    for (int32_t i = 0; i < count; i++) {
        const Color16& s = single ? source[0] : source[i];
        uint32_t sa = s.Alpha() & 0xFF;
        uint32_t k = erase ? 255 - sa : sa;
        __m128i kk = _mm_set1_epi16(int16_t(k));
        // The words gb and ar hold two 16-bit channels each and fill the four low lanes. Channels
        // must be within 0 to 255, since the multiplication keeps just the low 16 bits. Erasing
        // with source alpha 64 gives k = 191, and a channel of 200 becomes 38200 / 255, stored as
        // 149.
        __m128i d = _mm_set_epi32(0, 0, int32_t(destination[i].ar), int32_t(destination[i].gb));
        __m128i r = Div255Lanes(_mm_mullo_epi16(d, kk));
        destination[i].gb = uint32_t(_mm_cvtsi128_si32(r));
        destination[i].ar = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(r, 4)));
    }
}

}  // namespace

void BlendSpanSse(const Color16* source, Color16* destination, int32_t count, int32_t mode, bool single) {
    if (mode == kBlendAlpha || mode == kBlendErase) {
        AlphaEraseSse(source, destination, count, mode == kBlendErase, single);
        return;
    }
    BlendSpan(source, destination, count, mode, single);
}

void BlendSpanChosen(const Color16* source, Color16* destination, int32_t count, int32_t mode, bool single) {
    // Other modes go to BlendSpan whatever the processor offers.
    bool hasForm = mode == kBlendMultiply || mode == kBlendScreen || mode == kBlendLighten || mode == kBlendDarken ||
                   mode == kBlendAdd || mode == kBlendAlpha || mode == kBlendErase;
    if (hasForm && UseSse()) BlendSpanSse(source, destination, count, mode, single);
    else BlendSpan(source, destination, count, mode, single);
}

void CompositePaintSpan(RasterPaint* paint, Color16* source, Color16* buffer, int32_t count, bool single,
                        bool processorForms) {
    if (paint->blend < 2) {
        if (single) CompositeSolidOver(source[0], buffer, count);
        else CompositeRunOver(source, buffer, count);
        return;
    }
    int32_t it = 0;
    // Lookups are applied to the source in place, so the caller's span is changed. For a single
    // source one pixel is converted, not count of them.
    while (ColorLookup* l = RasterLayerStack::NextLookup(paint->layerCopy, &it)) {
        ColorLookup::Apply(*l, source, single ? 1 : count);
        // Without kFromLevelUp NextLookup would return the same lookup again, and the loop would
        // not end.
        if (!paint->layerCopy || !(paint->layerCopy->currentLevel & RasterLayerStack::kFromLevelUp)) break;
    }
    if (processorForms) BlendSpanChosen(source, buffer, count, paint->blend, single);
    else BlendSpan(source, buffer, count, paint->blend, single);
}

// Splits the span because the buffer on the stack holds kChunk pixels; WriteRow takes an exclusive
// right end.
void GenerateThroughWriter(RasterPaint* p, int32_t x0, int32_t x1, SpanGenerator generate) {
    Rasterizer* r = p->rasterizer;
    Color16 buffer[Rasterizer::kChunk];
    while (x0 < x1) {
        int32_t n = std::min(x1 - x0, Rasterizer::kChunk);
        generate(p, x0, n, buffer);
        r->WriteRow(x0, x0 + n, buffer);
        x0 += n;
    }
}

// Overwrites the buffer without blending; buffer[0] belongs to the x0 passed in.
void GenerateInto(RasterPaint* p, int32_t x0, int32_t x1, Color16* buffer, SpanGenerator generate) {
    while (x0 < x1) {
        int32_t n = std::min(x1 - x0, Rasterizer::kChunk);
        generate(p, x0, n, buffer);
        x0 += n;
        buffer += n;
    }
}

void GenerateAndComposite(RasterPaint* p, int32_t x0, int32_t x1, Color16* buffer, SpanGenerator generate) {
    // A separate buffer is needed because the generated colours are blended onto what the target
    // buffer already holds.
    Color16 own[Rasterizer::kChunk];
    while (x0 < x1) {
        int32_t n = std::min(x1 - x0, Rasterizer::kChunk);
        generate(p, x0, n, own);
        CompositePaintSpan(p, own, buffer, n, false);
        x0 += n;
        buffer += n;
    }
}

// The source is passed by value, so lookups alter a local copy. The processor forms are switched
// off here.
void CompositePaintPixel(RasterPaint* paint, Color16 source, Color16* destination) {
    CompositePaintSpan(paint, &source, destination, 1, true, false);
}

namespace {

bool IsAlphaOrErase(uint8_t mode) { return mode == kBlendAlpha || mode == kBlendErase; }

}  // namespace

// Works from the lowest paint upwards as long as the paints share the depth found at level e. For
// example, two paints with modes normal, multiply and equal depths at both levels meet at i = 1:
// the recursion composites both into a cleared group, which is then multiplied onto the buffer
// once. Outside the per-pixel form, x1 - x0 must not exceed kChunk, the size of that group.
int32_t CompositeLayers(Rasterizer* r, RasterPaint** paints, int32_t n, int32_t x0, int32_t x1, Color16* buffer,
                        int32_t d, bool perPixel) {
    if (n <= 0) return n;
    int32_t count = perPixel ? 1 : x1 - x0;
    int32_t e = d < 0 ? 0 : d;
    RasterLayerStack* first = paints[n - 1]->layerCopy;
    // Without a layer at this level nothing is composited, and the unchanged n leaves the paint to
    // the caller.
    if (!first || first->count <= e) return n;
    uint16_t key = first->depth[e];
    while (n > 0) {
        RasterPaint* p = paints[n - 1];
        RasterLayerStack* stack = p->layerCopy;
        if (!stack || stack->count <= e || stack->depth[e] != key) break;
        // Finds the next layer above d with a mode other than normal; normal layers do not form a
        // group of their own. When none is left, i equals the stack's count and the paint is
        // composited as normal.
        int32_t i = d + 1;
        while (i < stack->count && stack->mode[i] == kBlendNormal) i++;
        uint8_t f = i < stack->count ? stack->mode[i] : uint8_t(kBlendNormal);
        // At the outermost level, on a target that is not transparent, a paint under an alpha or
        // erase layer is skipped without drawing but still counted as handled.
        if (d < 0 && !r->TransparentTarget()) {
            bool drop = false;
            for (int32_t j = i; j < stack->count; j++) drop = drop || IsAlphaOrErase(stack->mode[j]);
            if (drop) {
                n--;
                continue;
            }
        }
        RasterLayerStack* above = n >= 2 ? paints[n - 2]->layerCopy : nullptr;
        if (above && stack->count > i && above->count > i && above->depth[i] == stack->depth[i]) {
            // The layer's paints are composited together first, then blended as one.
            Color16 group[Rasterizer::kChunk];
            for (int32_t k = 0; k < count; k++) group[k] = Color16();
            // The recursion composites at least the lowest paint, so n shrinks and the loop ends.
            // Since i is greater than d, the nesting cannot go deeper than the number of layers.
            n = CompositeLayers(r, paints, n, x0, x1, group, i, perPixel);
            stack->currentLevel = uint8_t(i);
            // Applied to the finished group, so the layer's transform acts once on the combined
            // result rather than on each paint.
            if (stack->EnsureLookup(i)) ColorLookup::Apply(*stack->records[i]->lookup, group, count);
            if (perPixel) BlendPixel(group[0], buffer, f);
            else BlendSpanChosen(group, buffer, count, f, false);
            continue;
        }
        // The compositor takes its mode from the paint, so the blend byte is replaced for this
        // call and put back afterwards. The flag in currentLevel makes CompositePaintSpan apply
        // the lookups from level i upwards, as no group will do it for this paint.
        uint8_t saved = p->blend;
        p->blend = f;
        stack->currentLevel = uint8_t(i | RasterLayerStack::kFromLevelUp);
        if (perPixel) CompositePaintPixel(p, PaintColourAt(p, x0, r->PixelRow()), buffer);
        else p->compositor(p, x0, x1, buffer);
        p->blend = saved;
        n--;
    }
    return n;
}
