/*
 * Draws a static text with installed fonts, or answers no so that the caller uses the outlines. A
 * first walk over the glyphs checks each font, and the verdict is kept on the font and on the
 * text. The drawing walk relies on that check: it reads the font info without testing lengths
 * again, and carries one face along from glyph to glyph. For a stage, the text is drawn into a
 * surface of its own, which then joins the target as a single paint.
 */
#include "movie/StaticTextDevice.h"

#include <cmath>
#include <memory>
#include <string>

#include "movie/Definition.h"
#include "movie/FontRecord.h"
#include "movie/Movie.h"
#include "movie/ShapeParser.h"
#include "movie/StaticText.h"
#include "movie/SurfacePaint.h"
#include "movie/TagTable.h"
#include "platform/DibSurface.h"
#include "platform/DeviceFont.h"
#include "render/PixelBuffer.h"
#include "render/RasterHost.h"
#include "render/Rasterizer.h"
#include "system/CodePage.h"

namespace StaticText {

namespace {

// A glyph matrix maps font units, so its vertical scale times this is the em height in pixels.
constexpr int32_t kEmUnits = 1024;
constexpr int32_t kFixedOne = 0x10000;
// Pixels around a text's bounds that its device glyphs may still reach.
constexpr int32_t kBoundsMargin = 1;
// From this version the size is the truncated float product, and codes are wide output.
constexpr int32_t kFloatSizeVersion = 8;
// Below this version byte codes go through the system's ANSI code page, from it on through the
// Western one.
constexpr int32_t kWideOutputVersion = 6;

// A font is usable when its font info names an installed family and marks it a plain
// single-byte font.
uint8_t CheckFont(const Definition* font) {
    // The info is a length byte, the name, then a flags byte, so it must hold the name's length
    // plus 2: a 5-byte name needs 7 bytes, with the flags at index 6.
    if (!font || font->kind != kKindFont || !font->font.info || font->font.infoLength < 1) return kDeviceUnusable;
    const uint8_t* info = font->font.info;
    int32_t nameLength = info[0];
    if (nameLength + 2 > font->font.infoLength) return kDeviceUnusable;
    std::string name(reinterpret_cast<const char*>(info + 1), size_t(nameLength));
    uint8_t flags = info[1 + nameLength];
    // The whole high nibble must match, so 0x12 passes while 0x02 and 0x30 do not. The low bits
    // stay free for styles such as bold and italic.
    if ((flags & 0xF0) != kDeviceFontNibble || name.empty() || !IsFontInstalled(name)) return kDeviceUnusable;
    return kDeviceUsable;
}

// Stops at the first font that fails, as one is enough to refuse the text. A font already checked
// for another text is not looked up again.
bool CheckGlyphFont(void* user, const StaticGlyph& g) {
    bool& usable = *static_cast<bool*>(user);
    if (g.font->font.deviceTextState == kDeviceUnchecked) g.font->font.deviceTextState = CheckFont(g.font);
    usable = g.font->font.deviceTextState == kDeviceUsable;
    return usable;
}

// The face belongs to the walk and is valid only for the faceFont and faceSize stored with it, so
// the three change together.
struct DeviceWalk {
    const ColorTransform* color = nullptr;
    int32_t fileVersion = 0;
    const DeviceTarget* target = nullptr;
    const Definition* faceFont = nullptr;
    int32_t faceSize = 0;
    std::unique_ptr<DeviceFace> face;
    bool refused = false;  // not an upright scale
};

// The em height in device pixels of a glyph matrix, by the version's rule.
int32_t DeviceSize(const Matrix& m, int32_t fileVersion) {
    // With d = 0.0117 the product is 11.98: 11 pixels from the float version on, 12 before it.
    double d = m.GetD();
    if (fileVersion >= kFloatSizeVersion) return int32_t(std::trunc(d * kEmUnits));
    return int32_t(std::lround(d * kEmUnits));
}

// The glyph's character: wide codes as they are, byte codes through the code page.
char16_t DeviceCharacter(const FontRecord& font, int32_t index, int32_t fileVersion) {
    int32_t code = font.CodeOf(index);
    // 0 stands for no character, and DrawGlyph leaves such a glyph out. It also results when the
    // code page does not turn the byte into exactly one unit.
    if (code < 0) return 0;
    if (font.HasWideCodes() || code > 0xFF) return char16_t(code);
    char byte = char(code);
    char16_t unit = 0;
    uint32_t codePage = fileVersion >= kWideOutputVersion ? kCodePageWestern : SystemAnsiCodePage();
    return CodePageToUtf16(codePage, &byte, 1, &unit, 1) == 1 ? unit : 0;
}

bool DrawGlyph(void* user, const StaticGlyph& g) {
    DeviceWalk& w = *static_cast<DeviceWalk*>(user);
    const Matrix& m = g.matrix;
    // Rotation, skew, mirroring or a zero scale ends the walk. The flag tells RenderDevice that
    // this was a refusal, to be answered with 0.
    if (m.GetB() != 0 || m.GetC() != 0 || m.GetA() <= 0 || m.GetD() <= 0) {
        w.refused = true;
        return false;
    }
    int32_t size = DeviceSize(m, w.fileVersion);
    if (size <= 0) return true;
    // Glyphs in a row that share font and size reuse the face; a change of either makes a new one.
    if (!w.face || w.faceFont != g.font || w.faceSize != size) {
        FontRecord record(g.font);
        DeviceFontRequest request;
        request.names = record.Name();
        const uint8_t flags = g.font->font.info[1 + g.font->font.info[0]];
        request.bold = (flags & FontRecord::kInfoBold) != 0;
        request.italic = (flags & FontRecord::kInfoItalic) != 0;
        request.pixelHeight = size;
        w.face = DeviceFace::Create(request);
        w.faceFont = g.font;
        w.faceSize = size;
    }
    if (!w.face) return true;
    uint16_t unit = DeviceCharacter(FontRecord(g.font), g.index, w.fileVersion);
    if (unit == 0) return true;
    uint32_t rgba = w.color->ApplyToArgb(g.rgba);
    // Swaps the low and third bytes and drops the top one, so red 0xFF0000FF becomes 0x00FF0000.
    uint32_t rgb = (rgba & 0xFFu) << 16 | (rgba & 0xFF00u) | (rgba >> 16 & 0xFFu);
    const DeviceTarget& t = *w.target;
    w.face->Draw(t.pixels, t.width, t.height, t.stride, m.tx, m.ty, &unit, 1, rgb, t.clip);
    return true;
}

}  // namespace

bool IsDeviceTextUsable(const Definition* text) {
    if (!text || text->kind != kKindStaticText) return false;
    uint8_t& state = text->text.deviceTextState;
    if (state == kDeviceUnchecked) {
        bool usable = true;
        // Only fonts are looked at, so the identity matrix will do. A walk that did not finish
        // makes the text unusable too, and that answer is kept.
        WalkEnd end = ForEachGlyph(text, Matrix(), CheckGlyphFont, &usable);
        state = end == WalkEnd::kFinished && usable ? kDeviceUsable : kDeviceUnusable;
    }
    return state == kDeviceUsable;
}

int32_t RenderDevice(const Definition* text, const Matrix& transform, const ColorTransform& color,
                     int32_t fileVersion, RasterHost* host, const DeviceTarget& target) {
    if (!text || text->kind != kKindStaticText || text->tagCode != kTagCodeStaticText || !IsDeviceTextUsable(text))
        return 0;
    if (host) host->FlushDrawing();  // what lies below is on the target first
    DeviceWalk walk;
    walk.color = &color;
    walk.fileVersion = fileVersion;
    walk.target = &target;
    WalkEnd end = ForEachGlyph(text, transform, DrawGlyph, &walk);
    if (walk.refused) return 0;
    if (end == WalkEnd::kDamaged) {
        if (host) host->SetAbortFlag();
        return 0;
    }
    return 1;
}

// Texts of another tag pass the first test here and are turned away later by RenderDevice.
bool BuildDeviceEdges(const Definition* text, const Matrix& matrix, const ColorTransform& color, RasterHost* host,
                      Rasterizer* rasterizer, PixelBuffer* surface, ShapeTarget* target) {
    const DibSurface* stage = rasterizer ? rasterizer->Target() : nullptr;
    if (!stage || !target || !target->pool || !IsDeviceTextUsable(text)) return false;
    // A raster scale of 4 gives 0x4000, a quarter in 16.16, so four raster units become one pixel.
    // A scale of zero or less counts as 1.
    const int32_t s = rasterizer->Scale() > 0 ? rasterizer->Scale() : 1;
    // The text's space to device pixels.
    Matrix own = matrix, toPixels = Matrix::Fixed(kFixedOne / s, 0, 0, kFixedOne / s, 0, 0), pixelMatrix;
    Matrix::Concat(own, toPixels, &pixelMatrix);
    if (!pixelMatrix.IsUprightScale()) return false;
    Rect mapped, cut;
    pixelMatrix.TransformRect(text->bounds, &mapped);
    if (mapped.IsEmpty()) return false;
    mapped.Outset(kBoundsMargin);
    // The surface covers just the visible part: pixels 10 to 50 grow to 9 to 51, and a stage 40
    // wide cuts them to 9 to 40, a width of 31.
    Rect::Intersect(mapped, Rect::Of(0, stage->width, 0, stage->height), &cut);
    if (cut.IsEmpty() || !PrepareSurface(surface, cut.xmax - cut.xmin, cut.ymax - cut.ymin)) return false;
    // Moves the cut's corner to the surface's origin: with a cut from 9, a glyph at 10 is drawn at
    // 1.
    pixelMatrix.tx -= cut.xmin;
    pixelMatrix.ty -= cut.ymin;
    DeviceTarget pixels;
    pixels.pixels = reinterpret_cast<uint32_t*>(surface->bits);
    pixels.width = surface->width;
    pixels.height = surface->height;
    // Row bytes become a stride in 4-byte pixels: 256 bytes are 64.
    pixels.stride = surface->rowBytes / 4;
    pixels.clip[2] = pixels.width;
    pixels.clip[3] = pixels.height;
    // Without an owner the version is 0, which means rounded sizes and the system's code page.
    const int32_t version = text->owner ? text->owner->GetVersion() : 0;
    // The colours go on as the text gives them; the paint applies the transform.
    if (RenderDevice(text, pixelMatrix, ColorTransform(), version, host, pixels) != 1) return false;
    return AddSurfacePaint(surface, cut, color, host, rasterizer, target) != nullptr;
}

}  // namespace StaticText
