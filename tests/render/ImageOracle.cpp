/*
 * Writes PNG and GIF files with libpng and giflib and reads them back, as an independent standard
 * for the decoders under test. Both libraries work on memory through callbacks: writers append to
 * a byte vector, and readers share MemoryReader, a position in a vector owned by the caller.
 * libpng reports an error by a long jump back to the setjmp in the calling function, while giflib
 * returns status codes, so the two halves clean up differently. A failed write gives an empty
 * vector and a failed read gives false.
 */
#include "render/ImageOracle.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "render/PixelBuffer.h"

namespace qvx::test {

namespace {

void AppendBytes(png_structp png, png_bytep bytes, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + length);
}

void FlushNothing(png_structp) {}

// Does not own the data, which must outlive the read. The position never passes the end, so size
// minus position cannot wrap.
struct MemoryReader {
    const std::vector<uint8_t>* data;
    size_t position = 0;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->data->size() - reader->position) png_error(png, "read past the data");
    std::memcpy(out, reader->data->data() + reader->position, length);
    reader->position += length;
}

// Serves as both handlers. Warnings are dropped; after an error libpng carries on into its default
// handler, which makes the long jump.
void Quiet(png_structp, png_const_charp) {}

bool WritePng(const PngImage& image, std::vector<uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Quiet, Quiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) return false;
    // Created before setjmp so that the jump does not skip their destructors.
    std::vector<png_bytep> rowPointers(size_t(image.height));
    std::vector<png_color> palette(image.palette.size() / 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendBytes, FlushNothing);
    png_set_compression_buffer_size(png, png_size_t(image.chunkBytes));
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), image.bitDepth, image.colourType,
                 image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, image.filters < 0 ? PNG_ALL_FILTERS : image.filters);
    for (size_t i = 0; i < palette.size(); i++)
        palette[i] = {image.palette[3 * i], image.palette[3 * i + 1], image.palette[3 * i + 2]};
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!image.paletteAlpha.empty())
        png_set_tRNS(png, info, image.paletteAlpha.data(), int(image.paletteAlpha.size()), nullptr);
    if (image.hasKey) {
        png_color_16 key{};
        // libpng takes a grey key from gray and a true-colour key from the other three, so keyRed
        // fills both.
        key.gray = image.keyRed;
        key.red = image.keyRed;
        key.green = image.keyGreen;
        key.blue = image.keyBlue;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (image.gamma) png_set_gAMA_fixed(png, info, png_fixed_point(image.gamma));
    const int32_t rowBytes = image.RowBytes();
    // Rows are given top to bottom even for interlaced files, since png_write_image makes the
    // passes itself. The rows must hold RowBytes() x height bytes: 24 for a 3 x 2 RGBA picture.
    for (int32_t y = 0; y < image.height; y++)
        rowPointers[size_t(y)] = const_cast<png_bytep>(image.rows.data()) + size_t(y) * size_t(rowBytes);
    png_write_info(png, info);
    png_write_image(png, rowPointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<uint32_t> BufferPixels(const PixelBuffer& buffer) {
    std::vector<uint32_t> out;
    if (!buffer.bits) return out;
    out.resize(size_t(buffer.width) * size_t(buffer.height));
    // Rows are copied one at a time because rowBytes may exceed the four bytes per pixel in use.
    // The copy fits 32-bit buffers only.
    for (int32_t y = 0; y < buffer.height; y++)
        std::memcpy(&out[size_t(y) * size_t(buffer.width)], buffer.bits + size_t(y) * size_t(buffer.rowBytes),
                    size_t(buffer.width) * 4);
    return out;
}

int PngImage::Channels() const {
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// Rounds up to whole bytes: 3 pixels of 4 bits are 12 bits, and (12 + 7) / 8 gives 2.
int32_t PngImage::RowBytes() const { return (width * Channels() * bitDepth + 7) / 8; }

void PngImage::FillRandom(uint32_t seed) {
    rows.assign(size_t(RowBytes()) * size_t(height), 0);
    // The same seed repeats the same picture. The added 1 gives seed 0 a state of 1, as this
    // generator never leaves zero.
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    if (colourType != 3) {
        for (uint8_t& b : rows) b = uint8_t(next() >> 7);
        return;
    }
    const uint32_t count = uint32_t(palette.size() / 3);
    const int32_t perByte = 8 / bitDepth;
    for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < width; x++) {
            const uint32_t index = count ? next() % count : 0;
            // The leftmost pixel takes the highest bits. At depth 2, x = 5 is the second pixel of
            // byte 1 and is shifted by 8 - 2 x 2 = 4. The OR relies on the rows having been
            // zeroed, and an index must fit in bitDepth bits.
            const int shift = 8 - bitDepth * (x % perByte + 1);
            rows[size_t(y) * size_t(RowBytes()) + size_t(x / perByte)] |= uint8_t(index << shift);
        }
    }
}

std::vector<uint8_t> WritePngReference(const PngImage& image) {
    std::vector<uint8_t> out;
    if (!WritePng(image, &out)) out.clear();
    return out;
}

bool ReadPngReference(const std::vector<uint8_t>& file, int32_t* width, int32_t* height,
                      std::vector<uint32_t>* pixels) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Quiet, Quiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) return false;
    MemoryReader reader{&file};
    std::vector<uint8_t> rgba;
    std::vector<png_bytep> rowPointers;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, ReadBytes);
    png_read_info(png, info);
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    }
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Opaque alpha is added where neither the file's channels nor palette transparency supply it,
    // so that each layout ends as four bytes per pixel, which the size of rgba depends on.
    if (!(type & PNG_COLOR_MASK_ALPHA) &&
        !(type == PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS)))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Puts the requested conversions into effect, so it has to follow the png_set calls and
    // precede the reading of rows.
    png_read_update_info(png, info);
    *width = int32_t(png_get_image_width(png, info));
    *height = int32_t(png_get_image_height(png, info));
    rgba.assign(size_t(*width) * size_t(*height) * 4, 0);
    rowPointers.resize(size_t(*height));
    for (int32_t y = 0; y < *height; y++) rowPointers[size_t(y)] = rgba.data() + size_t(y) * size_t(*width) * 4;
    png_read_image(png, rowPointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    pixels->resize(size_t(*width) * size_t(*height));
    for (size_t i = 0; i < pixels->size(); i++) {
        const uint8_t* p = &rgba[4 * i];
        (*pixels)[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return true;
}

namespace {

int AppendGif(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

int ReadGif(GifFileType* gif, GifByteType* out, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const size_t n = std::min(size_t(length), reader->data->size() - reader->position);
    std::memcpy(out, reader->data->data() + reader->position, n);
    reader->position += n;
    return int(n);
}

// Null means no table, both for an empty list and where giflib refuses a count that is not a power
// of two. The caller frees the result; GifFreeMapObject accepts null.
ColorMapObject* MakeMap(const std::vector<uint32_t>& colours) {
    if (colours.empty()) return nullptr;
    std::vector<GifColorType> entries(colours.size());
    for (size_t i = 0; i < colours.size(); i++)
        entries[i] = {GifByteType(colours[i] >> 16), GifByteType(colours[i] >> 8), GifByteType(colours[i])};
    return GifMakeMapObject(int(colours.size()), entries.data());
}

// GIF stores interlaced rows in four passes: ten rows go out as 0, 8, then 4, then 2, 6, then 1,
// 3, 5, 7, 9.
constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

bool PutFrame(GifFileType* gif, const GifFrame& frame) {
    if (frame.transparent >= 0) {
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = frame.transparent;
        GifByteType extension[4];
        const size_t n = EGifGCBToExtension(&gcb, extension);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), extension) != GIF_OK) return false;
    }
    ColorMapObject* local = MakeMap(frame.localColours);
    const int put = EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, local);
    // giflib has taken its own copy, so the table can go before the result is checked, on success
    // and failure alike.
    GifFreeMapObject(local);
    if (put != GIF_OK) return false;
    std::vector<GifPixelType> line(size_t(frame.width));
    auto putRow = [&](int y) {
        // EGifPutLine may alter the line it is given, so it works on a copy of the const frame.
        std::memcpy(line.data(), frame.indices.data() + size_t(y) * size_t(frame.width), line.size());
        return EGifPutLine(gif, line.data(), frame.width) == GIF_OK;
    };
    if (!frame.interlaced) {
        for (int y = 0; y < frame.height; y++)
            if (!putRow(y)) return false;
        return true;
    }
    for (int pass = 0; pass < 4; pass++)
        for (int y = kPassStart[pass]; y < frame.height; y += kPassStep[pass])
            if (!putRow(y)) return false;
    return true;
}

}  // namespace

