/*
 * These tests write small movies tag by tag with a MovieWriter, load them into a Movie attached to
 * a SceneRoot, and check the definitions, names, sounds and imports that result. Most go through
 * the Loaded fixture, which receives the finished bytes, attaches the scene and then seeks to a
 * frame. Tags are processed during that seek, so a test looks at the dictionary, the display list
 * and the queues only afterwards. Player and sound hooks are replaced by recorders whose fields
 * show which callbacks the tags caused. The import test builds its two movies by hand, because
 * both must share one player and run in a set order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "foundation/HashTable.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/MovieSoundHooks.h"
#include "movie/SceneRoot.h"
#include "support/ShapeWriter.h"

namespace {

// Stands in for the player. It records aborts, script limits and queued loads, while the levels
// and the two import permissions are plain fields that a test can set before it runs the movie.
class TagPlayer : public MoviePlayerHooks {
public:
    void SetAbortFlag() override { aborts++; }
    void SetScriptLimits(int32_t depth, int32_t ms) override {
        limitDepth = depth;
        limitMs = ms;
    }
    // Only levels 0 and 1 exist here. An index outside that range gives null instead of reading
    // past the array.
    Movie* FindLevel(int32_t level) const override { return level >= 0 && level < 2 ? levels[level] : nullptr; }
    // Returns the lowest level whose movie has exactly this URL, or -1. Empty levels are skipped
    // before their URL is read.
    int32_t FindLevelByUrl(const char* url) const override {
        for (int i = 0; i < 2; i++)
            if (levels[i] && levels[i]->GetUrl() == url) return i;
        return -1;
    }
    // Level 1 is the fixed answer for every load. The import tests rely on it, because a movie
    // that queued a load is then expected to report 1 as its import source level.
    int32_t QueueLevelLoad(const char* url) override {
        queuedLoads.push_back(url);
        return 1;
    }
    bool AllowsImportUrl(const Movie&, const char*) override { return allowImports; }
    int RequestImportPermission(Movie&, Movie&) override { return permission; }
    int aborts = 0;
    int32_t limitDepth = -1;
    int32_t limitMs = -1;
    Movie* levels[2] = {nullptr, nullptr};
    std::vector<std::string> queuedLoads;
    bool allowImports = true;
    int permission = 1;
};

// Records the sound calls a timeline makes, in order, so a test can compare whole sequences and
// not just the last call.
class TagSound : public MovieSoundHooks {
public:
    void StartSound(Timeline&, Definition& sound, const SoundInfo& info) override {
        started.push_back(sound.id);
        lastFlags = info.flags;
    }
    // Packs tag code and payload length into one number. Code 18 with 4 bytes is stored as 18004,
    // which stays readable as long as a payload is shorter than 1000 bytes.
    void StreamHead(Timeline&, int code, const uint8_t*, int32_t length) override { heads.push_back(code * 1000 + length); }
    void StartStreamSound(Timeline&) override { streamStarts++; }
    void StreamBlock(Timeline&, const uint8_t*, int32_t length) override { blocks.push_back(length); }
    std::vector<uint16_t> started;
    uint8_t lastFlags = 0;
    std::vector<int> heads;
    std::vector<int32_t> blocks;
    int streamStarts = 0;
};

// Runs a written movie up to a chosen frame. The hooks are declared before the movie because
// members are constructed in declaration order and the movie's constructor is given their
// addresses.
struct Loaded {
    explicit Loaded(const MovieWriter& w, int frames = 1) : movie(Services()), scene(&player) {
        file = w.Finish();
        movie.ReceiveData(file.data(), int32_t(file.size()));
        movie.AttachToScene(&scene);
        // The parameter counts frames while GotoFrame takes a zero-based index. The default of 1
        // runs frame 0, 2 runs frames 0 and 1, and 0 asks for frame -1 so that a test can do the
        // first real seek itself.
        movie.GotoFrame(frames - 1, false);
    }
    // Called from the constructor's initializer list, so it may use only members that already
    // exist at that point, which here are the player and the sound recorder.
    MovieServices Services() {
        MovieServices s;
        s.player = &player;
        s.sound = &sound;
        return s;
    }
    // Offset of a definition's data inside the file (the buffer is the plain file).
    int32_t Offset(const Definition* d) const { return int32_t(d->data - movie.GetData()); }
    TagPlayer player;
    TagSound sound;
    std::vector<uint8_t> file;
    Movie movie;
    SceneRoot scene;
};

Matrix Identity() { return Matrix(); }

// The ids 5 and 133 differ by 128 and are meant to collide. Both must be found again, so a lookup
// has to compare ids within a bucket. Creating id 5 a second time returns null and leaves the
// first record in place.
TEST(Dictionary, IdsSharingABucketAreBothFoundAndTheFirstDefinitionWins) {
    Movie movie;
    Definition* a = movie.CreateDefinition(5);
    Definition* b = movie.CreateDefinition(133);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(movie.FindDefinition(5), a);
    EXPECT_EQ(movie.FindDefinition(133), b);
    EXPECT_EQ(movie.CreateDefinition(5), nullptr);
    // An id that was never defined gives null even though other ids are present.
    EXPECT_EQ(movie.FindDefinition(6), nullptr);
    EXPECT_TRUE(a->bounds.IsEmpty());
    EXPECT_EQ(a->owner, &movie);
}

// The shape is defined 10 wide, placed, freed and then defined again 99 wide under the same id.
// The placed object must still see the 10-wide record, now marked with the retired id, while the
// dictionary finds the new one.
TEST(Dictionary, FreeCharacterRetiresTheRecordWhilePlacedObjectsKeepIt) {
    MovieWriter w(9);
    w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    w.PlaceObject(1, 1, Identity());
    // The payload is the character id as a 16-bit little-endian number, here 1.
    w.Tag(kTagCodeFreeCharacter, Bytes({1, 0}));
    w.RectangleShape(1, Rect::Of(0, 99, 0, 99), 1, 1, 1);
    w.ShowFrame().End();
    Loaded l(w);
    PlacedObject* o = l.movie.GetOwnObject()->ChildAtDepth(1);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->character->id, kIdRetired);
    EXPECT_EQ(o->character->bounds.xmax, 10);
    ASSERT_NE(l.movie.FindDefinition(1), nullptr);
    EXPECT_EQ(l.movie.FindDefinition(1)->bounds.xmax, 99);
}

// This shape tag carries two rectangles and a flag byte, while the plain rectangle shape carries
// one rectangle. For the plain one the edge bounds are expected to equal the bounds and the flags
// to be zero.
TEST(DefinitionTags, ShapesGetBoundsEdgeBoundsAndFlags) {
    MovieWriter w(9);
    TagWriter& t = w.BeginTag(kTagCodeShape4);
    t.WriteU16(7);
    MovieWriter::WriteRect(t, Rect::Of(-20, 220, -40, 240));
    MovieWriter::WriteRect(t, Rect::Of(0, 200, 0, 200));
    t.WriteU8(0x05);
    t.WriteU8(0xAB);  // shape data
    w.EndTag();
    w.RectangleShape(8, Rect::Of(0, 100, 0, 50), 1, 2, 3);
    w.ShowFrame().End();
    Loaded l(w);
    Definition* a = l.movie.FindDefinition(7);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, kKindShape);
    EXPECT_EQ(a->tagCode, kTagCodeShape4);
    EXPECT_EQ(a->bounds.xmin, -20);
    EXPECT_EQ(a->edgeBounds.xmax, 200);
    EXPECT_EQ(a->shape.shapeFlags, 0x05);
    // The id, both rectangles and the flag byte are consumed by the definition, so one byte of
    // shape data is left.
    EXPECT_EQ(a->dataLength, 1);
    EXPECT_EQ(a->data[0], 0xAB);
    Definition* b = l.movie.FindDefinition(8);
    EXPECT_EQ(b->bounds.xmax, 100);
    EXPECT_EQ(b->edgeBounds.ymax, 50);
    EXPECT_EQ(b->shape.shapeFlags, 0);
}

// Unlike the other definitions here, a bitmap record starts at its tag header and not behind the
// id. The length therefore includes the header: 2 + 5 = 7 bytes in the short form and 6 + 5 = 11
// in the long form.
TEST(DefinitionTags, BitmapsPointAtTheirTagHeaderInEitherForm) {
    for (bool longForm : {false, true}) {
        MovieWriter w(9);
        // Taken before the tag is written, so it is the file offset of the tag's header.
        int32_t at = w.CurrentOffset();
        w.Tag(kTagCodeLosslessBitmap, Bytes({9, 0, 1, 2, 3}), longForm);
        w.ShowFrame().End();
        Loaded l(w);
        Definition* d = l.movie.FindDefinition(9);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->kind, kKindBitmap);
        EXPECT_EQ(l.Offset(d), at) << longForm;
        EXPECT_EQ(d->dataLength, (longForm ? 6 : 2) + 5);
        // The header is readable from the record.
        TagReader r;
        r.Init(d->data, 0, d->dataLength);
        EXPECT_EQ(r.ReadTagHeader(d->dataLength), kTagCodeLosslessBitmap);
        EXPECT_EQ(r.ReadU16(), 9);
    }
}

// A button collects data from later tags that name its id. The second sounds tag for button 4 is
// ignored, so the length stays 1 and the byte stays 0x11. The id is stripped from each stored
// block.
TEST(DefinitionTags, ButtonsKeepTheirFirstSoundAndColourTags) {
    MovieWriter w(9);
    w.Tag(kTagCodeButton2, Bytes({4, 0, 1, 0xEE}));
    w.Tag(kTagCodeButtonSounds, Bytes({4, 0, 0x11}));
    w.Tag(kTagCodeButtonSounds, Bytes({4, 0, 0x22, 0x22}));
    w.Tag(kTagCodeButtonColorTransforms, Bytes({4, 0, 0x33}));
    w.Tag(kTagCodeButton, Bytes({5, 0, 0x44}));
    w.ShowFrame().End();
    Loaded l(w);
    Definition* b = l.movie.FindDefinition(4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, kKindButton);
    // The flag byte after the id is 1 in the newer button tag. The older tag has no such byte, so
    // button 5 starts its data right after the id and the flag stays 0.
    EXPECT_EQ(b->button.trackAsMenu, 1);
    EXPECT_EQ(b->data[0], 0xEE);
    EXPECT_EQ(b->button.soundsLength, 1);
    EXPECT_EQ(b->button.sounds[0], 0x11);
    EXPECT_EQ(b->button.colorTransforms[0], 0x33);
    EXPECT_EQ(l.movie.FindDefinition(5)->button.trackAsMenu, 0);
}

// The format byte holds the codec in its high four bits, so 0x2E is codec 2. The four bytes after
// it are the sample count, and only codec 2 then has a 16-bit seek, here 0x0240 or 576.
TEST(DefinitionTags, SoundsCheckTheirFormat) {
    MovieWriter w(9);
    w.Tag(kTagCodeSound, Bytes({1, 0, 0x2E, 0x10, 0, 0, 0, 0x40, 0x02, 0xAA}));  // MPEG, seek samples 0x240
    w.Tag(kTagCodeSound, Bytes({2, 0, 0x70, 1, 0, 0, 0}));                        // codec 7: refused
    // With codec 0 the byte behind the sample count is already sound data, so no seek is read and
    // the value stays zero.
    w.Tag(kTagCodeSound, Bytes({3, 0, 0x00, 1, 0, 0, 0, 0x80}));
    w.ShowFrame().End();
    Loaded l(w);
    Definition* mp3 = l.movie.FindDefinition(1);
    ASSERT_NE(mp3, nullptr);
    EXPECT_EQ(mp3->kind, kKindSound);
    EXPECT_EQ(mp3->sound.data.seekSamples, 0x240);
    EXPECT_EQ(mp3->sound.data.sampleCount, 0x10);
    EXPECT_EQ(mp3->sound.data.format, 0x2Eu);
    EXPECT_EQ(mp3->sound.version9, 1);
    // Ten bytes minus id (2), format (1), sample count (4) and seek (2) leave one data byte.
    EXPECT_EQ(mp3->dataLength, 1);
    EXPECT_EQ(mp3->sound.data.data, mp3->data);
    EXPECT_EQ(l.movie.FindDefinition(2), nullptr);
    EXPECT_EQ(l.movie.FindDefinition(3)->sound.data.seekSamples, 0);
}

// The first two bytes give a recursion depth of 0x0100, or 256. The timeout is written as 100
// seconds but reaches the player as 60000 milliseconds, so it is capped at one minute.
TEST(DefinitionTags, ScriptLimitsCapTheTimeout) {
    MovieWriter w(9);
    w.Tag(kTagCodeScriptLimits, Bytes({0x00, 0x01, 100, 0}));
    w.ShowFrame().End();
    Loaded l(w);
    EXPECT_EQ(l.player.limitDepth, 256);
    EXPECT_EQ(l.player.limitMs, 60000);
}

// Covers the remaining definition kinds in one movie, along with two tags, text settings and
// scaling grid, that add to a definition made earlier. Those two must follow the text they name.
TEST(DefinitionTags, SpritesMorphsTextsAndBinaryData) {
    MovieWriter inner(9);
    inner.ShowFrame().ShowFrame().End();
    MovieWriter w(9);
    w.DefineSprite(2, inner);
    TagWriter& m = w.BeginTag(kTagCodeMorphShape2);
    m.WriteU16(3);
    // The rectangles come in the order start bounds, end bounds, start edge bounds, end edge
    // bounds. Each has different numbers, so a swapped pair would fail the checks below.
    MovieWriter::WriteRect(m, Rect::Of(0, 10, 0, 10));
    MovieWriter::WriteRect(m, Rect::Of(0, 20, 0, 20));
    MovieWriter::WriteRect(m, Rect::Of(1, 9, 1, 9));
    MovieWriter::WriteRect(m, Rect::Of(2, 18, 2, 18));
    m.WriteU8(0x3);
    w.EndTag();
    TagWriter& t = w.BeginTag(kTagCodeStaticText);
    t.WriteU16(4);
    MovieWriter::WriteRect(t, Rect::Of(0, 30, 0, 40));
    t.WriteU8(0x77);
    w.EndTag();
    TagWriter& e = w.BeginTag(kTagCodeEditText);
    e.WriteU16(6);
    MovieWriter::WriteRect(e, Rect::Of(0, 30, 0, 40));
    e.WriteU16(0);  // device fonts
    w.EndTag();
    w.Tag(kTagCodeTextSettings, Bytes({4, 0, 0x99}));
    // Four reserved bytes lie between the id and the payload. The record must skip them, so its
    // data is just the three letters.
    w.Tag(kTagCodeBinaryData, Bytes({5, 0, 0, 0, 0, 0, 'b', 'i', 'n'}));
    w.Tag(kTagCodeScalingGrid, Bytes({4, 0, 0}));
    w.ShowFrame().End();
    Loaded l(w);
    Definition* sprite = l.movie.FindDefinition(2);
    EXPECT_EQ(sprite->kind, kKindSprite);
    EXPECT_EQ(sprite->sprite.frameCount, 2);
    // The sprite's stream length is the length of the nested tags alone, without the id and frame
    // count in front of them.
    EXPECT_EQ(sprite->sprite.streamLength, inner.Tags().Length());
    Definition* morph = l.movie.FindDefinition(3);
    EXPECT_EQ(morph->kind, kKindMorphShape);
    EXPECT_EQ(morph->morph.endBounds.xmax, 20);
    EXPECT_EQ(morph->edgeBounds.xmin, 1);
    EXPECT_EQ(morph->morph.endEdgeBounds.xmax, 18);
    EXPECT_EQ(morph->morph.flags, 3);
    Definition* text = l.movie.FindDefinition(4);
    EXPECT_EQ(text->kind, kKindStaticText);
    EXPECT_EQ(text->text.settingsLength, 1);
    EXPECT_EQ(text->text.settings[0], 0x99);
    EXPECT_EQ(text->scalingGridLength, 1);
    EXPECT_EQ(l.movie.FindDefinition(6)->kind, kKindEditText);
    // The edit text is never placed, so defining it is enough to set this flag on the scene.
    EXPECT_TRUE(l.scene.deviceFontUsed);
    Definition* bin = l.movie.FindDefinition(5);
    EXPECT_EQ(bin->kind, kKindBinaryData);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bin->data), size_t(bin->dataLength)), "bin");
}

// The stream declares 2 frames of 32 by 16 pixels. Bounds are in twentieths of a pixel, which
// gives 640 by 320.
TEST(DefinitionTags, VideoStreamsTakeTheirFramesBySlot) {
    MovieWriter w(9);
    w.Tag(kTagCodeVideoStream, Bytes({7, 0, 2, 0, 32, 0, 16, 0, 0, 2}));
    // Frame number 3 is beyond the two declared frames. It is expected in slot 1, the remainder of
    // 3 divided by 2, and slot 0 stays empty.
    w.Tag(kTagCodeVideoFrame, Bytes({7, 0, 3, 0, 0xF0, 0xF1}));
    w.ShowFrame().End();
    Loaded l(w);
    Definition* v = l.movie.FindDefinition(7);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->bounds.xmax, 640);
    EXPECT_EQ(v->bounds.ymax, 320);
    EXPECT_EQ(v->video.codec, 2);
    EXPECT_EQ(v->video.frames[0], nullptr);
    ASSERT_NE(v->video.frames[1], nullptr);
    EXPECT_EQ(v->video.frames[1][0], 0xF0);
    EXPECT_EQ(v->video.frameLengths[1], 2);
}

// A font is looked up by a key made of one style character and the name. Bold counts 1 and italic
// 2, and the character is 0x20 plus the style: style 1 gives an exclamation mark and style 3 gives
// a hash sign.
TEST(DefinitionTags, FontsRegisterTheirNamesWithTheirStyle) {
    MovieWriter w(9);
    w.Tag(kTagCodeFont, Bytes({1, 0, 0, 0}));
    // Font info: id, name "Sans", flags with italic (bit 2) and bold (bit 1).
    w.Tag(kTagCodeFontInfo, Bytes({1, 0, 4, 'S', 'a', 'n', 's', 0x06}));
    // Font 2: flags 0x80 | 0x01 (layout, bold), language 1, name "Mono", no glyphs.
    std::vector<uint8_t> font2 = Bytes({2, 0, 0x81, 1, 4, 'M', 'o', 'n', 'o', 1, 0});
    // One glyph: offset table (2 entries of 16 bits), code table of 1 byte.
    std::vector<uint8_t> tables = Bytes({4, 0, 4, 0, 'A'});
    // Both offsets are 4, the size of the offset table itself. The single glyph therefore has no
    // outline bytes, and the code table begins directly after the offsets.
    font2.insert(font2.end(), tables.begin(), tables.end());
    std::vector<uint8_t> layout = Bytes({10, 0, 2, 0, 1, 0, 50, 0});  // ascent, descent, leading, advance
    font2.insert(font2.end(), layout.begin(), layout.end());
    // The order matters: the glyph's bounds record sits between the advance and the kerning table,
    // so leaving it out would shift the kerning count.
    font2.push_back(0);  // an all-zero bounds record (5 bits of 0)
    // One pair, A followed by V, with one byte per character code. The bytes 0xFE 0xFF are the
    // 16-bit value -2.
    std::vector<uint8_t> kerning = Bytes({1, 0, 'A', 'V', 0xFE, 0xFF});
    font2.insert(font2.end(), kerning.begin(), kerning.end());
    w.Tag(kTagCodeFont2, font2);
    // The top two bits of 0x80 give the hint 2. The single glyph then has a count byte, two 32-bit
    // zone values and a mask byte.
    w.Tag(kTagCodeFontAlignZones, Bytes({2, 0, 0x80, 2, 1, 0, 0, 0, 2, 0, 0, 0, 0x3}));
    w.ShowFrame().End();
    Loaded l(w);
    Definition* info = l.movie.FindDefinition(1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->font.infoTagCode, kTagCodeFontInfo);
    // The info tag has no language byte, and the record is still expected to hold 1.
    EXPECT_EQ(info->font.language, 1);
    EXPECT_EQ(l.movie.FindFontByKey("#Sans"), info);  // style 3
    Definition* mono = l.movie.FindDefinition(2);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->font.glyphCount, 1);
    EXPECT_EQ(l.movie.FindFontByKey("!Mono"), mono);  // style 1
    ASSERT_NE(mono->font.kerning, nullptr);
    // The key puts the left character in the upper 16 bits and the right one in the lower,
    // 0x00410056 for this pair. The cast brings back the sign of the stored 16-bit adjustment.
    EXPECT_EQ(int16_t(mono->font.kerning->GetOrNull(HashTable::Key('A' << 16 | 'V'))), -2);
    ASSERT_NE(mono->font.zones, nullptr);
    EXPECT_EQ(mono->font.zoneHint, 2);
    // Zones are keyed by character code, not by glyph index.
    GlyphZones* z = reinterpret_cast<GlyphZones*>(mono->font.zones->GetOrNull('A'));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->zone1, 1u);
    EXPECT_EQ(z->zone2, 2u);
    EXPECT_EQ(z->mask, 3);
    EXPECT_EQ(l.player.aborts, 0);
}

// The font is complete, but its zone tag ends two bytes into the first zone value. The whole glyph
// table is dropped, not just the zones, and the player's abort flag is set once.
TEST(DefinitionTags, ShortAlignZonesDropTheGlyphsAndAbort) {
    MovieWriter w(9);
    w.Tag(kTagCodeFont2, Bytes({2, 0, 0x00, 1, 1, 'M', 1, 0, 4, 0, 4, 0, 'A'}));
    w.Tag(kTagCodeFontAlignZones, Bytes({2, 0, 0x80, 2, 1, 0}));
    w.ShowFrame().End();
    Loaded l(w);
    Definition* font = l.movie.FindDefinition(2);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->font.glyphCount, 0);
    EXPECT_EQ(font->font.glyphs, nullptr);
    EXPECT_EQ(l.player.aborts, 1);
}

TEST(DefinitionTags, JpegTablesAreTakenOnce) {
    // Two usable tables tags that differ: the first is kept.
    std::vector<uint8_t> first = BitmapWriter::JpegSplit(8, 8, 1, std::vector<uint8_t>(64, 9), 90).tables;
    std::vector<uint8_t> second = BitmapWriter::JpegSplit(8, 8, 3, std::vector<uint8_t>(192, 9), 20).tables;
    // If both calls gave the same bytes, the comparison at the end could not tell which tag had
    // been kept.
    ASSERT_NE(first, second);
    MovieWriter w(9);
    w.Tag(kTagCodeJpegTables, first);
    w.Tag(kTagCodeJpegTables, second);
    w.ShowFrame().End();
    Loaded l(w);
    ASSERT_NE(l.movie.jpegTables, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(l.movie.jpegTables, l.movie.jpegTables + l.movie.jpegTablesLength), first);
}

// The name first belongs to shape 1 and then to shape 2. The old record must lose it, so that one
// name never points at two records. Exporting id 9, which is not defined, registers nothing.
TEST(DefinitionTags, ExportNamesMoveToTheLaterRecord) {
    MovieWriter w(9);
    w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    w.RectangleShape(2, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    w.Export({{1, "Box"}, {9, "Missing"}});
    w.Export({{2, "Box"}});
    w.ShowFrame().End();
    Loaded l(w);
    EXPECT_EQ(l.movie.LookupExportName("Box"), l.movie.FindDefinition(2));
    EXPECT_EQ(l.movie.FindDefinition(1)->exportName, nullptr);
    EXPECT_STREQ(l.movie.FindDefinition(2)->exportName, "Box");
    EXPECT_EQ(l.movie.LookupExportName("Missing"), nullptr);
}

// The importing movie runs first and has to stop at the import tag, because its source has no data
// yet. Once the source has run its export, the same seek is repeated and goes through.
TEST(DefinitionTags, ImportsResolveOnceTheSourceHasRun) {
    MovieWriter library(7);
    library.RectangleShape(4, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    library.Export({{4, "Part"}});
    library.ShowFrame().End();
    std::vector<uint8_t> libraryFile = library.Finish();

    TagPlayer player;
    MovieServices services;
    services.player = &player;
    Movie source(services);
    // The import finds its source by this URL, so it must match the one in the import tag and the
    // movie must already sit in a level.
    source.SetUrl("lib.qvx");
    player.levels[1] = &source;

    MovieWriter w(7);
    w.Import("lib.qvx", {{30, "Part"}});
    w.PlaceObject(30, 1, Identity());
    w.ShowFrame().End();
    std::vector<uint8_t> file = w.Finish();
    Movie movie(services);
    SceneRoot scene(&player);
    movie.AttachToScene(&scene);
    source.AttachToScene(&scene);
    movie.ReceiveData(file.data(), int32_t(file.size()));
    // The wait result means the tags behind the import have not run either, including the
    // placement of character 30.
    EXPECT_EQ(movie.GotoFrame(0, false), Timeline::kTagWait);
    EXPECT_EQ(movie.GetImportSourceLevel(), 1);
    EXPECT_EQ(movie.FindDefinition(30), nullptr);
    source.SetLevelDepth(1);
    source.ReceiveData(libraryFile.data(), int32_t(libraryFile.size()));
    source.GotoFrame(0, false);
    EXPECT_EQ(movie.GotoFrame(0, false), 0);
    EXPECT_EQ(movie.GetImportSourceLevel(), -1);
    // Both dictionaries hold the same record, not a copy. The importer knows it as 30 and the
    // source as 4.
    EXPECT_EQ(movie.FindDefinition(30), source.FindDefinition(4));
    ASSERT_NE(movie.GetOwnObject()->ChildAtDepth(1), nullptr);
    EXPECT_EQ(movie.GetOwnObject()->ChildAtDepth(1)->character, source.FindDefinition(4));
}

// The load depends on the flag in the newer import tag, code 71. Where a load is queued, the level
// returned by the player becomes the movie's import source; otherwise that stays -1.
TEST(DefinitionTags, ImportOfAnUnknownUrlQueuesALoadUnlessTheFlagSaysNo) {
    struct Case {
        int code;
        uint8_t flag;
        size_t loads;
    } cases[] = {{57, 1, 1}, {71, 1, 1}, {71, 0, 0}};
    for (const Case& c : cases) {
        MovieWriter w(7);
        w.Import("far.qvx", {{30, "Part"}}, c.code, c.flag);
        w.ShowFrame().End();
        Loaded l(w);
        EXPECT_EQ(l.player.queuedLoads.size(), c.loads) << c.code << " " << int(c.flag);
        EXPECT_EQ(l.movie.GetImportSourceLevel(), c.loads ? 1 : -1);
    }
}

// The same tag code queued a load in a version 7 movie in the test before. In version 8 it must
// have no effect at all.
TEST(DefinitionTags, FirstImportTagIsIgnoredFromVersionEight) {
    MovieWriter w(8);
    w.Import("far.qvx", {{30, "Part"}}, 57);
    w.ShowFrame().End();
    Loaded l(w);
    EXPECT_TRUE(l.player.queuedLoads.empty());
}

// The action belongs to the first frame and the waiting import to the second. While the import is
// open, the action sits in the movie's held list and not in the scene's queue. Resolving the
// import moves it over.
TEST(DefinitionTags, ActionsQueuedWhileAnImportWaitsAreHeldAndReleased) {
    MovieWriter w(7);
    w.DoAction(Bytes({0x31, 0}));
    w.ShowFrame();
    w.Import("far.qvx", {{30, "Part"}});
    w.ShowFrame().End();
    Loaded l(w, 2);
    EXPECT_EQ(l.scene.frameQueue.Count(), 0);
    EXPECT_EQ(l.movie.heldActions[2].Count(), 1);
    l.movie.ResolveImportTag(nullptr, false);
    EXPECT_EQ(l.scene.frameQueue.Count(), 1);
    EXPECT_EQ(l.movie.heldActions[2].Count(), 0);
}

// Runs the control tags in one frame. The order within it matters, as the bitmap must be defined
// before it is placed and placed before the tab index tag can find depth 3.
TEST(ControlTags, PlaceBitmapBackgroundTabIndexAndSounds) {
    MovieWriter w(9);
    w.Tag(kTagCodeLosslessBitmap, Bytes({9, 0, 1, 2, 3}));
    TagWriter& t = w.BeginTag(kTagCodePlaceBitmap);
    t.WriteU16(9);
    t.WriteU16(3);
    MovieWriter::WriteRect(t, Rect::Of(0, 40, 0, 40));
    w.EndTag();
    w.BackgroundColor(0x10, 0x20, 0x30);
    w.Tag(kTagCodeTabIndex, Bytes({3, 0, 7, 0}));
    w.Tag(kTagCodeSound, Bytes({1, 0, 0x00, 1, 0, 0, 0, 0x80}));
    w.Tag(kTagCodeStartSound, Bytes({1, 0, 0x20}));
    w.Tag(kTagCodeStreamSoundHead, Bytes({1, 2, 3, 4}));
    w.Tag(kTagCodeStreamSoundBlock, Bytes({5, 6, 7}));
    w.ShowFrame().End();
    Loaded l(w);
    PlacedObject* bitmap = l.movie.GetOwnObject()->ChildAtDepth(3);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->character->kind, kKindBitmapInstance);
    EXPECT_EQ(bitmap->character->bitmapSource, l.movie.FindDefinition(9));
    // The placed object's character is a record of its own that refers to bitmap 9, so the object
    // has to free it.
    EXPECT_TRUE(bitmap->flags & PlacedObject::kOwnsDefinition);
    EXPECT_EQ(bitmap->Extra().tabIndex, 7);
    // Red ends up in the lowest byte, so the bytes 0x10, 0x20, 0x30 read 0x302010 with a full
    // alpha byte above them.
    EXPECT_EQ(l.scene.GetBackgroundColor(), 0xff302010u);
    EXPECT_EQ(l.sound.started, (std::vector<uint16_t>{1}));
    EXPECT_EQ(l.sound.lastFlags, 0x20);
    EXPECT_EQ(l.sound.heads, (std::vector<int>{18004}));
    // The head alone does not start the stream; this count belongs to the frame that also has a
    // stream block.
    EXPECT_EQ(l.sound.streamStarts, 1);
    EXPECT_EQ(l.sound.blocks, (std::vector<int32_t>{3}));
}

// Seeking to frame 1 passes over frame 0, whose start tag must stay silent. Seeking to frame 2
// lands on a frame with a start tag, and that one is heard.
TEST(ControlTags, PassedFramesPlayNoSounds) {
    MovieWriter w(9);
    w.Tag(kTagCodeSound, Bytes({1, 0, 0x00, 1, 0, 0, 0, 0x80}));
    w.Tag(kTagCodeStartSound, Bytes({1, 0, 0x00}));
    w.ShowFrame();
    w.ShowFrame();
    w.Tag(kTagCodeStartSound, Bytes({1, 0, 0x00}));
    w.ShowFrame().End();
    // Zero frames keeps the fixture from running frame 0, where the first sound would play before
    // the test begins.
    Loaded l(w, 0);
    l.movie.GotoAndStop(1);
    EXPECT_TRUE(l.sound.started.empty());
    l.movie.GotoAndStop(2);
    EXPECT_EQ(l.sound.started.size(), 1u);
}

}  // namespace

namespace {

// Clearing must undo everything the load built: definitions, export names, the object tree, the
// frame position and the data. The same movie object must then accept the file again.
TEST(Dictionary, ClearContentEmptiesTheMovieForANewLoad) {
    MovieWriter w(9);
    w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    w.Export({{1, "Box"}});
    w.PlaceObject(1, 1, Matrix());
    w.DoAction(Bytes({0x31, 0}));
    w.ShowFrame().End();
    Loaded l(w);
    ASSERT_NE(l.movie.GetOwnObject(), nullptr);
    ASSERT_EQ(l.scene.frameQueue.Count(), 1);
    l.movie.ClearContent();
    EXPECT_EQ(l.movie.FindDefinition(1), nullptr);
    EXPECT_EQ(l.movie.LookupExportName("Box"), nullptr);
    EXPECT_EQ(l.movie.GetOwnObject(), nullptr);
    EXPECT_EQ(l.scene.root.firstChild, nullptr);
    // The queued action is cancelled in place, so the entry is still linked in the queue and has
    // to be skipped there.
    EXPECT_TRUE(l.scene.frameQueue.head->IsCancelled());
    EXPECT_EQ(l.movie.GetCurrentFrame(), -1);
    EXPECT_EQ(l.movie.GetData(), nullptr);
    EXPECT_FALSE(l.movie.IsMovieHeaderParsed());
    EXPECT_EQ(l.movie.FindFrameLabel("any", 0, true), -1);  // reads no freed buffer
    // And it loads again.
    l.movie.ReceiveData(l.file.data(), int32_t(l.file.size()));
    l.movie.GotoFrame(0, false);
    EXPECT_NE(l.movie.FindDefinition(1), nullptr);
    EXPECT_NE(l.movie.GetOwnObject()->ChildAtDepth(1), nullptr);
}

}  // namespace

// A round trip between the writer and the movie's reader: what is written through the sound
// helpers must come back with the same fields.
TEST(SoundTags, TheWritersSoundTagsReadBack) {
    MovieWriter w(9);
    // One definition of each codec; MPEG data carries its seek first.
    const uint8_t formats[] = {0x0E, 0x1E, 0x2E, 0x3F, 0x4A, 0x5A, 0x6A};
    // Ids and sample counts rise together, 1 with 100 up to 7 with 106, so mixing up two sounds
    // would show.
    for (uint16_t i = 0; i < 7; ++i) w.DefineSound(uint16_t(i + 1), formats[i], 100u + i, {1, 2, 3}, 576);
    SoundInfo info;
    info.flags = SoundInfo::kHasLoops | SoundInfo::kHasEnvelope | SoundInfo::kHasInPoint;
    info.inPoint = 22050;
    info.loopCount = 3;
    info.envelopeCount = 2;
    info.envelope[1].position = 44100;
    info.envelope[1].leftLevel = 32768;
    info.envelope[1].rightLevel = 16384;
    w.StartSound(3, info);
    w.StreamHead(0x0E, 0x2A, 1837, 1105);
    w.StreamHead(0x0E, 0x0A, 1837, 0, true);
    w.StreamBlockMpeg(1152, -576, {9, 9});
    w.StreamBlock({1, 2, 3, 4});
    w.ShowFrame().End();
    Loaded l(w);
    for (uint16_t i = 0; i < 7; ++i) {
        Definition* d = l.movie.FindDefinition(uint16_t(i + 1));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->sound.data.format, formats[i]);
        EXPECT_EQ(d->sound.data.sampleCount, 100 + i);
        EXPECT_EQ(d->sound.data.dataLength, 3);
        // The seek is passed for every codec but is expected back only where the high four bits
        // are 2, as with 0x2E.
        EXPECT_EQ(d->sound.data.seekSamples, formats[i] >> 4 == 2 ? 576 : 0);
    }
    EXPECT_EQ(l.sound.started, (std::vector<uint16_t>{3}));
    EXPECT_EQ(l.sound.lastFlags, info.flags);
    // Heads: the MPEG one with its latency seek (6 bytes), the other without (4).
    EXPECT_EQ(l.sound.heads, (std::vector<int>{18006, 45004}));
    // The MPEG block has a 16-bit sample count and a 16-bit seek before its two data bytes, 6 in
    // all. The plain block is just its 4 bytes.
    EXPECT_EQ(l.sound.blocks, (std::vector<int32_t>{6, 4}));
}
