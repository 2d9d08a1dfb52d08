#pragma once
// Builds whole QVX files for tests and tools: the 8-byte file header (plain "XVQ" or
// zlib-compressed "CVQ", any version byte), the movie header (frame rectangle, rate,
// count) and any tags, with the shared records written in the fewest bits that hold
// their values.
//
//   MovieWriter w;
//   w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(24);
//   w.BackgroundColor(0x20, 0x20, 0x40).ShowFrame().End();
//   std::vector<uint8_t> file = w.Finish();
//
// Tag bodies are written through Body() between BeginTag and EndTag, or given whole to
// Tag. A nested tag list (a sprite's) is a TagWriter of its own, appended with Tag.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ColorTransform.h"
#include "foundation/FileVersion.h"
#include "foundation/Matrix.h"
#include "foundation/Rect.h"
#include "movie/SoundInfo.h"
#include "movie/TagTable.h"
#include "movie/TagWriter.h"
#include "render/Filter.h"


// Every field of a place tag (2, or 3 with a second flags byte); the flags word says
// which are written.
struct PlaceRecord {
    uint32_t flags = 0;  // 0x1 move, 0x2 character, 0x4 matrix, ... as in the file
    uint16_t depth = 1;
    uint16_t id = 0;
    Matrix matrix;
    ColorTransform colorTransform;
    uint16_t ratio = 0;
    std::string name;
    uint16_t clipDepth = 0;
    std::string className;
    std::vector<uint8_t> filters;  // the filter list bytes as they stand
    uint8_t blendMode = 1;
    uint8_t cacheAsBitmap = 0;
    std::vector<uint8_t> clipActions;  // see ClipActionData
    bool third = false;  // code 70 with two flags bytes
};

// One clip-action record: its events, a key code (written when the events include
// key press) and the action bytes.
struct ClipActionRecord {
    uint32_t events = 0;
    uint8_t keyCode = 0;
    std::vector<uint8_t> actions;
};

// One child record of a button: the states it shows in, the character and where.
struct ButtonRecordEntry {
    uint8_t states = 0x01;  // 0x1 up, 0x2 over, 0x4 down, 0x8 hit area; written as given
    uint16_t id = 0;
    uint16_t depth = 1;
    Matrix matrix;
    ColorTransform colorTransform;  // written by the second tag only, with alpha
    std::vector<uint8_t> filters;   // a filter list as it stands; flag 0x10 when not empty
    uint8_t blendMode = 0;          // flag 0x20 and the byte when not 0

    // A record of the states, character and depth, the rest as by default.
    static ButtonRecordEntry Of(uint8_t states, uint16_t id, uint16_t depth) {
        ButtonRecordEntry r;
        r.states = states;
        r.id = id;
        r.depth = depth;
        return r;
    }
};

// One condition record of the second button tag: the transitions (bit k for
// transition k, 0-8), the key code (0 for none) and the actions.
struct ButtonConditionEntry {
    uint16_t transitions = 0;
    uint8_t keyCode = 0;
    std::vector<uint8_t> actions;
};

// One of the four sound slots of a button: id 0 leaves the slot empty.
struct ButtonSoundEntry {
    uint16_t id = 0;
    SoundInfo info;
};

// ---- Fonts (MovieWriterFonts.cpp) ----
// One glyph of a font: its code, its outline as shape records without styles (index
// bits first, as ShapeWriter::RecordsWithoutStyles gives them), and for fonts with
// layout its advance and bounds in glyph units.
struct FontGlyphEntry {
    uint16_t code = 0;
    std::vector<uint8_t> outline;
    int16_t advance = 0;
    Rect bounds;
};

struct FontKerningEntry {
    uint16_t code1 = 0;
    uint16_t code2 = 0;
    int16_t adjust = 0;
};

