// The definition tags: each makes or updates a dictionary record and keeps pointers into
// the movie buffer for what is decoded later; nothing is copied.

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "foundation/HashTable.h"
#include "foundation/TextHelpers.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/SceneRoot.h"
#include "movie/TagTable.h"
#include "movie/Timeline.h"

namespace {

constexpr int32_t kMaxScriptTimeoutMs = 60000;

// Font tables hold plain words.
class WordTable : public HashTable {
public:
    WordTable() : HashTable(31, 0) {}
};

class ZoneTable : public HashTable {
public:
    ZoneTable() : HashTable(31, 0) {}
    void ReleaseEntry(Key, Value value) override { delete reinterpret_cast<GlyphZones*>(value); }
    // Clear() has to run here: once the base destructor runs, the virtual ReleaseEntry above is
    // out of reach and the zone records would leak.
    ~ZoneTable() override { Clear(); }
};

}  // namespace

// Refuses after a read error, so the callers read their leading fields first and make the record
// afterwards; a tag cut short in those fields then leaves no record behind. The caller fills in
// the rest.
Definition* Timeline::NewDefinition(uint16_t id, int32_t kind, int code) {
    if (reader.HasError() || !movie) return nullptr;
    Definition* d = movie->CreateDefinition(id);
    if (!d) return nullptr;
    d->kind = kind;
    d->tagCode = uint8_t(code);
    return d;
}

void Timeline::EndTag() { flags |= kEndSeen; }

void Timeline::FreeCharacterTag() {
    uint16_t id = reader.ReadU16();
    if (movie && !reader.HasError()) movie->RemoveDefinition(id, false);
}

void Timeline::JpegTablesTag() {
    if (movie) movie->LoadJpegTables(Here(), RestLength());
}

// The button that a button sounds or colour transforms tag adds to; null when there is none.
Definition* Timeline::ButtonOfTag() {
    Definition* button = movie ? movie->FindDefinition(reader.ReadU16()) : nullptr;
    // The error test also covers the id itself: a failed read could still yield a number that
    // finds some record.
    return !button || button->kind != kKindButton || reader.HasError() ? nullptr : button;
}

void Timeline::ButtonSoundsTag() {
    Definition* button = ButtonOfTag();
    // The first tag for a button wins; a later one is ignored.
    if (button && !button->button.sounds) {
        button->button.sounds = Here();
        button->button.soundsLength = RestLength();
    }
}

void Timeline::ButtonColorTransformsTag() {
    Definition* button = ButtonOfTag();
    if (button && !button->button.colorTransforms) {
        button->button.colorTransforms = Here();
        button->button.colorTransformsLength = RestLength();
    }
}

void Timeline::ImportTag(int code) {
    if (movie && movie->GetVersion() <= 7) DefineImport(code);
}

void Timeline::ScriptLimitsTag() {
    int32_t depthLimit = reader.ReadU16();
    int32_t seconds = reader.ReadU16();
    if (reader.HasError()) return;
    int32_t ms = seconds * 1000;
    // The product cannot overflow, as seconds is at most 65535. A tag asking for 90 seconds gets
    // 60000 ms.
    Player().SetScriptLimits(depthLimit, ms > kMaxScriptTimeoutMs ? kMaxScriptTimeoutMs : ms);
}

void Timeline::TextSettingsTag() {
    Definition* text = movie ? movie->FindDefinition(reader.ReadU16()) : nullptr;
    // Unlike the button tags, a later settings tag replaces the earlier one.
    if (text && !reader.HasError() && (text->kind == kKindStaticText || text->kind == kKindEditText)) {
        text->text.settings = Here();
        text->text.settingsLength = RestLength();
    }
}

void Timeline::ScalingGridTag() {
    Definition* any = movie ? movie->FindDefinition(reader.ReadU16()) : nullptr;
    if (any && !reader.HasError()) {
        any->scalingGrid = Here();
        any->scalingGridLength = RestLength();
    }
}

void Timeline::BinaryDataTag(int code) {
    uint16_t id = reader.ReadU16();
    reader.Skip(4);
    Definition* d = NewDefinition(id, kKindBinaryData, code);
    if (!d) return;
    d->data = Here();
    d->dataLength = RestLength();
}

