/*
 * Runs a colour transform over Color16 pixels, either straight from the transform's fields or
 * through a prepared lookup. Building the lookup picks a mode and fills what that mode reads, and
 * applying it branches once on the mode before looping over the run. The tables have no initial
 * contents, so a lookup has to be built before it is applied.
 */
#include "render/ColorLookup.h"

#include "render/RenderTables.h"

namespace {

int32_t ClampByte(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

int32_t Channel(int32_t multiplier, int32_t offset, int32_t c) { return ColorTransform::ApplyChannel(multiplier, offset, c); }

}  // namespace

// Works on the channels as they stand, without un-premultiplying. Without multipliers the offsets
// are added and clamped: 200 + 100 gives 255, 20 - 50 gives 0.
void ColorTransform::ApplyToPixels16(Color16* pixels, int32_t count) const {
    if (!flags) return;
    bool multiply = (flags & kHasMultipliers) != 0;
    for (int32_t i = 0; i < count; i++) {
        Color16& p = pixels[i];
        int32_t b = int32_t(p.Blue()), g = int32_t(p.Green()), r = int32_t(p.Red()), a = int32_t(p.Alpha());
        if (multiply) {
            p.Set(uint32_t(Channel(blueMultiplier, blueOffset, b)), uint32_t(Channel(greenMultiplier, greenOffset, g)),
                  uint32_t(Channel(redMultiplier, redOffset, r)), uint32_t(Channel(alphaMultiplier, alphaOffset, a)));
        } else {
            p.Set(uint32_t(ClampByte(b + blueOffset)), uint32_t(ClampByte(g + greenOffset)),
                  uint32_t(ClampByte(r + redOffset)), uint32_t(ClampByte(a + alphaOffset)));
        }
    }
}

void ColorLookup::BuildTables(const ColorTransform& t, uint8_t tableMode) {
    mode = tableMode;
    multipliers[0] = t.blueMultiplier, multipliers[1] = t.greenMultiplier;
    multipliers[2] = t.redMultiplier, multipliers[3] = t.alphaMultiplier;
    offsets[0] = t.blueOffset, offsets[1] = t.greenOffset, offsets[2] = t.redOffset, offsets[3] = t.alphaOffset;
    ColorTransform::BuildChannelTable(t.redMultiplier, t.redOffset, red);
    ColorTransform::BuildChannelTable(t.greenMultiplier, t.greenOffset, green);
    ColorTransform::BuildChannelTable(t.blueMultiplier, t.blueOffset, blue);
    ColorTransform::BuildChannelTable(t.alphaMultiplier, t.alphaOffset, alpha);
    // Keeps a fully transparent pixel's alpha at 0 even when the alpha offset is positive.
    alpha[0] = 0;
}

void ColorLookup::Build(const ColorTransform& t) {
    // The tables stay unfilled here, because the alpha scale mode reads nothing but
    // multipliers[3].
    if (ColorTransform::IsAlphaOnly(t)) {
        mode = kAlphaScale;
        multipliers[3] = t.alphaMultiplier;
        return;
    }
    BuildTables(t, kUnpremultiply);
}

void ColorLookup::Apply(const ColorLookup& l, Color16* pixels, int32_t count) {
    if (l.mode == kAlphaScale) {
        uint32_t m = uint32_t(l.multipliers[3]);
        for (int32_t i = 0; i < count; i++) {
            // Scales two channels per multiplication. 255 * 256 is 65280, which still fits a
            // 16-bit lane, and the mask drops the fraction that the upper lane shifts into the
            // lower. With m = 128, 200 becomes 100.
            pixels[i].gb = (pixels[i].gb * m >> 8) & kLaneMask;
            pixels[i].ar = (pixels[i].ar * m >> 8) & kLaneMask;
        }
        return;
    }
    if (l.mode == kUnpremultiply) {
        const uint32_t* reciprocals = GetRenderTables().reciprocals;
        for (int32_t i = 0; i < count; i++) {
            Color16& p = pixels[i];
            uint32_t a = p.Alpha() & 0xFF;
            uint32_t na = l.alpha[a];
            // Alpha 0 ends here too, since its table entry is 0, so reciprocals[0] is not read.
            if (na == 0) {
                p = Color16();
                continue;
            }
            // The added 1 makes alpha 255 a factor of 256, which leaves a channel unchanged. With
            // na = 127, 200 becomes 128 * 200 >> 8 = 100.
            uint32_t k = na + 1;
            uint32_t b = p.Blue() & 0xFF, g = p.Green() & 0xFF, r = p.Red() & 0xFF;
            if (a < 255) {
                uint32_t rec = reciprocals[a];
                b = (b * rec >> 8) & 0xFF, g = (g * rec >> 8) & 0xFF, r = (r * rec >> 8) & 0xFF;
            }
            p.Set(k * l.blue[b] >> 8, k * l.green[g] >> 8, k * l.red[r] >> 8, na);
        }
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        Color16& p = pixels[i];
        p.Set(l.blue[p.Blue() & 0xFF], l.green[p.Green() & 0xFF], l.red[p.Red() & 0xFF], l.alpha[p.Alpha() & 0xFF]);
    }
}
