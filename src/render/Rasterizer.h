#pragma once
// The scanline rasteriser: turns the raster edges of everything drawn into one
// target into pixels, with the fill rules, paint depth order and anti-aliasing by
// coverage runs at scale 2 or 4.

#include <cstdint>

#include "foundation/FileVersion.h"
#include "foundation/Matrix.h"
#include "foundation/Rect.h"
#include "platform/SurfaceFormat.h"
#include "render/ActivePaintIndex.h"
#include "render/Color16.h"
#include "render/EdgeRecord.h"
#include "render/RecordPool.h"

class DibSurface;
class RasterHost;
class RasterPaint;
class RasterLayerStack;
class SharedPalette;
class Rasterizer;
struct CoverageRun;

// Span functions attached to a rasteriser by target format.
using RowReader = void (*)(Rasterizer* r, int32_t x0, int32_t x1, Color16* buffer);
using RowWriter = void (*)(Rasterizer* r, int32_t x0, int32_t x1, const Color16* buffer);
using IndexConverter = void (*)(Rasterizer* r, int32_t x0, int32_t x1, const Color16* buffer, uint8_t* indices);

struct ActiveEdge {
    static constexpr uint8_t kVertical = 0;
    static constexpr uint8_t kSloped = 1;
    static constexpr uint8_t kCurve = 2;
    static constexpr uint8_t kCurveExact = 3;

    ActiveEdge* next;
    ActiveEdge* prev;
    int32_t x;         // crossing of the current row, raster units
    int32_t lastRow;   // y2
    int64_t dx, dy;    // slope, or first differences
    int64_t ddx, ddy;  // second differences
    int64_t x16, y16;
    int64_t lastX16, lastY16;  // position before the last curve step
    int32_t steps;
    RasterPaint* paintA;
    RasterPaint* paintB;
    int8_t direction;
    uint8_t edgeClass;
    uint8_t fillRule;
    uint8_t mode;
};

// Storage of coverage runs: blocks of 40 runs kept in a table of 1,024 and reused
// for every pixel row.
struct RunPool {
    static constexpr int32_t kRunsPerBlock = 40;
    static constexpr int32_t kMaxBlocks = 1024;

    CoverageRun* Allocate();
    // Rewinds after a pixel row: the blocks stay for the next one.
    void Rewind();
    // Frees every block.
    void Reset();
    void Destroy();

    int32_t used = kRunsPerBlock;
    int32_t capacity = kRunsPerBlock;
    CoverageRun* currentBlock = nullptr;
    CoverageRun** blocks = nullptr;  // kMaxBlocks entries
    int32_t blockIndex = -1;
};

class Rasterizer {
public:
    static constexpr int32_t kChunk = 224;  // pixels per span chunk
    static constexpr int32_t kMixerRows = 32;

    explicit Rasterizer(RasterHost* host = nullptr);
    ~Rasterizer();
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    void SetTarget(DibSurface* surface, const Rect* clip, int32_t newScale);
    void Reset();
    void AddEdgeList(EdgeRecord* first);
    // Adds one shape: its edges and its chain of paints, above everything added before.
    // Under a layer stack every paint keeps its own copy of it.
    void AddShape(EdgeRecord* edges, RasterPaint* paints, RasterPaint* clipChain, RasterLayerStack* layerStack);
    void SkipDepth(RasterLayerStack* layerStack);
    void PaintRows();
    void PaintBackground(uint32_t rgb);
    // colour 0x00RRGGBB, or -1 for none.
    void ClearToColour(int32_t colour);

    void ScaleDownMatrix(const Matrix& in, Matrix* out) const;
    void ScaleUpRect(Rect* r) const;
    void ScaleDownRect(Rect* r) const;
    void ScaleDownPoint(Point* p) const;

    // Sets up pixel row r for the painters (row pointer, error rows).
    void SetupPixelRow(int32_t r);

    // Settings of the view: raster units per pixel (1, 2 or 4), the quality bits
    // (1 smoothing, 4 high-quality bitmaps), how indexed targets are dithered (0 none,
    // 1 ordered, 2 error diffusion) and how solid paints are drawn (1 with two-index
    // patterns on indexed targets, 2 through the row writer).
    int32_t Scale() const { return scale; }
    void SetScale(int32_t s) { scale = s; }
    uint32_t QualityFlags() const { return qualityFlags; }
    void SetQualityFlags(uint32_t flags) { qualityFlags = flags; }
    int32_t IndexDitherMode() const { return indexDitherMode; }
    void SetIndexDitherMode(int32_t mode) { indexDitherMode = mode; }
    int32_t SolidPatternMode() const { return solidPatternMode; }
    void SetSolidPatternMode(int32_t mode) { solidPatternMode = mode; }
    // Pixels under the first paints are read from the target once it has content,
    // else taken as white.
    bool TargetHasContent() const { return targetHasContent; }
    void SetTargetHasContent(bool has) { targetHasContent = has; }
    // On an opaque target the paints under outermost alpha and erase layers draw
    // nothing; a transparent one keeps them.
    bool TransparentTarget() const { return transparentTarget; }
    void SetTransparentTarget(bool transparent) { transparentTarget = transparent; }

    RasterHost* Host() const { return host; }
    int32_t ScriptVersion() const { return scriptVersion; }
    // Depth of the next shape, above bit 16.
    uint64_t DepthCounter() const { return depthCounter; }

