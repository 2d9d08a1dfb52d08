/*
 * Builds whole PNG and GIF files in memory as byte vectors. The PNG path turns ARGB pixels into
 * unfiltered RGBA rows, deflates them with zlib and wraps each part in a checksummed chunk. The
 * GIF path writes a header and palette, then lets a string-table encoder hand codes of growing
 * width to a bit packer that cuts them into sub-blocks. Callers must pass as many pixels or
 * indices as the dimensions call for, since the counts are not compared.
 */
#include "support/ImageFileWriter.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <utility>

namespace ImageFileWriter {

namespace {

void PutBig32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

// Codes packed least significant bit first into data sub-blocks.
class CodeWriter {
public:
    // Fewer than 8 bits wait between calls, so the accumulator has ample room for a 12-bit code.
    // At width 3 the codes 4, 1 and 5 add up to 0x14C: byte 0x4C leaves with the ninth bit and a
    // single 1 stays behind.
    void Put(uint32_t code, int width) {
        bits |= uint64_t(code) << count;
        count += width;
        while (count >= 8) {
            bytes.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    // Pads the last byte with zero bits, then cuts the stream into runs of at most 255, the most a
    // length byte can state: 600 bytes become 255, 255 and 90.
    std::vector<uint8_t> SubBlocks() {
        if (count > 0) bytes.push_back(uint8_t(bits));
        count = 0;
        std::vector<uint8_t> out;
        for (size_t i = 0; i < bytes.size(); i += 255) {
            const size_t n = std::min<size_t>(255, bytes.size() - i);
            out.push_back(uint8_t(n));
            out.insert(out.end(), bytes.begin() + ptrdiff_t(i), bytes.begin() + ptrdiff_t(i + n));
        }
        out.push_back(0);
        return out;
    }

private:
    std::vector<uint8_t> bytes;
    uint64_t bits = 0;
    int count = 0;
};

constexpr uint32_t kMaxCodes = 4096;
constexpr int kMaxWidth = 12;

}  // namespace

void PngChunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& body) {
    PutBig32(out, uint32_t(body.size()));
    // The checksum covers the type and body but not the length, so the start is noted only now.
    const size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), body.begin(), body.end());
    PutBig32(out, uint32_t(crc32(0, out->data() + start, uInt(body.size() + 4))));
}

std::vector<uint8_t> Png(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> header;
    PutBig32(&header, uint32_t(width));
    PutBig32(&header, uint32_t(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // RGBA, 8 bits, not interlaced
    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < height; y++) {
        // Each PNG row starts with its filter type; 0 leaves the samples as they are.
        raw.push_back(0);
        for (int32_t x = 0; x < width; x++) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            raw.insert(raw.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
        }
    }
    // compress needs room for the worst case and then sets n to the size really used.
    uLongf n = compressBound(uLong(raw.size()));
    std::vector<uint8_t> deflated(n);
    compress(deflated.data(), &n, raw.data(), uLong(raw.size()));
    deflated.resize(n);
    std::vector<uint8_t> file = {137, 80, 78, 71, 13, 10, 26, 10};
    PngChunk(&file, "IHDR", header);
    PngChunk(&file, "IDAT", deflated);
    PngChunk(&file, "IEND", {});
    return file;
}

std::vector<uint8_t> GifCodes(const std::vector<uint8_t>& indices, int minimum, int codesAfterFull, bool endCode) {
    const uint32_t clear = 1u << minimum;
    CodeWriter out;
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
    // With minimum 2, values 0 to 3 are colours, 4 clears, 5 ends, and the first string gets 6.
    uint32_t next = clear + 2;
    int width = minimum + 1;
    int afterFull = 0;
    out.Put(clear, width);
    auto reset = [&] {
        out.Put(clear, width);
        table.clear();
        next = clear + 2;
        width = minimum + 1;
        afterFull = 0;
    };
    if (indices.empty()) return out.SubBlocks();
    uint32_t current = indices[0];
    for (size_t i = 1; i < indices.size(); i++) {
        const uint8_t k = indices[i];
        // Extends the current string while the table knows it. Three indices of 1 at minimum 2
        // give code 1, which stores the pair as 6, and then code 6 for the other two.
        auto found = table.find({current, k});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        out.Put(current, width);
        if (next < kMaxCodes) {
            table[{current, k}] = next++;
            // The reader widens its codes one entry later than the table grows here.
            if (next > (1u << width) && width < kMaxWidth) width++;
            if (next == kMaxCodes && codesAfterFull < 0) reset();
        } else if (++afterFull >= codesAfterFull) {
            reset();
        }
        current = k;
    }
    out.Put(current, width);
    if (endCode) out.Put(clear + 1, width);
    return out.SubBlocks();
}

std::vector<uint8_t> Gif(int32_t width, int32_t height, const std::vector<uint32_t>& colours,
                         const std::vector<uint8_t>& indices, int transparent) {
    std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a'};
    auto put16 = [&f](int32_t v) {
        f.push_back(uint8_t(v));
        f.push_back(uint8_t(v >> 8));
    };
    int bits = 0;
    while ((2u << bits) < colours.size()) bits++;
    put16(width);
    put16(height);
    f.insert(f.end(), {uint8_t(0x80 | bits), 0, 0});
    // The palette must have exactly the size declared in the screen descriptor, so missing entries
    // are filled with black.
    for (size_t i = 0; i < (2u << bits); i++) {
        const uint32_t c = i < colours.size() ? colours[i] : 0;
        f.insert(f.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
    if (transparent >= 0) f.insert(f.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(transparent), 0});
    f.push_back(0x2C);
    put16(0);
    put16(0);
    put16(width);
    put16(height);
    f.push_back(0);
    // GIF allows no code size below 2, even for a two-colour image.
    const int minimum = std::max(2, bits + 1);
    f.push_back(uint8_t(minimum));
    const std::vector<uint8_t> codes = GifCodes(indices, minimum, -1);
    f.insert(f.end(), codes.begin(), codes.end());
    f.push_back(0x3B);
    return f;
}

}  // namespace ImageFileWriter
