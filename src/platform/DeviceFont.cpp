/*
 * Finds device fonts through fontconfig and measures and draws text with them through FreeType, in
 * one-bit glyphs. Create walks the requested names, settles on one family, asks fontconfig for its
 * file and opens a face at the pixel height. Measure and Draw then step through UTF-16 text and
 * take advances and bitmaps from caches that each face fills on demand. One process-wide lock
 * covers the library state and these caches; the public functions take it, and the helpers expect
 * it to be held.
 */
#include "platform/DeviceFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Bytes outside A to Z stay as they are, so the multi-byte parts of a UTF-8 name must match
// exactly.
std::string FoldAscii(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

struct GenericName {
    const char* name;
    const char* family;
};

// The UTF-8 forms of the Japanese generics map to their usual families; their
// code-page forms come as UTF-8 here too, since names reach the platform that way.
constexpr GenericName kGenericNames[] = {
    {"_sans", "Arial"},
    {"_serif", "Times New Roman"},
    {"_typewriter", "Courier New"},
    {"_\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "MS UI Gothic"},                   // _gothic
    {"_\xE7\xAD\x89\xE5\xB9\x85", "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF"},  // _monospace
    {"_\xE6\x98\x8E\xE6\x9C\x9D", "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D"},  // _mincho
};

constexpr size_t kMaxListItemChars = 31;

// fontconfig and FreeType are used from the main thread; the lock keeps a stray
// caller from corrupting their state.
std::mutex& FontLock() {
    static std::mutex lock;
    return lock;
}

// Set up on first use; a failed start is remembered as null, and Create then returns no face.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return library;
}

// The caller must hold FontLock, which also guards the cache. Answers are kept under the folded
// name for the life of the process, misses included, so a family is searched for once.
bool InstalledUnlocked(const std::string& family) {
    static std::map<std::string, bool> cache;
    const std::string key = FoldAscii(family);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    bool found = false;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    for (int i = 0; set && i < set->nfont && !found; ++i) {
        FcChar8* name = nullptr;
        // One font may carry several family names, for instance in different languages, and a
        // match on any of them counts.
        for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
            if (FoldAscii(reinterpret_cast<const char*>(name)) == key) found = true;
    }
    if (set) FcFontSetDestroy(set);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    cache[key] = found;
    return found;
}

// The file and face index fontconfig gives for a family and style. exact: the family
// itself; otherwise whatever fontconfig substitutes (its metric-compatible aliases).
bool FindFontFile(const std::string& family, bool bold, bool italic, std::string* path, int* index,
                  std::string* matchedFamily) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before FcFontMatch: the first applies the configured aliases,
    // the second fills in what the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* file = nullptr;
    FcChar8* name = nullptr;
    int faceIndex = 0;
    // The strings returned here belong to match, so they are copied out before it is destroyed.
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        *path = reinterpret_cast<const char*>(file);
        // The index stays 0 when the pattern has none.
        FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex);
        *index = faceIndex;
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
            *matchedFamily = reinterpret_cast<const char*>(name);
    }
    FcPatternDestroy(match);
    return ok;
}

// Splits a name list; each item is cut to 31 characters.
std::vector<std::string> SplitNames(const std::string& names) {
    std::vector<std::string> items;
    size_t start = 0;
    // For "Arial, _sans" the first comma is at 5 and start becomes 6; the second item runs to the
    // end at 12, and start becomes 13, which ends the loop. Empty items, as in "a,,b", are
    // dropped.
    while (start <= names.size()) {
        size_t comma = names.find(',', start);
        if (comma == std::string::npos) comma = names.size();
        // The cut comes before the trim, so leading spaces count towards the limit.
        std::string item = names.substr(start, std::min(comma - start, kMaxListItemChars));
        item = Trim(item);
        if (!item.empty()) items.push_back(item);
        start = comma + 1;
    }
    return items;
}

// One UTF-16 character from units[i], stepping i past it.
uint32_t NextCodePoint(const uint16_t* units, int32_t count, int32_t* i) {
    uint32_t c = units[(*i)++];
    // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its partner
    // is returned as it is.
    if (c >= 0xD800 && c < 0xDC00 && *i < count && units[*i] >= 0xDC00 && units[*i] < 0xE000)
        c = 0x10000 + ((c - 0xD800) << 10) + (units[(*i)++] - 0xDC00);
    return c;
}

}  // namespace

