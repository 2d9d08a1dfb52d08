/*
 * Resolves one row of anti-aliased pixels from the paints recorded on its sub-rows. Raster x
 * counts `scale` columns to a pixel, and a pixel has as many sub-rows. RecordSpan walks the run
 * list with a cursor that moves only forward, cutting runs at the span's ends and storing the
 * current paint stack in them, so the spans of a sub-row must come from left to right.
 * CompositeRow then detaches the list, turns the stacks into colour sums, writes whole pixels
 * directly and gathers partly covered ones until their last run has been added.
 */
#include "render/CoverageRun.h"

#include <algorithm>
#include <cstring>

#include "platform/DibSurface.h"
#include "render/BitmapFill.h"
#include "render/GradientFill.h"
#include "render/PixelArithmetic.h"
#include "render/RasterLayerStack.h"
#include "render/TextPaint.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"

// The left part stays in this run and the right part inherits what was recorded so far. An empty
// pool is noticed before anything changes, so the run is still whole when null comes back.
CoverageRun* CoverageRun::SplitAt(Rasterizer* r, int32_t x) {
    CoverageRun* copy = r->AllocateRun();
    if (!copy) return nullptr;
    if (nonOpaque) {
        *copy = *this;
    } else {
        // Opaque slots hold one paint each.
        std::memcpy(static_cast<void*>(copy), this, offsetof(CoverageRun, paints));
        for (int32_t k = 0; k < recorded; k++) copy->paints[k][0] = paints[k][0];
    }
    copy->x0 = x;
    x1 = x;
    next = copy;
    return copy;
}

void CoverageRun::Record(Rasterizer* r, RasterPaint* top) {
    int32_t slot = recorded;
    if (slot >= kSlots) return;
    int32_t limit = r->ScriptVersion() <= 7 ? 12 : kSlotPaints;
    int32_t n = 0;
    for (RasterPaint* p = top; p; p = p->nextActive) {
        if (!PaintIsVisible(p)) continue;
        // Beyond the limit the last entry is overwritten, so the lowest visible paint survives.
        // With a limit of 12 and 15 paints, entries 0 to 10 hold the top eleven and entry 11 the
        // fifteenth.
        int32_t index = n < limit ? n : limit - 1;
        paints[slot][index] = p;
        if (n < limit) n++;
        if (slot > 0 && (index >= counts[0] || paints[0][index] != p)) differs = 1;
        if (p->kind != RasterPaint::kSolid) special = 1;
        // Nothing below an opaque paint shows. Leaving before the next line keeps nonOpaque at 0
        // when the topmost paint is opaque, which is what lets SplitAt and Color look at entry 0
        // alone.
        if (p->blend == RasterPaint::kOpaque) break;
        nonOpaque = 1;
        if (p->kind == RasterPaint::kText) {
            layered = 1;
            r->NeedDestinationAlpha();
        } else if (p->layerCopy) {
            layered = 1;
        }
    }
    // A sub-row without visible paint takes no slot. It shows up later as missing alpha in the
    // sum, not as an empty stack.
    if (n == 0) return;
    counts[slot] = uint8_t(n);
    if (slot > 0 && n != counts[0]) differs = 1;
    recorded++;
}

const Color16& PaintColourAt(RasterPaint* p, int32_t x, int32_t row) {
    // Row 3, x 5 gives 0x00030005. Several sub-rows asking for the same pixel thus run the paint's
    // reader once.
    uint32_t stamp = uint32_t(row) << 16 | (uint32_t(x) & 0xFFFF);
    if (p->pixelStamp != stamp) {
        p->pixelStamp = stamp;
        if (p->prepared && p->kind == RasterPaint::kGradient) GradientPixelReader(p, x);
        else if (p->prepared && p->kind == RasterPaint::kBitmap) BitmapPixelReader(p, x);
    }
    return p->colour;
}

