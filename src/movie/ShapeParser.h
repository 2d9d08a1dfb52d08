#pragma once
// Reads shape records (fill and line style tables, then bit-packed edge and style-change
// records) for one display object, turning every style into a rasteriser paint already
// fitted to the object's matrix and colour transform, and every edge into raster units.
// A morph parser reads every style field as a start and an end value and blends them.

#include <cstdint>

#include "foundation/ColorTransform.h"
#include "foundation/Curve.h"
#include "foundation/Matrix.h"
#include "foundation/Point.h"
#include "movie/TagReader.h"
#include "render/EdgeRecord.h"

struct Definition;
struct GradientFill;
class RasterHost;
class RasterPaint;
class Rasterizer;
class ShapeStroker;
struct ScaleGridState;

// Where a build leaves its edges and paints; the caller owns both lists
// (FreeEdgeList, FreeRasterPaintList).
struct ShapeTarget {
    EdgePool* pool = nullptr;
    EdgeRecord* edges = nullptr;
    RasterPaint* paints = nullptr;
};

// A line style: its paint (null when nothing is stroked), width in raster units,
// miter limit (8.8) and the flag word of the second line-style form.
struct ShapeLineStyle {
    static constexpr uint16_t kDefaultMiter = 768;  // 3.0

    // Flag word: low byte start cap, join, has fill, no horizontal scale, no vertical
    // scale, pixel hinting; high byte no close and end cap.
    static constexpr uint16_t kStartCapMask = 0xC0;
    static constexpr uint16_t kJoinMask = 0x30;
    static constexpr uint16_t kJoinMiter = 0x20;
    static constexpr uint16_t kHasFill = 0x08;
    static constexpr uint16_t kNoHorizontalScale = 0x04;
    static constexpr uint16_t kNoVerticalScale = 0x02;
    static constexpr uint16_t kPixelHinting = 0x01;
    static constexpr uint16_t kNoClose = 0x0400;
    static constexpr uint16_t kEndCapMask = 0x0300;

    RasterPaint* paint = nullptr;
    uint16_t width = 0;
    uint16_t miterLimit = kDefaultMiter;
    uint16_t flags = 0;
};

// Makes a bitmap paint for a bitmap fill: the paint, the bitmap character, the matrix
// from raster units to bitmap pixels (ComputeBitmapFillMatrix), the fill type byte (bit
// 0x01 clipped, 0x02 without smoothing) and the colour transform. False leaves the
// paint empty. Installed by whoever provides bitmap painting.
using BitmapPaintMaker = bool (*)(RasterPaint* paint, const Definition* bitmap, const Matrix& rasterToBitmap,
                                  uint8_t fillType, const ColorTransform& cx);

class ShapeParser {
public:
    // Results of NextRecord: an edge, a style change (its non-zero flag bits), the end.
    static constexpr int kRecordEdge = 0;
    static constexpr int kRecordEnd = 0x80;
    // Style-change flag bits.
    static constexpr int kMoveTo = 0x01;
    static constexpr int kFill0 = 0x02;
    static constexpr int kFill1 = 0x04;
    static constexpr int kLine = 0x08;
    static constexpr int kNewStyles = 0x10;

    // Fill types.
    static constexpr uint8_t kFillSolid = 0x00;
    static constexpr uint8_t kFillLinear = 0x10;
    static constexpr uint8_t kFillRadial = 0x12;
    static constexpr uint8_t kFillFocal = 0x13;
    static constexpr uint8_t kFillBitmapRepeat = 0x40;
    static constexpr uint8_t kFillBitmapClipped = 0x41;
    static constexpr uint8_t kFillBitmapRepeatHard = 0x42;
    static constexpr uint8_t kFillBitmapClippedHard = 0x43;
    static constexpr uint8_t kBitmapNoSmoothing = 0x02;

    static constexpr int32_t kInlineFills = 256;
    static constexpr int32_t kInlineLines = 128;
    static constexpr int32_t kNoPoint = 0x7ffffff;

    // Line-style forms.
    static constexpr int kLinesClassic = 0;
    static constexpr int kLinesFlagsByte = 1;
    static constexpr int kLinesFlagsWord = 2;

    // `rasterizer` is the context the paints are made for (null: no painter choice);
    // `matrix` maps the shape's twips to raster units.
    ShapeParser(RasterHost* host, Rasterizer* rasterizer, const uint8_t* data, int32_t length,
                const Matrix& matrix);
    ~ShapeParser();
    ShapeParser(const ShapeParser&) = delete;
    ShapeParser& operator=(const ShapeParser&) = delete;

    // Options by tag: 2 and 22 classic, 32 with alpha, 83 with the flag-word lines.
    void SetOptionsForTag(int tagCode);

    // Reads a style table; false when a table could not be allocated (the reader's error
    // flag tells corrupt data).
    bool ReadStyles();
    void ReadFillStyle(RasterPaint* paint);
    bool ReadMorphStyles();
    void ReadMorphFillStyle(RasterPaint* paint);
    // Reads the 4-bit fill and line index sizes of a shape without style tables.
    void ReadIndexBits();
    // One record; an edge fills `edge` (raster units; isLine set for a straight edge).
    int NextRecord(Curve* edge);
    // Fits a gradient or bitmap paint to the object: `fillMatrix` (the style's matrix
    // into the shape's twips) through the parser's matrix.
    void PreparePaint(RasterPaint* paint, const Matrix& fillMatrix, uint8_t fillType, const Definition* bitmap);