// A whole font. The flags are those of the second font tag (0x01 bold, 0x02 italic,
// 0x04 wide codes, 0x08 wide offsets, 0x10 ANSI, 0x20 small text, 0x40 Shift-JIS); the
// writer adds 0x80 with layout, 0x04 for a code above 255 and 0x08 for offsets past 16 bits.
struct FontEntry {
    std::string name;
    uint8_t flags = 0;
    uint8_t language = 1;
    std::vector<FontGlyphEntry> glyphs;
    bool withLayout = false;
    uint16_t ascent = 0;
    uint16_t descent = 0;
    int16_t leading = 0;
    std::vector<FontKerningEntry> kerning;
};

// The zone record of one glyph in an align-zones tag (two zone values a word).
struct GlyphZoneEntry {
    uint32_t zone1 = 0;
    uint32_t zone2 = 0;
    uint8_t mask = 0;
};
// One text record of a static text: a font with its height (font id 0 keeps the last),
// a colour 0xAARRGGBB, x and y in twips when set, and its glyphs as (index in the font,
// advance in twips).
struct TextRecordEntry {
    uint16_t fontId = 0;
    uint16_t height = 0;
    bool hasColour = false;
    uint32_t argb = 0xFF000000;
    bool hasX = false;
    int16_t x = 0;
    bool hasY = false;
    int16_t y = 0;
    std::vector<std::pair<uint32_t, int32_t>> glyphs;
};
// ---- end of fonts ----
// ---- Edit-text definitions (MovieWriterEditText.cpp) ----
// The fields of an edit-text definition; the flags word says which are written
// (0x1 font, 0x2 maximum length, 0x4 colour, 0x80 text, 0x2000 layout, 0x8000 font class).
struct EditTextRecord {
    uint16_t flags = 0;
    uint16_t fontId = 0;
    std::string fontClass;
    uint16_t fontHeight = 240;
    uint32_t rgba = 0xFF;  // red in the high byte, alpha in the low
    uint16_t maxLength = 0;
    uint8_t alignment = 0;
    uint16_t leftMargin = 0;
    uint16_t rightMargin = 0;
    int16_t indent = 0;
    int16_t leading = 0;
    std::string variable;
    std::string text;
};
// ---- end of edit-text definitions ----

class MovieWriter {
public:
    explicit MovieWriter(int version = kNewestFileVersion);

    MovieWriter& SetVersion(int version);
    MovieWriter& SetCompressed(bool compressed);
    MovieWriter& SetFrameRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
    MovieWriter& SetFrameRect(const Rect& r);
    // Frames per second, stored as 8.8 fixed point.
    MovieWriter& SetFrameRate(double fps);
    MovieWriter& SetFrameRateRaw(uint16_t rate88);
    // Without it the header counts the show-frame tags written.
    MovieWriter& SetFrameCount(uint16_t count);
    // Every later tag gets the 6-byte header form (or the 2-byte one when it fits).
    MovieWriter& SetLongTagHeaders(bool longForm);
    // Replaces the header's total length (for damaged-header tests).
    MovieWriter& SetTotalLengthField(uint32_t length);

    // Tags.
    TagWriter& BeginTag(int code);
    TagWriter& BeginTag(int code, bool longForm);
    TagWriter& Body() { return tags; }
    MovieWriter& EndTag();
    MovieWriter& Tag(int code, const std::vector<uint8_t>& body);
    MovieWriter& Tag(int code, const std::vector<uint8_t>& body, bool longForm);
    MovieWriter& Tag(int code, const TagWriter& nested, bool longForm);
    // Bytes appended as they are (a tag header of one's own making, junk).
    MovieWriter& Raw(const std::vector<uint8_t>& bytes);

