/*
 * Moves spans of pixels between a rasteriser's target row and buffers of Color16, with a reader
 * and a writer chosen by surface format. A span runs from x0 up to but not including x1, and
 * XOrigin is added to reach the position in the row. Writers for indexed formats first have the
 * colours turned into palette indices, then store or pack them. The index converters look colours
 * up in the palette's inverse map; the diffusing one also keeps state in the rasteriser's error
 * rows, so its result depends on the pixels handled before.
 */
#include "render/TargetPixels.h"

#include <cstring>

#include "render/SharedPalette.h"

const uint8_t kOrderedDither8[8][8] = {
    {0, 8, 0, 8, 1, 9, 15, 7},  {10, 6, 2, 14, 11, 7, 3, 13}, {4, 14, 10, 2, 5, 15, 11, 1}, {12, 4, 12, 6, 13, 3, 5, 9},
    {1, 9, 15, 7, 2, 10, 0, 6}, {11, 7, 3, 13, 12, 8, 4, 12}, {5, 15, 9, 1, 6, 14, 10, 0}, {13, 3, 11, 5, 14, 2, 4, 8},
};
const uint8_t kNoiseDither8[8][8] = {
    {7, 0, 0, 7, 0, 7, 7, 0}, {0, 7, 0, 7, 0, 7, 0, 7}, {0, 7, 7, 0, 7, 0, 7, 7}, {0, 7, 7, 0, 7, 0, 7, 7},
    {7, 0, 7, 0, 0, 7, 0, 7}, {0, 7, 0, 7, 7, 0, 7, 0}, {7, 7, 0, 7, 0, 7, 0, 0}, {0, 7, 7, 0, 7, 0, 7, 7},
};
const uint8_t kDither4[4][4] = {{7, 0, 5, 1}, {2, 6, 4, 3}, {4, 3, 7, 2}, {0, 6, 1, 5}};