void Timeline::DefineShape(int code) {
    uint16_t id = reader.ReadU16();
    Rect bounds, edges;
    reader.ReadRect(&bounds);
    // Without edge bounds of their own, the other shape codes use the plain bounds for both.
    edges = bounds;
    uint8_t shapeFlags = 0;
    if (code == kTagCodeShape4) {
        reader.ReadRect(&edges);
        shapeFlags = reader.ReadU8();
    }
    Definition* d = NewDefinition(id, kKindShape, code);
    if (!d) return;
    d->bounds = bounds;
    d->edgeBounds = edges;
    d->shape.shapeFlags = shapeFlags;
    d->data = Here();
    d->dataLength = RestLength();
}

void Timeline::DefineBitmap(int code) {
    uint16_t id = reader.ReadU16();
    Definition* d = NewDefinition(id, kKindBitmap, code);
    if (!d) return;
    // The whole tag from its real header, short or long form.
    d->data = reader.data + reader.tagStart;
    // Measured between the tag's own ends, because data starts at the tag header and not at the
    // reader's position as in the other tags.
    d->dataLength = reader.tagEnd - reader.tagStart;
}

void Timeline::DefineButton(int code) {
    uint16_t id = reader.ReadU16();
    // The extra byte exists just in the Button2 form and has to be read before Here(), or the
    // button data would start one byte early.
    uint8_t track = code == kTagCodeButton2 ? reader.ReadU8() : 0;
    Definition* d = NewDefinition(id, kKindButton, code);
    if (!d) return;
    d->button.trackAsMenu = track & 1;
    d->data = Here();
    d->dataLength = RestLength();
}

void Timeline::DefineFont(int code) {
    uint16_t id = reader.ReadU16();
    Definition* d = NewDefinition(id, kKindFont, code);
    if (!d) return;
    // glyphCount stays 0 for this kind of font, so DefineAlignZones builds no zone table for it.
    d->font.glyphs = Here();
    d->font.glyphsLength = RestLength();
}

void Timeline::RegisterFontName(Definition* font, const uint8_t* nameBytes, int32_t nameLength, uint32_t style) {
    // A name length comes from one byte, so the longest key takes 1 + 255 + 1 = 257 bytes. The
    // style goes in front as one character, which keeps the styles of one font name apart; movie
    // must not be null.
    char key[258];
    key[0] = char(style + 32);
    std::memcpy(key + 1, nameBytes, size_t(nameLength));
    key[nameLength + 1] = 0;
    // A name with a NUL inside ends there, as any text key does.
    movie->AddFontName(key, font);
}

void Timeline::DefineFontInfo(int code) {
    Definition* font = movie ? movie->FindDefinition(reader.ReadU16()) : nullptr;
    if (!font || font->kind != kKindFont || reader.HasError()) return;
    // Info and name are kept from the first info tag, while the tag code and language follow the
    // latest one.
    if (!font->font.info) {
        font->font.info = Here();
        font->font.infoLength = RestLength();
    }
    font->font.infoTagCode = uint8_t(code);
    int32_t nameLength = reader.ReadU8();
    int32_t nameAt = reader.position;
    if (!reader.Skip(nameLength)) {
        Player().SetAbortFlag();
        return;
    }
    uint8_t infoFlags = reader.ReadU8();
    if (code == kTagCodeFontInfo2)
        font->font.language = reader.ReadU8();
    else
        font->font.language = (infoFlags & 0x40) ? 2 : 1;
    // Moves bits 5, 2 and 1 of the info flags to bits 6, 1 and 0, the layout DefineFont2 gets with
    // its 0x43 mask, so both make the same keys. Flags of 0x26 give style 0x43.
    uint32_t style = ((infoFlags >> 5) & 1) << 6 | ((infoFlags >> 2) & 1) << 1 | ((infoFlags >> 1) & 1);
    if (!font->font.name) {
        font->font.name = reader.data + nameAt;
        font->font.nameLength = nameLength;
    }
    RegisterFontName(font, reader.data + nameAt, nameLength, style);
}