// A name that is not generic comes back unchanged, which is how Create tells the two apart.
std::string MapDeviceFontName(const std::string& name) {
    const std::string folded = FoldAscii(name);
    for (const GenericName& g : kGenericNames)
        if (folded == g.name) return g.family;
    return name;
}

bool IsFontInstalled(const std::string& family) {
    std::lock_guard<std::mutex> guard(FontLock());
    return InstalledUnlocked(family);
}

std::vector<std::string> EnumerateDeviceFonts(bool enumerationDisabled) {
    std::vector<std::string> names;
    if (enumerationDisabled) return names;
    std::lock_guard<std::mutex> guard(FontLock());
    FcPattern* pattern = FcPatternCreate();
    if (pattern) FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* name = nullptr;
        for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n) {
            std::string family = reinterpret_cast<const char*>(name);
            // Names that start with '@' are left out of the list.
            if (!family.empty() && family[0] != '@') names.push_back(family);
        }
    }
    if (set) FcFontSetDestroy(set);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    // Unique removes only neighbouring duplicates, so the names must be sorted first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

struct DeviceFace::Impl {
    // A character's one-bit image as FreeType rendered it, kept so that text drawn
    // every frame renders each character once.
    struct Bitmap {
        int32_t left = 0, top = 0, width = 0, rows = 0, pitch = 0;
        std::vector<uint8_t> bits;
        // Stays false when the font lacks the character or rendering fails.
        bool drawable = false;
    };
    static constexpr size_t kMaxBitmaps = 4096;

    FT_Face face = nullptr;
    std::unordered_map<uint32_t, int32_t> advances;  // 26.6 pixels per character
    std::unordered_map<uint32_t, Bitmap> bitmaps;

    // The reference holds until a later call empties the full cache, so Draw finishes with one
    // bitmap before it asks for the next.
    const Bitmap& BitmapOf(uint32_t c) {
        auto it = bitmaps.find(c);
        if (it != bitmaps.end()) return it->second;
        if (bitmaps.size() >= kMaxBitmaps) bitmaps.clear();
        // The entry exists before rendering starts, so a character that fails is remembered and
        // not tried again.
        Bitmap& b = bitmaps[c];
        FT_UInt glyph = FT_Get_Char_Index(face, c);
        if (!glyph || FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_MONO | FT_LOAD_RENDER) != 0) return b;
        FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_BITMAP || slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return b;
        }
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pitch < 0) return b;  // bottom-up rows are not made by the mono renderer
        b.left = slot->bitmap_left;
        b.top = slot->bitmap_top;
        b.width = int32_t(bitmap.width);
        b.rows = int32_t(bitmap.rows);
        b.pitch = bitmap.pitch;
        // The glyph slot is reused by the next load, so the rows are copied, padding up to the
        // pitch included.
        b.bits.assign(bitmap.buffer, bitmap.buffer + size_t(b.pitch) * size_t(b.rows));
        b.drawable = true;
        return b;
    }

    // Loads with the same mono target as the bitmaps, so that spacing follows the same hinting. A
    // character the font lacks advances by 0, and that is cached as well.
    int32_t Advance(uint32_t c) {
        auto it = advances.find(c);
        if (it != advances.end()) return it->second;
        int32_t advance = 0;
        FT_UInt glyph = FT_Get_Char_Index(face, c);
        if (glyph && FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_MONO) == 0) advance = face->glyph->advance.x;
        advances[c] = advance;
        return advance;
    }
};

DeviceFace::DeviceFace(Impl* i) : impl(i) {}

DeviceFace::~DeviceFace() {
    std::lock_guard<std::mutex> guard(FontLock());
    if (impl->face) FT_Done_Face(impl->face);
    delete impl;
}

