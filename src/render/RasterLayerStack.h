#pragma once
// The stack of blend layers above the object being drawn. Every paint added under a
// non-empty stack keeps its own copy, so that the rasteriser can composite the paints
// of one layer together and blend the result onto what lies below.

#include <cstdint>
#include <memory>

#include "foundation/ColorTransform.h"
#include "render/Color16.h"
#include "render/ColorLookup.h"

class RasterPaint;

class RasterLayerStack {
public:
    static constexpr int32_t kMaxLayers = 24;
    static constexpr uint8_t kFromLevelUp = 0x80;  // current level: every lookup from it up applies

    struct LayerRecord {
        ColorTransform transform;
        std::unique_ptr<ColorLookup> lookup;
    };

    RasterLayerStack() = default;
    ~RasterLayerStack();
    RasterLayerStack(const RasterLayerStack&) = delete;
    RasterLayerStack& operator=(const RasterLayerStack&) = delete;

    // Copies count, level, depths and modes; records get their own transform copies
    // without lookups. False when a record could not be made (the slot stays empty).
    bool CopyFrom(const RasterLayerStack& source);
    void FreeSlots();
    void FreeSlot(int32_t index);
    // An identity record without a lookup; false when memory runs out.
    bool EnsureSlot(int32_t index);
    // Copies the transform into the slot's record, or frees the record when null.
    bool SetSlotTransform(int32_t index, const ColorTransform* transform);
    // True when the slot's record has a lookup, building it when the transform has an effect.
    bool EnsureLookup(int32_t index);
    // Pushes a layer (no record); false when the stack is full.
    bool Push(uint8_t blendMode, uint16_t layerDepth);
    // Leaves the layers from `newCount` up, freeing their records.
    void PopTo(uint8_t newCount);

    // The current level's lookup, or with kFromLevelUp and an iterator the next existing
    // lookup from (level + iterator) upward; null at the end.
    static ColorLookup* NextLookup(RasterLayerStack* stack, int32_t* iterator);

    uint8_t count = 0;
    uint8_t currentLevel = 0;
    uint16_t depth[kMaxLayers] = {};
    uint8_t mode[kMaxLayers] = {};
    std::unique_ptr<LayerRecord> records[kMaxLayers];
};

// Blends count source pixels onto the destination in place in a blend mode (3 to 14;
// others: source over destination). With singleSource the one source pixel serves all.
void BlendSpan(const Color16* source, Color16* destination, int32_t count, int32_t mode, bool singleSource);
// The processor form: the same except that "alpha" and "erase" compute every channel as
// div255(d x k).
void BlendSpanSse(const Color16* source, Color16* destination, int32_t count, int32_t mode, bool singleSource);
// The form in use (processor form where allowed and the mode has one).
void BlendSpanChosen(const Color16* source, Color16* destination, int32_t count, int32_t mode, bool singleSource);

class Rasterizer;

// Composites the lowest paints (topmost first, the lowest at n - 1) that share the layer
// at level d (-1 at the outermost call) onto the buffer; answers how many paints
// remain. The per-pixel form (perPixel) works on the one pixel x0 of the current row.
int32_t CompositeLayers(Rasterizer* r, RasterPaint** paints, int32_t n, int32_t x0, int32_t x1, Color16* buffer,
                        int32_t level, bool perPixel);

// Composites a paint's generated span onto the buffer as its blend byte says: over for
// blend bytes below 2, else through the lookups of its layers and BlendSpan in that mode.
void CompositePaintSpan(RasterPaint* paint, Color16* source, Color16* buffer, int32_t count, bool singleSource,
                        bool processorForms = true);
// Paints whose colours come from a generator (gradients, bitmaps), in chunks of at most
// 224 pixels: through the row writer, into the buffer, or composited onto it.
using SpanGenerator = void (*)(RasterPaint* paint, int32_t x0, int32_t count, Color16* out);
void GenerateThroughWriter(RasterPaint* paint, int32_t x0, int32_t x1, SpanGenerator generate);
void GenerateInto(RasterPaint* paint, int32_t x0, int32_t x1, Color16* buffer, SpanGenerator generate);
void GenerateAndComposite(RasterPaint* paint, int32_t x0, int32_t x1, Color16* buffer, SpanGenerator generate);
// The same for one pixel (partial pixels).
void CompositePaintPixel(RasterPaint* paint, Color16 source, Color16* destination);