void Timeline::DefineFont2(int code) {
    uint16_t id = reader.ReadU16();
    Definition* d = NewDefinition(id, kKindFont, code);
    if (!d) return;
    // A first setting that covers the whole rest of the tag; it serves as the base of nameOffset
    // and is moved to the offset table once the glyph count is known.
    d->font.glyphs = Here();
    d->font.glyphsLength = RestLength();
    uint8_t fontFlags = reader.ReadU8();
    uint8_t language = reader.ReadU8();
    d->font.flags = fontFlags;
    // Up to version 5 the language byte is ignored and the flag decides; in later versions a byte
    // of 0 becomes 1.
    if (movie->GetVersion() <= 5) language = (fontFlags & 0x40) ? 2 : 1;
    if (language == 0) language = 1;
    d->font.language = language;
    int32_t nameLength = reader.ReadU8();
    int32_t nameAt = reader.position;
    if (reader.HasError() || !reader.Skip(nameLength)) {
        Player().SetAbortFlag();
        return;
    }
    // Has to be worked out before glyphs is moved below, since it counts from the flags byte:
    // flags, language and length byte put the name at 3.
    d->font.nameOffset = nameAt - (int32_t(d->font.glyphs - reader.data));
    d->font.name = reader.data + nameAt;
    d->font.nameLength = nameLength;
    RegisterFontName(d, reader.data + nameAt, nameLength, fontFlags & 0x43);
    if (Player().IsAborting()) return;
    uint16_t glyphCount = reader.ReadU16();
    if (reader.HasError()) return;
    d->font.glyphCount = glyphCount;
    d->font.glyphs = Here();
    d->font.glyphsLength = RestLength();
    // Without the layout flag the font is complete here, with no bounds and no kerning.
    if (!(fontFlags & 0x80)) return;
    // Layout: past the offset table and the code table.
    bool wideOffsets = (fontFlags & 0x08) != 0;
    bool wideCodes = (fontFlags & 0x04) != 0;
    TagReader r = reader;
    // The table has one entry more than there are glyphs, the last being the offset of the code
    // table. Ten glyphs with narrow offsets need 22 bytes.
    int32_t tableBytes = (glyphCount + 1) * (wideOffsets ? 4 : 2);
    if (tableBytes > RestLength()) {
        Player().SetAbortFlag();
        return;
    }
    TagReader offsets = reader;
    // Steps over the glyph entries on a copy of the reader, which leaves the position that code
    // table offsets count from untouched.
    offsets.Skip(glyphCount * (wideOffsets ? 4 : 2));
    uint32_t codeTable = wideOffsets ? offsets.ReadU32() : offsets.ReadU16();
    r.position = reader.position + int32_t(codeTable);
    if (codeTable > uint32_t(RestLength())) return;
    if (!r.Skip(glyphCount * (wideCodes ? 2 : 1))) return;
    // Six bytes and then two per glyph lie between the code table and the bounds; ten glyphs make
    // 26.
    if (!r.Skip(6 + glyphCount * 2)) return;
    d->font.layoutBounds = r.data + r.position;
    for (int i = 0; i < glyphCount; i++) {
        // The bounds are read just to get past them to the kerning pairs; layoutBounds already
        // points at the first.
        Rect ignored;
        r.ReadRect(&ignored);
        if (r.HasError()) return;
    }
    uint16_t kerningCount = r.ReadU16();
    if (r.HasError() || kerningCount == 0) return;
    std::unique_ptr<WordTable> kerning(new (std::nothrow) WordTable);
    if (!kerning) return;
    for (int i = 0; i < kerningCount; i++) {
        uint32_t c1 = wideCodes ? r.ReadU16() : r.ReadU8();
        uint32_t c2 = wideCodes ? r.ReadU16() : r.ReadU8();
        int16_t adjust = int16_t(r.ReadU16());
        // A table cut short keeps the pairs read so far.
        if (r.HasError()) break;
        // Both codes share one key: 0x41 and 0x56 make 0x00410056. The adjustment is widened with
        // its sign, so -40 is stored as 0xffffffd8 and has to be read back as a signed 32-bit
        // number.
        kerning->Insert(HashTable::Key(c1 << 16 | c2), HashTable::Value(uint32_t(int32_t(adjust))));
    }
    d->font.kerning = std::move(kerning);
}

