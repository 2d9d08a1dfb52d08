#pragma once
// The commands that scripts draw into a clip with: fills, line styles, moves, lines and
// curves, kept in order with the bounds they cover, and turned into raster edges and
// paints when the clip is drawn.

#include <cstdint>
#include <memory>

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"
#include "foundation/Rect.h"

class BitmapDataView;
struct Definition;
class PlacedObject;
class RasterHost;
class Rasterizer;
struct ScaleGridState;
struct ShapeTarget;

struct DrawingCommand {
    static constexpr int32_t kSolidFill = 0;
    static constexpr int32_t kGradientFill = 1;
    static constexpr int32_t kMoveTo = 2;
    static constexpr int32_t kLineTo = 3;
    static constexpr int32_t kCurveTo = 4;
    static constexpr int32_t kLineStyle = 5;
    static constexpr int32_t kEndFill = 6;
    static constexpr int32_t kBitmapFill = 7;
    static constexpr int32_t kEndPath = 8;

    int32_t kind = 0;
    uintptr_t words[6] = {};
};

static_assert(sizeof(void*) != 4 || sizeof(DrawingCommand) == 28, "a kind and six 32-bit words");

// The stops of a drawn gradient: count, 15 ratios, then red, green, blue, alpha per stop.
struct DrawingGradient {
    static constexpr int32_t kMaxStops = 15;
    uint8_t count = 0;
    uint8_t ratios[kMaxStops] = {};
    uint8_t rgba[kMaxStops][4] = {};
};

class DrawingList {
public:
    static constexpr uint32_t kSomeStrokeUnscaled = 0x1;
    static constexpr uint32_t kSomeStrokeScales = 0x2;
    static constexpr int32_t kGrowBy = 50;
    static constexpr int32_t kGrowByHalfFrom = 1000;
    static constexpr int32_t kMaxThicknessPixels = 255;
    // The packed word of a gradient: spread and interpolation bits, and the focal point
    // in its signed low 9 bits.
    static constexpr int32_t kPackedLinearRgb = 0x200;
    static constexpr int32_t kPackedReflect = 0x800;
    static constexpr int32_t kPackedRepeat = 0x1000;
    static constexpr int32_t kPackedFocalMask = 0x1FF;
    // The extra word of a gradient that strokes the current line instead of filling.
    static constexpr int32_t kGradientForLine = 1;

    explicit DrawingList(PlacedObject* owner);
    ~DrawingList();
    DrawingList(const DrawingList&) = delete;
    DrawingList& operator=(const DrawingList&) = delete;

    void Clear(bool invalidate);
    // A deep copy for another owner; null when memory runs out.
    DrawingList* Clone(PlacedObject* newOwner) const;
    // Appends a command. False when the array could not grow: the command is dropped
    // (what it owns freed), the list keeps what it had and `outOfMemory` is set.
    bool AddCommand(int32_t kind, const uintptr_t words[6]);

    void BeginFill(uint32_t rgb, double alpha, bool noFill);
    // Alphas in percent, ratios 0..255 (any outside adds nothing), `packed` the spread and
    // interpolation bits with the focal point in its signed low 9 bits. With `extra`
    // kGradientForLine the gradient paints the current line's strokes from here on (and
    // the path goes on).
    void BeginGradientFill(bool linear, int32_t count, const uint32_t* colours, const double* alphas,
                           const int32_t* ratios, const Matrix& matrix, int32_t packed, int32_t extra);
    // The bitmap character is not owned here; its owner keeps it alive while the list uses
    // it. The matrix maps bitmap pixels to twips.
    void BeginBitmapFill(const Definition* bitmap, const Matrix& matrix, bool repeat, bool smoothing);
    // A fill of a script bitmap: the list owns the view (which holds the bitmap and
    // redraws the list's owner when it changes).
    void BeginBitmapFill(BitmapDataView* view, const Matrix& matrix, bool repeat, bool smoothing);
    void LineStyle(double thickness, uint32_t rgb, double alpha, bool noLine, uint32_t styleFlags, int32_t miterLimit);
    void MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y, uint8_t flag = 0);
    void CurveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay);
    void EndFill();

    // The edges and paints of the list for the matrix (twips to raster units) and colour
    // transform into the target. With fillsOnly nothing is stroked; a clip layer's fills
    // become one clip paint each. A nine-slice state maps points and widths instead of
    // the matrix.
    void BuildEdges(const Matrix& matrix, const ColorTransform& cx, RasterHost* host, Rasterizer* context,
                    ShapeTarget* target, bool fillsOnly, bool clipLayer,
                    const ScaleGridState* nineSlice = nullptr) const;
    // Bounds of every stroke with its joins, in twips.
    void ComputeStrokeBounds(Rect* out) const;

    std::unique_ptr<DrawingCommand[]> commands;
    int32_t count = 0;
    int32_t capacity = 0;
    Rect bounds;      // strokes included
    Rect edgeBounds;  // strokes excluded
    PlacedObject* owner;
    int32_t penX = 0, penY = 0;
    int32_t lineWidth = 0;
    int32_t miterLimit = 0;
    int32_t largestMiter = 0;
    uint8_t invalidateOnAdd = 1;
    uint32_t flags = 0;
    bool outOfMemory = false;

private:
    static void FreeOwned(DrawingCommand* c);
    int32_t FileVersion() const;
    void AddEndPath();
    void AddBitmapFill(const Definition* bitmap, BitmapDataView* view, const Matrix& matrix, bool repeat,
                       bool smoothing);
};