namespace {

// Null when the target has no palette; ReadIndexed then yields opaque black.
const ColorTable* PaletteTable(Rasterizer* r) { return r->TargetPalette() ? &r->TargetPalette()->colourTable : nullptr; }

// Pixels are packed from the high bits down. With 2 bits each, pixel 5 starts at bit 10: byte 1,
// shifted right by 8 - 2 - 2 = 4 and masked with 3.
template <int kBits>
void ReadIndexed(Rasterizer* r, int32_t x0, int32_t x1, Color16* out) {
    const ColorTable* table = PaletteTable(r);
    for (int32_t x = x0; x < x1; x++, out++) {
        uint32_t px = uint32_t(x + r->XOrigin());
        uint32_t index;
        if constexpr (kBits == 8) {
            index = r->RowPointer()[px];
        } else {
            uint32_t bit = px * kBits;
            index = (r->RowPointer()[bit >> 3] >> (8 - kBits - (bit & 7))) & ((1u << kBits) - 1);
        }
        if (table) *out = Color16FromTableEntry(table->entries[index]);
        else out->Set(0, 0, 0, 255);
    }
}

void Read555(Rasterizer* r, int32_t x0, int32_t x1, Color16* out) {
    const uint8_t* p = r->RowPointer() + 2 * (x0 + r->XOrigin());
    for (int32_t x = x0; x < x1; x++, p += 2) *out++ = Color16From555(p[0] | p[1] << 8);
}

void Read565(Rasterizer* r, int32_t x0, int32_t x1, Color16* out) {
    const uint8_t* p = r->RowPointer() + 2 * (x0 + r->XOrigin());
    for (int32_t x = x0; x < x1; x++, p += 2) *out++ = Color16From565(p[0] | p[1] << 8);
}

void Read24(Rasterizer* r, int32_t x0, int32_t x1, Color16* out) {
    const uint8_t* p = r->RowPointer() + 3 * (x0 + r->XOrigin());
    for (int32_t x = x0; x < x1; x++, p += 3) (out++)->Set(p[0], p[1], p[2], 255);
}

void Read32(Rasterizer* r, int32_t x0, int32_t x1, Color16* out) {
    const uint8_t* p = r->RowPointer() + 4 * (x0 + r->XOrigin());
    // The fourth byte of kRgb32 is replaced by 255 only when destination alpha is needed;
    // otherwise it passes through as stored.
    bool opaque = r->TargetFormat() == SurfaceFormat::kRgb32 && r->DestinationAlphaNeeded();
    for (int32_t x = x0; x < x1; x++, p += 4) (out++)->Set(p[0], p[1], p[2], opaque ? 255 : p[3]);
}

// Neighbouring pixels share a byte, so each write keeps the bits outside its mask. With 4 bits,
// position 3 starts at bit 12: byte 1, shift 0, mask 0x0F.
template <int kBits>
void WriteIndexed(Rasterizer* r, int32_t x0, int32_t x1, const Color16* in) {
    uint8_t indices[Rasterizer::kChunk];
    while (x0 < x1) {
        int32_t n = x1 - x0 < Rasterizer::kChunk ? x1 - x0 : Rasterizer::kChunk;
        // Passing the chunk's real columns keeps dither patterns and diffusion running on across
        // chunk borders.
        r->ConvertToIndices(x0, x0 + n, in, indices);
        for (int32_t i = 0; i < n; i++) {
            uint32_t bit = uint32_t(x0 + i + r->XOrigin()) * kBits;
            uint32_t shift = 8 - kBits - (bit & 7);
            uint8_t mask = uint8_t(((1u << kBits) - 1) << shift);
            uint8_t& b = r->RowPointer()[bit >> 3];
            b = uint8_t((b & ~mask) | ((indices[i] << shift) & mask));
        }
        x0 += n;
        in += n;
    }
}

// One index fills one byte, so the indices go straight into the row without a buffer.
void Write8(Rasterizer* r, int32_t x0, int32_t x1, const Color16* in) {
    r->ConvertToIndices(x0, x1, in, r->RowPointer() + x0 + r->XOrigin());
}

void Write555(Rasterizer* r, int32_t x0, int32_t x1, const Color16* in) {
    uint8_t* p = r->RowPointer() + 2 * (x0 + r->XOrigin());
    const uint8_t* dither = kDither4[r->PixelRow() & 3];
    bool dithered = r->IndexDitherMode() != 0;
    for (int32_t x = x0; x < x1; x++, in++, p += 2) {
        uint32_t d = dithered ? dither[(x + r->XOrigin()) & 3] : 0;
        // Dither can lift 255 to 262, and 262 >> 3 is 32, one more than 5 bits hold; hence the
        // limits below.
        uint32_t rr = (in->Red() + d) >> 3, g = (in->Green() + d) >> 3, b = (in->Blue() + d) >> 3;
        if (rr > 31) rr = 31;
        if (g > 31) g = 31;
        if (b > 31) b = 31;
        uint32_t w = rr << 10 | g << 5 | b;
        p[0] = uint8_t(w), p[1] = uint8_t(w >> 8);
    }
}

void Write565(Rasterizer* r, int32_t x0, int32_t x1, const Color16* in) {
    uint8_t* p = r->RowPointer() + 2 * (x0 + r->XOrigin());
    const uint8_t* dither = kDither4[r->PixelRow() & 3];
    bool dithered = r->IndexDitherMode() != 0;
    for (int32_t x = x0; x < x1; x++, in++, p += 2) {
        uint32_t rr, g, b;
        if (dithered) {
            uint32_t d = dither[(x + r->XOrigin()) & 3];
            // Green keeps 6 bits, a step of 4 instead of 8, so it gets half the dither.
            uint32_t sr = in->Red() + d, sg = in->Green() + (d >> 1), sb = in->Blue() + d;
            rr = sr > 254 ? 31 : sr >> 3;
            g = sg > 254 ? 63 : sg >> 2;
            b = sb > 254 ? 31 : sb >> 3;
        } else {
            // Plain shifts with no limit: channels must be within 0..255 or they run into the next
            // field.
            rr = in->Red() >> 3, g = in->Green() >> 2, b = in->Blue() >> 3;
        }
        uint32_t w = rr << 11 | g << 5 | b;
        p[0] = uint8_t(w), p[1] = uint8_t(w >> 8);
    }
}

void Write24(Rasterizer* r, int32_t x0, int32_t x1, const Color16* in) {
    uint8_t* p = r->RowPointer() + 3 * (x0 + r->XOrigin());
    for (int32_t x = x0; x < x1; x++, in++, p += 3) {
        p[0] = uint8_t(in->Blue()), p[1] = uint8_t(in->Green()), p[2] = uint8_t(in->Red());
    }
}

void Write32(Rasterizer* r, int32_t x0, int32_t x1, const Color16* in) {
    uint8_t* p = r->RowPointer() + 4 * (x0 + r->XOrigin());
    for (int32_t x = x0; x < x1; x++, in++, p += 4) {
        // Channels are not limited here, so a value above 255 would set bits of the next byte.
        // Alpha is stored for kRgb32 targets too.
        uint32_t v = in->Blue() | in->Green() << 8 | in->Red() << 16 | in->Alpha() << 24;
        std::memcpy(p, &v, 4);
    }
}

// The inverse map is indexed by the top 4 bits of red, green and blue: 0x80, 0x40, 0xC0 reads
// entry 0x84C. Without a palette every index is 0.
void NearestIndices(Rasterizer* r, int32_t x0, int32_t x1, const Color16* in, uint8_t* out) {
    const uint8_t* inverse = r->TargetPalette() ? r->TargetPalette()->inverseMap : nullptr;
    for (int32_t x = x0; x < x1; x++, in++) {
        *out++ = inverse ? inverse[(in->Red() >> 4) << 8 | (in->Green() & 0xF0) | in->Blue() >> 4] : 0;
    }
}

void OrderedIndices(Rasterizer* r, int32_t x0, int32_t x1, const Color16* in, uint8_t* out) {
    const uint8_t* inverse = r->TargetPalette() ? r->TargetPalette()->inverseMap : nullptr;
    const uint8_t* row = kOrderedDither8[r->PixelRow() & 7];
    for (int32_t x = x0; x < x1; x++, in++) {
        // Values up to 15 stay below one 4-bit level of 16, so a channel moves up one level at
        // most; 250 + 15 gives level 16, which is limited to 15.
        uint32_t d = row[(x + r->XOrigin()) & 7];
        uint32_t cr = (in->Red() + d) >> 4, cg = (in->Green() + d) >> 4, cb = (in->Blue() + d) >> 4;
        if (cr > 15) cr = 15;
        if (cg > 15) cg = 15;
        if (cb > 15) cb = 15;
        *out++ = inverse ? inverse[cr << 8 | cg << 4 | cb] : 0;
    }
}

void DiffusedIndices(Rasterizer* r, int32_t x0, int32_t x1, const Color16* in, uint8_t* out) {
    const SharedPalette* palette = r->TargetPalette();
    // With no palette or no error row there is nothing to diffuse into, so colours are matched
    // directly.
    if (!palette || !r->ErrorRow()) {
        NearestIndices(r, x0, x1, in, out);
        return;
    }
    const uint8_t* noise = kNoiseDither8[r->PixelRow() & 7];
    int32_t* cur = r->ErrorRow();
    int32_t* next = r->NextErrorRow();
    // Must run left to right: each pixel leaves error for the one on its right, which reads it
    // next.
    for (int32_t x = x0; x < x1; x++, in++) {
        int32_t px = x + r->XOrigin();
        // Entries are indexed at x + 1: entry 0 guards the write to x - 1.
        int32_t e = px + 1;
        // A pixel without a valid entry on its right neither takes nor passes on error, which
        // keeps the writes below inside the rows.
        if (px < 0 || e + 1 >= r->ErrorRowEntries()) {
            *out++ = palette->NearestIndex(in->Red(), in->Green(), in->Blue());
            continue;
        }
        int32_t* c = cur + 3 * e;
        // The wanted colour plus the error carried here. It can fall below 0 or above 255, so the
        // levels below are limited at both ends.
        int32_t v[3] = {int32_t(in->Red()) + c[0], int32_t(in->Green()) + c[1], int32_t(in->Blue()) + c[2]};
        int32_t d = noise[px & 7];
        int32_t q[3];
        for (int k = 0; k < 3; k++) {
            q[k] = (v[k] + d) >> 4;
            if (q[k] < 0) q[k] = 0;
            if (q[k] > 15) q[k] = 15;
        }
        uint8_t index = palette->inverseMap[q[0] << 8 | q[1] << 4 | q[2]];
        *out++ = index;
        uint32_t entry = palette->colourTable.entries[index];
        int32_t chosen[3] = {int32_t(entry >> 16 & 0xFF), int32_t(entry >> 8 & 0xFF), int32_t(entry & 0xFF)};
        for (int k = 0; k < 3; k++) {
            // Measured from the wanted colour without the noise, so noise affects the choice but
            // is not itself counted as wanted colour. Half goes right, a quarter below left and a
            // quarter below: an error of 20 gives 10, 5 and 5.
            int32_t err = v[k] - chosen[k];
            cur[3 * (e + 1) + k] += err >> 1;
            next[3 * (e - 1) + k] += err >> 2;
            next[3 * e + k] += err >> 2;
        }
    }
}

}  // namespace