void Timeline::DefineAlignZones() {
    Definition* font = movie ? movie->FindDefinition(reader.ReadU16()) : nullptr;
    uint8_t hint = reader.ReadU8();
    if (!font || font->kind != kKindFont || reader.HasError()) return;
    font->font.zoneHint = hint >> 6;
    // The hint is updated by each tag, but the zones are built once, and they need the glyph count
    // and tables that DefineFont2 sets.
    if (font->font.zones || font->font.glyphCount == 0 || !font->font.glyphs) return;
    bool wideOffsets = (font->font.flags & 0x08) != 0;
    bool wideCodes = (font->font.flags & 0x04) != 0;
    int32_t count = font->font.glyphCount;
    // Takes the glyphs away from the font as well as aborting, so a later zones tag for it stops
    // at the test above.
    auto fail = [&]() {
        font->font.glyphs = nullptr;
        font->font.glyphsLength = 0;
        font->font.glyphCount = 0;
        Player().SetAbortFlag();
    };
    // The code table offset is the offset table entry at index glyph count.
    TagReader glyphs;
    glyphs.Init(font->font.glyphs, 0, font->font.glyphsLength);
    glyphs.Skip(count * (wideOffsets ? 4 : 2));
    uint32_t codeTable = wideOffsets ? glyphs.ReadU32() : glyphs.ReadU16();
    // The sum is made in 64 bits, so a code table offset near the 32-bit limit cannot wrap round
    // and pass.
    if (glyphs.HasError() || int64_t(codeTable) + int64_t(count) * (wideCodes ? 2 : 1) > font->font.glyphsLength) {
        fail();
        return;
    }
    glyphs.position = int32_t(codeTable);
    std::unique_ptr<ZoneTable> table(new (std::nothrow) ZoneTable);
    // Running out of memory is no abort; the font just has no zones.
    if (!table) return;
    for (int32_t i = 0; i < count; i++) {
        uint32_t glyphCode = wideCodes ? glyphs.ReadU16() : glyphs.ReadU8();
        int n = reader.ReadU8();
        GlyphZones zones;
        // Two words are kept and further ones passed over: a count of 3 skips 4 bytes. With fewer
        // than two, the zones stay 0 and just the mask is read.
        if (n >= 2) {
            zones.zone1 = reader.ReadU32();
            zones.zone2 = reader.ReadU32();
            reader.Skip((n - 2) * 4);
        } else {
            reader.Skip(n * 4);
        }
        zones.mask = reader.ReadU8();
        if (reader.HasError()) {
            // Dropping the table deletes the zone records gathered so far through ZoneTable's
            // destructor.
            table.reset();
            fail();
            return;
        }
        // If Insert refuses the record, it stays with this pointer and is deleted at the end of
        // the round.
        std::unique_ptr<GlyphZones> record(new (std::nothrow) GlyphZones(zones));
        // The table frees what it holds.
        if (record && table->Insert(HashTable::Key(glyphCode), HashTable::Value(record.get()))) record.release();
    }
    // Handed over after the last glyph, so a font never holds a partly read table.
    font->font.zones = std::move(table);
}

void Timeline::DefineText(int code, int32_t kind) {
    uint16_t id = reader.ReadU16();
    Rect bounds;
    reader.ReadRect(&bounds);
    Definition* d = NewDefinition(id, kind, code);
    if (!d) return;
    d->bounds = d->edgeBounds = bounds;
    d->data = Here();
    d->dataLength = RestLength();
    if (kind == kKindEditText && scene && RestLength() >= 2) {
        // The two flag bytes have their low byte first, so 0x100 is the lowest bit of the second
        // byte. An edit text with that bit clear marks the whole scene as using device fonts.
        uint16_t textFlags = uint16_t(Here()[0] | Here()[1] << 8);
        if (!(textFlags & 0x100)) scene->deviceFontUsed = true;
    }
}

void Timeline::DefineSound() {
    uint16_t id = reader.ReadU16();
    uint8_t format = reader.ReadU8();
    uint32_t samples = reader.ReadU32();
    Definition* d = NewDefinition(id, kKindSound, 14);
    if (!d) return;
    int codec = format >> 4;
    // The codec is the upper half of the format byte, so 0x2f gives 2. The record exists by now,
    // so an unsupported codec has to take it out again.
    if (codec > 6) {
        movie->RemoveDefinition(id, true);
        return;
    }
    if (movie->GetVersion() >= 9) d->sound.version9 = 1;
    // This codec has a 16-bit number ahead of the sound bytes; it must be read before Here() is
    // taken, or it would count as sound.
    if (codec == 2) d->sound.data.seekSamples = reader.ReadU16();
    d->sound.data.format = format;
    d->sound.data.sampleCount = int32_t(samples);
    d->data = Here();
    d->dataLength = RestLength();
    d->sound.data.SetDataPointer(d->data);
    d->sound.data.dataLength = d->dataLength;
    d->sound.data.complete = 1;
}