    // The target and the pixel row being painted, for the span functions and painters.
    DibSurface* Target() const { return target; }
    SharedPalette* TargetPalette() const { return targetPalette; }
    SurfaceFormat TargetFormat() const { return targetFormat; }
    uint8_t* RowPointer() const { return rowPointer; }
    int32_t PixelRow() const { return pixelRow; }
    int32_t XOrigin() const { return xOrigin; }
    int32_t DitherPhaseX() const { return ditherPhaseX; }
    int32_t DitherPhaseY() const { return ditherPhaseY; }
    // Error-diffusion rows: three errors per entry, indexed at x + 1; null until a
    // diffused row is set up.
    int32_t* ErrorRow() const { return errorCurrent; }
    int32_t* NextErrorRow() const { return errorNext; }
    int32_t ErrorRowEntries() const { return errorRowEntries; }
    // Set once a paint leaves alpha that the target must keep.
    bool DestinationAlphaNeeded() const { return destinationAlphaNeeded; }
    void NeedDestinationAlpha() { destinationAlphaNeeded = 1; }

    // The span functions of the target's format.
    void ReadRow(int32_t x0, int32_t x1, Color16* buffer) { rowReader(this, x0, x1, buffer); }
    void WriteRow(int32_t x0, int32_t x1, const Color16* buffer) { rowWriter(this, x0, x1, buffer); }
    void ConvertToIndices(int32_t x0, int32_t x1, const Color16* buffer, uint8_t* indices) {
        indexConverter(this, x0, x1, buffer, indices);
    }
    // Reads the pixels under non-opaque paints while rows are painted.
    void ReadUnder(int32_t x0, int32_t x1, Color16* buffer) { underReader(this, x0, x1, buffer); }
    RowWriter CurrentRowWriter() const { return rowWriter; }

    // A coverage run from the pool of the pixel row; null when the pool is exhausted.
    CoverageRun* AllocateRun() { return runPool.Allocate(); }

private:
    void AddNewEdges(int32_t y);
    void SortActiveEdges();
    void ScanSubRow(int32_t y);
    void ScanWholeRows(bool paint, int32_t end);
    void StepEdges(int32_t y);
    void StepEdge(ActiveEdge* e, int32_t y);
    void ApplyFillRule(ActiveEdge* e);
    void TogglePaint(RasterPaint* p, int32_t x);
    void InsertPaint(RasterPaint* p, int32_t x);
    void RemovePaint(RasterPaint* p, int32_t x);
    // Empties the active paint list.
    void ClearActivePaints();
    void EmitSpan(int32_t x);
    void RecordSpan(int32_t x0, int32_t x1);
    void CompositeRow(int32_t r);
    void FlushPixel(int32_t x, uint32_t gb, uint32_t ar);
    // Stores one accumulated pixel at pixel x.
    void WritePixel(int32_t x, const Color16& c);
    // Composites the collected paints (bottom-up) over the span [x0, x1).
    void CompositeSpan(int32_t x0, int32_t x1, RasterPaint** paints, int32_t count);
    // Composites the lowest paints (topmost first) that share the layer at `level`
    // (-1 outermost) onto the buffer; answers how many paints remain.
    int32_t CompositeLayerSpan(RasterPaint** paints, int32_t n, int32_t x0, int32_t x1, Color16* buffer, int32_t level);
    RowReader ContentReader() const;
    void RetireEdge(ActiveEdge* e);
    void FreeActiveEdges();
    void ServiceMixer();
    void ChooseSpanFunctions();
    bool EnsureErrorRows();
    void FreeErrorRows();

    int32_t scale = 1;
    uint32_t qualityFlags = 0;
    int32_t indexDitherMode = 1;
    int32_t solidPatternMode = 1;
    uint64_t depthCounter = 0;  // depth of the next shape above bit 16
    uint8_t targetHasContent = 0;
    uint8_t transparentTarget = 0;
    RunPool runPool;
    RecordPool<ActiveEdge, 256> activeEdgePool;
    DibSurface* target = nullptr;
    SharedPalette* targetPalette = nullptr;
    Rect rasterClip;
    Rect pixelClip;
    int32_t ditherPhaseX = 0, ditherPhaseY = 0;
    RasterHost* host;
    RasterPaint* paintHead = nullptr;
    // Nothing reads the tail, but without its stores the scan loop compiles to slower
    // code (measured on the stroke benchmark).
    RasterPaint* paintTail = nullptr;
    ActivePaintIndex paintIndex;
    int32_t lastSpanX = 0;
    int32_t* errorBuffer = nullptr;
    int32_t errorRowEntries = 0;
    int32_t* errorCurrent = nullptr;
    int32_t* errorNext = nullptr;
    ActiveEdge* activeEdges = nullptr;
    EdgeRecord** buckets = nullptr;
    int32_t bucketCapacity = 0;
    int32_t bucketCount = 0;
    int32_t currentRow = 0;
    int32_t edgeTop = 0x7FFFFFFF;
    int32_t edgeBottom = 0;
    CoverageRun* firstRun = nullptr;
    CoverageRun* runCursor = nullptr;
    int32_t scriptVersion = kNewestFileVersion;
    int32_t bottomUp = 0;
    int32_t destinationAlphaNeeded = 0;
    uint8_t* targetBits = nullptr;
    int32_t targetRowBytes = 0;
    SurfaceFormat targetFormat = SurfaceFormat::kIndexed1;
    int32_t targetHeight = 0;
    int32_t xOrigin = 0;
    uint8_t* rowPointer = nullptr;
    int32_t pixelRow = 0;
    RowWriter rowWriter = nullptr;
    IndexConverter indexConverter = nullptr;
    RowReader rowReader = nullptr;
    RasterPaint* backgroundPaint = nullptr;
    EdgeRecord* backgroundEdges = nullptr;
    int32_t edgeClassCounts[4] = {};
    uint8_t wholeRowMode = 0;
    // The reader used for pixels under non-opaque paints during PaintRows.
    RowReader underReader = nullptr;
};

// True when the paint is drawn: not a clip paint, and every clip paint of its chain
// is active.
bool PaintIsVisible(const RasterPaint* p);
