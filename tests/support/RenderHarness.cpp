/*
 * Draws vector paths through the rasterizer into an in-memory surface and turns the result into
 * hashes, RGBA bytes or PNG files. PathBuilder collects segments in doubles; RenderScene scales
 * and rounds them to raster points, builds edge lists and hands these to the rasterizer. A picture
 * takes Begin, then Fill and Stroke calls, then End, which paints the rows. The scene owns the
 * paints and edge lists until its destructor. SurfaceToRgba gives the PNG writers one pixel layout
 * for the different surface formats.
 */
#include <gtest/gtest.h>

#include "support/RenderHarness.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "render/Color16.h"
#include "render/Stroker.h"

// Stores no segment and does not close the figure before it; it only sets the point that Close
// returns to.
PathBuilder& PathBuilder::MoveTo(double x, double y) {
    start = current = PathPoint{x, y};
    return *this;
}

PathBuilder& PathBuilder::LineTo(double x, double y) {
    PathPoint b{x, y};
    // The midpoint fills the control slot, but Fill and Stroke go by the line flag and build the
    // curve from the two ends alone.
    segments.push_back(Segment{current, PathPoint{(current.x + x) / 2, (current.y + y) / 2}, b, true});
    current = b;
    return *this;
}

PathBuilder& PathBuilder::CurveTo(double cx, double cy, double x, double y) {
    PathPoint b{x, y};
    segments.push_back(Segment{current, PathPoint{cx, cy}, b, false});
    current = b;
    return *this;
}

PathBuilder& PathBuilder::Close() {
    // The comparison is exact, so a figure that already ends on its start gets no extra
    // zero-length line.
    if (current.x != start.x || current.y != start.y) LineTo(start.x, start.y);
    return *this;
}

PathBuilder& PathBuilder::Rect(double x0, double y0, double x1, double y1) {
    return MoveTo(x0, y0).LineTo(x1, y0).LineTo(x1, y1).LineTo(x0, y1).Close();
}

PathBuilder& PathBuilder::Circle(double cx, double cy, double r) {
    // Eight arcs of 45 degrees; each control point where the end tangents meet.
    const double kPi = 3.14159265358979323846;
    double k = r / std::cos(kPi / 8);
    MoveTo(cx + r, cy);
    for (int i = 0; i < 8; i++) {
        // For r = 100 about the origin, the first arc has its control at 22.5 degrees, (100,
        // 41.4), and its end at 45 degrees, (70.7, 70.7).
        double mid = (i + 0.5) * kPi / 4, end = (i + 1) * kPi / 4;
        CurveTo(cx + k * std::cos(mid), cy + k * std::sin(mid), cx + r * std::cos(end), cy + r * std::sin(end));
    }
    return *this;
}

PathBuilder& PathBuilder::Star(double cx, double cy, double r) {
    const double kPi = 3.14159265358979323846;
    for (int i = 0; i <= 5; i++) {
        // Steps of 144 degrees join every second of five points, starting at the top (y down); i =
        // 5 comes back to the start after two turns. The middle is thus wound twice: filled by the
        // non-zero rule, empty by even-odd.
        double a = -kPi / 2 + i * 4 * kPi / 5;
        double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (i == 0) MoveTo(x, y);
        else LineTo(x, y);
    }
    return *this;
}

RenderScene::RenderScene(int32_t width, int32_t height, SurfaceFormat format, int32_t scale, uint32_t flags) {
    surface = std::make_unique<DibSurface>(&context, width, height, format, nullptr, flags);
    rasterizer = std::make_unique<Rasterizer>(&host);
    rasterizer->SetTarget(surface.get(), nullptr, scale);
}

RenderScene::~RenderScene() {
    // The rasterizer goes first because it was handed pointers to the edge lists and paints
    // released below.
    rasterizer.reset();
    for (EdgeRecord* list : edgeLists) FreeEdgeList(&edgePool, list);
    paints.clear();
}

