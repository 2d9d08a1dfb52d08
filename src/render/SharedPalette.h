#pragma once
// Colour tables of indexed surfaces, shared by equal tables, with a 16 x 16 x 16
// inverse colour map from colours to the nearest entry.

#include <cstdint>
#include <memory>

#include "platform/DibSurface.h"
#include "render/Color16.h"

class SharedPalette {
public:
    virtual ~SharedPalette() = default;
    // The platform palette object, or null for a palette that is not realised.
    virtual SharedPalette* AsPlatformPalette() { return nullptr; }
    virtual void Realise() {}
    virtual void Unrealise() {}

    // The entry for a colour's cell: (red >> 4) << 8 | (green >> 4) << 4 | blue >> 4.
    uint8_t NearestIndex(uint32_t red, uint32_t green, uint32_t blue) const {
        return inverseMap[(red >> 4) << 8 | (green & 0xF0) | blue >> 4];
    }

    // Fills the 4,096-byte map; leaves it unchanged when the table has no entries or
    // the work area cannot be had.
    static void BuildInverseMap(const ColorTable& table, uint8_t* map);

    ColorTable colourTable;
    uint8_t inverseMap[4096] = {};
    SharedPalette* next = nullptr;
    int32_t referenceCount = 0;
};

static_assert(sizeof(void*) != 4 || sizeof(SharedPalette) == 4 + 1028 + 4096 + 4 + 4, "class table, table, map, link, count");

// The platform form: this platform draws no indexed windows, so realising only marks
// the palette as having a platform object.
class PlatformPalette : public SharedPalette {
public:
    SharedPalette* AsPlatformPalette() override { return this; }
    void Realise() override { platformHandle = this; }
    void Unrealise() override { platformHandle = nullptr; }
    void* platformHandle = nullptr;
};

class PaletteContext;

class PaletteRegistry {
public:
    // The registry of a context, created on first use; null when memory runs out.
    static PaletteRegistry* Get(PaletteContext* context);

    ~PaletteRegistry();
    // A palette with this table, its count raised by one; null when memory runs out.
    SharedPalette* FindOrCreate(const ColorTable& table, bool alwaysNew);
    // Drops one reference; answers the remaining count (0 when destroyed or null).
    int32_t Release(SharedPalette* palette);

    SharedPalette* head = nullptr;
    SharedPalette* current = nullptr;
    ColorTable colourTable;
    int32_t paletteCount = 0;
};

// Equal counts and equal blue, green and red bytes of the first count entries.
bool ColorTablesEqual(const ColorTable& a, const ColorTable& b);
// The 216-entry cube: blue level outer, red inner, levels 0, 51, ..., 255.
void BuildColorCube(ColorTable* table);
// The default tables of indexed surfaces: 1-bit black and white, 2-bit four greys,
// 4-bit 16 greys, 8-bit the cube.
void BuildDefaultColorTable(SurfaceFormat format, ColorTable* table);

// A platform context with its palette registry: the owner of indexed surfaces.
class PaletteContext : public SurfaceContext {
public:
    SharedPalette* AcquirePalette(SurfaceFormat format, SharedPalette* requested) override;
    void ReleasePalette(SharedPalette* palette) override;

    std::unique_ptr<PaletteRegistry> paletteRegistry;
};