    MovieWriter& ShowFrame();
    MovieWriter& End();
    MovieWriter& FileAttributes(uint32_t flags);
    MovieWriter& BackgroundColor(uint8_t red, uint8_t green, uint8_t blue);
    // A shape of one solid-filled rectangle.
    MovieWriter& RectangleShape(uint16_t id, const Rect& bounds, uint8_t red, uint8_t green, uint8_t blue);
    MovieWriter& PlaceObject(uint16_t id, uint16_t depth, const Matrix& matrix);
    MovieWriter& MoveObject(uint16_t depth, const Matrix& matrix);
    MovieWriter& Place(const PlaceRecord& place);
    MovieWriter& RemoveObject(uint16_t id, uint16_t depth);
    MovieWriter& RemoveObject2(uint16_t depth);
    // A sprite whose tags are those written to `inner` (its frame count the show
    // frames written there, unless given).
    MovieWriter& DefineSprite(uint16_t id, const MovieWriter& inner, int frameCount = -1);
    MovieWriter& FrameLabel(const std::string& name);
    MovieWriter& DoAction(const std::vector<uint8_t>& actions);
    MovieWriter& InitAction(uint16_t spriteId, const std::vector<uint8_t>& actions);
    MovieWriter& Export(const std::vector<std::pair<uint16_t, std::string>>& entries);
    // Code 57, or 71 with its flag byte (load wanted) and reserved byte.
    MovieWriter& Import(const std::string& url, const std::vector<std::pair<uint16_t, std::string>>& entries,
                        int code = kTagCodeImport, uint8_t loadFlag = 1);
    MovieWriter& Scenes(const std::vector<std::pair<uint32_t, std::string>>& scenes,
                        const std::vector<std::pair<uint32_t, std::string>>& labels);
    // The first button tag: records, then the actions run on release.
    MovieWriter& DefineButton(uint16_t id, const std::vector<ButtonRecordEntry>& records, const std::vector<uint8_t>& actions);
    // The second button tag: the track-as-menu flag, records and condition records.
    MovieWriter& DefineButton2(uint16_t id, bool trackAsMenu, const std::vector<ButtonRecordEntry>& records,
                         const std::vector<ButtonConditionEntry>& conditions);
    // The colour transforms (without alpha) of a first-tag button, one a record.
    MovieWriter& ButtonColorTransforms(uint16_t id, const std::vector<ColorTransform>& transforms);
    // The four sound slots of a button; missing slots are written empty.
    MovieWriter& ButtonSounds(uint16_t id, const std::vector<ButtonSoundEntry>& slots);
    // ---- Edit-text definitions (MovieWriterEditText.cpp) ----
    // Tag 37: id, bounds, then the definition's data.
    MovieWriter& DefineEditText(uint16_t id, const Rect& bounds, const EditTextRecord& record);
    // The definition's data after its id and bounds, as the field reads it.
    static std::vector<uint8_t> EditTextData(const EditTextRecord& record);
    // Tag 37 with the data after the id and bounds given as bytes (for damaged data).
    MovieWriter& DefineEditTextBytes(uint16_t id, const Rect& bounds, const uint8_t* data, size_t length);
    // ---- end of edit-text definitions ----
    const TagWriter& Tags() const { return tags; }

    // ---- Fonts (MovieWriterFonts.cpp) ----
    // The second font tag (48), or the third (75) whose coordinates are 20 times finer.
    MovieWriter& DefineFont2(uint16_t id, const FontEntry& font, int code = kTagCodeFont2);
    // The first font tag (offsets and shapes only) and its font-info tag: 13, or 62 with
    // the language byte; the info gives the name, the style and the code table.
    MovieWriter& DefineFont(uint16_t id, const FontEntry& font, int infoCode = kTagCodeFontInfo);
    // The align-zones tag: the hint in the top two bits of its flags byte, one record a glyph.
    MovieWriter& FontAlignZones(uint16_t id, uint8_t hint, const std::vector<GlyphZoneEntry>& zones);
    // The body of a second or third font tag (for tests that damage it).
    static std::vector<uint8_t> Font2Body(uint16_t id, const FontEntry& font);
    // A static text: tag 11 (colours without alpha) or 33, its bounds and text matrix;
    // the glyph and advance fields take the fewest bits that hold every value.
    MovieWriter& DefineText(uint16_t id, const Rect& bounds, const Matrix& matrix,
                            const std::vector<TextRecordEntry>& records, int code = kTagCodeStaticText);
    static std::vector<uint8_t> TextBody(uint16_t id, const Rect& bounds, const Matrix& matrix,
                                         const std::vector<TextRecordEntry>& records, int code);
    // ---- end of fonts ----