std::vector<uint8_t> WriteGifReference(const GifImage& image) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGif, &error);
    if (!gif) return {};
    // Control blocks belong to GIF89a. The version has to be chosen before the screen descriptor,
    // which writes the file header.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = MakeMap(image.globalColours);
    bool ok = EGifPutScreenDesc(gif, image.screenWidth, image.screenHeight, 8, image.background, global) == GIF_OK;
    GifFreeMapObject(global);
    for (const GifFrame& frame : image.frames) ok = ok && PutFrame(gif, frame);
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    if (!ok) out.clear();
    return out;
}

bool ReadGifReference(const std::vector<uint8_t>& file, int32_t* width, int32_t* height,
                      std::vector<uint32_t>* pixels) {
    MemoryReader reader{&file};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadGif, &error);
    if (!gif) return false;
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        DGifCloseFile(gif, &error);
        return false;
    }
    const SavedImage& image = gif->SavedImages[0];
    GraphicsControlBlock gcb{};
    // A frame without a control block leaves gcb as it is; a zero here would turn index 0
    // transparent.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &gcb);
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    auto colour = [&](int index) -> uint32_t {
        if (!map || index >= map->ColorCount) return 0xFF000000u;
        const GifColorType& c = map->Colors[index];
        return 0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
    };
    *width = gif->SWidth;
    *height = gif->SHeight;
    // The screen starts clear when the background index is the transparent one, otherwise in that
    // index's opaque colour from the table the frame uses.
    const uint32_t fill = gcb.TransparentColor == gif->SBackGroundColor ? 0 : colour(gif->SBackGroundColor);
    pixels->assign(size_t(*width) * size_t(*height), fill);
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; y++) {
        for (int x = 0; x < d.Width; x++) {
            const int sx = d.Left + x, sy = d.Top + y;
            // Offsets in a GIF are unsigned, so a frame can leave the screen only to the right or
            // below. On a 3-pixel screen, a frame at left 2 keeps one column.
            if (sx >= *width || sy >= *height) continue;
            const int index = image.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
            (*pixels)[size_t(sy) * size_t(*width) + size_t(sx)] = index == gcb.TransparentColor ? 0 : colour(index);
        }
    }
    DGifCloseFile(gif, &error);
    return true;
}

}  // namespace qvx::test