void CoverageRun::Color(Rasterizer* r, int32_t x, int32_t row, uint32_t* gb, uint32_t* ar) {
    uint32_t sgb = 0, sar = 0;
    if (!nonOpaque) {
        // Equal slots need one lookup: three opaque sub-rows give an alpha sum of 3 * 255 = 765.
        // Lanes have room, as even 16 samples of 255 make 4080.
        if (!differs) {
            const Color16& c = PaintColourAt(paints[0][0], x, row);
            *gb = c.gb * uint32_t(recorded);
            *ar = c.ar * uint32_t(recorded);
            return;
        }
        for (int32_t k = 0; k < recorded; k++) {
            const Color16& c = PaintColourAt(paints[k][0], x, row);
            sgb += c.gb;
            sar += (c.ar & 0xFFFF) | 0x00FF0000;
        }
        *gb = sgb, *ar = sar;
        return;
    }
    for (int32_t k = recorded - 1; k >= 0; k--) {
        int32_t n = counts[k];
        Color16 running;
        int32_t i = n - 1;
        // A layered stack starts from the destination pixel. Other stacks start from their lowest
        // paint and keep their own alpha, to be composited over the destination later.
        if (layered) {
            r->ReadUnder(x, x + 1, &running);
        } else {
            running = PaintColourAt(paints[k][i], x, row);
            i--;
        }
        // Entry 0 is the topmost paint, so counting down composites from the bottom up.
        while (i >= 0) {
            RasterPaint* p = paints[k][i];
            if (p->layerCopy) {
                // One call may consume several paints of a layer; the returned count less 1 is the
                // next index to handle.
                i = CompositeLayerPixel(r, paints[k], i + 1, x, &running, -1) - 1;
                continue;
            }
            if (p->kind == RasterPaint::kText) TextSubpixelPixelReader(p, x, &running);
            else CompositeOver(PaintColourAt(p, x, row), &running);
            i--;
        }
        // When the slots are equal, the first stack computed stands for all of them.
        if (!differs) {
            *gb = running.gb * uint32_t(recorded);
            *ar = running.ar * uint32_t(recorded);
            return;
        }
        sgb += running.gb;
        sar += running.ar;
    }
    *gb = sgb, *ar = sar;
}

int32_t CoverageRun::CompositeLayerPixel(Rasterizer* r, RasterPaint** paints, int32_t n, int32_t x, Color16* running,
                                         int32_t level) {
    return CompositeLayers(r, paints, n, x, x + 1, running, level, true);
}

void Rasterizer::FlushPixel(int32_t x, uint32_t gb, uint32_t ar) {
    if ((ar >> 16) == 0) return;
    // Divides by the samples in a pixel, 4 or 16. At scale 4, opaque white on 8 samples sums to
    // 2040, and 2040 >> 4 gives 127 in each channel, alpha included.
    int32_t shift = scale == 2 ? 2 : 4;
    Color16 c;
    c.gb = (gb >> shift) & kLaneMask;
    c.ar = (ar >> shift) & kLaneMask;
    WritePixel(x, c);
}

void Rasterizer::WritePixel(int32_t x, const Color16& c) {
    if (c.Alpha() == 255) {
        uint8_t* p;
        switch (targetFormat) {
        case DibSurface::kRgb555:
        case DibSurface::kRgb565: {
            uint32_t w = targetFormat == DibSurface::kRgb555 ? PackColor16To555(c) : PackColor16To565(c);
            p = rowPointer + 2 * (x + xOrigin);
            p[0] = uint8_t(w), p[1] = uint8_t(w >> 8);
            return;
        }
        case DibSurface::kRgb32:
        case DibSurface::kArgb32: {
            uint32_t v = 0xFF000000u | c.Red() << 16 | c.Green() << 8 | c.Blue();
            std::memcpy(rowPointer + 4 * (x + xOrigin), &v, 4);
            return;
        }
        default: rowWriter(this, x, x + 1, &c); return;
        }
    }
    // A translucent colour needs the destination read first; the opaque case above skips that.
    Color16 d;
    underReader(this, x, x + 1, &d);
    CompositeOver(c, &d);
    rowWriter(this, x, x + 1, &d);
}

void Rasterizer::RecordSpan(int32_t from, int32_t to) {
    CoverageRun* run = runCursor;
    // A run starting at or after the span's end leaves the cursor in place for the next span.
    if (!run || run->x0 >= to) return;
    while (run && run->x1 <= from) run = run->next;
    if (!run) {
        runCursor = nullptr;
        return;
    }
    // The part left of the span must not receive this paint stack. A span 4..10 in a run 0..16
    // leaves 0..4, 4..10 and 10..16, with the stack added to the middle one.
    if (run->x0 < from) {
        run = run->SplitAt(this, from);
        if (!run) {
            runCursor = nullptr;
            return;
        }
    }
    while (run && run->x0 < to) {
        if (run->x1 > to) {
            // Splitting comes before recording, or the right part would inherit the stack as well.
            // If the pool is empty, the cleared cursor makes further spans record nothing until it
            // is set again.
            CoverageRun* right = run->SplitAt(this, to);
            if (!right) {
                runCursor = nullptr;
                return;
            }
            run->Record(this, paintHead);
            runCursor = right;
            return;
        }
        run->Record(this, paintHead);
        run = run->next;
    }
    runCursor = run;
}