    // ---- Sounds (MovieWriterSound.cpp) ----
    // A sound definition: the format byte (codec in bits
    // 4-7), the sample count and the encoded data; MPEG data gets its 16-bit seek first.
    MovieWriter& DefineSound(uint16_t id, uint8_t format, uint32_t sampleCount, const std::vector<uint8_t>& data,
                             uint16_t mpegSeek = 0);
    MovieWriter& StartSound(uint16_t id, const SoundInfo& info);
    // Start sound 2: the sound by its class name.
    MovieWriter& StartSound2(const std::string& className, const SoundInfo& info);
    // A stream head (code 18, or 45 with second = true); MPEG streams get the latency seek.
    MovieWriter& StreamHead(uint8_t playbackFormat, uint8_t streamFormat, uint16_t blockSamples,
                            uint16_t latencySeek = 0, bool second = false);
    // A stream block as it stands (PCM, ADPCM, speech frames).
    MovieWriter& StreamBlock(const std::vector<uint8_t>& data);
    // An MPEG stream block: its sample count, its seek and the frames.
    MovieWriter& StreamBlockMpeg(uint16_t sampleCount, int16_t seek, const std::vector<uint8_t>& frames);
    // ---- end of sounds ----

    // ---- Filter lists (MovieWriterFilters.cpp) ----
    // A filter list in the encoding place tags (PlaceRecord::filters, flag 0x100) and
    // button records (ButtonRecordEntry::filters) carry.
    static std::vector<uint8_t> FilterListBytes(const FilterList& list);
    // A place tag 3 at the depth that puts the character there with the filters.
    MovieWriter& PlaceWithFilters(uint16_t id, uint16_t depth, const Matrix& matrix, const FilterList& list);
    // ---- end of filter lists ----

    // ---- Text settings (MovieWriterTextSettings.cpp) ----
    // Tag 74 for a static or edit text: the renderer kind (0 normal, 1 advanced, 3 unset)
    // in bits 7-6 and the grid fitting (0 none, 1 pixel, 2 subpixel) in bits 5-3 of its
    // flags byte, thickness and sharpness as floats, and a reserved byte.
    MovieWriter& TextSettings(uint16_t id, uint8_t antiAliasType, uint8_t gridFitType, float thickness,
                              float sharpness);
    // ---- end of text settings ----

    // The rest of a place tag with clip actions: masks of 16 bits below version 6, else 32.
    static std::vector<uint8_t> ClipActionData(int version, const std::vector<ClipActionRecord>& records);

    int ShowFramesWritten() const { return showFrames; }

    // The complete file.
    std::vector<uint8_t> Finish() const;
    // The uncompressed file (what a receiver's buffer holds), whatever SetCompressed says.
    std::vector<uint8_t> FinishPlain() const;
    bool WriteFile(const std::string& path) const;
    // Offset in the uncompressed file where the tags begin.
    int32_t FirstTagOffset() const;
    // Offset in the uncompressed file where the next tag will stand.
    int32_t CurrentOffset() const { return FirstTagOffset() + tags.Length(); }

    // The shared records in the fewest bits; each starts and ends a bit run.
    static void WriteRect(TagWriter& w, const Rect& r);
    static void WriteMatrix(TagWriter& w, const Matrix& m);
    static void WriteColorTransform(TagWriter& w, const ColorTransform& cx, bool withAlpha);
    static void WriteColor(TagWriter& w, uint32_t rgba, bool withAlpha);
    static void WriteSoundInfo(TagWriter& w, const SoundInfo& info);

private:
    std::vector<uint8_t> MovieBody() const;
    // The record list of a button tag, ending with its 0 byte.
    static void WriteButtonRecords(TagWriter& w, const std::vector<ButtonRecordEntry>& records, bool second);

    int version;
    bool compressed = false;
    Rect frameRect;
    uint16_t frameRate = 12 << 8;
    int frameCount = -1;
    bool longTags = false;
    bool totalLengthOverridden = false;
    uint32_t totalLengthField = 0;
    int showFrames = 0;
    TagWriter tags;
};

// Whole files as byte vectors, for tests.
std::vector<uint8_t> Bytes(std::initializer_list<int> values);