    // The driver (ShapeEdges.cpp): the edges and paints of one shape into the target.
    // With readStyles false the parser stands on a glyph outline whose fill style 1 is
    // the glyph paint. False when the styles could not be read.
    bool BuildShapeEdges(bool readStyles, bool fillsOnly);
    // Morph counterpart (MorphEdges.cpp), at the parser's ratio; the data starts with the
    // end shape's offset.
    bool BuildMorphEdges();
    // A clip layer: one clip paint replaces every fill style; no line style strokes.
    void MakeClipFills(bool replace);

    RasterPaint* FillPaint(uint32_t index) const;
    const ShapeLineStyle* LineStyle(uint32_t index) const;
    bool HasError() const { return reader.HasError(); }

    TagReader reader;
    RasterHost* host;
    Rasterizer* rasterizer;
    RasterPaint* paints = nullptr;  // every paint made, owned until a build hands them on
    Matrix matrix;
    ColorTransform colorTransform;
    int32_t ratio = 0;  // morphs: 0..65535
    uint32_t styleBase = 0;
    uint32_t lineCount = 0;
    uint32_t fillCount = 0;
    RasterPaint** fills;      // index 1..fillCount; 0 is no fill
    ShapeLineStyle* lines;    // index 1..lineCount
    int32_t fillCapacity = kInlineFills;
    int32_t lineCapacity = kInlineLines;
    int32_t fillBits = 0;
    int32_t lineBits = 0;
    bool withAlpha = false;
    bool forceSmoothing = false;
    int lineFormat = kLinesClassic;
    bool windingRule = false;     // glyph outlines of static text
    bool skipStyleChecks = false; // a morph's end shape has no tables of its own
    bool clipLayer = false;       // the object has a clip depth
    // Raster units per pixel of the stage, for lines that do not scale.
    int32_t stageScale = 1;
    uint32_t line = 0;
    uint32_t fill0 = 0;
    uint32_t fill1 = 0;
    Point pen{0, 0};
    Point last{0, 0};
    Point endLast{kNoPoint, kNoPoint};

    // Output of the builds.
    ShapeTarget* target = nullptr;
    // The paint of fill style 1 of a glyph outline.
    RasterPaint* glyphPaint = nullptr;
    // Bitmap characters of the movie, by id; null without bitmaps.
    const Definition* (*findCharacter)(void* context, uint16_t id) = nullptr;
    void* findContext = nullptr;
    BitmapPaintMaker makeBitmapPaint = nullptr;
    // Nine-slice scaling of every point and scaled line width; null without.
    const ScaleGridState* nineSlice = nullptr;
    // Strokes for line styles; null strokes with a stroker of the parser's own.
    ShapeStroker* stroker = nullptr;

private:
    RasterPaint* NewPaint(uint32_t index);
    void HandPaintsOn();
    bool GrowFills(uint32_t count);
    bool GrowLines(uint32_t count);
    void ReadGradient(RasterPaint* paint, uint8_t type, bool morph);
    void ReadBitmapFill(RasterPaint* paint, uint8_t type, bool morph);
    void ReadLineStyle(ShapeLineStyle* style, bool morph);
    bool ReadLineTable(bool morph);
    // The count of a style table (0xff: a 16-bit count follows); false when corrupt.
    bool ReadStyleCount(uint32_t* count);
    void SetSolid(RasterPaint* paint, uint32_t rgba);
    uint32_t ReadBlendedColor();
    uint16_t ScaledLineWidth(int32_t width, uint16_t flags, bool morph) const;
    int32_t Blend(int32_t start, int32_t end) const;
    uint32_t ReadStyleIndex(int32_t bits, uint32_t count);
    Point Transform(Point p) const;

    RasterPaint* inlineFills[kInlineFills + 1];
    ShapeLineStyle inlineLines[kInlineLines + 1];
};

// The matrix from raster units to bitmap pixels of a bitmap fill: the fill matrix maps
// bitmap pixels to the shape's twips, `objectMatrix` the twips to raster units, `scale`
// is the rasteriser's factor. Always fixed form; the identity where no inverse exists.
void ComputeBitmapFillMatrix(const Matrix& objectMatrix, const Matrix& fillMatrix, int32_t scale, Matrix* out,
                             bool floatMatrices);

// The bitmap fills of movies (BitmapCharacter.cpp): the paint maker that decodes the
// bitmap character and makes its bitmap paint, and the lookup of characters in the
// movie of the shape.
bool MakeBitmapFillPaint(RasterPaint* paint, const Definition* bitmap, const Matrix& rasterToBitmap, uint8_t fillType,
                         const ColorTransform& cx);
const Definition* FindMovieCharacter(void* movie, uint16_t id);
// Bitmap fills of the parser's shape come from the bitmaps of its movie.
void UseMovieBitmaps(ShapeParser* parser, const Definition* shape);

// Sets a gradient's matrix from the style's matrix (gradient square to twips), the
// object's matrix (twips to raster units) and the rasteriser's factor.
void FitGradientMatrix(GradientFill* fill, const Matrix& fillMatrix, const Matrix& objectMatrix, int32_t scale);