void Rasterizer::CompositeRow(int32_t r) {
    CoverageRun* runs = firstRun;
    firstRun = runCursor = nullptr;
    if (!runs) return;
    SetupPixelRow(r);
    int32_t s = scale;
    int32_t shift = s == 2 ? 1 : 2;
    int32_t accX = -1;
    uint32_t accGb = 0, accAr = 0;
    // Neighbouring runs can share a pixel, so its sum is held back until another pixel begins. An
    // accX of -1 means that none is pending.
    auto switchTo = [&](int32_t px) {
        if (accX == px) return;
        if (accX >= 0) FlushPixel(accX, accGb, accAr);
        accX = px;
        accGb = accAr = 0;
    };
    Color16 chunk[kChunk], under[kChunk];
    for (CoverageRun* run = runs; run; run = run->next) {
        if (run->recorded == 0) continue;
        // At scale 4 a run 5..14 gives p0 = 1, f0 = 1, p1 = 3, f1 = 2: three columns of pixel 1,
        // all of pixel 2 and two columns of pixel 3.
        int32_t p0 = run->x0 >> shift, f0 = run->x0 & (s - 1);
        int32_t p1 = run->x1 >> shift, f1 = run->x1 & (s - 1);
        bool have = false;
        uint32_t cgb = 0, car = 0;
        auto colourAt = [&](int32_t px) {
            run->Color(this, px, r, &cgb, &car);
            have = true;
        };
        if (p0 == p1) {
            colourAt(p0);
            switchTo(p0);
            accGb += uint32_t(f1 - f0) * cgb;
            accAr += uint32_t(f1 - f0) * car;
            continue;
        }
        if (f0 > 0) {
            colourAt(p0);
            switchTo(p0);
            accGb += uint32_t(s - f0) * cgb;
            accAr += uint32_t(s - f0) * car;
            p0++;
        }
        if (p0 < p1) {
            // With all sub-rows covered by the same stack there is nothing to average, so the
            // paints can draw the span themselves.
            if (!run->differs && run->recorded == s) {
                if (run->nonOpaque) {
                    RasterPaint* stack[CoverageRun::kSlotPaints];
                    int32_t n = run->counts[0];
                    // Slots are stored topmost first; the span compositor is handed the lowest
                    // first.
                    for (int32_t i = 0; i < n; i++) stack[i] = run->paints[0][n - 1 - i];
                    CompositeSpan(p0, p1, stack, n);
                } else {
                    RasterPaint* p = run->paints[0][0];
                    p->directPainter(p, p0, p1);
                }
            } else {
                // Uncovered sub-rows or translucent paints let the destination show through, so it
                // must be read and merged.
                bool over = run->recorded < s || run->nonOpaque;
                for (int32_t cx = p0; cx < p1; cx += kChunk) {
                    int32_t n = std::min(kChunk, p1 - cx);
                    if (run->special) {
                        for (int32_t i = 0; i < n; i++) {
                            uint32_t g, a;
                            run->Color(this, cx + i, r, &g, &a);
                            // Whole pixels are summed over sub-rows only, hence the smaller shift
                            // than in FlushPixel: three opaque sub-rows of four give 765 >> 2 =
                            // 191.
                            chunk[i].gb = (g >> shift) & kLaneMask;
                            chunk[i].ar = (a >> shift) & kLaneMask;
                        }
                    } else {
                        if (!have) colourAt(p0);
                        Color16 c;
                        c.gb = (cgb >> shift) & kLaneMask;
                        c.ar = (car >> shift) & kLaneMask;
                        for (int32_t i = 0; i < n; i++) chunk[i] = c;
                    }
                    if (over) {
                        underReader(this, cx, cx + n, under);
                        CompositeRunOver(chunk, under, n);
                        rowWriter(this, cx, cx + n, under);
                    } else {
                        rowWriter(this, cx, cx + n, chunk);
                    }
                }
            }
        }
        if (f1 > 0) {
            // The colour found earlier in the run serves again unless it varies per pixel.
            if (run->special || !have) colourAt(p1);
            switchTo(p1);
            accGb += uint32_t(f1) * cgb;
            accAr += uint32_t(f1) * car;
        }
    }
    if (accX >= 0) FlushPixel(accX, accGb, accAr);
}