void WhiteRowReader(Rasterizer*, int32_t x0, int32_t x1, Color16* buffer) {
    for (int32_t x = x0; x < x1; x++) (buffer++)->Set(255, 255, 255, 255);
}

RowReader TargetRowReader(SurfaceFormat format) {
    // The order must follow SurfaceFormatIndex, and the writer table below must keep the same
    // order. Both 32-bit formats share Read32, which checks the format itself.
    static const RowReader kReaders[kDrawableSurfaceFormats] = {
        ReadIndexed<1>, ReadIndexed<2>, ReadIndexed<4>, ReadIndexed<8>, Read555, Read565, Read24, Read32, Read32};
    return IsDrawableSurfaceFormat(format) ? kReaders[SurfaceFormatIndex(format)] : nullptr;
}

RowWriter TargetRowWriter(SurfaceFormat format) {
    static const RowWriter kWriters[kDrawableSurfaceFormats] = {
        WriteIndexed<1>, WriteIndexed<2>, WriteIndexed<4>, Write8, Write555, Write565, Write24, Write32, Write32};
    return IsDrawableSurfaceFormat(format) ? kWriters[SurfaceFormatIndex(format)] : nullptr;
}

// Any mode other than 1 or 2 falls back to the nearest colour.
IndexConverter TargetIndexConverter(int32_t mode) {
    if (mode == 1) return OrderedIndices;
    if (mode == 2) return DiffusedIndices;
    return NearestIndices;
}