void Timeline::DefineSprite() {
    uint16_t id = reader.ReadU16();
    uint16_t frames = reader.ReadU16();
    Definition* d = NewDefinition(id, kKindSprite, 39);
    if (!d) return;
    d->sprite.frameCount = frames;
    // The sprite's own tags are not read here; the record just marks where they lie and how long
    // they run.
    d->data = Here();
    d->dataLength = RestLength();
    d->sprite.streamLength = d->dataLength;
    d->sprite.state = 0;
}

void Timeline::DefineMorphShape(int code) {
    uint16_t id = reader.ReadU16();
    Rect start, end, startEdges, endEdges;
    reader.ReadRect(&start);
    reader.ReadRect(&end);
    startEdges = start;
    endEdges = end;
    uint8_t morphFlags = 0;
    if (code == kTagCodeMorphShape2) {
        reader.ReadRect(&startEdges);
        reader.ReadRect(&endEdges);
        morphFlags = reader.ReadU8();
    }
    Definition* d = NewDefinition(id, kKindMorphShape, code);
    if (!d) return;
    // The start shape's bounds go into the fields every character has, the end shape's into the
    // morph fields.
    d->bounds = start;
    d->edgeBounds = startEdges;
    d->morph.endBounds = end;
    d->morph.endEdgeBounds = endEdges;
    d->morph.flags = morphFlags;
    d->data = Here();
    d->dataLength = RestLength();
}

void Timeline::DefineVideo() {
    uint16_t id = reader.ReadU16();
    uint16_t frames = reader.ReadU16();
    uint16_t width = reader.ReadU16();
    uint16_t height = reader.ReadU16();
    uint8_t videoFlags = reader.ReadU8();
    uint8_t codec = reader.ReadU8();
    Definition* d = NewDefinition(id, kKindVideo, 60);
    if (!d) return;
    // The size is in pixels and the bounds in twips, 20 to a pixel: a width of 320 becomes 6400.
    d->bounds = Rect::Of(0, int32_t(width) * 20, 0, int32_t(height) * 20);
    d->edgeBounds = d->bounds;
    d->video.flags = videoFlags;
    d->video.codec = codec;
    d->video.frameCount = frames;
    if (frames == 0) return;
    // The trailing parentheses zero both tables, so a frame with no data yet reads as null with
    // length 0.
    d->video.frames.reset(new (std::nothrow) const uint8_t*[frames]());
    d->video.frameLengths.reset(new (std::nothrow) int32_t[frames]());
    // With either table missing, the record is removed, so a video with frames never stays without
    // its tables.
    if (!d->video.frames || !d->video.frameLengths) movie->RemoveDefinition(id, true);
}

void Timeline::DefineExport() {
    if (!movie || movie->IsSecondEngineMovie()) return;
    uint16_t count = reader.ReadU16();
    // A read error ends the list, but the names set before it remain.
    for (uint16_t i = 0; i < count && !reader.HasError(); i++) {
        uint16_t id = reader.ReadU16();
        const char* name = reader.ReadStringInPlace();
        if (!name || reader.HasError()) break;
        Definition* d = movie->FindDefinition(id);
        // A record imported from another movie stays that movie's: its name table
        // would outlive it here.
        if (d && d->owner == movie) movie->SetExportName(d, name);
    }
}