RasterPaint* RenderScene::Solid(uint32_t argb) {
    // Each paint has its own allocation, so pointers handed out earlier stay valid when the vector
    // grows, until the scene is destroyed.
    paints.push_back(std::make_unique<RasterPaint>(rasterizer.get()));
    paints.back()->SetSolidColor(argb);
    return paints.back().get();
}

RasterPaint* RenderScene::ClipPaint() {
    paints.push_back(std::make_unique<RasterPaint>(rasterizer.get()));
    paints.back()->SetKind(RasterPaint::kClip);
    paints.back()->blend = RasterPaint::kTranslucent;
    return paints.back().get();
}

RasterPaint* RenderScene::NewPaint(uint8_t kind) {
    paints.push_back(std::make_unique<RasterPaint>(rasterizer.get()));
    paints.back()->SetKind(kind);
    paints.back()->blend = RasterPaint::kOpaque;
    return paints.back().get();
}

Matrix BoxToSquareMatrix(double cx, double cy, double w, double h, double angle, double unit, double half) {
    // pixel p -> rotate by -angle about the centre -> scale the box to 2 half.
    const double kPi = 3.14159265358979323846;
    double co = std::cos(-angle * kPi / 180), si = std::sin(-angle * kPi / 180);
    double sx = 2 * half / w, sy = 2 * half / h;
    // g = S R (p / unit - c), with p the scaled input.
    double a = sx * co / unit, c = -sx * si / unit, b = sy * si / unit, d = sy * co / unit;
    // The centre is in unscaled pixels, so unit does not enter here. For a 200 by 100 box centred
    // on (100, 50), angle 0, unit 1 and half 16384, sx is 163.84 and tx -16384: x = 0 maps to
    // -16384 and x = 200 to 16384.
    double tx = -(sx * (co * cx - si * cy)), ty = -(sy * (si * cx + co * cy));
    // 16.16 fixed point: the four factors must stay below 32768 in size to fit an int32_t. The
    // translation is rounded to whole units instead.
    auto fx = [](double v) { return int32_t(std::lround(v * 65536)); };
    return Matrix::Fixed(fx(a), fx(b), fx(c), fx(d), int32_t(std::lround(tx)), int32_t(std::lround(ty)));
}

void RenderScene::Begin(int32_t background, const ::Rect* clip) {
    if (clip) rasterizer->SetTarget(surface.get(), clip, 0);
    rasterizer->Reset();
    // -1 is the one background that is not painted; the surface's present pixels then count as
    // content.
    if (background != -1) rasterizer->PaintBackground(uint32_t(background));
    else rasterizer->SetTargetHasContent(true);
}

void RenderScene::Fill(const PathBuilder& path, RasterPaint* paint, uint8_t rule, RasterPaint* clipChain,
                       RasterLayerStack* layers) {
    EdgeRecord* list = nullptr;
    EdgeBuilder builder(&host, &edgePool, &list);
    builder.leftPaint = paint;
    builder.fillRule = rule;
    double s = rasterizer->Scale();
    // Path coordinates are multiplied by the rasterizer's scale before rounding: at a scale of 4,
    // 10.3 becomes 41.
    auto raster = [&](const PathPoint& p) { return Point{int32_t(std::lround(p.x * s)), int32_t(std::lround(p.y * s))}; };
    for (const PathBuilder::Segment& seg : path.segments) {
        Curve c = seg.line ? Curve::FromLine(raster(seg.a), raster(seg.b)) : Curve(raster(seg.a), raster(seg.c), raster(seg.b));
        builder.AddCurve(c);
    }
    edgeLists.push_back(list);
    rasterizer->AddShape(list, paint, clipChain, layers);
}

