#pragma once
// Static text characters (kind 4): the walk over their text records glyph by glyph, and
// their glyphs as edges of the embedded fonts' outlines.

#include <cstdint>
#include <string>

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"
#include "foundation/Rect.h"

struct Definition;
struct Point;
class RasterHost;
class Rasterizer;
struct ShapeTarget;
struct StaticTextSelection;

// One glyph as the walk hands it on.
struct StaticGlyph {
    const Definition* font = nullptr;
    uint32_t rgba = 0;  // red in the low byte
    int32_t index = 0;  // in the font
    int32_t advance = 0;
    int32_t indexInRun = 0;
    int32_t overall = 0;
    int32_t height = 0;  // twips
    int32_t record = 0;  // the text record it belongs to
    int32_t y = 0;       // the record's baseline in the text's space
    bool newColour = false;  // the first glyph after a record that set the colour
    // The glyph's units to the space of the matrix the walk was given.
    Matrix matrix;
};

namespace StaticText {
// Bit counts above this are damage.
constexpr int32_t kMaxBits = 32;
// Record flags.
constexpr uint8_t kHasFont = 0x08;
constexpr uint8_t kHasColour = 0x04;
constexpr uint8_t kHasY = 0x02;
constexpr uint8_t kHasX = 0x01;

enum class WalkEnd { kFinished, kStopped, kDamaged };

// Calls `visit` for every glyph (a false answer stops the walk); `outer` maps the
// text's space further (the object's matrix into raster units).
using GlyphVisitor = bool (*)(void* user, const StaticGlyph& glyph);
WalkEnd ForEachGlyph(const Definition* text, const Matrix& outer, GlyphVisitor visit, void* user);

// The glyph scale of a text height as a 16.16 factor: height x 65536 / 1024, where the
// third font tag divides by 20480 in whole steps (a factor of 3, not 3.2).
int32_t FixedGlyphScale(const Definition* font, int32_t height);

// The text's glyph outlines as edges with the winding rule, a solid paint per colour
// record (through the colour transform), or one clip paint for a clip layer. A selection
// that shows (null for none) fills the cells of its selected glyphs, grown by its margin,
// behind them in its own colour. False when the data is damaged (the caller stops the
// frame).
bool BuildEdges(const Definition* text, const Matrix& matrix, const ColorTransform& color, bool asClip,
                const StaticTextSelection* selection, RasterHost* host, Rasterizer* rasterizer, ShapeTarget* target);

// Adds the cells of the selected glyphs, grown by the selection's margin and mapped by
// `matrix` (the text's space to the bounds' space), to the bounds.
void AddSelectedGlyphBounds(const Definition* text, const Matrix& matrix, const StaticTextSelection& selection,
                            Rect* bounds);

// The cell of a glyph in its font's units, from the layout tables: 0 to the glyph's
// advance across, minus the ascent to the descent down. False for fonts without layout
// data and for glyphs past the font.
bool GetGlyphCell(const Definition* font, int32_t glyph, Rect* out);

// The glyph nearest a point, kept over several texts: a glyph whose cell holds the point
// wins outright (the first such); otherwise the one whose cell centre is nearest within
// the distance. Distances are in the units `matrix` maps to.
struct NearestGlyph {
    int32_t index = -1;        // the glyph's overall index plus the base the caller gave
    bool inside = false;
    int64_t distance2 = -1;    // squared, of the best centre so far (-1 none)
};
// Offsets this large or larger never count as near.
constexpr int32_t kFarOffset = 32767;
// Looks at every glyph of the text under `matrix` (the text's space to the point's) and
// updates `best`; `base` is added to the indexes. A negative distance takes only cells
// that hold the point. False when the text's records are damaged.
bool HitTestNearPoint(const Definition* text, const Matrix& matrix, Point point, int64_t maxDistance, int32_t base,
                      NearestGlyph* best);
// The characters of glyphs [start, end) (clamped to the text, end at least start) as
// UTF-16 from the fonts' code tables: 16-bit codes as they are, 8-bit codes through the
// locale's code page (pairs of a double-byte font's glyphs as one character).
// `lineBreak` goes before each record that starts a new line (its baseline lower than
// the last one's by more than its height) inside the range; `hadBreaks` tells whether
// one went in. False when a glyph has no code or the walk does not finish.
bool ExtractText(const Definition* text, int32_t start, int32_t end, const std::u16string& lineBreak,
                 std::u16string* out, bool* hadBreaks);
// The glyph count of the text, or -1 when its records are damaged.
int32_t CharacterCount(const Definition* text);
}  // namespace StaticText
