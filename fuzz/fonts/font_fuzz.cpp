// Arbitrary bytes as a font tag and a static text tag of one movie: the font's tables,
// outlines, hash and lookup are read, and the text is walked and drawn into a small
// surface. The first byte picks the tag forms and the version, the next two split the
// rest between the two tag bodies.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "movie/Definition.h"
#include "movie/FontRecord.h"
#include "movie/Movie.h"
#include "movie/SceneRoot.h"
#include "movie/ShapeParser.h"
#include "movie/StaticText.h"
#include "movie/StaticTextSelection.h"
#include "movie/TagTable.h"
#include "movie/TagWriter.h"
#include "platform/DibSurface.h"
#include "render/RasterHost.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"
#include "text/FontContentHash.h"
#include "text/FontLookup.h"
#include "text/GlyphOutline.h"

namespace {

constexpr uint16_t kFontId = 1;
constexpr uint16_t kTextId = 2;

void Tag(TagWriter& w, int code, uint16_t id, const uint8_t* body, size_t length) {
    w.BeginTag(code, true);
    w.WriteU16(id);
    w.WriteBytes(body, int32_t(length));
    w.EndTag();
}

std::vector<uint8_t> MovieOf(uint8_t pick, const uint8_t* font, size_t fontLength, const uint8_t* text,
                             size_t textLength) {
    static const int kFontCodes[4] = {kTagCodeFont2, kTagCodeFont3, kTagCodeFont, kTagCodeFont};
    int fontCode = kFontCodes[pick & 3];
    TagWriter w;
    w.WriteBytes("XVQ", 3);
    w.WriteU8((pick & 0x10) ? 9 : 7);
    w.WriteU32(0);
    w.WriteRect(Rect::FromPoints(0, 0, 1280, 1280));
    w.WriteU16(12 << 8);
    w.WriteU16(1);
    if (fontCode == kTagCodeFont) {
        // The first font tag takes its offsets from the bytes; the same bytes serve as
        // its font info, with the name cut to what is there.
        Tag(w, fontCode, kFontId, font, fontLength);
        Tag(w, (pick & 1) ? kTagCodeFontInfo2 : kTagCodeFontInfo, kFontId, font, fontLength);
    } else {
        // Id, flags, language, an empty name, then the bytes from the glyph count on.
        w.BeginTag(fontCode, true);
        w.WriteU16(kFontId);
        w.WriteU8(fontLength ? font[0] : 0);
        w.WriteU8(1);
        w.WriteU8(1);
        w.WriteU8('F');
        if (fontLength > 1) w.WriteBytes(font + 1, int32_t(fontLength - 1));
        w.EndTag();
    }
    Tag(w, (pick & 4) ? kTagCodeStaticText2 : kTagCodeStaticText, kTextId, text, textLength);
    w.BeginTag(kTagCodeShowFrame, false);
    w.EndTag();
    w.BeginTag(kTagCodeEnd, false);
    w.EndTag();
    w.PatchU32(4, uint32_t(w.Length()));
    return std::vector<uint8_t>(w.Data(), w.Data() + w.Length());
}

bool Visit(void*, const StaticGlyph&) { return true; }

void ReadFont(const Movie& movie) {
    const Definition* d = movie.FindDefinition(kFontId);
    FontRecord font(d);
    if (!font.IsValid()) return;
    for (int32_t i = 0; i < font.GlyphCount() && i < 64; i++) {
        int32_t code = font.CodeOf(i);
        font.IndexOf(uint32_t(code));
        font.Advance(i);
        Rect bounds;
        font.GlyphBounds(i, &bounds);
        font.Kerning(uint32_t(code), uint32_t(code));
        GlyphOutline outline;
        if (code >= 0 && BuildGlyphOutline(d, uint32_t(code), &outline)) GetGlyphZones(d, &outline);
    }
    GetFontContentHash(d);
    FindFontByNameAndStyle(movie, "F", 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    uint8_t pick = data[0];
    size_t split = size_t(data[1] | data[2] << 8);
    const uint8_t* rest = data + 3;
    size_t restLength = size - 3;
    if (split > restLength) split = restLength;
    std::vector<uint8_t> file = MovieOf(pick, rest, split, rest + split, restLength - split);

    SceneRoot scene;
    Movie movie;
    movie.ReceiveData(file.data(), int32_t(file.size()));
    movie.AttachToScene(&scene);
    movie.GotoFrame(0, false);
    ReadFont(movie);
    const Definition* text = movie.FindDefinition(kTextId);
    Matrix outer;
    outer.SetIdentityForm((pick & 0x20) != 0);
    StaticText::ForEachGlyph(text, outer, Visit, nullptr);
    StaticText::NearestGlyph nearest;
    StaticText::HitTestNearPoint(text, outer, Point{int32_t(split) * 7, 300}, int64_t(pick) * 40, 0, &nearest);

    DibSurface surface(nullptr, 64, 64, DibSurface::kArgb32, nullptr, 0);
    Rasterizer rasterizer(DefaultRasterHost());
    rasterizer.SetTarget(&surface, nullptr, (pick & 0x40) ? 4 : 1);
    rasterizer.Reset();
    rasterizer.PaintBackground(0xFFFFFF);
    EdgePool pool;
    ShapeTarget target;
    target.pool = &pool;
    int32_t k = rasterizer.Scale();
    Matrix m = (pick & 0x80) ? Matrix::Fixed(0x3000 * k, 0x800, -0x800, 0x3000 * k, 100, 300)
                             : Matrix::Fixed(65536 * k / 20, 0, 0, 65536 * k / 20, 0, 0);
    // Every other glyph selected when the split is odd.
    StaticTextSelection selection;
    if (split & 1) selection.selected = {1, 0, 1, 0, 1, 0, 1, 0};
    if (text) {
        StaticText::BuildEdges(text, m, ColorTransform(), (pick & 8) != 0, &selection, DefaultRasterHost(), &rasterizer,
                               &target);
    }
    rasterizer.AddShape(target.edges, target.paints, nullptr, nullptr);
    rasterizer.PaintRows();
    rasterizer.Reset();
    FreeEdgeList(&pool, target.edges);
    FreeRasterPaintList(target.paints);
    movie.ReleaseContent();
    movie.AttachToScene(nullptr);
    return 0;
}
