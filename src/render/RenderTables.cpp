/*
 * Builds one shared set of lookup tables on first use, together with what the processor supports.
 * The getter's once guard makes threads racing to the first call wait for a single complete build.
 * The switch for plain forms is kept apart from the tables, so it can change after they are built.
 */
#include "render/RenderTables.h"

#include <atomic>
#include <mutex>

#include "platform/Cpu.h"
#include "render/Color16.h"

const uint8_t kExpand5[32] = {0,   15,  23,  31,  39,  47,  55,  63,  71,  79,  87,  95,  95,  111, 119, 127,
                              135, 143, 151, 159, 167, 175, 183, 191, 199, 207, 215, 223, 223, 239, 247, 255};

namespace {

RenderTables gTables;
std::once_flag gTablesOnce;
std::atomic<bool> gPlainForced{false};

void BuildTables() {
    RenderTables& t = gTables;
    for (int fx = 0; fx < 8; fx++) {
        for (int fy = 0; fy < 8; fy++) {
            int w[4] = {(8 - fx) * (8 - fy), fx * (8 - fy), (8 - fx) * fy, fx * fy};
            int sum = 0, largest = 0;
            for (int k = 0; k < 4; k++) {
                w[k] = (w[k] + 4) / 8;
                sum += w[k];
                if (w[k] > w[largest]) largest = k;
            }
            // Weights rounded one by one may not sum to 8, so the largest absorbs the difference.
            // At fx 4, fy 1 the products 28, 28, 4, 4 round to 4, 4, 1, 1, a sum of 10, and the
            // first drops to 2.
            w[largest] += 8 - sum;
            for (int k = 0; k < 4; k++) t.bilinear[fx][fy][k] = uint8_t(w[k]);
        }
    }
    for (int j = 0; j < 258; j++) t.squares[j] = uint16_t(j * j > 0xFFFF ? 0xFFFF : j * j);
    t.reciprocals[0] = 0;
    for (int a = 1; a < 256; a++) t.reciprocals[a] = 0xFF00u / a;
    t.stepReciprocals[0] = 0;
    for (int n = 1; n <= 512; n++) t.stepReciprocals[n] = 0x1000000u / n;
    t.sse = HasSse();
    t.sse2 = HasSse2();
}

}  // namespace

const RenderTables& GetRenderTables() {
    std::call_once(gTablesOnce, BuildTables);
    return gTables;
}

bool UseSse() { return GetRenderTables().sse && !gPlainForced.load(); }
bool UseSse2() { return GetRenderTables().sse2 && !gPlainForced.load(); }

void ForcePlainForms(bool force) { gPlainForced.store(force); }