void RenderScene::Stroke(const PathBuilder& path, RasterPaint* paint, int32_t rasterWidth, uint16_t lineFlags,
                         uint16_t miterLimit, RasterLayerStack* layers) {
    EdgeRecord* list = nullptr;
    Stroker stroker(&host, &edgePool, &list, rasterizer->Scale(), lineFlags, miterLimit);
    // rasterWidth is passed on unscaled, so callers give it in raster units, unlike the path's
    // coordinates.
    stroker.BeginLine(rasterWidth, paint);
    double s = rasterizer->Scale();
    auto raster = [&](const PathPoint& p) { return Point{int32_t(std::lround(p.x * s)), int32_t(std::lround(p.y * s))}; };
    for (const PathBuilder::Segment& seg : path.segments) {
        stroker.AddSegment(seg.line ? Curve::FromLine(raster(seg.a), raster(seg.b))
                                    : Curve(raster(seg.a), raster(seg.c), raster(seg.b)));
    }
    // The list is read only after the path has ended, so that edges added at this point are
    // included.
    stroker.EndPath();
    edgeLists.push_back(list);
    rasterizer->AddShape(list, paint, nullptr, layers);
}

void RenderScene::End() { rasterizer->PaintRows(); }

uint64_t RenderScene::Hash() const { return SurfaceHash(*surface); }

std::string RenderScene::WritePng(const std::string& name, int32_t zoom) const {
    std::string path = TestOutputFolder() + "/" + name + ".png";
    std::vector<uint8_t> rgba = SurfaceToRgba(*surface);
    int32_t w = surface->width, h = surface->height;
    if (zoom > 1) {
        std::vector<uint8_t> big(size_t(w * zoom) * size_t(h * zoom) * 4);
        for (int32_t y = 0; y < h * zoom; y++) {
            for (int32_t x = 0; x < w * zoom; x++) {
                // Nearest-neighbour enlargement: at zoom 3, output columns 0 to 2 all copy source
                // column 0, so single pixels stay sharp.
                std::memcpy(&big[(size_t(y) * size_t(w * zoom) + size_t(x)) * 4],
                            &rgba[(size_t(y / zoom) * size_t(w) + size_t(x / zoom)) * 4], 4);
            }
        }
        rgba.swap(big);
        w *= zoom, h *= zoom;
    }
    WriteRgbaPng(path, w, h, rgba);
    return path;
}

