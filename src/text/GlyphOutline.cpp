/*
 * Turns a glyph's shape records into path commands, and reads the zone data that goes with them.
 * BuildGlyphOutline finds the glyph through FontRecord, steps ShapeParser over its records and
 * feeds OutlineBuilder, which scales each point, turns y upwards and gathers the box in unscaled
 * shape units. GetGlyphZones looks up outline->code, so it belongs after a successful build.
 */
#include "text/GlyphOutline.h"

#include <algorithm>
#include <cmath>

#include "foundation/HashTable.h"
#include "movie/Definition.h"
#include "movie/FontRecord.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/ShapeParser.h"

namespace {

void SetAbort(const Definition* font) {
    if (font && font->owner) font->owner->Player().SetAbortFlag();
}

struct OutlineBuilder {
    GlyphOutline* out;
    float scale;
    bool haveBounds = false;
    int32_t bxmin = 0, bymin = 0, bxmax = 0, bymax = 0;
    bool haveMove = false;
    Point lastMove{0, 0};

    void Widen(int32_t x, int32_t y) {
        if (!haveBounds) {
            bxmin = bxmax = x;
            bymin = bymax = y;
            haveBounds = true;
            return;
        }
        bxmin = std::min(bxmin, x);
        bxmax = std::max(bxmax, x);
        bymin = std::min(bymin, y);
        bymax = std::max(bymax, y);
    }
    // Shape coordinates have y pointing down, hence the minus signs. In a fine font y = -14000
    // with scale 20 becomes 700.
    void Add(uint32_t kind, Point end, Point control) {
        GlyphOutline::Command c;
        c.kind = kind;
        c.x = float(end.x / scale);
        c.y = float(-end.y / scale);
        c.cx = float(control.x / scale);
        c.cy = float(-control.y / scale);
        out->commands.push_back(c);
    }
    void Edge(const Curve& edge) {
        Widen(edge.ax, edge.ay);
        // The control point counts too, so the box surely encloses the curve but may be larger
        // than it.
        Widen(edge.cx, edge.cy);
        Widen(edge.bx, edge.by);
        if (edge.isLine) Add(GlyphOutline::kLine, edge.B(), Point{0, 0});
        else Add(GlyphOutline::kCurve, edge.B(), edge.Control());
    }
    void StartContour(Point pen) {
        // A record that leaves the pen at the last move's point, such as one that only changes
        // styles, adds no second move.
        if (haveMove && pen.x == lastMove.x && pen.y == lastMove.y) return;
        haveMove = true;
        lastMove = pen;
        Add(GlyphOutline::kMove, pen, Point{0, 0});
    }
};

}  // namespace

bool BuildGlyphOutline(const Definition* font, uint32_t code, GlyphOutline* out) {
    FontRecord record(font);
    if (!record.IsValid()) {
        if (record.Font() && record.Font()->kind == kKindFont) SetAbort(font);
        return false;
    }
    int32_t index = record.IndexOf(code);
    const uint8_t* shape = nullptr;
    int32_t length = 0;
    if (index == FontRecord::kNone) return false;
    if (!record.GlyphShape(index, &shape, &length)) {
        SetAbort(font);
        return false;
    }
    // Everything is built in a local, so out keeps its old contents on each false return.
    GlyphOutline outline;
    OutlineBuilder builder{&outline, record.IsFine() ? 20.0f : 1.0f};
    ShapeParser parser(nullptr, nullptr, shape, length, Matrix());
    parser.skipStyleChecks = true;
    parser.ReadIndexBits();
    Curve edge;
    for (;;) {
        int rc = parser.NextRecord(&edge);
        if (parser.HasError()) {
            SetAbort(font);
            return false;
        }
        if (rc == ShapeParser::kRecordEnd) break;
        if (rc == ShapeParser::kRecordEdge) builder.Edge(edge);
        else builder.StartContour(parser.pen);
    }
    if (outline.commands.size() < 2) return false;
    // Turning y over swaps the ends: at scale 1, bymin -700 and bymax 200 give ymin -200 and ymax
    // 700.
    outline.xmin = float(builder.bxmin / builder.scale);
    outline.ymin = float(-builder.bymax / builder.scale);
    outline.xmax = float(builder.bxmax / builder.scale);
    outline.ymax = float(-builder.bymin / builder.scale);
    outline.code = code;
    *out = std::move(outline);
    return true;
}

void GetGlyphZones(const Definition* font, GlyphOutline* outline) {
    // Cleared first, so that the early returns leave zeros and not an older glyph's zones.
    for (uint16_t& z : outline->zones) z = 0;
    outline->zoneFlags = 0;
    if (!font || font->kind != kKindFont || !font->font.zones) return;
    HashTable::Value value = 0;
    if (!font->font.zones->Lookup(HashTable::Key(outline->code), &value) || !value) return;
    const GlyphZones* zones = reinterpret_cast<const GlyphZones*>(value);
    outline->zones[0] = uint16_t(zones->zone1);
    outline->zones[1] = uint16_t(zones->zone1 >> 16);
    outline->zones[2] = uint16_t(zones->zone2);
    outline->zones[3] = uint16_t(zones->zone2 >> 16);
    outline->zoneFlags = zones->mask & (GlyphOutline::kStemZoneValid | GlyphOutline::kBarZoneValid);
}

double ZoneValueToDouble(uint16_t word) {
    if (word == 0) return 0.0;
    int exponent = (word >> 10) & 0x1f;
    // The mantissa is a plain fraction with no implied leading one: 0x4200 has exponent 16 and
    // mantissa 512, giving 0.5, and 0x4600 gives 1.
    double value = std::ldexp((word & 0x3ff) / 1024.0, exponent - 16);
    return (word & 0x8000) ? -value : value;
}
