/*
 * Builds the bodies of bitmap tags in memory, with zlib and libjpeg doing the compression.
 * Lossless pictures are packed into padded rows, deflated and put behind a small header; the
 * one-colour variant assembles its zlib stream by hand from a cached run of zeros. JPEG pictures
 * go through a Compressor, whose Begin, WriteImage and Take run in that order. Pixel and sample
 * arrays must fill width x height, as they are read without a size check.
 */
#include "support/BitmapWriter.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "render/BitmapDecoder.h"

namespace BitmapWriter {

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes) {
    // The bound covers the worst case, so the compression cannot run out of room. Afterwards size
    // holds the real length, to which the buffer is cut.
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), Z_BEST_COMPRESSION);
    out.resize(size);
    return out;
}

std::vector<uint8_t> LosslessHeader(uint16_t id, int format, int32_t width, int32_t height, int tableSize) {
    std::vector<uint8_t> out = {uint8_t(id), uint8_t(id >> 8), uint8_t(format), uint8_t(width), uint8_t(width >> 8),
                                uint8_t(height), uint8_t(height >> 8)};
    // The count is stored less one so that 256 entries fit in a byte, as 255.
    if (format <= 3) out.push_back(uint8_t(tableSize - 1));
    return out;
}

std::vector<uint8_t> Lossless(int tagCode, uint16_t id, int format, int32_t width, int32_t height,
                              const std::vector<uint32_t>& table, const std::vector<uint32_t>& pixels) {
    const bool alpha = tagCode == kTagLosslessWithAlpha;
    std::vector<uint8_t> raw;
    if (format <= 3) {
        for (uint32_t e : table) {
            raw.push_back(uint8_t(e >> 16));
            raw.push_back(uint8_t(e >> 8));
            raw.push_back(uint8_t(e));
            // In the table alpha follows the colour, whereas 32-bit pixels below put it first.
            if (alpha) raw.push_back(uint8_t(e >> 24));
        }
    }
    const int bitsPer[] = {1, 2, 4, 8, 16, 32};
    const int bpp = bitsPer[format];
    // Rounds up to whole 32-bit words: 5 pixels of 4 bits are 20 bits and take 4 bytes.
    const size_t rowBytes = ((size_t(width) * size_t(bpp) + 31) / 32) * 4;
    for (int32_t y = 0; y < height; y++) {
        std::vector<uint8_t> row(rowBytes, 0);
        for (int32_t x = 0; x < width; x++) {
            uint32_t v = pixels[size_t(y) * size_t(width) + size_t(x)];
            if (bpp < 8) {
                // Leftmost pixel in the high bits.
                size_t bit = size_t(x) * size_t(bpp);
                // For 4-bit pixels, x = 0 is shifted by 4 and x = 1 by 0, sharing byte 0. The mask
                // keeps an oversized index out of its neighbour's bits.
                row[bit / 8] |= uint8_t((v & ((1u << bpp) - 1)) << (8 - bpp - bit % 8));
            } else if (bpp == 8) {
                row[size_t(x)] = uint8_t(v);
            } else if (bpp == 16) {
                // High byte first, unlike the id and the sizes in the header.
                row[2 * size_t(x)] = uint8_t(v >> 8);
                row[2 * size_t(x) + 1] = uint8_t(v);
            } else {
                for (int k = 0; k < 4; k++) row[4 * size_t(x) + size_t(k)] = uint8_t(v >> (24 - 8 * k));
            }
        }
        raw.insert(raw.end(), row.begin(), row.end());
    }
    std::vector<uint8_t> out = LosslessHeader(id, format, width, height, int(table.size()));
    std::vector<uint8_t> packed = Deflate(raw);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

namespace {

// The raw deflate stream of `count` zero bytes and their checksum, made once per count.
struct ZeroRun {
    std::vector<uint8_t> deflated;
    uLong adler = 0;
};

// The reference points into a growing vector, so it holds only until a call with a new count. The
// cache has no lock.
const ZeroRun& DeflatedZeros(size_t count) {
    static std::vector<std::pair<size_t, ZeroRun>> made;
    for (const auto& m : made)
        if (m.first == count) return m.second;
    std::vector<uint8_t> zeros(count, 0);
    ZeroRun run;
    z_stream z{};
    // Negative window bits give a bare deflate stream, because the caller writes the zlib header
    // and checksum itself. Z_RLE looks only for runs, which is quick and enough for zeros.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_RLE);
    // With room for the worst case, a single deflate call with Z_FINISH completes the stream.
    run.deflated.resize(deflateBound(&z, uLong(count)));
    z.next_in = zeros.data();
    z.avail_in = uInt(count);
    z.next_out = run.deflated.data();
    z.avail_out = uInt(run.deflated.size());
    deflate(&z, Z_FINISH);
    run.deflated.resize(z.total_out);
    deflateEnd(&z);
    run.adler = adler32(adler32(0, nullptr, 0), zeros.data(), uInt(count));
    made.emplace_back(count, std::move(run));
    return made.back().second;
}

}  // namespace

std::vector<uint8_t> LosslessOneColour(int tagCode, uint16_t id, int format, int32_t width, int32_t height,
                                       uint32_t colour) {
    std::vector<uint8_t> table = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
    if (tagCode == kTagLosslessWithAlpha) table.push_back(uint8_t(colour >> 24));
    // Formats 0 to 3 give 1, 2, 4 and 8 bits a pixel.
    const int bits = 1 << format;
    const size_t rows = ((size_t(width) * size_t(bits) + 31) / 32) * 4 * size_t(height);
    const ZeroRun& zeros = DeflatedZeros(rows);
    std::vector<uint8_t> out = LosslessHeader(id, format, width, height, 1);
    // zlib header, then a stored block (not the last) holding the table.
    const uint16_t n = uint16_t(table.size());
    // The block's length is followed by its complement: a table of 3 bytes gives 03 00 FC FF. A
    // stored block ends on a byte boundary, so the separately deflated zeros can follow it
    // directly.
    out.insert(out.end(), {0x78, 0x01, 0x00, uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), zeros.deflated.begin(), zeros.deflated.end());
    // The checksum covers table and zeros together. Combining the two sums needs only the length
    // of the second part, so the zeros are not read again.
    uLong sum = adler32_combine(adler32(adler32(0, nullptr, 0), table.data(), n), zeros.adler, z_off_t(rows));
    // zlib keeps its checksum high byte first.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(sum >> shift));
    return out;
}

namespace {

// Holds one libjpeg compressor and owns the output memory that libjpeg allocates for it.
struct Compressor {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    Compressor(int32_t width, int32_t height, int components, int quality) {
        // The error handler has to be in place before the compressor is created. The standard one
        // ends the process on an error, so the calls here return nothing to check.
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        info.image_width = JDIMENSION(width);
        info.image_height = JDIMENSION(height);
        info.input_components = components;
        // Set before jpeg_set_defaults, which picks the file's colour space from it.
        info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
    }
    ~Compressor() {
        jpeg_destroy_compress(&info);
        free(buffer);
    }
    void Begin() {
        // A null buffer makes libjpeg allocate its own. Without the reset, a second Begin would
        // hand it the previous output to write into.
        free(buffer);
        buffer = nullptr;
        size = 0;
        jpeg_mem_dest(&info, &buffer, &size);
    }
    // Buffer and size are valid only once the stream has been finished.
    std::vector<uint8_t> Take() { return std::vector<uint8_t>(buffer, buffer + size); }
    void WriteImage(const std::vector<uint8_t>& samples, bool withTables) {
        // TRUE writes all tables again, FALSE only those not yet sent.
        jpeg_start_compress(&info, withTables ? TRUE : FALSE);
        const size_t stride = size_t(info.image_width) * size_t(info.input_components);
        while (info.next_scanline < info.image_height) {
            // libjpeg takes rows as non-const though it only reads them. The write advances
            // next_scanline, which ends the loop.
            JSAMPROW row = const_cast<JSAMPROW>(samples.data() + stride * info.next_scanline);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
    }
};

}  // namespace

std::vector<uint8_t> Jpeg(int32_t width, int32_t height, int components, const std::vector<uint8_t>& samples,
                          int quality) {
    Compressor c(width, height, components, quality);
    c.Begin();
    c.WriteImage(samples, true);
    return c.Take();
}

std::vector<uint8_t> ProgressiveJpeg(int32_t width, int32_t height, int components,
                                     const std::vector<uint8_t>& samples, int quality) {
    Compressor c(width, height, components, quality);
    for (int i = 0; i < c.info.num_components; i++) {
        // The defaults store the colour parts of an RGB picture at half size both ways; equal
        // factors undo that.
        c.info.comp_info[i].h_samp_factor = 1;
        c.info.comp_info[i].v_samp_factor = 1;
    }
    jpeg_simple_progression(&c.info);
    c.Begin();
    c.WriteImage(samples, true);
    return c.Take();
}

std::vector<uint8_t> WithJpegSize(std::vector<uint8_t> jpeg, int32_t width, int32_t height) {
    // Marker segments from the one after start of image, each with its length, up to
    // a start of frame (C0 to CF, less C4 Huffman tables, C8 and CC).
    for (size_t i = 2; i + 9 <= jpeg.size() && jpeg[i] == 0xFF;) {
        const uint8_t m = jpeg[i + 1];
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            // After the marker come two length bytes and one for the precision, then the height
            // ahead of the width.
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            break;
        }
        // The stored length counts its own two bytes but not the marker: a length of 16 moves on
        // by 18. Without a frame header the data is returned unchanged.
        i += 2 + size_t(jpeg[i + 2] << 8 | jpeg[i + 3]);
    }
    return jpeg;
}

SplitJpeg JpegSplit(int32_t width, int32_t height, int components, const std::vector<uint8_t>& samples,
                    int quality) {
    Compressor c(width, height, components, quality);
    SplitJpeg out;
    c.Begin();
    // Writing the tables marks them as sent, which is why the same compressor must then write the
    // image.
    jpeg_write_tables(&c.info);
    out.tables = c.Take();
    c.Begin();
    c.WriteImage(samples, false);
    out.image = c.Take();
    return out;
}

std::vector<uint8_t> JpegBody(uint16_t id, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    out.reserve(2 + data.size());
    out.push_back(uint8_t(id));
    out.push_back(uint8_t(id >> 8));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> JpegWithAlphaBody(uint16_t id, const std::vector<uint8_t>& jpeg,
                                       const std::vector<uint8_t>& alpha) {
    uint32_t n = uint32_t(jpeg.size());
    std::vector<uint8_t> out;
    out.reserve(6 + jpeg.size());
    // The cast keeps the low byte of each value, so id and length are both stored low byte first.
    for (uint32_t b : {uint32_t(id), uint32_t(id) >> 8, n, n >> 8, n >> 16, n >> 24}) out.push_back(uint8_t(b));
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    std::vector<uint8_t> packed = Deflate(alpha);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

}  // namespace BitmapWriter