void Timeline::DefineImport(int code) {
    if (!movie) return;
    const char* url = reader.ReadStringInPlace();
    if (!url || reader.HasError()) return;
    MoviePlayerHooks& player = Player();
    // A refused address leaves no placeholders, so its ids stay as they were.
    if (!player.AllowsImportUrl(*movie, url)) return;
    int32_t entries = reader.position;
    bool wantsLoad = true;
    if (code == kTagCodeImport2) {
        // In the Import2 form two bytes stand between the address and the entries; the first says
        // whether to load the source, the second is passed over.
        wantsLoad = reader.ReadU8() != 0;
        reader.ReadU8();
        entries = reader.position;
    }
    // Placeholders take the ids now; they resolve when the source is ready.
    TagReader r = reader;
    // The entries are walked on a copy, and their position goes to BeginImport with the tag's end,
    // so the list can be read again later.
    r.position = entries;
    uint16_t count = r.ReadU16();
    for (uint16_t i = 0; i < count && !r.HasError(); i++) {
        uint16_t id = r.ReadU16();
        const char* name = r.ReadStringInPlace();
        if (!name) break;
        Definition* d = movie->CreateDefinition(id);
        // The name is already read at this point, so skipping one id keeps the walk in step for
        // the next entry.
        if (!d) continue;
        d->kind = kKindImport;
        d->tagCode = uint8_t(code);
        d->importName = DuplicateText(name);
    }
    int32_t level = player.FindLevelByUrl(url);
    if (level >= 0) {
        movie->BeginImport(level, entries, reader.tagEnd);
        Movie* source = player.FindLevel(level);
        // The source is requested at once when it has started and its own imports are resolved;
        // otherwise just the import is noted by BeginImport.
        if (source && source->HasStarted() && source->AreImportsResolved()) movie->RequestImportSource(source);
        return;
    }
    // The placeholders exist by now, but without a loaded source or leave to load one, no import
    // is begun.
    if (code == kTagCodeImport2 && !wantsLoad) return;
    level = player.QueueLevelLoad(url);
    if (level >= 0) movie->BeginImport(level, entries, reader.tagEnd);
}

void Timeline::DefineScenes() {
    std::unique_ptr<SceneTable> table(new (std::nothrow) SceneTable);
    if (!table) return;
    uint32_t sceneCount = reader.ReadEncodedU32();
    for (uint32_t i = 0; i < sceneCount && !reader.HasError(); i++) {
        SceneTable::Scene scene;
        scene.offset = reader.ReadEncodedU32();
        const char* name = reader.ReadStringInPlace();
        if (!name) break;
        scene.name = name;
        table->scenes.push_back(scene);
    }
    // After a failed scene list no label count is read, so the label loop does not run.
    uint32_t labelCount = reader.HasError() ? 0 : reader.ReadEncodedU32();
    for (uint32_t i = 0; i < labelCount && !reader.HasError(); i++) {
        SceneTable::Label label;
        label.frame = reader.ReadEncodedU32();
        const char* name = reader.ReadStringInPlace();
        if (!name) break;
        label.name = name;
        table->labels.push_back(label);
    }
    // A damaged tag leaves the present sceneTable in place, as the new one is handed over at the
    // very end.
    if (reader.HasError()) {
        table.reset();
        Player().SetAbortFlag();
        return;
    }
    for (size_t i = 0; i < table->scenes.size(); i++) {
        // A scene runs to the start of the next, and the last one to the end of the timeline:
        // offsets 0, 10 and 50 with 80 frames give lengths 10, 40 and 30.
        int64_t next = i + 1 < table->scenes.size() ? int64_t(table->scenes[i + 1].offset) : int64_t(frameCount);
        table->scenes[i].length = int32_t(next - int64_t(table->scenes[i].offset));
    }
    sceneTable = std::move(table);
}

void Timeline::PlaceBitmap() {
    Definition* bitmap = movie ? movie->FindDefinition(reader.ReadU16()) : nullptr;
    PlacementData data;
    data.depth = reader.ReadU16();
    Rect bounds;
    reader.ReadRect(&bounds);
    if (!bitmap || bitmap->kind != kKindBitmap || reader.HasError() || !scene || !ownObject) return;
    // The instance gets a record of its own, made outside the dictionary, that points to the
    // bitmap's record and takes its bounds from this tag.
    Definition* instance = new (std::nothrow) Definition(movie, kIdBitmapInstance, kKindBitmapInstance, kTagCodeNone);
    if (!instance) return;
    instance->flags = Definition::kFlagOwnedByObject;
    instance->bitmapSource = bitmap;
    instance->bounds = instance->edgeBounds = bounds;
    data.flags = PlacementData::kCharacter | PlacementData::kMatrix;
    data.character = instance;
    data.matrix = Matrix();
    data.timeline = this;
    data.version = Version();
    // Once placed, the instance belongs to the display object, as its flag says; when placing
    // fails, it is still ours to delete.
    if (!scene->PlaceObject(ownObject, data)) delete instance;
}
