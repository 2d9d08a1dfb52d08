#pragma once
// One character record of a movie's dictionary: its kind, bounds, where its bytes lie
// in the movie buffer, and the per-kind fields the definition tags fill in.

#include <cstdint>
#include <memory>

#include "foundation/Rect.h"
#include "render/DecodedBitmapBudget.h"
#include "sound/SoundData.h"

class BitmapDataView;
class HashTable;
class Movie;
class PixelBuffer;

enum DefinitionKind : int32_t {
    kKindShape = 0,
    kKindBitmap = 1,
    kKindButton = 2,
    kKindFont = 3,
    kKindStaticText = 4,
    kKindSound = 5,
    kKindSprite = 6,
    kKindMorphShape = 7,
    kKindEditText = 9,
    kKindVideo = 10,
    kKindBitmapInstance = 12,
    kKindBinaryData = 13,
    kKindImport = 96,
    kKindMovieClip = 97,
    kKindLoadedRoot = 98,
};

// Ids of records made without a tag.
constexpr uint16_t kIdLoadedRoot = 0xfffe;
constexpr uint16_t kIdMovieClip = 0xfffd;
constexpr uint16_t kIdUnloadedClip = 0xfffc;
constexpr uint16_t kIdEmptySprite = 0xfffa;
constexpr uint16_t kIdEditText = 0xfff9;
constexpr uint16_t kIdShape = 0xfff8;
constexpr uint16_t kIdVideo = 0xfff7;
constexpr uint16_t kIdButton = 0xfff6;
constexpr uint16_t kIdBitmapInstance = 0xfff4;
constexpr uint16_t kIdRetired = 0xfff3;

constexpr uint8_t kTagCodeNone = 0xff;

// A zone record of a glyph (align-zones tag).
struct GlyphZones {
    uint32_t zone1 = 0;
    uint32_t zone2 = 0;
    uint8_t mask = 0;
};

struct Definition {
    static constexpr uint8_t kFlagOwnedByObject = 0x01;
    static constexpr uint32_t kInitActionsQueued = 0x01;
    static constexpr uint32_t kSpriteCacheBits = 0x1e;

    Definition(Movie* owner, uint16_t id, int32_t kind, uint8_t tagCode);
    ~Definition();
    Definition(const Definition&) = delete;
    Definition& operator=(const Definition&) = delete;

    // Releases the kind's own allocations (video tables, font tables).
    void FreeContents();
    // The scaling grid in the character's space, empty without one.
    Rect ReadScalingGrid() const;
    // A bitmap character's pixels, decoded from its tag when it has none (and counted
    // as just drawn); null when the data could not be decoded or had no room
    // (BitmapCharacter.cpp).
    PixelBuffer* DecodeBitmap() const;
    // The bounds in twips from (0, 0) of a bitmap character whose pixels decode; empty
    // otherwise.
    Rect DecodedBitmapBounds() const;
    // Frees the decoded pixels unless a paint holds them locked.
    void FreeDecodedBitmap() const;

    // Per kind (the payload).
    struct {
        uint8_t shapeFlags = 0;
    } shape;
    struct {
        Rect endBounds;
        Rect endEdgeBounds;
        uint8_t flags = 0;
    } morph;
    struct {
        // The image, decoded on first use; its pixels are freed with the record, to make
        // room for another, or by the player's budget, and decoded again when needed.
        mutable DecodedBitmapBudget::Entry decoded;
    } bitmap;
    struct {
        const uint8_t* sounds = nullptr;
        int32_t soundsLength = 0;
        const uint8_t* colorTransforms = nullptr;
        int32_t colorTransformsLength = 0;
        uint8_t trackAsMenu = 0;
    } button;
    struct {
        const uint8_t* info = nullptr;
        int32_t infoLength = 0;
        int32_t nameOffset = 0;
        const uint8_t* glyphs = nullptr;
        int32_t glyphsLength = 0;
        const uint8_t* layoutBounds = nullptr;  // 16 bytes a glyph (bounds records in place)
        std::unique_ptr<HashTable> kerning;  // code1 << 16 | code2 -> adjustment
        std::unique_ptr<HashTable> zones;    // glyph code -> GlyphZones
        uint8_t zoneHint = 0;
        uint16_t glyphCount = 0;
        uint8_t flags = 0;
        uint8_t language = 0;
        uint8_t infoTagCode = 0;
        const uint8_t* name = nullptr;  // the name bytes in place (no NUL)
        int32_t nameLength = 0;
        mutable uint32_t contentHash = 0;  // 0 until computed
        mutable uint8_t deviceTextState = 0;  // StaticTextDevice.h
    } font;
    struct {
        const uint8_t* settings = nullptr;
        int32_t settingsLength = 0;
        mutable uint8_t deviceTextState = 0;  // StaticTextDevice.h
    } text;
    struct {
        SoundData data;
        uint8_t version9 = 0;
    } sound;
    struct {
        int32_t frameCount = 0;
        int32_t streamLength = 0;
        uint32_t state = 0;  // bit 0 init actions queued; bits 1-4 cache requests
    } sprite;
    struct {
        std::unique_ptr<const uint8_t*[]> frames;
        std::unique_ptr<int32_t[]> frameLengths;
        uint16_t frameCount = 0;
        int16_t lastDecoded = -1;
        uint8_t codec = 0;
        uint8_t flags = 0;
    } video;
    Definition* bitmapSource = nullptr;  // bitmap instance: the bitmap it shows
    BitmapDataView* bitmapData = nullptr;  // bitmap instance of a script bitmap: owned

    Rect edgeBounds;
    Rect bounds;
    const uint8_t* scalingGrid = nullptr;
    int32_t scalingGridLength = 0;
    Definition* chainNext = nullptr;
    Movie* owner;
    char* exportName = nullptr;  // FreeText
    const uint8_t* data = nullptr;
    Definition* importTarget = nullptr;  // import placeholder: the record it resolved to
    char* importName = nullptr;          // import placeholder: the linkage name asked for
    int32_t dataLength = 0x7fffffff;
    int32_t kind;
    uint16_t id;
    uint8_t tagCode;
    uint8_t flags = 0;
};