std::unique_ptr<DeviceFace> DeviceFace::Create(const DeviceFontRequest& request) {
    std::lock_guard<std::mutex> guard(FontLock());
    if (!Library() || request.pixelHeight <= 0) return nullptr;
    std::string chosen;
    for (const std::string& item : SplitNames(request.names)) {
        const std::string mapped = MapDeviceFontName(item);
        // A generic name stands for a family that fontconfig may alias.
        if (mapped != item || InstalledUnlocked(mapped)) {
            // The first usable name wins; later ones are not looked at.
            chosen = mapped;
            break;
        }
    }
    // The fallback is taken as given, without mapping or a check that it is installed.
    if (chosen.empty()) chosen = request.fallback;
    std::string path, matched;
    int index = 0;
    if (chosen.empty() || !FindFontFile(chosen, request.bold, request.italic, &path, &index, &matched)) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(Library(), path.c_str(), index, &face) != 0) return nullptr;
    // A width of 0 tells FreeType to use the height for both.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::min(request.pixelHeight, 4096))) != 0) {
        // No DeviceFace owns the face yet, so it is released by hand.
        FT_Done_Face(face);
        return nullptr;
    }
    Impl* impl = new Impl;
    impl->face = face;
    // From here the destructor frees the face, and it takes FontLock itself. A return that dropped
    // result while guard is held would therefore deadlock.
    std::unique_ptr<DeviceFace> result(new DeviceFace(impl));
    result->family = matched;
    // Metrics are in 1/64 pixel, and adding 32 rounds to the nearest: 845 gives 877 >> 6 = 13. The
    // descender is negative below the baseline, so it is negated to a positive depth.
    result->ascent = static_cast<int32_t>((face->size->metrics.ascender + 32) >> 6);
    result->descent = static_cast<int32_t>((-face->size->metrics.descender + 32) >> 6);
    result->pixelHeight = request.pixelHeight;
    return result;
}

int32_t DeviceFace::Measure(const uint16_t* units, int32_t count) {
    std::lock_guard<std::mutex> guard(FontLock());
    int64_t sum = 0;
    // NextCodePoint moves i, by two for a surrogate pair. The sum stays in 1/64 pixel and is
    // rounded once: three advances of 464 (7.25 pixels) give 22, where rounding each would give
    // 21.
    for (int32_t i = 0; i < count;) sum += impl->Advance(NextCodePoint(units, count, &i));
    return static_cast<int32_t>((sum + 32) >> 6);
}

// Here y is the baseline and stride counts pixels, not bytes. The result is the pen's x after the
// text, rounded to a whole pixel.
int32_t DeviceFace::Draw(uint32_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t x, int32_t y,
                         const uint16_t* units, int32_t count, uint32_t rgb, const int32_t clip[4]) {
    std::lock_guard<std::mutex> guard(FontLock());
    // The clip is narrowed to the surface, so the tests below also keep writes inside it. The
    // right and bottom edges are exclusive.
    const int32_t x0 = std::max(clip[0], 0), y0 = std::max(clip[1], 0);
    const int32_t x1 = std::min(clip[2], width), y1 = std::min(clip[3], height);
    const uint32_t opaque = 0xFF000000u | (rgb & 0xFFFFFF);
    int64_t pen = int64_t(x) << 6;
    for (int32_t i = 0; i < count;) {
        const uint32_t c = NextCodePoint(units, count, &i);
        const Impl::Bitmap& bitmap = impl->BitmapOf(c);
        if (!bitmap.drawable) continue;
        // Only the glyph's position is rounded; the pen keeps its fraction, so errors do not build
        // up along the line.
        const int32_t left = static_cast<int32_t>((pen + 32) >> 6) + bitmap.left;
        // The bitmap's top counts upwards from the baseline: with y 20 and top 9, the first row
        // lands on 11.
        const int32_t top = y - bitmap.top;
        for (int32_t row = 0; row < bitmap.rows; ++row) {
            const int32_t py = top + row;
            if (py < y0 || py >= y1) continue;
            const uint8_t* bits = bitmap.bits.data() + row * bitmap.pitch;
            uint32_t* out = pixels + static_cast<ptrdiff_t>(py) * stride;
            for (int32_t col = 0; col < bitmap.width; ++col) {
                const int32_t px = left + col;
                if (px < x0 || px >= x1) continue;
                // The leftmost pixel is the highest bit: column 10 is in byte 1 under mask 0x20.
                // Clear bits leave the background as it was.
                if (bits[col >> 3] & (0x80 >> (col & 7))) out[px] = opaque;
            }
        }
        pen += impl->Advance(c);
    }
    return static_cast<int32_t>((pen + 32) >> 6);
}
