#pragma once
// The process-wide tables of the rasteriser and its painters, built once.

#include <cstdint>

struct RenderTables {
    // Bilinear weights [fx][fy] for the top-left, top-right, bottom-left and
    // bottom-right neighbours; each set sums to 8.
    uint8_t bilinear[8][8][4];
    uint16_t squares[258];          // j x j limited to 0xFFFF
    uint32_t reciprocals[256];      // 0xFF00 / a, entry 0 = 0
    uint32_t stepReciprocals[513];  // 0x1000000 / n, entry 0 = 0
    bool sse;                       // what the processor offers
    bool sse2;
};

// The tables; built on the first call.
const RenderTables& GetRenderTables();

// Whether the processor-specific forms may be used: the processor offers them and
// the plain forms are not forced.
bool UseSse();
bool UseSse2();

// Test switch: forces the plain forms of every painter and converter for the
// rasterisers and converter tables set up afterwards.
void ForcePlainForms(bool force);
