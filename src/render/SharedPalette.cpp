/*
 * Shares palette objects between the users of equal colour tables, and builds the default tables
 * and the colour-to-entry maps that go with them. AcquirePalette makes the default table for a
 * format and has the registry find or create its palette; a palette passed in by the caller skips
 * that path and only gains a reference. Each acquired reference is given back through
 * ReleasePalette, and the last one unlinks and deletes the palette.
 */
#include "render/SharedPalette.h"

#include <cstring>
#include <new>

namespace {

// Stretches a 4-bit level so that both ends are exact: 8 gives 128, but 15 gives 255 instead of
// 240, so pure white has distance 0 to its own cell.
uint32_t CellLevel(uint32_t nibble) { return nibble == 15 ? 255 : nibble << 4; }

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

// Each entry offers itself to the cells within r steps of its own cell, and a cell keeps the offer
// with the smallest sum of red, green and blue differences. The reach grows from 3 only until no
// cell is left without an entry, so a well spread table ends early; at 15 the box covers the whole
// cube.
void SharedPalette::BuildInverseMap(const ColorTable& table, uint8_t* map) {
    uint32_t count = table.count > 256 ? 256 : table.count;
    if (count == 0) return;
    std::unique_ptr<uint8_t[]> distances(new (std::nothrow) uint8_t[4096]);
    uint8_t* const distance = distances.get();
    if (!distance) return;
    // 255 marks a cell that has no entry yet. Distances are capped at 254 below, so that even a
    // far entry beats the mark and fills the cell.
    std::memset(distance, 255, 4096);
    int32_t unfilled = 4096;
    for (int32_t r = 3; r <= 15 && unfilled > 0; r++) {
        for (uint32_t i = 0; i < count; i++) {
            uint32_t e = table.entries[i];
            int32_t R = int32_t((e >> 16) & 0xFF), G = int32_t((e >> 8) & 0xFF), B = int32_t(e & 0xFF);
            int32_t rn = R >> 4, gn = G >> 4, bn = B >> 4;
            for (int32_t cr = rn - r < 0 ? 0 : rn - r; cr <= 15 && cr <= rn + r; cr++) {
                int32_t dr = Abs(int32_t(CellLevel(uint32_t(cr))) - R);
                for (int32_t cg = gn - r < 0 ? 0 : gn - r; cg <= 15 && cg <= gn + r; cg++) {
                    int32_t dg = dr + Abs(int32_t(CellLevel(uint32_t(cg))) - G);
                    for (int32_t cb = bn - r < 0 ? 0 : bn - r; cb <= 15 && cb <= bn + r; cb++) {
                        int32_t d = dg + Abs(int32_t(CellLevel(uint32_t(cb))) - B);
                        if (d > 254) d = 254;
                        int32_t cell = cr << 8 | cg << 4 | cb;
                        // The strict comparison leaves a tie with the entry that came first.
                        if (d < distance[cell]) {
                            if (distance[cell] == 255) unfilled--;
                            distance[cell] = uint8_t(d);
                            map[cell] = uint8_t(i);
                        }
                    }
                }
            }
        }
    }
}

bool ColorTablesEqual(const ColorTable& a, const ColorTable& b) {
    if (a.count != b.count) return false;
    uint32_t count = a.count > 256 ? 256 : a.count;
    for (uint32_t i = 0; i < count; i++) {
        if ((a.entries[i] & 0xFFFFFF) != (b.entries[i] & 0xFFFFFF)) return false;
    }
    return true;
}

void BuildColorCube(ColorTable* table) {
    for (uint32_t b = 0; b < 6; b++) {
        for (uint32_t g = 0; g < 6; g++) {
            for (uint32_t r = 0; r < 6; r++) {
                // Red 1, green 2, blue 3 lands at 36 * 3 + 6 * 2 + 1 = 121 and holds 0x336699. The
                // top byte keeps its old value.
                uint32_t& e = table->entries[36 * b + 6 * g + r];
                e = (e & 0xFF000000u) | (51 * r) << 16 | (51 * g) << 8 | 51 * b;
            }
        }
    }
    table->count = 216;
}

void BuildDefaultColorTable(SurfaceFormat format, ColorTable* table) {
    if (format == DibSurface::kIndexed1) {
        table->count = 2;
        table->entries[0] = 0;
        table->entries[1] = 0xFFFFFF;
    } else if (format == DibSurface::kIndexed2) {
        // Four greys: a 2-bit pixel cannot address the entries of the cube.
        table->count = 4;
        for (uint32_t n = 0; n < 4; n++) table->entries[n] = n * 0x555555u;
    } else if (format == DibSurface::kIndexed4) {
        table->count = 16;
        for (uint32_t n = 0; n < 16; n++) {
            uint32_t v = n == 15 ? 255 : n << 4;
            table->entries[n] = v << 16 | v << 8 | v;
        }
    } else {
        BuildColorCube(table);
    }
}

PaletteRegistry* PaletteRegistry::Get(PaletteContext* context) {
    if (!context) return nullptr;
    if (!context->paletteRegistry) context->paletteRegistry.reset(new (std::nothrow) PaletteRegistry);
    return context->paletteRegistry.get();
}

// Deletes the palettes whatever their reference counts, so no user may hold one longer than the
// registry lives.
PaletteRegistry::~PaletteRegistry() {
    while (head) {
        SharedPalette* p = head;
        head = p->next;
        p->Unrealise();
        delete p;
    }
}

SharedPalette* PaletteRegistry::FindOrCreate(const ColorTable& table, bool alwaysNew) {
    if (!alwaysNew) {
        for (SharedPalette* p = head; p; p = p->next) {
            if (ColorTablesEqual(p->colourTable, table)) {
                p->referenceCount++;
                return p;
            }
        }
    }
    SharedPalette* p = new (std::nothrow) PlatformPalette;
    if (!p) return nullptr;
    // New palettes go to the front and are found by later searches, even those made with
    // alwaysNew.
    p->next = head;
    head = p;
    p->referenceCount = 1;
    p->colourTable.count = table.count > 256 ? 256 : table.count;
    std::memcpy(p->colourTable.entries, table.entries, p->colourTable.count * 4);
    p->Realise();
    SharedPalette::BuildInverseMap(p->colourTable, p->inverseMap);
    paletteCount++;
    return p;
}

int32_t PaletteRegistry::Release(SharedPalette* palette) {
    if (!palette) return 0;
    if (--palette->referenceCount > 0) return palette->referenceCount;
    // Walking the links rather than the palettes lets the head be unlinked like any other element.
    for (SharedPalette** link = &head; *link; link = &(*link)->next) {
        if (*link == palette) {
            *link = palette->next;
            break;
        }
    }
    palette->Unrealise();
    // Cleared before the delete so that the registry is not left pointing at a destroyed palette.
    if (current == palette) current = nullptr;
    paletteCount--;
    delete palette;
    return 0;
}

SharedPalette* PaletteContext::AcquirePalette(SurfaceFormat format, SharedPalette* requested) {
    if (requested) {
        requested->referenceCount++;
        return requested;
    }
    PaletteRegistry* registry = PaletteRegistry::Get(this);
    if (!registry) return nullptr;
    ColorTable table;
    BuildDefaultColorTable(format, &table);
    return registry->FindOrCreate(table, false);
}

void PaletteContext::ReleasePalette(SharedPalette* palette) {
    if (paletteRegistry) paletteRegistry->Release(palette);
}