// 64-bit FNV-1a over the stored bytes, including row padding, in memory order. The same picture in
// another format or row order therefore hashes differently; a surface without bits gives the
// starting value.
uint64_t SurfaceHash(const DibSurface& s) {
    uint64_t h = 0xcbf29ce484222325ull;
    if (!s.bits) return h;
    size_t n = size_t(s.rowBytes) * size_t(s.height);
    for (size_t i = 0; i < n; i++) {
        h ^= s.bits[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

std::vector<uint8_t> SurfaceToRgba(const DibSurface& s) {
    std::vector<uint8_t> out(size_t(s.width) * size_t(s.height) * 4, 0);
    if (!s.bits) return out;
    const ColorTable* table = s.palette ? &s.palette->colourTable : nullptr;
    int32_t bpp = DibSurface::BitsPerPixel(s.format);
    for (int32_t y = 0; y < s.height; y++) {
        // Output rows run from the top, so a bottom-up surface is read from its last stored row.
        const uint8_t* row = s.bits + size_t(s.rowBytes) * size_t(s.bottomUp ? s.height - 1 - y : y);
        for (int32_t x = 0; x < s.width; x++) {
            uint32_t argb = 0xFF000000;
            if (s.format <= DibSurface::kIndexed8) {
                uint32_t bit = uint32_t(x * bpp);
                // The leftmost pixel sits in the high bits: at 4 bits per pixel, x = 3 gives bit
                // 12, so byte 1 shifted by 0, its low half.
                uint32_t index = (row[bit >> 3] >> (8 - bpp - (bit & 7))) & ((1u << bpp) - 1);
                argb = 0xFF000000 | (table ? table->entries[index] : 0);
            } else if (s.format == DibSurface::kRgb555) {
                argb = ArgbFromColor16(Color16From555(row[2 * x] | row[2 * x + 1] << 8));
            } else if (s.format == DibSurface::kRgb565) {
                argb = ArgbFromColor16(Color16From565(row[2 * x] | row[2 * x + 1] << 8));
            } else if (s.format == DibSurface::kRgb24) {
                argb = 0xFF000000 | row[3 * x + 2] << 16 | row[3 * x + 1] << 8 | row[3 * x];
            } else {
                std::memcpy(&argb, row + 4 * x, 4);
                // Only kArgb32 carries alpha; for the other formats handled here the top byte is
                // overwritten as opaque.
                if (s.format != DibSurface::kArgb32) argb |= 0xFF000000;
            }
            uint32_t a = argb >> 24;
            uint8_t* o = &out[(size_t(y) * size_t(s.width) + size_t(x)) * 4];
            // Undoes premultiplied alpha with rounding: c = 64 at a = 128 gives (16320 + 64) / 128
            // = 128. Opaque pixels come out unchanged, a = 0 avoids the division, and a colour
            // above its alpha is capped at 255.
            auto straight = [&](uint32_t c) { return uint8_t(a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
            o[0] = straight(argb >> 16 & 0xFF);
            o[1] = straight(argb >> 8 & 0xFF);
            o[2] = straight(argb & 0xFF);
            o[3] = uint8_t(a);
        }
    }
    return out;
}

namespace {

void PutBig32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

void PutChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data) {
    PutBig32(file, uint32_t(data.size()));
    // The checksum covers the type and the data but not the length, so its start is taken after
    // the length is written.
    size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    uLong crc = crc32(0, file.data() + start, uInt(file.size() - start));
    PutBig32(file, uint32_t(crc));
}

}  // namespace

bool WriteRgbaPng(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (size_t(width) * 4 + 1));
    for (int32_t y = 0; y < height; y++) {
        // Each PNG row begins with its filter type; 0 means the bytes are stored unfiltered.
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + ptrdiff_t(size_t(y) * size_t(width) * 4),
                   rgba.begin() + ptrdiff_t(size_t(y + 1) * size_t(width) * 4));
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK) return false;
    // compress2 replaced the worst-case bound in packedSize with the real length, so the unused
    // tail is cut off.
    packed.resize(packedSize);
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig32(header, uint32_t(width));
    PutBig32(header, uint32_t(height));
    // Eight bits per channel, colour type 6 (RGBA), standard compression and filtering, no
    // interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose comes first in the condition so that the file is closed even after a short write;
    // buffered data may also fail only here.
    return std::fclose(f) == 0 && ok;
}

std::string TestOutputFolder() {
    const char* dir = std::getenv("QVX_TEST_TMP");
    std::string folder = dir && *dir ? dir : ".";
    // The result is ignored because the folder usually exists already; only the last path
    // component can be created.
    mkdir(folder.c_str(), 0777);
    return folder;
}

::testing::AssertionResult SurfacesEqual(const DibSurface& actual, const DibSurface& expected, const std::string& name) {
    // The sizes are compared before memcmp so that it reads within both buffers. Row padding
    // counts too, and a surface without bits never compares equal.
    if (actual.bits && expected.bits && actual.rowBytes == expected.rowBytes && actual.height == expected.height &&
        std::memcmp(actual.bits, expected.bits, size_t(actual.rowBytes) * size_t(actual.height)) == 0) {
        return ::testing::AssertionSuccess();
    }
    std::string folder = TestOutputFolder();
    WriteRgbaPng(folder + "/" + name + ".actual.png", actual.width, actual.height, SurfaceToRgba(actual));
    WriteRgbaPng(folder + "/" + name + ".expected.png", expected.width, expected.height, SurfaceToRgba(expected));
    return ::testing::AssertionFailure() << name << ": surfaces differ; images in " << folder;
}
